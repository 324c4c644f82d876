// The whole telephone-line cycle with the program's own dial-up adapter: the assembled program
// forwards the line, dials the internet through the modem simulator, runs the pppd stand-in on
// the answered line, announces itself to the development server, receives a message, and on
// Disconnect signs off, hangs up and cancels the forwarding.
#include "core/TimeSource.h"
#include "line/forms/TConnForm.h"
#include "line/forms/TConnectingForm.h"
#include "line/forms/TDisconnectForm.h"
#include "line/state/LineState.h"
#include "platform/credentials/FileCredentialStore.h"
#include "platform/dialup/LinuxDialupDirectory.h"
#include "platform/dialup/LinuxDialupLink.h"
#include "platform/dialup/ModemPort.h"
#include "platform/media/FakeMedia.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/serial/LinuxSerialPorts.h"
#include "platform/shell/RecordingShell.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/ServerLink.h"
#include "shell/forms/TClientForm.h"
#include "support/DevServerProcess.h"
#include "support/FakeMessenger.h"
#include "support/ModemSimProcess.h"
#include "support/ProgramFakes.h"
#include "support/TempProgramFolder.h"
#include "ui/TImageButton.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

const QString Application = QStringLiteral("Software\\Nirvo\\Application");
const QString User = QStringLiteral("Software\\Nirvo\\User");
const QString Comport = QStringLiteral("Software\\Nirvo\\Comport");

// The program's clock runs ten times as fast: the forwarding dial's 15 s and the cancelling
// dial's 9 s pass in about a second each, the modem resets and pauses likewise. A wait for
// another process to answer (the modem's reply to a command, the server's answer: 3 s and
// longer nominal) still gets at least two real seconds, so a busy machine cannot make the modem
// or the server look dead. Waking later than the clock says only makes a wait a little longer.
class CycleTime : public TimeSource {
public:
    CycleTime() : TimeSource(10) {}
    int realMs(qint64 nominalMs) const override {
        // The modem simulator, another process, must see the line drop before the next command.
        if (nominalMs == LinuxDialupLink::DtrDropMs)
            return 300;
        const int scaled = TimeSource::realMs(nominalMs);
        return nominalMs >= 3000 ? std::max(scaled, 2000) : scaled;
    }
};

// The exchange never answers a forwarding code; the provider's access number does.
const QString FarEnds = QStringLiteral("72#,5550100 SILENT\n"
                                       "73#, SILENT\n"
                                       "5550199 CONNECT 50\n"
                                       "* NO CARRIER\n");

class TelephoneCycle : public ::testing::Test, protected ProgramFakes {
protected:
    void SetUp() override {
        ASSERT_TRUE(Sim.started());
        const QString config = Folder.configDir() + QStringLiteral("/nirvo");
        QDir().mkpath(config + QStringLiteral("/peers"));
        writeFile(config + QStringLiteral("/adapter.ini"),
                  "[dialup]\npeers=peers\npppd=" NIRVO_SOURCE_DIR
                  "/tools/pppd-standin/pppd-standin\n");
        // The access number with the user's own area code in front, which the dial leaves off.
        writeFile(config + QStringLiteral("/peers/demo"),
                  QStringLiteral("user \"kiki@isp\"\n"
                                 "connect \"/usr/sbin/chat -v -T 035550199 ABORT BUSY '' ATZ "
                                 "OK ATDT\\\\T CONNECT ''\"\n"
                                 "%1\n115200\ndefaultroute\nusepeerdns\nnoipdefault\n")
                      .arg(Sim.linkPath())
                      .toUtf8());
        ASSERT_TRUE(FileCredentialStore(config + QStringLiteral("/credentials"))
                        .store(QStringLiteral("demo"),
                               {QStringLiteral("kiki@isp"), QStringLiteral("pw1234")}));
        qputenv("PPPD_STANDIN_LOG", StandinLog.toLocal8Bit());
        qunsetenv("PPPD_STANDIN_SCENARIO");

        // A registered user whose modem port is known (no port probe at start-up).
        Registry.openKey(Application, true);
        Registry.writeInteger(Application, QStringLiteral("Last_ID"), 0);
        Registry.openKey(User, true);
        Registry.writeInteger(User, QStringLiteral("User_ID"), 321);
        Registry.writeString(User, QStringLiteral("Internet_Phone_Number"),
                             QStringLiteral("1234567"));
        Registry.writeString(User, QStringLiteral("Internet_Area_Code"), QStringLiteral("03"));
        Registry.openKey(Comport, true);
        Registry.writeInteger(Comport, QStringLiteral("Comport"), 2);
    }
    void TearDown() override { qunsetenv("PPPD_STANDIN_LOG"); }

