/*
 * Runs TDialer against simulated serial ports and a recording messenger. The checks look at which
 * port was opened, the exact bytes written, whether the port was closed again and which boxes were
 * shown. The fixture preloads ports 1 to 3 as present and sets a number and dial command. Time
 * runs fast, so dial waits finish almost at once.
 */
#include "line/dialer/TDialer.h"
#include "core/TimeSource.h"
#include "platform/serial/FakeSerialPorts.h"
#include "support/FakeMessenger.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {
class TDialerTest : public ::testing::Test {
protected:
    // The default port is COM1 (see StartsAsADirectDialerOnCom1), so tests that leave ComPort
    // alone dial on port 1. This is why FailedWrite fails writes on port 1.
    TDialerTest() {
        Ports.present = {1, 2, 3};
        Dialer.NumberToDial = QStringLiteral("5550100");
        Dialer.DialCommand = QStringLiteral("ATDT");
    }
    FakeSerialPorts Ports;
    FakeMessenger Messenger;
    // At this factor, program time runs a thousand times faster than real time: a 15000 ms wait
    // passes in about 15 ms.
    TimeSource Time{1000.0};
    // Declared after Ports, Messenger and Time, so those members are already built when their
    // references are handed to the dialer.
    TDialer Dialer{Ports, Messenger, Time};
};
} // namespace

TEST_F(TDialerTest, StartsAsADirectDialerOnCom1) {
    TDialer fresh(Ports, Messenger, Time);
    EXPECT_EQ(fresh.Mode, mDirect);
    EXPECT_EQ(fresh.ComPort, dpCOM1);
    EXPECT_FALSE(fresh.Confirm);
    EXPECT_EQ(fresh.Language, dlEnglish);
    EXPECT_TRUE(fresh.NumberToDial.isEmpty());
    EXPECT_TRUE(fresh.DialCommand.isEmpty());
}

TEST_F(TDialerTest, DirectDialWritesTheCommandHangsUpAndClosesThePort) {
    Dialer.ComPort = dpCOM3;
    QString result = QStringLiteral("unset");
    Dialer.Dial(0, result);
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_EQ(Ports.opened, QList<int>{3});
    // A direct dial writes the command and number with CR LF, then "ATH" with CR LF, and openNow
    // back at 0 shows the port was closed.
    EXPECT_EQ(Ports.written.value(3), QByteArray("ATDT5550100\r\nATH\r\n"));
    EXPECT_EQ(Ports.openNow, 0);
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

TEST_F(TDialerTest, PortNumbersBeyondCom4AreReachable) {
    Ports.present.insert(12);
    // comPort maps a plain number to the port value; port 12 has to be added to present first, or
    // it would count as absent.
    Dialer.ComPort = TDialer::comPort(12);
    QString result;
    Dialer.Dial(0, result);
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_EQ(Ports.opened, QList<int>{12});
}

TEST_F(TDialerTest, PortThatCannotBeOpenedGivesComOpenErrorWithoutABox) {
    // Port 4 was never present; port 2 is present but in failOpen. Both give COMOPENERROR with no
    // box, and neither is recorded in opened.
    for (int n : {4, 2}) { // absent, and present but refusing
        Ports.failOpen = {2};
        Dialer.ComPort = TDialer::comPort(n);
        QString result;
        Dialer.Dial(0, result);
        EXPECT_EQ(result, QStringLiteral("COMOPENERROR")) << n;
    }
    EXPECT_TRUE(Ports.opened.isEmpty());
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

TEST_F(TDialerTest, FailedWriteSaysUnableToDialAndClosesThePort) {
    Ports.failWrite = {1};
    QString result;
    Dialer.Dial(0, result);
    EXPECT_EQ(result, QStringLiteral("DIALERROR"));
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].text, QStringLiteral("Unable to dial number"));
    EXPECT_EQ(Messenger.shown[0].kind, mkError);
    EXPECT_EQ(Messenger.shown[0].buttons, mbOK);
    EXPECT_EQ(Ports.openNow, 0);
    EXPECT_TRUE(Ports.written.value(1).isEmpty()); // no hang-up after a failed dial
}

TEST_F(TDialerTest, DeclinedConfirmationLeavesResultAndPortAlone) {
    Dialer.Confirm = true;
    // Answers are taken in order: the first (Cancel) declines the first Dial, and the second (OK)
    // confirms the retry.
    Messenger.answers = {mrCancel, mrOK};
    QString result = QStringLiteral("before");
    Dialer.Dial(0, result);
    EXPECT_EQ(result, QStringLiteral("before"));
    EXPECT_TRUE(Ports.opened.isEmpty());
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].text,
              QStringLiteral("About to dial the number 5550100. Are you sure?"));
    EXPECT_EQ(Messenger.shown[0].buttons, mbOKCancel);

    Dialer.Dial(0, result); // confirmed this time
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_EQ(Ports.opened, QList<int>{1});
}

TEST_F(TDialerTest, WaitAfterTheDialKeepsEventsRunning) {
    bool ranDuringWait = false;
    // A zero-delay timer fires only when the event loop runs, so seeing it fire while the port is
    // still open shows the wait processes events.
    QTimer::singleShot(0, [&] { ranDuringWait = Ports.openNow == 1; });
    QString result;
    Dialer.Dial(15000, result); // 15 ms at this speed
    EXPECT_TRUE(ranDuringWait);
    EXPECT_EQ(result, QStringLiteral("OK"));
}

TEST_F(TDialerTest, AssistedTelephonyIsNotAvailable) {
    Dialer.Mode = mTapi;
    QString result;
    Dialer.Dial(0, result);
    EXPECT_EQ(result, QStringLiteral("TapiNotAvailable"));
    EXPECT_TRUE(Ports.opened.isEmpty());
}

TEST_F(TDialerTest, AnAssistedCallWaitsOnItsOwnTermsBeforeTheHangUp) {
    QByteArray writtenDuringWait;
    int waited = -1;
    // When WhileDialled is set, it gets the wait in ms and runs between the dial write and the
    // hang-up, in place of the dialer's own wait.
    Dialer.WhileDialled = [&](int ms) {
        waited = ms;
        writtenDuringWait = Ports.written.value(1);
    };
    QString result;
    Dialer.Dial(60000, result);
    EXPECT_EQ(waited, 60000);
    EXPECT_EQ(writtenDuringWait, QByteArray("ATDT5550100\r\n"));
    EXPECT_EQ(Ports.written.value(1), QByteArray("ATDT5550100\r\nATH\r\n"));
    EXPECT_EQ(result, QStringLiteral("OK"));
}
