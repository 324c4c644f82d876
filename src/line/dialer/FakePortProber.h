#pragma once

#include "line/dialer/PortProber.h"

// A modem probe for tests: answers what the test set and counts the probes.
class FakePortProber : public PortProber {
public:
    std::optional<int> port; // nothing: no modem answers
    int calls = 0;

    std::optional<int> findModemPort() override {
        ++calls;
        return port;
    }
};
