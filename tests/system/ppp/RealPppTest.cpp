// The telephone-line cycle over the real pppd and a real PPP link, run inside the test machine
// (ppp-vm-test.sh, guest.sh): the modem simulator relays the call to the provider's pppd in the
// network namespace "far", where the development server listens on the provider's side of the
// link, so every byte between the program and the server crosses ppp0.
#include "CycleFixture.h"

#include "platform/registry/HiveRegistry.h"

#include <QProcess>

namespace {

const QString FarAddress = QStringLiteral("169.254.77.1");
const QString OwnAddress = QStringLiteral("169.254.77.2");

QString farLogPath() {
    return QDir::tempPath() + QStringLiteral("/far-pppd.log");
}

CycleLine realLink() {
    CycleLine line;
    line.modemArgs = {
        QStringLiteral("--answer"),
        QStringLiteral("exec nsenter --net=/run/netns/far /usr/sbin/pppd call nirvo-far"),
        QStringLiteral("--answer-log"), farLogPath()};
    line.adapter = "[dialup]\npeers=peers\n"; // the machine's own /usr/sbin/pppd
    // nsenter, not "ip netns exec": ip drops the capabilities of a user who is not root.
    line.serverLauncher = {QStringLiteral("nsenter"), QStringLiteral("--net=/run/netns/far")};
    line.serverAddress = FarAddress;
    line.standIn = false;
    return line;
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.read(1 << 20)) : QString();
}

// The pppd processes whose parent is `parent`.
std::vector<pid_t> pppdsOf(pid_t parent) {
    std::vector<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const QString stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
        if (close < 0 || stat.mid(stat.indexOf(QLatin1Char('(')) + 1,
                                  close - stat.indexOf(QLatin1Char('(')) - 1) != "pppd")
            continue;
        const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields[1].toInt() == parent)
            found.push_back(pid);
    }
    return found;
}