    static void writeFile(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    void start() {
        // The modem resets reach the device the entry dials through: the simulator on COM2.
        // No other port is written to.
        Program = std::make_unique<ClientProgram>(
            Registry, Messenger, Desktop, players(),
            ProgramAdapters{nullptr, &Directory, &Ports, nullptr, &Time});
        Program->client().EndProcess = [](int) { FAIL() << "the program tried to end"; };
        ASSERT_TRUE(Program->Start(Folder.programDir(),
                                   ServicePorts{0, 0, PresencePort, RegisterPort, 0, 0}));
        RecordPort = Program->services().recordPort();
        Server = std::make_unique<DevServerProcess>(
            QStringLiteral(NIRVO_DEVSERVER_PATH),
            QStringList{QStringLiteral("--stdin"), QStringLiteral("--announced-only"),
                        QStringLiteral("--listen-port"), QString::number(RecordPort),
                        QStringLiteral("--voice-port"),
                        QString::number(Program->services().streamPort()),
                        QStringLiteral("--presence-port"), QString::number(PresencePort),
                        QStringLiteral("--register-port"), QString::number(RegisterPort)});
        ASSERT_TRUE(Server->started());
        ASSERT_TRUE(Server->waitLine(QStringLiteral("listening register")));
    }

    // What the line's windows showed, each change once, in order.
    void watchWindows() {
        auto* poll = new QTimer(&Program->client());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [this] {
            TConnForm* conn = Program->client().connForm();
            QString now;
            if (conn->connectingForm()->isVisible())
                now = QStringLiteral("connecting: ") + conn->connectingForm()->MsgLabel->text();
            else if (conn->disconnectForm()->isVisible())
                now = QStringLiteral("disconnecting");
            if (!now.isEmpty() && (Shown.isEmpty() || Shown.last() != now))
                Shown.append(now);
            const QString title = conn->connectingForm()->windowTitle();
            if (Titles.isEmpty() || Titles.last() != title)
                Titles.append(title);
            if (conn->disconnectForm()->isVisible() &&
                !conn->disconnectForm()->SecondsLabel->text().isEmpty())
                Countdown.append(conn->disconnectForm()->SecondsLabel->text().toInt());
        });
        poll->start();
    }

    QStringList serverRecords() const {
        QStringList out;
        for (const QString& l : Server->Lines)
            for (const char* kind :
                 {"client-up ", "answered client-up", "sent notice", "sent voice", "client-down "})
                if (l.startsWith(QLatin1String(kind)))
                    out.append(QString::fromLatin1(kind).trimmed());
        return out;
    }

    QStringList logLines() const {
        QStringList out;
        for (const QString& l :
             QString::fromLocal8Bit(Folder.readFile(QStringLiteral("dat/log.txt")))
                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out.append(l.section(QStringLiteral(" - "), 1));
        return out;
    }

    std::vector<pid_t> standinPids() const {
        QFile f(StandinLog);
        std::vector<pid_t> pids;
        if (f.open(QIODevice::ReadOnly))
            for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
                if (l.startsWith(QStringLiteral("pid: ")))
                    pids.push_back(pid_t(l.mid(5).toInt()));
        return pids;
    }

    // The options file pppd was given (its folder is the call's own).
    QString standinOptions() const {
        QFile f(StandinLog);
        if (f.open(QIODevice::ReadOnly))
            for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
                if (l.startsWith(QStringLiteral("args: call nirvo file ")))
                    return l.mid(22);
        return {};
    }

    static bool processGone(pid_t pid) {
        // A child already ended but not yet reaped still answers kill(0); QProcess reaps it.
        return QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 5000);
    }

    TempProgramFolder Folder;
    ModemSimProcess Sim{
        Folder.configDir(), 2, FarEnds, {QStringLiteral("--pause-ms"), QStringLiteral("20")}};
    QString StandinLog = Folder.configDir() + QStringLiteral("/pppd-standin.log");
    QString Dos = Folder.configDir() + QStringLiteral("/nirvo/dosdevices");
    LinuxSerialPorts Ports{ComPortMap(Dos, Folder.configDir() + QStringLiteral("/no-ttyS"))};
    LinuxDialupDirectory Directory{
        Folder.configDir() + QStringLiteral("/nirvo"),
        ComPortMap(Dos, Folder.configDir() + QStringLiteral("/no-ttyS"))};
    CycleTime Time;
    quint16 PresencePort = DevServerProcess::freePort();
    quint16 RegisterPort = DevServerProcess::freePort();
    quint16 RecordPort = 0;
    std::unique_ptr<ClientProgram> Program;
    std::unique_ptr<DevServerProcess> Server;
    QStringList Shown;
    QStringList Titles;
    QList<int> Countdown;
};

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
