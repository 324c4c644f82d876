/*
 * Tests of the line's connect and disconnect sequences, driven through seq() over the fixture's
 * fakes and checked by what the fakes recorded: numbers dialled, boxes shown, view steps, enabled
 * commands and log text. A connect dials the forwarding code "72#,123", then the internet entry,
 * and the tests expect Connect to return once the internet dial has begun. A disconnect signs the
 * client off, hangs up the internet call and dials the cancelling code "73#," under a countdown.
 * Further tests cover area-code stripping, progress errors, manual connections, the divert menu
 * items and, on a slower clock, the least durations of both sequences.
 */
#include "LineFixture.h"

#include "platform/dialup/DialupLink.h"

#include <QTest>
#include <cstdio>

namespace {

using Sequences = LineFixture;
using ConnectSequence = LineFixture;
using DisconnectSequence = LineFixture;

// The internet dial's progress up to the connection.
const QList<ScriptedLink::Event> OnlineScript = {
    {100, DialupState::OpenPort, 0},
    {300, DialupState::PortOpened, 0},
    {500, DialupState::ConnectDevice, 0},
    {2000, DialupState::Connected, 0},
};

// Only the first three characters of the area code are compared and removed. For example, area
// "0312" is cut to "031", so "031 555" becomes " 555" and "0312 555" becomes "2 555". An empty
// area, or a number that does not begin with it, is left as it is, and "0" is shorter than the
// area, so it stays "0".
TEST_F(Sequences, OwnAreaCodeIsTakenOffTheNumber) {
    struct Case {
        const char* number;
        const char* area;
        const char* dialled;
    } cases[] = {
        {"03 1234567", "03", " 1234567"},
        {"03 1234567", "04", "03 1234567"},
        {"03 1234567", "", "03 1234567"},
        {"031 555", "0312", " 555"}, // compared on its first three characters
        {"0312 555", "0312", "2 555"},
        {"1234567", "03", "1234567"},
        {"0", "03", "0"},
    };
    for (const Case& c : cases) {
        // The trace names both inputs, so a failing row can be told from the others in the table.
        SCOPED_TRACE(testing::Message() << c.number << " / " << c.area);
        EXPECT_EQ(LineSequences::StripOwnAreaCode(QLatin1String(c.number), QLatin1String(c.area)),
                  QLatin1String(c.dialled));
    }
}

// A full connect: the forwarding dial, then the internet dial with the stored credentials, then
// the client announced once the scripted progress reaches Connected.
TEST_F(ConnectSequence, ForwardsDialsTheInternetAndAnnouncesTheClient) {
    // With area code "03" stored for the user, the entry's "03 1234567" is dialled as " 1234567",
    // so the script below is keyed on the stripped number.
    registry.writeString(UserKey, QStringLiteral("Internet_Area_Code"), QStringLiteral("03"));
    link.script[QStringLiteral(" 1234567")] = OnlineScript;
    commands.enabled[Command::Connect] = true;
    commands.enabled[Command::UndivertCalls] = true;
    QStringList connectingAtDivert;
    // Takes a snapshot of the view at the moment the forwarding dial starts, because by the time
    // Connect returns the view has moved on to the internet dial.
    link.onDial = [&](const QString& number) {
        if (number == QStringLiteral("72#,123"))
            connectingAtDivert = {view.connectingMessage,
                                  view.connectingCancelEnabled ? "cancel on" : "cancel off",
                                  view.dialogEnabled ? "dialog on" : "dialog off"};
    };
    QStringList clientUpView;
    // Takes a snapshot of the view when the client is announced, which arrives asynchronously from
    // the scripted Connected state.
    presence.onClientUp = [&] {
        clientUpView = {view.connectingShown ? "connecting shown" : "connecting hidden",
                        view.dialogEnabled ? "dialog on" : "dialog off"};
    };
    const quint32 start = time.tickCount();
    seq().Connect(QStringLiteral("ISP"));
    // Dial 0 is the forwarding code and dial 1 is the internet, so this measures the nominal time
    // from the call to the start of the internet dial.
    const quint32 forwarding = TimeSource::elapsed(start, link.dialTicks.value(1));

    EXPECT_EQ(dialled(), (QStringList{"72#,123", " 1234567"}));
    // While forwarding, the window names the server, Cancel is off and the dialog is disabled.
    EXPECT_EQ(connectingAtDivert,
              (QStringList{"Connecting to Nirvo Server...", "cancel off", "dialog off"}));
    EXPECT_EQ(view.connectingMessage, QStringLiteral("Connecting to the internet..."));
    EXPECT_TRUE(view.connectingCancelEnabled);
    EXPECT_EQ(view.connectingTitle, QStringLiteral("Dialing  1234567..."));
    // During the dial, Connect is off and Disconnect is on, so the user always has one of the two;
    // Undivert is turned off as well.
    EXPECT_FALSE(commands.enabled.value(Command::Connect));
    EXPECT_TRUE(commands.enabled.value(Command::Disconnect));
    EXPECT_FALSE(commands.enabled.value(Command::UndivertCalls));
    // The user name and password come from the "ISP" parameters that SetUp placed in the link.
    EXPECT_EQ(link.dials[1].userName, QStringLiteral("joe"));
    EXPECT_EQ(link.dials[1].password, QStringLiteral("secret"));
    // Resets 6 s, pause 1 s, dial 15 s, pause 2 s, resets 6 s; measured closely in LineDurations.
    EXPECT_GE(forwarding, 30000u);

    // The buttons are off while the call is under way, and the client is announced once online.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !presence.calls.isEmpty() && presence.calls.last() == "Send_Client_Up"; },
        2000));
    // By the time the client is announced, the connecting window is already hidden and the dialog
    // is usable again.
    EXPECT_EQ(clientUpView, (QStringList{"connecting hidden", "dialog on"}));
    EXPECT_FALSE(view.dialButtonsEnabled);
    EXPECT_TRUE(seq().InternetConnected());
    EXPECT_EQ(view.statusTexts.last(), QStringLiteral("Connected/Online"));
    const QByteArray logged = logText();
    // Each step of the sequence leaves its own line in the activity log.
    for (const char* text : {"Make_Call 72#,123", "Dialing to the internet.", "Opening Serial Port",
                             "Connecting/Dialling", "Connected/Online"})
        EXPECT_TRUE(logged.contains(text)) << text;
    EXPECT_TRUE(messenger.shown.isEmpty());
}

