#include "PtyLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

PtyLine::PtyLine(QObject* parent) : QObject(parent) {}

PtyLine::~PtyLine() {
    close();
}

bool PtyLine::open(QString* error) {
    int slave = -1;
    char name[128] = {};
    if (::openpty(&Master, &slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Raw on both sides before anyone writes: setting it up later would discard what arrived.
    for (const int fd : {Master, slave}) {
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
    ::fcntl(Master, F_SETFD, FD_CLOEXEC);
    ::close(slave);
    SlavePath = QString::fromLocal8Bit(name);
    Inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Inotify < 0 || ::inotify_add_watch(Inotify, name, IN_OPEN | IN_CLOSE) < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    OpenCloseNotifier = std::make_unique<QSocketNotifier>(Inotify, QSocketNotifier::Read);
    connect(OpenCloseNotifier.get(), &QSocketNotifier::activated, this,
            &PtyLine::readOpensAndCloses);
    Notifier = std::make_unique<QSocketNotifier>(Master, QSocketNotifier::Read);
    Notifier->setEnabled(false);
    connect(Notifier.get(), &QSocketNotifier::activated, this, &PtyLine::readMaster);
    return true;
}

void PtyLine::readOpensAndCloses() {
    alignas(inotify_event) char buf[4096];
    int holders = Holders;
    for (;;) {
        const ssize_t n = ::read(Inotify, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
            if (event->mask & IN_OPEN)
                ++holders;
            if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE))
                holders = qMax(0, holders - 1);
            // A close and a new open in one batch: the line did drop in between.
            if (holders == 0 && Holders > 0)
                setHolders(0);
            else if (holders > 0 && Holders == 0)
                setHolders(holders);
            Holders = holders;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
}

void PtyLine::setHolders(int n) {
    if (n == 0) {
        // What the last holder wrote before closing still reaches the modem first (a serial
        // port, too, sends its output before it closes).
        if (Notifier && Notifier->isEnabled())
            readMaster();
        if (Notifier)
            Notifier->setEnabled(false);
        Holders = 0;
        Q_EMIT closed();
        return;
    }
    Holders = n;
    if (Notifier)
        Notifier->setEnabled(true);
    Q_EMIT opened();
}

void PtyLine::readMaster() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(Master, buf, sizeof buf);
        if (n > 0) {
            Q_EMIT received(QByteArray(buf, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // EIO: the last holder of the slave closed it; its close event follows.
        Notifier->setEnabled(false);
        return;
    }
}

void PtyLine::write(const QByteArray& bytes) {
    if (Master < 0 || Holders == 0)
        return; // a modem talks to no one while the line is down
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(Master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return; // a full line loses output, as a real one would
    }
}

bool PtyLine::reopen(QString* error) {
    close();
    Holders = 0;
    return open(error);
}

void PtyLine::close() {
    OpenCloseNotifier.reset();
    if (Inotify >= 0)
        ::close(Inotify);
    Inotify = -1;
    Notifier.reset();
    if (Master >= 0)
        ::close(Master);
    Master = -1;
}
