#include "line/followme/ModemReset.h"

#include "platform/serial/SerialPorts.h"
#include "server/transport/PumpWait.h"

ModemReset::ModemReset(SerialPorts& ports, const TimeSource& time) : Ports(ports), Time(time) {}

QList<QByteArray> ModemReset::commands() {
    // A shell's echo ends the line with CR LF, which is what the modem reads as a command end.
    return {QByteArrayLiteral("ATZ\r\n"), QByteArrayLiteral("ATX1\r\n"),
            QByteArrayLiteral("ATS11=40\r\n")};
}

QStringList ModemReset::setupCommands() {
    return {QStringLiteral("ATX1"), QStringLiteral("ATS11=40")};
}

void ModemReset::run(const QString& device) {
    const QList<QByteArray> toSend = commands();
    for (int step = 0; step < Steps; ++step) {
        if (step < toSend.size() && !device.isEmpty())
            if (auto port = Ports.openDeviceForWriting(device))
                port->write(toSend[step]);
        PumpWait(PauseAfterCommandMs, Time);
    }
}
