/*
 * Looks up each COM number in the ComPortMap and opens the mapped device through
 * PosixSerialWriter. The write time-out given at construction is passed to every writer these
 * methods open.
 */
#include "platform/serial/LinuxSerialPorts.h"

#include "platform/serial/PosixSerialWriter.h"

LinuxSerialPorts::LinuxSerialPorts(ComPortMap map, int writeTimeoutMs)
    : Map(std::move(map)), WriteTimeoutMs(writeTimeoutMs) {}

bool LinuxSerialPorts::exists(int n) const {
    return Map.exists(n);
}

std::unique_ptr<SerialWriter> LinuxSerialPorts::openForWriting(int n, QString* error) {
    // A number the map does not know fails here with its own reason, before any device is opened.
    if (!Map.exists(n)) {
        if (error)
            *error = QStringLiteral("COM%1 does not exist").arg(n);
        return nullptr;
    }
    return PosixSerialWriter::open(Map.devicePath(n), WriteTimeoutMs, error);
}

std::unique_ptr<SerialWriter> LinuxSerialPorts::openDeviceForWriting(const QString& path,
                                                                     QString* error) {
    return PosixSerialWriter::open(path, WriteTimeoutMs, error);
}
