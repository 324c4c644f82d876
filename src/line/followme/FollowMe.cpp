#include "line/followme/FollowMe.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "core/Commands.h"
#include "core/TimeSource.h"
#include "line/dialup/TRAS.h"
#include "line/followme/ModemReset.h"
#include "line/sequences/LineView.h"
#include "line/state/LineState.h"
#include "platform/dialup/DialupLink.h"
#include "platform/registry/Registry.h"
#include "server/records/PhoneNumber.h"
#include "server/transport/PumpWait.h"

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
    return GetDisplayNumber(
        Phone_Number_Type(s.ServerAreaCode.trimmed(), s.ServerNumber.trimmed()));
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
    int waitMs = 0;
    const QString code = DivertCode(s, &waitMs);
    C.view.setBusyCursor(true);
    C.view.setConnectingTitle(QStringLiteral("Dialing ") + code + QStringLiteral("..."));
    WriteLog(QStringLiteral("Make_Call ") + code);
    const bool ok = DialCode(code, waitMs);
    C.state.SetFollowMeOn(ok);
    C.commands.setCommandEnabled(Command::DivertCalls, ok);
    if (ok)
        writeFollowMe(QStringLiteral("Set"));
    C.view.setBusyCursor(false);
    return ok;
}

void FollowMe::CancelForwarding() {
    if (!C.state.FollowMeOn())
        return;
    const LiveSettings& s = C.settings();
    WriteLog(QStringLiteral("Make_Call ") + s.Follow_Me_Hangup + QStringLiteral(", , , "));
    int waitMs = 0;
    const QString code = CancelCode(s, &waitMs);
    C.view.startCountdown(waitMs + CountdownExtraMs);
    // Written first: should the program end during the dial, the next run does not cancel again.
    writeFollowMe(QStringLiteral("UnSet"));
    if (DialCode(code, waitMs)) {
        C.state.SetFollowMeOn(false);
        C.commands.setCommandEnabled(Command::DivertCalls, true);
        C.commands.setCommandEnabled(Command::Connect, true);
    } else {
        // The line is still forwarded: the next run must know, or nobody cancels it.
        writeFollowMe(QStringLiteral("Set"));
    }
}

bool FollowMe::DialCode(const QString& code, int waitMs) {
    InitModems();
    PumpWait(PauseBeforeDialMs, C.time);
    C.ras.PhoneNumber = code;
    const quint32 started = C.time.tickCount();
    // The dial starts with the modem's reset; the set-up the code needs must come after it.
    C.ras.DialSetup = ModemReset::setupCommands();
    // A dial that cannot even start has failed; it must not pass for a code the exchange took.
    int error = C.ras.Dial();
    C.ras.DialSetup.clear();
    if (error == 0) {
        // Wait out the time the exchange needs, or until the dial reports an error.
        while (C.ras.ConnectError == 0) {
            const quint32 passed = TimeSource::elapsed(started, C.time.tickCount());
            if (passed > quint32(waitMs))
                break;
            PumpWait(quint32(waitMs) - passed, C.time, [this](QEventLoop& loop) {
                QObject::connect(&C.ras, &TRAS::OnStateChanged, &loop, [this, &loop] {
                    if (C.ras.ConnectError != 0)
                        loop.quit();
                });
            });
        }
        // Taken before the hang-up, whose own progress would replace it.
        error = C.ras.ConnectError;
    }
    C.ras.HangUp();
    bool ok = false;
    if (error == 0 || error == DialupError::Pending || error == DialupError::UserDisconnected) {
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

void FollowMe::writeFollowMe(const QString& value) {
    if (C.registry.openKey(ApplicationKey, false))
        C.registry.writeString(ApplicationKey, QStringLiteral("Follow_Me"), value);
}
