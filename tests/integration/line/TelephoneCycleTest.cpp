// The whole telephone-line cycle with the program's own dial-up adapter: the assembled program
// forwards the line, dials the internet through the modem simulator, runs the pppd stand-in on
// the answered line, announces itself to the development server, receives a message, and on
// Disconnect signs off, hangs up and cancels the forwarding.
#include "CycleFixture.h"

namespace {

using TelephoneCycle = CycleFixture;

TEST_F(TelephoneCycle, ConnectForwardsDialsAnnouncesReceivesThenDisconnectUndoesItAll) {
    start();
    watchWindows();
    TConnForm* conn = Program->client().connForm();
    ASSERT_EQ(conn->ConnBox->currentText(), QStringLiteral("demo"));

    // OK: forwarding, the internet dial, the link, the announcement.
    conn->OKBtn->click();
    ASSERT_TRUE(Server->waitLine(QStringLiteral("answered client-up status=0"), 30000))
        << Sim.log().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Server->line(QStringLiteral("client-up "))
                    .startsWith(QStringLiteral("client-up user=321 lastid=0 phone=03-1234567")))
        << Server->line(QStringLiteral("client-up ")).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Program->client().isVisible(); }, 10000));
    EXPECT_FALSE(conn->isVisible());
    EXPECT_TRUE(Program->line().ServerUp());
    EXPECT_TRUE(Program->line().FollowMeOn());
    EXPECT_EQ(Registry.readString(Application, QStringLiteral("Follow_Me")), QStringLiteral("Set"));
    EXPECT_EQ(Program->client().trayImage(), TClientForm::TrayOnline);
    EXPECT_TRUE(conn->InternetConnected());
    const std::vector<pid_t> pppd = standinPids();
    ASSERT_EQ(pppd.size(), 1u); // the forwarding dial never started a link
    EXPECT_EQ(::kill(pppd[0], 0), 0);

    // The server pushes a message; it is filed.
    Folder.writeFile(QStringLiteral("dat/m.vox"), QByteArray(4000, '\x35'));
    Server->command(QStringLiteral("notice 7 04 7654321 ") + Folder.dat(QStringLiteral("m.vox")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(Folder.dat(QStringLiteral("calls/inbox/00000007.wav"))); },
        20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Registry.readInteger(Application, QStringLiteral("Last_ID")) == 7u; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Program->line().CanDisconnect(); }, 10000));

    // Disconnect from the main window, answered OK.
    const qsizetype boxes = Messenger.shown.size();
    auto* disconnect = Program->client().findChild<QAction*>(QStringLiteral("Menudisconnect"));
    ASSERT_NE(disconnect, nullptr);
    ASSERT_TRUE(disconnect->isEnabled());
    disconnect->trigger();
    ASSERT_GT(Messenger.shown.size(), boxes);
    EXPECT_EQ(Messenger.shown[boxes].caption, QStringLiteral("Disconnect Confirmation"));
    EXPECT_EQ(Messenger.shown.size(), boxes + 1) << Messenger.shown.last().caption.toStdString();
    ASSERT_TRUE(Server->waitLine(QStringLiteral("client-down user=321 phone=03-1234567")));

    EXPECT_FALSE(Program->line().ServerUp());
    EXPECT_FALSE(Program->line().FollowMeOn());
    EXPECT_FALSE(conn->InternetConnected());
    EXPECT_EQ(Registry.readString(Application, QStringLiteral("Follow_Me")),
              QStringLiteral("UnSet"));
    EXPECT_EQ(Program->client().trayImage(), TClientForm::TrayOffline);
    EXPECT_EQ(conn->StatusBar1->currentMessage(), QStringLiteral("Dialing..."));
    // The cancelling dial went through: Connect is offered again, Disconnect no longer.
    EXPECT_TRUE(Program->client().findChild<QAction*>(QStringLiteral("MenuConnect"))->isEnabled());
    EXPECT_FALSE(disconnect->isEnabled());

    // The modem heard, in this order: the resets, the forwarding code (never answered, so ended
    // by the hang-up) after the dial's own reset and the code's set-up again (a reset undoes what
    // came before it), the resets again, the access number without the user's own area code, and
    // after the link the cancelling code between resets.
    const QStringList resets = {QStringLiteral("ATZ"), QStringLiteral("ATX1"),
                                QStringLiteral("ATS11=40")};
    const QStringList setup = {QStringLiteral("ATZ"), QStringLiteral("ATE0V1Q0")};
    const QStringList codeSetup =
        setup + QStringList{QStringLiteral("ATX1"), QStringLiteral("ATS11=40")};
    const QStringList expected = resets + codeSetup +
                                 QStringList{QStringLiteral("ATDT72#,5550100")} + resets + setup +
                                 QStringList{QStringLiteral("ATDT5550199")} + resets + codeSetup +
                                 QStringList{QStringLiteral("ATDT73#,")} + resets;
    EXPECT_EQ(Sim.commands(), expected) << Sim.log().join(QLatin1Char('\n')).toStdString();
    // The internet call was dropped by the hang-up, before the cancelling code was dialled.
    const QStringList simLog = Sim.log();
    const qsizetype online = simLog.indexOf(QStringLiteral("ATDT5550199"));
    const qsizetype cancel = simLog.indexOf(QStringLiteral("ATDT73#,"));
    ASSERT_GE(online, 0);
    EXPECT_TRUE(simLog.mid(online, cancel - online)
                    .contains(QStringLiteral("-- line closed, call dropped")))
        << simLog.join(QLatin1Char('\n')).toStdString();

    // The server saw the client come, receive and go, in that order.
    EXPECT_EQ(serverRecords(),
              (QStringList{QStringLiteral("client-up"), QStringLiteral("answered client-up"),
                           QStringLiteral("sent notice"), QStringLiteral("sent voice"),
                           QStringLiteral("client-down")}))
        << Server->Lines.join(QLatin1Char('\n')).toStdString();

    // What the user saw: the connecting window's two steps, the dial titles, the countdown of the
    // cancelling dial (9 s + 16 s) in the disconnect window.
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("connecting: Connecting to Nirvo Server..."),
                                  QStringLiteral("connecting: Connecting to the internet..."),
                                  QStringLiteral("disconnecting")}));
    EXPECT_TRUE(Titles.contains(QStringLiteral("Dialing 72#,5550100...")));
    EXPECT_TRUE(Titles.contains(QStringLiteral("Dialing 5550199...")));
    ASSERT_FALSE(Countdown.isEmpty());
    EXPECT_EQ(Countdown.first(), 25);

    // The activity log tells the same story in order.
    const QStringList log = logLines();
    qsizetype at = 0;
    for (const QString& line :
         {QStringLiteral("Make_Call 72#,5550100"), QStringLiteral("Connecting/Dialling (modem)"),
          QStringLiteral("Disconnected/Offline"), QStringLiteral("Dialing to the internet."),
          QStringLiteral("Connecting/Dialling (modem)"),
          QStringLiteral("Connected/Answered (modem)"), QStringLiteral("Connected/Online"),
          QStringLiteral("Sending client up message."), QStringLiteral("Automatic Disconnection"),
          QStringLiteral("Disconnecting RAS"), QStringLiteral("Disconnected/Offline"),
          QStringLiteral("Make_Call 73, , , ")}) {
        const qsizetype found = log.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString() << "\n" << log.join('\n').toStdString();
        if (found >= 0)
            at = found + 1;
    }

    // Nothing stays behind: pppd ended, its options gone, the modem's port free again.
    EXPECT_TRUE(processGone(pppd[0]));
    EXPECT_EQ(standinPids().size(), 1u);
    ModemPort port;
    EXPECT_EQ(port.open(Sim.linkPath(), 115200), 0);
    port.close();
    ASSERT_FALSE(standinOptions().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(standinOptions()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(standinOptions()).path()));

    // The program ends: its listening ports close with it.
    Program.reset();
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, RecordPort);
    EXPECT_FALSE(probe.waitForConnected(2000));
}

