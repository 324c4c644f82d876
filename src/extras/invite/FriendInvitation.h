#pragma once

#include "extras/invite/SmtpSender.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class AppMessenger;
class Registry;
class TimeSource;

// The invitation dialog's steps without the window: the fixed body, the signature added for one
// sending and taken off again, the recipients, the relay from the live settings, and the box
// that tells the user how the sending went.
class FriendInvitation : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 Port = 25;

    struct Collaborators {
        Registry& registry;
        AppMessenger& messenger;
        const TimeSource& time;
        std::function<QString()> smtpHost; // the live SMTP setting
    };

    explicit FriendInvitation(Collaborators collaborators, QObject* parent = nullptr);

    void FormCreate();
    void FormShow();
    // Starts sending to the addresses typed one per line; false when there is nothing to send
    // to (the user has been told and the dialog stays open). `done` follows when the transfer
    // ends and its box has been answered.
    bool OKBtnClick(const QString& typed);
    // Ends a transfer in progress; no box follows and `done` is not emitted for it.
    void CancelBtnClick();

    const QStringList& body() const { return Body; }
    QString host() const { return Host; }
    quint16 port() const { return RelayPort; }
    bool isSending() const { return Sending; }
    SmtpSender& smtp() { return Smtp; }
    // Tests point the sending at their own relay's port.
    void setPort(quint16 port) { RelayPort = port; }

Q_SIGNALS:
    void done(SmtpSender::Outcome outcome);

private:
    void finished(SmtpSender::Outcome outcome, const QString& detail);
    void removeSignature();

    Collaborators With;
    SmtpSender Smtp;
    QStringList Body;
    QString Host;
    quint16 RelayPort = Port;
    bool Sending = false;
    bool Signed = false;
};
