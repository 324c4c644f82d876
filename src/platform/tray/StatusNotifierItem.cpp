/*
 * Puts the tray item on the session bus and keeps its shown state in step with the
 * StatusNotifierWatcher and its host. The constructor builds both adaptors at once, and listens
 * for the watcher's owner changing and for hosts registering or leaving. setWanted exports the
 * objects, takes the bus name and registers with the current watcher. registerWithWatcher and
 * checkHost send asynchronous calls, and their answers are matched against Attempt so that stale
 * ones drop. The adaptors read the item's fields as friends and report clicks back as queued
 * TrayItem signals.
 */
#include "platform/tray/StatusNotifierItem.h"

#include "platform/tray/StatusNotifierAdaptors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QMetaObject>
#include <algorithm>

namespace {
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString ItemPath = QStringLiteral("/StatusNotifierItem");
const QString MenuPath = QStringLiteral("/MenuBar");

// Null pictures are skipped, so an icon given only by name yields an empty list.
SniPixmapList pixmapsOf(const TrayItem::Icon& icon) {
    SniPixmapList list;
    for (const QImage& picture : icon.pictures)
        if (!picture.isNull())
            list.append(SniPixmap::fromImage(picture));
    return list;
}

// dbusmenu marks the access key with '_' where Qt uses '&'.
QString menuLabel(const QString& text) {
    // Examples: "E&xit" becomes "E_xit", "Save && Close" becomes "Save & Close", and "my_file"
    // becomes "my__file", so that underscore is not read as an access key.
    QString label;
    label.reserve(text.size() + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&') {
            // A doubled '&' is Qt's literal ampersand: one '&' is written and the second is
            // skipped. A lone trailing '&' becomes '_'.
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                label += u'&';
                ++i;
            } else {
                label += u'_';
            }
        } else {
            label += c;
        }
    }
    return label;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The item

StatusNotifierItem::StatusNotifierItem(const QDBusConnection& bus, const QString& id,
                                       const QString& title, QObject* parent)
    : TrayItem(parent), Bus(bus), Id(id), Title(title) {
    registerTrayDBusTypes();
    // With process id 4242 the name is org.kde.StatusNotifierItem-4242-1.
    Service =
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    // The adaptors are made before the bus check because every setter emits through them, even on
    // an item that never reaches a bus.
    ItemAdaptor = new SniItemAdaptor(*this);
    // The menu has its own object because it is exported at a second path, and an object's
    // adaptors all share that object's path.
    MenuObject = new QObject(this);
    MenuAdaptor = new DBusMenuAdaptor(*this, MenuObject);
    // Without a bus no watcher is followed and setWanted returns at once, so the item never counts
    // as shown.
    if (!Bus.isConnected())
        return;
    Watcher = new QDBusServiceWatcher(WatcherService, Bus, QDBusServiceWatcher::WatchForOwnerChange,
                                      this);
    connect(Watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                watcherOwnerChanged(newOwner);
            });
    // Both signals lead through hostsChanged to one fresh query of whether a host is registered.
    for (const char* name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        Bus.connect(WatcherService, WatcherPath, WatcherService, QLatin1String(name), this,
                    SLOT(hostsChanged()));
}

StatusNotifierItem::~StatusNotifierItem() {
    // The objects are unregistered only if this item exported them. The name is released here even
    // if setWanted(false) already gave it up.
    if (Exported) {
        Bus.unregisterService(Service);
        Bus.unregisterObject(ItemPath);
        Bus.unregisterObject(MenuPath);
    }
}

void StatusNotifierItem::setWanted(bool wanted) {
    if (wanted == Wanted || !Bus.isConnected())
        return;
    Wanted = wanted;
    if (!Wanted) {
        // A watcher drops the items whose bus name has gone.
        ++Attempt;
        WatcherOwner.clear();
        Bus.unregisterService(Service);
        setShown(false);
        return;
    }
    // The objects stay exported while the item is unwanted, so a later setWanted(true) only takes
    // the bus name again.
    if (!Exported) {
        Exported = Bus.registerObject(ItemPath, this, QDBusConnection::ExportAdaptors) &&
                   Bus.registerObject(MenuPath, MenuObject, QDBusConnection::ExportAdaptors);
        if (!Exported) {
            qWarning("The tray item cannot be put on the session bus: %s",
                     qPrintable(Bus.lastError().message()));
            return;
        }
    }
    // The name is taken before registering, because that name is what the watcher is handed to
    // find the item under.
    Bus.registerService(Service);
    // This is the one blocking call. An empty answer means no watcher yet, and watcherOwnerChanged
    // registers the item when one starts.
    const QString owner = Bus.interface()->serviceOwner(WatcherService);
    if (!owner.isEmpty())
        registerWithWatcher(owner);
}

void StatusNotifierItem::watcherOwnerChanged(const QString& newOwner) {
    if (newOwner.isEmpty()) {
        // The panel has gone: its successor, if one comes, gets the item anew.
        ++Attempt;
        WatcherOwner.clear();
        setShown(false);
    } else if (Wanted && Exported && newOwner != WatcherOwner) {
        // (The news of a watcher the item has just found itself comes after it.)
        registerWithWatcher(newOwner);
    }
}

