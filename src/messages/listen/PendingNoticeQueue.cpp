#include "messages/listen/PendingNoticeQueue.h"

#include "core/ActivityLog.h"
#include "core/FileIO.h"

#include <QFile>

bool PendingNoticeQueue::openJournal(const QString& path) {
    Journal = path;
    constexpr qint64 Bytes = Message_Notice_Type::Size;
    const std::optional<QByteArray> saved = FileIO::readBounded(path, (MaxNotices + 1) * Bytes);
    if (saved) {
        std::deque<Message_Notice_Type> loaded;
        for (qsizetype at = 0; at + Bytes <= saved->size(); at += Bytes)
            loaded.push_back(Message_Notice_Type::decode(saved->mid(at, Bytes)));
        if (Taken)
            loaded.push_front(*Taken);
        Taken.reset();
        for (const Message_Notice_Type& notice : Notices)
            loaded.push_back(notice);
        while (int(loaded.size()) > MaxNotices)
            loaded.pop_back();
        Notices = std::move(loaded);
    } else if (QFile::exists(path)) {
        WriteLog(QStringLiteral("The notice journal %1 is unreadable; it starts anew.").arg(path));
    }
    QString error;
    QByteArray bytes;
    for (const Message_Notice_Type& notice : Notices)
        bytes += notice.encode();
    if (!FileIO::writeAtomic(Journal, bytes, &error)) {
        WriteLog(QStringLiteral("Cannot write the notice journal %1: %2").arg(Journal, error));
        return false;
    }
    return true;
}

void PendingNoticeQueue::writeJournal() {
    if (Journal.isEmpty())
        return;
    QByteArray bytes;
    if (Taken)
        bytes += Taken->encode();
    for (const Message_Notice_Type& notice : Notices)
        bytes += notice.encode();
    QString error;
    if (!FileIO::writeAtomic(Journal, bytes, &error))
        WriteLog(QStringLiteral("Cannot write the notice journal %1: %2").arg(Journal, error));
}

bool PendingNoticeQueue::append(const Message_Notice_Type& notice) {
    if (size() >= MaxNotices) {
        WriteLog(
            QStringLiteral("Message notice %1 not kept: too many notices wait for their sound.")
                .arg(notice.MsgNumber));
        return false;
    }
    // A server unsure whether its notice arrived (the connection broke) sends it again with the
    // same number; kept twice, it would pair the next message's sound with this one.
    for (const Message_Notice_Type& waiting : Notices) {
        if (waiting.MsgNumber == notice.MsgNumber) {
            WriteLog(QStringLiteral("Message notice %1 came again; it is kept once.")
                         .arg(notice.MsgNumber));
            return true;
        }
    }
    Notices.push_back(notice);
    writeJournal();
    return true;
}

std::optional<Message_Notice_Type> PendingNoticeQueue::takeOldest() {
    if (Notices.empty())
        return std::nullopt;
    Taken = std::move(Notices.front());
    Notices.pop_front();
    return Taken;
}

void PendingNoticeQueue::filed() {
    if (!Taken)
        return;
    Taken.reset();
    writeJournal();
}

const Message_Notice_Type* PendingNoticeQueue::oldest() const {
    return Notices.empty() ? nullptr : &Notices.front();
}
