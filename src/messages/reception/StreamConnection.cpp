#include "messages/reception/StreamConnection.h"

#include "core/ActivityLog.h"
#include "core/TimeSource.h"
#include "messages/reception/StreamFraming.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;
// Upper bound of one blocking wait, so a stopping server is noticed quickly.
constexpr int MaxWaitSliceMs = 100;

// Reads from a blocking socket under the idle and whole-connection time limits.
class BoundedReader {
public:
    enum class Outcome { Data, Closed, TimedOut, Stopped };

    BoundedReader(QTcpSocket& socket, const StreamConnectionContext& context)
        : Socket(socket), Context(context), Started(context.time->tickCount()),
          LastActivity(Started) {}

    Outcome read(QByteArray& out, qint64 maxBytes) {
        for (;;) {
            if (Socket.bytesAvailable() > 0) {
                out = Socket.read(maxBytes);
                LastActivity = Context.time->tickCount();
                return Outcome::Data;
            }
            if (Socket.state() != QAbstractSocket::ConnectedState)
                return Outcome::Closed;
            if (Context.stopping->load())
                return Outcome::Stopped;
            const quint32 now = Context.time->tickCount();
            const qint64 idleLeft =
                Context.options.idleTimeoutMs - qint64(TimeSource::elapsed(LastActivity, now));
            const qint64 totalLeft = Limit - qint64(TimeSource::elapsed(Started, now));
            const qint64 left = std::min(idleLeft, totalLeft);
            if (left <= 0)
                return Outcome::TimedOut;
            const int slice = std::min(MaxWaitSliceMs, Context.time->realMs(left));
            if (!Socket.waitForReadyRead(slice) &&
                Socket.error() != QAbstractSocket::SocketTimeoutError &&
                Socket.bytesAvailable() == 0)
                return Outcome::Closed;
        }
    }

    // From the head on, only the whole-connection limit applies.
    void headDone() { Limit = Context.options.connectionTimeoutMs; }

private:
    QTcpSocket& Socket;
    const StreamConnectionContext& Context;
    // A head dribbled a byte at a time must not hold a worker for hours.
    qint64 Limit = std::min(Context.options.headTimeoutMs, Context.options.connectionTimeoutMs);
    quint32 Started;
    quint32 LastActivity;
};

QString peerText(const QTcpSocket& socket) {
    return socket.peerAddress().toString() + QLatin1Char(':') + QString::number(socket.peerPort());
}

QString outcomeText(BoundedReader::Outcome outcome) {
    switch (outcome) {
    case BoundedReader::Outcome::Closed:
        return QStringLiteral("the sender closed the connection");
    case BoundedReader::Outcome::TimedOut:
        return QStringLiteral("the sender stopped sending");
    case BoundedReader::Outcome::Stopped:
        return QStringLiteral("the receiver is shutting down");
    case BoundedReader::Outcome::Data:
        break;
    }
    return {};
}

// Holds a share of the free disk space for one stream until its file is written.
class DiskReservation {
public:
    DiskReservation(std::atomic<qint64>& reserved, qint64 bytes)
        : Reserved(reserved), Bytes(bytes) {
        Reserved.fetch_add(Bytes);
    }
    ~DiskReservation() { Reserved.fetch_sub(Bytes); }
    DiskReservation(const DiskReservation&) = delete;
    DiskReservation& operator=(const DiskReservation&) = delete;

private:
    std::atomic<qint64>& Reserved;
    qint64 Bytes;
};

bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool diskHasRoom(const StreamConnectionContext& context, qint64 bytes) {
    const QStorageInfo storage(context.folder);
    if (!storage.isValid())
        return false;
    const qint64 free = storage.bytesAvailable() - context.reservedBytes->load();
    return free - bytes >= context.options.diskReserveBytes;
}

} // namespace

QString StreamDoneName(const StreamServerOptions& options, quint64 number) {
    QString name = options.filePrefix;
    if (!options.runTag.isEmpty())
        name += options.runTag + QLatin1Char('-');
    return name + QStringLiteral("n%1.msg").arg(number, 12, 10, QLatin1Char('0'));
}

std::optional<quint64> StreamDoneNumber(const StreamServerOptions& options, const QString& name) {
    // Prefix, an optional run tag and its dash, then the number.
    const QRegularExpression form(QStringLiteral("^%1(?:[0-9a-zA-Z]+-)?n([0-9]{12})\\.msg$")
                                      .arg(QRegularExpression::escape(options.filePrefix)));
    const QRegularExpressionMatch match = form.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toULongLong();
}

QString StreamDropLine(const QString& who, const QString& reason) {
    return QStringLiteral("Stream message from %1 dropped: %2").arg(who, reason);
}

QString StreamHeadRefusal(const StreamFraming::Head& head, const StreamServerOptions& options) {
    if (head.dataLength <= options.maxDataBytes)
        return {};
    return QStringLiteral("it announced %1 bytes, more than the %2 accepted")
        .arg(head.dataLength)
        .arg(options.maxDataBytes);
}