void StatusNotifierItem::registerWithWatcher(const QString& owner) {
    // Recorded before the call, so watcherOwnerChanged recognises the service watcher's later
    // report of the same owner and does not register a second time.
    WatcherOwner = owner;
    // Example: a registration made with attempt 3 is overtaken when the watcher restarts (4) and
    // the item registers with the new one (5). The answer for 3 then returns without touching
    // Shown.
    const quint64 attempt = ++Attempt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, WatcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << Service;
    // Counted as shown from the request on, so the program never shows a second icon of its own
    // while the watcher answers; a refusal takes it back.
    setShown(true);
    // The call watcher is a child of the item, so it is deleted with the item.
    auto* pending = new QDBusPendingCallWatcher(Bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, attempt](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<> reply = *done;
                if (attempt != Attempt)
                    return;
                if (!reply.isError()) {
                    // An accepted registration still shows nothing without a host, so the host is
                    // checked next.
                    checkHost();
                    return;
                }
                qWarning("The tray's watcher refused the item: %s",
                         qPrintable(reply.error().message()));
                setShown(false);
            });
}

void StatusNotifierItem::hostsChanged() {
    if (Wanted && !WatcherOwner.isEmpty())
        checkHost();
}

void StatusNotifierItem::checkHost() {
    // A watcher alone shows nothing: a panel registers itself with it as the host that does.
    const quint64 attempt = Attempt;
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(Bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, attempt](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *done;
                // A watcher that does not tell is taken at its word that it has the item.
                if (attempt != Attempt || reply.isError())
                    return;
                // A false answer takes back the shown state that registerWithWatcher set.
                setShown(reply.value().variant().toBool());
            });
}

void StatusNotifierItem::setShown(bool shown) {
    // shownChanged is emitted only on a real change, so repeated host checks with the same answer
    // stay silent.
    if (shown == Shown)
        return;
    Shown = shown;
    Q_EMIT shownChanged(Shown);
}

void StatusNotifierItem::setIcon(const Icon& icon) {
    MainIcon = icon;
    // Emitted on every call, even for an unchanged icon.
    Q_EMIT ItemAdaptor->NewIcon();
}

void StatusNotifierItem::setAttentionIcon(const Icon& icon) {
    AttentionIcon = icon;
    Q_EMIT ItemAdaptor->NewAttentionIcon();
}

void StatusNotifierItem::setStatus(Status status) {
    if (status == CurrentStatus)
        return;
    CurrentStatus = status;
    // NewStatus carries the same string the Status property returns, for example "NeedsAttention".
    Q_EMIT ItemAdaptor->NewStatus(ItemAdaptor->status());
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& text) {
    if (title == TipTitle && text == TipText)
        return;
    TipTitle = title;
    TipText = text;
    Q_EMIT ItemAdaptor->NewToolTip();
}

void StatusNotifierItem::setMenu(const QList<MenuEntry>& entries) {
    // Two lists count as the same when they have the same length and each pair matches in text,
    // enabled and separator. In that case no revision is spent and hosts are not told.
    const bool same = entries.size() == Entries.size() &&
                      std::equal(entries.begin(), entries.end(), Entries.begin(),
                                 [](const MenuEntry& a, const MenuEntry& b) {
                                     return a.text == b.text && a.enabled == b.enabled &&
                                            a.separator == b.separator;
                                 });
    if (same)
        return;
    Entries = entries;
    // The revision goes out with LayoutUpdated and with GetLayout's answer, and AboutToShow
    // compares it to tell whether the menu changed.
    ++MenuRevision;
    MenuAdaptor->changed();
}

// ---------------------------------------------------------------------------------------------
// org.kde.StatusNotifierItem

SniItemAdaptor::SniItemAdaptor(StatusNotifierItem& item)
    : QDBusAbstractAdaptor(&item), Item(item) {}

QString SniItemAdaptor::id() const {
    return Item.Id;
}

QString SniItemAdaptor::title() const {
    return Item.Title;
}

QString SniItemAdaptor::status() const {
    // Active is returned after the switch, so the function returns on every path.
    switch (Item.CurrentStatus) {
    case TrayItem::Status::Passive:
        return QStringLiteral("Passive");
    case TrayItem::Status::NeedsAttention:
        return QStringLiteral("NeedsAttention");
    case TrayItem::Status::Active:
        break;
    }
    return QStringLiteral("Active");
}

QString SniItemAdaptor::iconName() const {
    return Item.MainIcon.name;
}

SniPixmapList SniItemAdaptor::iconPixmap() const {
    return pixmapsOf(Item.MainIcon);
}

QString SniItemAdaptor::attentionIconName() const {
    return Item.AttentionIcon.name;
}

SniPixmapList SniItemAdaptor::attentionIconPixmap() const {
    return pixmapsOf(Item.AttentionIcon);
}

