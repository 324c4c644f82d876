#include "line/sequences/TelephoneLine.h"

#include "platform/registry/Registry.h"

namespace {
const QString ApplicationKey = QStringLiteral("Software\\Nirvo\\Application");

LineFlags initialFlags(const Registry& registry) {
    LineFlags flags;
    // A run that ended while the line was still forwarded left "Set" behind; the first
    // disconnect of this run then cancels the forwarding.
    flags.FollowMeOn =
        registry.readString(ApplicationKey, QStringLiteral("Follow_Me")) == QStringLiteral("Set");
    return flags;
}
} // namespace

TelephoneLine::TelephoneLine(Parts p)
    : RAS1(p.link), Flags(initialFlags(p.registry)), Modems(p.ports, p.time),
      Forwarding(
          {RAS1, Flags, p.view, p.commands, p.registry, p.messenger, p.time, Modems, p.settings}),
      Sequences({RAS1, Forwarding, Flags, p.view, p.commands, p.registry, p.messenger, p.presence,
                 p.time}) {}