// An unregistered presence makes Connect a no-op with no box. An empty entry name gives a box that
// explains the missing connection, leaves Connect on and dials nothing.
TEST_F(ConnectSequence, UnregisteredOrWithoutEntryNothingHappens) {
    presence.registered = false;
    seq().Connect(QStringLiteral("ISP"));
    EXPECT_TRUE(messenger.shown.isEmpty());

    presence.registered = true;
    commands.enabled[Command::Connect] = true;
    seq().Connect(QString());
    ASSERT_EQ(messenger.shown.size(), 1);
    EXPECT_EQ(messenger.shown[0].caption, QStringLiteral("No connection installed"));
    EXPECT_EQ(messenger.shown[0].text,
              QStringLiteral("You have no Internet connections installed. Please install at "
                             "least one, using My Computer->Dial-Up Networking."));
    EXPECT_TRUE(link.dials.isEmpty());
    EXPECT_TRUE(commands.enabled.value(Command::Connect));
    EXPECT_TRUE(logText().contains("No internet connections installed."));
}

// The forwarding dial reports an error, so the internet dial is never made and the user gets a
// single Connection error box.
TEST_F(ConnectSequence, FailedForwardingStopsBeforeTheInternet) {
    link.script[QStringLiteral("72#,123")] = {{2000, 2, DialupError::NoDialtone}};
    commands.enabled[Command::Connect] = true;
    seq().Connect(QStringLiteral("ISP"));
    EXPECT_EQ(dialled(), QStringList{"72#,123"});
    EXPECT_EQ(captions(), QStringList{"Connection error"});
    EXPECT_FALSE(view.connectingShown);
    EXPECT_TRUE(view.dialogEnabled);
    EXPECT_EQ(view.statusTexts.last(), QStringLiteral("Error: Could not set follow me"));
    EXPECT_FALSE(commands.enabled.value(Command::Connect)) << "the Connect items stay off";
}

