#include "line/sequences/LineSequences.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "core/Commands.h"
#include "line/dialup/TRAS.h"
#include "line/followme/FollowMe.h"
#include "line/state/LineState.h"
#include "line/view/LinePresence.h"
#include "line/view/LineView.h"
#include "platform/dialup/DialupLink.h"
#include "platform/registry/Registry.h"
#include "server/records/PhoneNumber.h"

#include <utility>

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
    ++Attempt;
    Now = Phase::Forwarding;
    StopWanted = false;
    const bool ok = C.followMe.DivertCalls();
    Now = Phase::Idle;
    if (StopWanted) {
        // Disconnect or Exit came during the forwarding dial: undo what it may have done.
        endOfDeferred();
        return;
    }
    if (!ok) {
        C.view.hideConnecting();
        C.view.setDialogEnabled(true);
        C.view.setStatusText(QStringLiteral("Error: Could not set follow me"));
        return;
    }
    Now = Phase::Dialling;
    C.view.showConnecting(QStringLiteral("Connecting to the internet..."), true);
    DialInternet(entry);
}

void LineSequences::DialInternet(const QString& entry) {
    C.ras.EntryName = entry;
    if (const int unreadable = C.ras.GetDialParams(); unreadable != 0) {
        // Nothing can be dialled without them (the keyring failed or did not answer, the entry's
        // peer file is gone, there is no pppd). The user is told why, and the forwarding this
        // connect has just made is undone, so that Connect is offered again.
        const QString text = C.ras.ErrorText(unreadable);
        WriteLog(QStringLiteral("Cannot read the dial-up details of ") + entry +
                 QStringLiteral(": ") + text);
        const quint64 attempt = Attempt;
        C.messenger.ShowAppMessage(QStringLiteral("Connection error"), text, mkError, mbOK);
        if (Now != Phase::Dialling || attempt != Attempt)
            return; // a Cancel while the box was open did it already
        C.view.hideConnecting();
        DisconnectAll();
        C.view.setDialogEnabled(true);
        C.view.setStatusText(text);
        return;
    }
    if (C.ras.UserName.isEmpty() || C.ras.Password.isEmpty()) {
        WriteLog(QStringLiteral("Taking user name and password."));
        QString userName = C.ras.UserName;
        QString password = C.ras.Password;
        const quint64 attempt = Attempt;
        C.messenger.ShowAppMessage(QStringLiteral("Missing details"),
                                   QStringLiteral("Internet username or password were not found. "
                                                  "Fill in your information here"),
                                   mkNotice, mbOK);
        if (!C.view.askCredentials(userName, password))
            return;
        // A disconnect ran while the boxes were open: there is nothing left to dial for.
        if (attempt != Attempt)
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
    // Divert Calls would dial its code on the modem that carries the internet call, dropping it
    // without a word to the server.
    C.commands.setCommandEnabled(Command::DivertCalls, false);
    const int started = C.ras.Dial();
    if (started != 0) {
        // Nothing follows a dial that did not start; the user is told why and cancels from the
        // connecting window.
        const QString text = C.ras.ErrorText(started);
        WriteLog(text);
        C.view.setStatusText(text);
        if (Now == Phase::Dialling) {
            C.view.setConnectingStatus(text);
            C.view.showConnecting(text, true);
        }
    }
    C.commands.setCommandEnabled(Command::UndivertCalls, false);
    C.view.setBusyCursor(false);
}

void LineSequences::ManualConnect() {
    if (!C.presence.ManualConnection())
        return;
    // Online by hand is online: Disconnect (the guide back) is the way off, and a second Connect
    // would only announce the client again.
    C.commands.setCommandEnabled(Command::Connect, false);
    C.commands.setCommandEnabled(Command::Disconnect, true);
}

void LineSequences::ConnectingCancel() {
    C.view.hideConnecting();
    DisconnectAll();
    C.view.setDialogEnabled(true);
    C.view.setStatusText(QStringLiteral("Disconnected by user."));
}

bool LineSequences::ConfirmDisconnect(const QString& question, Then then) {
    if (C.state.ManualMode()) {
        if (!C.presence.ManualDisconnectGuide())
            return false;
        // The user went offline by hand. A call of the program's own that is still up keeps
        // Disconnect offered.
        if (!InternetConnected() && !C.ras.InCall()) {
            C.commands.setCommandEnabled(Command::Disconnect, false);
            C.commands.setCommandEnabled(Command::Connect, true);
        }
        return true;
    }
    if (C.messenger.ShowAppMessage(QStringLiteral("Disconnect Confirmation"), question, mkQuestion,
                                   mbOKCancel) != mrOK)
        return false;
    WriteLog(QStringLiteral("Automatic Disconnection"));
    if (!C.state.CanDisconnect())
        return disconnect(then);
    if (deferred(then))
        return false;
    return disconnect(then);
}

bool LineSequences::DisconnectAll() {
    if (C.state.CanDisconnect() && deferred(Then::Stay))
        return false;
    return disconnect(Then::Stay);
}

bool LineSequences::deferred(Then then) {
    switch (Now) {
    case Phase::Forwarding:
        // The dial runs in a wait further down this very call stack: it can only be ended, and
        // the disconnect run once it has let the modem go.
        if (!StopWanted)
            WriteLog(QStringLiteral("Stopping the connection after the forwarding dial."));
        StopWanted = true;
        ExitWanted = ExitWanted || then == Then::Exit;
        C.followMe.requestStop();
        return true;
    case Phase::Disconnecting:
        // The cancelling dial under way is let finish: ended now, it would leave the line
        // forwarded.
        ExitWanted = ExitWanted || (then == Then::Exit && !ExitBySelf);
        return true;
    case Phase::Idle:
    case Phase::Dialling:
        break;
    }
    return false;
}

void LineSequences::endOfDeferred() {
    StopWanted = false;
    C.view.hideConnecting();
    disconnect(Then::Stay, true);
}

bool LineSequences::disconnect(Then then, bool stopsConnect) {
    if (!C.state.CanDisconnect()) {
        ExitWanted = false;
        C.messenger.ShowAppMessage(
            QStringLiteral("Can not exit"),
            QStringLiteral("Nirvo is receiving a message, and can not "
                           "disconnect.\r\nPlease try again in a few seconds."),
            mkNotice, mbOK);
        return false;
    }
    stopsConnect = stopsConnect || Now == Phase::Dialling;
    Now = Phase::Disconnecting;
    ExitBySelf = then == Then::Exit;
    ++Attempt;
    if (stopsConnect)
        C.view.hideConnecting();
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
    // The user always keeps a way on: Connect once nothing is left to undo, Disconnect to try
    // the cancelling dial again while the line may still be forwarded.
    if (C.state.FollowMeOn()) {
        C.commands.setCommandEnabled(Command::Disconnect, true);
    } else {
        C.commands.setCommandEnabled(Command::Connect, true);
        C.commands.setCommandEnabled(Command::DivertCalls, true);
    }
    if (stopsConnect) {
        C.view.setDialogEnabled(true);
        C.view.setStatusText(QStringLiteral("Disconnected by user."));
    }
    Now = Phase::Idle;
    ExitBySelf = false;
    if (std::exchange(ExitWanted, false))
        Q_EMIT exitAfterDisconnect();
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
    // The code would go out on the modem of the call under way.
    if (Busy() || C.ras.InCall())
        return;
    if (C.messenger.ShowAppMessage(QStringLiteral("Divert calls"),
                                   QStringLiteral("divert calls to ") + C.followMe.serverNumber() +
                                       QStringLiteral("?"),
                                   mkQuestion, mbOKCancel) != mrOK)
        return;
    // Like the connect's, this dial can only be ended, and the disconnect asked for meanwhile
    // run after it.
    Now = Phase::Forwarding;
    StopWanted = false;
    const bool ok = C.followMe.DivertCalls();
    Now = Phase::Idle;
    if (StopWanted) {
        StopWanted = false;
        disconnect(Then::Stay);
        return;
    }
    if (ok)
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
    if (Now == Phase::Dialling) {
        // The internet dial's progress, and what made it fail, in the window the user watches;
        // its Cancel undoes the forwarding and gives Connect back.
        C.view.setConnectingStatus(C.ras.StatusStr);
        if (error != 0 && error != DialupError::Pending && error != DialupError::UserDisconnected)
            C.view.showConnecting(C.ras.StatusStr, true);
    }
    if (error == 0 || error == DialupError::Pending || error == DialupError::UserDisconnected ||
        error == DialupError::Busy || C.state.FollowMeOn())
        return;
    C.messenger.ShowAppMessage(QStringLiteral("Connection error"), C.ras.ErrorText(error), mkError,
                               mbOK);
}

void LineSequences::RAS1Connect() {
    if (Now == Phase::Dialling)
        Now = Phase::Idle;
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
