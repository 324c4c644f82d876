/*
 * Runs the invitation's steps behind the dialog. FormCreate prepares the body and FormShow reads
 * the relay host. OKBtnClick checks the typed addresses, signs the body from the registry's user
 * record and hands the composed mail to an SmtpSender. finished turns the sender's outcome into a
 * message box and the done signal. Sending blocks a second send and lets a cancel silence the late
 * outcome; Signed lets the signature line come off again, so each send carries exactly one.
 */
#include "extras/invite/FriendInvitation.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "extras/invite/InvitationMail.h"
#include "platform/registry/Registry.h"

namespace {
const QString UserKey = QStringLiteral("Software\\Nirvo\\User");
}

FriendInvitation::FriendInvitation(Collaborators collaborators, QObject* parent)
    : QObject(parent), With(std::move(collaborators)), Smtp(With.time) {
    connect(&Smtp, &SmtpSender::finished, this, &FriendInvitation::finished);
}

void FriendInvitation::FormCreate() {
    Body = InvitationMail::Body();
    Signed = false;
}

void FriendInvitation::FormShow() {
    // Read at each showing, so a changed SMTP setting applies to the next dialog; without a
    // setting function the host is empty, which the sender reports as a failed connection.
    Host = With.smtpHost ? With.smtpHost().trimmed() : QString();
}

bool FriendInvitation::OKBtnClick(const QString& typed) {
    if (Sending)
        return false;
    if (typed.trimmed().isEmpty()) {
        With.messenger.ShowAppMessage(QStringLiteral("No E-Mail Address!"),
                                      QStringLiteral("You must enter an E-Mail Address!"), mkError,
                                      mbOK);
        return false;
    }
    QString bad;
    const std::optional<QStringList> recipients = InvitationMail::Recipients(typed, &bad);
    // Recipients stops at the first bad line and names it: for example, typing a@b and then x y on
    // the next line reports "x y".
    if (!recipients || recipients->isEmpty()) {
        With.messenger.ShowAppMessage(QStringLiteral("Invalid E-Mail Address!"),
                                      QStringLiteral("\"%1\" is not an E-Mail Address.").arg(bad),
                                      mkError, mbOK);
        return false;
    }

    Registry& reg = With.registry;
    QString address;
    // When the user key cannot be opened, the name stays a single space and the address stays
    // empty.
    QString name = QStringLiteral(" ");
    if (reg.openKey(UserKey, false)) {
        address = reg.readString(UserKey, QStringLiteral("E_Mail")).value_or(QString()).trimmed();
        name = reg.readString(UserKey, QStringLiteral("First_Name")).value_or(QString()) +
               QLatin1Char(' ') +
               reg.readString(UserKey, QStringLiteral("Last_Name")).value_or(QString());
    }
    // The address goes into MAIL FROM as it stands; one that could carry commands is left out.
    const QString envelopeFrom = InvitationMail::IsSafeSender(address) ? address : QString();
    if (envelopeFrom != address)
        WriteLog(QStringLiteral("Invitation sent without the sender address: it is not valid"));

    // The signature is appended to the stored body, so it must be removed after the send;
    // removeSignature drops the last line only while Signed is set.
    Body.append(InvitationMail::SignatureLine(name, address));
    Signed = true;
    InvitationMail::Message message{name,        envelopeFrom,
                                    *recipients, QStringLiteral("Nirvo"),
                                    Body,        QDateTime::currentDateTime()};
    // Sending is set before the worker thread starts, so a second OK returns false even while the
    // transfer runs on its own thread.
    Sending = true;
    Smtp.send({Host, RelayPort, QStringLiteral("nirvo"), envelopeFrom, *recipients,
               InvitationMail::Compose(message)});
    return true;
}

void FriendInvitation::CancelBtnClick() {
    if (!Sending)
        return;
    // Clearing Sending here makes finished ignore the Aborted outcome that the sender still posts
    // later.
    Smtp.abort();
    Sending = false;
    removeSignature();
}

void FriendInvitation::removeSignature() {
    if (Signed)
        Body.removeLast();
    Signed = false;
}

void FriendInvitation::finished(SmtpSender::Outcome outcome, const QString& detail) {
    if (!Sending)
        return; // cancelled: the user has moved on
    Sending = false;
    AppMessenger& box = With.messenger;
    switch (outcome) {
    case SmtpSender::Outcome::Sent:
        box.ShowAppMessage(QStringLiteral("E-Mail Sent"),
                           QStringLiteral("Invitation E-Mail Successfully Sent!"), mkNotice, mbOK);
        break;
    case SmtpSender::Outcome::Refused:
        WriteLog(QStringLiteral("Invitation refused by the relay: ") + detail);
        box.ShowAppMessage(QStringLiteral("E-Mail Failure"),
                           QStringLiteral("Failed to send invitation e-mail!"), mkNotice, mbOK);
        break;
    case SmtpSender::Outcome::ConnectionFailed:
        WriteLog(QStringLiteral("Invitation not sent: ") + detail);
        box.ShowAppMessage(QStringLiteral("Connection Failed"),
                           QStringLiteral("Connection to server failed. Please try again later."),
                           mkError, mbOK);
        break;
    case SmtpSender::Outcome::Broken:
    case SmtpSender::Outcome::Aborted:
        WriteLog(QStringLiteral("Invitation not sent: ") + detail);
        box.ShowAppMessage(QStringLiteral("Internet Connection Error"),
                           QStringLiteral("Either you are not connected to the Internet, or there "
                                          "is some connection problem. Please try again later."),
                           mkError, mbOK);
        break;
    }
    // The signature comes off before done, so the body is back to its twelve lines when the dialog
    // closes.
    removeSignature();
    Q_EMIT done(outcome);
}
