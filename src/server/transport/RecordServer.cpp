#include "server/transport/RecordServer.h"

#include "platform/net/ConnectionEnd.h"
#include "platform/net/SocketInput.h"
#include "server/transport/RecordReader.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {
// Enough for the largest record several times over; the system holds back the rest.
constexpr qint64 ReadBufferBytes = 4096;
} // namespace

RecordServer::RecordServer(QList<quint8> ids, const TimeSource& time, QObject* parent)
    : QObject(parent), Ids(std::move(ids)), Time(time), Budget(time) {
    connect(&Server, &QTcpServer::newConnection, this, &RecordServer::acceptPending);
    Retry.setSingleShot(true);
    connect(&Retry, &QTimer::timeout, this, [this] {
        if (!Paused)
            return;
        Paused = false;
        if (!Held)
            Server.resumeAccepting();
        acceptPending();
    });
}

RecordServer::~RecordServer() {
    close();
}

bool RecordServer::listen(const QHostAddress& address, quint16 port) {
    if (!Server.listen(address, port))
        return false;
    if (Held)
        Server.pauseAccepting();
    return true;
}

void RecordServer::close() {
    Server.close();
    const auto open = Connections;
    Connections.clear();
    Since.clear();
    Order.clear();
    for (QTcpSocket* socket : open) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void RecordServer::holdConnections(bool held) {
    if (held == Held)
        return;
    Held = held;
    // Before listen there is nothing to pause (listen pauses a held server itself).
    if (!Server.isListening())
        return;
    if (Held) {
        Server.pauseAccepting();
        return;
    }
    if (!Paused)
        Server.resumeAccepting();
    acceptPending();
}

void RecordServer::acceptPending() {
    if (Held)
        return;
    while (Server.hasPendingConnections()) {
        if (Connections.size() >= MaxConnections && !evictOldest()) {
            // The rest wait in the system's backlog until a connection ends, or one has held
            // its place long enough to give way.
            Server.pauseAccepting();
            Paused = true;
            if (!Retry.isActive())
                Retry.start(Time.realMs(std::max<qint64>(EvictAfterMs / 4, 1)));
            return;
        }
        adopt(Server.nextPendingConnection());
    }
}

void RecordServer::adopt(QTcpSocket* socket) {
    socket->setParent(this);
    socket->setReadBufferSize(ReadBufferBytes);
    // A sender takes the end of its connection for "received": should this process die after
    // reading a record but before keeping it, the sender must see a reset, not that end.
    ConnectionEnd::resetUnlessClosedInOrder(socket->socketDescriptor());
    Connections.insert(socket);
    Since.insert(socket, Time.tickCount());
    Order.insert(socket, ++Taken);

    auto* reader = new RecordReader(socket, Ids, socket);
    reader->setLogLine([this](const QString& line) { log(line); });
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->setInterval(Time.realMs(RecordTimeoutMs));

    // Socket errors on this port are nobody's business but the connection's: no box, no report.
    connect(socket, &QAbstractSocket::errorOccurred, socket, [](QAbstractSocket::SocketError) {});
    connect(deadline, &QTimer::timeout, socket, [reader, socket] {
        if (!reader->isBusy())
            socket->abort();
    });
    connect(reader, &RecordReader::finished, this, [this, socket] { finish(socket); });
    reader->setHandler(
        [this, reader, deadline](const Msg_Header_Type& header, const QByteArray& record) {
            deadline->stop();
            QPointer<QTimer> alive(deadline);
            if (Since.contains(reader->socket()))
                Since[reader->socket()] = Time.tickCount();
            if (OnRecord)
                OnRecord(*reader, header, record);
            if (alive)
                alive->start();
        });
    deadline->start();
    reader->pump();
}

quint64 RecordServer::takeWaitingConnections() {
    while (!Held && !Paused && Server.isListening() &&
           SocketInput::waiting(Server.socketDescriptor())) {
        if (!Server.waitForNewConnection(0))
            break;
    }
    return Taken;
}

bool RecordServer::hasUnreadInput(quint64 mark) const {
    for (QTcpSocket* socket : Connections) {
        if (Order.value(socket, mark + 1) > mark)
            continue;
        const auto* reader = socket->findChild<RecordReader*>();
        if (!reader || reader->isBusy() || reader->isFinished() || reader->isClosing())
            continue;
        if (socket->bytesAvailable() > 0 || SocketInput::waiting(socket->socketDescriptor()))
            return true;
    }
    return false;
}

void RecordServer::log(const QString& line) {
    if (Log)
        Log(line);
    else
        Budget.write(line);
}

bool RecordServer::evictOldest() {
    const quint32 now = Time.tickCount();
    QTcpSocket* oldest = nullptr;
    quint32 oldestAge = 0;
    for (auto it = Since.cbegin(); it != Since.cend(); ++it) {
        const quint32 age = TimeSource::elapsed(it.value(), now);
        const auto* reader = it.key()->findChild<RecordReader*>();
        if (age >= oldestAge && (!reader || !reader->isBusy())) {
            oldest = it.key();
            oldestAge = age;
        }
    }
    if (!oldest || qint64(oldestAge) < EvictAfterMs)
        return false;
    oldest->abort(); // finish() takes it out of the places at once
    return Connections.size() < MaxConnections;
}

void RecordServer::finish(QTcpSocket* socket) {
    Since.remove(socket);
    Order.remove(socket);
    if (!Connections.remove(socket))
        return;
    socket->deleteLater();
    if (Paused && Connections.size() < MaxConnections) {
        Paused = false;
        if (!Held)
            Server.resumeAccepting();
        acceptPending();
    }
}
