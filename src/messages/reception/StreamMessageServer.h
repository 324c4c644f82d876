#pragma once

#include "messages/reception/ReceivedStream.h"
#include "messages/reception/StreamHeadRoom.h"
#include "messages/reception/StreamServerOptions.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class TimeSource;

// Listens for stream messages. Each accepted connection first waits for its head in a room read
// without blocking on this object's thread (StreamHeadRoom); a connection with a whole, acceptable
// head is then served on a worker thread of its own, which writes the data to a file in `folder`
// as it arrives, hands the message to this object's thread and sends the 16-byte reply.
// messageReceived is emitted there, one message at a time in the order the messages completed.
class StreamMessageServer : public QObject {
    Q_OBJECT
public:
    // `folder` must exist; `time` must outlive the server.
    StreamMessageServer(QString folder, const TimeSource& time, StreamServerOptions options = {},
                        QObject* parent = nullptr);
    // Stops every worker (their partial files are removed) and waits for them.
    ~StreamMessageServer() override;

    // Removes partial data of an earlier run from the folder, then listens.
    // Streams an earlier run received whole (and answered) stay: see leftoverMessages().
    bool listen(const QHostAddress& address = QHostAddress::Any, quint16 port = 1912);
    // While held, the port is taken but no connection is accepted: senders are connected and
    // wait in the system's backlog (instead of being refused) until their streams can be taken.
    void holdConnections(bool held);
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const;
    // Where the lines caused by received bytes go (a rationed log); WriteLog when not set.
    void setLogLine(std::function<void(const QString&)> log) { Log = std::move(log); }
    // Called as each connection is accepted; what it returns goes with the stream as its
    // recordMark (the record port's connections taken so far).
    void setBeforeAccept(std::function<quint64()> mark) { BeforeAccept = std::move(mark); }

    // The data files of streams received whole and answered but not yet handed on when an
    // earlier run ended, in the order they were answered.
    QStringList leftoverMessages() const;
    // The run tag in the name of a data file this server wrote; empty for a name without one.
    QString runOf(const QString& path) const;

    // Connections waiting for their heads.
    int headsWaiting() const { return Heads.size(); }
    // Connections being served by workers right now, and the most served at once since the start.
    int activeWorkers() const { return int(Workers.size()); }
    int peakWorkers() const { return PeakWorkers; }
    // Connections with a whole head that came while every worker was busy, waiting for one.
    int waitingConnections() const { return int(Waiting.size()); }

Q_SIGNALS:
    void messageReceived(const ReceivedStream& message);
    // A stream that was refused or lost after it had started: announced too long, cut short,
    // stalled, or no room on the disk. Nothing of it is kept.
    void streamDropped(const QHostAddress& peer, const QString& reason);
    // A dropped stream whose head had come whole: a voice message was on its way and is lost.
    // Comes in order with messageReceived.
    void streamLost(const QString& reason);

private:
    class Listener;
    void accepted(qintptr descriptor);
    void headArrived(const StreamArrival& arrival);
    void startWorker(const StreamArrival& arrival);
    void workerFinished(QThread* thread);
    void retryAccepting();
    void resumeAccepting();
    // Closes a connection whose head had come whole: a message was on its way and is lost.
    void refuse(const StreamArrival& arrival, const QString& reason, const QString& line);
    void postDropped(const QHostAddress& peer, const QString& reason, bool afterHead);
    void log(const QString& line) const;
    void removeLeftovers() const;

    QString Folder;
    const TimeSource& Time;
    StreamServerOptions Options;
    std::unique_ptr<Listener> Server;
    StreamHeadRoom Heads;

    QList<QThread*> Workers;
    QList<StreamArrival> Waiting;
    int PeakWorkers = 0;
    std::atomic<bool> Stopping{false};
    bool Held = false;
    // Numbers the streams as they are answered (StreamConnectionContext).
    std::mutex AnswerLock;
    quint64 NextNumber = 0;
    std::atomic<qint64> ReservedBytes{0};
    std::function<void(const QString&)> Log;
    std::function<quint64()> BeforeAccept;
    QHash<qintptr, quint64> Marks; // by descriptor, until the head has come
    // While every place for heads is taken, accepting pauses and is tried again at this pace.
    QTimer Retry;
};