void ServeStreamConnection(qintptr descriptor, const StreamConnectionContext& context,
                           const StreamConnectionEvents& events, QByteArray received) {
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor))
        return;
    const QHostAddress peer = socket.peerAddress();
    const quint16 peerPort = socket.peerPort();
    const QString who = peerText(socket);
    bool afterHead = false;
    auto drop = [&](const QString& reason) {
        const QString line = StreamDropLine(who, reason);
        if (context.log)
            context.log(line);
        else
            WriteLog(line);
        socket.abort();
        if (events.dropped)
            events.dropped(peer, reason, afterHead);
    };

    BoundedReader reader(socket, context);
    StreamFraming::Head head = StreamFraming::parseHead(received);
    while (head.status == StreamFraming::Head::Status::NeedMore) {
        QByteArray chunk;
        const auto outcome = reader.read(chunk, ChunkBytes);
        if (outcome != BoundedReader::Outcome::Data) {
            // A connection that closes without sending anything is no stream at all.
            if (received.isEmpty() && outcome == BoundedReader::Outcome::Closed)
                return;
            drop(outcomeText(outcome) + QStringLiteral(" before the head was complete"));
            return;
        }
        received += chunk;
        head = StreamFraming::parseHead(received);
    }
    if (head.status == StreamFraming::Head::Status::Malformed) {
        drop(QStringLiteral("the head is not a stream message head"));
        return;
    }
    afterHead = true;
    reader.headDone();
    const qint64 length = head.dataLength;
    if (const QString refusal = StreamHeadRefusal(head, context.options); !refusal.isEmpty()) {
        drop(refusal);
        return;
    }
    if (!diskHasRoom(context, length)) {
        drop(QStringLiteral("not enough free disk space for %1 bytes").arg(length));
        return;
    }
    DiskReservation reservation(*context.reservedBytes, length);

    QString stem = QDir(context.folder).filePath(context.options.filePrefix);
    if (!context.options.runTag.isEmpty())
        stem += context.options.runTag + QLatin1Char('-');
    QTemporaryFile file(stem + QStringLiteral("XXXXXX.part"));
    if (!file.open()) {
        drop(QStringLiteral("cannot create a file in %1: %2")
                 .arg(context.folder, file.errorString()));
        return;
    }
    auto writeData = [&](QByteArrayView bytes) {
        return file.write(bytes.data(), bytes.size()) == bytes.size();
    };
    qint64 written = std::min<qint64>(received.size() - head.headSize, length);
    if (!writeData(QByteArrayView(received).sliced(head.headSize, written))) {
        drop(QStringLiteral("cannot write the data: %1").arg(file.errorString()));
        return;
    }
    received = QByteArray();
    bool cutShort = false;
    while (written < length) {
        QByteArray chunk;
        const auto outcome = reader.read(chunk, std::min(ChunkBytes, length - written));
        if (outcome == BoundedReader::Outcome::Closed) {
            // A partial message beats a lost one, and keeps every later message on its notice.
            cutShort = true;
            break;
        }
        if (outcome != BoundedReader::Outcome::Data) {
            drop(QStringLiteral("%1 after %2 of %3 bytes")
                     .arg(outcomeText(outcome))
                     .arg(written)
                     .arg(length));
            return;
        }
        if (!writeData(chunk)) {
            drop(QStringLiteral("cannot write the data: %1").arg(file.errorString()));
            return;
        }
        written += chunk.size();
    }

    // While it arrives the data sits in an unnamed (or ".part") file that vanishes with the
    // worker; it gets a name of its own only once it is whole, so a partial stream never looks
    // complete.
    const QString partPath = file.fileName();
    // The reply tells the sender the message is safe: the data and its name must survive a crash
    // from then on, so both reach the disk before it goes.
    file.setAutoRemove(false);
    const bool flushed = file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!flushed) {
        QFile::remove(partPath);
        drop(QStringLiteral("cannot finish the data file %1").arg(partPath));
        return;
    }
    // Numbered and handed over in one step: after a crash the numbers put what was answered
    // back in the order it was handed over, which no file time can (a clock step, or two
    // streams within one tick of it).
    std::unique_lock<std::mutex> answering;
    if (context.answerLock)
        answering = std::unique_lock<std::mutex>(*context.answerLock);
    const quint64 number = context.nextNumber ? (*context.nextNumber)++ : 0;
    const QString donePath = QDir(context.folder).filePath(StreamDoneName(context.options, number));
    // Never over another stream's data.
    const bool named = !QFile::exists(donePath) && QFile::rename(partPath, donePath);
    if (!named || !syncFolder(context.folder)) {
        QFile::remove(named ? donePath : partPath);
        answering = {};
        drop(QStringLiteral("cannot finish the data file %1").arg(donePath));
        return;
    }
    if (cutShort) {
        const QString line = QStringLiteral("Stream message from %1 cut short after %2 of %3 "
                                            "bytes; the bytes that came are kept.")
                                 .arg(who)
                                 .arg(written)
                                 .arg(length);
        if (context.log)
            context.log(line);
        else
            WriteLog(line);
    }

    ReceivedStream message;
    message.dataPath = donePath;
    message.dataSize = written;
    message.complete = !cutShort;
    message.senderText = head.senderText;
    message.peerAddress = peer;
    message.peerPort = peerPort;
    message.recordMark = context.recordMark;
    if (events.received)
        events.received(message);
    answering = {};

    // A sender that only half-closed still hears that its bytes were taken.
    socket.write(StreamFraming::okReply());
    socket.waitForBytesWritten(context.time->realMs(context.options.idleTimeoutMs));
    if (cutShort) {
        socket.abort();
        return;
    }

    // The sender closes the connection; whatever it still sends is read and thrown away.
    for (;;) {
        QByteArray ignored;
        if (reader.read(ignored, ChunkBytes) != BoundedReader::Outcome::Data)
            break;
    }
    socket.abort();
}
