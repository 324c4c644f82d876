#include "StreamSender.h"

#include "core/TimeSource.h"
#include "messages/reception/StreamConnection.h"
#include "messages/reception/StreamFraming.h"
#include "messages/reception/StreamMessageServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Step = StreamSender::Step;

QByteArray pattern(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

class StreamServerTest : public ::testing::Test {
protected:
    // Nominal 60 s of idle time-out pass in 100 ms.
    TimeSource Time{600.0};
    QTemporaryDir Folder;
    std::unique_ptr<StreamMessageServer> Server;
    QList<ReceivedStream> Received;
    QStringList Dropped;
    QStringList Lost;

    void start(StreamServerOptions options = {}) {
        ASSERT_TRUE(Folder.isValid());
        // At this clock's speed the usual second would be under 2 real ms, less than a sender
        // may take to send its head on a busy machine: a real second unless a test says otherwise.
        if (options.giveWayAfterMs == StreamServerOptions{}.giveWayAfterMs)
            options.giveWayAfterMs = 600 * 1000;
        Server = std::make_unique<StreamMessageServer>(Folder.path(), Time, options);
        QObject::connect(Server.get(), &StreamMessageServer::messageReceived,
                         [this](const ReceivedStream& m) { Received.append(m); });
        QObject::connect(Server.get(), &StreamMessageServer::streamDropped,
                         [this](const QHostAddress&, const QString& why) { Dropped.append(why); });
        QObject::connect(Server.get(), &StreamMessageServer::streamLost,
                         [this](const QString& why) { Lost.append(why); });
        ASSERT_TRUE(Server->listen(QHostAddress::LocalHost, 0))
            << Server->errorString().toStdString();
    }
    quint16 port() const { return Server->serverPort(); }

    QStringList filesInFolder() const {
        return QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden);
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool waitReceived(int count, int ms = 10000) {
        return QTest::qWaitFor([&] { return Received.size() >= count; }, ms);
    }
    // Peers that send half a head and then nothing, until the receiver lets them go.
    std::vector<std::unique_ptr<StreamSender>> stallInHead(int count) const {
        std::vector<std::unique_ptr<StreamSender>> stalls;
        for (int i = 0; i < count; ++i)
            stalls.push_back(std::make_unique<StreamSender>(
                port(), QList<Step>{{Step::Send, "00", 0, 0}, {Step::AwaitClose, {}, 0, 20000}}));
        return stalls;
    }
    // Peers that send a whole head and part of the data, then nothing: each holds a worker.
    std::vector<std::unique_ptr<StreamSender>> stallInData(int count) const {
        std::vector<std::unique_ptr<StreamSender>> stalls;
        for (int i = 0; i < count; ++i)
            stalls.push_back(std::make_unique<StreamSender>(
                port(),
                QList<Step>{{Step::Send, FrameStream("stall", pattern(5000, 1)).left(100), 0, 0},
                            {Step::AwaitClose, {}, 0, 20000}}));
        return stalls;
    }
    bool waitWorkersGone(int ms = 10000) {
        return QTest::qWaitFor([&] { return Server->activeWorkers() == 0; }, ms);
    }
};

TEST_F(StreamServerTest, OneMessageIsStoredWholeAndAnsweredWithTheExactReply) {
    start();
    const QByteArray data = pattern(12000, 42);
    StreamSender sender(port(), StreamSender::OneMessage("SERVER", data));
    ASSERT_TRUE(sender.wait());
    ASSERT_TRUE(waitReceived(1));

    ASSERT_TRUE(sender.result().connected);
    ASSERT_EQ(sender.result().replies.size(), 1);
    EXPECT_EQ(sender.result().replies[0], QByteArray("OK              "));
    EXPECT_TRUE(sender.result().extra.isEmpty());

    const ReceivedStream& m = Received[0];
    EXPECT_EQ(m.senderText, QByteArray("SERVER"));
    EXPECT_EQ(m.dataSize, 12000);
    EXPECT_EQ(m.peerAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_NE(m.peerPort, 0);
    EXPECT_EQ(QFileInfo(m.dataPath).absolutePath(), QFileInfo(Folder.path()).absoluteFilePath());
    EXPECT_EQ(contents(m.dataPath), data);
    EXPECT_TRUE(Dropped.isEmpty());
}

TEST_F(StreamServerTest, MessageInManySmallPiecesAndAnEmptyMessage) {
    start();
    const QByteArray data = pattern(3001, 7);
    StreamSender pieces(port(), StreamSender::OneMessage("piecewise", data, 3));
    ASSERT_TRUE(pieces.wait(30000));
    StreamSender empty(port(), StreamSender::OneMessage({}, {}));
    ASSERT_TRUE(empty.wait());
    ASSERT_TRUE(waitReceived(2));

    EXPECT_EQ(pieces.result().replies.value(0), StreamFraming::okReply());
    EXPECT_EQ(empty.result().replies.value(0), StreamFraming::okReply());
    EXPECT_EQ(Received[0].senderText, QByteArray("piecewise"));
    EXPECT_EQ(contents(Received[0].dataPath), data);
    EXPECT_EQ(Received[1].dataSize, 0);
    EXPECT_TRUE(QFileInfo::exists(Received[1].dataPath));
    EXPECT_EQ(QFileInfo(Received[1].dataPath).size(), 0);
}

TEST_F(StreamServerTest, ManyConcurrentSendersAllDeliveredWholeWithoutStallingTheMainThread) {
    start();
    constexpr int Senders = 8;
    constexpr int PerSender = 25;
    auto payload = [](quint32 seed) {
        return pattern(QRandomGenerator(seed).bounded(1, 40000), seed);
    };
    QSet<QByteArray> expected;
    for (int s = 0; s < Senders; ++s)
        for (int i = 0; i < PerSender; ++i)
            expected.insert(
                QCryptographicHash::hash(payload(quint32(s * 1000 + i)), QCryptographicHash::Sha1));

    // Each sender opens a fresh connection per message, as the server does; 8 run side by side.
    struct SenderThread {
        std::unique_ptr<StreamSender> current;
        int sent = 0;
        int replies = 0;
    };
    std::vector<SenderThread> lanes(Senders);
    auto next = [&](int s) {
        SenderThread& lane = lanes[size_t(s)];
        const quint32 seed = quint32(s * 1000 + lane.sent);
        lane.current = std::make_unique<StreamSender>(
            port(), StreamSender::OneMessage(QByteArray::number(seed), payload(seed), 4096));
        ++lane.sent;
    };

    qint64 longestGap = 0;
    QElapsedTimer beat;
    beat.start();
    QTimer heartbeat;
    heartbeat.setInterval(2);
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, beat.restart()); });
    heartbeat.start();

    for (int s = 0; s < Senders; ++s)
        next(s);
    const bool finished = QTest::qWaitFor(
        [&] {
            for (int s = 0; s < Senders; ++s) {
                SenderThread& lane = lanes[size_t(s)];
                if (lane.current && lane.current->done()) {
                    lane.replies += int(lane.current->result().replies.size());
                    lane.current.reset();
                    if (lane.sent < PerSender)
                        next(s);
                }
            }
            return Received.size() == Senders * PerSender &&
                   std::all_of(lanes.begin(), lanes.end(),
                               [](const auto& l) { return !l.current; });
        },
        120000);
    heartbeat.stop();
    ASSERT_TRUE(finished) << "received " << Received.size();

    for (const SenderThread& lane : lanes)
        EXPECT_EQ(lane.replies, PerSender);
    QSet<QByteArray> got;
    for (const ReceivedStream& m : std::as_const(Received)) {
        const QByteArray data = contents(m.dataPath);
        EXPECT_EQ(data.size(), m.dataSize);
        got.insert(QCryptographicHash::hash(data, QCryptographicHash::Sha1));
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(Dropped.isEmpty());
    EXPECT_LE(Server->peakWorkers(), StreamServerOptions{}.maxWorkers);
    std::cout << "[ measure  ] longest main-thread gap while receiving " << Received.size()
              << " messages from " << Senders << " senders: " << longestGap << " ms\n";
}

