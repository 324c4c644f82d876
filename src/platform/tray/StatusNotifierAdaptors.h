/*
 * Declares the two D-Bus faces of the tray item. SniItemAdaptor answers a host's property reads
 * and clicks, and DBusMenuAdaptor serves the menu's layout and events. Both hold a reference to
 * the item and read its private fields as friends. SniItemAdaptor is parented to the item, and
 * DBusMenuAdaptor to a separate object that is exported at the menu's path. The properties defined
 * inline return fixed values.
 */
#pragma once

#include "platform/tray/TrayDBusTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

class StatusNotifierItem;

// org.kde.StatusNotifierItem: what a host reads of the item and how it tells of clicks.
class SniItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(SniPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ overlayIconName)
    Q_PROPERTY(SniPixmapList OverlayIconPixmap READ overlayIconPixmap)
    Q_PROPERTY(QString AttentionIconName READ attentionIconName)
    Q_PROPERTY(SniPixmapList AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ attentionMovieName)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    // The adaptor becomes a child of the item, so exporting the item with ExportAdaptors puts this
    // interface at the item's path.
    explicit SniItemAdaptor(StatusNotifierItem& item);

    QString category() const { return QStringLiteral("Communications"); }
    QString id() const;
    QString title() const;
    QString status() const;
    // 0 names no window to the host.
    int windowId() const { return 0; }
    QString iconThemePath() const { return {}; }
    QString iconName() const;
    SniPixmapList iconPixmap() const;
    QString overlayIconName() const { return {}; }
    SniPixmapList overlayIconPixmap() const { return {}; }
    QString attentionIconName() const;
    SniPixmapList attentionIconPixmap() const;
    QString attentionMovieName() const { return {}; }
    SniToolTip toolTip() const;
    // false, so a host treats a primary click as activation through Activate rather than only
    // opening the menu.
    bool itemIsMenu() const { return false; }
    // Must match the path where the menu's object is exported.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/MenuBar")); }

public Q_SLOTS:
    // Capitalised because adaptor slots are exported under their own names as D-Bus methods.
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    // Each signal only tells hosts to read the matching property again through the getters above.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem& Item;
};

// com.canonical.dbusmenu: the item's menu, one level of entries below the root (id 0); entry i
// of the item's list has the id i + 1.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    // parent is the object exported at the menu's path, not the item itself.
    DBusMenuAdaptor(StatusNotifierItem& item, QObject* parent);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // Tells the hosts to read the menu again.
    void changed();

public Q_SLOTS:
    // layout is an out-argument: Qt D-Bus sends non-const reference parameters back together with
    // the return value, which here is the menu revision.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   DBusMenuLayout& layout);
    DBusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const DBusMenuEventList& events);
    bool AboutToShow(int id);
    // Returns the ids whose menus changed; ids the menu does not know are put in idErrors.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const DBusMenuItemList& updatedProps,
                                const DBusMenuItemKeysList& removedProps);
    // revision is the item's MenuRevision, and parent 0 names the root.
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    QVariantMap properties(int id, const QStringList& names) const;
    // True for 0 (the root) through the number of entries.
    bool knows(int id) const;

    StatusNotifierItem& Item;
};
