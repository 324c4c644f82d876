#pragma once

#include "settings/LiveSettings.h"

#include <QString>
#include <functional>

class AppMessenger;
class QEventLoop;
class CommandSwitch;
class LineState;
class LineView;
class ModemReset;
class Registry;
class TRAS;
class TimeSource;

// Forwarding the home line to the server while the user is online, and cancelling it: the
// exchange's code and the server's number are dialled through the modem, and the call is hung
// up after a fixed time.
class FollowMe {
public:
    static constexpr int DivertWaitMs = 15000;
    static constexpr int CancelWaitMs = 9000;
    static constexpr int OutsideLineExtraMs = 2000;
    static constexpr int PauseBeforeDialMs = 1000;
    static constexpr int PauseAfterDialMs = 2000;
    static constexpr int CountdownExtraMs = 16000;

    struct Collaborators {
        TRAS& ras;
        LineState& state;
        LineView& view;
        CommandSwitch& commands;
        Registry& registry;
        AppMessenger& messenger;
        const TimeSource& time;
        ModemReset& modems;
        std::function<const LiveSettings&()> settings;
    };
    explicit FollowMe(Collaborators c);

    // The server's number as dialled, empty when none is set.
    static QString ServerNumber(const LiveSettings& settings);
    // The code strings and their waits.
    static QString DivertCode(const LiveSettings& settings, int* waitMs = nullptr);
    static QString CancelCode(const LiveSettings& settings, int* waitMs = nullptr);

    QString serverNumber() const { return ServerNumber(C.settings()); }

    // Dials the forwarding code; true when the exchange took it. The line counts as forwarded
    // from the first digit on: `Follow_Me` reads "Set" before the dial starts, and a dial that
    // failed or was stopped leaves it so (and FollowMeOn set), for a cancelling dial to undo.
    // When "Set" cannot be stored nothing is dialled: the user is told and false returned.
    bool DivertCalls();
    // Dials the cancelling code when forwarding is on; `Follow_Me` reads "UnSet" only once that
    // dial went through.
    void CancelForwarding();
    // Dials `code` through the modem and hangs up after `waitMs` or at the first progress error.
    // Errors 600 and 631 (and none) count as success.
    bool DialCode(const QString& code, int waitMs);
    void InitModems();

    // Ends the forwarding dial under way at the next point where the modem can be let go: a
    // modem reset under way is finished, the pauses are cut short and the call is hung up.
    // DivertCalls then returns false and leaves the line counted as forwarded. A cancelling dial
    // is never stopped this way.
    void requestStop();

private:
    bool writeFollowMe(const QString& value);

    Collaborators C;
    bool Stopping = false;
    bool Cancelling = false;
    QEventLoop* Waiting = nullptr; // the dial wait under way, woken by requestStop
};
