#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// The server's presence port inside the test: keeps every record it receives and answers each
// with what `answer` returns for it (nothing when empty). stop() closes the port, so that
// connecting is refused as with a server that is down.
class PresenceServerFake : public QObject {
public:
    using Answer = std::function<QByteArray(const QByteArray& record)>;

    PresenceServerFake() {
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                ++connections;
                Sockets.append(s);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            }
        });
    }
    bool start(quint16 port = 0) { return Server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return Server.serverPort(); }
    void stop() { Server.close(); }

    QList<QByteArray> received;
    int connections = 0;
    Answer answer;

    // The connection accepted last, to answer on it later or close it; null when gone.
    QTcpSocket* lastConnection() const { return Sockets.isEmpty() ? nullptr : Sockets.last(); }

    QList<QByteArray> receivedWithId(quint8 id) const {
        QList<QByteArray> out;
        for (const QByteArray& r : received)
            if (quint8(r.at(0)) == id)
                out.append(r);
        return out;
    }

private:
    void read(QTcpSocket* s) {
        QByteArray& buffer = Buffers[s];
        buffer += s->readAll();
        while (buffer.size() >= 8) {
            const qint32 size = qint32(quint8(buffer[4]) | quint8(buffer[5]) << 8 |
                                       quint8(buffer[6]) << 16 | quint32(quint8(buffer[7])) << 24);
            if (size < 8 || size > 1000) {
                s->abort();
                return;
            }
            if (buffer.size() < size)
                return;
            const QByteArray record = buffer.left(size);
            buffer.remove(0, size);
            received.append(record);
            if (answer) {
                const QByteArray reply = answer(record);
                if (!reply.isEmpty())
                    s->write(reply);
            }
        }
    }

    QTcpServer Server;
    QList<QPointer<QTcpSocket>> Sockets;
    QHash<QTcpSocket*, QByteArray> Buffers;
};
