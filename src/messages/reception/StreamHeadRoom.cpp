/*
 * Holds accepted connections on the owner's thread until each one's stream head has been read
 * whole, with one socket notifier per descriptor and reads that never block. Each connection is a
 * Waiting entry in Heads, keyed by descriptor. readFrom appends bytes, parses them, and then keeps
 * waiting, fails, or hands the bytes and the descriptor on through headArrived. release removes an
 * entry, stops the sweep once none remain and emits placeFreed; fail also closes and reports
 * headFailed. sweep and giveWay drop entries by age through fail.
 */
#include "messages/reception/StreamHeadRoom.h"

#include "core/TimeSource.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// `since` is the admission tick that the head deadline runs from; `lastActivity` is the tick of
// the last read that brought bytes, for the idle deadline.
struct StreamHeadRoom::Waiting {
    qintptr descriptor = -1;
    QSocketNotifier* notifier = nullptr; // owned by the room (its QObject parent)
    QByteArray received;
    quint32 since = 0;
    quint32 lastActivity = 0;
    QHostAddress peer;
    quint16 peerPort = 0;
    QString who;
};

namespace {

// If getpeername fails, address and port stay as given, so `who` shows a null address and port 0.
void peerOf(qintptr descriptor, QHostAddress& address, quint16& port) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return;
    address.setAddress(reinterpret_cast<const sockaddr*>(&storage));
    if (storage.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    else if (storage.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
}

} // namespace

StreamHeadRoom::StreamHeadRoom(const TimeSource& time, const StreamServerOptions& options,
                               QObject* parent)
    : QObject(parent), Time(time), Options(options) {
    // A tenth of the shorter limit: a head is cut off at most that much after its deadline.
    const qint64 limit = std::min(Options.headTimeoutMs, Options.idleTimeoutMs);
    // For example, headTimeoutMs 10000 and idleTimeoutMs 60000 give a sweep every 1000 nominal ms;
    // a limit under 10 would give 0, hence the floor of 1.
    Sweep.setInterval(Time.realMs(std::max<qint64>(limit / 10, 1)));
    connect(&Sweep, &QTimer::timeout, this, &StreamHeadRoom::sweep);
}

// The notifiers are QObject children of the room and go with it.
StreamHeadRoom::~StreamHeadRoom() {
    for (const auto& waiting : std::as_const(Heads))
        ::close(int(waiting->descriptor));
}

void StreamHeadRoom::admit(qintptr descriptor) {
    auto waiting = std::make_shared<Waiting>();
    waiting->descriptor = descriptor;
    waiting->since = waiting->lastActivity = Time.tickCount();
    peerOf(descriptor, waiting->peer, waiting->peerPort);
    waiting->who = waiting->peer.toString() + QLatin1Char(':') + QString::number(waiting->peerPort);
    waiting->notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(waiting->notifier, &QSocketNotifier::activated, this,
            [this, descriptor] { readFrom(descriptor); });
    Heads.insert(descriptor, waiting);
    if (!Sweep.isActive())
        Sweep.start();
    // Bytes that came with the connection are read at once.
    readFrom(descriptor);
}

void StreamHeadRoom::readFrom(qintptr descriptor) {
    const auto found = Heads.constFind(descriptor);
    if (found == Heads.constEnd())
        return;
    Waiting& waiting = **found;
    // Never more than the longest head there can be: whatever follows is data, and the data is
    // the worker's to read.
    const qsizetype room = StreamFraming::MaxHeadSize - waiting.received.size();
    if (room <= 0) {
        fail(descriptor, QStringLiteral("the head is not a stream message head"));
        return;
    }
    const qsizetype before = waiting.received.size();
    waiting.received.resize(before + room);
    const ssize_t got =
        ::recv(int(descriptor), waiting.received.data() + before, size_t(room), MSG_DONTWAIT);
    // This shrinks the buffer back to what actually arrived; a failed recv (got < 0) leaves it as
    // it was.
    waiting.received.resize(before + std::max<qsizetype>(got, 0));
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // A return of 0 is an orderly close; other errors are treated the same way. A peer that closes
    // having sent nothing is closed silently.
    if (got <= 0) {
        if (waiting.received.isEmpty())
            release(descriptor, true);
        else
            fail(descriptor,
                 QStringLiteral("the sender closed the connection before the head was complete"));
        return;
    }
    waiting.lastActivity = Time.tickCount();
    const StreamFraming::Head head = StreamFraming::parseHead(waiting.received);
    if (head.status == StreamFraming::Head::Status::NeedMore)
        return;
    if (head.status == StreamFraming::Head::Status::Malformed) {
        fail(descriptor, QStringLiteral("the head is not a stream message head"));
        return;
    }
    StreamArrival arrival;
    arrival.descriptor = descriptor;
    // Everything is taken out before release, because release drops the last owner of the entry
    // and `waiting` would then dangle.
    arrival.received = std::move(waiting.received);
    arrival.head = head;
    arrival.peer = waiting.peer;
    arrival.peerPort = waiting.peerPort;
    arrival.who = waiting.who;
    // The descriptor stays open, since it now belongs to whoever handles headArrived; placeFreed
    // is emitted before headArrived.
    release(descriptor, false);
    Q_EMIT headArrived(arrival);
}

void StreamHeadRoom::release(qintptr descriptor, bool closeIt) {
    const std::shared_ptr<Waiting> waiting = Heads.take(descriptor);
    if (!waiting)
        return;
    // The notifier may be the very one whose signal is running now.
    waiting->notifier->setEnabled(false);
    // The notifier is disabled and deleted later rather than at once, because its activated signal
    // may still be running.
    waiting->notifier->deleteLater();
    if (closeIt)
        ::close(int(descriptor));
    if (Heads.isEmpty())
        Sweep.stop();
    Q_EMIT placeFreed();
}

void StreamHeadRoom::fail(qintptr descriptor, const QString& reason) {
    // This copy keeps peer and who alive after release has taken the entry out of Heads.
    const std::shared_ptr<Waiting> waiting = Heads.value(descriptor);
    if (!waiting)
        return;
    release(descriptor, true);
    Q_EMIT headFailed(waiting->peer, waiting->who, reason);
}

void StreamHeadRoom::sweep() {
    const quint32 now = Time.tickCount();
    // Descriptors are collected first, because fail removes entries from Heads and must not do so
    // during the loop.
    QList<qintptr> late;
    for (const auto& waiting : std::as_const(Heads)) {
        const bool headLate =
            qint64(TimeSource::elapsed(waiting->since, now)) >= Options.headTimeoutMs;
        const bool idle =
            qint64(TimeSource::elapsed(waiting->lastActivity, now)) >= Options.idleTimeoutMs;
        if (headLate || idle)
            late.append(waiting->descriptor);
    }
    for (qintptr descriptor : std::as_const(late))
        fail(descriptor, QStringLiteral("the sender stopped sending before the head was complete"));
}

bool StreamHeadRoom::giveWay() {
    const quint32 now = Time.tickCount();
    std::shared_ptr<Waiting> oldest;
    quint32 oldestAge = 0;
    for (const auto& waiting : std::as_const(Heads)) {
        const quint32 age = TimeSource::elapsed(waiting->since, now);
        // Age counts from admission, not from the last activity. With giveWayAfterMs 1000 and an
        // oldest wait of 800 ms, nothing is dropped and the result is false.
        if (!oldest || age > oldestAge) {
            oldest = waiting;
            oldestAge = age;
        }
    }
    if (!oldest || qint64(oldestAge) < Options.giveWayAfterMs)
        return false;
    fail(oldest->descriptor,
         QStringLiteral("it made way for a newer sender while every place was taken before the "
                        "head was complete"));
    return true;
}
