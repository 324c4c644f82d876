// The presence exchange with a server port inside the test: client up, the answers, the alive
// tick and its notices, client down.
#include "server/presence/ServerPresence.h"
#include "core/TimeSource.h"
#include "line/state/LineState.h"
#include "platform/registry/MemoryRegistry.h"
#include "server/presence/PresenceServerFake.h"
#include "server/records/ServerRecords.h"
#include "settings/SettingsKeys.h"
#include "support/FakeMessenger.h"
#include "support/FakeNotices.h"
#include "support/HandBuiltWire.h"
#include "support/TestLog.h"
#include "ui/AppNoticeBox.h"

#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Captions by which the tests look up the two alive notices in FakeNotices; they must match the
// captions ServerPresence gives its notices, or the lookups find nothing.
const QString Down = QStringLiteral("Nirvo Server Down");
const QString Up = QStringLiteral("Nirvo Server Up");

// Builds the server's answer to a client-up record. The status picks the outcome traced in
// EachAnswerStatusActsAsTheServerMeansIt, and serverPhone defaults to an empty number; status 1 is
// the only case whose number the tests see applied.
QByteArray upResponse(quint8 status, const Phone_Number_Type& serverPhone = {}) {
    Client_Up_Response_Type r;
    r.Status = status;
    r.ServerPhone = serverPhone;
    return r.encode();
}

// Fixture: a fake presence port on localhost, a registry holding user 77 with internet number 03
// 1234567, and a ServerPresence built against them. The counters record the signals and callbacks
// it fires.
class Presence : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port; make() passes it on with setPort, so every
        // ServerPresence built here talks to this listener.
        ASSERT_TRUE(Server.start());
        Registry.openKey(SettingsKeys::User, true);
        Registry.writeInteger(SettingsKeys::User, QStringLiteral("User_ID"), 77);
        Registry.writeString(SettingsKeys::User, QStringLiteral("Internet_Area_Code"),
                             QStringLiteral("03"));
        Registry.writeString(SettingsKeys::User, QStringLiteral("Internet_Phone_Number"),
                             QStringLiteral("1234567"));
        Settings.ServerAddress = QStringLiteral("127.0.0.1");
        Settings.ServerNumber = QStringLiteral("5550100");
        Settings.Follow_Me_Hangup = QStringLiteral("73");
        // Default server: record id 64 (the client up that Send_Client_Up sends) gets status 0,
        // and id 67 (the alive record) gets an empty alive response. Anything else, such as client
        // down 65, gets no reply.
        Server.answer = [](const QByteArray& r) -> QByteArray {
            if (quint8(r[0]) == 64)
                return upResponse(0);
            if (quint8(r[0]) == 67)
                return Client_Alive_Response_Type().encode();
            return {};
        };
        make();
    }

    // Replaces P with a fresh ServerPresence; tests call it again to start over from Off. Each
    // call adds another connection from Line to the Tray lambda, so tests that remake P rely on
    // Tray.last() only.
    void make() {
        // The settings getter returns the current Settings, so a change to the fixture's Settings
        // reaches the next send without remaking P. The address callback counts its calls and
        // writes a valid address back, which is what lets a send with a missing address go on.
        P = std::make_unique<ServerPresence>(ServerPresence::Collaborators{
            Registry, Messenger, Notices, Time, Line, [this] { return Settings; },
            [this](const Phone_Number_Type& p) { Applied.append(p); },
            [this] {
                ++AddressEdits;
                Settings.ServerAddress = QStringLiteral("127.0.0.1");
            }});
        // The port must be set before any send, because Send_Client_Up tries the connection within
        // the call itself (see UnreachableServerShowsUnableToConnectAndStaysOff).
        P->setPort(Server.port());
        QObject::connect(P.get(), &ServerPresence::accepted, [this] { ++Accepted; });
        QObject::connect(P.get(), &ServerPresence::beepWanted, [this] { ++Beeps; });
        QObject::connect(&Line, &LineState::serverUpChanged, [this](bool up) { Tray.append(up); });
    }

    // Client up answered with status 0: Present.
    void goPresent() {
        ASSERT_EQ(P->Send_Client_Up(), ServerPresence::ClientUpResult::Sent);
        // Accepted is raised by the accepted signal, which comes only after the status-0 answer
        // has been read back through the event loop; without this wait state() would still read
        // the pre-answer state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Accepted > 0; }, 5000));
        ASSERT_EQ(P->state(), ServerPresence::State::Present);
    }

    // The captions of every box FakeMessenger recorded, in the order shown, so whole sequences can
    // be compared at once.
    QStringList captions() const {
        QStringList out;
        for (const auto& s : Messenger.shown)
            out.append(s.caption);
        return out;
    }

    TestLog Log;
    // With factor 200, realMs turns nominal milliseconds into real ones: the ten-minute alive
    // period becomes 600000 / 200 = 3000 ms, and realMs(2000) is 10 ms.
    TimeSource Time{200.0};
    PresenceServerFake Server;
    MemoryRegistry Registry;
    LineState Line{Registry};
    FakeMessenger Messenger;
    FakeNotices Notices;
    LiveSettings Settings;
    QList<Phone_Number_Type> Applied;
    QList<bool> Tray;
    int Accepted = 0;
    int Beeps = 0;
    int AddressEdits = 0;
    // Declared last, P is destroyed first, while Server, Line, Registry and the other fakes it
    // holds references to still exist.
    std::unique_ptr<ServerPresence> P;
};

