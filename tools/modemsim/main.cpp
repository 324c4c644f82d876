/*
 * Runs the modem simulator. It reads the options, loads the script, builds the modem and opens a
 * pseudo-terminal for it, with an optional symbolic link to its slave. The modem and the line are
 * wired together through signals: bytes from the line go to the modem, its output goes to the
 * line, and closing the line hangs up. With --answer, a far-end program is started on each CONNECT
 * and the call's bytes are relayed to it. Standard input carries control commands. "ready <path>"
 * is printed only once the line and link exist, and the link is removed when the event loop ends.
 */
#include "AnsweringLine.h"
#include "HayesModem.h"
#include "ModemScript.h"
#include "PtyLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {
// Standard-input commands: "hangup" (the far end hangs up), "vanish" (the modem disappears:
// its line closes and its link goes), "quit".
// False at the end of the input (the demo runs the simulator with none).
bool readControl(QCoreApplication& app, HayesModem& modem, PtyLine& line, const QString& link,
                 const std::function<void()>& dropCarrier) {
    // The buffer is static so that a command split across several reads is kept until its newline
    // arrives. Each notifier activation does one read.
    static QByteArray buffer;
    char buf[512];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // End of input or a read error returns false, and the caller then disables the notifier. A
    // notifier left enabled at end of file would keep firing.
    if (n <= 0)
        return false;
    buffer.append(buf, n);
    qsizetype at;
    while ((at = buffer.indexOf('\n')) >= 0) {
        const QByteArray command = buffer.left(at).trimmed();
        buffer.remove(0, at + 1);
        const bool inCall = modem.mode() == HayesModem::Mode::Online ||
                            modem.mode() == HayesModem::Mode::OnlineCommand;
        // With an answering program and a call up, "hangup" goes through dropCarrier so that the
        // line is also replaced. Otherwise only the modem is told.
        if (command == "hangup" && dropCarrier && inCall) {
            dropCarrier();
        } else if (command == "hangup") {
            modem.remoteHangUp();
        } else if (command == "vanish") {
            // The modem object stays alive, but its line and link are gone. "vanished" is printed
            // so a controller can see the step has taken effect.
            line.close();
            QFile::remove(link);
            std::printf("vanished\n");
            std::fflush(stdout);
        } else if (command == "quit") {
            app.quit();
        }
    }
    // An unterminated run longer than 4096 bytes is thrown away so the buffer cannot grow without
    // bound.
    if (buffer.size() > 4096)
        buffer.clear();
    return true;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A Hayes-compatible modem on a pseudo-terminal. The far end of each dialled number is "
        "played from a script of lines \"<dial string> <CONNECT|BUSY|NO DIALTONE|NO CARRIER|"
        "NO ANSWER|SILENT> [delay ms]\" (\"*\" for any other number). Every command received "
        "is appended to the log. Standard input takes \"hangup\", \"vanish\" and \"quit\"."));
    parser.addHelpOption();
    // Every option built here takes a value, and its default is used when the option is absent.
    const auto opt = [&](const char* name, const char* help, const char* def) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help),
                             QStringLiteral("value"), QString::fromLatin1(def));
        parser.addOption(o);
        return o;
    };
    const auto link =
        opt("link", "symbolic link made to the modem's line (e.g. dosdevices/com3)", "");
    const auto log = opt("log", "file every received command is appended to", "");
    const auto script = opt("script", "file of per-number outcomes", "");
    const auto pause = opt("pause-ms", "real milliseconds for one second of \",\" pause", "1000");
    const auto guard = opt("guard-ms", "guard time of the +++ escape in milliseconds", "1000");
    const auto profile =
        opt("profile",
            "stored profile every reset applies, e.g. V0 (numeric results) or Q1 (quiet)", "");
    const auto answer =
        opt("answer",
            "program (run with /bin/sh) that answers every call: after CONNECT the line's bytes "
            "go to its standard input, a pseudo-terminal, and its answers come back",
            "");
    const auto answerLog = opt("answer-log", "file the answering program's output goes to", "");
    QCommandLineOption pulseOnly(QStringLiteral("pulse-only"),
                                 QStringLiteral("the exchange hears only pulse dialling (ATDP)"));
    parser.addOption(pulseOnly);
    QCommandLineOption mute(QStringLiteral("mute"), QStringLiteral("never answer anything"));
    QCommandLineOption garbage(QStringLiteral("garbage"),
                               QStringLiteral("answer every command with noise"));
    parser.addOption(mute);
    parser.addOption(garbage);
    parser.process(app);

    // Without a script file, every number connects after 100 ms.
    QString scriptText = QStringLiteral("* CONNECT 100\n");
    if (!parser.value(script).isEmpty()) {
        QFile f(parser.value(script));
        // A script larger than 1 MiB is refused, the same as an unreadable one.
        if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024) {
            std::fprintf(stderr, "modemsim: cannot read the script\n");
            return 2;
        }
        scriptText = QString::fromUtf8(f.readAll());
    }
    QString error;
    const auto parsed = ModemScript::parse(scriptText, &error);
    if (!parsed) {
        std::fprintf(stderr, "modemsim: %s\n", qPrintable(error));
        return 2;
    }
    QFile logFile(parser.value(log));
    // The log file is opened only when --log is given. The log handlers below check isOpen, so
    // without --log they write nothing.
    if (!parser.value(log).isEmpty() && !logFile.open(QIODevice::Append | QIODevice::Text)) {
        std::fprintf(stderr, "modemsim: cannot open the log\n");
        return 2;
    }

    HayesModem::Options options;
    // toInt gives 0 for text it cannot read, and qMax raises negative values to 0.
    options.msPerPauseSecond = qMax(0, parser.value(pause).toInt());
    options.guardMs = qMax(0, parser.value(guard).toInt());
    options.mute = parser.isSet(mute);
    options.garbage = parser.isSet(garbage);
    options.profile = parser.value(profile).toLatin1();
    options.pulseOnly = parser.isSet(pulseOnly);
    HayesModem modem(*parsed, options);
    PtyLine line;
    if (!line.open(&error)) {
        std::fprintf(stderr, "modemsim: no pseudo-terminal: %s\n", qPrintable(error));
        return 1;
    }
    const QString linkPath = parser.value(link);
    if (!linkPath.isEmpty()) {
        // Any existing file at the link path is removed first, because QFile::link does not
        // replace one.
        QFile::remove(linkPath);
        if (!QFile::link(line.slavePath(), linkPath)) {
            std::fprintf(stderr, "modemsim: cannot make the link %s\n", qPrintable(linkPath));
            return 2;
        }
    }
    QObject::connect(&modem, &HayesModem::send, &line, &PtyLine::write);
    QObject::connect(&line, &PtyLine::received, &modem, &HayesModem::receive);
    QObject::connect(&line, &PtyLine::closed, &modem, &HayesModem::lineClosed);
    QObject::connect(&modem, &HayesModem::logLine, &app, [&](const QString& text) {
        if (logFile.isOpen()) {
            logFile.write(text.toUtf8() + '\n');
            logFile.flush();
        }
    });
    const auto logEvent = [&](const QString& text) {
        if (logFile.isOpen()) {
            logFile.write(text.toUtf8() + '\n');
            logFile.flush();
        }
    };

    // The far end answers with a program of its own: the call's bytes are relayed to it. When it
    // hangs up, the modem reports NO CARRIER and drops the carrier, which on a pseudo-terminal
    // means a new line: whoever held the old one sees it hang up.
    std::unique_ptr<AnsweringLine> farEnd;
    // dropCarrier stays empty without --answer. readControl tests it before use.
    std::function<void()> dropCarrier;
    if (!parser.value(answer).isEmpty()) {
        farEnd = std::make_unique<AnsweringLine>(parser.value(answer), parser.value(answerLog));
        // The modem hangs up first, so its result still goes to the caller on the old line. Then
        // the far end is hung up and the line is replaced, so that whoever held the old slave sees
        // it hang up. The link is then pointed at the new slave path.
        dropCarrier = [&] {
            modem.remoteHangUp();
            farEnd->hangUp();
            QString why;
            if (!line.reopen(&why)) {
                std::fprintf(stderr, "modemsim: no new line: %s\n", qPrintable(why));
                app.exit(1);
                return;
            }
            if (!linkPath.isEmpty()) {
                QFile::remove(linkPath);
                QFile::link(line.slavePath(), linkPath);
            }
            logEvent(QStringLiteral("-- carrier dropped"));
        };
        // When the call ends, the far-end program is stopped. On CONNECT, the program is started
        // to answer.
        QObject::connect(&modem, &HayesModem::callChanged, farEnd.get(), [&](bool up) {
            if (!up) {
                if (farEnd->active())
                    logEvent(QStringLiteral("-- far end line hung up"));
                farEnd->hangUp();
                return;
            }
            QString why;
            if (farEnd->answer(&why)) {
                logEvent(QStringLiteral("-- far end answered"));
                return;
            }
            logEvent(QStringLiteral("-- far end did not answer: ") + why);
            // The hang-up is posted to the event loop rather than called directly, because this
            // handler runs inside the modem's own callChanged emission.
            QTimer::singleShot(0, &modem, [&] { modem.remoteHangUp(); });
        });
        QObject::connect(&modem, &HayesModem::data, farEnd.get(), &AnsweringLine::send);
        QObject::connect(farEnd.get(), &AnsweringLine::received, &line, &PtyLine::write);
        // The program ending is treated as the far end's carrier going away. The modem reacts only
        // after carrierLossMs; for example, S10 = 14 gives 14 × 100 = 1400 ms.
        QObject::connect(farEnd.get(), &AnsweringLine::farEndGone, &modem, [&] {
            logEvent(QStringLiteral("-- far end program ended"));
            // A modem notices a lost carrier only after its S10 delay.
            QTimer::singleShot(modem.carrierLossMs(), &modem, [&] {
                // The call may already have ended during the wait, for instance by the caller
                // hanging up. In that case nothing is dropped.
                if (modem.mode() == HayesModem::Mode::Online ||
                    modem.mode() == HayesModem::Mode::OnlineCommand)
                    dropCarrier();
            });
        });
    }

    QSocketNotifier control(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&control, &QSocketNotifier::activated, &app, [&] {
        if (!readControl(app, modem, line, linkPath, dropCarrier))
            control.setEnabled(false);
    });

    // A controller can wait for this line before opening the slave path.
    std::printf("ready %s\n", qPrintable(line.slavePath()));
    std::fflush(stdout);
    const int rc = app.exec();
    // The link is removed only when the event loop returns. The exit code is passed on, including
    // the 1 set when a new line could not be opened.
    if (!linkPath.isEmpty())
        QFile::remove(linkPath);
    return rc;
}
