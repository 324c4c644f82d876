#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <utility>

// A session bus of the test's own: a dbus-daemon (package dbus) started for the test and ended
// with it, so nothing of the user's desktop answers and nothing reaches it. Each connection made
// here is a separate client of the bus, as separate programs are.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        Daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        if (Daemon.waitForStarted(5000) && Daemon.waitForReadyRead(5000))
            Address = QString::fromUtf8(Daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        for (const QString& name : std::as_const(Names))
            QDBusConnection::disconnectFromBus(name);
        Daemon.terminate();
        Daemon.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon could not be started.
    QString address() const { return Address; }

    // A new client of the bus.
    QDBusConnection connect() {
        const QString name =
            QStringLiteral("private-bus-%1-%2").arg(quintptr(this), 0, 16).arg(Names.size());
        Names.append(name);
        return QDBusConnection::connectToBus(Address, name);
    }
    // Leaves the bus, as a program that ends does.
    static void leave(const QDBusConnection& connection) {
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // A call answered by an object of this same process: its answer comes through the event
    // loop, so the test keeps the loop running while it waits.
    static QDBusMessage call(const QDBusConnection& connection, const QDBusMessage& message) {
        QDBusPendingCall pending = connection.asyncCall(message, 5000);
        // Past its time-out the call ends with an error reply, which the caller sees.
        (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    }

private:
    QProcess Daemon;
    QString Address;
    QStringList Names;
};
