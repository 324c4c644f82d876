#include "messages/reception/StreamMessageServer.h"

#include "core/ActivityLog.h"
#include "core/TimeSource.h"
#include "messages/reception/StreamConnection.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <unistd.h>

class StreamMessageServer::Listener : public QTcpServer {
public:
    explicit Listener(StreamMessageServer& owner) : Owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { Owner.accepted(descriptor); }

private:
    StreamMessageServer& Owner;
};

StreamMessageServer::StreamMessageServer(QString folder, const TimeSource& time,
                                         StreamServerOptions options, QObject* parent)
    : QObject(parent), Folder(std::move(folder)), Time(time), Options(std::move(options)),
      Server(std::make_unique<Listener>(*this)) {
    qRegisterMetaType<ReceivedStream>();
    if (Options.maxWorkers < 1)
        Options.maxWorkers = 1;
    if (Options.maxWaiting < 0)
        Options.maxWaiting = 0;
    GiveWay.setInterval(Time.realMs(std::max<qint64>(Options.giveWayAfterMs / 4, 1)));
    connect(&GiveWay, &QTimer::timeout, this, [this] {
        if (Waiting.isEmpty() || Stopping.load())
            GiveWay.stop();
        else
            askOneToGiveWay();
    });
}

StreamMessageServer::~StreamMessageServer() {
    Server->close();
    Stopping.store(true);
    for (QThread* thread : std::as_const(Workers)) {
        thread->wait();
        delete thread;
    }
    for (qintptr descriptor : std::as_const(Waiting))
        ::close(int(descriptor));
}

bool StreamMessageServer::listen(const QHostAddress& address, quint16 port) {
    removeLeftovers();
    Server->setListenBacklogSize(5);
    return Server->listen(address, port);
}

bool StreamMessageServer::isListening() const {
    return Server->isListening();
}

quint16 StreamMessageServer::serverPort() const {
    return Server->serverPort();
}

QString StreamMessageServer::errorString() const {
    return Server->errorString();
}

void StreamMessageServer::removeLeftovers() const {
    const QDir dir(Folder);
    const QStringList patterns{Options.filePrefix + QStringLiteral("*.part")};
    for (const QString& name : dir.entryList(patterns, QDir::Files))
        QFile::remove(dir.filePath(name));
}

QStringList StreamMessageServer::leftoverMessages() const {
    const QDir dir(Folder);
    // Each file was renamed once its data was whole, so the oldest change is the first completed.
    QFileInfoList files =
        dir.entryInfoList({Options.filePrefix + QStringLiteral("*.msg")}, QDir::Files, QDir::Name);
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() < b.lastModified();
    });
    QStringList paths;
    for (const QFileInfo& file : std::as_const(files))
        paths.append(file.absoluteFilePath());
    return paths;
}

void StreamMessageServer::accepted(qintptr descriptor) {
    if (Workers.size() < Options.maxWorkers) {
        startWorker(descriptor);
        return;
    }
    // Full: a worker still waiting for its head (slow, stalled or hostile) long enough gives way;
    // meanwhile stop taking connections off the system's queue until a worker is free; the few
    // already taken wait here, anything beyond is refused.
    askOneToGiveWay();
    if (!GiveWay.isActive())
        GiveWay.start();
    Server->pauseAccepting();
    if (Waiting.size() < Options.maxWaiting) {
        Waiting.append(descriptor);
        return;
    }
    const QString line =
        QStringLiteral("Stream message connection refused: %1 connections are being served")
            .arg(Workers.size());
    if (Log)
        Log(line);
    else
        WriteLog(line);
    ::close(int(descriptor));
}

void StreamMessageServer::startWorker(qintptr descriptor) {
    StreamConnectionContext context;
    context.folder = Folder;
    context.options = Options;
    context.time = &Time;
    context.stopping = &Stopping;
    context.reservedBytes = &ReservedBytes;
    context.log = Log;
    context.state = std::make_shared<StreamWorkerState>();
    context.state->started = Time.tickCount();

    // Queued onto this object's thread: the messages come out one at a time, in the order their
    // workers completed them.
    StreamConnectionEvents events;
    events.received = [this](const ReceivedStream& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { Q_EMIT messageReceived(message); }, Qt::QueuedConnection);
    };
    events.dropped = [this](const QHostAddress& peer, const QString& reason, bool afterHead) {
        QMetaObject::invokeMethod(
            this,
            [this, peer, reason, afterHead] {
                Q_EMIT streamDropped(peer, reason);
                if (afterHead)
                    Q_EMIT streamLost(reason);
            },
            Qt::QueuedConnection);
    };

    QThread* thread = QThread::create(
        [descriptor, context, events] { ServeStreamConnection(descriptor, context, events); });
    connect(thread, &QThread::finished, this, [this, thread] { workerFinished(thread); });
    Workers.append(thread);
    States.insert(thread, context.state);
    PeakWorkers = std::max(PeakWorkers, int(Workers.size()));
    thread->start();
}

bool StreamMessageServer::askOneToGiveWay() {
    const quint32 now = Time.tickCount();
    std::shared_ptr<StreamWorkerState> oldest;
    quint32 oldestAge = 0;
    for (const auto& state : std::as_const(States)) {
        const quint32 age = TimeSource::elapsed(state->started, now);
        if (state->inHead.load() && !state->giveWay.load() && age >= oldestAge) {
            oldest = state;
            oldestAge = age;
        }
    }
    if (!oldest || qint64(oldestAge) < Options.giveWayAfterMs)
        return false;
    oldest->giveWay = true;
    return true;
}

void StreamMessageServer::workerFinished(QThread* thread) {
    // finished() comes from the worker's last moments; waiting for them here could hold the
    // window's thread until the worker is scheduled again, so the object goes later instead.
    Workers.removeOne(thread);
    States.remove(thread);
    thread->deleteLater();
    if (Stopping.load())
        return;
    while (!Waiting.isEmpty() && Workers.size() < Options.maxWorkers)
        startWorker(Waiting.takeFirst());
    if (Workers.size() < Options.maxWorkers && Server->isListening())
        Server->resumeAccepting();
}
