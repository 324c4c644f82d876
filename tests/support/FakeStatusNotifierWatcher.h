#pragma once

#include "platform/tray/TrayDBusTypes.h"
#include "support/PrivateSessionBus.h"

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>

// A panel's org.kde.StatusNotifierWatcher: it remembers who registered which item; `refuse`
// answers with an error, as a watcher that will not take the item does. Its signals go out on
// the bus.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    struct Registration {
        QString service;
        QString sender;
    };
    QList<Registration> registrations;
    bool refuse = false;
    bool host = true; // a panel that draws the items has registered

    bool hostRegistered() const { return host; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();
};

// A panel on the test's bus: the watcher under its well-known name on a connection of its own,
// which it leaves when it ends, and the host's side: reading an item and using its menu.
class TrayPanel {
public:
    explicit TrayPanel(PrivateSessionBus& bus);
    ~TrayPanel();
    TrayPanel(const TrayPanel&) = delete;
    TrayPanel& operator=(const TrayPanel&) = delete;

    // Waits until `count` items have registered (never more).
    bool registered(int count);
    // The registered item's bus name (the last one registered).
    QString item() const;

    QVariant itemProperty(const QString& name);
    QString status() { return itemProperty(QStringLiteral("Status")).toString(); }
    SniToolTip toolTip();
    SniPixmapList iconPixmap(const QString& property = QStringLiteral("IconPixmap"));
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments);
    // The menu below its root, and the revision it has.
    DBusMenuLayout layout(uint* revision = nullptr);
    void clickMenu(int id);

    QDBusConnection bus;
    FakeStatusNotifierWatcher watcher;
};
