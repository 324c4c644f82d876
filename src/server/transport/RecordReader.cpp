/*
 * Drives a RecordFramer from the socket's readyRead signal. pump reads chunks into Input and hands
 * each framed record to the handler. Busy keeps a nested call from reading while a handler runs,
 * and a QPointer guards against the handler deleting the reader. Disconnection, close and abort
 * all end in settle, which logs a connection cut inside a record and emits finished once per
 * connection.
 */
#include "server/transport/RecordReader.h"

#include "core/ActivityLog.h"
#include "platform/net/ConnectionEnd.h"
#include "server/transport/RecordReceive.h"

RecordReader::RecordReader(QTcpSocket* socket, QList<quint8> ids, QObject* parent)
    : QObject(parent), Socket(socket), Ids(std::move(ids)), Framer(Ids),
      PeerPort(socket->peerPort()) {
    connect(socket, &QTcpSocket::readyRead, this, &RecordReader::pump);
    connect(socket, &QTcpSocket::connected, this, &RecordReader::restart);
    connect(socket, &QTcpSocket::disconnected, this, &RecordReader::onDisconnected);
    // A socket that is not yet connected counts as disconnected until its connected signal calls
    // restart.
    if (socket->state() != QAbstractSocket::ConnectedState)
        Disconnected = true;
}

void RecordReader::log(const QString& line) {
    if (Log)
        Log(line);
    else
        WriteLog(line);
}

void RecordReader::restart() {
    // A client socket is connected anew for each exchange: each connection starts clean.
    Framer = RecordFramer(Ids);
    Input.clear();
    PeerPort = Socket ? Socket->peerPort() : 0;
    Closing = false;
    Disconnected = false;
    Finished = false;
}

void RecordReader::close() {
    Closing = true;
    Input.clear();
    if (Socket && Socket->state() != QAbstractSocket::UnconnectedState) {
        ConnectionEnd::closeInOrder(Socket->socketDescriptor());
        Socket->disconnectFromHost();
    } else
        onDisconnected();
}

void RecordReader::abort() {
    Closing = true;
    Input.clear();
    if (Socket)
        Socket->abort();
    else
        onDisconnected();
}

void RecordReader::pump() {
    // Busy above zero means an outer pump is inside a handler, perhaps in a nested event loop.
    // Returning here keeps records in order; the outer loop reads the rest.
    if (Busy > 0 || Finished)
        return; // the running pass goes on reading once its handler returns
    // A handler may delete this reader. self then turns null and pump returns at once, without
    // touching members or calling settle.
    QPointer<RecordReader> self(this);
    ++Busy;
    while (!Closing) {
        if (Input.isEmpty()) {
            // A connection dropped while a handler waited has nothing more to give.
            if (!Socket || !Socket->isOpen())
                break;
            Input = Socket->read(ChunkBytes);
            if (Input.isEmpty())
                break;
        }
        RecordFramer::Event event = Framer.next(Input);
        if (event.kind == RecordFramer::Event::Record) {
            if (OnRecord)
                OnRecord(event.header, event.record);
            if (!self)
                return;
        } else if (event.kind == RecordFramer::Event::Unrecognised) {
            log(UnrecognisedLine(event.header, PeerPort));
            if (OnUnrecognised) {
                OnUnrecognised(event.header);
                if (!self)
                    return;
            }
        } else if (event.kind == RecordFramer::Event::Abort) {
            // Setting Closing ends the loop, and settle then skips the cut-connection log lines.
            Input.clear();
            Closing = true;
            if (Socket)
                Socket->abort();
        }
    }
    --Busy;
    settle();
}

void RecordReader::onDisconnected() {
    Disconnected = true;
    // While a handler runs, the outer pump calls settle after it unwinds instead.
    if (Busy == 0)
        pump(); // what the peer sent before closing is still in the socket's buffer
}

void RecordReader::settle() {
    // Finishes only when no handler is running, it has not finished yet, and the socket is gone or
    // disconnected.
    if (Busy > 0 || Finished || !(Disconnected || !Socket))
        return;
    // A close or abort from this side is expected, so only a peer's drop is logged, by what the
    // framer was waiting for.
    if (!Closing) {
        if (Framer.draining())
            log(QStringLiteral("Read from socket failed.")); // the rest never came
        else if (Framer.partialHeaderBytes() > 0)
            log(UnrecognisedLine(Msg_Header_Type{}, PeerPort)); // a header cut short reads as ID 0
        else if (Framer.inBody())
            log(QStringLiteral("Connection closed at port %1 inside a record: ID = %2 Size = %3")
                    .arg(PeerPort)
                    .arg(unsigned(Framer.currentHeader().ID))
                    .arg(static_cast<quint32>(Framer.currentHeader().Size)));
    }
    Finished = true;
    Q_EMIT finished();
}