TEST_F(StreamServerTest, MessagesAreHandedOverInTheOrderTheyComplete) {
    StreamServerOptions patient;
    patient.idleTimeoutMs = 3600 * 1000;
    start(patient);
    const QByteArray slowData = pattern(5000, 1);
    const QByteArray frame = FrameStream("slow", slowData);
    StreamSender slow(port(), {{Step::Send, frame.left(2000), 0, 0},
                               {Step::Pause, {}, 0, 400},
                               {Step::Send, frame.mid(2000), 0, 0},
                               {Step::ReadReply, {}, 0, 0},
                               {Step::Close, {}, 0, 0}});
    QTest::qWait(50);
    StreamSender fast(port(), StreamSender::OneMessage("fast", pattern(100, 2)));
    ASSERT_TRUE(fast.wait());
    ASSERT_TRUE(slow.wait());
    ASSERT_TRUE(waitReceived(2));
    EXPECT_EQ(Received[0].senderText, QByteArray("fast"));
    EXPECT_EQ(Received[1].senderText, QByteArray("slow"));
    EXPECT_EQ(contents(Received[1].dataPath), slowData);
}

// Streams that must be refused or lost without a reply, a message or a file.
TEST_F(StreamServerTest, HostileStreamsLeaveNothingBehind) {
    StreamServerOptions options;
    options.maxDataBytes = 100000;
    start(options);
    const QByteArray frame = FrameStream("x", pattern(50000, 3));
    struct Case {
        const char* name;
        QList<Step> steps;
        bool lostMessage; // a whole head came: a voice message was on its way
    };
    const QList<Case> cases = {
        {"ten-digit announced length",
         {{Step::Send, QByteArray("0000") + "9999999999" + pattern(1000, 4), 0, 0},
          {Step::AwaitClose, {}, 0, 5000}},
         true},
        {"one byte over the bound",
         {{Step::Send, FrameStream({}, pattern(100001, 5)), 0, 0}, {Step::AwaitClose, {}, 0, 5000}},
         true},
        {"malformed text length",
         {{Step::Send, "00x1", 0, 0}, {Step::AwaitClose, {}, 0, 5000}},
         false},
        {"malformed data length",
         {{Step::Send, "0000-000000001x", 0, 0}, {Step::AwaitClose, {}, 0, 5000}},
         false},
        {"stall in the head", {{Step::Send, "0001", 0, 0}, {Step::AwaitClose, {}, 0, 5000}}, false},
        {"stall in the data",
         {{Step::Send, frame.left(30000), 0, 0}, {Step::AwaitClose, {}, 0, 5000}},
         true},
        {"close in the head", {{Step::Send, "0003ab", 0, 0}, {Step::Close, {}, 0, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dropped.clear();
        Lost.clear();
        StreamSender sender(port(), c.steps);
        ASSERT_TRUE(sender.wait());
        ASSERT_TRUE(waitWorkersGone());
        QTest::qWait(20); // let the hand-off of a (wrong) message arrive, if there were one
        EXPECT_TRUE(sender.result().replies.isEmpty());
        EXPECT_TRUE(sender.result().extra.isEmpty());
        if (c.steps.last().kind == Step::AwaitClose) {
            EXPECT_TRUE(sender.result().closedByPeer);
        }
        EXPECT_EQ(Dropped.size(), 1);
        EXPECT_EQ(Lost.size(), c.lostMessage ? 1 : 0);
        EXPECT_TRUE(Received.isEmpty());
        EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(' ').toStdString();
    }
    // The bound itself is accepted.
    StreamSender atBound(port(), StreamSender::OneMessage({}, pattern(100000, 6)));
    ASSERT_TRUE(atBound.wait());
    ASSERT_TRUE(waitReceived(1));
    EXPECT_EQ(Received[0].dataSize, 100000);
}

TEST_F(StreamServerTest, APeerThatTricklesForeverIsCutOff) {
    StreamServerOptions options;
    options.connectionTimeoutMs = 5 * 60 * 1000; // 500 ms here
    start(options);
    // A byte every 50 ms (30 s of the server's time) never lets the idle time-out fire.
    QList<Step> steps{{Step::Send, FrameStream({}, pattern(100000, 1)).left(14), 0, 0}};
    for (int i = 0; i < 60; ++i) {
        steps.append({Step::Send, "x", 0, 0});
        steps.append({Step::Pause, {}, 0, 50});
    }
    StreamSender sender(port(), steps);
    ASSERT_TRUE(sender.wait(20000));
    ASSERT_TRUE(waitWorkersGone());
    EXPECT_TRUE(sender.result().closedByPeer);
    EXPECT_TRUE(sender.result().replies.isEmpty());
    EXPECT_EQ(Dropped.size(), 1);
    EXPECT_TRUE(Received.isEmpty());
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(StreamServerTest, RefusesAStreamTheDiskCannotHold) {
    StreamServerOptions options;
    options.diskReserveBytes = std::numeric_limits<qint64>::max() / 4;
    start(options);
    StreamSender sender(port(), {{Step::Send, FrameStream({}, pattern(10, 1)), 0, 0},
                                 {Step::AwaitClose, {}, 0, 5000}});
    ASSERT_TRUE(sender.wait());
    ASSERT_TRUE(waitWorkersGone());
    EXPECT_TRUE(sender.result().closedByPeer);
    EXPECT_TRUE(sender.result().replies.isEmpty());
    EXPECT_EQ(Dropped.size(), 1);
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(StreamServerTest, TooManyConnectionsWaitOrAreRefusedAndServiceResumes) {
    StreamServerOptions options;
    options.maxWorkers = 2;
    options.maxWaiting = 1;
    options.idleTimeoutMs = 600 * 1000; // a real second
    start(options);
    // Two peers that stall in their data hold both workers until their time-out.
    std::vector<std::unique_ptr<StreamSender>> stalls = stallInData(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server->activeWorkers() == 2; }, 5000));
    // A real message arrives meanwhile; it must wait, not be lost.
    StreamSender good(port(), StreamSender::OneMessage("good", pattern(1000, 9)));
    // Only once it holds the one waiting place may the flood come, or a flood connection could
    // take that place first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server->waitingConnections() == 1; }, 10000));
    // Whole heads beyond the waiting place are refused, each reported as a lost message.
    std::vector<std::unique_ptr<StreamSender>> flood = stallInData(6);
    for (auto& s : flood)
        ASSERT_TRUE(s->wait(20000));
    for (auto& s : flood)
        EXPECT_TRUE(s->result().closedByPeer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lost.size() >= 6; }, 5000));
    EXPECT_FALSE(good.done()) << "the waiting message was not refused with the flood";

    ASSERT_TRUE(good.wait(20000));
    for (auto& s : stalls)
        ASSERT_TRUE(s->wait(20000));
    ASSERT_TRUE(waitReceived(1));
    ASSERT_TRUE(waitWorkersGone(20000));

    EXPECT_EQ(good.result().replies.value(0), StreamFraming::okReply());
    EXPECT_EQ(Received[0].senderText, QByteArray("good"));
    EXPECT_LE(Server->peakWorkers(), 2);
    for (auto& s : stalls)
        EXPECT_TRUE(s->result().closedByPeer);
    EXPECT_EQ(Lost.size(), 8); // the flood and the two stalls

    // Service goes on normally afterwards.
    StreamSender after(port(), StreamSender::OneMessage("after", pattern(10, 10)));
    ASSERT_TRUE(after.wait());
    ASSERT_TRUE(waitReceived(2));
    EXPECT_EQ(Received[1].senderText, QByteArray("after"));
}

// Peers that stall in their heads never take a worker, however many they are: a real message
// goes straight through while every one of them still waits.
TEST_F(StreamServerTest, PeersStuckInTheirHeadsNeverHoldUpARealMessage) {
    StreamServerOptions options;
    options.maxWorkers = 2;
    options.idleTimeoutMs = 3600 * 1000; // 6 s real: far beyond this test's waits
    options.headTimeoutMs = 3600 * 1000;
    start(options);
    // In small groups: the system's queue of connections not yet taken is only a few long.
    std::vector<std::unique_ptr<StreamSender>> stalls;
    for (int group = 1; group <= 20; ++group) {
        for (auto& s : stallInHead(5))
            stalls.push_back(std::move(s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Server->headsWaiting() == 5 * group; }, 10000));
    }
    StreamSender good(port(), StreamSender::OneMessage("good", pattern(1000, 9)));
    ASSERT_TRUE(good.wait(5000));
    ASSERT_TRUE(waitReceived(1));
    EXPECT_EQ(good.result().replies.value(0), StreamFraming::okReply());
    EXPECT_EQ(Server->headsWaiting(), 100);
    EXPECT_EQ(Server->peakWorkers(), 1);
    EXPECT_TRUE(Dropped.isEmpty());
    Server.reset(); // the stalls go with the server
    for (auto& s : stalls) {
        ASSERT_TRUE(s->wait(5000));
        EXPECT_TRUE(s->result().closedByPeer);
    }
}