// Missing credentials are asked for before any dial is made. The callback checks this, and its
// answer is written back to the entry's parameters before it is used.
TEST_F(ConnectSequence, MissingCredentialsAreAskedForAndStoredBeforeTheDial) {
    link.params.insert(QStringLiteral("ISP"), {QStringLiteral("joe"), QString(), {}, {}});
    view.credentials = [&](QString& user, QString& password) {
        EXPECT_TRUE(link.dials.isEmpty());
        user = QStringLiteral("joe2");
        password = QStringLiteral("pw2");
        return true;
    };
    // DialInternet is called on its own here, without Connect, so the number is set on RAS1 by
    // hand.
    tl().RAS1.PhoneNumber = QStringLiteral("555");
    seq().DialInternet(QStringLiteral("ISP"));
    EXPECT_EQ(view.credentialsAsked, QStringList{"joe|"});
    EXPECT_EQ(captions(), QStringList{"Missing details"});
    EXPECT_EQ(messenger.shown[0].text,
              QStringLiteral("Internet username or password were not found. Fill in your "
                             "information here"));
    EXPECT_EQ(link.params.value(QStringLiteral("ISP")).UserName, QStringLiteral("joe2"));
    EXPECT_EQ(link.params.value(QStringLiteral("ISP")).Password, QStringLiteral("pw2"));
    ASSERT_EQ(link.dials.size(), 1);
    EXPECT_EQ(link.dials[0].userName, QStringLiteral("joe2"));
    EXPECT_EQ(link.dials[0].password, QStringLiteral("pw2"));
    EXPECT_TRUE(logText().contains("Taking user name and password."));
}

// No credentials callback is set, so the request goes unanswered and nothing is dialled. Cancel is
// enabled beforehand so the test can check that the refusal does not turn it off.
TEST_F(ConnectSequence, NoDialWhenCredentialsAreRefused) {
    link.params.insert(QStringLiteral("ISP"), {QString(), QString(), {}, {}});
    view.connectingCancelEnabled = true;
    seq().DialInternet(QStringLiteral("ISP")); // dialog closed without OK
    EXPECT_EQ(view.credentialsAsked.size(), 1);
    EXPECT_TRUE(link.dials.isEmpty());
    EXPECT_TRUE(view.connectingCancelEnabled);
    EXPECT_EQ(captions(), QStringList{"Missing details"});
}

// The keyring failed or did not answer, the peer file is gone, there is no pppd: the user is
// told why, the forwarding just made is undone and Connect is offered again.
TEST_F(ConnectSequence, UnreadableDialDetailsAreToldAndGiveConnectBack) {
    // The line is not rebuilt between iterations. The dials, boxes and Connect are reset by hand,
    // and each iteration checks that the line is left not busy with forwarding off, ready for the
    // next one.
    for (const int error :
         {DialupError::AccessDenied, DialupError::EntryNotFound, DialupError::NotAvailable}) {
        SCOPED_TRACE(error);
        link.dials.clear();
        messenger.shown.clear();
        link.readParamsResult = error;
        commands.enabled[Command::Connect] = true;
        seq().Connect(QStringLiteral("ISP"));
        EXPECT_EQ(view.credentialsAsked.size(), 0) << "not asked for what cannot be read";
        // The parameters are read only after forwarding has succeeded, so the failure has to dial
        // the cancelling code to undo it.
        EXPECT_EQ(dialled(), (QStringList{"72#,123", "73#,"})) << "forwarded, then cancelled";
        const QString why = QStringLiteral("Error %1").arg(error);
        ASSERT_EQ(captions(), QStringList{"Connection error"});
        EXPECT_EQ(messenger.shown[0].text, why);
        EXPECT_EQ(messenger.shown[0].kind, mkError);
        // The log names the entry and the same "Error n" text that the box and the status bar
        // show.
        EXPECT_TRUE(logText().contains(
            QStringLiteral("Cannot read the dial-up details of ISP: %1").arg(why).toUtf8()));
        EXPECT_FALSE(view.connectingShown);
        EXPECT_TRUE(view.dialogEnabled);
        EXPECT_EQ(view.statusTexts.last(), why);
        EXPECT_TRUE(commands.enabled.value(Command::Connect));
        EXPECT_FALSE(commands.enabled.value(Command::Disconnect));
        EXPECT_FALSE(state().FollowMeOn());
        EXPECT_FALSE(seq().Busy());
    }
}

