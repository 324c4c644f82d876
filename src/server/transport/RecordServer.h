#pragma once

#include "core/TimeSource.h"
#include "server/records/MsgBase.h"
#include "server/transport/LogBudget.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

class RecordReader;

// A listening record port: accepts connections, frames each one with a RecordReader and hands
// every whole record to the handler on the thread that owns the server. Socket errors on
// accepted connections are silenced.
//
// Bounds against hostile peers: at most maxConnections() connections are served at once; when all
// places are taken, the connection that has held its place longest without delivering a record
// gives way to the new one once it has held it for evictAfter() nominal ms (before that, new ones
// wait in the system's backlog), so slow or stalled peers cannot keep real records out; a
// connection that has not delivered a whole
// record within recordTimeout() nominal ms of being accepted (or of its previous record being
// handled) is dropped, unless a handler is still busy with it; each connection buffers at most a
// few kilobytes; the log lines its connections cause are rationed (LogBudget).
class RecordServer : public QObject {
    Q_OBJECT
public:
    // `connection` stays valid until the handler returns, even if the peer goes meanwhile.
    using Handler = std::function<void(RecordReader& connection, const Msg_Header_Type& header,
                                       const QByteArray& record)>;

    RecordServer(QList<quint8> ids, const TimeSource& time, QObject* parent = nullptr);
    ~RecordServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    void close();
    bool isListening() const { return Server.isListening(); }
    quint16 serverPort() const { return Server.serverPort(); }
    QString errorString() const { return Server.errorString(); }

    void setHandler(Handler handler) { OnRecord = std::move(handler); }
    // While held, the port is taken but no connection is accepted: they wait in the system's
    // backlog, to be taken in order once the handler's owner is ready for them.
    void holdConnections(bool held);
    bool connectionsHeld() const { return Held; }
    void setMaxConnections(int count) { MaxConnections = count > 0 ? count : 1; }
    int maxConnections() const { return MaxConnections; }
    void setRecordTimeout(qint64 nominalMs) { RecordTimeoutMs = nominalMs; }
    qint64 recordTimeout() const { return RecordTimeoutMs; }
    void setEvictAfter(qint64 nominalMs) { EvictAfterMs = nominalMs; }
    qint64 evictAfter() const { return EvictAfterMs; }
    int connectionCount() const { return int(Connections.size()); }
    // Accepts the connections waiting in the system's backlog now (nothing is read or handed
    // over yet) and returns a mark for all connections taken so far. Whatever a peer sent before
    // some other event (a voice stream's connection) is then on a connection up to that mark.
    quint64 takeWaitingConnections();
    // A connection up to `mark` has bytes its free reader has not handed over yet: a record sent
    // before that other event is still on its way to the handler.
    bool hasUnreadInput(quint64 mark) const;
    // Where the lines its connections cause go; by default a budget of the server's own. Give
    // several servers one rationed log so that together they stay within one budget.
    void setLogLine(std::function<void(const QString&)> log) { Log = std::move(log); }
    void log(const QString& line);

private:
    void acceptPending();
    void adopt(QTcpSocket* socket);
    void finish(QTcpSocket* socket);
    bool evictOldest();

    QTcpServer Server;
    QList<quint8> Ids;
    const TimeSource& Time;
    Handler OnRecord;
    QSet<QTcpSocket*> Connections;
    // When each connection was accepted, or last delivered a record.
    QHash<QTcpSocket*, quint32> Since;
    // The order in which connections were taken.
    QHash<QTcpSocket*, quint64> Order;
    quint64 Taken = 0;
    int MaxConnections = 256;
    qint64 EvictAfterMs = 1000;
    qint64 RecordTimeoutMs = 30000;
    bool Paused = false; // full: the backlog waits for a free place
    bool Held = false;
    QTimer Retry;
    LogBudget Budget;
    std::function<void(const QString&)> Log;
};
