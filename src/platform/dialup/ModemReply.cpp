/*
 * Turns one line from the modem into a ModemReply. The line is trimmed and upper-cased, then
 * matched against the word results, then against the single-digit numeric codes 0 to 8; any other
 * line is Other with no error.
 */
#include "platform/dialup/ModemReply.h"

#include "platform/dialup/DialupLink.h"

ModemReply ModemReply::classify(const QByteArray& raw) {
    // A line such as " connect 57600\r" becomes "CONNECT 57600" and so counts as Connect, whatever
    // the case or the speed text.
    const QByteArray line = raw.trimmed().toUpper();
    if (line == "OK")
        return {Ok, 0};
    if (line == "CONNECT" || line.startsWith("CONNECT "))
        return {Connect, 0};
    if (line == "RING")
        return {Ring, 0};
    static const struct {
        const char* text;
        int error;
    } failures[] = {
        {"BUSY", DialupError::Busy},
        {"NO DIALTONE", DialupError::NoDialtone},
        {"NO DIAL TONE", DialupError::NoDialtone},
        {"NO ANSWER", DialupError::NoAnswer},
        {"NO CARRIER", DialupError::NoCarrier},
        {"ERROR", DialupError::Hardware},
        {"DELAYED", DialupError::Delayed},
        {"BLACKLISTED", DialupError::Blacklisted},
    };
    for (const auto& f : failures)
        if (line == f.text)
            return {Failure, f.error};
    // The numeric results every Hayes modem shares. Higher numbers differ from maker to maker
    // (most are CONNECT at some speed), so they are not guessed at.
    static const ModemReply numeric[] = {
        {Ok, 0},
        {Connect, 0},
        {Ring, 0},
        {Failure, DialupError::NoCarrier},
        {Failure, DialupError::Hardware},
        {Connect, 0}, // CONNECT 1200
        {Failure, DialupError::NoDialtone},
        {Failure, DialupError::Busy},
        {Failure, DialupError::NoAnswer},
    };
    // The digit is the index into numeric: "3" gives Failure with NoCarrier, while "9" or "10"
    // fall through to Other.
    if (line.size() == 1 && line[0] >= '0' && line[0] <= '8')
        return numeric[line[0] - '0'];
    return {Other, 0};
}