// The session ends (or Ctrl-C) while online: no time for the disconnect sequence, but the call
// is hung up before the program goes, so neither pppd nor the line stays up with nobody to end
// them. The forwarding stays recorded as set, for the next start to cancel.
TEST_F(TelephoneCycle, StoppedByTheSystemWhileOnlineHangsUpBeforeEnding) {
    start();
    TConnForm* conn = Program->client().connForm();
    conn->OKBtn->click();
    ASSERT_TRUE(Server->waitLine(QStringLiteral("answered client-up status=0"), 30000))
        << Sim.log().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return conn->InternetConnected(); }, 10000));
    const std::vector<pid_t> pppd = standinPids();
    ASSERT_EQ(pppd.size(), 1u);
    ASSERT_EQ(::kill(pppd[0], 0), 0);

    QList<int> ended;
    Program->client().EndProcess = [&](int code) { ended.append(code); };
    Program->EndOnSignal(SIGTERM);

    EXPECT_EQ(ended, QList<int>{128 + SIGTERM});
    EXPECT_TRUE(processGone(pppd[0]));
    ModemPort port;
    EXPECT_EQ(port.open(Sim.linkPath(), 115200), 0);
    port.close();
    EXPECT_TRUE(Sim.waitForLog(QStringLiteral("-- line closed, call dropped")))
        << Sim.log().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(Sim.commands().contains(QStringLiteral("ATDT73#,")));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Stopped by the system (signal 15)")));
    EXPECT_EQ(Registry.readString(Application, QStringLiteral("Follow_Me")), QStringLiteral("Set"));
}

} // namespace

