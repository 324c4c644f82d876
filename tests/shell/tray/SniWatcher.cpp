// A panel's StatusNotifierWatcher and host in a program of its own, for the tray check: it owns
// org.kde.StatusNotifierWatcher on the session bus and, for each item that registers, prints what
// a host reads of it, one line each:
//   registered <service>
//   status <Status>
//   tooltip <title>|<text>
//   pixmaps <width>,<width>,...
//   menu <label>:<enabled>,...
// With --click <label> it then clicks that entry of the item's menu. Later NewStatus signals print
// "status <Status>" again. It runs until it is ended.
#include "platform/tray/TrayDBusTypes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTimer>
#include <cstdio>

namespace {

// Each line is flushed at once: stdout is block-buffered on a pipe, and a reader waiting for a
// line would otherwise not see it.
void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Exported with its slots, signals and properties under the interface named here. QDBusContext
// lets a slot read the message that called it.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    Watcher(QDBusConnection bus, QString click) : Bus(bus), Click(std::move(click)) {}
    // A host is always reported and the protocol version is always 0, so an item registering here
    // believes a tray is present.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return Items; }

public Q_SLOTS:
    // An item may register with its object path instead of a bus name. In that case it is recorded
    // under the caller's unique connection name taken from the incoming message.
    void RegisterStatusNotifierItem(const QString& service) {
        // Some items give their object path and are known by their connection.
        const QString name = service.startsWith(u'/') ? message().service() : service;
        Items.append(name);
        say(QStringLiteral("registered ") + name);
        // describe runs from the event loop so the register call is answered first. An item
        // waiting on that answer could not reply to describe's blocking calls until it had it.
        QTimer::singleShot(0, this, [this, name] { describe(name); });
    }
    void RegisterStatusNotifierHost(const QString&) {}
    void newStatus(const QString& status) { say(QStringLiteral("status ") + status); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);

private:
    // Each call blocks for up to 5000 ms. On a timeout or error reply the arguments are empty, so
    // property gives an invalid variant and the printed values come out empty.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return Bus.call(message, QDBus::Block, 5000);
    }
    QVariant property(const QString& service, const QString& name) {
        const QDBusMessage reply =
            call(service, QStringLiteral("/StatusNotifierItem"),
                 QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.kde.StatusNotifierItem"), name});
        // Properties.Get returns its value wrapped in a variant, which is unwrapped here.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    void describe(const QString& service) {
        // The NewStatus signal is connected before the first status is read, so a change made in
        // between is still printed.
        Bus.connect(service, QStringLiteral("/StatusNotifierItem"),
                    QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewStatus"), this,
                    SLOT(newStatus(QString)));
        say(QStringLiteral("status ") + property(service, QStringLiteral("Status")).toString());
        // Structured properties arrive as QDBusArgument. They can only be cast after
        // registerTrayDBusTypes has run in main.
        const auto tip = qdbus_cast<SniToolTip>(
            property(service, QStringLiteral("ToolTip")).value<QDBusArgument>());
        say(QStringLiteral("tooltip %1|%2").arg(tip.title, tip.text));
        const auto pixmaps = qdbus_cast<SniPixmapList>(
            property(service, QStringLiteral("IconPixmap")).value<QDBusArgument>());
        QStringList widths;
        for (const SniPixmap& pixmap : pixmaps)
            widths.append(QString::number(pixmap.width));
        say(QStringLiteral("pixmaps ") + widths.join(u','));

        const QString menuPath =
            property(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        // Arguments: parent 0, the root; depth -1, every level; and no property names, meaning all
        // of them. The layout is the reply's second argument, and only the root's direct children
        // are printed.
        const QDBusMessage reply = call(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                        QStringLiteral("GetLayout"), {0, -1, QStringList()});
        const auto root = qdbus_cast<DBusMenuLayout>(reply.arguments().value(1));
        QStringList entries;
        int clickId = -1;
        for (const DBusMenuLayout& child : root.children) {
            const QString label = child.properties.value(QStringLiteral("label")).toString();
            // An entry without an "enabled" property counts as enabled.
            const bool enabled = child.properties.value(QStringLiteral("enabled"), true).toBool();
            entries.append(QStringLiteral("%1:%2").arg(label).arg(int(enabled)));
            // An empty Click never matches. If two entries share the label, the later one's id is
            // the one clicked.
            if (!Click.isEmpty() && label == Click)
                clickId = child.id;
        }
        say(QStringLiteral("menu ") + entries.join(u','));
        if (clickId < 0)
            return;
        // Event sends the entry's id, the event name, a variant 0 as data and a timestamp of 0.
        call(service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {clickId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        say(QStringLiteral("clicked ") + Click);
    }

    QDBusConnection Bus;
    QString Click;
    QStringList Items;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The test is clickAt > 0 because index 0 is the program's own name. "--click" given as the
    // last argument makes value() return a null string, so nothing is clicked.
    const qsizetype clickAt = args.indexOf(QStringLiteral("--click"));
    registerTrayDBusTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher(bus, clickAt > 0 ? args.value(clickAt + 1) : QString());
    // The object is registered before the name is requested, so anyone who sees the name can
    // already reach the object. Exit code 1 means either step failed, e.g. another watcher already
    // owns the name.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "sni_watcher: cannot own the watcher's name on the session bus\n");
        return 1;
    }
    // "watching" tells a reader that the name is owned and items can now register.
    say(QStringLiteral("watching"));
    return app.exec();
}

#include "SniWatcher.moc"
