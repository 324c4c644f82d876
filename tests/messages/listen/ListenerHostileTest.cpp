#include "ListenerFixture.h"

namespace {

// The program's clock at 1000 times the real one: a 30 s record time-out lasts 30 ms.
class ListenerHostileTest : public ListenerFixture {
protected:
    ListenerHostileTest() : ListenerFixture(1000.0) {}
};

} // namespace

TEST_F(ListenerHostileTest, SilentAndTricklingPeersAreDroppedWhileOthersAreServed) {
    QTcpSocket* silent = connectPeer();
    QTcpSocket* trickle = send(QByteArray("\x01", 1));
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, trickle,
                     [trickle] { trickle->write(QByteArray(1, '\0')); });
    drip.start(5); // one byte per 5 real ms: 6 nominal s a byte
    send(Server_Up_Type().encode());
    ASSERT_TRUE(waitFor([&] {
        return silent->state() == QAbstractSocket::UnconnectedState &&
               trickle->state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_EQ(Hooks.ServerUps, 1);
    EXPECT_TRUE(Hooks.PendingNotices.isEmpty());
    EXPECT_TRUE(waitFor([&] { return Listener.server().connectionCount() == 0; }));
}

TEST_F(ListenerHostileTest, ConnectionCountIsCapped) {
    Listener.server().setMaxConnections(4);
    Listener.server().setRecordTimeout(3000000); // 3 s real: idle peers hold their places
    for (int i = 0; i < 10; ++i)
        connectPeer();
    QTest::qWait(100);
    EXPECT_EQ(Listener.server().connectionCount(), 4);
    // A real record waits in the backlog until places free up.
    send(Server_Up_Type().encode());
    QTest::qWait(50);
    EXPECT_EQ(Hooks.ServerUps, 0);
    for (int i = 0; i < 10; ++i)
        Peers[i]->abort();
    EXPECT_TRUE(waitFor([&] { return Hooks.ServerUps == 1; }));
}

TEST_F(ListenerHostileTest, HundredsOfConnectionsAtOnce) {
    Listener.server().setMaxConnections(32);
    // The peers write from this same thread; on a loaded machine that can take longer than the
    // sped-up 30 ms, which is not what this test is about.
    Listener.server().setRecordTimeout(10000000);
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 300; ++i) {
        Message_Notice_Type n;
        n.MsgNumber = i;
        auto peer = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = peer.get();
        const QByteArray bytes = n.encode();
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw, bytes] { raw->write(bytes); });
        raw->connectToHost(QHostAddress::LocalHost, Listener.serverPort());
        peers.push_back(std::move(peer));
    }
    ASSERT_TRUE(waitFor([&] { return Hooks.PendingNotices.size() == 300; }, 60000));
    EXPECT_TRUE(waitFor([&] { return Listener.server().connectionCount() == 0; }));
}

