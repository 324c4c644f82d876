#pragma once

#include <QByteArray>

// A line from the modem read as a Hayes result code, in words or as the number a modem set to
// numeric results (V0) sends.
struct ModemReply {
    enum Kind { Other, Ok, Connect, Ring, Failure };
    Kind kind = Other;
    int error = 0; // the dial-up error of a Failure

    static ModemReply classify(const QByteArray& line);
};