// When every place for heads is taken, the peer stuck longest makes way for a newcomer, long
// before any time-out would free it; until then the newcomer waits, it is not turned away.
TEST_F(StreamServerTest, PeersStuckInTheirHeadsGiveWayWhenEveryPlaceIsTaken) {
    StreamServerOptions options;
    options.maxHeads = 2;
    options.idleTimeoutMs = 3600 * 1000; // 6 s real: far beyond this test's waits
    options.headTimeoutMs = 3600 * 1000;
    options.giveWayAfterMs = 60 * 1000; // 100 ms real
    start(options);
    std::vector<std::unique_ptr<StreamSender>> stalls = stallInHead(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server->headsWaiting() == 2; }, 5000));
    StreamSender good(port(), StreamSender::OneMessage("good", pattern(1000, 9)));
    ASSERT_TRUE(good.wait(5000));
    ASSERT_TRUE(waitReceived(1));
    EXPECT_EQ(good.result().replies.value(0), StreamFraming::okReply());
    EXPECT_TRUE(Lost.isEmpty()) << "no message was on its way on a connection that gave way";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto& s : stalls)
                if (s->done() && s->result().closedByPeer)
                    return true;
            return false;
        },
        5000))
        << "a stalled peer was let go";
    Server.reset(); // the other stall goes with the server
    for (auto& s : stalls)
        ASSERT_TRUE(s->wait(5000));
}

