#pragma once

#include <QtGlobal>

// How a TCP connection ends. A connection the system closes because its process died normally
// ends exactly as one the program closed on purpose (an orderly FIN), so a peer that takes the
// close as "received" cannot tell a record taken from one that died with the process. Marked
// here, such a connection is reset instead unless the program closes it in order.
namespace ConnectionEnd {

// Any close of `descriptor` from now on, the process's death included, resets the connection,
// until closeInOrder() is called. False when the system refuses.
bool resetUnlessClosedInOrder(qintptr descriptor);

// The next close ends the connection in order, after what was written. False when the system
// refuses.
bool closeInOrder(qintptr descriptor);

} // namespace ConnectionEnd