// Each case resends on the same P. The expected record is a 16-byte head (id 64, a zero, 9009 in
// two bytes, size 100, eight zeros) and then the body. It only adds up to 100 if counted(text, n)
// takes n + 1 bytes and a phone takes 33: 16 + 4 + 4 + 33 + 7 + 33 + 3.
TEST_F(Presence, ClientUpRecordIsSentByteForByte) {
    struct Case {
        QString serverArea;
        QByteArray expectedServerPhone;
    };
    // Without an area code of its own the server's number is taken to be in the user's area.
    const QList<Case> cases = {
        {QString(), phone(QStringLiteral("03"), QStringLiteral("5550100"))},
        {QStringLiteral("04"), phone(QStringLiteral("04"), QStringLiteral("5550100"))}};
    for (const Case& c : cases) {
        Server.received.clear();
        // Because Settings is read at send time, this reaches the record directly. An empty server
        // area yields the server phone 03 5550100, taken from the user's own area code.
        Settings.ServerAreaCode = c.serverArea;
        // The value set here must come back as the LastId field at offset 16.
        P->setLastId(5);
        ASSERT_EQ(P->Send_Client_Up(), ServerPresence::ClientUpResult::Sent);
        // The record reaches the fake only through the event loop, so the comparison has to wait
        // for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Server.received.isEmpty(); }, 5000));
        QByteArray expected;
        expected += char(64);
        expected += char(0);
        expected += char(0x31); // 9009 little-endian
        expected += char(0x23);
        expected += le32(100);
        expected += QByteArray(8, '\0');
        expected += le32(5);  // LastId
        expected += le32(77); // UserId
        expected += phone(QStringLiteral("03"), QStringLiteral("1234567"));
        expected += counted(QStringLiteral("1.29"), 6);
        expected += c.expectedServerPhone;
        expected += QByteArray(3, '\0');
        // Checks the hand-built expectation itself before comparing bytes, so a miscounted
        // expectation fails here rather than as a confusing diff.
        ASSERT_EQ(expected.size(), 100);
        // Comparing the hex form with spaces prints a mismatch as readable byte pairs.
        EXPECT_EQ(Server.received.first().toHex(' '), expected.toHex(' '))
            << qPrintable(c.serverArea);
    }
    EXPECT_TRUE(Messenger.shown.isEmpty());
    // These use >= because both cases log the same lines.
    EXPECT_GE(Log.count(QStringLiteral("Client ID: 77")), 1);
    EXPECT_GE(Log.count(QStringLiteral("Client phone number: 031234567")), 1);
    EXPECT_GE(Log.count(QStringLiteral("Sending client up message.")), 1);
}

