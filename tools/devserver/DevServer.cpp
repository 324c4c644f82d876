/*
 * Plays the server side of a record protocol over TCP: it listens on the presence and registration
 * ports, splits each connection's bytes into length-prefixed records, answers them, and opens its
 * own connections to push records to the client. serve() keeps a per-socket buffer and passes each
 * whole record to handle(), which logs the fields, writes a reply built from the public answer
 * fields, and updates the ClientRoster. push() reads that roster to choose its target and reports
 * through its Done callback once the push has ended. start() must succeed before any client
 * traffic is served.
 */
#include "DevServer.h"

#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

using namespace DevWire;

DevServer::DevServer(const Ports& ports, QObject* parent) : QObject(parent), P(ports) {}

// Flushes after every line so that a process reading standard output through a pipe, where stdout
// is fully buffered, sees each event as it happens.
void DevServer::say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

bool DevServer::listenOn(QTcpServer& server, quint16 port, const char* what) {
    // Port 0 means this port is not served. It counts as success so that start() still goes on to
    // the other port; it is never passed to listen().
    if (port == 0)
        return true;
    if (!server.listen(P.bind, port)) {
        say(QStringLiteral("error: cannot listen for %1 on port %2: %3")
                .arg(QLatin1String(what))
                .arg(port)
                .arg(server.errorString()));
        return false;
    }
    // Both servers share serve() and handle(). The record id alone decides the answer, not the
    // port the record arrived on.
    connect(&server, &QTcpServer::newConnection, this, [this, &server] { serve(server); });
    // serverPort() reports the port that was actually bound.
    say(QStringLiteral("listening %1 %2").arg(QLatin1String(what)).arg(server.serverPort()));
    return true;
}

bool DevServer::start() {
    // The && stops at the first failure, so registration is not tried when presence cannot bind,
    // and main then exits with 1.
    return listenOn(Presence, P.presence, "presence") &&
           listenOn(Registration, P.registration, "register");
}

void DevServer::serve(QTcpServer& server) {
    // Loops until no connection is pending, because one newConnection signal can stand for several
    // queued connections.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Bytes left over from the previous readyRead are kept in a dynamic property on the
            // socket, so each connection keeps its own partial record.
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            // A record's first 8 bytes give its id and its total size, and that size includes
            // those 8 bytes.
            while (buffer.size() >= 8) {
                const qint32 length = size(buffer);
                // A size below the header or above 1000 drops the whole connection, including
                // anything buffered. A size under 8 could also never advance the loop.
                if (length < 8 || length > 1000) {
                    say(QStringLiteral("bad record id=%1 size=%2").arg(id(buffer)).arg(length));
                    socket->abort();
                    return;
                }
                // The record is still incomplete. The bytes are saved below and the loop resumes
                // when more data arrives.
                if (buffer.size() < length)
                    break;
                // Example: 30 buffered bytes holding a 20-byte record and 10 more. The first
                // record is handled and removed. If the next header then says 24, the loop breaks
                // and keeps those 10 bytes.
                handle(socket, buffer.left(length));
                buffer.remove(0, length);
            }
            socket->setProperty("buffer", buffer);
        });
    }
}

void DevServer::handle(QTcpSocket* socket, const QByteArray& r) {
    switch (id(r)) {
    // The numeric offsets passed to int32At, phoneAt and countedAt are fixed positions inside the
    // record, counted from the start of its header.
    case 64:
        say(QStringLiteral("client-up user=%1 lastid=%2 phone=%3 version=%4 serverphone=%5 "
                           "check=%6 size=%7")
                .arg(int32At(r, 20))
                .arg(int32At(r, 16))
                .arg(phoneAt(r, 24).text(), countedAt(r, 57, 6), phoneAt(r, 64).text())
                .arg(check(r))
                .arg(size(r)));
        // The reply goes out whatever the status. Only status 0 or 1 counts as accepted, and only
        // then is the peer's address recorded for later pushes.
        socket->write(clientUpResponse(UpStatus, UpServerPhone));
        say(QStringLiteral("answered client-up status=%1").arg(UpStatus));
        if (UpStatus <= 1)
            Clients.announced(socket->peerAddress());
        // This is emitted for every client up, rejected ones included. Listeners apply their own
        // status checks.
        Q_EMIT clientUpAnswered(UpStatus);
        break;
    case 67:
        say(QStringLiteral("client-alive user=%1 phone=%2 check=%3")
                .arg(int32At(r, 16))
                .arg(phoneAt(r, 20).text())
                .arg(check(r)));
        // Every alive record gets the same fixed reply. No field is checked.
        socket->write(clientAliveResponse());
        say(QStringLiteral("answered client-alive"));
        break;
    case 65:
        say(QStringLiteral("client-down user=%1 phone=%2 check=%3")
                .arg(int32At(r, 16))
                .arg(phoneAt(r, 20).text())
                .arg(check(r)));
        // The address recorded earlier is kept. target() returns null anyway until another
        // accepted client up.
        Clients.left();
        break;
    case 66:
        say(QStringLiteral("register nick=%1 email=%2 password=%3 phone=%4 update=%5 user=%6 "
                           "version=%7 check=%8")
                .arg(countedAt(r, 210, 32), countedAt(r, 145, 64), countedAt(r, 309, 16),
                     phoneAt(r, 326).text())
                .arg(byteAt(r, 439))
                .arg(int32At(r, 440))
                .arg(countedAt(r, 444, 6))
                .arg(check(r)));
        socket->write(registerResponse(UserId, RegisterStatus));
        say(QStringLiteral("answered register status=%1 user=%2").arg(RegisterStatus).arg(UserId));
        // Example: with UserId 1000 and status 0, the reply carries 1000 and the next registration
        // gets 1001. With status 2, both replies carry 1000.
        if (RegisterStatus == 0)
            ++UserId; // every registration gets an id of its own
        break;
    default:
        // Unknown ids get no reply, and the connection stays open.
        say(QStringLiteral("unknown id=%1 size=%2").arg(id(r)).arg(size(r)));
        break;
    }
}