// A progress error shows a box only for some codes, and for 680 only while forwarding is off. The
// status bar shows every error either way.
TEST_F(Sequences, ProgressErrorsShowTheirBoxOnlyWhenTheyMatter) {
    struct Case {
        int error;
        bool followMeOn;
        bool box;
    } cases[] = {
        {0, false, false},
        {DialupError::Pending, false, false},
        {631, false, false},
        {DialupError::Busy, false, false},
        {680, false, true},
        {680, true, false},
        {DialupError::NoAnswer, false, true},
    };
    tl();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error << " " << c.followMeOn);
        messenger.shown.clear();
        state().SetFollowMeOn(c.followMeOn);
        // A state with an error is sent alongside each error code. Without an error, state 1 is
        // sent, which the status bar shows as "Serial Port Opened".
        link.emitProgress(c.error ? 2 : 1, c.error);
        EXPECT_EQ(captions(), c.box ? QStringList{"Connection error"} : QStringList{});
        if (c.box) {
            EXPECT_EQ(messenger.shown[0].text, QStringLiteral("Error %1").arg(c.error));
        }
        EXPECT_EQ(view.statusTexts.last(),
                  c.error ? QStringLiteral("Error %1").arg(c.error) : "Serial Port Opened");
    }
    EXPECT_FALSE(link.hangUps) << "an error does not hang up by itself";
}

// The dial buttons go off while a call is opening and come back on Disconnected. A callback wait
// beeps once, and an unrecognised state is shown and logged with its number.
TEST_F(Sequences, ButtonsFollowTheCallAndCallbackBeeps) {
    tl();
    link.emitProgress(DialupState::OpenPort);
    EXPECT_FALSE(view.dialButtonsEnabled);
    link.emitProgress(DialupState::WaitForCallback);
    EXPECT_EQ(view.beeps, 1);
    link.emitProgress(DialupState::Disconnected);
    EXPECT_TRUE(view.dialButtonsEnabled);
    link.emitProgress(7);
    EXPECT_EQ(view.statusTexts.last(), QStringLiteral("Unknown State - 7"));
    EXPECT_TRUE(logText().contains("Unknown State - 7"));
}

// Sets up a line that is online with forwarding on, and then checks the whole confirmed disconnect
// and how long it takes.
TEST_F(DisconnectSequence, SignsOffHangsUpAndCancelsForwardingUnderACountdown) {
    state().SetFollowMeOn(true);
    state().SetServerUp(true);
    // The sign-off clears the server flag in the state, as it would when the client really went
    // down.
    presence.onClientDown = [&] { state().SetServerUp(false); };
    tl().RAS1.EntryName = QStringLiteral("ISP");
    link.script[QStringLiteral("03 1234567")] = OnlineScript;
    tl().RAS1.PhoneNumber = QStringLiteral("03 1234567");
    tl().RAS1.Dial();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tl().RAS1.ConnectState == DialupState::Connected; }, 2000));
    commands.enabled[Command::Disconnect] = true;
    // The steps are cleared so that the first step checked belongs to the disconnect, not to the
    // dial above.
    view.steps.clear();

    const quint32 start = time.tickCount();
    EXPECT_TRUE(
        seq().ConfirmDisconnect(QStringLiteral("Disconnect Nirvo and Internet connection?")));
    const quint32 took = TimeSource::elapsed(start, time.tickCount());
    // The cancelling dial runs under a 25 s countdown, so the nominal time must be at least 24 s.
    EXPECT_GE(took, 24000u);

    EXPECT_EQ(captions(), QStringList{"Disconnect Confirmation"});
    EXPECT_EQ(messenger.shown[0].text, QStringLiteral("Disconnect Nirvo and Internet connection?"));
    // Send_Client_Up comes from the dial above reaching Connected, and only Send_Client_Down
    // belongs to the disconnect.
    EXPECT_EQ(presence.calls, (QStringList{"Send_Client_Up", "Send_Client_Down"}));
    EXPECT_EQ(link.hangUps, 2); // the internet call, then the code dial
    EXPECT_EQ(dialled().last(), QStringLiteral("73#,"));
    EXPECT_FALSE(state().FollowMeOn());
    EXPECT_FALSE(commands.enabled.value(Command::Disconnect));
    EXPECT_TRUE(commands.enabled.value(Command::Connect));
    EXPECT_EQ(view.steps.first(), QStringLiteral("disconnecting"));
    EXPECT_TRUE(view.steps.contains(QStringLiteral("countdown 25000")));
    EXPECT_EQ(view.steps.last(), QStringLiteral("disconnecting hidden"));
    const QByteArray logged = logText();
    // The log shows the order: sign-off, then the internet hang-up, then the cancelling dial.
    EXPECT_LT(logged.indexOf("Automatic Disconnection"), logged.indexOf("Disconnecting RAS"));
    EXPECT_LT(logged.indexOf("Disconnecting RAS"), logged.indexOf("Make_Call 73, , , "));
}

