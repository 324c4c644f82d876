#pragma once

#include "support/TestPaths.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTest>

// The modem simulator (tools/modemsim) run as a child process for one test: a Hayes modem on a
// pseudo-terminal reached as COM<port> through <configDir>/nirvo/dosdevices/com<port>. `script`
// is the far end per dialled number, one "<dial string> <outcome> [delay ms]" line each
// (outcomes CONNECT, BUSY, NO DIALTONE, NO CARRIER, NO ANSWER, SILENT; "*" for any other
// number); extra arguments such as "--pause-ms 10", "--mute" or "--garbage" go to the simulator.
// The simulator logs every command it receives; log() reads it back.
// A test binary that uses this needs `add_dependencies(<test> modemsim)`.
class ModemSimProcess {
public:
    ModemSimProcess(const QString& configDir, int port, const QString& script = {},
                    const QStringList& args = {})
        : Dir(configDir + QStringLiteral("/nirvo")), Port(port) {
        QDir().mkpath(Dir + QStringLiteral("/dosdevices"));
        QFile::remove(logPath()); // the log of this modem only
        QStringList all = {QStringLiteral("--link"), linkPath(), QStringLiteral("--log"),
                           logPath()};
        if (!script.isNull()) {
            const QString scriptPath = Dir + QStringLiteral("/modemsim-com%1.script").arg(port);
            QFile f(scriptPath);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(script.toUtf8());
            all << QStringLiteral("--script") << scriptPath;
        }
        Process.setProgram(program());
        Process.setArguments(all + args);
        Process.start();
    }
    ~ModemSimProcess() {
        if (Process.state() != QProcess::NotRunning) {
            Process.write("quit\n");
            if (!Process.waitForFinished(2000)) {
                Process.kill();
                Process.waitForFinished(2000);
            }
        }
    }
    ModemSimProcess(const ModemSimProcess&) = delete;
    ModemSimProcess& operator=(const ModemSimProcess&) = delete;

    static QString program() {
        return TestPaths::binaryDir() + QStringLiteral("/tools/modemsim/modemsim");
    }

    // True once the modem's line exists and its link is made.
    bool started(int ms = 5000) {
        if (!Process.waitForStarted(ms))
            return false;
        return QTest::qWaitFor(
            [&] {
                Out += Process.readAllStandardOutput();
                return Out.contains("ready ");
            },
            ms);
    }
    QString linkPath() const { return Dir + QStringLiteral("/dosdevices/com%1").arg(Port); }
    QString logPath() const { return Dir + QStringLiteral("/modemsim-com%1.log").arg(Port); }

    // Every line of the log: the commands as received, and events starting with "-- ".
    QStringList log() const {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QStringList commands() const {
        QStringList out;
        for (const QString& l : log())
            if (!l.startsWith(QStringLiteral("-- ")))
                out.append(l);
        return out;
    }
    bool waitForLog(const QString& line, int ms = 5000) const {
        return QTest::qWaitFor([&] { return log().contains(line); }, ms);
    }

    // The far end hangs up (the modem reports NO CARRIER).
    void hangUpFarEnd() { control("hangup"); }
    // The modem disappears: its line closes under the program and its link goes.
    bool vanish() {
        control("vanish");
        return QTest::qWaitFor(
            [&] {
                Out += Process.readAllStandardOutput();
                return Out.contains("vanished");
            },
            2000);
    }
    bool running() const { return Process.state() == QProcess::Running; }

private:
    void control(const char* command) {
        Process.write(QByteArray(command) + '\n');
        Process.waitForBytesWritten(1000);
    }

    QString Dir;
    int Port;
    QProcess Process;
    QByteArray Out;
};
