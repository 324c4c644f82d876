#pragma once

#include "server/presence/ServerPresence.h"

#include <functional>

class AppMessenger;

// Going online and offline by hand: the user dials the forwarding and cancelling codes on the
// telephone and makes the internet connection outside the program, guided by two boxes.
class ManualConnection {
public:
    struct Collaborators {
        AppMessenger& messenger;
        std::function<LiveSettings()> settings;
        std::function<bool()> checkRegistered;
        std::function<ServerPresence::ClientUpResult()> sendClientUp; // reports no network itself
        std::function<void()> sendClientDown;
        std::function<bool()> serverUp;
        std::function<void(bool)> setManualMode;
    };

    explicit ManualConnection(Collaborators collaborators) : C(std::move(collaborators)) {}

    // The connection dialog's Manual button; true when the user went online by hand.
    bool ManualBtnClick();
    // The guide ConfirmDisconnect shows in manual mode; true when the user went through it.
    bool ManualDisconnectGuide();

    static QString InstructionText(const LiveSettings& settings);
    static QString DisconnectGuideText(const LiveSettings& settings);

private:
    Collaborators C;
};
