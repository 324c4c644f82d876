/*
 * Shows notifications through the freedesktop service on D-Bus without ever blocking. notify()
 * returns a local handle at once and may first ask for the service's capabilities. send() then
 * calls Notify, and its reply maps the handle to the service's id in Ids and keeps the action
 * callback under that id in Picked. close() works on either side of that reply: a shown
 * notification is closed by its id, while one still in InFlight goes into CloseWhenShown and is
 * dropped or closed when send() or its reply runs. The service's ActionInvoked and
 * NotificationClosed signals clear those entries.
 */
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
    // Without a bus no signals are hooked up; notify() then returns 0, and close(0) finds nothing
    // in Ids or InFlight.
    if (!Bus.isConnected())
        return;
    Bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    Bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier() = default;

QString DesktopNotifier::bodyFor(const QString& plainText, bool serviceTakesMarkup) {
    return serviceTakesMarkup ? plainText.toHtmlEscaped() : plainText;
}

quint64 DesktopNotifier::notify(const QString& summary, const QString& body,
                                const QList<NotifierAction>& actions,
                                std::function<void(const QString& key)> picked) {
    if (!Bus.isConnected())
        return 0;
    QStringList pairs;
    for (const NotifierAction& action : actions)
        pairs << action.key << action.label;
    // LastHandle starts at 0 and is incremented first, so handles start at 1 and 0 is left to mean
    // nothing was sent.
    Pending notification{++LastHandle, summary, body, pairs, std::move(picked)};
    const quint64 handle = notification.handle;
    // The handle is marked in flight before any call, so a close() that arrives before the service
    // answers is remembered instead of lost.
    InFlight.insert(handle);
    if (Markup) {
        send(std::move(notification), *Markup);
        return handle;
    }
    // Whether the body is read as markup is the service's to say; it is asked before the first
    // notification, and before each until it has answered.
    auto* watcher = new QDBusPendingCallWatcher(
        Bus.asyncCall(QDBusMessage::createMethodCall(Service, Path, Interface,
                                                     QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification = std::move(notification)](QDBusPendingCallWatcher* done) mutable {
                done->deleteLater();
                const QDBusPendingReply<QStringList> reply = *done;
                // An error reply leaves Markup unset, so the next notify() asks the service again.
                if (!reply.isError())
                    Markup = reply.value().contains(QStringLiteral("body-markup"));
                // Without an answer the text goes as it is: a service that cannot say what it
                // reads would show the escapes.
                send(std::move(notification), Markup.value_or(false));
            });
    return handle;
}

void DesktopNotifier::send(Pending notification, bool markup) {
    // The notification was closed while the capabilities query was pending, so Notify is never
    // called for it.
    if (CloseWhenShown.remove(notification.handle)) {
        InFlight.remove(notification.handle);
        return;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.example.nirvo"));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QStringLiteral("Nirvo") << uint(0) << QStringLiteral("com.example.nirvo")
         << notification.summary << bodyFor(notification.body, markup) << notification.actions
         << hints << int(-1);
    // No service: the call fails at once (or after the bus's time-out) and nothing is shown.
    auto* watcher = new QDBusPendingCallWatcher(Bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handle = notification.handle,
             picked = std::move(notification.picked)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                InFlight.remove(handle);
                const QDBusPendingReply<uint> reply = *done;
                // A failed Notify leaves nothing on screen to close, so any pending close is
                // simply dropped.
                if (reply.isError()) {
                    CloseWhenShown.remove(handle);
                    return;
                }
                const uint id = reply.value();
                // The notification was closed while Notify was pending. Its id is only known now,
                // so it is closed at once and no callback is kept.
                if (CloseWhenShown.remove(handle)) {
                    closeId(id);
                    return;
                }
                // One entry is dropped before the insert, so Ids never holds more than MaxOpen
                // (64) entries.
                if (Ids.size() >= MaxOpen)
                    Ids.erase(Ids.begin());
                Ids.insert(handle, id);
                // A notification without a callback keeps no entry in Picked, so open() counts
                // only those whose action can still arrive.
                if (!picked)
                    return;
                if (Picked.size() >= MaxOpen)
                    Picked.erase(Picked.begin());
                Picked.insert(id, picked);
            });
}

void DesktopNotifier::close(quint64 notification) {
    // The notification is already shown: its service id is known, so it is closed directly.
    if (const auto it = Ids.find(notification); it != Ids.end()) {
        const uint id = it.value();
        Ids.erase(it);
        closeId(id);
        return;
    }
    // Still on its way to the service: closed as soon as it is there.
    if (InFlight.contains(notification))
        CloseWhenShown.insert(notification);
}

void DesktopNotifier::closeId(uint id) {
    // The callback is removed before the close request goes out, so an action the service sends
    // afterwards finds nothing to call.
    Picked.remove(id);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    Bus.asyncCall(call);
}

void DesktopNotifier::actionInvoked(uint id, const QString& key) {
    // take() removes the callback before it runs, so each notification's action is delivered at
    // most once.
    const auto picked = Picked.take(id);
    if (picked)
        picked(key);
}

// This handles closes by the service itself, such as a time-out or a dismissal. Ids is searched by
// value, which is linear in at most 64 entries.
void DesktopNotifier::notificationClosed(uint id, uint) {
    Picked.remove(id);
    for (auto it = Ids.begin(); it != Ids.end(); ++it)
        if (it.value() == id) {
            Ids.erase(it);
            break;
        }
}
