#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Mails waiting to be sent, one file per mail in a folder of the data folder, each written whole
// and atomically, so a mail survives a crash or a restart and is never half there. A mail is
// filed under a key (a message's key for a forwarded message), and the keys of mails that went
// are remembered, so the same message is never queued or sent twice. The folder is bounded:
// when it is full a new mail is refused rather than older ones dropped.
class MailOutbox {
public:
    static constexpr int MaxMails = 200;
    static constexpr qint64 MaxMailBytes = 40 * 1024 * 1024;
    static constexpr qint64 MaxTotalBytes = 400 * 1024 * 1024;
    static constexpr int SentKeysKept = 2000;

    struct Mail {
        QString key;
        QString from;
        QStringList to;
        QByteArray message;
    };

    explicit MailOutbox(QString directory);

    enum class AddResult { Added, AlreadyKnown, Full, TooBig, WriteFailed };
    // Files a mail; AlreadyKnown when one with this key waits or has gone.
    AddResult add(const Mail& mail, QString* error = nullptr);

    // Keys of the waiting mails, oldest first.
    QStringList waiting() const;
    std::optional<Mail> read(const QString& key) const;
    // The mail went: its file goes and its key is remembered.
    bool markSent(const QString& key);
    // A mail that can never go (its file is damaged): dropped, its key remembered too.
    void discard(const QString& key);
    bool wasSent(const QString& key) const;

    // A key that names a file safely: letters, digits, '-' and '_' only.
    static bool isValidKey(const QString& key);

    QString directory() const { return Dir; }

private:
    QString pathOf(const QString& key) const;
    QStringList sentKeys() const;
    bool remember(const QString& key);

    QString Dir;
};
