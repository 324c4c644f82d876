/*
 * Walks the user through going online or offline by hand with two OK/Cancel boxes whose steps
 * carry the current settings' dial codes and the server's number, and tells the server through the
 * collaborators. Going online needs registration first and sets manual mode only after a client-up
 * that found a network. Going offline tells the server only while it is up.
 */
#include "server/presence/ManualConnection.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "settings/ServerPhone.h"

// Step 2 dials the Follow_Me_Dialup code and step 3 the server number as GetDisplayNumber formats
// it; the lines are separated by CR LF for the message box.
QString ManualConnection::InstructionText(const LiveSettings& settings) {
    const QString server = GetDisplayNumber(LiveServerPhone(settings));
    return QStringLiteral("Please follow these steps. When you are done, Press OK.\r\n1. Pick up "
                          "the phone and wait for a dial tone.\r\n2. Dial ") +
           settings.Follow_Me_Dialup + QStringLiteral(", and wait for a new dial tone.") +
           QStringLiteral("\r\n") + QStringLiteral("3. Dial ") + server +
           QStringLiteral(", and wait until your call is answered.") + QStringLiteral("\r\n") +
           QStringLiteral("4. Hangup.") + QStringLiteral("\r\n") +
           QStringLiteral("5. Connect to the internet.");
}

QString ManualConnection::DisconnectGuideText(const LiveSettings& settings) {
    return QStringLiteral("Please follow these steps. When you are done, press OK.\r\n1. "
                          "Disconnect from the internet.\r\n2. Pick up the phone.\r\n3. Dial ") +
           settings.Follow_Me_Hangup + QStringLiteral(", and wait for a different tone.") +
           QStringLiteral("\r\n") + QStringLiteral("4. Hangup.");
}

// Stops with false at the first failure: not registered, the box not answered with OK, or no
// network; any other client-up result counts as being online.
bool ManualConnection::ManualBtnClick() {
    if (!C.checkRegistered())
        return false;
    if (C.messenger.ShowAppMessage(QStringLiteral("Manual Connection Instruction"),
                                   InstructionText(C.settings()), mkQuestion, mbOKCancel) != mrOK)
        return false;
    WriteLog(QStringLiteral("Manual Connecting."));
    if (C.sendClientUp() == ServerPresence::ClientUpResult::NoNetwork) {
        WriteLog(QStringLiteral("not connected to the internet."));
        C.messenger.ShowAppMessage(
            QStringLiteral("Not connected"),
            QStringLiteral("You are not connected to the Internet!\r\nPlease connect and retry."),
            mkError, mbOK);
        return false;
    }
    C.setManualMode(true);
    return true;
}

bool ManualConnection::ManualDisconnectGuide() {
    if (C.messenger.ShowAppMessage(QStringLiteral("Manual disconnect guide"),
                                   DisconnectGuideText(C.settings()), mkQuestion,
                                   mbOKCancel) != mrOK)
        return false;
    WriteLog(QStringLiteral("Disconnected manual."));
    // Client-down is sent only while the server is up; the guide counts as done either way.
    if (C.serverUp())
        C.sendClientDown();
    return true;
}
