// Going online and offline by hand, with the presence exchange replaced by recorders.
#include "server/presence/ManualConnection.h"
#include "support/FakeMessenger.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

namespace {

using Result = ServerPresence::ClientUpResult;

class Manual : public ::testing::Test {
protected:
    // Dial-up code 72, hang-up code 73, and the server's area code and number are what the
    // expected instruction texts below are built from.
    Manual() {
        Settings.Follow_Me_Dialup = QStringLiteral("72");
        Settings.Follow_Me_Hangup = QStringLiteral("73");
        Settings.ServerAreaCode = QStringLiteral("04");
        Settings.ServerNumber = QStringLiteral("5550100");
    }
    ManualConnection make() {
        // The callbacks read the fixture's fields only when they are called, so a test can change
        // Registered, UpResult or ServerUp between calls to make(). Client up and client down also
        // count their calls, and the last callback records the manual mode.
        return ManualConnection({Messenger, [this] { return Settings; },
                                 [this] { return Registered; },
                                 [this] {
                                     ++ClientUps;
                                     return UpResult;
                                 },
                                 [this] { ++ClientDowns; }, [this] { return ServerUp; },
                                 [this](bool on) { ManualMode = on; }});
    }

    TestLog Log;
    FakeMessenger Messenger;
    LiveSettings Settings;
    bool Registered = true;
    Result UpResult = Result::Sent;
    bool ServerUp = false;
    bool ManualMode = false;
    int ClientUps = 0;
    int ClientDowns = 0;
};

TEST_F(Manual, InstructionsThenClientUpThenManualMode) {
    ManualConnection m = make();
    EXPECT_TRUE(m.ManualBtnClick());
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Manual Connection Instruction"));
    EXPECT_EQ(Messenger.shown[0].kind, mkQuestion);
    EXPECT_EQ(Messenger.shown[0].buttons, mbOKCancel);
    // The dial-up step uses Follow_Me_Dialup, 72. The number step joins area code 04 and number
    // 5550100 into 045550100 with no separator.
    EXPECT_EQ(Messenger.shown[0].text,
              QStringLiteral("Please follow these steps. When you are done, Press OK.\r\n1. Pick "
                             "up the phone and wait for a dial tone.\r\n2. Dial 72, and wait for "
                             "a new dial tone.\r\n3. Dial 045550100, and wait until your call is "
                             "answered.\r\n4. Hangup.\r\n5. Connect to the internet."));
    // Answering OK leads to exactly one client up and then switches manual mode on.
    EXPECT_EQ(ClientUps, 1);
    EXPECT_TRUE(ManualMode);
    EXPECT_EQ(Log.count(QStringLiteral("Manual Connecting.")), 1);
}

TEST_F(Manual, StopsWhenNotRegisteredOrCancelled) {
    Registered = false;
    // When the user is not registered, the click stops before any dialog is shown.
    EXPECT_FALSE(make().ManualBtnClick());
    EXPECT_TRUE(Messenger.shown.isEmpty());
    Registered = true;
    Messenger.answers = {mrCancel};
    // Cancelling the instructions stops before client up, and manual mode stays off.
    EXPECT_FALSE(make().ManualBtnClick());
    EXPECT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(ClientUps, 0);
    EXPECT_FALSE(ManualMode);
}

TEST_F(Manual, NoNetworkLeavesManualModeAndSaysNotConnected) {
    UpResult = Result::NoNetwork;
    EXPECT_FALSE(make().ManualBtnClick());
    // A client up that finds no network adds a second message, an error, after the instructions.
    // Manual mode stays off and the click returns false.
    ASSERT_EQ(Messenger.shown.size(), 2);
    EXPECT_EQ(Messenger.shown[1].caption, QStringLiteral("Not connected"));
    EXPECT_EQ(
        Messenger.shown[1].text,
        QStringLiteral("You are not connected to the Internet!\r\nPlease connect and retry."));
    EXPECT_EQ(Messenger.shown[1].kind, mkError);
    EXPECT_FALSE(ManualMode);
    EXPECT_EQ(Log.count(QStringLiteral("not connected to the internet.")), 1);
}

TEST_F(Manual, ARefusedOrTimedOutClientUpStillSetsManualMode) {
    // "Unable to connect" was shown by the client up itself; the user is online all the same.
    UpResult = Result::NotSent;
    // Only the no-network result blocks manual mode, so NotSent still returns true without adding
    // a message.
    EXPECT_TRUE(make().ManualBtnClick());
    EXPECT_EQ(Messenger.shown.size(), 1);
    EXPECT_TRUE(ManualMode);
}

TEST_F(Manual, DisconnectGuide) {
    struct Case {
        int answer;
        bool serverUp;
        bool result;
        int clientDowns;
    };
    const QList<Case> cases = {
        {mrOK, true, true, 1}, {mrOK, false, true, 0}, {mrCancel, true, false, 0}};
    for (const Case& c : cases) {
        Messenger.shown.clear();
        // The messenger and the counter are reset on each pass, so every case is checked on its
        // own.
        Messenger.answers = {c.answer};
        ServerUp = c.serverUp;
        ClientDowns = 0;
        EXPECT_EQ(make().ManualDisconnectGuide(), c.result);
        EXPECT_EQ(ClientDowns, c.clientDowns);
        ASSERT_EQ(Messenger.shown.size(), 1);
        EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Manual disconnect guide"));
        EXPECT_EQ(Messenger.shown[0].kind, mkQuestion);
        // The hang-up step uses Follow_Me_Hangup, 73.
        EXPECT_EQ(Messenger.shown[0].text,
                  QStringLiteral("Please follow these steps. When you are done, press OK.\r\n1. "
                                 "Disconnect from the internet.\r\n2. Pick up the phone.\r\n3. "
                                 "Dial 73, and wait for a different tone.\r\n4. Hangup."));
    }
    // The log line comes once for each OK answer, which makes two of the three cases.
    EXPECT_EQ(Log.count(QStringLiteral("Disconnected manual.")), 2);
}

} // namespace