SniToolTip SniItemAdaptor::toolTip() const {
    // The tooltip's picture is the item's own; hosts draw it at a size of their choosing.
    return SniToolTip{Item.MainIcon.name, {}, Item.TipTitle, Item.TipText};
}

void SniItemAdaptor::Activate(int, int) {
    // After the call's answer: what the click brings may wait on the user.
    QMetaObject::invokeMethod(&Item, &TrayItem::activated, Qt::QueuedConnection);
}

void SniItemAdaptor::SecondaryActivate(int, int) {
    // The middle-click action does the same as a primary click.
    QMetaObject::invokeMethod(&Item, &TrayItem::activated, Qt::QueuedConnection);
}

void SniItemAdaptor::ContextMenu(int x, int y) {
    // The point is copied into the lambda, which runs after the call has been answered.
    QMetaObject::invokeMethod(
        &Item, [item = &Item, at = QPoint(x, y)] { Q_EMIT item->contextMenuRequested(at); },
        Qt::QueuedConnection);
}

void SniItemAdaptor::Scroll(int, const QString&) {}

// ---------------------------------------------------------------------------------------------
// com.canonical.dbusmenu

DBusMenuAdaptor::DBusMenuAdaptor(StatusNotifierItem& item, QObject* parent)
    : QDBusAbstractAdaptor(parent), Item(item) {}

void DBusMenuAdaptor::changed() {
    Q_EMIT LayoutUpdated(Item.MenuRevision, 0);
}

bool DBusMenuAdaptor::knows(int id) const {
    // With three entries, the valid ids are 0 to 3.
    return id >= 0 && id <= Item.Entries.size();
}

QVariantMap DBusMenuAdaptor::properties(int id, const QStringList& names) const {
    QVariantMap all;
    if (id == 0) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (knows(id)) {
        // Entry ids start at 1, so id 2 reads Entries[1].
        const TrayItem::MenuEntry& entry = Item.Entries.at(id - 1);
        if (entry.separator) {
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            all.insert(QStringLiteral("label"), menuLabel(entry.text));
            all.insert(QStringLiteral("enabled"), entry.enabled);
        }
        all.insert(QStringLiteral("visible"), true);
    }
    // An empty list of names asks for every property. Otherwise only the named properties that
    // exist are returned, and an unknown id gives an empty map.
    if (names.isEmpty())
        return all;
    QVariantMap wanted;
    for (const QString& name : names)
        if (all.contains(name))
            wanted.insert(name, all.value(name));
    return wanted;
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayout& layout) {
    // An unknown parentId still yields a node, with no properties and no children.
    layout = DBusMenuLayout{parentId, properties(parentId, propertyNames), {}};
    // A depth of 0 asks for the node alone. Any other depth, including -1, gets the one level of
    // entries, which have no children of their own.
    if (parentId == 0 && recursionDepth != 0)
        for (int id = 1; id <= Item.Entries.size(); ++id)
            layout.children.append(DBusMenuLayout{id, properties(id, propertyNames), {}});
    return Item.MenuRevision;
}

DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                     const QStringList& propertyNames) {
    DBusMenuItemList list;
    // Unknown ids are left out of the answer rather than reported.
    for (int id : ids)
        if (knows(id))
            list.append(DBusMenuItem{id, properties(id, propertyNames)});
    return list;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
    // An unknown id or name gives an empty variant.
    return QDBusVariant(properties(id, {}).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    // Unlike a click, "opened" on the root is emitted at once, inside the call.
    if (eventId == QLatin1String("opened") && id == 0) {
        Q_EMIT Item.menuAboutToShow();
        return;
    }
    // Only clicks on a real entry count: id 3 triggers index 2.
    if (eventId != QLatin1String("clicked") || id < 1 || id > Item.Entries.size())
        return;
    const TrayItem::MenuEntry& entry = Item.Entries.at(id - 1);
    if (entry.separator || !entry.enabled)
        return;
    // After the call's answer: a command may ask the user something first.
    QMetaObject::invokeMethod(
        &Item, [item = &Item, index = id - 1] { Q_EMIT item->menuTriggered(index); },
        Qt::QueuedConnection);
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events) {
    QList<int> unknown;
    for (const DBusMenuEvent& event : events) {
        // The root id 0 counts as known and reaches Event, where only "opened" acts on it.
        if (knows(event.id))
            Event(event.id, event.eventId, event.data, event.timestamp);
        else
            unknown.append(event.id);
    }
    return unknown;
}

bool DBusMenuAdaptor::AboutToShow(int id) {
    if (id != 0)
        return false;
    // A receiver that calls setMenu with a different list during the emit bumps MenuRevision. The
    // true result then tells the host to fetch the layout again.
    const uint before = Item.MenuRevision;
    Q_EMIT Item.menuAboutToShow();
    return Item.MenuRevision != before;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> updates;
    for (int id : ids) {
        // Known ids other than 0 make AboutToShow return false, so they are neither errors nor
        // updates.
        if (!knows(id))
            idErrors.append(id);
        else if (AboutToShow(id))
            updates.append(id);
    }
    return updates;
}