TEST_F(Presence, EachAnswerStatusActsAsTheServerMeansIt) {
    struct Case {
        quint8 status;
        bool accepted;
        QString caption; // box shown, empty for none
        MsgKind kind;
        int beeps;
    };
    // Statuses 0 and 1 accept, and 1 also hands the server's phone to the apply callback. Status 2
    // refuses with an error box and 3 with a notice box. Status 4 refuses with one beep and no
    // box, and the unknown 9 refuses silently. kind is only checked when a caption is expected.
    const QList<Case> cases = {
        {0, true, {}, mkError, 0},
        {1, true, {}, mkError, 0},
        {2, false, QStringLiteral("ID-Phone mismatch"), mkError, 0},
        {3, false, QStringLiteral("Not registered"), mkNotice, 0},
        {4, false, {}, mkError, 1},
        {9, false, {}, mkError, 0},
    };
    const Phone_Number_Type elsewhere(QStringLiteral("04"), QStringLiteral("7654321"));
    for (const Case& c : cases) {
        // A fresh P for each case, so an earlier acceptance and its running alive timer do not
        // carry over.
        make();
        Messenger.shown.clear();
        Applied.clear();
        Accepted = Beeps = 0;
        // Captures c by reference; this is fine because the answer is only used while this
        // iteration waits.
        Server.answer = [&](const QByteArray&) { return upResponse(c.status, elsewhere); };
        // TestLog keeps counting across cases, so the count is taken before sending and the wait
        // below only sees this case's answer.
        const int answers = Log.count(QStringLiteral("Got Client up response."));
        ASSERT_EQ(P->Send_Client_Up(), ServerPresence::ClientUpResult::Sent);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Log.count(QStringLiteral("Got Client up response.")) > answers; }, 5000));
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(Accepted, c.accepted ? 1 : 0);
        EXPECT_EQ(P->ServerUp(), c.accepted);
        // The alive timer runs exactly when the answer was an acceptance.
        EXPECT_EQ(P->aliveTimerActive(), c.accepted);
        EXPECT_EQ(Beeps, c.beeps);
        EXPECT_EQ(Applied.size(), c.status == 1 ? 1 : 0);
        if (c.status == 1) {
            EXPECT_EQ(Applied.first(), elsewhere);
        }
        if (c.caption.isEmpty()) {
            EXPECT_TRUE(Messenger.shown.isEmpty());
        } else {
            ASSERT_EQ(Messenger.shown.size(), 1);
            EXPECT_EQ(Messenger.shown.first().caption, c.caption);
            EXPECT_EQ(Messenger.shown.first().kind, c.kind);
        }
    }
}

// Both refusals run on the same P without remaking it; the second wait therefore looks for the
// second box.
TEST_F(Presence, RefusedStatusTextsAreTheServiceWording) {
    Server.answer = [](const QByteArray&) { return upResponse(2); };
    P->Send_Client_Up();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messenger.shown.isEmpty(); }, 5000));
    EXPECT_EQ(Messenger.shown.last().text,
              QStringLiteral("Your ID does not match your phone number. Please re-register."));
    Server.answer = [](const QByteArray&) { return upResponse(3); };
    P->Send_Client_Up();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Messenger.shown.size() == 2; }, 5000));
    EXPECT_EQ(
        Messenger.shown.last().text,
        QStringLiteral("You are not registered as a Nirvo service client.please re-register."));
    // After two refusals the presence never left Off.
    EXPECT_EQ(P->state(), ServerPresence::State::Off);
}