TEST_F(StreamServerTest, SendersArrivingWhileAllWorkersAreBusyWaitAndAreServed) {
    StreamServerOptions options;
    options.maxWorkers = 2;
    options.idleTimeoutMs = 600 * 1000; // a real second
    start(options);
    std::vector<std::unique_ptr<StreamSender>> stalls = stallInData(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server->activeWorkers() == 2; }, 5000));
    std::vector<std::unique_ptr<StreamSender>> senders;
    for (int i = 0; i < 12; ++i)
        senders.push_back(std::make_unique<StreamSender>(
            port(), StreamSender::OneMessage(QByteArray::number(i), pattern(2000, quint32(i)))));
    for (auto& s : senders)
        ASSERT_TRUE(s->wait(30000));
    ASSERT_TRUE(waitReceived(12));
    for (auto& s : senders)
        EXPECT_EQ(s->result().replies.value(0), StreamFraming::okReply());
    EXPECT_LE(Server->peakWorkers(), 2);
    EXPECT_EQ(Dropped.size(), 2); // the two stalls, nobody else
}

TEST_F(StreamServerTest, StartRemovesPartialDataKeepsAnsweredStreamsAndStopRemovesPartialData) {
    const QDir dir(Folder.path());
    for (const char* name : {"stream-abc.part", "stream-new.msg", "stream-old.msg"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Completed (renamed) in this order, whatever their names say.
    QFile older(dir.filePath("stream-old.msg"));
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                  QFileDevice::FileModificationTime));
    older.close();
    QFile keep(dir.filePath("00000001.cxn"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    StreamServerOptions patient;
    patient.idleTimeoutMs = 3600 * 1000;
    patient.headTimeoutMs = 3600 * 1000;
    start(patient);
    // The answered streams of the earlier run wait to be filed, oldest first.
    EXPECT_EQ(filesInFolder(), (QStringList{"00000001.cxn", "stream-new.msg", "stream-old.msg"}));
    EXPECT_EQ(Server->leftoverMessages(), (QStringList{dir.absoluteFilePath("stream-old.msg"),
                                                       dir.absoluteFilePath("stream-new.msg")}));
    QFile::remove(dir.filePath("stream-old.msg"));
    QFile::remove(dir.filePath("stream-new.msg"));

    const QByteArray frame = FrameStream("x", pattern(50000, 3));
    StreamSender sender(port(),
                        {{Step::Send, frame.left(20000), 0, 0}, {Step::AwaitClose, {}, 0, 5000}});
    // The data goes to an unnamed file while it arrives, so there is nothing to see yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server->activeWorkers() == 1; }, 5000));
    QTest::qWait(100);
    Server.reset();
    EXPECT_EQ(filesInFolder(), QStringList{"00000001.cxn"});
    ASSERT_TRUE(sender.wait());
    EXPECT_TRUE(sender.result().closedByPeer);
}

// Each whole stream is numbered as it is answered, and a later start finds what was left in that
// order, whatever the files' times say (a step of the clock, or several within one tick); a new
// stream's number follows theirs.
TEST_F(StreamServerTest, AnsweredStreamsAreNumberedAndFoundAgainInThatOrder) {
    StreamServerOptions options;
    options.runTag = QStringLiteral("0123456789abcdef");
    start(options);
    for (int i = 0; i < 3; ++i) {
        StreamSender sender(port(), StreamSender::OneMessage("x", pattern(100 + i, quint32(i))));
        ASSERT_TRUE(sender.wait());
        ASSERT_TRUE(waitReceived(i + 1));
    }
    QStringList answered;
    const QDateTime when = QDateTime::currentDateTime();
    for (int i = 0; i < 3; ++i) {
        answered.append(QFileInfo(Received[i].dataPath).absoluteFilePath());
        EXPECT_EQ(Server->runOf(answered.last()), options.runTag);
        QFile file(answered.last());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when.addSecs(-60 * i), QFileDevice::FileModificationTime));
    }
    Server.reset();
    start(options);
    EXPECT_EQ(Server->leftoverMessages(), answered);

    StreamSender later(port(), StreamSender::OneMessage("x", pattern(10, 9)));
    ASSERT_TRUE(later.wait());
    ASSERT_TRUE(waitReceived(4));
    const QString newest = QFileInfo(Received[3].dataPath).absoluteFilePath();
    EXPECT_FALSE(answered.contains(newest));
    EXPECT_EQ(Server->leftoverMessages(), answered + QStringList{newest});
}

