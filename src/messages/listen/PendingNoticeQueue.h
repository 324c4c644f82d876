#pragma once

#include "server/records/ServerRecords.h"

#include <QString>
#include <deque>
#include <optional>

// The notices of voice messages whose sound has not come yet, oldest first. The listening port
// appends; reception takes the oldest when a sound arrives and says when its message is filed.
// Main thread only.
//
// With a journal, the queue survives the process: the journal file holds the notice being filed
// (taken, not yet filed) and then the waiting ones, rewritten whole at every change, so that a
// sound answered before a crash still finds its notice after the restart.
class PendingNoticeQueue {
public:
    // A server that only ever announces and never sends a sound cannot grow this without end.
    static constexpr int MaxNotices = 1000;

    // Reads the notices an earlier run left in `path` (taken ones first) into the queue and keeps
    // the journal there from now on. False (and logged) when the journal cannot be written.
    bool openJournal(const QString& path);

    // False (and logged) when the queue is full; the notice is then not kept.
    bool append(const Message_Notice_Type& notice);
    // The oldest notice, now being filed; it stays in the journal until filed().
    std::optional<Message_Notice_Type> takeOldest();
    // The notice last taken is used up (its message is filed, or lost for good).
    void filed();
    const Message_Notice_Type* oldest() const;
    int size() const { return int(Notices.size()); }
    bool isEmpty() const { return Notices.empty(); }

private:
    void writeJournal();

    std::deque<Message_Notice_Type> Notices;
    std::optional<Message_Notice_Type> Taken;
    QString Journal;
};
