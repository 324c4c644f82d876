/*
 * Builds the line's parts in declaration order: RAS1 and Modems first, since Forwarding and
 * Sequences take references to them, and Sequences also takes Forwarding.
 */
#include "line/sequences/TelephoneLine.h"

TelephoneLine::TelephoneLine(Parts p)
    : RAS1(p.link), Modems(p.ports, p.time),
      Forwarding(
          {RAS1, p.state, p.view, p.commands, p.registry, p.messenger, p.time, Modems, p.settings}),
      Sequences({RAS1, Forwarding, p.state, p.view, p.commands, p.registry, p.messenger, p.presence,
                 p.time}) {}
