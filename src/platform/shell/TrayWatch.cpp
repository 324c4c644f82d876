#include "platform/shell/TrayWatch.h"

#include "platform/shell/XcbAtom.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <xcb/xcb.h>

// The MANAGER client message a new owner of a manager selection sends to the root window
// (ICCCM 2.8); for the tray selection it means an XEmbed tray has just started.
class TrayWatch::XEmbedFilter : public QAbstractNativeEventFilter {
public:
    XEmbedFilter(TrayWatch& watch, xcb_connection_t* connection, int screen) : Watch(watch) {
        Manager = internAtom(connection, "MANAGER");
        const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        Selection = internAtom(connection, selection.constData());
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || Manager == XCB_ATOM_NONE)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type == Manager && client->format == 32 && client->data.data32[1] == Selection)
            Q_EMIT Watch.hostAppeared();
        return false;
    }

private:
    TrayWatch& Watch;
    xcb_atom_t Manager = XCB_ATOM_NONE;
    xcb_atom_t Selection = XCB_ATOM_NONE;
};

TrayWatch::TrayWatch(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        Watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                          QDBusServiceWatcher::WatchForRegistration, this);
        connect(Watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatch::hostAppeared);
    }
    if (auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        x11 && x11->connection()) {
        // Qt's own connection receives the root window's structure messages already.
        Filter = new XEmbedFilter(*this, x11->connection(), 0);
        QCoreApplication::instance()->installNativeEventFilter(Filter);
    }
}

TrayWatch::~TrayWatch() {
    if (Filter) {
        QCoreApplication::instance()->removeNativeEventFilter(Filter);
        delete Filter;
    }
}
