#include "messages/reception/StreamMessageServer.h"

#include "core/ActivityLog.h"
#include "core/TimeSource.h"
#include "messages/reception/StreamConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
      Server(std::make_unique<Listener>(*this)), Heads(Time, Options) {
    qRegisterMetaType<ReceivedStream>();
    if (Options.maxWorkers < 1)
        Options.maxWorkers = 1;
    if (Options.maxWaiting < 0)
        Options.maxWaiting = 0;
    if (Options.maxHeads < 1)
        Options.maxHeads = 1;
    connect(&Heads, &StreamHeadRoom::headArrived, this, &StreamMessageServer::headArrived);
    connect(&Heads, &StreamHeadRoom::headFailed, this,
            [this](const QHostAddress& peer, const QString& who, const QString& reason) {
                log(StreamDropLine(who, reason));
                postDropped(peer, reason, false);
            });
    connect(&Heads, &StreamHeadRoom::placeFreed, this, &StreamMessageServer::resumeAccepting);
    Retry.setSingleShot(true);
    Retry.setInterval(Time.realMs(std::max<qint64>(Options.giveWayAfterMs / 4, 1)));
    connect(&Retry, &QTimer::timeout, this, &StreamMessageServer::retryAccepting);
}

StreamMessageServer::~StreamMessageServer() {
    Server->close();
    Stopping.store(true);
    for (QThread* thread : std::as_const(Workers)) {
        thread->wait();
        delete thread;
    }
    for (const StreamArrival& waiting : std::as_const(Waiting))
        ::close(int(waiting.descriptor));
}

bool StreamMessageServer::listen(const QHostAddress& address, quint16 port) {
    removeLeftovers();
    // Numbers go on from those an earlier run left, so a new name never meets an old one.
    const QDir dir(Folder);
    for (const QString& name :
         dir.entryList({Options.filePrefix + QStringLiteral("*.msg")}, QDir::Files)) {
        if (const std::optional<quint64> number = StreamDoneNumber(Options, name))
            NextNumber = std::max(NextNumber, *number + 1);
    }
    Server->setListenBacklogSize(Options.listenBacklog);
    if (!Server->listen(address, port))
        return false;
    if (Held)
        Server->pauseAccepting();
    return true;
}

void StreamMessageServer::holdConnections(bool held) {
    if (held == Held)
        return;
    Held = held;
    if (!Server->isListening())
        return;
    if (Held)
        Server->pauseAccepting();
    else
        resumeAccepting();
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
    // By the numbers the streams got when they were answered. Files named before streams had
    // numbers come first, by the time of their last change (their data was whole then).
    QFileInfoList files =
        dir.entryInfoList({Options.filePrefix + QStringLiteral("*.msg")}, QDir::Files, QDir::Name);
    const auto key = [this](const QFileInfo& file) {
        const std::optional<quint64> number = StreamDoneNumber(Options, file.fileName());
        return std::make_pair(number.has_value(),
                              number ? *number : quint64(file.lastModified().toMSecsSinceEpoch()));
    };
    std::stable_sort(files.begin(), files.end(),
                     [&key](const QFileInfo& a, const QFileInfo& b) { return key(a) < key(b); });
    QStringList paths;
    for (const QFileInfo& file : std::as_const(files))
        paths.append(file.absoluteFilePath());
    return paths;
}

