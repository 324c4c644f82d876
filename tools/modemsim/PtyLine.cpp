#include "PtyLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyLine::PtyLine(QObject* parent) : QObject(parent) {
    Watch.setInterval(10);
    connect(&Watch, &QTimer::timeout, this, &PtyLine::watchForOpen);
}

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
    Notifier = std::make_unique<QSocketNotifier>(Master, QSocketNotifier::Read);
    Notifier->setEnabled(false);
    connect(Notifier.get(), &QSocketNotifier::activated, this, &PtyLine::readMaster);
    Watch.start();
    return true;
}

void PtyLine::watchForOpen() {
    pollfd p{Master, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0 || (p.revents & POLLHUP))
        return;
    Watch.stop();
    PeerOpen = true;
    Notifier->setEnabled(true);
    Q_EMIT opened();
    if (p.revents & POLLIN)
        readMaster();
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
        // EIO: the last holder of the slave closed it.
        Notifier->setEnabled(false);
        if (PeerOpen) {
            PeerOpen = false;
            Q_EMIT closed();
        }
        Watch.start();
        return;
    }
}

void PtyLine::write(const QByteArray& bytes) {
    if (Master < 0 || !PeerOpen)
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

void PtyLine::close() {
    Watch.stop();
    Notifier.reset();
    if (Master >= 0)
        ::close(Master);
    Master = -1;
}
