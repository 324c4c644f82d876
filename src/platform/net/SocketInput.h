#pragma once

#include <QtGlobal>

// Whether the system holds something for a socket that the program has not taken yet, without
// taking it: a connection waiting to be accepted on a listening socket, or bytes (or the peer's
// close) on a connected one. Never blocks.
namespace SocketInput {

bool waiting(qintptr descriptor);

} // namespace SocketInput