// The PPP interfaces of this network namespace.
QStringList pppInterfaces() {
    return QDir(QStringLiteral("/sys/class/net"))
        .entryList({QStringLiteral("ppp*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
}

// What `ip` says of the far namespace's links.
QString farLinks() {
    QProcess ip;
    ip.start(QStringLiteral("nsenter"),
             {QStringLiteral("--net=/run/netns/far"), QStringLiteral("ip"), QStringLiteral("-o"),
              QStringLiteral("link"), QStringLiteral("show")});
    ip.waitForFinished(10000);
    return QString::fromUtf8(ip.readAll());
}

quint64 counter(const QString& interface, const char* name) {
    return readAll(QStringLiteral("/sys/class/net/%1/statistics/%2")
                       .arg(interface, QLatin1String(name)))
        .trimmed()
        .toULongLong();
}

class RealPpp : public CycleFixture {
protected:
    RealPpp() : CycleFixture(realLink()) {}

    void SetUp() override {
        QFile::remove(farLogPath());
        CycleFixture::SetUp();
        // Nothing of an earlier test may still be up.
        ASSERT_TRUE(QTest::qWaitFor([] { return pppInterfaces().isEmpty(); }, 10000))
            << pppInterfaces().join(' ').toStdString();
    }

    void useCredentials(const QString& password) {
        ASSERT_TRUE(FileCredentialStore(Folder.configDir() + QStringLiteral("/nirvo/credentials"))
                        .store(QStringLiteral("demo"), {QStringLiteral("kiki@isp"), password}));
    }

    QString farLog() const { return readAll(farLogPath()); }

    // Connect with OK, up to the server's answer to the client up over the link.
    void connectOnline() {
        TConnForm* conn = Program->client().connForm();
        conn->OKBtn->click();
        ASSERT_TRUE(Server->waitLine(QStringLiteral("answered client-up status=0"), 90000))
            << diagnosis();
        ASSERT_TRUE(QTest::qWaitFor([&] { return conn->InternetConnected(); }, 20000));
        // The server's answer crosses the link back; until it arrives the program does not count
        // itself announced.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Program->line().ServerUp(); }, 20000))
            << diagnosis();
    }

    std::string diagnosis() const {
        return ("modem:\n" + Sim.log().join('\n') + "\nfar pppd:\n" + farLog() + "\nlog:\n" +
                logLines().join('\n') + "\nserver:\n" +
                (Server ? Server->Lines.join('\n') : QString()))
            .toStdString();
    }
};

TEST_F(RealPpp, TheCycleRunsOverARealLinkAndAMessageCrossesIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    TConnForm* conn = Program->client().connForm();
    ASSERT_EQ(conn->ConnBox->currentText(), QStringLiteral("demo"));
    ASSERT_NO_FATAL_FAILURE(connectOnline());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Program->client().isVisible(); }, 20000));
    EXPECT_TRUE(Program->line().ServerUp());
    EXPECT_TRUE(Program->line().FollowMeOn());
    EXPECT_EQ(Registry.readString(Application, QStringLiteral("Follow_Me")), QStringLiteral("Set"));

    // The real pppd, child of the program, brought ppp0 up with the provider's pppd: the addresses
    // the provider gave, PAP with the stored user, and the far end's own view of the link.
    const std::vector<pid_t> pppd = pppdsOf(::getpid());
    ASSERT_EQ(pppd.size(), 1u) << diagnosis();
    EXPECT_EQ(pppInterfaces(), QStringList{QStringLiteral("ppp0")});
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("pppd: local  IP address ") + OwnAddress))
        << diagnosis();
    EXPECT_TRUE(log.contains(QStringLiteral("pppd: remote IP address ") + FarAddress))
        << diagnosis();
    EXPECT_TRUE(log.contains(QStringLiteral("pppd: PAP authentication succeeded"))) << diagnosis();
    EXPECT_TRUE(farLog().contains(QStringLiteral("PAP peer authentication succeeded for kiki@isp")))
        << diagnosis();
    EXPECT_TRUE(farLog().contains(QStringLiteral("remote IP address ") + OwnAddress))
        << diagnosis();
    EXPECT_TRUE(farLinks().contains(QStringLiteral("ppp0"))) << farLinks().toStdString();

    // The server pushes a message of 12,000 bytes over the link; it is filed.
    const quint64 receivedBefore = counter(QStringLiteral("ppp0"), "rx_bytes");
    Folder.writeFile(QStringLiteral("dat/m.vox"), QByteArray(12000, '\x35'));
    Server->command(QStringLiteral("notice 7 04 7654321 ") + Folder.dat(QStringLiteral("m.vox")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(Folder.dat(QStringLiteral("calls/inbox/00000007.wav"))); },
        60000))
        << diagnosis();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Registry.readInteger(Application, QStringLiteral("Last_ID")) == 7u; }, 20000));
    EXPECT_GT(counter(QStringLiteral("ppp0"), "rx_bytes") - receivedBefore, 12000u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Program->line().CanDisconnect(); }, 20000));

    // Disconnect: the client down still crosses the link, then pppd ends and the line drops.
    auto* disconnect = Program->client().findChild<QAction*>(QStringLiteral("Menudisconnect"));
    ASSERT_NE(disconnect, nullptr);
    disconnect->trigger();
    ASSERT_TRUE(Server->waitLine(QStringLiteral("client-down user=321 phone=03-1234567"), 60000))
        << diagnosis();
    EXPECT_TRUE(processGone(pppd[0]));
    EXPECT_TRUE(pppInterfaces().isEmpty());
    EXPECT_FALSE(Program->line().ServerUp());
    EXPECT_FALSE(Program->line().FollowMeOn());
    EXPECT_FALSE(conn->InternetConnected());
    EXPECT_EQ(Registry.readString(Application, QStringLiteral("Follow_Me")),
              QStringLiteral("UnSet"));
    EXPECT_TRUE(Program->client().findChild<QAction*>(QStringLiteral("MenuConnect"))->isEnabled());
    const QStringList heard = Sim.commands();
    EXPECT_TRUE(heard.contains(QStringLiteral("ATDT72#,5550100")));
    EXPECT_TRUE(heard.contains(QStringLiteral("ATDT5550199")));
    EXPECT_TRUE(heard.contains(QStringLiteral("ATDT73#,")));
    // The provider's pppd saw the line go: the relay was hung up with the call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !farLinks().contains(QStringLiteral("ppp")); }, 20000))
        << farLinks().toStdString();
    EXPECT_TRUE(Sim.log().contains(QStringLiteral("-- far end line hung up"))) << diagnosis();

    // A second connect dials again and brings up a new link.
    auto* connect = Program->client().findChild<QAction*>(QStringLiteral("MenuConnect"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connect->isEnabled(); }, 20000));
    connect->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return conn->isVisible() && conn->OKBtn->isEnabled(); }, 20000));
    conn->OKBtn->click();
    ASSERT_TRUE(Server->waitLines(QStringLiteral("answered client-up status=0"), 2, 90000))
        << diagnosis();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Program->line().ServerUp(); }, 20000)) << diagnosis();
    const std::vector<pid_t> second = pppdsOf(::getpid());
    ASSERT_EQ(second.size(), 1u) << diagnosis();
    EXPECT_NE(second[0], pppd[0]);
    EXPECT_EQ(pppInterfaces(), QStringList{QStringLiteral("ppp0")});
    EXPECT_EQ(Sim.commands().count(QStringLiteral("ATDT5550199")), 2);
    EXPECT_TRUE(conn->InternetConnected());
}

