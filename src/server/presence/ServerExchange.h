#pragma once

#include "core/TimeSource.h"
#include "server/records/MsgBase.h"
#include "server/transport/LogBudget.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpSocket;
class QTimer;
class RecordReader;

// One request and at most one answer with a server port, one at a time. Every exchange gets a
// connection of its own; starting a new one abandons the connection of the one before, so a
// late answer of an earlier exchange can never be taken for the answer of the current one, and
// a second answer on a connection is never handed over.
//
// Sends wait in a local event loop (ConnectAndSend), so anything may run meanwhile, including a
// new exchange or the end of this one. Connections and their readers are therefore never
// deleted while a send or an answer handler still uses them: an abandoned connection is aborted
// at once and deleted once nothing of it is running.
class ServerExchange : public QObject {
    Q_OBJECT
public:
    // `answerIds`: the record IDs the server answers with on this port.
    ServerExchange(QList<quint8> answerIds, const TimeSource& time, QObject* parent = nullptr);
    ~ServerExchange() override;

    // How long an answer is waited for after the request went out (nominal ms); 0: until the
    // server closes the connection or a newer exchange starts.
    void setAnswerWaitMs(qint64 ms) { AnswerWaitMs = ms; }

    // Abandons the exchange in progress, connects and sends `bytes`. `answerWanted`: the
    // connection stays open for the answer (or until the wait runs out); otherwise it is
    // closed once the request has gone. `head` receives the send outcome. False when the
    // request did not go out.
    bool start(Msg_Base_Type& head, const QByteArray& bytes, const QHostAddress& address,
               quint16 port, qint64 timeoutMs, bool answerWanted);
    template <class R>
    bool start(R& record, const QHostAddress& address, quint16 port, qint64 timeoutMs,
               bool answerWanted) {
        record.Head.Failed = 0;
        return start(record.Head, record.encode(), address, port, timeoutMs, answerWanted);
    }

    // An exchange is under way: sending, or waiting for its answer.
    bool busy() const { return Current != nullptr; }
    // Drops the connection of the exchange in progress; no answer is taken from it any more.
    void abandon();
    // The socket error of the last failed start (to tell a refusal from no network at all).
    int lastSocketError() const { return LastError; }
    // The last start was abandoned by a newer exchange while it waited for its connection.
    bool lastStartAbandoned() const { return LastAbandoned; }

Q_SIGNALS:
    // The answer of the exchange in progress, whole. The connection is closed after the
    // handlers return.
    void answered(const Msg_Header_Type& header, const QByteArray& record);
    // The exchange in progress wanted an answer and is over without a usable one: the wait ran
    // out, the server closed the connection, or what came is no answer (a record shorter than
    // its type, or one this port does not take). The connection is closed. Sent before ended().
    void unanswered();
    // The exchange in progress is over (answered, closed, or its wait ran out); not emitted for
    // an abandoned one.
    void ended();

private:
    struct Connection;
    void finish(Connection* c);
    void refuse(Connection* c);
    void retire(Connection* c);
    void purge();

    QList<quint8> AnswerIds;
    const TimeSource& Time;
    qint64 AnswerWaitMs = 10000;
    Connection* Current = nullptr;
    // What the server sends is hostile: malformed answers are logged within a budget.
    LogBudget Budget;
    QList<Connection*> Retired;
    int LastError = -1;
    bool LastAbandoned = false;
};
