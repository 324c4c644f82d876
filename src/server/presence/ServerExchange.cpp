/*
 * Runs one request at a time over a fresh TCP connection per exchange, and sends the reader's end,
 * the answer timer and refusals through finish(), which ends each connection only once. Handlers
 * capture their own Connection and compare it with Current, so the events of an abandoned
 * connection do nothing. Ended connections go to Retired, and purge() deletes them only when
 * neither a send nor their reader is running, trying again every 10 ms.
 */
#include "server/presence/ServerExchange.h"

#include "core/ActivityLog.h"
#include "server/transport/RecordReader.h"
#include "server/transport/RecordSend.h"

#include <QTcpSocket>
#include <QTimer>

// Owns one exchange's socket, reader and timer; the flags track how far the exchange got, and over
// lets finish() run only once.
struct ServerExchange::Connection {
    QTcpSocket* socket = nullptr;
    RecordReader* reader = nullptr;
    QTimer* answerWait = nullptr;
    bool sending = false;
    bool answered = false;
    bool answerWanted = false;
    bool spoiled = false; // what came is no answer; the exchange ends once its send is over
    bool over = false;

    // A connection in use must not be deleted, so purge() skips it.
    bool inUse() const { return sending || (reader && reader->isBusy()); }
};

ServerExchange::ServerExchange(QList<quint8> answerIds, const TimeSource& time, QObject* parent)
    : QObject(parent), AnswerIds(std::move(answerIds)), Time(time), Budget(time) {}

// No event loop will run purge() after this, so every connection, the current one included, is
// aborted and deleted directly, the reader before the socket it reads.
ServerExchange::~ServerExchange() {
    if (Current)
        Retired.append(Current);
    Current = nullptr;
    for (Connection* c : Retired) {
        if (c->socket)
            c->socket->abort();
        delete c->reader;
        delete c->answerWait;
        delete c->socket;
        delete c;
    }
}

bool ServerExchange::start(Msg_Base_Type& head, const QByteArray& bytes,
                           const QHostAddress& address, quint16 port, qint64 timeoutMs,
                           bool answerWanted) {
    abandon();
    auto* c = new Connection;
    c->socket = new QTcpSocket;
    c->reader = new RecordReader(c->socket, AnswerIds);
    c->answerWait = new QTimer;
    c->answerWait->setSingleShot(true);
    Current = c;

    c->reader->setHandler([this, c](const Msg_Header_Type& header, const QByteArray& record) {
        if (c != Current || c->answered)
            return; // an exchange takes one answer; anything after it is not read
        // A record shorter than its type's capacity is refused rather than handed over.
        const int whole = RecordCapacity(header.ID);
        if (record.size() < whole) {
            // Its missing fields would read as zeros: a status of "accepted", a user id of 0.
            Budget.write(QStringLiteral("Answer cut short: ID = %1 Size = %2, the record has %3 "
                                        "bytes. Taken as no answer.")
                             .arg(unsigned(header.ID))
                             .arg(record.size())
                             .arg(whole));
            refuse(c);
            return;
        }
        // answered is set before the signal so a re-entrant record gets nothing; the reader is
        // closed afterwards unless a handler has already ended the exchange.
        c->answered = true;
        c->answerWait->stop();
        Q_EMIT answered(header, record);
        if (!c->over)
            c->reader->close();
    });
    c->reader->setUnrecognisedHandler([this, c](const Msg_Header_Type&) {
        // The reader has logged it; a server that answers with something else has not answered.
        if (c == Current && !c->answered)
            refuse(c);
    });
    connect(c->reader, &RecordReader::finished, this, [this, c] { finish(c); });
    connect(c->answerWait, &QTimer::timeout, this, [this, c] {
        if (c != Current)
            return;
        WriteLog(QStringLiteral("No answer from the server."));
        finish(c);
    });

    // sending stays true through the send's local event loop, so refuse() only marks the
    // connection and purge() leaves it alone.
    c->sending = true;
    const bool sent = ConnectAndSend(head, bytes, *c->socket, address, port, timeoutMs, Time);
    c->sending = false;
    // -1 means the request went out; otherwise it is the socket's error code.
    LastError = sent ? -1 : int(c->socket->error());
    LastAbandoned = c != Current;
    if (c != Current) {
        // Abandoned while it waited for its connection.
        purge();
        return sent;
    }
    // answerWanted is still false at this point, so a failed send emits only ended(), not
    // unanswered().
    if (!sent) {
        c->socket->abort();
        finish(c);
        return false;
    }
    c->answerWanted = answerWanted;
    // A refusal that came during the send ends the exchange now; a wanted answer starts the wait,
    // converted to real time; an unwanted one closes the reader. With AnswerWaitMs 0 no timer
    // starts.
    if (c->spoiled && !c->answered)
        finish(c);
    else if (answerWanted && !c->answered && AnswerWaitMs > 0)
        c->answerWait->start(Time.realMs(AnswerWaitMs));
    else if (!answerWanted && !c->answered)
        c->reader->close();
    purge();
    return true;
}

// over is set before the abort, so a finish() the abort sets off returns at once, and an abandoned
// exchange emits nothing.
void ServerExchange::abandon() {
    if (!Current)
        return;
    Connection* c = Current;
    Current = nullptr;
    c->over = true;
    c->answerWait->stop();
    c->socket->abort();
    retire(c);
}

void ServerExchange::refuse(Connection* c) {
    c->spoiled = true;
    if (!c->sending)
        finish(c);
}

// Current is cleared before the signals, so their handlers see busy() false and may start the next
// exchange.
void ServerExchange::finish(Connection* c) {
    if (c->over)
        return;
    c->over = true;
    c->answerWait->stop();
    c->socket->abort();
    const bool wasCurrent = c == Current;
    if (wasCurrent)
        Current = nullptr;
    retire(c);
    if (wasCurrent && c->answerWanted && !c->answered)
        Q_EMIT unanswered();
    if (wasCurrent)
        Q_EMIT ended();
}

void ServerExchange::retire(Connection* c) {
    if (!Retired.contains(c))
        Retired.append(c);
    // Through the event loop: the caller may be running inside the connection's own handler.
    QTimer::singleShot(0, this, &ServerExchange::purge);
}

// Walks backwards so removeAt skips no entry; each reader is disconnected first so its later
// signals cannot reach a deleted Connection.
void ServerExchange::purge() {
    for (qsizetype i = Retired.size() - 1; i >= 0; --i) {
        Connection* c = Retired.at(i);
        if (c->inUse())
            continue;
        Retired.removeAt(i);
        c->reader->disconnect(this);
        c->reader->deleteLater();
        c->answerWait->deleteLater();
        c->socket->deleteLater();
        delete c;
    }
    if (!Retired.isEmpty())
        QTimer::singleShot(10, this, &ServerExchange::purge);
}
