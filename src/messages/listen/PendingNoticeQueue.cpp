#include "messages/listen/PendingNoticeQueue.h"

#include "core/ActivityLog.h"
#include "core/FileIO.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>

namespace {

QByteArray encodeEntry(const PendingNoticeQueue::Entry& entry) {
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint64>(entry.run, bytes.data());
    return bytes + entry.notice.encode();
}

} // namespace

QByteArray PendingNoticeQueue::journalTag() {
    return QByteArrayLiteral("NVNOTRN1");
}

QByteArray PendingNoticeQueue::lostJournalTag() {
    return QByteArrayLiteral("NVNOTRL1");
}

quint64 PendingNoticeQueue::newRunId() {
    quint64 run = UnknownRun;
    while (run == UnknownRun)
        run = QRandomGenerator::system()->generate64();
    return run;
}

QString PendingNoticeQueue::runText(quint64 run) {
    return QStringLiteral("%1").arg(run, 16, 16, QLatin1Char('0'));
}

bool PendingNoticeQueue::openJournal(const QString& path, quint64 run) {
    Journal = path;
    Run = run;
    // Notices kept before the journal opened came in this run.
    if (Taken)
        Taken->run = run;
    for (Entry& entry : Notices)
        entry.run = run;
    constexpr qint64 OldBytes = Message_Notice_Type::Size;
    const std::optional<QByteArray> saved =
        FileIO::readBounded(path, JournalTagBytes + (MaxNotices + 1) * JournalEntryBytes);
    if (saved) {
        std::deque<Entry> loaded;
        const bool firstLost = saved->startsWith(lostJournalTag());
        if (firstLost || saved->startsWith(journalTag())) {
            for (qsizetype at = JournalTagBytes; at + JournalEntryBytes <= saved->size();
                 at += JournalEntryBytes) {
                Entry entry;
                entry.run = qFromLittleEndian<quint64>(saved->constData() + at);
                entry.notice = Message_Notice_Type::decode(saved->mid(at + 8, OldBytes));
                loaded.push_back(entry);
            }
        } else {
            // Written before notices carried their run: which run each came from is unknown.
            for (qsizetype at = 0; at + OldBytes <= saved->size(); at += OldBytes)
                loaded.push_back(
                    Entry{Message_Notice_Type::decode(saved->mid(at, OldBytes)), UnknownRun});
        }
        // A notice whose stream broke off waits for the sender's second try only while no later
        // notice of its run came; after one, the sender had moved on, and the next sound of that
        // run belongs to the later notice. Its loss is in that run's log.
        if (firstLost && !loaded.empty()) {
            const quint64 lostRun = loaded.front().run;
            if (std::any_of(loaded.begin() + 1, loaded.end(),
                            [lostRun](const Entry& e) { return e.run == lostRun; }))
                loaded.pop_front();
        }
        if (Taken)
            loaded.push_front(*Taken);
        Taken.reset();
        for (const Entry& entry : Notices)
            loaded.push_back(entry);
        // A full queue and the notice being filed are MaxNotices + 1: all of them stay. More
        // than that was never written here; what is cut off is said, not dropped in silence.
        while (int(loaded.size()) > MaxNotices + 1) {
            WriteLog(QStringLiteral("Message notice %1 in the notice journal %2 is dropped: more "
                                    "notices than ever wait for their sound.")
                         .arg(loaded.back().notice.MsgNumber)
                         .arg(path));
            loaded.pop_back();
        }
        Notices = std::move(loaded);
    } else if (QFile::exists(path)) {
        WriteLog(QStringLiteral("The notice journal %1 is unreadable; it starts anew.").arg(path));
    }
    QByteArray bytes = journalTag();
    for (const Entry& entry : Notices)
        bytes += encodeEntry(entry);
    // Most starts find the journal as the last run left it: rewriting it would only cost a sync.
    if (saved && *saved == bytes)
        return true;
    QString error;
    if (!FileIO::writeAtomic(Journal, bytes, &error)) {
        WriteLog(QStringLiteral("Cannot write the notice journal %1: %2").arg(Journal, error));
        return false;
    }
    return true;
}

