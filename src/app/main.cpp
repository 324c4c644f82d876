#include "CommandLine.h"
#include "ListCommand.h"
#include "OpenRegistry.h"

#include "line/forms/TConnForm.h"
#include "platform/audio/AudioModule.h"
#include "platform/credentials/KeyringModule.h"
#include "platform/dialup/LineCheck.h"
#include "platform/registry/Registry.h"
#include "platform/shell/DesktopNotifier.h"
#include "platform/shell/DesktopShell.h"
#include "platform/shell/SingleInstance.h"
#include "platform/shell/StopSignals.h"
#include "platform/shell/TrayWatch.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/TClientForm.h"
#include "shell/startup/ProgramFolders.h"
#include "ui/AppMessageBox.h"
#include "ui/Artwork.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcessEnvironment>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// For the start-up benchmark: the memory the process has used so far, from the kernel.
void printMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM") || line.startsWith("VmRSS"))
            std::fprintf(stderr, "nirvo: %s\n", line.simplified().constData());
}

void endForBenchmark() {
    printMemory();
    std::_Exit(0); // ends at once, as the program always does
}

class ExitAfterPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, endForBenchmark);
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int main(int argc, char** argv) {
    // The line check runs without windows, on a machine without a display too.
    if (argc >= 2 && qstrcmp(argv[1], "--check-line") == 0) {
        QCoreApplication check(argc, argv);
        return LineCheck::runCommandLine(QCoreApplication::arguments().mid(2));
    }

    // Answered before QApplication exists, so they need no display and touch no device.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments += QString::fromLocal8Bit(argv[i]);

    // The list only reads the message store: no display, and a running program is left alone.
    if (argc >= 2 && qstrcmp(argv[1], "--list") == 0) {
        QCoreApplication list(argc, argv);
        const ProgramFolders folders = ProgramFolders::locate(
            QCoreApplication::applicationDirPath(), QProcessEnvironment::systemEnvironment());
        const ListCommand::Answer answer =
            ListCommand::run(arguments.mid(2), folders.workDir() + QStringLiteral("/dat"));
        std::fputs(answer.out.toUtf8().constData(), stdout);
        std::fputs(answer.err.toLocal8Bit().constData(), stderr);
        return answer.exitStatus;
    }
    if (const std::optional<CommandLineAnswer> answer =
            AnswerCommandLine(arguments, QStringLiteral(NIRVO_VERSION))) {
        std::fputs(answer->out.toLocal8Bit().constData(), stdout);
        std::fputs(answer->err.toLocal8Bit().constData(), stderr);
        return answer->exitStatus;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nirvo"));
    // No display name: the toolkit would add it to every caption ("Properties — Nirvo").
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.nirvo"));
    // Every window carries the program's picture: the installed icon (drawn as SVG) where the
    // desktop's theme has it, else the built-in rendering, at the size it was drawn (the window
    // system scales it; scaling it here would cost every start).
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("com.example.nirvo"),
                         Artwork::icon(QStringLiteral("about"), QSize(96, 96))));
    // The program lives in the tray: hiding or closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start hands over to the running program and ends; a port taken by some other
    // program is still found, and told, by the start below.
    SingleInstance instance(
        SingleInstance::defaultFolder(QProcessEnvironment::systemEnvironment()));
    if (instance.claim() == SingleInstance::Claim::Handed)
        return 0;

    QString error;
    // Every dat/ path is relative to the working folder: the program folder, or the user's own
    // folder when the program runs from an installation.
    const ProgramFolders folders = ProgramFolders::locate(QCoreApplication::applicationDirPath(),
                                                          QProcessEnvironment::systemEnvironment());
    if (!folders.prepare(&error) || !QDir::setCurrent(folders.workDir())) {
        if (error.isEmpty())
            error = QStringLiteral("cannot enter the folder ") + folders.workDir();
        std::fprintf(stderr, "nirvo: %s\n", qPrintable(error));
        ShowAppMessage(QStringLiteral("File error"), error, mkError, mbOK);
        return 1;
    }
    AudioModule::setFile(folders.audioModule());
    KeyringModule::setFile(folders.keyringModule());

    std::unique_ptr<Registry> registry = openRegistry(&error);
    if (!registry) {
        std::fprintf(stderr, "nirvo: cannot open the settings: %s\n", qPrintable(error));
        ShowAppMessage(QStringLiteral("Configuration Error"), error, mkError, mbOK);
        return 1;
    }
    WidgetMessenger messenger;
    DesktopShell shell;
    ClientProgram program(*registry, messenger, shell);
    StopSignals stopSignals({SIGTERM, SIGHUP, SIGINT});
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app,
                     [&program](int signal) { program.EndOnSignal(signal); });
    if (!program.Start(folders.workDir())) {
        std::fprintf(stderr, "nirvo: start-up failed, see the message shown\n");
        return 1;
    }
    QObject::connect(&instance, &SingleInstance::activationRequested, &app,
                     [&program] { program.client().ComeForward(); });
    // The desktop's services are reached with the rest of the start.
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<TrayWatch> trayWatch;
    const QByteArray benchmark = qgetenv("NIRVO_QUIT_AFTER_START");
    program.Started = [&] {
        notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus());
        program.services().setNotifier(notifier.get());
        trayWatch = std::make_unique<TrayWatch>();
        QObject::connect(trayWatch.get(), &TrayWatch::hostAppeared, &app,
                         [&program] { program.client().TrayHostAppeared(); });
        // For the start-up benchmark: end once the whole program is there.
        if (benchmark == "whole")
            endForBenchmark();
    };
    // For the start-up benchmark: end as soon as the connection dialog has been painted.
    if (!benchmark.isEmpty() && benchmark != "whole")
        program.client().connForm()->installEventFilter(new ExitAfterPaint(&app));
    return app.exec();
}