TEST_F(ListenerHostileTest, BadSizesAreDroppedAndThePortKeepsServing) {
    struct Row {
        const char* what;
        QByteArray bytes;
        bool connectionDropped;
    };
    const Row rows[] = {
        {"size smaller than the head", header(1, 8), false},
        {"larger than the record type", header(140, 300) + QByteArray(292, 'x'), false},
        {"negative", header(1, -5) + QByteArray(64, 'x'), true},
        {"far larger than droppable", header(9, 50000000) + QByteArray(100000, 'x'), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int before = Log.count(QStringLiteral("Unknown message received"));
        QTcpSocket* peer = send(row.bytes);
        ASSERT_TRUE(waitFor(
            [&] { return Log.count(QStringLiteral("Unknown message received")) == before + 1; }));
        if (row.connectionDropped) {
            // The announced rest cannot be followed: once the most that may be dropped is gone,
            // or the record time-out passes, the connection is dropped.
            EXPECT_TRUE(
                waitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
        }
        EXPECT_TRUE(Hooks.Texts.isEmpty());
        EXPECT_TRUE(Hooks.PendingNotices.isEmpty());
    }
    send(Server_Up_Type().encode());
    EXPECT_TRUE(waitFor([&] { return Hooks.ServerUps == 1; }));
}

TEST_F(ListenerHostileTest, PeerClosingMidRecordOrMidHeader) {
    QTcpSocket* cut = send(Message_Notice_Type().encode().left(30));
    const quint16 cutPort = cut->localPort();
    QTest::qWait(20);
    cut->disconnectFromHost();
    QTcpSocket* shortHeader = send(QByteArray("\x01\x00\x00", 3));
    const quint16 shortPort = shortHeader->localPort();
    QTest::qWait(20);
    shortHeader->disconnectFromHost();

    ASSERT_TRUE(waitFor([&] { return Listener.server().connectionCount() == 0; }));
    EXPECT_TRUE(Hooks.PendingNotices.isEmpty());
    EXPECT_EQ(
        Log.count(QStringLiteral("Connection closed at port %1 inside a record: ID = 1 Size = 68")
                      .arg(cutPort)),
        1);
    EXPECT_EQ(
        Log.count(
            QStringLiteral("Unknown message received at port %1 ID = 0 Size = 0").arg(shortPort)),
        1);
}

// A notice decides which number the next sound is filed under: anything that is not exactly a
// notice is dropped (and logged), so it cannot shift the pairing of the real ones.
TEST_F(ListenerHostileTest, MalformedNoticesAreDroppedAndTheRealOnesKeepTheirOrder) {
    Message_Notice_Type real;
    real.MsgNumber = 60;
    QByteArray wrongCheck = real.encode();
    wrongCheck[2] = char(wrongCheck[2] ^ 0x01);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"head only", header(ID_Message_Notice, 16) + QByteArray(8, '\0')},
        {"one byte short", header(ID_Message_Notice, 67) + QByteArray(59, '\x07')},
        {"check word wrong", wrongCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket* peer = send(c.bytes);
        ASSERT_TRUE(waitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    }
    send(real.encode());
    ASSERT_TRUE(waitFor([&] { return Hooks.PendingNotices.size() == 1; }));
    QTest::qWait(20);
    EXPECT_EQ(Hooks.PendingNotices.size(), 1);
    EXPECT_EQ(Hooks.PendingNotices.oldest()->MsgNumber, 60);
    EXPECT_EQ(Log.count(QStringLiteral("Malformed message notice dropped at port ")), 3);
}

// Peers that open, send a head and close, over and over, add a bounded amount to the log, and
// one line says how many lines were left out.
TEST_F(ListenerHostileTest, EndlessCutRecordsGrowTheLogOnlyWithinItsBudget) {
    constexpr int Connections = 10000;
    // The clock stands still, so the whole flood falls in one window of the ration however long
    // a loaded machine takes to deliver it.
    struct StoppedClock : TimeSource {
        quint32 tickCount() const override { return 1000; }
    } stopped;
    auto budget = std::make_unique<LogBudget>(stopped);
    Listener.server().setLogLine([&](const QString& line) { budget->write(line); });
    const qint64 before = Log.bytes();
    const QByteArray cut = header(ID_Text_Message, 272) + QByteArray(10, 'x');
    int sent = 0;
    std::vector<std::unique_ptr<QTcpSocket>> open;
    while (sent < Connections) {
        for (int i = 0; i < 20 && sent < Connections; ++i, ++sent) {
            auto peer = std::make_unique<QTcpSocket>();
            QTcpSocket* raw = peer.get();
            QObject::connect(raw, &QTcpSocket::connected, raw, [raw, cut] {
                raw->write(cut);
                raw->disconnectFromHost();
            });
            raw->connectToHost(QHostAddress::LocalHost, Listener.serverPort());
            open.push_back(std::move(peer));
        }
        ASSERT_TRUE(waitFor(
            [&] {
                for (auto& peer : open)
                    if (peer->state() != QAbstractSocket::UnconnectedState)
                        return false;
                return Listener.server().connectionCount() == 0;
            },
            10000));
        open.clear();
    }
    budget.reset(); // the ration ends: it says what it left out
    const qint64 grown = Log.bytes() - before;
    EXPECT_LT(grown, 102 * 120) << "a hundred lines, the notice that lines are left out, the count";
    EXPECT_EQ(Log.count(QStringLiteral("Connection closed at port ")), 100);
    // Every connection that reached the reader was logged or counted; a machine under load may
    // see a few connections go before a byte was read, so the count is bounded, not exact.
    const QString leftOut = QStringLiteral(" log lines from the network were left out.");
    QStringList counts;
    for (const QString& text : Log.texts())
        if (text.endsWith(leftOut))
            counts.append(text.chopped(leftOut.size()));
    ASSERT_EQ(counts.size(), 1);
    bool isNumber = false;
    const int suppressed = counts.front().toInt(&isNumber);
    EXPECT_TRUE(isNumber);
    EXPECT_GT(suppressed, Connections / 2);
    EXPECT_LE(suppressed, Connections - 100);
}
