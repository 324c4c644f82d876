#include "platform/shell/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// A service that never closes its notifications must not make the program keep callbacks
// without end: the oldest are dropped past this many.
constexpr qsizetype MaxOpen = 64;
} // namespace

Notifier::~Notifier() = default;

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), Bus(bus) {
    if (!Bus.isConnected())
        return;
    Bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    Bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::notify(const QString& summary, const QString& body,
                             const QList<NotifierAction>& actions,
                             std::function<void(const QString& key)> picked) {
    if (!Bus.isConnected())
        return;
    QStringList pairs;
    for (const NotifierAction& action : actions)
        pairs << action.key << action.label;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.example.nirvo"));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Nirvo") << uint(0) << QStringLiteral("com.example.nirvo") << summary
         << body << pairs << hints << int(-1);
    // No service: the call fails at once (or after the bus's time-out) and nothing is shown.
    auto* watcher = new QDBusPendingCallWatcher(Bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, picked = std::move(picked)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError() || !picked)
                    return;
                if (Picked.size() >= MaxOpen)
                    Picked.erase(Picked.begin());
                Picked.insert(reply.value(), picked);
            });
}

void DesktopNotifier::actionInvoked(uint id, const QString& key) {
    const auto picked = Picked.take(id);
    if (picked)
        picked(key);
}

void DesktopNotifier::notificationClosed(uint id, uint) {
    Picked.remove(id);
}
