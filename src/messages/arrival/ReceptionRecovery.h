#pragma once

#include <QString>
#include <functional>

class PendingNoticeQueue;
class TVoxConv;

// Finishes at start-up what a run that ended abruptly (a crash, kill -9, power loss) left half
// done in the Inbox, so that no answered message is lost and no raw sound stays behind:
// - a sound whose notice is still the journal's oldest was being filed: its info file is written
//   from that notice and the notice used up;
// - a sound with an info file is converted, then removed;
// - a sound that nothing names any more is moved to `unfiledDir` and logged.
// The notices queue must have its journal open; what is left in it waits for the sounds the
// earlier run had received but not yet filed.
struct ReceptionRecovery {
    QString inboxDir; // with a trailing '/'
    QString unfiledDir;
    PendingNoticeQueue& notices;
    const TVoxConv& converter;
    // Remembers a message number filed here (Last_ID).
    std::function<void(qint32 msgNumber)> remember;

    // Returns the number of messages finished.
    int run() const;
};
