#pragma once

#include "messages/reception/StreamFraming.h"
#include "messages/reception/StreamServerOptions.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class TimeSource;

// An accepted stream connection whose head has come whole and is well formed: who sent it and
// every byte received so far (the head, and whatever data came with it).
struct StreamArrival {
    qintptr descriptor = -1;
    QByteArray received;
    StreamFraming::Head head;
    QHostAddress peer;
    quint16 peerPort = 0;
    QString who; // "address:port", for the log
};

// Where accepted stream connections wait for their heads, read on the owner's thread without
// ever blocking it. A real sender sends its head (a few bytes) at once, so a connection that
// dribbles or stalls in it costs a descriptor and a small buffer here, never a worker thread:
// hundreds of such peers cannot keep a real message from its worker. A head that is not whole
// within `headTimeoutMs`, or that sees nothing for `idleTimeoutMs`, is dropped. How many wait is
// the owner's to bound (`maxHeads`), with giveWay() when every place is taken.
class StreamHeadRoom : public QObject {
    Q_OBJECT
public:
    StreamHeadRoom(const TimeSource& time, const StreamServerOptions& options,
                   QObject* parent = nullptr);
    // Closes the connections still waiting, silently.
    ~StreamHeadRoom() override;
    StreamHeadRoom(const StreamHeadRoom&) = delete;
    StreamHeadRoom& operator=(const StreamHeadRoom&) = delete;

    // Takes an accepted connection and reads what came with it.
    void admit(qintptr descriptor);
    int size() const { return int(Heads.size()); }
    // Drops the connection that has waited longest, if it has waited `giveWayAfterMs`: a place
    // for a newcomer. False when none has waited that long.
    bool giveWay();

Q_SIGNALS:
    // The head is whole and well formed; the descriptor is the receiver's from now on.
    void headArrived(const StreamArrival& arrival);
    // The connection was closed before its head was whole (or because it is not a head). Not
    // emitted for a connection that closes having sent nothing: that is no stream at all.
    void headFailed(const QHostAddress& peer, const QString& who, const QString& reason);
    // A place has come free.
    void placeFreed();

private:
    struct Waiting;
    void readFrom(qintptr descriptor);
    void release(qintptr descriptor, bool closeIt);
    void fail(qintptr descriptor, const QString& reason);
    void sweep();

    const TimeSource& Time;
    StreamServerOptions Options;
    QHash<qintptr, std::shared_ptr<Waiting>> Heads;
    QTimer Sweep;
};
