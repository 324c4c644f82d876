/*
 * Watches Qt's own X connection for an XEmbed tray starting or vanishing, and turns both into
 * TrayWatch signals. On X11 the constructor installs an application-wide XEmbedFilter. The filter
 * first looks up the current owner of screen 0's tray selection and subscribes to that window's
 * destruction. After that it sees every native event, but acts only on MANAGER messages for that
 * selection and on the destruction of the one window it follows. Each new MANAGER message replaces
 * the followed window, and the filter never consumes an event.
 */
#include "platform/shell/TrayWatch.h"

#include "platform/shell/XcbAtom.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <xcb/xcb.h>

// The MANAGER client message a new owner of a manager selection sends to the root window
// (ICCCM 2.8); for the tray selection it means an XEmbed tray has just started. The owner's
// window lives as long as the tray does.
class TrayWatch::XEmbedFilter : public QAbstractNativeEventFilter {
public:
    XEmbedFilter(TrayWatch& watch, xcb_connection_t* connection, int screen)
        : Watch(watch), Connection(connection) {
        Manager = internAtom(connection, "MANAGER");
        // Screen 0 gives "_NET_SYSTEM_TRAY_S0".
        const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        Selection = internAtom(connection, selection.constData());
        if (Selection == XCB_ATOM_NONE)
            return;
        // A tray that is already running sends no MANAGER message, so its window is found through
        // the selection's owner, and no signal is emitted for it.
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, Selection), nullptr);
        if (owner)
            follow(owner->owner);
        std::free(owner);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || Manager == XCB_ATOM_NONE)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client, as MANAGER messages are, so it is
        // masked off before the type is matched.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* client = static_cast<const xcb_client_message_event_t*>(message);
            // data32[1] carries the selection atom and data32[2] the new owner's window, so
            // messages about other manager selections are skipped.
            if (client->type == Manager && client->format == 32 &&
                client->data.data32[1] == Selection) {
                follow(client->data.data32[2]);
                Q_EMIT Watch.hostAppeared();
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
            // Clearing Tray before emitting means a second destroy event for the same id emits
            // nothing.
            if (Tray != XCB_WINDOW_NONE && destroyed->window == Tray) {
                Tray = XCB_WINDOW_NONE;
                Q_EMIT Watch.hostGone();
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // The tray's window tells this connection when it is destroyed.
    void follow(xcb_window_t window) {
        Tray = window;
        if (window == XCB_WINDOW_NONE)
            return;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Setting the event mask on that window is what routes its DestroyNotify to this
        // connection. The flush sends the request at once.
        xcb_change_window_attributes(Connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(Connection);
    }

    TrayWatch& Watch;
    xcb_connection_t* Connection;
    xcb_atom_t Manager = XCB_ATOM_NONE;
    xcb_atom_t Selection = XCB_ATOM_NONE;
    xcb_window_t Tray = XCB_WINDOW_NONE;
};

TrayWatch::TrayWatch(QObject* parent) : QObject(parent) {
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
        // The filter is removed before it is deleted, so Qt keeps no pointer to freed memory.
        QCoreApplication::instance()->removeNativeEventFilter(Filter);
        delete Filter;
    }
}