// With no call and no forwarding, there is nothing to hang up, dial or sign off. Only the
// disconnecting window is shown and hidden.
TEST_F(DisconnectSequence, WithoutCallOrForwardingOnlyTheWindowFlashesAndConnectIsBack) {
    commands.enabled[Command::Connect] = false;
    commands.enabled[Command::Disconnect] = true;
    EXPECT_TRUE(seq().DisconnectAll());
    EXPECT_EQ(link.hangUps, 0);
    EXPECT_TRUE(link.dials.isEmpty());
    EXPECT_TRUE(presence.calls.isEmpty());
    EXPECT_TRUE(view.countdowns.isEmpty());
    EXPECT_EQ(view.steps, (QStringList{"disconnecting", "disconnecting hidden"}));
    // With Disconnect gone, Connect is the way on.
    EXPECT_TRUE(commands.enabled.value(Command::Connect));
    EXPECT_FALSE(commands.enabled.value(Command::Disconnect));
}

// The cancelling dial fails on the first try, so Disconnect stays and Connect stays off. Once the
// script is cleared, the second try succeeds and the two swap.
TEST_F(DisconnectSequence, AFailedCancelKeepsDisconnectForTheNextTry) {
    state().SetFollowMeOn(true);
    commands.enabled[Command::Disconnect] = true;
    link.script[QStringLiteral("73#,")] = {{1000, 2, DialupError::NoDialtone}};
    EXPECT_TRUE(seq().DisconnectAll());
    EXPECT_FALSE(commands.enabled.value(Command::Connect));
    EXPECT_TRUE(commands.enabled.value(Command::Disconnect));
    link.script.clear();
    EXPECT_TRUE(seq().DisconnectAll());
    EXPECT_TRUE(commands.enabled.value(Command::Connect));
    EXPECT_FALSE(commands.enabled.value(Command::Disconnect));
}

// While a message arrives, the confirmation is shown and then a notice refuses it. Nothing is
// signed off, dialled or shown as steps.
TEST_F(DisconnectSequence, RefusedWhileAMessageArrives) {
    state().SetFollowMeOn(true);
    state().SetServerUp(true);
    state().SetCanDisconnect(false);
    commands.enabled[Command::Disconnect] = true;
    EXPECT_FALSE(seq().ConfirmDisconnect(QStringLiteral("Are you sure you want to exit Nirvo?")));
    EXPECT_EQ(captions(), (QStringList{"Disconnect Confirmation", "Can not exit"}));
    EXPECT_EQ(messenger.shown[1].kind, mkNotice);
    EXPECT_TRUE(presence.calls.isEmpty());
    EXPECT_TRUE(link.dials.isEmpty());
    EXPECT_TRUE(view.steps.isEmpty());
    EXPECT_TRUE(commands.enabled.value(Command::Disconnect));

    state().SetCanDisconnect(true);
    EXPECT_TRUE(seq().ConfirmDisconnect(QStringLiteral("Are you sure you want to exit Nirvo?")));
    EXPECT_EQ(dialled(), QStringList{"73#,"});
}

// The state is built from the registry on first use, so a "Set" record left by an earlier run
// turns forwarding on. The first disconnect cancels it and writes "UnSet", and the second finds
// nothing left to cancel.
TEST_F(DisconnectSequence, ForwardingLeftFromAnEarlierRunIsCancelledAtTheFirstDisconnect) {
    registry.writeString(AppKey, QStringLiteral("Follow_Me"), QStringLiteral("Set"));
    EXPECT_TRUE(seq().DisconnectAll());
    EXPECT_EQ(dialled(), QStringList{"73#,"});
    EXPECT_EQ(followMeValue(), QStringLiteral("UnSet"));
    EXPECT_TRUE(seq().DisconnectAll());
    EXPECT_EQ(link.dials.size(), 1) << "cancelled once";
}