TEST_F(Presence, MissingRegistryValuesAreReportedAndTheClientUpGoesOn) {
    // Removing the key drops User_ID and the phone. Both boxes, ID first, are shown within
    // Send_Client_Up, since captions() is read before any wait, and the send still goes on.
    Registry.deleteKey(SettingsKeys::User);
    EXPECT_EQ(P->Send_Client_Up(), ServerPresence::ClientUpResult::Sent);
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Invalid client ID"),
                                       QStringLiteral("Phone number already exists")}));
    EXPECT_EQ(Messenger.shown.at(0).text, QStringLiteral("Client ID does not exist in registry!"));
    EXPECT_EQ(Messenger.shown.at(1).text,
              QStringLiteral("Client phone number does not exist in registry!"));
    // The test checks only that exactly one client-up record arrives despite the missing values.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.receivedWithId(64).size() == 1; }, 5000));
}

TEST_F(Presence, UnreachableServerShowsUnableToConnectAndStaysOff) {
    // Closing the listening port makes the connect fail. The failure is seen within
    // Send_Client_Up, which returns NotSent with the box already shown and one log line written.
    Server.stop();
    EXPECT_EQ(P->Send_Client_Up(), ServerPresence::ClientUpResult::NotSent);
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Unable to connect")});
    EXPECT_EQ(Messenger.shown.first().text, QStringLiteral("Unable to connect to server."));
    EXPECT_EQ(Log.count(QStringLiteral("Unable to connect to server.")), 1);
    EXPECT_EQ(P->state(), ServerPresence::State::Off);
}

TEST_F(Presence, ServerAddressesThatCountAsMissing) {
    // Together with the present cases these show the rule: exactly four dot-separated decimal
    // parts, each from 0 to 255, with nothing extra such as blanks, a fifth part or a four-digit
    // part like 1271. The empty string counts as missing.
    for (const char* missing : {"...", "127..0.1", "127.0.0", "127.0.0.1.5", "256.0.0.1", "a.b.c.d",
                                " 127.0.0.1", "1271.0.0.1", ""})
        EXPECT_TRUE(ServerPresence::IsServerAddressMissing(QString::fromLatin1(missing)))
            << missing;
    for (const char* present : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.1.22.3"})
        EXPECT_FALSE(ServerPresence::IsServerAddressMissing(QString::fromLatin1(present)))
            << present;
}

TEST_F(Presence, MissingAddressOpensTheServerPageThenGoesOnWithTheNewAddress) {
    Settings.ServerAddress = QStringLiteral("127...");
    EXPECT_EQ(P->Send_Client_Up(), ServerPresence::ClientUpResult::Sent);
    EXPECT_EQ(AddressEdits, 1);
    ASSERT_FALSE(Messenger.shown.isEmpty());
    EXPECT_EQ(Messenger.shown.first().caption, QStringLiteral("No Server IP"));
    EXPECT_EQ(Messenger.shown.first().text,
              QStringLiteral("you have not entered your nirvo server IP address.please enter it "
                             "and press OK again."));
    EXPECT_EQ(Log.count(QStringLiteral("Server IP not registered.")), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Accepted == 1; }, 5000));
}

TEST_F(Presence, FirstAliveComesTenMinutesAfterAcceptanceNotAtIt) {
    goPresent();
    // realMs(600000) is 3000 ms at factor 200.
    EXPECT_EQ(P->aliveTimer().interval(), Time.realMs(10 * 60 * 1000));
    // 10 minutes run in 3 s here; at a third of that nothing has been sent.
    QTest::qWait(Time.realMs(200000));
    EXPECT_TRUE(Server.receivedWithId(67).isEmpty());
    // The first alive arrives about 3000 ms after acceptance; the 1000 ms wait before shows that
    // acceptance itself sends none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.receivedWithId(67).size() == 1; }, 5000));
    const QByteArray alive = Server.receivedWithId(67).first();
    // 56 bytes: the 16-byte head, user ID 77 at offsets 16 to 19, the 33-byte phone at 20 to 52,
    // then three more bytes.
    EXPECT_EQ(alive.size(), 56);
    EXPECT_EQ(alive.mid(16, 4), le32(77));
    EXPECT_EQ(alive.mid(20, 33), phone(QStringLiteral("03"), QStringLiteral("1234567")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Log.count(QStringLiteral("Got client alive response.")) == 1; }, 5000));
    EXPECT_EQ(P->state(), ServerPresence::State::Present);
}

