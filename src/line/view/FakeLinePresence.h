/*
 * Each overridden call appends its name to calls; stopPresence is not overridden, so it keeps the
 * base no-op and leaves no entry.
 */
#pragma once

#include "line/view/LinePresence.h"

#include <QStringList>
#include <functional>

// Presence for the line's tests: records each call; the test decides the answers.
class FakeLinePresence : public LinePresence {
public:
    // All three start true, so checks and guides succeed unless a test turns them off.
    bool registered = true;
    bool guideAnswer = true;
    bool manualAnswer = true;
    QStringList calls;
    std::function<void()> onClientUp;
    std::function<void()> onClientDown;

    bool CheckRegistered() override {
        calls.append(QStringLiteral("CheckRegistered"));
        return registered;
    }
    void Send_Client_Up() override {
        calls.append(QStringLiteral("Send_Client_Up"));
        // The hook runs after the name is recorded, so it already finds its own entry in calls.
        if (onClientUp)
            onClientUp();
    }
    void Send_Client_Down() override {
        calls.append(QStringLiteral("Send_Client_Down"));
        if (onClientDown)
            onClientDown();
    }
    bool ManualConnection() override {
        calls.append(QStringLiteral("ManualConnection"));
        return manualAnswer;
    }
    bool ManualDisconnectGuide() override {
        calls.append(QStringLiteral("ManualDisconnectGuide"));
        return guideAnswer;
    }
};