// The provider refuses the password: pppd's own exit status and the program's words for it.
TEST_F(RealPpp, ARefusedPasswordSaysSoWithPppdsStatus) {
    useCredentials(QStringLiteral("not-the-password"));
    ASSERT_NO_FATAL_FAILURE(start());
    TConnForm* conn = Program->client().connForm();
    TConnectingForm* connecting = conn->connectingForm();
    conn->OKBtn->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return connecting->MsgLabel->text().contains(QStringLiteral("pppd ended")); }, 90000))
        << diagnosis();
    EXPECT_EQ(connecting->MsgLabel->text(),
              QStringLiteral("Access was denied because the user name or password was not "
                             "accepted. pppd ended with exit status 19: the user name or password "
                             "was refused by the other end. Check the user name and password your "
                             "provider gave you."))
        << diagnosis();
    EXPECT_TRUE(logLines().contains(QStringLiteral("pppd: PAP authentication failed")))
        << diagnosis();
    EXPECT_TRUE(farLog().contains(QStringLiteral("PAP peer authentication failed for kiki@isp")))
        << diagnosis();
    EXPECT_TRUE(pppdsOf(::getpid()).empty());
    EXPECT_TRUE(QTest::qWaitFor([] { return pppInterfaces().isEmpty(); }, 10000));
    EXPECT_FALSE(Server->hasLine(QStringLiteral("client-up ")));

    connecting->CancelBtn->click();
    EXPECT_EQ(Registry.readString(Application, QStringLiteral("Follow_Me")),
              QStringLiteral("UnSet"));
    EXPECT_TRUE(Program->client().findChild<QAction*>(QStringLiteral("MenuConnect"))->isEnabled());
}

// The modem loses the carrier while online: pppd ends with its status 16, the program says what
// happened, and Disconnect still cancels the forwarding.
TEST_F(RealPpp, TheModemHangingUpOnlineEndsPppdWithStatus16) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(connectOnline());
    const std::vector<pid_t> pppd = pppdsOf(::getpid());
    ASSERT_EQ(pppd.size(), 1u) << diagnosis();

    Sim.hangUpFarEnd();
    // pppd runs Debian's ip-down scripts before it ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pppdsOf(::getpid()).empty(); }, 30000)) << diagnosis();
    const QString said =
        QStringLiteral("The connection was closed by the remote computer. pppd ended with exit "
                       "status 16: the modem hung up: the carrier was lost. No carrier: the line "
                       "dropped. Check the phone cable and that nobody picked up the phone, then "
                       "dial again.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines().contains(said); }, 20000)) << diagnosis();
    EXPECT_TRUE(logLines().contains(QStringLiteral("pppd: Modem hangup"))) << diagnosis();
    EXPECT_EQ(Program->client().connForm()->StatusBar1->currentMessage(), said);
    EXPECT_TRUE(QTest::qWaitFor([] { return pppInterfaces().isEmpty(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !farLinks().contains(QStringLiteral("ppp")); }, 20000))
        << farLinks().toStdString();
    // While the line is forwarded a dial-up error shows no box; the call stays the user's to end.
    const auto boxed = [&](const QString& caption, qsizetype from) {
        for (qsizetype i = from; i < Messenger.shown.size(); ++i)
            if (Messenger.shown[i].caption == caption)
                return true;
        return false;
    };
    EXPECT_FALSE(boxed(QStringLiteral("Connection error"), 0));
    EXPECT_TRUE(Program->line().FollowMeOn());

    // Disconnect: the client down cannot reach the server without the link, and its box says
    // how to cancel the forwarding by hand; the cancelling code still goes out.
    const qsizetype before = Messenger.shown.size();
    Program->client().findChild<QAction*>(QStringLiteral("Menudisconnect"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Registry.readString(Application, QStringLiteral("Follow_Me")) ==
                   QStringLiteral("UnSet");
        },
        60000))
        << diagnosis();
    EXPECT_TRUE(boxed(QStringLiteral("Connection Error"), before)) << diagnosis();
    EXPECT_FALSE(Server->hasLine(QStringLiteral("client-down ")));
    EXPECT_EQ(Sim.commands().count(QStringLiteral("ATDT73#,")), 1);
    EXPECT_FALSE(Program->client().connForm()->InternetConnected());
}