namespace {

// The provider's access number does not answer (the modem reports NO CARRIER): the connecting
// window and both status bars say so instead of "Connecting..." for ever, its Cancel undoes the
// forwarding, and Connect is offered again.
TEST_F(TelephoneCycle, AFailedInternetDialSaysWhyAndCancelGivesConnectBack) {
    const QString peer = Folder.configDir() + QStringLiteral("/nirvo/peers/demo");
    writeFile(peer, QStringLiteral("user \"kiki@isp\"\n"
                                   "connect \"/usr/sbin/chat -v -T 035550111 ABORT BUSY '' ATZ "
                                   "OK ATDT\\\\T CONNECT ''\"\n"
                                   "%1\n115200\n")
                        .arg(Sim.linkPath())
                        .toUtf8());
    start();
    TConnForm* conn = Program->client().connForm();
    TConnectingForm* connecting = conn->connectingForm();
    conn->OKBtn->click();
    ASSERT_TRUE(Sim.waitForLog(QStringLiteral("ATDT5550111"), 30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return connecting->MsgLabel->text() != QStringLiteral("Connecting to the internet...");
        },
        10000));
    const QString why = connecting->MsgLabel->text();
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(connecting->isVisible());
    EXPECT_TRUE(connecting->CancelBtn->isEnabled());
    EXPECT_EQ(connecting->StatusBar1->currentMessage(), why);
    EXPECT_EQ(conn->StatusBar1->currentMessage(), why);
    EXPECT_TRUE(logLines().contains(why));
    EXPECT_FALSE(Program->client().findChild<QAction*>(QStringLiteral("MenuConnect"))->isEnabled());
    EXPECT_TRUE(
        Program->client().findChild<QAction*>(QStringLiteral("Menudisconnect"))->isEnabled());

    connecting->CancelBtn->click();
    EXPECT_TRUE(Sim.commands().contains(QStringLiteral("ATDT73#,")));
    EXPECT_EQ(Registry.readString(Application, QStringLiteral("Follow_Me")),
              QStringLiteral("UnSet"));
    EXPECT_FALSE(connecting->isVisible());
    EXPECT_TRUE(conn->isEnabled());
    EXPECT_EQ(conn->StatusBar1->currentMessage(), QStringLiteral("Disconnected by user."));
    EXPECT_TRUE(Program->client().findChild<QAction*>(QStringLiteral("MenuConnect"))->isEnabled());
}

} // namespace