bool PendingNoticeQueue::writeJournal() {
    if (Journal.isEmpty())
        return true;
    QByteArray bytes = Taken && TakenLost ? lostJournalTag() : journalTag();
    if (Taken)
        bytes += encodeEntry(*Taken);
    for (const Entry& entry : Notices)
        bytes += encodeEntry(entry);
    QString error;
    if (!FileIO::writeAtomic(Journal, bytes, &error)) {
        WriteLog(QStringLiteral("Cannot write the notice journal %1: %2").arg(Journal, error));
        return false;
    }
    return true;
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
    for (const Entry& waiting : Notices) {
        // The held notice came in the ended run: only the very same notice is its second copy.
        const bool held =
            Held && waiting.run == Held->run && waiting.notice.MsgNumber == Held->notice.MsgNumber;
        if (waiting.notice.MsgNumber == notice.MsgNumber && waiting.run == Run &&
            (!held || waiting.notice.encode() == notice.encode())) {
            WriteLog(QStringLiteral("Message notice %1 came again; it is kept once.")
                         .arg(notice.MsgNumber));
            return true;
        }
    }
    if (Held) {
        // A notice of this run came first: the held one's sound went to no run at all.
        const Entry held = *Held;
        Held.reset();
        std::vector<Entry> dropped;
        for (auto it = Notices.begin(); it != Notices.end(); ++it) {
            if (it->run == held.run && it->notice.MsgNumber == held.notice.MsgNumber) {
                dropped.push_back(*it);
                Notices.erase(it);
                break;
            }
        }
        if (!dropped.empty() && HeldSetAside)
            HeldSetAside(dropped);
    }
    Notices.push_back(Entry{notice, Run});
    if (!writeJournal()) {
        // Kept only in memory, it would die with the process after its sender was told it is
        // safe; refused, the sender sends it again.
        Notices.pop_back();
        WriteLog(QStringLiteral("Message notice %1 not kept: the notice journal cannot be written.")
                     .arg(notice.MsgNumber));
        return false;
    }
    return true;
}

void PendingNoticeQueue::holdNewestForFirstSound(
    std::function<void(const std::vector<Entry>&)> setAside) {
    if (Notices.empty() || Notices.back().run == Run)
        return;
    // From now on it is this run's: should this run end after that sound was answered but before
    // it was filed, the next start pairs the sound, a stream of this run, with it.
    Notices.back().run = Run;
    Held = Notices.back();
    HeldSetAside = std::move(setAside);
    writeJournal();
}

std::optional<Message_Notice_Type> PendingNoticeQueue::takeOldest() {
    if (Notices.empty())
        return std::nullopt;
    const bool droppedLost = Taken && TakenLost;
    Taken = std::move(Notices.front());
    TakenLost = false;
    Notices.pop_front();
    if (Held && Held->run == Taken->run && Held->notice.MsgNumber == Taken->notice.MsgNumber)
        Held.reset(); // the first sound of this run took it
    // Otherwise the journal's bytes are the same: the taken notice is written first.
    if (droppedLost)
        writeJournal();
    return Taken->notice;
}

void PendingNoticeQueue::filed() {
    if (!Taken)
        return;
    Taken.reset();
    TakenLost = false;
    writeJournal();
}

void PendingNoticeQueue::keepTakenAsLost() {
    if (!Taken || TakenLost)
        return;
    TakenLost = true;
    writeJournal();
}

std::optional<Message_Notice_Type> PendingNoticeQueue::takeLost() {
    if (!Taken || !TakenLost)
        return std::nullopt;
    TakenLost = false;
    writeJournal();
    return Taken->notice;
}

const Message_Notice_Type* PendingNoticeQueue::oldest() const {
    return Notices.empty() ? nullptr : &Notices.front().notice;
}

std::vector<PendingNoticeQueue::Entry>
PendingNoticeQueue::removeWhere(const std::function<bool(const Entry&)>& drop) {
    std::vector<Entry> removed;
    std::deque<Entry> kept;
    for (Entry& entry : Notices) {
        if (drop(entry))
            removed.push_back(std::move(entry));
        else
            kept.push_back(std::move(entry));
    }
    Notices = std::move(kept);
    if (!removed.empty())
        writeJournal();
    return removed;
}
