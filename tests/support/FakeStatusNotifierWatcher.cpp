/*
 * Serves the fake watcher's registration slot and plays the panel's side of the tray protocol. The
 * watcher is exported on the panel's own connection under the well-known watcher name. Every read
 * or menu action is a method call from that connection to the bus name of the item registered
 * last. Calls go through PrivateSessionBus::call, which keeps the event loop running because the
 * answering item lives in this same process.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
    if (refuse) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not here"));
        return;
    }
    // message().service() is the caller's unique bus name, which can differ from the service name
    // it passed in.
    registrations.append({service, message().service()});
}

TrayPanel::TrayPanel(PrivateSessionBus& privateBus) : bus(privateBus.connect()) {
    EXPECT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllSignals |
                                       QDBusConnection::ExportAllProperties));
    EXPECT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
}

TrayPanel::~TrayPanel() {
    PrivateSessionBus::leave(bus);
}

bool TrayPanel::registered(int count) {
    // Waiting for at least count and then requiring equality makes an extra registration fail
    // without waiting for the time-out; one that arrives after this returns goes unseen.
    return QTest::qWaitFor([&] { return watcher.registrations.size() >= count; }, 5000) &&
           watcher.registrations.size() == count;
}

QString TrayPanel::item() const {
    return watcher.registrations.isEmpty() ? QString() : watcher.registrations.last().service;
}

QDBusMessage TrayPanel::call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(item(), path, interface, method);
    message.setArguments(arguments);
    return PrivateSessionBus::call(bus, message);
}

QVariant TrayPanel::itemProperty(const QString& name) {
    const QDBusMessage reply = call(
        QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), name});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    // A failed reply has no arguments, so value(0) yields an empty QVariant and the result is an
    // invalid variant.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

SniToolTip TrayPanel::toolTip() {
    return qdbus_cast<SniToolTip>(itemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>());
}

SniPixmapList TrayPanel::iconPixmap(const QString& property) {
    return qdbus_cast<SniPixmapList>(itemProperty(property).value<QDBusArgument>());
}

DBusMenuLayout TrayPanel::layout(uint* revision) {
    // Parent 0 is the menu's root, depth -1 asks for every level below it, and an empty property
    // list asks for all properties.
    const QDBusMessage reply =
        call(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
             QStringLiteral("GetLayout"), {0, -1, QStringList()});
    EXPECT_EQ(reply.arguments().size(), 2) << qPrintable(reply.errorMessage());
    if (revision)
        *revision = reply.arguments().value(0).toUInt();
    return qdbus_cast<DBusMenuLayout>(reply.arguments().value(1));
}

void TrayPanel::clickMenu(int id) {
    call(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
         QStringLiteral("Event"),
         {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
}
