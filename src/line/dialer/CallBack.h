#pragma once

#include <QString>
#include <functional>

class AppMessenger;
class SerialPorts;
class TimeSource;

// Calls a caller back as an assisted call: the modem on the home line dials the number as a
// voice call (the dial string ends with ';', so the modem goes back to commands instead of
// waiting for a carrier), the user picks up the handset, and the modem hangs itself off the line
// once the user says so or the time is up; the handset keeps the call. Only while the line is
// free: online it carries the internet call.
class CallBack {
public:
    static constexpr int PickUpTimeoutMs = 60000;

    enum class Outcome { Dialled, NoNumber, NoModem, PortError, DialError };

    CallBack(SerialPorts& ports, AppMessenger& messenger, TimeSource& time);

    // What the modem dials for `number`: the outside-line prefix and a pause when there is one,
    // then the number's digits (with * and #; blanks, dashes, brackets and a leading + dropped),
    // then ';'. Empty when the number has no digit.
    static QString DialString(const QString& number, const QString& outsideLine);

    // Dials `number` through COM`comPort` (0: no modem known). `waitForUser` runs while the call
    // is being made and returns when the user has picked up or the time (in ms, from the time
    // source) is up; the modem hangs up after it.
    Outcome Call(const QString& number, int comPort, const QString& outsideLine,
                 const std::function<void(int timeoutMs)>& waitForUser);

    // The text for an outcome that is not Dialled, for the user.
    static QString Explain(Outcome outcome, int comPort);

private:
    SerialPorts& Ports;
    AppMessenger& Messenger;
    TimeSource& Time;
};
