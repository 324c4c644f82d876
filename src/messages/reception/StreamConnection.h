#pragma once

#include "messages/reception/ReceivedStream.h"
#include "messages/reception/StreamFraming.h"
#include "messages/reception/StreamServerOptions.h"

#include <QHostAddress>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class TimeSource;

// What one connection's worker shares with the server that started it. Everything referred to
// outlives the worker: the server waits for its workers before it goes.
struct StreamConnectionContext {
    QString folder;
    StreamServerOptions options;
    const TimeSource* time = nullptr;
    const std::atomic<bool>* stopping = nullptr;
    // Bytes promised to streams still being written, so parallel streams cannot together
    // overcommit the free space that each of them checked on its own.
    std::atomic<qint64>* reservedBytes = nullptr;
    // Where the lines caused by received bytes go (rationed by the owner); WriteLog when empty.
    std::function<void(const QString&)> log;
    // Held while a whole stream gets its number and its name and is handed over, so that the
    // numbers, the names and the order of the hand-overs agree; `nextNumber` is guarded by it.
    std::mutex* answerLock = nullptr;
    quint64* nextNumber = nullptr;
    // Given to the message as its recordMark.
    quint64 recordMark = 0;
};

// The name a whole stream's data file gets: the server's prefix, the run tag (when set) and the
// number the stream was given when it was answered, which orders what a run left behind.
QString StreamDoneName(const StreamServerOptions& options, quint64 number);
// That number, read back from a file name; nothing for a name of another form.
std::optional<quint64> StreamDoneNumber(const StreamServerOptions& options, const QString& name);

struct StreamConnectionEvents {
    // The data is durably on disk (all of it, or what came before the sender closed); called
    // before the reply goes out, so a sender that waits for its reply before announcing the next
    // message can never overtake this one.
    std::function<void(const ReceivedStream&)> received;
    // The stream was refused or lost; no file is left behind. `afterHead` says whether a whole
    // stream head had come, that is whether a voice message was really on its way.
    std::function<void(const QHostAddress& peer, const QString& reason, bool afterHead)> dropped;
};

// The log line of a dropped stream.
QString StreamDropLine(const QString& who, const QString& reason);

// A stream whose head the server has already checked and will never give a worker: announced
// longer than the bound. Empty when the head may go on.
QString StreamHeadRefusal(const StreamFraming::Head& head, const StreamServerOptions& options);

// Serves one accepted connection from head to close, blocking; runs on the connection's own
// worker thread. `received` holds what was read from it already (the head, whole or in part, and
// any data after it). Returns when the sender has closed, or the connection was dropped. A stream
// cut short by its sender is handed over with the bytes that came (and answered, should the
// sender still listen).
void ServeStreamConnection(qintptr descriptor, const StreamConnectionContext& context,
                           const StreamConnectionEvents& events, QByteArray received = {});
