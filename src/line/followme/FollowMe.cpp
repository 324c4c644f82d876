#include "line/followme/FollowMe.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "core/Commands.h"
#include "core/TimeSource.h"
#include "line/dialup/TRAS.h"
#include "line/followme/ModemReset.h"
#include "line/state/LineState.h"
#include "line/view/LineView.h"
#include "platform/dialup/DialupLink.h"
#include "platform/registry/Registry.h"
#include "server/records/PhoneNumber.h"
#include "server/transport/PumpWait.h"
#include "settings/ServerPhone.h"

#include <QEventLoop>

namespace {
const QString ApplicationKey = QStringLiteral("Software\\Nirvo\\Application");

QString outsideLine(const LiveSettings& s) {
    // A prefix stored as blanks means there is none.
    return s.External_Line_Dialup.trimmed();
}
} // namespace

FollowMe::FollowMe(Collaborators c) : C(std::move(c)) {}

QString FollowMe::ServerNumber(const LiveSettings& s) {
    return GetDisplayNumber(LiveServerPhone(s));
}

QString FollowMe::DivertCode(const LiveSettings& s, int* waitMs) {
    const QString prefix = outsideLine(s);
    const QString code = s.Follow_Me_Dialup + QStringLiteral("#,") + ServerNumber(s);
    if (waitMs)
        *waitMs = prefix.isEmpty() ? DivertWaitMs : DivertWaitMs + OutsideLineExtraMs;
    return prefix.isEmpty() ? code : prefix + QLatin1Char(',') + code;
}

QString FollowMe::CancelCode(const LiveSettings& s, int* waitMs) {
    const QString prefix = outsideLine(s);
    const QString code = s.Follow_Me_Hangup + QStringLiteral("#,");
    if (waitMs)
        *waitMs = prefix.isEmpty() ? CancelWaitMs : CancelWaitMs + OutsideLineExtraMs;
    return prefix.isEmpty() ? code : prefix + QStringLiteral(", ,") + code;
}

bool FollowMe::DivertCalls() {
    const LiveSettings& s = C.settings();
    if (ServerNumber(s).isEmpty()) {
        C.view.showServerProperties();
        WriteLog(QStringLiteral("Server phone number not registered."));
        C.messenger.ShowAppMessage(QStringLiteral("No Server Phone"),
                                   QStringLiteral("You have not entered you Nirvo server phone "
                                                  "number. Enter it and press OK again."),
                                   mkError, mbOK);
        return false;
    }
    // The exchange may take the code from its first digit, and the program may end at any
    // moment of the dial: the record says so before the dial starts. A line forwarded without
    // that record would never be cancelled after a sudden end, so without it nothing is dialled.
    if (!writeFollowMe(QStringLiteral("Set"))) {
        WriteLog(QStringLiteral("Cannot store Follow_Me; calls are not forwarded."));
        C.messenger.ShowAppMessage(QStringLiteral("Follow Me"),
                                   QStringLiteral("Your calls were not forwarded: the settings "
                                                  "cannot be saved, so the forwarding could not "
                                                  "be cancelled after the program ends."),
                                   mkError, mbOK);
        return false;
    }
    int waitMs = 0;
    const QString code = DivertCode(s, &waitMs);
    C.view.setBusyCursor(true);
    C.view.setConnectingTitle(QStringLiteral("Dialing ") + code + QStringLiteral("..."));
    WriteLog(QStringLiteral("Make_Call ") + code);
    const bool ok = DialCode(code, waitMs);
    // Whether a failed or stopped dial left the line forwarded nobody can tell; only the
    // cancelling dial makes sure it is not.
    C.state.SetFollowMeOn(true);
    if (!Stopping)
        C.commands.setCommandEnabled(Command::DivertCalls, ok);
    C.view.setBusyCursor(false);
    return ok && !Stopping;
}

