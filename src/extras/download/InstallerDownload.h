#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class TimeSource;

// Fetches one file over HTTP(S) into `target`. The body goes to disk as it arrives, under the
// target's name plus ".part"; only a transfer that ends cleanly with as many bytes as announced
// is renamed to the target, so the target never holds a cut-off file. The response's status line
// and header go to `headPath`. Redirects are followed only to http: or https: and never from
// https: down to http:.
class InstallerDownload : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBytes = qint64(512) * 1024 * 1024; // longest body written to disk
        int maxRedirects = 5;
        qint64 stallTimeoutMs = 60 * 1000; // nominal ms without a byte before giving up
    };

    InstallerDownload(QString target, QString headPath, const TimeSource& time,
                      QObject* parent = nullptr);
    InstallerDownload(QString target, QString headPath, const TimeSource& time, Limits limits,
                      QObject* parent = nullptr);
    ~InstallerDownload() override;

    // Starts fetching `url`; a transfer still running is abandoned first.
    void start(const QUrl& url);
    // Stops the transfer; what came so far stays in partialPath().
    void abort();
    bool isRunning() const;

    QString target() const { return Target; }
    QString partialPath() const { return Target + QStringLiteral(".part"); }

Q_SIGNALS:
    // After each piece of the body; `total` is 0 or less while the length is not announced.
    void progress(qint64 received, qint64 total);
    // The whole file is in target().
    void completed();
    // The transfer did not deliver the file; `reason` says why, for the log.
    void failed(const QString& reason);

private:
    void readBody();
    void onFinished();
    void fail(const QString& reason);
    // Writes the response header file; the reason when it cannot be written.
    QString writeHead();
    void release();

    QString Target;
    QString HeadPath;
    const TimeSource& Time;
    Limits Limit;
    QNetworkAccessManager* Network;
    QPointer<QNetworkReply> Reply;
    QFile Part;
    qint64 Received = 0;
    bool Failed = false;
};
