#pragma once

#include "line/dialup/TRAS.h"
#include "line/followme/FollowMe.h"
#include "line/followme/ModemReset.h"
#include "line/sequences/LineSequences.h"

class DialupLink;
class SerialPorts;

// The telephone line as the program runs it: the dial-up component, the forwarding dials, the
// connect and disconnect sequences and the flags they share, over the given adapters.
class TelephoneLine {
public:
    struct Parts {
        DialupLink& link;
        SerialPorts& ports;
        LineView& view;
        CommandSwitch& commands;
        Registry& registry;
        AppMessenger& messenger;
        const TimeSource& time;
        LinePresence& presence;
        LineState& state;
        std::function<const LiveSettings&()> settings;
    };
    explicit TelephoneLine(Parts parts);

    TRAS RAS1;
    ModemReset Modems;
    FollowMe Forwarding;
    LineSequences Sequences;
};
