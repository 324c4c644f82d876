#pragma once

#include <QByteArray>
#include <QList>

class SerialPorts;
class TimeSource;

// Resets the modems on COM2 to COM5: reset, dial without waiting for a dial tone, short tones.
// Each command goes straight to the mapped port with a pause after it; whether a port exists or
// takes the command does not matter.
class ModemReset {
public:
    static constexpr int FirstPort = 2;
    static constexpr int LastPort = 5;
    static constexpr int PauseAfterCommandMs = 500;

    ModemReset(SerialPorts& ports, const TimeSource& time);

    static QList<QByteArray> commands();
    void run();

private:
    SerialPorts& Ports;
    const TimeSource& Time;
};
