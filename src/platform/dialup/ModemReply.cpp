#include "platform/dialup/ModemReply.h"

#include "platform/dialup/DialupLink.h"

ModemReply ModemReply::classify(const QByteArray& raw) {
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
        {"DELAYED", DialupError::Busy},
        {"BLACKLISTED", DialupError::Busy},
    };
    for (const auto& f : failures)
        if (line == f.text)
            return {Failure, f.error};
    return {Other, 0};
}
