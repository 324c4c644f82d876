/*
 * Keeps waiting mails as one file per key in a directory, with a list of the keys already sent.
 * Each file starts with Magic, then an envelope of "from" and "to" lines, a blank line and the raw
 * message; add writes this format and read parses it back. add refuses keys that are already
 * waiting or remembered as sent, mails that are too large and additions beyond the count or byte
 * limits. markSent and discard both remember the key and delete the file.
 */
#include "messages/forward/MailOutbox.h"

#include "core/FileIO.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace {
const QString Suffix = QStringLiteral(".mail");
const QString SentList = QStringLiteral("sent.txt");
constexpr char Magic[] = "NIRVO-MAIL 1\n";
// The upper bound on the envelope part, from the end of Magic to the blank line; read rejects a
// file whose blank line comes later.
constexpr qint64 MaxEnvelope = 64 * 1024;
} // namespace

MailOutbox::MailOutbox(QString directory) : Dir(std::move(directory)) {
    // pathOf and the sent list join names onto Dir directly, so the trailing slash is needed.
    if (!Dir.endsWith(QLatin1Char('/')))
        Dir += QLatin1Char('/');
}

bool MailOutbox::isValidKey(const QString& key) {
    // Only ASCII letters, digits, '-' and '_', at most 100 characters, so a key cannot hold a path
    // separator or a dot and always names a file inside Dir.
    if (key.isEmpty() || key.size() > 100)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString MailOutbox::pathOf(const QString& key) const {
    return Dir + key + Suffix;
}

QStringList MailOutbox::sentKeys() const {
    // Read with a bound of 128 bytes per kept key, 256,000 bytes for 2000 keys. A missing or
    // unreadable list counts as no key sent.
    const auto data = FileIO::readBounded(Dir + SentList, qint64(SentKeysKept) * 128);
    if (!data)
        return {};
    return QString::fromLatin1(*data).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool MailOutbox::wasSent(const QString& key) const {
    return sentKeys().contains(key);
}

bool MailOutbox::remember(const QString& key) {
    QStringList keys = sentKeys();
    if (keys.contains(key))
        return true;
    keys.append(key);
    // The list is kept to SentKeysKept keys by dropping the oldest, then the whole file is
    // replaced atomically.
    while (keys.size() > SentKeysKept)
        keys.removeFirst();
    return FileIO::writeAtomic(Dir + SentList, keys.join(QLatin1Char('\n')).toLatin1() + '\n');
}

QStringList MailOutbox::waiting() const {
    QDir dir(Dir);
    // Oldest first, by the time each was written, then by name.
    std::vector<std::pair<QDateTime, QString>> files;
    for (const QFileInfo& file : dir.entryInfoList({QLatin1Char('*') + Suffix}, QDir::Files))
        files.emplace_back(file.lastModified(), file.completeBaseName());
    // The pairs are sorted by modification time first and file name second, so two files written
    // within the same tick keep a fixed order.
    std::sort(files.begin(), files.end());
    QStringList keys;
    for (const auto& [when, key] : files)
        if (isValidKey(key))
            keys.append(key);
    return keys;
}

MailOutbox::AddResult MailOutbox::add(const Mail& mail, QString* error) {
    if (!isValidKey(mail.key)) {
        if (error)
            *error = QStringLiteral("bad key");
        return AddResult::WriteFailed;
    }
    // Checked before the size and space checks, so a duplicate is reported as AlreadyKnown even
    // when the outbox is full.
    if (QFileInfo::exists(pathOf(mail.key)) || wasSent(mail.key))
        return AddResult::AlreadyKnown;
    if (mail.message.size() > MaxMailBytes) {
        if (error)
            *error = QStringLiteral("the mail is larger than %1 MB").arg(MaxMailBytes >> 20);
        return AddResult::TooBig;
    }
    const QStringList keys = waiting();
    qint64 total = 0;
    for (const QString& key : keys)
        total += QFileInfo(pathOf(key)).size();
    // Both 200 waiting mails and a total of 400 MB including the new mail are limits; MaxMailBytes
    // >> 20 above shows 40 MB in the message.
    if (keys.size() >= MaxMails || total + mail.message.size() > MaxTotalBytes) {
        if (error)
            *error = QStringLiteral("the outbox is full (%1 mails waiting)").arg(keys.size());
        return AddResult::Full;
    }
    if (!QDir().mkpath(Dir)) {
        if (error)
            *error = QStringLiteral("cannot make ") + Dir;
        return AddResult::WriteFailed;
    }
    QByteArray data = Magic;
    data += "from " + mail.from.toUtf8() + '\n';
    for (const QString& to : mail.to)
        data += "to " + to.toUtf8() + '\n';
    data += '\n';
    data += mail.message;
    if (!FileIO::writeAtomic(pathOf(mail.key), data, error))
        return AddResult::WriteFailed;
    return AddResult::Added;
}

std::optional<MailOutbox::Mail> MailOutbox::read(const QString& key) const {
    if (!isValidKey(key))
        return std::nullopt;
    const auto data = FileIO::readBounded(pathOf(key), MaxMailBytes + MaxEnvelope);
    if (!data || !data->startsWith(Magic))
        return std::nullopt;
    // sizeof(Magic) counts the terminating NUL, so sizeof - 1 is Magic's length and the search
    // starts at Magic's own final newline. An envelope with no lines at all, where the blank line
    // follows Magic directly, is still found.
    const qsizetype headEnd = data->indexOf("\n\n", qsizetype(sizeof(Magic) - 2));
    if (headEnd < 0 || headEnd > MaxEnvelope)
        return std::nullopt;
    Mail mail;
    mail.key = key;
    const QByteArray head =
        data->mid(qsizetype(sizeof(Magic) - 1), headEnd - qsizetype(sizeof(Magic) - 1));
    for (const QByteArray& line : head.split('\n')) {
        // Lines other than "from " and "to " are ignored, and a later "from " line replaces an
        // earlier one.
        if (line.startsWith("from "))
            mail.from = QString::fromUtf8(line.mid(5));
        else if (line.startsWith("to "))
            mail.to.append(QString::fromUtf8(line.mid(3)));
    }
    mail.message = data->mid(headEnd + 2);
    // A mail without a recipient or message is treated as damaged; sendNext then discards it.
    if (mail.to.isEmpty() || mail.message.isEmpty())
        return std::nullopt;
    return mail;
}

bool MailOutbox::markSent(const QString& key) {
    // The key is remembered before the file is removed; the result only tells whether remembering
    // succeeded.
    const bool kept = remember(key);
    QFile::remove(pathOf(key));
    return kept;
}

void MailOutbox::discard(const QString& key) {
    // The same as markSent, so a damaged mail's key also blocks the message from being queued
    // again.
    markSent(key);
}
