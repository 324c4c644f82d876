#include "platform/dialup/ModemPort.h"

#include "platform/dialup/DialupLink.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
speed_t baud(int speed) {
    switch (speed) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    default:
        return B115200;
    }
}

// The names UUCP-style lockers give a device: pppd and minicom use the device's own name
// (LCK..ttyS0), Qt's serial port the path below /dev with "/" made "_" (LCK..pts_3), or the
// whole path so for a device outside /dev.
QStringList lockNames(const QString& path) {
    QStringList names;
    const auto add = [&](QString p) {
        if (p.startsWith(QStringLiteral("/dev/")))
            p = p.mid(5);
        names.append(QStringLiteral("LCK..") + QFileInfo(p).fileName());
        names.append(QStringLiteral("LCK..") + QString(p).replace(QLatin1Char('/'), '_'));
    };
    add(path);
    const QString real = QFileInfo(path).canonicalFilePath();
    if (!real.isEmpty() && real != path)
        add(real);
    names.removeDuplicates();
    return names;
}
} // namespace

ModemPort::ModemPort(QObject* parent) : QObject(parent) {}

ModemPort::~ModemPort() {
    close();
}

bool ModemPort::lockedByOtherProgram(const QString& path, const QString& lockDir) {
    for (const QString& name : lockNames(path)) {
        QFile lock(lockDir + QLatin1Char('/') + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = lock.read(64);
        pid_t pid = 0;
        if (head.size() == 4 && !head.contains('\n')) {
            std::memcpy(&pid, head.constData(), sizeof pid); // the old binary form
        } else {
            pid = pid_t(head.trimmed().split('\n').value(0).trimmed().toInt());
        }
        if (pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid, 0) == 0 || errno == EPERM)
            return true; // a stale lock of a dead process does not count
    }
    return false;
}

int ModemPort::open(const QString& path, int speed, QString* detail) {
    close();
    const auto failWith = [&](int code, const QString& why) {
        if (detail)
            *detail = why;
        return code;
    };
    if (path.isEmpty() || !QFileInfo::exists(path))
        return failWith(DialupError::NoSuchDevice, QStringLiteral("%1 does not exist").arg(path));
    if (lockedByOtherProgram(path, QStringLiteral("/var/lock")))
        return failWith(DialupError::PortInUse, QStringLiteral("%1 is locked").arg(path));
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        const QString why = QString::fromLocal8Bit(std::strerror(e));
        if (e == ENOENT || e == ENXIO || e == ENODEV || e == ENOTDIR)
            return failWith(DialupError::NoSuchDevice, why);
        return failWith(DialupError::PortInUse, why); // EBUSY, EACCES: held or not ours to use
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return failWith(DialupError::NoSuchDevice,
                        QStringLiteral("%1 is not a terminal").arg(path));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return failWith(DialupError::PortInUse, QStringLiteral("%1 is in use").arg(path));
    }
    ::ioctl(fd, TIOCEXCL);
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        // Carrier is not needed to talk to the modem; closing drops DTR so the modem hangs up.
        tio.c_cflag |= CLOCAL | CREAD | HUPCL;
        ::cfsetispeed(&tio, baud(speed));
        ::cfsetospeed(&tio, baud(speed));
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    int dtr = TIOCM_DTR; // fails harmlessly on a pseudo-terminal
    ::ioctl(fd, TIOCMBIS, &dtr);
    // What the modem said to an earlier writer (echoes of reset commands) is not an answer to
    // us. Only input: on a pseudo-terminal, flushing output would also discard what an earlier
    // holder wrote that the modem has not read yet.
    ::tcflush(fd, TCIFLUSH);
    Fd = fd;
    ++Opens;
    Pending.clear();
    Overlong = false;
    Notifier = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
    connect(Notifier.get(), &QSocketNotifier::activated, this, &ModemPort::readAvailable);
    return 0;
}

bool ModemPort::write(const QByteArray& bytes) {
    if (Fd < 0)
        return false;
    QDeadlineTimer deadline(1000);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(Fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd p{Fd, POLLOUT, 0};
        const int left = int(deadline.remainingTime());
        if (left <= 0 || ::poll(&p, 1, left) <= 0 || (p.revents & (POLLERR | POLLHUP)))
            return false;
    }
    return true;
}

void ModemPort::readAvailable() {
    char buf[512];
    const quint64 opened = Opens;
    for (;;) {
        const ssize_t n = ::read(Fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // The device went away (EIO) or hung up: stop listening before anything else, or
            // the notifier fires without end.
            Notifier.reset();
            Q_EMIT failed();
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\r' || c == '\n') {
                if (!Overlong && !Pending.isEmpty()) {
                    const QByteArray line = Pending;
                    Pending.clear();
                    Q_EMIT lineReceived(line);
                    if (Fd < 0 || !Notifier || Opens != opened)
                        return; // the listener closed (or re-opened) the port
                }
                Pending.clear();
                Overlong = false;
            } else if (Pending.size() < MaxLine) {
                Pending.append(c);
            } else {
                Overlong = true; // no modem reply is this long: the whole line is noise
            }
        }
    }
}

void ModemPort::stopReading() {
    Notifier.reset();
}

void ModemPort::close() {
    Notifier.reset();
    if (Fd >= 0) {
        ::ioctl(Fd, TIOCNXCL);
        ::close(Fd);
    }
    Fd = -1;
}