// In manual mode the guide replaces the confirmation box, and the result follows the guide's
// answer. No box, dial or hang-up comes from either answer.
TEST_F(DisconnectSequence, AfterAManualConnectionTheGuideReplacesTheQuestion) {
    state().SetManualMode(true);
    state().SetFollowMeOn(true);
    for (bool followed : {false, true}) {
        presence.guideAnswer = followed;
        EXPECT_EQ(seq().ConfirmDisconnect(QStringLiteral("Disconnect?")), followed);
    }
    EXPECT_EQ(presence.calls, (QStringList{"ManualDisconnectGuide", "ManualDisconnectGuide"}));
    EXPECT_TRUE(messenger.shown.isEmpty());
    EXPECT_TRUE(link.dials.isEmpty());
    EXPECT_EQ(link.hangUps, 0);
}

// Online by hand, Disconnect is offered and Connect is not, as after a dial; following the guide
// back offers Connect again.
TEST_F(Sequences, AManualConnectionOffersDisconnectUntilTheGuideIsFollowed) {
    commands.enabled[Command::Connect] = true;
    commands.enabled[Command::Disconnect] = false;
    // A manual connect that is cancelled leaves the commands as they were.
    presence.manualAnswer = false; // cancelled, or no network
    seq().ManualConnect();
    EXPECT_TRUE(commands.enabled.value(Command::Connect));
    EXPECT_FALSE(commands.enabled.value(Command::Disconnect));

    presence.manualAnswer = true;
    state().SetManualMode(true);
    seq().ManualConnect();
    EXPECT_FALSE(commands.enabled.value(Command::Connect));
    EXPECT_TRUE(commands.enabled.value(Command::Disconnect));

    // Refusing the guide keeps Disconnect. Following it gives Connect back, and nothing is dialled
    // at any point.
    presence.guideAnswer = false;
    EXPECT_FALSE(seq().ConfirmDisconnect(QStringLiteral("Disconnect?")));
    EXPECT_FALSE(commands.enabled.value(Command::Connect));
    EXPECT_TRUE(commands.enabled.value(Command::Disconnect));
    presence.guideAnswer = true;
    EXPECT_TRUE(seq().ConfirmDisconnect(QStringLiteral("Disconnect?")));
    EXPECT_TRUE(commands.enabled.value(Command::Connect));
    EXPECT_FALSE(commands.enabled.value(Command::Disconnect));
    EXPECT_TRUE(link.dials.isEmpty());
}

// The script stops before Connected, so the internet dial is still under way when Cancel comes.
TEST_F(DisconnectSequence, CancelWhileDiallingHangsUpAndUndoesTheForwarding) {
    link.script[QStringLiteral("03 1234567")] = {{100, DialupState::OpenPort, 0},
                                                 {300, DialupState::ConnectDevice, 0}};
    tl().RAS1.EntryName = QStringLiteral("ISP");
    seq().StartConnect(QStringLiteral("ISP"));
    // InternetConnected turns true on the earlier progress states, without waiting for Connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seq().InternetConnected(); }, 2000));
    ASSERT_TRUE(state().FollowMeOn());
    seq().ConnectingCancel();
    EXPECT_EQ(dialled(), (QStringList{"72#,123", "03 1234567", "73#,"}));
    EXPECT_FALSE(state().FollowMeOn());
    // Cancel hangs up and then dials the cancelling code under one 25 s countdown.
    EXPECT_EQ(view.countdowns, QList<int>{25000});
    EXPECT_TRUE(view.dialogEnabled);
    EXPECT_FALSE(view.connectingShown);
    EXPECT_EQ(view.statusTexts.last(), QStringLiteral("Disconnected by user."));
    EXPECT_FALSE(link.inCall());
}

