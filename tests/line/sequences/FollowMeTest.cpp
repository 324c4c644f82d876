#include "LineFixture.h"

#include "platform/dialup/DialupLink.h"

namespace {

using FollowMeDial = LineFixture;

TEST_F(FollowMeDial, CodeStringsAndWaitsFollowTheOutsideLinePrefix) {
    struct Case {
        const char* prefix;
        const char* divertCode;
        int divertWait;
        const char* cancelCode;
        int cancelWait;
    } cases[] = {
        {"", "72#,123", 15000, "73#,", 9000},
        {" ", "72#,123", 15000, "73#,", 9000}, // a single blank is no prefix
        {"9", "9,72#,123", 17000, "9, ,73#,", 11000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        settings.External_Line_Dialup = QLatin1String(c.prefix);
        int wait = 0;
        EXPECT_EQ(FollowMe::DivertCode(settings, &wait), QLatin1String(c.divertCode));
        EXPECT_EQ(wait, c.divertWait);
        EXPECT_EQ(FollowMe::CancelCode(settings, &wait), QLatin1String(c.cancelCode));
        EXPECT_EQ(wait, c.cancelWait);
    }
}

TEST_F(FollowMeDial, DivertAndCancelDialTheirCodesAndHangUpWhenTheTimeIsUp) {
    for (const char* prefix : {"", "9"}) {
        SCOPED_TRACE(prefix);
        link.dials.clear();
        link.dialTicks.clear();
        link.hangUpTicks.clear();
        view.countdowns.clear();
        settings.External_Line_Dialup = QLatin1String(prefix);
        const bool withPrefix = *prefix != 0;

        // No progress at all: the time runs out and the exchange is taken to have the code.
        ASSERT_TRUE(followMe().DivertCalls());
        EXPECT_TRUE(state().FollowMeOn());
        EXPECT_EQ(followMeValue(), QStringLiteral("Set"));
        followMe().CancelForwarding();
        EXPECT_FALSE(state().FollowMeOn());

        EXPECT_EQ(dialled(), (QStringList{withPrefix ? "9,72#,123" : "72#,123",
                                          withPrefix ? "9, ,73#," : "73#,"}));
        const quint32 divertWait = withPrefix ? 17000 : 15000;
        const quint32 cancelWait = withPrefix ? 11000 : 9000;
        EXPECT_GE(link.heldMs(0), divertWait);
        EXPECT_GE(link.heldMs(1), cancelWait);
        EXPECT_EQ(view.countdowns, QList<int>{withPrefix ? 27000 : 25000});
        EXPECT_TRUE(logText().contains(withPrefix ? "Make_Call 9,72#,123" : "Make_Call 72#,123"));
        EXPECT_TRUE(logText().contains("Make_Call 73, , , "));
    }
}

TEST_F(FollowMeDial, ProgressErrorsDecideTheOutcomeAndEndTheWaitEarly) {
    struct Case {
        int error;
        bool ok;
        bool boxWhileNotForwarded;
    } cases[] = {
        {DialupError::Pending, true, false},   {DialupError::UserDisconnected, true, false},
        {DialupError::Busy, false, false},     {DialupError::NoDialtone, false, true},
        {DialupError::NoCarrier, false, true},
    };
    for (const Case& c : cases) {
        for (bool forwarded : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.error << " forwarded " << forwarded);
            messenger.shown.clear();
            link.dials.clear();
            link.dialTicks.clear();
            link.hangUpTicks.clear();
            link.script[QStringLiteral("72#,123")] = {{500, DialupState::OpenPort, 0},
                                                      {3000, DialupState::ConnectDevice, c.error}};
            state().SetFollowMeOn(forwarded);
            EXPECT_EQ(followMe().DialCode(QStringLiteral("72#,123"), 15000), c.ok);
            ASSERT_EQ(link.hangUpTicks.size(), 1);
            EXPECT_GE(link.heldMs(0), 3000u);
            EXPECT_LT(link.heldMs(0), 15000u) << "an error ends the wait at once";
            const bool box = c.boxWhileNotForwarded && !forwarded;
            EXPECT_EQ(captions(), box ? QStringList{"Connection error"} : QStringList{});
        }
    }
}

TEST_F(FollowMeDial, ADialThatCannotStartFails) {
    link.dialResult = DialupError::PortInUse;
    EXPECT_FALSE(followMe().DialCode(QStringLiteral("72#,123"), 15000));
    EXPECT_EQ(link.dials.size(), 1);
}

TEST_F(FollowMeDial, TheEntryNumberIsBackAfterACodeDial) {
    tl().RAS1.EntryName = QStringLiteral("ISP");
    followMe().DialCode(QStringLiteral("73#,"), 9000);
    EXPECT_EQ(tl().RAS1.PhoneNumber, QStringLiteral("03 1234567"));
}

TEST_F(FollowMeDial, AFailedDivertDisablesDivertCallsAndStillCountsAsForwarded) {
    registry.writeString(AppKey, QStringLiteral("Follow_Me"), QStringLiteral("UnSet"));
    commands.enabled[Command::DivertCalls] = true;
    link.script[QStringLiteral("72#,123")] = {{1000, 2, DialupError::Busy}};
    EXPECT_FALSE(followMe().DivertCalls());
    // The exchange may have taken the code before the line went busy.
    EXPECT_TRUE(state().FollowMeOn());
    EXPECT_FALSE(commands.enabled.value(Command::DivertCalls));
    EXPECT_EQ(followMeValue(), QStringLiteral("Set"));

    link.script.clear();
    EXPECT_TRUE(followMe().DivertCalls());
    EXPECT_TRUE(commands.enabled.value(Command::DivertCalls)) << "enabled, not disabled";
    EXPECT_EQ(view.connectingTitle, QStringLiteral("Dialing 72#,123..."));
    EXPECT_FALSE(view.busy);
}

TEST_F(FollowMeDial, NoServerNumberAsksForItAndDialsNothing) {
    settings.ServerNumber.clear();
    state().SetFollowMeOn(true);
    commands.enabled[Command::DivertCalls] = true;
    EXPECT_FALSE(followMe().DivertCalls());
    EXPECT_TRUE(link.dials.isEmpty());
    EXPECT_EQ(view.serverPropertiesShown, 1);
    ASSERT_EQ(messenger.shown.size(), 1);
    EXPECT_EQ(messenger.shown[0].caption, QStringLiteral("No Server Phone"));
    EXPECT_EQ(messenger.shown[0].text,
              QStringLiteral("You have not entered you Nirvo server phone number. Enter it and "
                             "press OK again."));
    EXPECT_EQ(messenger.shown[0].kind, mkError);
    EXPECT_TRUE(state().FollowMeOn());
    EXPECT_TRUE(commands.enabled.value(Command::DivertCalls));
    EXPECT_TRUE(logText().contains("Server phone number not registered."));
}

TEST_F(FollowMeDial, TheServerAreaCodeIsDialledBeforeTheServerNumber) {
    settings.ServerAreaCode = QStringLiteral("02");
    EXPECT_EQ(FollowMe::DivertCode(settings), QStringLiteral("72#,02123"));
}

// Whenever the line may be forwarded the record says "Set": from before the first digit of the
// forwarding code until a cancelling dial has gone through, whatever the dials' outcomes.
TEST_F(FollowMeDial, TheRecordSaysSetWhileTheLineMayBeForwarded) {
    struct Case {
        int divertError; // 0: the exchange took the code
        int cancelError;
        const char* afterDivert;
        const char* afterCancel;
    } cases[] = {
        {0, 0, "Set", "UnSet"},
        {0, DialupError::NoDialtone, "Set", "Set"},
        {DialupError::NoCarrier, 0, "Set", "UnSet"},
        {DialupError::Busy, DialupError::Busy, "Set", "Set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.divertError << " / " << c.cancelError);
        TearDown();
        SetUp();
        link.script.clear();
        commands.enabled.clear();
        registry.writeString(AppKey, QStringLiteral("Follow_Me"), QStringLiteral("UnSet"));
        QStringList atDial;
        link.onDial = [&](const QString& number) {
            atDial.append(number + QLatin1Char('=') + followMeValue().value_or(QString()));
        };
        if (c.divertError)
            link.script[QStringLiteral("72#,123")] = {{1000, 2, c.divertError}};
        if (c.cancelError)
            link.script[QStringLiteral("73#,")] = {{1000, 2, c.cancelError}};

        EXPECT_EQ(followMe().DivertCalls(), c.divertError == 0);
        EXPECT_EQ(followMeValue(), QLatin1String(c.afterDivert));
        EXPECT_TRUE(state().FollowMeOn());
        followMe().CancelForwarding();
        EXPECT_EQ(followMeValue(), QLatin1String(c.afterCancel));
        EXPECT_EQ(state().FollowMeOn(), c.cancelError != 0);
        EXPECT_EQ(atDial, (QStringList{"72#,123=Set", "73#,=Set"}));
        // A failed cancel leaves Connect for the next disconnect to give back.
        EXPECT_EQ(commands.enabled.value(Command::Connect), c.cancelError == 0);

        // A later run starts from the record and cancels only what may still be forwarded.
        LineState nextRun(registry);
        EXPECT_EQ(nextRun.FollowMeOn(), c.cancelError != 0);
    }
}

TEST_F(FollowMeDial, AFailedCancelIsTriedAgainInTheSameRun) {
    registry.writeString(AppKey, QStringLiteral("Follow_Me"), QStringLiteral("Set"));
    state().SetFollowMeOn(true);
    link.script[QStringLiteral("73#,")] = {{1000, 2, DialupError::NoDialtone}};
    followMe().CancelForwarding();
    EXPECT_TRUE(state().FollowMeOn());
    EXPECT_FALSE(commands.enabled.contains(Command::Connect));
    EXPECT_TRUE(messenger.shown.isEmpty()) << "no box while forwarding is on";

    link.script.clear();
    followMe().CancelForwarding();
    EXPECT_EQ(link.dials.size(), 2);
    EXPECT_FALSE(state().FollowMeOn());
    EXPECT_EQ(followMeValue(), QStringLiteral("UnSet"));
    EXPECT_TRUE(commands.enabled.value(Command::Connect));
    EXPECT_TRUE(commands.enabled.value(Command::DivertCalls));

    // Nothing forwarded: nothing dialled.
    followMe().CancelForwarding();
    EXPECT_EQ(link.dials.size(), 2);
}

// A stop asked for during the forwarding dial hangs it up at once and leaves the line counted as
// forwarded; asked for during a cancelling dial it is not heeded, since the line would stay
// forwarded.
TEST_F(FollowMeDial, AStopEndsTheForwardingDialButNeverTheCancellingOne) {
    link.onDial = [&](const QString&) {
        QTimer::singleShot(time.realMs(3000), [&] { followMe().requestStop(); });
    };
    commands.enabled[Command::DivertCalls] = true;
    EXPECT_FALSE(followMe().DivertCalls());
    ASSERT_EQ(link.hangUpTicks.size(), 1);
    EXPECT_GE(link.heldMs(0), 3000u);
    EXPECT_LT(link.heldMs(0), 15000u) << "hung up when stopped, not when the time was up";
    EXPECT_TRUE(state().FollowMeOn());
    EXPECT_EQ(followMeValue(), QStringLiteral("Set"));
    EXPECT_TRUE(commands.enabled.value(Command::DivertCalls)) << "left as it was";

    followMe().CancelForwarding();
    ASSERT_EQ(link.hangUpTicks.size(), 2);
    EXPECT_GE(link.heldMs(1), 9000u) << "the cancelling dial ran its full time";
    EXPECT_FALSE(state().FollowMeOn());
    EXPECT_EQ(followMeValue(), QStringLiteral("UnSet"));
}

// The record is what lets a later run cancel a forwarding left behind, so a registry without
// the key gets it.
TEST_F(FollowMeDial, ARegistryWithoutTheApplicationKeyGetsItWithTheRecord) {
    registry.deleteKey(AppKey);
    EXPECT_TRUE(followMe().DivertCalls());
    EXPECT_EQ(followMeValue(), QStringLiteral("Set"));
}

// A forwarding with no record of it would never be cancelled after a sudden end: when "Set"
// cannot be stored the code is not dialled and the user hears why.
TEST_F(FollowMeDial, NothingIsDialledWhenTheRecordCannotBeStored) {
    commands.enabled[Command::DivertCalls] = true;
    registry.refusing = true;
    EXPECT_FALSE(followMe().DivertCalls());
    EXPECT_TRUE(link.dials.isEmpty());
    EXPECT_FALSE(state().FollowMeOn());
    EXPECT_TRUE(commands.enabled.value(Command::DivertCalls)) << "may be tried again";
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Follow Me")});
    EXPECT_TRUE(logText().contains("Cannot store Follow_Me; calls are not forwarded."));
    EXPECT_FALSE(logText().contains("Make_Call"));

    // Room again: the same press forwards the line.
    registry.refusing = false;
    EXPECT_TRUE(followMe().DivertCalls());
    EXPECT_EQ(dialled(), QStringList{QStringLiteral("72#,123")});
    EXPECT_EQ(followMeValue(), QStringLiteral("Set"));
}

// The modem that dials is reset and set up; other serial ports may hold anything but a modem.
TEST_F(FollowMeDial, InitModemsResetsTheModemOfTheEntryOnlyHalfASecondApart) {
    const QString device = QStringLiteral("/dev/ttyS0");
    link.devices.insert(QStringLiteral("ISP"), device);
    ports.devices.insert(device);
    tl().RAS1.EntryName = QStringLiteral("ISP");
    const quint32 start = time.tickCount();
    followMe().InitModems();
    const quint32 took = TimeSource::elapsed(start, time.tickCount());
    EXPECT_GE(took, 6000u) << "twelve steps of 500 ms, as long as the reset always took";
    EXPECT_EQ(ports.deviceWrites.value(device), QByteArray("ATZ\r\nATX1\r\nATS11=40\r\n"));
    EXPECT_TRUE(ports.written.isEmpty()) << "no COM port written blindly";
    EXPECT_EQ(ports.openNow, 0) << "the port is let go after each command";
    EXPECT_EQ(view.statusTexts, (QStringList{"Initialaizing Modem...", "Dialing..."}));

    // An entry that names no device: nothing is sent anywhere.
    ports.deviceWrites.clear();
    tl().RAS1.EntryName = QStringLiteral("other");
    const quint32 again = time.tickCount();
    followMe().InitModems();
    EXPECT_GE(TimeSource::elapsed(again, time.tickCount()), 6000u);
    EXPECT_TRUE(ports.deviceWrites.isEmpty());
    EXPECT_TRUE(ports.written.isEmpty());
}

// The dial itself starts with the modem's reset, so the forwarding set-up must travel with it;
// the internet dial does without (it must hear the dial tone and the busy tone).
TEST_F(FollowMeDial, ACodeDialCarriesItsSetUpAndTheNextDialDoesNot) {
    tl().RAS1.EntryName = QStringLiteral("ISP");
    ASSERT_TRUE(followMe().DivertCalls());
    ASSERT_EQ(link.dials.size(), 1);
    EXPECT_EQ(link.dials[0].setup, (QStringList{"ATX1", "ATS11=40"}));
    tl().RAS1.PhoneNumber = QStringLiteral("5550199");
    ASSERT_EQ(tl().RAS1.Dial(), 0);
    ASSERT_EQ(link.dials.size(), 2);
    EXPECT_TRUE(link.dials[1].setup.isEmpty());
}

} // namespace
