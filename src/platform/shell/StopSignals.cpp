/*
 * Turns the given Unix signals into stopRequested() emissions on the Qt event loop. The handler
 * writes each signal number as one byte into a socket pair, and a QSocketNotifier on the other end
 * reads it back. Only one instance at a time holds the pair.
 */
#include "platform/shell/StopSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The handler may only write a byte: it hands the signal to the event loop through this pair.
int Pair[2] = {-1, -1};
std::atomic<bool> Taken{false};

void onSignal(int signal) {
    // errno is saved and restored because write() may change it under the code the signal
    // interrupted.
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(Pair[1], &byte, 1);
    errno = saved;
}
} // namespace

StopSignals::StopSignals(std::initializer_list<int> which, QObject* parent) : QObject(parent) {
    // While another instance holds the pair this one stays inert: Notifier stays null, so its
    // destructor returns at once.
    if (Taken.exchange(true))
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, Pair) != 0) {
        Taken = false;
        return;
    }
    for (const int signal : which) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // A signal the program was started with ignored (nohup, a background job) stays so.
        struct sigaction before = {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(signal, &action, nullptr) == 0)
            Caught.append(signal);
    }
    Notifier = new QSocketNotifier(Pair[0], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &StopSignals::readPending);
}

StopSignals::~StopSignals() {
    if (!Notifier)
        return;
    for (const int signal : std::as_const(Caught))
        ::signal(signal, SIG_DFL);
    delete Notifier;
    ::close(Pair[0]);
    ::close(Pair[1]);
    Pair[0] = Pair[1] = -1;
    Taken = false;
}

void StopSignals::readPending() {
    char bytes[16];
    ssize_t n;
    // The socket is non-blocking, so the loop ends once the pair is drained instead of waiting for
    // more bytes.
    while ((n = ::read(Pair[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT stopRequested(int(bytes[i]));
}