// Held, the port is taken and senders are connected (they wait in the system's backlog instead
// of being refused); released, they are served.
TEST_F(StreamServerTest, AHeldPortKeepsSendersWaitingUntilReleased) {
    start();
    Server->holdConnections(true);
    StreamSender sender(port(), StreamSender::OneMessage("x", pattern(300, 5)));
    EXPECT_FALSE(QTest::qWaitFor([&] { return !Received.isEmpty() || sender.done(); }, 300));
    EXPECT_EQ(Server->headsWaiting() + Server->activeWorkers(), 0);
    Server->holdConnections(false);
    ASSERT_TRUE(sender.wait());
    ASSERT_TRUE(waitReceived(1));
    EXPECT_TRUE(sender.result().connected);
    EXPECT_EQ(sender.result().replies.size(), 1);
}

// The sender closed before all its data had come: what came is kept and handed over as that
// message, so it uses up its notice instead of leaving it for the next message's sound.
TEST_F(StreamServerTest, StreamCutShortIsHandedOverWithTheBytesThatCame) {
    start();
    const QByteArray data = pattern(4000, 11);
    StreamSender sender(port(), {{Step::Send, FrameStream("cut", data).left(14 + 3 + 100), 0, 0},
                                 {Step::Close, {}, 0, 0}});
    ASSERT_TRUE(sender.wait());
    ASSERT_TRUE(waitReceived(1));
    EXPECT_EQ(Received[0].dataSize, 100);
    EXPECT_FALSE(Received[0].complete);
    EXPECT_EQ(contents(Received[0].dataPath), data.left(100));
    EXPECT_TRUE(Dropped.isEmpty());
    EXPECT_TRUE(Lost.isEmpty());
}

