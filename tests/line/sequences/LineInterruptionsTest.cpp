// Disconnect and Exit while a dial of the connect or disconnect sequence is under way: the line
// is never forwarded without the record saying so, the cancelling code is dialled before the
// program offers Connect again or ends, and the user is never left without Connect or
// Disconnect.
#include "LineFixture.h"

#include "platform/dialup/DialupLink.h"

#include <QTest>

namespace {

const QString Internet = QStringLiteral("03 1234567");

enum class Action { Disconnect, Exit };
enum class During { Forwarding, InternetDial, Cancelling };

const char* name(Action a) {
    return a == Action::Exit ? "Exit" : "Disconnect";
}
const char* name(During d) {
    switch (d) {
    case During::Forwarding:
        return "forwarding dial";
    case During::InternetDial:
        return "internet dial";
    case During::Cancelling:
        return "cancelling dial";
    }
    return "";
}

class Interruptions : public LineFixture {
protected:
    void SetUp() override {
        LineFixture::SetUp();
        events.clear();
        recordAtAction.clear();
        armed = false;
        tl();
        QObject::connect(&seq(), &LineSequences::exitAfterDisconnect,
                         [this] { events.append(QStringLiteral("exit")); });
        link.onHangUp = [this] { events.append(QStringLiteral("hang up")); };
        commands.onChange = [this](Command command, bool on) {
            if (command == Command::Connect && on)
                events.append(QStringLiteral("connect on"));
        };
        presence.onClientUp = [this] { state().SetServerUp(true); };
        presence.onClientDown = [this] { state().SetServerUp(false); };
    }

    // The user's Disconnect or Exit, each agreed to in its box.
    void act(Action action) {
        recordAtAction = followMeValue().value_or(QString());
        events.append(QStringLiteral("asked"));
        messenger.answers.append(mrOK);
        const bool through = seq().ConfirmDisconnect(
            QStringLiteral("Disconnect?"),
            action == Action::Exit ? LineSequences::Then::Exit : LineSequences::Then::Stay);
        // An Exit whose disconnect went through at once ends the program there.
        if (through && action == Action::Exit)
            events.append(QStringLiteral("exit"));
    }

    // Runs `action` 3 s (nominal) into the first dial of `number`.
    void actDuring(const QString& number, Action action) {
        link.onDial = [this, number, action](const QString& dialled) {
            events.append(QStringLiteral("dial ") + dialled);
            if (dialled == number && !armed) {
                armed = true;
                QTimer::singleShot(time.realMs(3000), [this, action] { act(action); });
            }
        };
    }

    QStringList events;
    QString recordAtAction;
    bool armed = false;
};

TEST_F(Interruptions, DisconnectOrExitDuringAnyDialCancelsBeforeGoingOffline) {
    const During phases[] = {During::Forwarding, During::InternetDial, During::Cancelling};
    for (Action action : {Action::Disconnect, Action::Exit}) {
        for (During during : phases) {
            SCOPED_TRACE(testing::Message() << name(action) << " during the " << name(during));
            TearDown();
            SetUp();
            link.dials.clear();
            link.dialTicks.clear();
            link.hangUpTicks.clear();
            messenger.shown.clear();
            messenger.answers.clear();
            commands.enabled.clear();
            view = RecordingLineView();
            registry.writeString(AppKey, QStringLiteral("Follow_Me"), QStringLiteral("UnSet"));
            // Online unless the internet dial is the one interrupted.
            link.script[Internet] =
                during == During::InternetDial
                    ? QList<ScriptedLink::Event>{{100, DialupState::OpenPort, 0},
                                                 {500, DialupState::ConnectDevice, 0}}
                    : QList<ScriptedLink::Event>{{100, DialupState::OpenPort, 0},
                                                 {500, DialupState::ConnectDevice, 0},
                                                 {1000, DialupState::Connected, 0}};
            actDuring(during == During::Forwarding     ? QStringLiteral("72#,123")
                      : during == During::InternetDial ? Internet
                                                       : QStringLiteral("73#,"),
                      action);
            commands.enabled[Command::Connect] = true;
            seq().Connect(QStringLiteral("ISP"));
            if (during == During::Cancelling) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return state().ServerUp(); }, 5000));
                EXPECT_TRUE(commands.enabled.value(Command::Disconnect));
                act(Action::Disconnect); // the first disconnect; the action comes during its dial
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return armed && !seq().Busy(); }, 10000));
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return dialled().contains(QStringLiteral("73#,")); }, 5000))
                << events.join(QStringLiteral(", ")).toStdString();

            // At the moment of the action the line may be forwarded, and the record says so.
            EXPECT_EQ(recordAtAction, QStringLiteral("Set"));
            // The cancelling code is dialled once, after the internet dial (if any) is hung up,
            // and before Connect comes back or the program ends.
            EXPECT_EQ(dialled().count(QStringLiteral("73#,")), 1);
            EXPECT_EQ(dialled().contains(Internet), during != During::Forwarding)
                << "a stopped connect dials nothing more";
            const qsizetype cancel = events.indexOf(QStringLiteral("dial 73#,"));
            const qsizetype cancelEnd = events.indexOf(QStringLiteral("hang up"), cancel);
            const qsizetype connectOn = events.indexOf(QStringLiteral("connect on"), cancel);
            ASSERT_GE(cancelEnd, 0);
            EXPECT_GT(connectOn, cancelEnd) << events.join(QStringLiteral(", ")).toStdString();
            EXPECT_EQ(events.indexOf(QStringLiteral("connect on")), connectOn)
                << "Connect is not offered before";
            EXPECT_EQ(events.count(QStringLiteral("exit")), action == Action::Exit ? 1 : 0);
            if (action == Action::Exit) {
                EXPECT_GT(events.indexOf(QStringLiteral("exit")), cancelEnd);
            }
            if (during == During::Forwarding) {
                EXPECT_LT(link.heldMs(0), 15000u) << "the forwarding dial was ended early";
            }

            // Afterwards: nothing held, nothing forwarded, Connect offered, windows back.
            EXPECT_EQ(followMeValue(), QStringLiteral("UnSet"));
            EXPECT_FALSE(state().FollowMeOn());
            EXPECT_FALSE(link.inCall());
            EXPECT_TRUE(commands.enabled.value(Command::Connect));
            EXPECT_FALSE(commands.enabled.value(Command::Disconnect));
            EXPECT_FALSE(view.connectingShown);
            EXPECT_FALSE(view.disconnectingShown);
            EXPECT_TRUE(view.dialogEnabled);
            // The next start has nothing to cancel.
            EXPECT_FALSE(LineState(registry).FollowMeOn());
        }
    }
}

