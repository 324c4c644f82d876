#include "platform/net/ConnectionEnd.h"

#include <sys/socket.h>

namespace {

bool setLinger(qintptr descriptor, bool resetOnClose) {
    if (descriptor < 0)
        return false;
    // A zero linger time makes close() send a reset and drop what was not yet sent.
    const linger value{resetOnClose ? 1 : 0, 0};
    return ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0;
}

} // namespace

bool ConnectionEnd::resetUnlessClosedInOrder(qintptr descriptor) {
    return setLinger(descriptor, true);
}

bool ConnectionEnd::closeInOrder(qintptr descriptor) {
    return setLinger(descriptor, false);
}
