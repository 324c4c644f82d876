/*
 * Connects a simulated call to a shell command through a pseudo-terminal. answer() opens the pty,
 * makes both ends raw, watches the master for input, and starts the command in a new session with
 * the slave as its standard input. send() writes the caller's bytes to the master, and
 * readMaster() emits what the program writes back to its line. hangUp() closes the master and
 * passes the program to endProgram(), which first lets it exit on its own, then terminates it and
 * finally kills it. A program that exits while the master is still open is reported as farEndGone.
 */
#include "AnsweringLine.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int EndGraceMs = 3000; // a program the hang-up did not end gets this long for SIGTERM
}

AnsweringLine::AnsweringLine(QString command, QString logPath, QObject* parent)
    : QObject(parent), Command(std::move(command)), LogPath(std::move(logPath)) {}

// Unlike hangUp(), this waits synchronously, for up to EndGraceMs plus one second. Disconnecting
// first keeps the finished handler from running on an object being destroyed.
AnsweringLine::~AnsweringLine() {
    closeMaster();
    if (Program) {
        Program->disconnect(this);
        Program->terminate();
        if (!Program->waitForFinished(EndGraceMs)) {
            Program->kill();
            Program->waitForFinished(1000);
        }
    }
}

bool AnsweringLine::answer(QString* error) {
    // Answering again first hangs up any earlier call and its program.
    hangUp();
    int slave = -1;
    char name[128] = {};
    if (::openpty(&Master, &slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        Master = -1;
        return false;
    }
    // Raw mode on both ends passes bytes unchanged, with no echo or line editing. The master is
    // then made non-blocking, so readMaster can read until EAGAIN, and close-on-exec, so the
    // program never holds it open.
    for (const int fd : {Master, slave}) {
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
    ::fcntl(Master, F_SETFD, FD_CLOEXEC);
    Notifier = std::make_unique<QSocketNotifier>(Master, QSocketNotifier::Read);
    connect(Notifier.get(), &QSocketNotifier::activated, this, &AnsweringLine::readMaster);

    Program = std::make_unique<QProcess>();
    Program->setProgram(QStringLiteral("/bin/sh"));
    Program->setArguments({QStringLiteral("-c"), Command});
    if (LogPath.isEmpty()) {
        Program->setStandardOutputFile(QProcess::nullDevice());
    } else {
        Program->setStandardOutputFile(LogPath, QIODevice::Append);
    }
    Program->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program learns the slave's device name through MODEMSIM_LINE.
    env.insert(QStringLiteral("MODEMSIM_LINE"), QString::fromLocal8Bit(name));
    Program->setProcessEnvironment(env);
    // The line is the program's standard input, in a session of its own, as on a modem's port.
    Program->setChildProcessModifier([slave] {
        ::setsid();
        ::dup2(slave, STDIN_FILENO);
        ::close(slave);
    });
    QProcess* program = Program.get();
    // The comparison ignores a program that has already been replaced or handed to endProgram. The
    // process is released and deleted later because it is still emitting this signal. active()
    // limits farEndGone to an ending while the line is open.
    connect(program, &QProcess::finished, this, [this, program] {
        if (Program.get() != program)
            return;
        Program.release()->deleteLater();
        if (active()) {
            closeMaster();
            Q_EMIT farEndGone();
        }
    });
    // The parent's copy of the slave is closed once the child has its own, so that when the
    // program exits no slave descriptor is left open.
    Program->start();
    ::close(slave);
    if (!Program->waitForStarted(5000)) {
        if (error)
            *error = Program->errorString();
        // The failed process has not started, so endProgram only schedules its deletion.
        hangUp();
        return false;
    }
    return true;
}

void AnsweringLine::send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (Master >= 0 && done < bytes.size()) {
        // A partial write advances done, and the loop continues with the rest of the bytes.
        const ssize_t n = ::write(Master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return; // a full line loses data, as a real one would
    }
}

void AnsweringLine::readMaster() {
    char buf[4096];
    for (;;) {
        // The loop reads until the non-blocking master has nothing more to give.
        const ssize_t n = ::read(Master, buf, sizeof buf);
        if (n > 0) {
            Q_EMIT received(QByteArray(buf, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The answering side closed the line; its end is reported when the program ends.
        Notifier->setEnabled(false);
        // Any other result means the slave side is closed. The notifier is disabled, because a
        // closed pty keeps reporting readable and would spin.
        return;
    }
}

void AnsweringLine::closeMaster() {
    // The notifier is destroyed before the descriptor is closed, so it never watches a closed fd.
    Notifier.reset();
    if (Master >= 0)
        ::close(Master);
    Master = -1;
}

void AnsweringLine::hangUp() {
    closeMaster();
    if (Program)
        endProgram(std::move(Program));
}

void AnsweringLine::endProgram(std::unique_ptr<QProcess> owned) {
    // The lost carrier ends a pppd by itself; one that stays is asked to end, then killed.
    QProcess* program = owned.release();
    program->disconnect(this);
    // Parenting the process to the line means it is deleted with the line if it is still alive.
    program->setParent(this);
    if (program->state() == QProcess::NotRunning) {
        program->deleteLater();
        return;
    }
    connect(program, &QProcess::finished, program, &QObject::deleteLater);
    // Timeline: terminate 3 s after the hang-up, kill 3 s after that. Both timers use the program
    // as their context, so they are dropped once it finishes and is deleted.
    QTimer::singleShot(EndGraceMs, program, [program] {
        program->terminate();
        QTimer::singleShot(EndGraceMs, program, [program] { program->kill(); });
    });
}