bool DevServer::setPresenceAnswering(bool on) {
    // When the port is not served, or is already in the requested state, nothing is done and the
    // call reports success.
    if (P.presence == 0 || on == Presence.isListening())
        return true;
    if (!on) {
        // close() only stops new connections. Sockets that were already accepted stay open.
        Presence.close();
        say(QStringLiteral("presence port closed"));
        return true;
    }
    // The newConnection connection made in listenOn stays on this same QTcpServer, so serve()
    // handles connections again after relistening.
    if (!Presence.listen(P.bind, P.presence)) {
        say(QStringLiteral("error: cannot listen for presence on port %1: %2")
                .arg(P.presence)
                .arg(Presence.errorString()));
        return false;
    }
    say(QStringLiteral("listening presence %1").arg(Presence.serverPort()));
    return true;
}

void DevServer::push(quint16 port, const QByteArray& bytes, int answerBytes, int answerTimeoutMs,
                     Done done) {
    // Unless announcedOnly is set, this is always the address given on the command line.
    const QHostAddress to = Clients.target(P.client);
    if (to.isNull()) {
        say(QStringLiteral("error: no client has announced itself; nothing pushed to port %1")
                .arg(port));
        done(false, {});
        return;
    }
    // The socket is parented to the server, and the timer to the socket, so both are released
    // together in finish.
    auto* socket = new QTcpSocket(this);
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    // These are shared because every handler below holds its own copy. The flag makes sure the
    // teardown and the call to done happen only once, whichever signal comes first.
    auto answer = std::make_shared<QByteArray>();
    auto finished = std::make_shared<bool>(false);
    auto finish = [socket, done, answer, finished](bool delivered) {
        if (*finished)
            return;
        *finished = true;
        // Disconnecting first stops the signals raised by abort() from re-entering these handlers.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        done(delivered, *answer);
    };
    connect(socket, &QTcpSocket::connected, socket, [socket, bytes, timer, answerTimeoutMs] {
        socket->write(bytes);
        // The timer starts only after the connection is up and the bytes are written, so
        // answerTimeoutMs limits the wait for an answer, not the connect.
        timer->start(answerTimeoutMs);
    });
    connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, answerBytes, finish] {
        answer->append(socket->readAll());
        // With answerBytes 0, no byte count ends the wait. Only the client closing or the timer
        // does, and both count as delivered. The call command, for example, waits for 20 bytes for
        // up to 600000 ms.
        if (answerBytes > 0 && answer->size() >= answerBytes)
            finish(true);
    });
    // Once connected, the bytes have been written, so a close or a timeout still reports the push
    // as delivered, together with whatever answer arrived.
    connect(socket, &QTcpSocket::disconnected, socket, [finish] { finish(true); });
    connect(timer, &QTimer::timeout, socket, [finish] { finish(true); });
    connect(socket, &QAbstractSocket::errorOccurred, socket,
            [socket, port, finish](QAbstractSocket::SocketError error) {
                // A remote close also raises disconnected, which finishes the push.
                if (error == QAbstractSocket::RemoteHostClosedError)
                    return; // the client closing after the record is normal
                // Errors on a live connection are left to disconnected or the timer. Only a failed
                // connect reports that the push was not delivered.
                if (socket->state() != QAbstractSocket::ConnectedState) {
                    say(QStringLiteral("error: cannot connect to port %1: %2")
                            .arg(port)
                            .arg(socket->errorString()));
                    finish(false);
                }
            });
    socket->connectToHost(to, port);
}
