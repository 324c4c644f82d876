/*
 * Builds a modem dial string from a caller's number and has a TDialer dial it on a serial port. It
 * maps the dialer's result text to an Outcome, and maps that Outcome to a message for the user.
 */
#include "line/dialer/CallBack.h"

#include "core/ActivityLog.h"
#include "line/dialer/TDialer.h"

CallBack::CallBack(SerialPorts& ports, AppMessenger& messenger, TimeSource& time)
    : Ports(ports), Messenger(messenger), Time(time) {}

// Keeps only digits, * and #, so the number "+31 (20) 555-12#" with outside line " 0 " gives
// "0,312055512#;". The prefix is filtered the same way.
QString CallBack::DialString(const QString& number, const QString& outsideLine) {
    QString digits;
    for (QChar c : number)
        if (c.isDigit() || c == QLatin1Char('*') || c == QLatin1Char('#'))
            digits += c;
    if (digits.isEmpty())
        return {};
    QString prefix;
    for (QChar c : outsideLine.trimmed())
        if (c.isDigit() || c == QLatin1Char('*') || c == QLatin1Char('#'))
            prefix += c;
    // The comma is the modem's pause, for the exchange to give the outside line's dial tone.
    return (prefix.isEmpty() ? QString() : prefix + QLatin1Char(',')) + digits + QLatin1Char(';');
}

CallBack::Outcome CallBack::Call(const QString& number, int comPort, const QString& outsideLine,
                                 const std::function<void(int)>& waitForUser) {
    const QString dial = DialString(number, outsideLine);
    // A number with no digit is reported before the port is checked, so NoNumber wins over
    // NoModem.
    if (dial.isEmpty())
        return Outcome::NoNumber;
    if (comPort <= 0)
        return Outcome::NoModem;
    TDialer dialer(Ports, Messenger, Time);
    dialer.Mode = mDirect;
    // comPort turns the 1-based port number into the dialer's 0-based index, and the dialer adds
    // the 1 back when it opens the port.
    dialer.ComPort = TDialer::comPort(comPort);
    dialer.DialCommand = QStringLiteral("ATDT");
    dialer.NumberToDial = dial;
    dialer.WhileDialled = waitForUser;
    WriteLog(QStringLiteral("Call back ") + number);
    QString result;
    // Confirm stays false and Mode is direct, so the dialer always sets result. Any text other
    // than the two checked below, such as "DIALERROR", becomes DialError.
    dialer.Dial(PickUpTimeoutMs, result);
    if (result == QLatin1String("OK"))
        return Outcome::Dialled;
    if (result == QLatin1String("COMOPENERROR"))
        return Outcome::PortError;
    return Outcome::DialError;
}

QString CallBack::Explain(Outcome outcome, int comPort) {
    switch (outcome) {
    case Outcome::Dialled:
        return {};
    case Outcome::NoNumber:
        return QStringLiteral("The caller's number is not known.");
    case Outcome::NoModem:
        return QStringLiteral("No modem was found on a serial port. Plug it in and start the "
                              "program again, or choose its port in the Properties.");
    case Outcome::PortError:
        return QStringLiteral("The modem's port COM%1 cannot be opened: another program may be "
                              "using it.")
            .arg(comPort);
    case Outcome::DialError:
        return QStringLiteral("Unable to dial number");
    }
    return {};
}