// The four rules of a tick that runs while a notice of an earlier tick is still up.
TEST_F(Presence, FailedTickWhileServerDownIsOpenDoesNotShowItAgain) {
    goPresent();
    Server.stop();
    FakeNotice* down = Notices.find(Down);
    // whileModal runs while the fake Server Down notice is shown modally, so a tick fired from
    // here models the timer firing inside the open box.
    down->whileModal = [&] {
        P->AliveTimerTimer(); // fails again inside the open notice
    };
    P->AliveTimerTimer();
    // The second failure, fired while the box is up, must not show it a second time.
    EXPECT_EQ(down->modalShows, 1);
    EXPECT_EQ(Notices.find(Up)->modalShows, 0);
    EXPECT_EQ(P->state(), ServerPresence::State::Lost);
    // The tray was last told the server is down.
    EXPECT_EQ(Tray.last(), false);
}

TEST_F(Presence, SuccessfulTickWhileServerDownIsOpenClosesItWithoutServerUp) {
    goPresent();
    Server.stop();
    FakeNotice* down = Notices.find(Down);
    down->whileModal = [&] {
        EXPECT_EQ(P->state(), ServerPresence::State::Lost);
        // Port 0 may give a new port, hence setPort again before the tick.
        ASSERT_TRUE(Server.start());
        P->setPort(Server.port());
        P->AliveTimerTimer();
        // The successful tick closes the box itself, before it returns to this callback.
        EXPECT_FALSE(down->isOnScreen());
    };
    P->AliveTimerTimer();
    // That close is counted as closedByProgram, and no Server Up notice follows while Down was
    // still open.
    EXPECT_EQ(down->closedByProgram, 1);
    EXPECT_EQ(Notices.find(Up)->modalShows, 0);
    EXPECT_EQ(P->state(), ServerPresence::State::Present);
    EXPECT_EQ(Tray.last(), true);
}

TEST_F(Presence, SuccessfulTickAfterTheUserClosedServerDownShowsServerUp) {
    goPresent();
    Server.stop();
    // No whileModal is set here, so the notice returns at once; this stands for a user who closed
    // it.
    P->AliveTimerTimer(); // the user closes the down notice
    EXPECT_EQ(P->state(), ServerPresence::State::Lost);
    ASSERT_TRUE(Server.start());
    P->setPort(Server.port());
    P->AliveTimerTimer();
    // With Down already closed, a successful tick shows Server Up.
    EXPECT_EQ(Notices.find(Up)->modalShows, 1);
    EXPECT_EQ(Notices.find(Down)->modalShows, 1);
    EXPECT_EQ(P->state(), ServerPresence::State::Present);
}

// A failed tick (Down shown, then returned), then a successful one that shows Up. Inside Up's
// modal run the alive answer is awaited, the server stops, and the failing tick closes Up and
// shows Down a second time.
TEST_F(Presence, FailedTickWhileServerUpIsOpenClosesItAndShowsServerDown) {
    goPresent();
    Server.stop();
    P->AliveTimerTimer();
    ASSERT_TRUE(Server.start());
    P->setPort(Server.port());
    FakeNotice* up = Notices.find(Up);
    up->whileModal = [&] {
        EXPECT_EQ(P->state(), ServerPresence::State::Present); // the tray is online meanwhile
        // Ten minutes later: the answer to this tick has long come.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Log.count(QStringLiteral("Got client alive response.")) == 1; }, 5000));
        Server.stop();
        P->AliveTimerTimer();
    };
    P->AliveTimerTimer();
    EXPECT_EQ(up->closedByProgram, 1);
    // Two Down shows in all: the first failed tick and the one fired inside Up.
    EXPECT_EQ(Notices.find(Down)->modalShows, 2);
    EXPECT_EQ(P->state(), ServerPresence::State::Lost);
}