// RAS1 has dialled, but no progress has arrived yet. Cancel must still end the call even though
// InternetConnected is false.
TEST_F(DisconnectSequence, CancelBeforeTheFirstStateStillLetsTheLineGo) {
    tl().RAS1.Dial(); // no progress has arrived yet
    EXPECT_FALSE(seq().InternetConnected());
    seq().ConnectingCancel();
    EXPECT_FALSE(link.inCall());
}

// The exit question mentions the internet once any progress of a dial has arrived.
TEST_F(Sequences, ExitQuestionNamesTheInternetWhileACallIsUp) {
    EXPECT_EQ(seq().ExitQuestion(), QStringLiteral("Are you sure you want to exit Nirvo?"));
    tl().RAS1.Dial();
    link.emitProgress(DialupState::PortOpened);
    EXPECT_EQ(seq().ExitQuestion(),
              QStringLiteral("Are you sure you want to exit Nirvo and disconnect from the "
                             "Internet?"));
}

// The first divert box is cancelled and nothing is dialled. The second has no queued answer, and
// the divert goes ahead: Undivert turns on and forwarding is set.
TEST_F(Sequences, DivertAndUndivertMenuItems) {
    messenger.answers = {mrCancel};
    seq().DivertMenu();
    EXPECT_TRUE(link.dials.isEmpty());
    ASSERT_EQ(messenger.shown.size(), 1);
    EXPECT_EQ(messenger.shown[0].caption, QStringLiteral("Divert calls"));
    EXPECT_EQ(messenger.shown[0].text, QStringLiteral("divert calls to 123?"));

    seq().DivertMenu();
    EXPECT_TRUE(commands.enabled.value(Command::UndivertCalls));
    EXPECT_TRUE(state().FollowMeOn());

    // With the server up, undivert also signs the client off before it dials the cancelling code,
    // and Divert comes back on.
    state().SetServerUp(true);
    commands.enabled[Command::DivertCalls] = false;
    seq().UndivertMenu();
    EXPECT_EQ(messenger.shown.last().caption, QStringLiteral("Undivert Calls"));
    EXPECT_EQ(messenger.shown.last().text, QStringLiteral("Do you wish to undivert your calls?"));
    EXPECT_EQ(presence.calls, QStringList{"Send_Client_Down"}) << "signs off too";
    EXPECT_EQ(dialled(), (QStringList{"72#,123", "73#,"}));
    EXPECT_TRUE(commands.enabled.value(Command::DivertCalls));
}

// The whole connect (to the internet dial) and disconnect (to the end of the cancelling dial) on a
// slower clock: never shorter than the figures they are built from, and printed for comparison
// (how much longer depends on the machine's load, so it is not asserted).
class LineDurations : public LineFixture {
protected:
    // At speed 25 the program's clock runs four times slower than the fixture's default of 100, so
    // the measured durations drift less from the nominal ones.
    LineDurations() : LineFixture(25) {}
};

TEST_F(LineDurations, ForwardingTakesAboutThirtySecondsAndCancellingAboutTwentyFour) {
    for (const char* prefix : {"", "9"}) {
        SCOPED_TRACE(prefix);
        settings.External_Line_Dialup = QLatin1String(prefix);
        // An outside-line prefix adds 2 s to each dial. With "9" the least durations become 32000
        // and 26000 ms, and the countdown becomes 27000.
        const quint32 extra = *prefix ? 2000 : 0;
        link.dials.clear();
        link.dialTicks.clear();
        link.hangUpTicks.clear();

        const quint32 start = time.tickCount();
        seq().Connect(QStringLiteral("ISP"));
        const quint32 connect = TimeSource::elapsed(start, link.dialTicks.value(1));
        // The server is marked down before timing, so the measured disconnect starts from a line
        // with no server up.
        state().SetServerUp(false);
        const quint32 stop = time.tickCount();
        seq().DisconnectAll();
        const quint32 disconnect = TimeSource::elapsed(stop, time.tickCount());
        std::printf("prefix '%s': connect to the internet dial %u ms, disconnect %u ms\n", prefix,
                    connect, disconnect);
        // Three dials in all: forwarding, internet and cancelling.
        ASSERT_EQ(link.dials.size(), 3);
        EXPECT_GE(connect, 30000 + extra);
        EXPECT_GE(disconnect, 24000 + extra);
        EXPECT_EQ(view.countdowns.last(), int(25000 + extra));
    }
}

} // namespace