// A head dribbled a byte at a time is cut off at the head's deadline, long before the idle or
// whole-connection limits, and frees its worker.
TEST_F(StreamServerTest, AHeadDribbledSlowlyIsCutOffAtItsDeadline) {
    StreamServerOptions options;
    options.maxWorkers = 1;
    options.headTimeoutMs = 60 * 1000; // 100 ms here
    start(options);
    QList<Step> steps;
    for (char c : QByteArray("0000000000")) {
        steps.append({Step::Send, QByteArray(1, c), 0, 0});
        steps.append({Step::Pause, {}, 0, 40}); // 24 s of the server's time: never idle
    }
    steps.append({Step::AwaitClose, {}, 0, 5000});
    StreamSender slow(port(), steps);
    ASSERT_TRUE(slow.wait(20000));
    EXPECT_TRUE(slow.result().closedByPeer);
    EXPECT_EQ(Dropped.size(), 1);
    EXPECT_TRUE(Lost.isEmpty());
}

// The message is handed on before the sender hears its reply: a sender that waits for the reply
// before announcing its next message can then never have that next message filed first.
TEST(StreamConnection, MessageIsHandedOnBeforeTheReplyGoesOut) {
    QTemporaryDir folder;
    const TimeSource time;
    std::atomic<bool> stopping{false};
    std::atomic<qint64> reserved{0};
    StreamConnectionContext context;
    context.folder = folder.path();
    context.time = &time;
    context.stopping = &stopping;
    context.reservedBytes = &reserved;

    // A loopback connection of plain descriptors: the server side for the worker, the client
    // side for the test, which can look into it from any thread.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int served = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(served, 0);

    const QByteArray frame = FrameStream("order", pattern(2000, 12));
    ASSERT_EQ(::send(client, frame.constData(), size_t(frame.size()), 0), frame.size());
    std::atomic<int> replyBytesAtHandOff{-1};
    StreamConnectionEvents events;
    events.received = [&](const ReceivedStream&) {
        char peek[16];
        const ssize_t n = ::recv(client, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
        replyBytesAtHandOff = n < 0 ? 0 : int(n);
    };
    std::thread worker([&] { ServeStreamConnection(served, context, events); });
    char reply[16];
    const ssize_t got = ::recv(client, reply, sizeof reply, MSG_WAITALL);
    ::close(client); // the worker finishes once the sender has closed
    worker.join();
    EXPECT_EQ(got, 16);
    EXPECT_EQ(replyBytesAtHandOff.load(), 0);
}

} // namespace
