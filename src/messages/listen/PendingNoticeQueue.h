#pragma once

#include "server/records/ServerRecords.h"

#include <QString>
#include <QtGlobal>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The notices of voice messages whose sound has not come yet, oldest first. The listening port
// appends; reception takes the oldest when a sound arrives and says when its message is filed.
// Main thread only.
//
// With a journal, the queue survives the process: the journal file holds the notice being filed
// (taken, not yet filed) and then the waiting ones, rewritten whole at every change, so that a
// sound answered before a crash still finds its notice after the restart. Each notice carries
// the run (process start) it arrived in: streams carry no identity, so after a restart only a
// stream of the same run may be paired with it. A notice whose stream broke off stays taken (and
// journaled) until a later sound comes with no other notice waiting, as the sender's second try
// would, or until the next notice is taken.
class PendingNoticeQueue {
public:
    // A server that only ever announces and never sends a sound cannot grow this without end.
    static constexpr int MaxNotices = 1000;
    // The run of notices read from a journal written before notices carried their run.
    static constexpr quint64 UnknownRun = 0;
    // The journal: a tag, then per notice its run (8 bytes, little-endian) and its 68 bytes.
    // A journal without the tag is the older form: bare notices of an unknown run.
    static constexpr qsizetype JournalTagBytes = 8;
    static constexpr qsizetype JournalEntryBytes = 8 + Message_Notice_Type::Size;
    static QByteArray journalTag();
    // The same, when the first notice is one whose stream was lost (see keepTakenAsLost()).
    static QByteArray lostJournalTag();

    struct Entry {
        Message_Notice_Type notice;
        quint64 run = UnknownRun;
    };

    // A fresh run id, never UnknownRun; its text form names this run's files.
    static quint64 newRunId();
    static QString runText(quint64 run);

    // Reads the notices an earlier run left in `path` (taken ones first) into the queue and keeps
    // the journal there from now on; notices appended from now on belong to `run`. False (and
    // logged) when the journal cannot be written.
    bool openJournal(const QString& path, quint64 run);
    quint64 run() const { return Run; }

    // False (and logged) when the queue is full or, with a journal, the journal cannot be
    // written; the notice is then not kept.
    bool append(const Message_Notice_Type& notice);
    // The oldest notice, now being filed; it stays in the journal until filed().
    std::optional<Message_Notice_Type> takeOldest();
    // The notice last taken is used up (its message is filed, or lost for good).
    void filed();
    // The notice last taken lost its stream: it stays taken, and in the journal, for a sound
    // that comes while no other notice waits (takeLost()). Taking the next notice drops it.
    void keepTakenAsLost();
    // The notice kept by keepTakenAsLost(), now being filed after all; nothing when none.
    std::optional<Message_Notice_Type> takeLost();
    const Message_Notice_Type* oldest() const;
    int size() const { return int(Notices.size()); }
    bool isEmpty() const { return Notices.empty(); }
    // The waiting notices with their runs, oldest first.
    const std::deque<Entry>& entries() const { return Notices; }
    // Removes the waiting notices `drop` chooses (asked oldest first) and returns them.
    std::vector<Entry> removeWhere(const std::function<bool(const Entry&)>& drop);

    // The newest waiting notice, of a run that ended before its sound came, is held for the
    // first sound of this run: the sender may have seen its notice taken and sent the sound on
    // to the new run. Only a sound that comes before any notice of this run may take it; the
    // first notice of this run hands it to `setAside` instead. Held, it counts as this run's.
    void holdNewestForFirstSound(std::function<void(const std::vector<Entry>&)> setAside);
    bool holdsNotice() const { return Held.has_value(); }

private:
    bool writeJournal();

    std::deque<Entry> Notices;
    std::optional<Entry> Taken;
    bool TakenLost = false;
    std::optional<Entry> Held;
    std::function<void(const std::vector<Entry>&)> HeldSetAside;
    QString Journal;
    quint64 Run = UnknownRun;
};
