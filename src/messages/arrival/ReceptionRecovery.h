#pragma once

#include "messages/listen/PendingNoticeQueue.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

class StreamMessageServer;
class TVoxConv;

// Finishes at start-up what a run that ended abruptly (a crash, kill -9, power loss) left half
// done, so that no answered message is lost, none is filed with another's sound, and no raw sound
// stays behind:
// - a sound whose notice is still the journal's oldest was being filed: its info file is written
//   from that notice and the notice used up;
// - a sound with an info file is converted, then removed;
// - a sound in the Inbox that nothing names any more is moved to `unfiledDir` and logged;
// - streams an earlier run answered but did not file are paired, in order, with the notices of
//   that same run; a notice of an ended run left without a stream will never get one (a sender
//   that tries again sends its notice again), so it is set aside: logged and kept in
//   `setAsidePath`, and a stream left without a notice goes to `unfiledDir`. The newest of them
//   is held instead for the first sound of the new run, if one comes before any notice: a
//   sender that saw its notice taken sends the sound on, to whichever run now listens.
// The notices queue must have its journal open (with the new run); what is left in it waits for
// the streams that run() returns, in the same order.
struct ReceptionRecovery {
    // A stream received whole and answered by an earlier run, and that run.
    struct Leftover {
        QString path;
        quint64 run = 0;
    };
    // The streams `server` finds from earlier runs, in the order they were received.
    static std::vector<Leftover> leftovers(const StreamMessageServer& server);
    // The notices set aside are kept in `setAsidePath`, at most this many lines (the latest).
    static constexpr int MaxSetAsideLines = 500;

    QString inboxDir; // with a trailing '/'
    QString unfiledDir;
    PendingNoticeQueue& notices;
    const TVoxConv& converter;
    // Remembers a message number filed here (Last_ID).
    std::function<void(qint32 msgNumber)> remember;
    std::vector<Leftover> streams = {};
    QString setAsidePath = {};
    // Where lines go (a rationed log); WriteLog when empty.
    std::function<void(const QString&)> log = {};

    struct Result {
        // Messages finished in the Inbox.
        int finished = 0;
        // The streams to file now, in the order of the notices left waiting for them.
        QStringList streams;
        // Notices set aside, streams moved aside.
        int noticesSetAside = 0;
        int streamsSetAside = 0;
    };
    Result run() const;

    // Logs the notices whose sound never came and keeps them in `setAsidePath` (the latest
    // MaxSetAsideLines lines); only logged when the path is empty.
    static void keepSetAside(const QString& setAsidePath,
                             const std::vector<PendingNoticeQueue::Entry>& setAside,
                             const std::function<void(const QString&)>& log);

private:
    int finishInbox() const;
    Result pairStreams() const;
    void write(const QString& line) const;
};
