#include "line/sequences/LineSequences.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "core/Commands.h"
#include "line/dialup/TRAS.h"
#include "line/followme/FollowMe.h"
#include "line/sequences/LinePresence.h"
#include "line/sequences/LineView.h"
#include "line/state/LineState.h"
#include "platform/dialup/DialupLink.h"
#include "platform/registry/Registry.h"
#include "server/records/PhoneNumber.h"

namespace {
const QString UserKey = QStringLiteral("Software\\Nirvo\\User");
}

LineSequences::LineSequences(Collaborators c, QObject* parent) : QObject(parent), C(c) {
    connect(&C.ras, &TRAS::OnStateChanged, this, &LineSequences::RAS1StateChanged);
    connect(&C.ras, &TRAS::OnConnect, this, &LineSequences::RAS1Connect);
    connect(&C.ras, &TRAS::OnDisconnect, this, &LineSequences::RAS1Disconnect);
    connect(&C.ras, &TRAS::OnAboutToOpenPort, this, &LineSequences::RAS1AboutToOpenPort);
    connect(&C.ras, &TRAS::OnCallBack, this, &LineSequences::RAS1CallBack);
}

QString LineSequences::StripOwnAreaCode(const QString& phoneNumber, const QString& ownAreaCode) {
    const QString area = Phone_Number_Type(ownAreaCode, QString()).AreaCode;
    if (area.isEmpty() || !phoneNumber.startsWith(area))
        return phoneNumber;
    return phoneNumber.mid(area.size());
}

void LineSequences::Connect(const QString& entry) {
    if (!C.presence.CheckRegistered())
        return;
    if (entry.isEmpty()) {
        WriteLog(QStringLiteral("No internet connections installed."));
        C.messenger.ShowAppMessage(
            QStringLiteral("No connection installed"),
            QStringLiteral("You have no Internet connections installed. Please install at least "
                           "one, using My Computer->Dial-Up Networking."),
            mkError, mbOK);
        return;
    }
    C.commands.setCommandEnabled(Command::Connect, false);
    C.commands.setCommandEnabled(Command::Disconnect, true);
    StartConnect(entry);
}

void LineSequences::StartConnect(const QString& entry) {
    C.ras.EntryName = entry;
    C.ras.GetEntryProperties();
    C.view.setDialogEnabled(false);
    C.view.showConnecting(QStringLiteral("Connecting to Nirvo Server..."), false);
    if (!C.followMe.DivertCalls()) {
        C.view.hideConnecting();
        C.view.setDialogEnabled(true);
        C.view.setStatusText(QStringLiteral("Error: Could not set follow me"));
        return;
    }
    C.view.showConnecting(QStringLiteral("Connecting to the internet..."), true);
    DialInternet(entry);
}

void LineSequences::DialInternet(const QString& entry) {
    C.ras.EntryName = entry;
    if (C.ras.GetDialParams() != 0)
        return;
    if (C.ras.UserName.isEmpty() || C.ras.Password.isEmpty()) {
        WriteLog(QStringLiteral("Taking user name and password."));
        QString userName = C.ras.UserName;
        QString password = C.ras.Password;
        C.messenger.ShowAppMessage(QStringLiteral("Missing details"),
                                   QStringLiteral("Internet username or password were not found. "
                                                  "Fill in your information here"),
                                   mkNotice, mbOK);
        if (!C.view.askCredentials(userName, password))
            return;
        C.ras.UserName = userName;
        C.ras.Password = password;
        if (C.ras.SetDialParams() != 0)
            WriteLog(QStringLiteral("Cannot store the user name and password for ") + entry);
    }
    C.view.setBusyCursor(true);
    WriteLog(QStringLiteral("Dialing to the internet."));
    const QString ownArea =
        C.registry.readString(UserKey, QStringLiteral("Internet_Area_Code")).value_or(QString());
    C.ras.PhoneNumber = StripOwnAreaCode(C.ras.PhoneNumber, ownArea);
    C.view.setConnectingTitle(QStringLiteral("Dialing ") + C.ras.PhoneNumber +
                              QStringLiteral("..."));
    const int started = C.ras.Dial();
    if (started != 0)
        // Nothing follows a dial that did not start; the user cancels from the connecting window.
        WriteLog(C.ras.ErrorText(started));
    C.commands.setCommandEnabled(Command::UndivertCalls, false);
    C.view.setBusyCursor(false);
}