TEST_F(Presence, ClientDownWithoutNetworkQuotesTheCancellingCodeAndGoesOff) {
    goPresent();
    Server.stop();
    // With the server stopped, client down cannot connect. The box quotes Follow_Me_Hangup, set to
    // 73 in SetUp.
    P->Send_Client_Down();
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Connection Error")});
    EXPECT_EQ(Messenger.shown.first().text,
              QStringLiteral("You are not connected to the Internet.\r\nPlease disconnect the "
                             "follow me by dialing: 73\r\nNext time disconnect throught Nirvo."));
    EXPECT_EQ(Messenger.shown.first().kind, mkError);
    // The "Trying To Disconnect" notice is up while the record goes and gone afterwards.
    const QStringList e = Notices.events;
    const qsizetype shown = e.indexOf(QStringLiteral("shown Trying To Disconnect"));
    ASSERT_GE(shown, 0);
    EXPECT_GT(e.indexOf(QStringLiteral("freed Trying To Disconnect")), shown);
    EXPECT_EQ(P->state(), ServerPresence::State::Off);
    // Client down stops the alive timer even though the record never left.
    EXPECT_FALSE(P->aliveTimerActive());
    EXPECT_EQ(Log.count(QStringLiteral("Sending client down message.")), 1);
}

TEST_F(Presence, ClientDownReachesTheServer) {
    goPresent();
    P->Send_Client_Down();
    EXPECT_TRUE(Messenger.shown.isEmpty());
    // Client down is id 65, with the same 56-byte layout as the alive record: ID at 16 and phone
    // at 20.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.receivedWithId(65).size() == 1; }, 5000));
    const QByteArray down = Server.receivedWithId(65).first();
    EXPECT_EQ(down.size(), 56);
    EXPECT_EQ(down.mid(16, 4), le32(77));
    EXPECT_EQ(down.mid(20, 33), phone(QStringLiteral("03"), QStringLiteral("1234567")));
    EXPECT_EQ(P->state(), ServerPresence::State::Off);
}

TEST_F(Presence, AliveTickWaitsForTheExchangeUnderWay) {
    goPresent();
    // The server takes alive messages but keeps its answers back.
    Server.answer = [](const QByteArray&) { return QByteArray(); };
    P->AliveTimerTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.receivedWithId(67).size() == 1; }, 5000));
    // The second tick must be held rather than sent. connections is 2 here: the client up and the
    // first alive.
    P->AliveTimerTimer(); // due while the first still waits for its answer
    // realMs(2000) is 10 ms at factor 200.
    QTest::qWait(Time.realMs(2000));
    EXPECT_EQ(Server.receivedWithId(67).size(), 1);
    EXPECT_EQ(Server.connections, 2);
    // Once the answer wait is over the held tick goes, on a connection of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server.receivedWithId(67).size() == 2; }, 5000));
    // After the answer wait runs out, "No answer" is logged once and the held tick goes out on a
    // third connection. The state is still Present once it has gone.
    EXPECT_EQ(Server.connections, 3);
    EXPECT_EQ(Log.count(QStringLiteral("No answer from the server.")), 1);
    EXPECT_EQ(P->state(), ServerPresence::State::Present);
}