// The program killed while online: the watcher beside pppd ends the real, setuid pppd, which
// hangs up; no link is left.
TEST_F(RealPpp, KilledOnlineTheWatcherEndsTheRealPppd) {
    {
        HiveRegistry hive(Folder.hivePath());
        ASSERT_TRUE(hive.load());
        ASSERT_TRUE(hive.openKey(Application, true));
        ASSERT_TRUE(hive.writeInteger(Application, QStringLiteral("Last_ID"), 0));
        ASSERT_TRUE(hive.openKey(User, true));
        ASSERT_TRUE(hive.writeInteger(User, QStringLiteral("User_ID"), 321));
        ASSERT_TRUE(hive.writeString(User, QStringLiteral("Internet_Phone_Number"),
                                     QStringLiteral("1234567")));
        ASSERT_TRUE(
            hive.writeString(User, QStringLiteral("Internet_Area_Code"), QStringLiteral("03")));
        ASSERT_TRUE(hive.openKey(Comport, true));
        ASSERT_TRUE(hive.writeInteger(Comport, QStringLiteral("Comport"), 2));
        writeServerAddress(hive);
    }
    QProcess child;
    child.setProgram(QStringLiteral(NIRVO_LINE_CHILD_PATH));
    child.setArguments({Folder.programDir(), Folder.hivePath(), QString::number(PresencePort),
                        QString::number(RegisterPort)});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    ASSERT_TRUE(child.waitForStarted(5000));
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += child.readAllStandardOutput();
            return out.contains('\n');
        },
        30000));
    const QList<QByteArray> ports = out.trimmed().split(' ');
    ASSERT_EQ(ports.size(), 3) << out.constData();
    startServer(quint16(ports[1].toUInt()), quint16(ports[2].toUInt()));
    ASSERT_TRUE(serverListens()) << diagnosis();
    child.write("go\n");
    ASSERT_TRUE(Server->waitLine(QStringLiteral("answered client-up status=0"), 90000))
        << diagnosis();
    const std::vector<pid_t> pppd = pppdsOf(pid_t(child.processId()));
    ASSERT_EQ(pppd.size(), 1u) << diagnosis();
    ASSERT_EQ(pppInterfaces(), QStringList{QStringLiteral("ppp0")});

    ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(10000));
    // Gone, or ended and waiting only for whoever adopted it to collect it.
    const auto ended = [&] {
        const QString stat = readAll(QStringLiteral("/proc/%1/stat").arg(pppd[0]));
        return stat.isEmpty() || stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2, 1) == "Z";
    };
    EXPECT_TRUE(QTest::qWaitFor(ended, 20000)) << diagnosis();
    EXPECT_TRUE(QTest::qWaitFor([] { return pppInterfaces().isEmpty(); }, 10000));
    EXPECT_TRUE(Sim.waitForLog(QStringLiteral("-- line closed, call dropped"), 10000))
        << diagnosis();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !farLinks().contains(QStringLiteral("ppp")); }, 20000))
        << farLinks().toStdString();
}

// The line check run as the user would, inside the machine: the real pppd setuid, the user in
// dip and dialout, the entry, the modem, Nirvo's own peer installed root-owned.
TEST_F(RealPpp, TheLineCheckFindsPppdAndThePeerInstalled) {
    QProcess check;
    check.setProgram(QStringLiteral(NIRVO_PROGRAM_PATH));
    check.setArguments({QStringLiteral("--check-line"), QStringLiteral("demo")});
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start();
    ASSERT_TRUE(check.waitForFinished(60000));
    const QString report = QString::fromLocal8Bit(check.readAll());
    for (const QString& line :
         {QStringLiteral("OK    pppd is installed: /usr/sbin/pppd"),
          QStringLiteral("OK    pppd is setuid root"),
          QStringLiteral("OK    you are in the group dip"),
          QStringLiteral("OK    you are in the group dialout"),
          QStringLiteral("OK    the modem answers AT"),
          QStringLiteral("OK    Nirvo's pppd peer /etc/ppp/peers/nirvo is installed")})
        EXPECT_TRUE(report.split(QLatin1Char('\n')).contains(line)) << line.toStdString() << "\n"
                                                                    << report.toStdString();
}

} // namespace