void FollowMe::CancelForwarding() {
    if (!C.state.FollowMeOn())
        return;
    const LiveSettings& s = C.settings();
    WriteLog(QStringLiteral("Make_Call ") + s.Follow_Me_Hangup + QStringLiteral(", , , "));
    int waitMs = 0;
    const QString code = CancelCode(s, &waitMs);
    C.view.startCountdown(waitMs + CountdownExtraMs);
    // "Set" stays until the exchange has taken the code: a program ended during this dial
    // leaves the next run to cancel again, which is harmless, rather than a forwarded line
    // nobody knows of.
    Stopping = false;
    Cancelling = true;
    const bool ok = DialCode(code, waitMs);
    Cancelling = false;
    if (ok) {
        // Not stored, the next run cancels once more, which does no harm.
        if (!writeFollowMe(QStringLiteral("UnSet")))
            WriteLog(QStringLiteral("Cannot store Follow_Me; it still reads Set."));
        C.state.SetFollowMeOn(false);
        C.commands.setCommandEnabled(Command::DivertCalls, true);
        C.commands.setCommandEnabled(Command::Connect, true);
    }
}

void FollowMe::requestStop() {
    if (Cancelling)
        return;
    Stopping = true;
    if (Waiting)
        Waiting->quit();
}

bool FollowMe::DialCode(const QString& code, int waitMs) {
    if (!Cancelling)
        Stopping = false;
    InitModems();
    if (!Stopping)
        PumpWait(PauseBeforeDialMs, C.time);
    if (Stopping) {
        // Nothing was dialled; the modems have just been reset.
        return false;
    }
    // Before any connect of this run (a start that found the line forwarded) no entry has been
    // chosen in the dialog yet: the code goes out through the one chosen in the properties.
    if (C.ras.EntryName.isEmpty())
        C.ras.EntryName = C.settings().Connection;
    C.ras.PhoneNumber = code;
    const quint32 started = C.time.tickCount();
    // The dial starts with the modem's reset; the set-up the code needs must come after it.
    C.ras.DialSetup = ModemReset::setupCommands();
    // A dial that cannot even start has failed; it must not pass for a code the exchange took.
    int error = C.ras.Dial();
    C.ras.DialSetup.clear();
    if (error == 0) {
        // Wait out the time the exchange needs, or until the dial reports an error or is
        // stopped.
        while (C.ras.ConnectError == 0 && !Stopping) {
            const quint32 passed = TimeSource::elapsed(started, C.time.tickCount());
            if (passed > quint32(waitMs))
                break;
            PumpWait(quint32(waitMs) - passed, C.time, [this](QEventLoop& loop) {
                Waiting = &loop;
                QObject::connect(&C.ras, &TRAS::OnStateChanged, &loop, [this, &loop] {
                    if (C.ras.ConnectError != 0)
                        loop.quit();
                });
            });
            Waiting = nullptr;
        }
        // Taken before the hang-up, whose own progress would replace it.
        error = C.ras.ConnectError;
    }
    C.ras.HangUp();
    bool ok = false;
    if (Stopping) {
        // Whoever stopped the dial goes on from here; the modems are reset before any next dial.
    } else if (error == 0 || error == DialupError::Pending ||
               error == DialupError::UserDisconnected) {
        PumpWait(PauseAfterDialMs, C.time);
        InitModems();
        ok = true;
    }
    C.ras.GetEntryProperties();
    return ok;
}

void FollowMe::InitModems() {
    C.view.setStatusText(QStringLiteral("Initialaizing Modem..."));
    C.modems.run(C.ras.EntryDevice());
    C.view.setStatusText(QStringLiteral("Dialing..."));
}

bool FollowMe::writeFollowMe(const QString& value) {
    // A registry without the key (a store made by hand, a key deleted) gets one: the record must
    // be kept somewhere for the forwarding to be undone.
    return C.registry.openKey(ApplicationKey, true) &&
           C.registry.writeString(ApplicationKey, QStringLiteral("Follow_Me"), value);
}
