#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class SerialPorts;
class TimeSource;

// Resets the modem of the line: reset, dial without waiting for a dial tone, short tones. Each
// command goes straight to the device the entry dials through, with a pause after it; whether the
// device takes the command does not matter. Other serial ports are left alone: what is on them
// need not be a modem.
//
// The reset keeps the length it has always had, twelve half-second steps (once one per command
// on each of four ports): the modem gets its time to come back from ATZ, and the waits built
// around the reset (the disconnect window's countdown) still cover the dials.
class ModemReset {
public:
    static constexpr int PauseAfterCommandMs = 500;
    static constexpr int Steps = 12;

    ModemReset(SerialPorts& ports, const TimeSource& time);

    static QList<QByteArray> commands();
    // The commands after the reset, which a dial of a forwarding code sends again itself after
    // the reset it starts with.
    static QStringList setupCommands();
    // Nothing is sent when `device` is empty (the entry names none); the steps are waited out
    // all the same.
    void run(const QString& device);

private:
    SerialPorts& Ports;
    const TimeSource& Time;
};