void LineSequences::ManualConnect() {
    C.presence.ManualConnection();
}

void LineSequences::ConnectingCancel() {
    C.view.hideConnecting();
    DisconnectAll();
    C.view.setDialogEnabled(true);
    C.view.setStatusText(QStringLiteral("Disconnected by user."));
}

bool LineSequences::ConfirmDisconnect(const QString& question) {
    if (C.state.ManualMode())
        return C.presence.ManualDisconnectGuide();
    if (C.messenger.ShowAppMessage(QStringLiteral("Disconnect Confirmation"), question, mkQuestion,
                                   mbOKCancel) != mrOK)
        return false;
    WriteLog(QStringLiteral("Automatic Disconnection"));
    return DisconnectAll();
}

bool LineSequences::DisconnectAll() {
    if (!C.state.CanDisconnect()) {
        C.messenger.ShowAppMessage(
            QStringLiteral("Can not exit"),
            QStringLiteral("Nirvo is receiving a message, and can not "
                           "disconnect.\r\nPlease try again in a few seconds."),
            mkNotice, mbOK);
        return false;
    }
    if (C.state.ServerUp())
        C.presence.Send_Client_Down();
    C.presence.stopPresence();
    C.view.showDisconnecting();
    C.view.setBusyCursor(true);
    // A dial still opening its port has no state yet but already holds the line.
    if (InternetConnected() || C.ras.InCall()) {
        WriteLog(QStringLiteral("Disconnecting RAS"));
        C.ras.HangUp();
    }
    C.commands.setCommandEnabled(Command::Disconnect, false);
    C.followMe.CancelForwarding();
    C.view.hideDisconnecting();
    C.view.setBusyCursor(false);
    return true;
}

bool LineSequences::InternetConnected() const {
    return C.ras.ConnectState != 0;
}

QString LineSequences::ExitQuestion() const {
    return InternetConnected()
               ? QStringLiteral(
                     "Are you sure you want to exit Nirvo and disconnect from the Internet?")
               : QStringLiteral("Are you sure you want to exit Nirvo?");
}

void LineSequences::DivertMenu() {
    if (C.messenger.ShowAppMessage(QStringLiteral("Divert calls"),
                                   QStringLiteral("divert calls to ") + C.followMe.serverNumber() +
                                       QStringLiteral("?"),
                                   mkQuestion, mbOKCancel) != mrOK)
        return;
    if (C.followMe.DivertCalls())
        C.commands.setCommandEnabled(Command::UndivertCalls, true);
}

void LineSequences::UndivertMenu() {
    if (C.messenger.ShowAppMessage(QStringLiteral("Undivert Calls"),
                                   QStringLiteral("Do you wish to undivert your calls?"),
                                   mkQuestion, mbOKCancel) != mrOK)
        return;
    C.commands.setCommandEnabled(Command::DivertCalls, true);
    DisconnectAll();
}

void LineSequences::RAS1StateChanged() {
    C.view.setStatusText(C.ras.StatusStr);
    WriteLog(C.ras.StatusStr);
    const int error = C.ras.ConnectError;
    if (error == 0 || error == DialupError::Pending || error == DialupError::UserDisconnected ||
        error == DialupError::Busy || C.state.FollowMeOn())
        return;
    C.messenger.ShowAppMessage(QStringLiteral("Connection error"), C.ras.ErrorText(error), mkError,
                               mbOK);
}

void LineSequences::RAS1Connect() {
    C.view.hideConnecting();
    C.view.setDialogEnabled(true);
    C.presence.Send_Client_Up();
}

void LineSequences::RAS1Disconnect() {
    C.view.setDialButtonsEnabled(true);
}

void LineSequences::RAS1AboutToOpenPort() {
    C.view.setDialButtonsEnabled(false);
}

void LineSequences::RAS1CallBack() {
    C.view.beep();
}
