/*
 * Tests the transport helpers against real loopback sockets. ConnectAndSend connects when it has
 * to and then writes a record. SendRecord writes a record on a socket that is already open.
 * PumpWait waits a number of ticks while still processing events. LogBudget rations log lines
 * within a time window. A send that fails is reported in the record itself, through Head.Failed
 * and Head.ErrorEvent. Each test passes its own TimeSource, whose speed factor and optional start
 * tick make long program times pass in a few real milliseconds.
 */
#include "server/records/ClientRecords.h"
#include "server/transport/LogBudget.h"
#include "server/transport/PumpWait.h"
#include "server/transport/RecordSend.h"
#include "support/TestLog.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Listens on port 0, so the system picks a free loopback port, then closes the listener and
// returns that port number; a connect made soon after to that port finds no listener and is
// refused.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A loopback listener that never accepts, with its accept queue already full: a further connect
// gets no answer at all (the system drops its SYN), as with an unreachable server.
class FullBacklog {
public:
    // The listen backlog is 0, and the three fillers take whatever queue room the system still
    // grants; connectToHost only starts each connect, and the 100 ms wait runs the event loop so
    // the handshakes finish before the test connects.
    FullBacklog() {
        Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(Listener, 0);
        // sin_port was left zero, so bind took an ephemeral port; getsockname reads the chosen one
        // back.
        socklen_t len = sizeof addr;
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&addr), &len);
        Port = ntohs(addr.sin_port);
        for (auto& filler : Fillers) {
            filler = new QTcpSocket;
            filler->connectToHost(QHostAddress::LocalHost, Port);
        }
        QTest::qWait(100);
    }
    // The fillers are deleted while the listener still exists, and the listener is closed last.
    ~FullBacklog() {
        for (auto* filler : Fillers)
            delete filler;
        ::close(Listener);
    }
    quint16 port() const { return Port; }

private:
    int Listener = -1;
    quint16 Port = 0;
    QTcpSocket* Fillers[3] = {};
};

} // namespace

// The refusal has to end the call long before the time-out, so a result after 30 real seconds
// counts as failure.
TEST(ConnectAndSend, RefusedConnectReturnsAsSoonAsReported) {
    const TimeSource time;
    Client_Alive_Type alive;
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    // A time-out of ten minutes: only the refusal can end this wait in reasonable time.
    EXPECT_FALSE(
        ConnectAndSend(alive, socket, QHostAddress::LocalHost, closedPort(), 600000, time));
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(alive.Head.Failed, 1);
    EXPECT_EQ(alive.Head.ErrorEvent, eeConnect);
}

// At speed 100 the ten-second program time-out takes about a tenth of a second of real time, and
// elapsed() is measured in program ticks. The failure is reported as eeConnect, just as it is for
// a refusal.
TEST(ConnectAndSend, TimesOutWhenNothingAnswers) {
    FullBacklog silent;
    const TimeSource fast(100.0); // 10 s of the program's clock pass in 0.1 s
    Client_Up_Type up;
    QTcpSocket socket;
    const quint32 start = fast.tickCount();
    EXPECT_FALSE(ConnectAndSend(up, socket, QHostAddress::LocalHost, silent.port(), 10000, fast));
    EXPECT_GE(TimeSource::elapsed(start, fast.tickCount()), 10000u);
    EXPECT_EQ(up.Head.Failed, 1);
    EXPECT_EQ(up.Head.ErrorEvent, eeConnect);
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState) << "a late connect is abandoned";
}

// The first call opens the socket and sends up. The second call is given a null address, port 0, a
// zero time-out and an unsped clock, and it can only succeed because the socket is already
// connected.
TEST(ConnectAndSend, SendsAndSendsAgainOnAConnectedSocket) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const TimeSource time;
    QTcpSocket socket;
    Client_Up_Type up;
    up.UserId = 7;
    ASSERT_TRUE(
        ConnectAndSend(up, socket, QHostAddress::LocalHost, server.serverPort(), 10000, time));
    EXPECT_EQ(up.Head.Failed, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();

    Client_Alive_Type alive;
    alive.Head.Failed = 1; // left over from an earlier failure: cleared by the send
    const TimeSource never(1.0);
    ASSERT_TRUE(ConnectAndSend(alive, socket, QHostAddress(), 0, 0, never))
        << "no connect, no wait";
    // 156 bytes are the 100-byte up record followed by the 56-byte alive record, as the left(100)
    // and mid(100) splits below assume.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() >= 156; }, 5000));
    const QByteArray got = peer->readAll();
    EXPECT_EQ(got.left(100), up.encode());
    EXPECT_EQ(got.mid(100), alive.encode());
    // The ninth byte of the alive record as received must be zero, even though Head.Failed was 1
    // before the send.
    EXPECT_EQ(quint8(got[100 + 8]), 0);
}

// The accepted server-side socket sends the answer to the client, and the 20 bytes awaited are its
// encoded size. A socket that never connected makes SendRecord return false and mark the record
// with eeSend.
TEST(SendRecord, OnOpenAndOnClosedConnections) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* accepted = server.nextPendingConnection();

    Call_Answer_Type answer;
    answer.Answer = Call_Answer_Type::Declines;
    EXPECT_TRUE(SendRecord(answer, *accepted));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 20; }, 5000));
    EXPECT_EQ(client.readAll(), answer.encode());

    QTcpSocket never;
    Call_Answer_Type lost;
    EXPECT_FALSE(SendRecord(lost, never));
    EXPECT_EQ(lost.Head.Failed, 1);
    EXPECT_EQ(lost.Head.ErrorEvent, eeSend);
}

// At speed 10, the wait of 100 ticks lasts about 10 real ms, and the check of 9 ms leaves room for
// timer rounding. The elapsed tick count must still exceed 100 after the raw count has wrapped
// round to a small value.
TEST(PumpWait, WaitsAcrossTheTickWrapAndKeepsEventsFlowing) {
    // The tick count is 20 ms short of wrapping past 2^32 when the wait starts.
    const TimeSource time(10.0, 0xFFFFFFFFu - 20u);
    bool timerRan = false;
    // This zero-delay timer can only fire if PumpWait runs the event loop while it waits.
    QTimer::singleShot(0, [&] { timerRan = true; });
    QElapsedTimer clock;
    clock.start();
    const quint32 start = time.tickCount();
    PumpWait(100, time);
    EXPECT_GT(TimeSource::elapsed(start, time.tickCount()), 100u);
    EXPECT_GE(clock.elapsed(), 9) << "100 ms at ten times the real speed";
    EXPECT_TRUE(timerRan);
}

// At speed 1000 the 60000-tick window lasts 60 real ms. Of the 150 writes, the first 100 are
// logged, one notice reports the overflow, and the other 49 are dropped.
TEST(LogBudget, RationsLinesPerWindow) {
    TestLog log;
    const TimeSource time(1000.0); // a minute passes in 60 real ms
    LogBudget budget(time, 100, 60000);
    for (int i = 0; i < 150; ++i)
        budget.write(QStringLiteral("junk %1").arg(i));
    EXPECT_EQ(log.count(QStringLiteral("junk ")), 100);
    EXPECT_EQ(log.count(QStringLiteral("Too many log lines")), 1);
    // 80 real ms are 80000 ticks, which is past the window, so a new window opens and the next
    // line is logged again.
    QTest::qWait(80);
    budget.write(QStringLiteral("junk again"));
    EXPECT_EQ(log.count(QStringLiteral("junk again")), 1);
}