TEST_F(Presence, OnlyOneAnswerIsTakenPerExchange) {
    // Two complete answers arrive in one write. After a further 50 ms only one acceptance and one
    // log line are seen.
    Server.answer = [](const QByteArray&) { return upResponse(0) + upResponse(0); };
    ASSERT_EQ(P->Send_Client_Up(), ServerPresence::ClientUpResult::Sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Accepted > 0; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(Accepted, 1);
    EXPECT_EQ(Log.count(QStringLiteral("Got Client up response.")), 1);
}

TEST_F(Presence, HostileAnswersAreDroppedAndTheStateStaysOff) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool logged;
    };
    // An answer of id 3 that declares 1000000 bytes, followed by 4000 filler bytes.
    QByteArray huge(8, '\0');
    huge[0] = char(3);
    huge.replace(4, 4, le32(1000000));
    // An answer of the unknown id 9 with a well-formed size of 16.
    QByteArray unknown(16, '\0');
    unknown[0] = char(9);
    unknown.replace(4, 4, le32(16));
    // Size -5 in little-endian form.
    QByteArray negative(8, '\0');
    negative[0] = char(3);
    negative.replace(4, 4, le32(-5));
    // Keeps the 16-byte head of a status-0 answer and declares size 16, so the record claims to be
    // complete while lacking its body.
    QByteArray cut = upResponse(0).left(16); // an "accepted" cut to its head
    cut.replace(4, 4, le32(16));
    // logged marks the answers reported as unknown messages; the others must be treated as no
    // answer at all.
    const QList<Case> cases = {{"unknown id", unknown, true},
                               {"size beyond the record", huge + QByteArray(4000, 'x'), true},
                               {"negative size", negative, true},
                               {"nothing at all", QByteArray(), false},
                               {"answer cut short", cut, false},
                               {"an alive answer", Client_Alive_Response_Type().encode(), false}};
    for (const Case& c : cases) {
        make();
        // Captures c by reference for this case's wait only.
        Server.answer = [&](const QByteArray&) { return c.bytes; };
        const int before = Log.count(QStringLiteral("Unknown message received at port"));
        ASSERT_EQ(P->Send_Client_Up(), ServerPresence::ClientUpResult::Sent) << c.what;
        // Sending returned at once; the answer (or its absence) is handled as it comes.
        if (c.logged) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return Log.count(QStringLiteral("Unknown message received at port")) > before;
                },
                5000))
                << c.what;
        }
        // Not answered within the wait (or answered with something that is no answer).
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Messenger.shown.isEmpty(); }, 5000)) << c.what;
        // realMs(12000) is 60 ms: room for any late effect to show up before the state is checked.
        QTest::qWait(Time.realMs(12000));
        EXPECT_EQ(P->state(), ServerPresence::State::Off) << c.what;
        EXPECT_EQ(Accepted, 0) << c.what;
        // Not answered is not reached: the user is told as for a server that is down, and the
        // connection is not left open.
        EXPECT_EQ(Messenger.shown.size(), 1) << c.what;
        EXPECT_EQ(captions(), QStringList{QStringLiteral("Unable to connect")}) << c.what;
        // The fake's end of this case's connection. The QPointer makes it null once the socket is
        // gone, so either null or unconnected counts as closed.
        QTcpSocket* server = Server.lastConnection();
        EXPECT_TRUE(!server || server->state() == QAbstractSocket::UnconnectedState) << c.what;
        // Cleared so that each case's single box is counted on its own.
        Messenger.shown.clear();
    }
}

// Disconnecting goes through client down only while the server is up; from Lost (and in any
// other state) the alive checks must stop as well, or "Server Down"/"Server Up" notices keep
// coming while the user is offline.
TEST_F(Presence, StoppingEndsTheAliveChecksInEveryState) {
    struct Case {
        const char* what;
        ServerPresence::State from;
    };
    // Lost last: it stops the server.
    for (const Case& c :
         {Case{"present", ServerPresence::State::Present}, Case{"off", ServerPresence::State::Off},
          Case{"lost", ServerPresence::State::Lost}}) {
        SCOPED_TRACE(c.what);
        // A fresh P per case. Accepted is reset because goPresent waits for Accepted > 0.
        make();
        Accepted = 0;
        if (c.from != ServerPresence::State::Off)
            goPresent();
        if (c.from == ServerPresence::State::Lost) {
            Server.stop();
            // A failing tick with the server stopped moves Present to Lost.
            P->AliveTimerTimer();
            ASSERT_EQ(P->state(), ServerPresence::State::Lost);
        }
        // From every state, stopPresence must leave the presence Off with no timer, ServerUp false
        // and no Down notice on screen.
        P->stopPresence();
        EXPECT_EQ(P->state(), ServerPresence::State::Off);
        EXPECT_FALSE(P->aliveTimerActive());
        EXPECT_FALSE(P->ServerUp());
        // find may return null when no Down notice was ever made, hence the guard.
        EXPECT_FALSE(Notices.find(Down) && Notices.find(Down)->isOnScreen());
    }
}

