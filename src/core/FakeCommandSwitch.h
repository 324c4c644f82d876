#pragma once

#include "core/Commands.h"

#include <map>

// Remembers which commands were switched on or off, for tests; a command never switched is off.
class FakeCommandSwitch : public CommandSwitch {
public:
    void setCommandEnabled(Command command, bool enabled) override { State[command] = enabled; }
    bool isCommandEnabled(Command command) const override {
        const auto it = State.find(command);
        return it != State.end() && it->second;
    }
    std::map<Command, bool> State;
};
