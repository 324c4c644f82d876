#pragma once

#include "core/TimeSource.h"
#include "platform/dialup/LinuxDialupLink.h"

#include <algorithm>

// The program's clock runs ten times as fast: the forwarding dial's 15 s and the cancelling
// dial's 9 s pass in about a second each, the modem resets and pauses likewise. A wait for
// another process to answer (the modem's reply to a command, the server's answer: 3 s and
// longer nominal) still gets at least two real seconds, so a busy machine cannot make the modem
// or the server look dead. Waking later than the clock says only makes a wait a little longer.
class CycleTime : public TimeSource {
public:
    CycleTime() : TimeSource(10) {}
    int realMs(qint64 nominalMs) const override {
        // The modem simulator, another process, must see the line drop before the next command.
        if (nominalMs == LinuxDialupLink::DtrDropMs)
            return 300;
        const int scaled = TimeSource::realMs(nominalMs);
        return nominalMs >= 3000 ? std::max(scaled, 2000) : scaled;
    }
};
