/*
 * Polls the descriptor once without waiting; a negative descriptor gives false.
 */
#include "platform/net/SocketInput.h"

#include <poll.h>

bool SocketInput::waiting(qintptr descriptor) {
    if (descriptor < 0)
        return false;
    pollfd entry{int(descriptor), POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}
