#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

class TimeSource;
struct RelaySocket;

// Sends one e-mail through a relay with libcurl on a worker thread, so the window that asked
// keeps painting. The relay's dialogue is libcurl's: EHLO with the greeting argument (HELO when
// the relay does not know EHLO), MAIL FROM, RCPT TO for each recipient, DATA, QUIT.
class SmtpSender : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Sent,             // the relay accepted the message
        Refused,          // the relay answered a step with a refusal (4xx or 5xx)
        ConnectionFailed, // the relay could not be reached
        Broken,           // the dialogue broke off: closed, stalled or garbled mid-way
        Aborted,          // abort() was called
    };
    Q_ENUM(Outcome)

    // How the relay connection is protected.
    enum class Security {
        None,     // plain text throughout
        StartTls, // plain greeting, then STARTTLS, which the relay must offer
        Tls,      // TLS from the first byte (usually port 465)
    };

    struct Job {
        QString host;
        quint16 port = 25;
        QString greeting; // the EHLO/HELO argument
        QString from;     // empty: the null sender
        QStringList to;
        QByteArray message; // headers and body, lines ended by CR LF
    };
    // How the relay is reached beyond plain text.
    struct Protection {
        Security security = Security::None;
        // Log in with these when a user name is given (the relay's own choice of AUTH method).
        QString user;
        QString password;
        // Certificates to trust for the relay besides the system's; empty: the system's only.
        QString caFile;
    };
    // Nominal milliseconds (the time source's clock).
    struct Timeouts {
        qint64 connectMs = 30 * 1000;
        qint64 totalMs = 2 * 60 * 1000;
    };

    explicit SmtpSender(const TimeSource& time, QObject* parent = nullptr);
    // Aborts a transfer in progress and waits for the worker.
    ~SmtpSender() override;

    void setTimeouts(Timeouts timeouts) { Limits = timeouts; }
    // Starts sending; a previous (aborted) transfer is waited for first.
    void send(Job job);
    void send(Job job, Protection protection);
    // Ends the transfer in progress at once: its connection is shut down under libcurl's feet.
    void abort();
    bool isBusy() const { return Busy.load(); }

Q_SIGNALS:
    // On the thread this object lives on, once per send(). For a sent mail `detail` is the
    // relay's last answer (say "250 2.0.0 Ok: queued as ..."), else what went wrong.
    void finished(SmtpSender::Outcome outcome, const QString& detail);

private:
    void run(const Job& job, const Protection& protection, int connectMs, int totalMs);
    void join();

    const TimeSource& Time;
    Timeouts Limits;
    std::thread Worker;
    std::atomic<bool> AbortWanted{false};
    std::unique_ptr<RelaySocket> Socket;
    std::atomic<bool> Busy{false};
};
