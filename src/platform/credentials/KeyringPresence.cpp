// Whether the session has a keyring service at all, asked over D-Bus without QtKeychain, so the
// line check and the keyring module ask the same question and the program loads no keyring
// client to ask it.
#include "platform/credentials/KeyringCredentialStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <algorithm>

bool KeyringCredentialStore::noKeyringService() {
    // A connection of its own: the shared session connection is made once per process and would
    // not see a bus that started later.
    const QString name = QStringLiteral("nirvo-keyring-probe");
    bool missing = true;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (bus.isConnected() && bus.interface()) {
            const QStringList providers = {QStringLiteral("org.freedesktop.secrets"),
                                           QStringLiteral("org.kde.kwalletd5"),
                                           QStringLiteral("org.kde.kwalletd6")};
            const QDBusReply<QStringList> registered = bus.interface()->registeredServiceNames();
            const QDBusReply<QStringList> startable = bus.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
            if (!registered.isValid() || !startable.isValid()) {
                missing = false; // a bus that does not answer is not known to lack a keyring
            } else {
                missing = std::none_of(providers.begin(), providers.end(), [&](const QString& p) {
                    return registered.value().contains(p) || startable.value().contains(p);
                });
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return missing;
}
