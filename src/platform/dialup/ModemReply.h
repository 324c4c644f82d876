#pragma once

#include <QByteArray>

// A line from the modem read as a Hayes result code (verbose form).
struct ModemReply {
    enum Kind { Other, Ok, Connect, Ring, Failure };
    Kind kind = Other;
    int error = 0; // the dial-up error of a Failure

    static ModemReply classify(const QByteArray& line);
};