TEST_F(Presence, ServerUpRecordOnlyMarksTheServerUp) {
    // Marking up only sets ServerUp and tells the tray once. It starts no alive timer and shows no
    // modal notice.
    P->MarkServerUp();
    EXPECT_TRUE(P->ServerUp());
    EXPECT_EQ(Tray, QList<bool>{true});
    EXPECT_FALSE(P->aliveTimerActive());
    EXPECT_TRUE(Notices.events.filter(QStringLiteral("modal")).isEmpty());
}

} // namespace

namespace {

// The real message boxes: the alive timer's ticks arrive while the "Nirvo Server Down" box is
// up modally, and the one that reaches the server again closes it.
TEST(PresenceWithBoxes, LostAndBackWithTheTimerFiringInsideTheOpenBox) {
    // Stands alone with its own objects, so the real WidgetNotices boxes run their own modal
    // loops.
    TestLog log;
    TimeSource time(400.0); // ten minutes in 1.5 s
    PresenceServerFake server;
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    // Only client up gets an answer; alive records get nothing back.
    server.answer = [](const QByteArray& r) -> QByteArray {
        return quint8(r[0]) == 64 ? upResponse(0) : QByteArray();
    };
    MemoryRegistry registry;
    registry.openKey(SettingsKeys::User, true);
    registry.writeInteger(SettingsKeys::User, QStringLiteral("User_ID"), 7);
    registry.writeString(SettingsKeys::User, QStringLiteral("Internet_Area_Code"),
                         QStringLiteral("03"));
    registry.writeString(SettingsKeys::User, QStringLiteral("Internet_Phone_Number"),
                         QStringLiteral("1234567"));
    FakeMessenger messenger;
    WidgetNotices notices;
    LiveSettings settings;
    settings.ServerAddress = QStringLiteral("127.0.0.1");
    LineState line(registry);
    ServerPresence p(
        {registry, messenger, notices, time, line, [&] { return settings; }, nullptr, nullptr});
    p.setPort(port);
    ASSERT_EQ(p.Send_Client_Up(), ServerPresence::ClientUpResult::Sent);
    // The real ServerUp flag, not a signal count, marks acceptance here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.ServerUp(); }, 5000));

    // With the port closed, the next alive tick fails and opens the real Down box modally.
    server.stop();
    QList<ServerPresence::State> seen;
    bool reopened = false;
    // Runs inside the modal box once it is up: the server comes back, and the next tick must
    // close the box by itself.
    QTimer watch;
    // The box's modal loop keeps running timers, so this fires while the box is up. On first sight
    // of it, it records the state and restarts the server on the same port, which p still uses;
    // reopened limits this to one restart.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!reopened && p.serverDownNotice().isOnScreen()) {
            seen.append(p.state());
            reopened = server.start(port);
        }
    });
    watch.start(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopened; }, 10000));
    // The next alive tick, fired inside the box, reaches the server and closes the box without
    // user action.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.serverDownNotice().isOnScreen(); }, 10000));
    // Recorded only once, at the moment the box was first seen.
    EXPECT_EQ(seen, QList<ServerPresence::State>{ServerPresence::State::Lost});
    EXPECT_EQ(p.state(), ServerPresence::State::Present);
    // Up is not shown because Down was still open when the server came back.
    EXPECT_FALSE(p.serverUpNotice().isOnScreen());
    watch.stop();
    // Ends the presence before the locals it refers to are destroyed.
    p.Send_Client_Down();
}

} // namespace
