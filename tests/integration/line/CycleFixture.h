#pragma once

// The assembled program over its own dial-up adapter, the modem simulator (COM2) and the pppd
// stand-in, with the development server, for the whole telephone-line cycle.
#include "CycleTime.h"
#include "core/TimeSource.h"
#include "line/forms/TConnForm.h"
#include "line/forms/TConnectingForm.h"
#include "line/forms/TDisconnectForm.h"
#include "line/state/LineState.h"
#include "platform/credentials/FileCredentialStore.h"
#include "platform/credentials/KeyringModule.h"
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
#include "support/TestPaths.h"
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

inline const QString Application = QStringLiteral("Software\\Nirvo\\Application");
inline const QString User = QStringLiteral("Software\\Nirvo\\User");
inline const QString Comport = QStringLiteral("Software\\Nirvo\\Comport");
inline const QString Properties = QStringLiteral("Software\\Nirvo\\Properties");

// The exchange never answers a forwarding code; the provider's access number does.
inline const QString FarEnds = QStringLiteral("72#,5550100 SILENT\n"
                                              "73#, SILENT\n"
                                              "5550199 CONNECT 50\n"
                                              "* NO CARRIER\n");

// Where the cycle's link and server run: the pppd stand-in and the server on 127.0.0.1 on this
// machine, or (in the test machine of tests/system/ppp) the real pppd with the provider's pppd
// answering through the modem simulator and the server behind that link.
struct CycleLine {
    QStringList modemArgs;      // more arguments for the modem simulator
    QByteArray adapter;         // the dial-up adapter's settings (adapter.ini)
    QStringList serverLauncher; // runs the server, in front of its own command line
    QString serverAddress;      // where the server listens and the program finds it
    bool standIn = true;        // the pppd stand-in runs the link (it logs what it did)

    static CycleLine standInLink() {
        return {{},
                "[dialup]\npeers=peers\npppd=" + TestPaths::sourceDirBytes() +
                    "/tools/pppd-standin/pppd-standin\n",
                {},
                QStringLiteral("127.0.0.1"),
                true};
    }
};

class CycleFixture : public ::testing::Test, protected ProgramFakes {
protected:
    CycleFixture() : CycleFixture(CycleLine::standInLink()) {}
    explicit CycleFixture(CycleLine line) : Line(std::move(line)) {}

    void SetUp() override {
        ASSERT_TRUE(Sim.started());
        // The program reads the dial-up password through its keyring module, which the test
        // program finds in the build's program folder rather than beside itself.
        KeyringModule::setFile(QStringLiteral(NIRVO_KEYRING_MODULE));
        const QString config = Folder.configDir() + QStringLiteral("/nirvo");
        QDir().mkpath(config + QStringLiteral("/peers"));
        writeFile(config + QStringLiteral("/adapter.ini"), Line.adapter);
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
        if (!Line.standIn) // else the server address of the shipped settings, 127.0.0.1
            writeServerAddress(Registry);
    }
    void TearDown() override { qunsetenv("PPPD_STANDIN_LOG"); }

    void writeServerAddress(::Registry& registry) const {
        registry.openKey(Properties, true);
        const QStringList address = Line.serverAddress.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i)
            registry.writeString(Properties, QStringLiteral("Server_IP%1").arg(i + 1),
                                 address.value(i));
    }

    static void writeFile(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    void start() { start(Registry); }
    void start(::Registry& registry) {
        // The server's ports are chosen free before the program starts, so that the program can
        // be told them; another program may take one in the meantime: then both start again on
        // other ports.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            // The modem resets reach the device the entry dials through: the simulator on COM2.
            // No other port is written to.
            Program = std::make_unique<ClientProgram>(
                registry, Messenger, Desktop, players(),
                ProgramAdapters{nullptr, &Directory, &Ports, nullptr, &Time});
            Program->client().EndProcess = [](int) { FAIL() << "the program tried to end"; };
            ASSERT_TRUE(Program->Start(Folder.programDir(),
                                       ServicePorts{0, 0, PresencePort, RegisterPort, 0, 0}));
            Program->FinishStart();
            RecordPort = Program->services().recordPort();
            startServer(RecordPort, Program->services().streamPort());
            if (::testing::Test::HasFatalFailure() || serverListens())
                return;
            Server.reset();
            Program.reset();
            PresencePort = DevServerProcess::freePort();
            RegisterPort = DevServerProcess::freePort();
        }
        FAIL() << "the development server found its ports taken three times";
    }
    bool serverListens() const {
        return Server && Server->hasLine(QStringLiteral("listening register"));
    }
    // The development server, delivering to the given ports of the program; serverListens() says
    // whether it could take its own ports.
    void startServer(quint16 recordPort, quint16 streamPort) {
        const QStringList args = {QStringLiteral(NIRVO_DEVSERVER_PATH),
                                  QStringLiteral("--stdin"),
                                  QStringLiteral("--announced-only"),
                                  QStringLiteral("--bind"),
                                  Line.serverAddress,
                                  QStringLiteral("--listen-port"),
                                  QString::number(recordPort),
                                  QStringLiteral("--voice-port"),
                                  QString::number(streamPort),
                                  QStringLiteral("--presence-port"),
                                  QString::number(PresencePort),
                                  QStringLiteral("--register-port"),
                                  QString::number(RegisterPort)};
        const QStringList command = Line.serverLauncher + args;
        Server = std::make_unique<DevServerProcess>(command.first(), command.mid(1));
        ASSERT_TRUE(Server->started());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return serverListens() || Server->hasLine(QStringLiteral("error: cannot listen"));
            },
            10000))
            << Server->Lines.join(QLatin1Char('\n')).toStdString();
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
    CycleLine Line;
    ModemSimProcess Sim{Folder.configDir(), 2, FarEnds,
                        QStringList{QStringLiteral("--pause-ms"), QStringLiteral("20")} +
                            Line.modemArgs};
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
