// The development server as the service meets its clients: pushes only to a client that has
// announced itself, a presence port that can stop answering, a fresh id per registration.
#include "core/TimeSource.h"
#include "messages/listen/ListenerFixture.h"
#include "server/records/ClientRecords.h"
#include "server/records/ServerRecords.h"
#include "server/transport/RecordReader.h"
#include "server/transport/RecordReceive.h"
#include "server/transport/RecordSend.h"
#include "support/DevServerProcess.h"

namespace {

// Parses only the header of an answer and returns its ID, so a test can check which kind of
// response came back without decoding the body.
quint8 ReceiveHeaderId(const QByteArray& record) {
    return ReceiveHeader(record).ID;
}

// Each test launches its own development server, pointed at the listener this fixture inherits;
// tests read Hooks.ServerUps to count the serverup pushes that reached that listener.
class DevServerPresence : public ListenerFixture {
protected:
    // The three port flags come first and the test's own flags are appended, so a test can only
    // add switches.
    void start(QStringList extra) {
        Dev = std::make_unique<DevServerProcess>(
            QStringLiteral(NIRVO_DEVSERVER_PATH),
            QStringList{QStringLiteral("--stdin"), QStringLiteral("--listen-port"),
                        QString::number(Listener.serverPort()), QStringLiteral("--presence-port"),
                        QString::number(Presence), QStringLiteral("--register-port"),
                        QString::number(Registration)} +
                extra);
        ASSERT_TRUE(Dev->started());
        // Waiting for the "listening register" line keeps the first exchange from racing the
        // server's start-up.
        ASSERT_TRUE(Dev->waitLine(QStringLiteral("listening register")));
    }

    // One exchange on a fresh connection; the answer's bytes (empty when none came).
    template <class R> QByteArray exchange(R& record, quint16 port, bool* sent = nullptr) {
        QTcpSocket socket;
        QByteArray answer;
        // The reader hands on only the three response IDs listed; the handler keeps the last
        // record read, and answer stays empty if none arrives.
        RecordReader reader(
            &socket, {ID_Client_Up_Response, ID_Client_Alive_Response, ID_Register_Response});
        reader.setHandler([&](const Msg_Header_Type&, const QByteArray& r) { answer = r; });
        // The connect-and-send result goes to *sent, which is how a caller tells a refused
        // presence port from a port that answered with nothing.
        const bool ok = ConnectAndSend(record, socket, QHostAddress::LocalHost, port, 2000, Time);
        if (sent)
            *sent = ok;
        // A Client_Down gets no reply, so the helper waits for the server's "client-down" line
        // instead. That way the next command sees the client gone. Any other record waits up to
        // 5000 ms for a non-empty answer.
        if (ok && record.Head.ID != ID_Client_Down)
            waitFor([&] { return !answer.isEmpty(); }, 5000);
        if (ok && record.Head.ID == ID_Client_Down)
            Dev->waitLine(QStringLiteral("client-down"));
        return answer;
    }