// The record a run leaves when it ends without its disconnect (the system stops it, or it is
// killed) during each dial, and what the next start does with it.
TEST_F(Interruptions, ARunEndedDuringAnyDialLeavesSetAndTheNextRunCancels) {
    const During phases[] = {During::Forwarding, During::InternetDial, During::Cancelling};
    for (During during : phases) {
        SCOPED_TRACE(name(during));
        TearDown();
        SetUp();
        link.dials.clear();
        registry.writeString(AppKey, QStringLiteral("Follow_Me"), QStringLiteral("UnSet"));
        link.script[Internet] = {{100, DialupState::OpenPort, 0},
                                 {500, DialupState::ConnectDevice, 0},
                                 {1000, DialupState::Connected, 0}};
        const QString target = during == During::Forwarding     ? QStringLiteral("72#,123")
                               : during == During::InternetDial ? Internet
                                                                : QStringLiteral("73#,");
        std::optional<QString> atEnd;
        link.onDial = [&](const QString& number) {
            // What a process ending this instant leaves on disk.
            if (number == target)
                atEnd = followMeValue();
        };
        seq().Connect(QStringLiteral("ISP"));
        if (during == During::Cancelling) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return state().ServerUp(); }, 5000));
            seq().DisconnectAll();
        }
        ASSERT_TRUE(atEnd.has_value());
        EXPECT_EQ(*atEnd, QStringLiteral("Set"));

        // The next run, from that record: its first disconnect (or exit) cancels.
        registry.writeString(AppKey, QStringLiteral("Follow_Me"), *atEnd);
        line.reset();
        lineState.reset();
        link.dials.clear();
        link.onDial = nullptr;
        link.holding = false;
        EXPECT_TRUE(state().FollowMeOn());
        settings.Connection = QStringLiteral("ISP");
        EXPECT_TRUE(seq().DisconnectAll());
        EXPECT_EQ(dialled(), QStringList{"73#,"});
        // No connect in this run has chosen an entry: the one of the properties dials.
        EXPECT_EQ(link.dials.value(0).entry, QStringLiteral("ISP"));
        EXPECT_EQ(followMeValue(), QStringLiteral("UnSet"));
    }
}

TEST_F(Interruptions, DivertCallsIsOffWhileTheInternetCallIsUp) {
    link.script[Internet] = {{100, DialupState::OpenPort, 0}, {1000, DialupState::Connected, 0}};
    commands.enabled[Command::DivertCalls] = true;
    seq().Connect(QStringLiteral("ISP"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().ServerUp(); }, 5000));
    EXPECT_FALSE(commands.enabled.value(Command::DivertCalls));
    // Even reached some other way, it dials nothing over the internet call.
    seq().DivertMenu();
    EXPECT_TRUE(messenger.shown.isEmpty());
    EXPECT_EQ(dialled(), (QStringList{"72#,123", Internet}));

    EXPECT_TRUE(seq().DisconnectAll());
    EXPECT_TRUE(commands.enabled.value(Command::DivertCalls));
}

// A failed internet dial says why in the connecting window and the dialog's status bar; Cancel
// then undoes the forwarding and Connect is back.
TEST_F(Interruptions, AFailedInternetDialShowsWhyAndCancelGivesConnectBack) {
    struct Case {
        int error;
        bool failsToStart;
    } cases[] = {
        {DialupError::NoCarrier, false},      {DialupError::NoAnswer, false},
        {DialupError::LinkNotStarted, false}, {DialupError::Busy, false},
        {DialupError::PortInUse, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TearDown();
        SetUp();
        link.dials.clear();
        commands.enabled.clear();
        view = RecordingLineView();
        link.dialResult = 0;
        const QString why = QStringLiteral("Error %1").arg(c.error);
        if (c.failsToStart)
            link.onDial = [&](const QString& number) {
                link.dialResult = number == Internet ? c.error : 0;
            };
        else
            link.script[Internet] = {{100, DialupState::OpenPort, 0},
                                     {500, DialupState::ConnectDevice, c.error}};
        seq().Connect(QStringLiteral("ISP"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.connectingMessage == why; }, 5000))
            << view.steps.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(view.connectingShown);
        EXPECT_TRUE(view.connectingCancelEnabled);
        EXPECT_TRUE(view.connectingStatus.contains(why));
        EXPECT_TRUE(view.statusTexts.contains(why));
        EXPECT_TRUE(commands.enabled.value(Command::Disconnect)) << "never neither";

        seq().ConnectingCancel();
        EXPECT_EQ(dialled().last(), QStringLiteral("73#,"));
        EXPECT_TRUE(commands.enabled.value(Command::Connect));
        EXPECT_TRUE(view.dialogEnabled);
        EXPECT_FALSE(view.connectingShown);
        link.dialResult = 0;
        link.onDial = nullptr;
        link.script.clear();
    }
}

} // namespace
