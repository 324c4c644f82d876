#pragma once

#include "line/dialer/PortProber.h"

// Answers the probe with a port chosen by the test (none by default) and counts the probes, so no
// test ever writes to a serial device.
class FakePortProber : public PortProber {
public:
    std::optional<int> answer;
    int calls = 0;
    std::optional<int> findModemPort() override {
        ++calls;
        return answer;
    }
};