    TimeSource Time;
    // Both ports are picked once, when the fixture is built, and stay the same for the whole test.
    quint16 Presence = DevServerProcess::freePort();
    quint16 Registration = DevServerProcess::freePort();
    std::unique_ptr<DevServerProcess> Dev;
};

TEST_F(DevServerPresence, PushesOnlyToAnAnnouncedClientUntilItLeaves) {
    start({QStringLiteral("--announced-only")});
    Dev->command(QStringLiteral("serverup"));
    // With --announced-only, a push before any client has announced itself is refused and logged,
    // and the listener counts none.
    ASSERT_TRUE(Dev->waitLine(QStringLiteral("error: no client has announced itself")));
    EXPECT_EQ(Hooks.ServerUps, 0);

    // A refused client up announces nothing.
    Dev->command(QStringLiteral("up-status 3"));
    // Waiting for the echo confirms the scripted status is in force before the client up is sent.
    ASSERT_TRUE(Dev->waitLine(QStringLiteral("set up-status 3")));
    Client_Up_Type up;
    up.UserId = 5;
    EXPECT_EQ(Client_Up_Response_Type::decode(exchange(up, Presence)).Status, 3);
    Dev->command(QStringLiteral("serverup"));
    // The count of 2 includes the error logged by the first serverup, so this checks that a second
    // refusal was logged.
    ASSERT_TRUE(Dev->waitLines(QStringLiteral("error: no client has announced itself"), 2));

    // Accepted with a number in another area code: pushes reach it now.
    Dev->command(QStringLiteral("up-status 1"));
    Dev->command(QStringLiteral("up-phone 04 7654321"));
    ASSERT_TRUE(Dev->waitLine(QStringLiteral("set up-phone")));
    const Client_Up_Response_Type accepted =
        Client_Up_Response_Type::decode(exchange(up, Presence));
    EXPECT_EQ(accepted.Status, 1);
    // The expected phone is the "up-phone" argument split at its blank into area code and number.
    EXPECT_EQ(accepted.ServerPhone,
              Phone_Number_Type(QStringLiteral("04"), QStringLiteral("7654321")));
    Dev->command(QStringLiteral("serverup"));
    // The push goes out over the network, so the count is polled for up to 10 s.
    ASSERT_TRUE(waitFor([&] { return Hooks.ServerUps == 1; }, 10000));

    Client_Down_Type down;
    exchange(down, Presence);
    Dev->command(QStringLiteral("serverup"));
    // This is the third refusal in the run: leaving removes the announcement, and ServerUps stays
    // at the single accepted push.
    ASSERT_TRUE(Dev->waitLines(QStringLiteral("error: no client has announced itself"), 3));
    EXPECT_EQ(Hooks.ServerUps, 1);
}

TEST_F(DevServerPresence, AliveSwitchRefusesThePresencePortAndTakesItBack) {
    start({});
    Client_Alive_Type alive;
    bool sent = false;
    EXPECT_EQ(ReceiveHeaderId(exchange(alive, Presence, &sent)), ID_Client_Alive_Response);
    EXPECT_TRUE(sent);
    Dev->command(QStringLiteral("alive off"));
    ASSERT_TRUE(Dev->waitLine(QStringLiteral("presence port closed")));
    // With the port closed, only sent is checked; the answer is empty because nothing came back.
    exchange(alive, Presence, &sent);
    EXPECT_FALSE(sent);
    Dev->command(QStringLiteral("alive on"));
    ASSERT_TRUE(Dev->waitLine(QStringLiteral("set alive on")));
    EXPECT_EQ(ReceiveHeaderId(exchange(alive, Presence, &sent)), ID_Client_Alive_Response);
    EXPECT_TRUE(sent);
}

TEST_F(DevServerPresence, EveryRegistrationGetsAFreshIdAndStatusesAreScripted) {
    // The first registration gets the --user-id value, and each later one gets the next number:
    // 4321, then 4322.
    start({QStringLiteral("--user-id"), QStringLiteral("4321")});
    Register_Type reg;
    reg.NickName = QStringLiteral("dana");
    // Each call opens a fresh connection and sends the same record, so every answer comes from a
    // separate registration.
    const auto answer = [&] { return Register_Response_Type::decode(exchange(reg, Registration)); };
    const Register_Response_Type first = answer();
    const Register_Response_Type second = answer();
    EXPECT_EQ(first.Status, 0);
    EXPECT_EQ(first.UserId, 4321);
    EXPECT_EQ(second.UserId, 4322);
    // Each scripted status is confirmed by its echo before the next registration, and the answer
    // must carry that status.
    for (quint8 status : {1, 2, 3}) {
        Dev->command(QStringLiteral("register-status %1").arg(status));
        ASSERT_TRUE(Dev->waitLine(QStringLiteral("set register-status %1").arg(status)));
        EXPECT_EQ(answer().Status, status);
    }
}

} // namespace
