#include "CommandLine.h"
#include "ExportCommand.h"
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
#include "platform/tray/StatusNotifierItem.h"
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

// Qt ends a program it cannot open a display for with a fatal message and an abort, after a
// screenful on its plugins. The user learns in one line what is missing; what the platform says
// on a start that works is passed on once the display is open. The handler is a plain function,
// so what it holds for that moment lives here.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage>* heldMessages = nullptr;
QtMessageHandler previousHandler = nullptr;

void displayStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        if (display.isEmpty() && wayland.isEmpty())
            std::fputs("nirvo: a desktop session is needed, and there is none here (neither "
                       "DISPLAY nor WAYLAND_DISPLAY is set)\n",
                       stderr);
        else
            std::fprintf(stderr,
                         "nirvo: a desktop session is needed, and the display %s cannot "
                         "be opened\n",
                         (display.isEmpty() ? wayland : display).constData());
        std::_Exit(1);
    }
    if (heldMessages && type != QtFatalMsg) {
        heldMessages->append({type, QByteArray(context.category), text});
        return;
    }
    previousHandler(type, context, text);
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
    // So does the export, beside a running program: it only reads the message folders.
    if (argc >= 2 && qstrcmp(argv[1], "--export") == 0) {
        QCoreApplication exporter(argc, argv);
        const ProgramFolders folders = ProgramFolders::locate(
            QCoreApplication::applicationDirPath(), QProcessEnvironment::systemEnvironment());
        QString out, err;
        const int status = RunExportCommand(QCoreApplication::arguments().mid(2),
                                            folders.workDir() + QStringLiteral("/dat"), out, err);
        std::fputs(out.toLocal8Bit().constData(), stdout);
        std::fputs(err.toLocal8Bit().constData(), stderr);
        return status;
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

    QList<HeldMessage> held;
    heldMessages = &held;
    previousHandler = qInstallMessageHandler(displayStartHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    heldMessages = nullptr;
    for (const HeldMessage& message : std::as_const(held))
        previousHandler(message.type,
                        QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
                        message.text);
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
        SingleInstance::defaultFolders(QProcessEnvironment::systemEnvironment()));
    if (instance.claim() == SingleInstance::Claim::Handed)
        return 0;
    // A later start may ask while a box of this start is up: the box comes forward at once, the
    // program's own window once the start is through.
    ClientProgram* started = nullptr;
    bool askedEarly = false;
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->raise();
            box->activateWindow();
        }
        if (!started)
            askedEarly = true;
        else if (!QApplication::activeModalWidget())
            started->client().ComeForward();
    });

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
    // In the tray from the start: StatusNotifierItem hosts get the item whenever their watcher
    // runs, and an XEmbed tray the toolkit's icon while none does.
    StatusNotifierItem trayItem(QDBusConnection::sessionBus(), QStringLiteral("nirvo"),
                                QStringLiteral("Nirvo"));
    program.client().setTrayItem(&trayItem);
    StopSignals stopSignals({SIGTERM, SIGHUP, SIGINT});
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app,
                     [&program](int signal) { program.EndOnSignal(signal); });
    if (!program.Start(folders.workDir())) {
        std::fprintf(stderr, "nirvo: start-up failed, see the message shown\n");
        return 1;
    }
    started = &program;
    if (askedEarly)
        program.client().ComeForward();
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
        QObject::connect(trayWatch.get(), &TrayWatch::hostGone, &app,
                         [&program] { program.client().TrayHostGone(); });
        // For the start-up benchmark: end once the whole program is there.
        if (benchmark == "whole")
            endForBenchmark();
    };
    // For the start-up benchmark: end as soon as the connection dialog has been painted.
    if (!benchmark.isEmpty() && benchmark != "whole")
        program.client().connForm()->installEventFilter(new ExitAfterPaint(&app));
    return app.exec();
}
