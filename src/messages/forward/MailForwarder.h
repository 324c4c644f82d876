#pragma once

#include "extras/invite/SmtpSender.h"
#include "messages/forward/ForwardSettings.h"
#include "messages/forward/MailOutbox.h"
#include "messages/store/CallData.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class TimeSource;

// Turns filed messages into mails in the outbox and sends the outbox, one mail at a time, on
// libcurl's worker thread so the window never waits. A mail that cannot go stays and is tried
// again after a growing pause, at once when the internet connection comes up (retryNow), and at
// the next start. Each cause of failure is told once until a mail goes again.
class MailForwarder : public QObject {
    Q_OBJECT
public:
    struct Parts {
        const TimeSource& time;
        MailOutbox& outbox;
        std::function<ForwardSettings()> settings;
        std::function<QString()> password; // the relay password, from the keyring
        QString workDir;                   // where the attachment is made before it is read
    };
    // Nominal pauses before the next try after a failure: doubling from the first to the last.
    static constexpr qint64 FirstRetryMs = 30 * 1000;
    static constexpr qint64 LastRetryMs = 30 * 60 * 1000;

    explicit MailForwarder(Parts parts, QObject* parent = nullptr);
    ~MailForwarder() override;

    // Certificates to trust for the relay beside the system's (a private relay's own).
    void setCaFile(const QString& path) { CaFile = path; }
    void setTimeouts(SmtpSender::Timeouts timeouts);

    // A newly filed message, when forwarding is on: queued once and sent. `name` is the
    // phonebook's name for the caller, `folder` the folder it was filed in.
    bool forwardNew(const Call_Data_Type& message, const QString& name, const QString& folder);
    // One message to addresses typed by the user, with the relay of the settings. False with
    // the reason in `error` when it cannot even be queued.
    bool forwardTo(const Call_Data_Type& message, const QString& name, const QString& folder,
                   const QStringList& to, QString* error);
    // The start and every connect: try the outbox now instead of after the pause.
    void retryNow();
    // A short mail with these settings, not through the outbox; testFinished tells the result.
    void sendTest(const ForwardSettings& settings, const QString& password);

    bool isSending() const { return !Current.isEmpty(); }
    int failures() const { return Failures; }
    // The pause armed after the last failure, nominal ms; 0 when none is armed.
    qint64 retryPauseMs() const { return Retry.isActive() ? PauseMs : 0; }

    // Message `number` as filed in `folder` (a directory ending with '/'), read or unread.
    static std::optional<Call_Data_Type> findFiled(const QString& folder, qint32 number);
    // The key a message's mail is filed under.
    static QString keyOf(const Call_Data_Type& message);

Q_SIGNALS:
    void mailSent(const QString& key);
    // A new cause of failure, once until a mail goes again.
    void problem(const QString& text);
    void testFinished(bool sent, const QString& answer);

private:
    bool queue(const QString& key, const Call_Data_Type& message, const QString& name,
               const QString& folder, const QString& from, const QStringList& to,
               ExportFormat format, QString* error);
    void sendNext();
    void finished(SmtpSender::Outcome outcome, const QString& detail);
    void failed(const QString& cause, const QString& text);
    SmtpSender::Job jobFor(const ForwardSettings& settings) const;
    SmtpSender::Protection protectionFor(const ForwardSettings& settings,
                                         const QString& password) const;

    Parts P;
    SmtpSender Sender;
    SmtpSender Tester;
    QTimer Retry;
    QString Current;
    QString CaFile;
    QString LastCause;
    int Failures = 0;
    qint64 PauseMs = 0;
};
