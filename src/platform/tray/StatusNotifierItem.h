#pragma once

#include "platform/tray/TrayItem.h"

#include <QDBusConnection>

class QDBusServiceWatcher;
class SniItemAdaptor;
class DBusMenuAdaptor;

// The tray item as a StatusNotifierItem on the session bus (org.kde.StatusNotifierItem at
// /StatusNotifierItem, its menu over com.canonical.dbusmenu at /MenuBar). Wanted, it registers
// with org.kde.StatusNotifierWatcher whenever one owns that name: at once, when one starts late
// and again when the panel starts anew; it counts as shown while the watcher has a host (the
// panel that draws the items). Unwanted, it gives up its bus name, which is how a
// watcher learns that an item has gone. Nothing waits on the bus but one look-up of the watcher
// when the item is first wanted.
class StatusNotifierItem : public TrayItem {
    Q_OBJECT
public:
    // `id` names the program to the host; `title` is what hosts that list their items show.
    StatusNotifierItem(const QDBusConnection& bus, const QString& id, const QString& title,
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    void setIcon(const Icon& icon) override;
    void setAttentionIcon(const Icon& icon) override;
    void setStatus(Status status) override;
    void setToolTip(const QString& title, const QString& text) override;
    void setMenu(const QList<MenuEntry>& entries) override;
    void setWanted(bool wanted) override;
    bool isShown() const override { return Shown; }

    // The bus name the item registers under.
    QString serviceName() const { return Service; }

private Q_SLOTS:
    // By name: QDBusConnection::connect needs it so.
    void hostsChanged();

private:
    friend class SniItemAdaptor;
    friend class DBusMenuAdaptor;

    void watcherOwnerChanged(const QString& newOwner);
    void registerWithWatcher(const QString& owner);
    void checkHost();
    void setShown(bool shown);

    QDBusConnection Bus;
    QString Service;
    QString Id;
    QString Title;
    QDBusServiceWatcher* Watcher = nullptr;
    SniItemAdaptor* ItemAdaptor = nullptr;
    QObject* MenuObject = nullptr;
    DBusMenuAdaptor* MenuAdaptor = nullptr;
    bool Exported = false;
    bool Wanted = false;
    bool Shown = false;
    QString WatcherOwner; // the unique bus name of the watcher the item registered with
    // Counts registrations, so the answer to one a watcher's restart overtook is ignored.
    quint64 Attempt = 0;

    Icon MainIcon;
    Icon AttentionIcon;
    Status CurrentStatus = Status::Active;
    QString TipTitle;
    QString TipText;
    QList<MenuEntry> Entries;
    uint MenuRevision = 1;
};
