// The assembled program run as a process of its own, for the tests that end it from outside
// (the system's stop signal, a kill): its settings in a registry file, the modem simulator and
// the pppd stand-in as the test's folders say (XDG_CONFIG_HOME). It prints the ports it listens
// on, presses OK in the connection dialog when told "go" on its standard input and, with
// --disconnect-online, Disconnect once the server has accepted it.
//
// nirvo-line-child <program dir> <registry file> <presence port> <register port>
//                  [--disconnect-online]
#include "CycleTime.h"
#include "line/forms/TConnForm.h"
#include "line/state/LineState.h"
#include "platform/credentials/KeyringModule.h"
#include "platform/dialup/LinuxDialupDirectory.h"
#include "platform/media/FakeMedia.h"
#include "platform/registry/HiveRegistry.h"
#include "platform/serial/LinuxSerialPorts.h"
#include "platform/shell/RecordingShell.h"
#include "platform/shell/StopSignals.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/TClientForm.h"
#include "support/FakeMessenger.h"
#include "ui/TImageButton.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    KeyringModule::setFile(QStringLiteral(NIRVO_KEYRING_MODULE));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr,
                     "usage: %s <program dir> <registry file> <presence port> "
                     "<register port> [--disconnect-online]\n",
                     argv[0]);
        return 2;
    }
    const QString programDir = args[1];
    const bool disconnectOnline = args.contains(QStringLiteral("--disconnect-online"));
    if (!QDir::setCurrent(programDir))
        return 2;

    HiveRegistry registry(args[2]);
    QString error;
    if (!registry.load(&error)) {
        std::fprintf(stderr, "registry: %s\n", qPrintable(error));
        return 2;
    }
    const QString config = LinuxDialupDirectory::defaultConfigDir();
    const QString dos = config + QStringLiteral("/dosdevices");
    const QString noTtyS = config + QStringLiteral("/no-ttyS");
    LinuxSerialPorts ports{ComPortMap(dos, noTtyS)};
    LinuxDialupDirectory directory{config, ComPortMap(dos, noTtyS)};
    CycleTime time;
    FakeMessenger messenger;
    RecordingShell desktop;
    FakeSoundPlayer ring;
    FakeSoundPlayer callRing;
    FakeMedia player;
    ClientProgram program(registry, messenger, desktop, ServicePlayers{&ring, &callRing, &player},
                          ProgramAdapters{nullptr, &directory, &ports, nullptr, &time});
    StopSignals stopSignals({SIGTERM, SIGHUP, SIGINT});
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app,
                     [&program](int signal) { program.EndOnSignal(signal); });
    if (!program.Start(programDir, ServicePorts{0, 0, quint16(args[3].toUInt()),
                                                quint16(args[4].toUInt()), 0, 0}))
        return 3;
    program.FinishStart();
    std::printf("ports %u %u\n", program.services().recordPort(), program.services().streamPort());
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(buffer, int(got)).contains("go")) {
            input.setEnabled(false);
            QTimer::singleShot(0, &app, [&] { program.client().connForm()->OKBtn->click(); });
        }
    });
    QTimer online;
    if (disconnectOnline) {
        online.setInterval(20);
        QObject::connect(&online, &QTimer::timeout, &app, [&] {
            if (!program.line().ServerUp())
                return;
            online.stop();
            program.client().connForm()->DisconnectAll();
        });
        online.start();
    }
    return app.exec();
}
