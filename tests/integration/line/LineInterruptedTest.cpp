// Disconnect and Exit from the main window while a dial of the connect or disconnect sequence is
// under way, in the assembled program over the modem simulator and the pppd stand-in: the
// record says "Set" at that moment, the dial is ended or let finish, the cancelling code goes
// out, and only then is Connect offered again or the program ended.
#include "CycleFixture.h"

#include "line/sequences/TelephoneLine.h"

namespace {

enum class Action { Disconnect, Exit };
enum class During { Forwarding, InternetDial, Cancelling };

struct InterruptCase {
    Action action;
    During during;
};

class LineInterrupted : public CycleFixture, public ::testing::WithParamInterface<InterruptCase> {
protected:
    QAction* item(const char* name) {
        return Program->client().findChild<QAction*>(QLatin1String(name));
    }
};

TEST_P(LineInterrupted, TheCancellingCodeGoesOutBeforeConnectComesBackOrTheProgramEnds) {
    const InterruptCase c = GetParam();
    start();
    TConnForm* conn = Program->client().connForm();
    Messenger.fallback = mrOK; // every question agreed to
    QList<int> ended;
    QStringList heardAtEnd;
    Program->client().EndProcess = [&](int code) {
        ended.append(code);
        heardAtEnd = Sim.commands();
    };
    const QString target = c.during == During::Forwarding     ? QStringLiteral("ATDT72#,5550100")
                           : c.during == During::InternetDial ? QStringLiteral("ATDT5550199")
                                                              : QStringLiteral("ATDT73#,");
    std::optional<QString> recordAtAction;
    QStringList heardAtAction;
    bool connectAtAction = true;
    // Acts from within the program's own waits, as a user's click does, once the modem has the
    // dial.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!Sim.commands().contains(target))
            return;
        watch.stop();
        recordAtAction = Registry.readString(Application, QStringLiteral("Follow_Me"));
        heardAtAction = Sim.commands();
        connectAtAction = item("MenuConnect")->isEnabled();
        item(c.action == Action::Exit ? "Exit1" : "Menudisconnect")->trigger();
    });
    watch.start();

    conn->OKBtn->click();
    if (c.during == During::Cancelling) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Program->line().ServerUp(); }, 30000));
        item("Menudisconnect")->trigger();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !watch.isActive() && !Program->telephoneLine().Sequences.Busy() &&
                   (!ended.isEmpty() || item("MenuConnect")->isEnabled());
        },
        30000))
        << Sim.log().join('\n').toStdString();

    EXPECT_EQ(recordAtAction, QStringLiteral("Set"));
    EXPECT_FALSE(connectAtAction);
    const QStringList heard = Sim.commands();
    EXPECT_EQ(heard.count(QStringLiteral("ATDT73#,")), 1) << heard.join(' ').toStdString();
    EXPECT_EQ(heard.contains(QStringLiteral("ATDT5550199")), c.during != During::Forwarding)
        << "a connect stopped in its forwarding dial dials nothing more";
    if (c.action == Action::Exit) {
        EXPECT_EQ(ended, QList<int>{0});
        EXPECT_TRUE(heardAtEnd.contains(QStringLiteral("ATDT73#,")));
    } else {
        EXPECT_TRUE(ended.isEmpty());
    }
    EXPECT_EQ(Registry.readString(Application, QStringLiteral("Follow_Me")),
              QStringLiteral("UnSet"));
    EXPECT_FALSE(Program->line().FollowMeOn());
    EXPECT_FALSE(Program->line().ServerUp());
    EXPECT_FALSE(conn->InternetConnected());
    EXPECT_TRUE(item("MenuConnect")->isEnabled());
    EXPECT_FALSE(item("Menudisconnect")->isEnabled());
    EXPECT_FALSE(conn->connectingForm()->isVisible());
    EXPECT_TRUE(conn->isEnabled());
    if (c.during == During::Forwarding) {
        // Ended well before its 15 s: the modem heard the dial aborted.
        const QStringList log = Sim.log();
        EXPECT_TRUE(log.mid(log.indexOf(target)).contains(QStringLiteral("-- dial aborted")))
            << log.join('\n').toStdString();
    }
}

std::string caseName(const ::testing::TestParamInfo<InterruptCase>& info) {
    const char* during = info.param.during == During::Forwarding     ? "Forwarding"
                         : info.param.during == During::InternetDial ? "InternetDial"
                                                                     : "Cancelling";
    return std::string(info.param.action == Action::Exit ? "Exit" : "Disconnect") + "During" +
           during;
}

// Disconnect is not offered during the cancelling dial (it is that disconnect); Exit is.
INSTANTIATE_TEST_SUITE_P(ActionsByDial, LineInterrupted,
                         ::testing::Values(InterruptCase{Action::Disconnect, During::Forwarding},
                                           InterruptCase{Action::Disconnect, During::InternetDial},
                                           InterruptCase{Action::Exit, During::Forwarding},
                                           InterruptCase{Action::Exit, During::InternetDial},
                                           InterruptCase{Action::Exit, During::Cancelling}),
                         caseName);

} // namespace