QString StreamMessageServer::runOf(const QString& path) const {
    const QString name = QFileInfo(path).fileName();
    if (!name.startsWith(Options.filePrefix))
        return {};
    const QString rest = name.mid(Options.filePrefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    return dash > 0 ? rest.left(dash) : QString();
}

void StreamMessageServer::log(const QString& line) const {
    if (Log)
        Log(line);
    else
        WriteLog(line);
}

// Queued like the workers' events, so that every drop and every message reaches the owner in the
// order it happened.
void StreamMessageServer::postDropped(const QHostAddress& peer, const QString& reason,
                                      bool afterHead) {
    QMetaObject::invokeMethod(
        this,
        [this, peer, reason, afterHead] {
            Q_EMIT streamDropped(peer, reason);
            if (afterHead)
                Q_EMIT streamLost(reason);
        },
        Qt::QueuedConnection);
}

void StreamMessageServer::accepted(qintptr descriptor) {
    if (BeforeAccept)
        Marks.insert(descriptor, BeforeAccept());
    if (Heads.size() >= Options.maxHeads)
        Heads.giveWay();
    // Accepting pauses once the places are full, so beyond them come at most the few the system
    // had already queued when it did.
    Heads.admit(descriptor);
    if (Heads.size() >= Options.maxHeads) {
        Server->pauseAccepting();
        if (!Retry.isActive())
            Retry.start();
    }
}

// Every place is taken: newcomers wait in the system's queue until one frees, or until the
// connection that has waited longest for its head has waited long enough to make way.
void StreamMessageServer::retryAccepting() {
    if (Heads.size() >= Options.maxHeads)
        Heads.giveWay();
    if (Heads.size() < Options.maxHeads)
        resumeAccepting();
    else
        Retry.start();
}

void StreamMessageServer::resumeAccepting() {
    if (Held || Heads.size() >= Options.maxHeads || Stopping.load() || !Server->isListening())
        return;
    Retry.stop();
    Server->resumeAccepting();
}

void StreamMessageServer::headArrived(const StreamArrival& arrival) {
    if (const QString refusal = StreamHeadRefusal(arrival.head, Options); !refusal.isEmpty()) {
        refuse(arrival, refusal, StreamDropLine(arrival.who, refusal));
        return;
    }
    if (Workers.size() < Options.maxWorkers) {
        startWorker(arrival);
        return;
    }
    if (Waiting.size() < Options.maxWaiting) {
        Waiting.append(arrival);
        return;
    }
    refuse(arrival, QStringLiteral("every worker is busy and the waiting places are taken"),
           QStringLiteral("Stream message connection refused: %1 connections are being served")
               .arg(Workers.size()));
}

void StreamMessageServer::refuse(const StreamArrival& arrival, const QString& reason,
                                 const QString& line) {
    log(line);
    ::close(int(arrival.descriptor));
    postDropped(arrival.peer, reason, true);
}

void StreamMessageServer::startWorker(const StreamArrival& arrival) {
    StreamConnectionContext context;
    context.folder = Folder;
    context.options = Options;
    context.time = &Time;
    context.stopping = &Stopping;
    context.reservedBytes = &ReservedBytes;
    context.log = Log;
    context.recordMark = Marks.take(arrival.descriptor);
    context.answerLock = &AnswerLock;
    context.nextNumber = &NextNumber;

    // Queued onto this object's thread: the messages come out one at a time, in the order their
    // workers completed them.
    StreamConnectionEvents events;
    events.received = [this](const ReceivedStream& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { Q_EMIT messageReceived(message); }, Qt::QueuedConnection);
    };
    events.dropped = [this](const QHostAddress& peer, const QString& reason, bool afterHead) {
        postDropped(peer, reason, afterHead);
    };

    const qintptr descriptor = arrival.descriptor;
    QThread* thread =
        QThread::create([descriptor, context, events, received = arrival.received]() mutable {
            ServeStreamConnection(descriptor, context, events, std::move(received));
        });
    connect(thread, &QThread::finished, this, [this, thread] { workerFinished(thread); });
    Workers.append(thread);
    PeakWorkers = std::max(PeakWorkers, int(Workers.size()));
    thread->start();
}

void StreamMessageServer::workerFinished(QThread* thread) {
    // finished() comes from the worker's last moments; waiting for them here could hold the
    // window's thread until the worker is scheduled again, so the object goes later instead.
    Workers.removeOne(thread);
    thread->deleteLater();
    if (Stopping.load())
        return;
    while (!Waiting.isEmpty() && Workers.size() < Options.maxWorkers)
        startWorker(Waiting.takeFirst());
}
