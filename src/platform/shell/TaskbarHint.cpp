#include "platform/shell/TaskbarHint.h"

#include "platform/shell/XcbAtom.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

// Adds the two skip states to the window's state list while it is unmapped: the window manager
// reads the list when the window is mapped, and Qt keeps the states it finds there.
void addSkipStates(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> wanted{internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || wanted[0] == XCB_ATOM_NONE || wanted[1] == XCB_ATOM_NONE)
        return;

    std::vector<xcb_atom_t> atoms;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    bool changed = false;
    for (xcb_atom_t atom : wanted) {
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) {
            atoms.push_back(atom);
            changed = true;
        }
    }
    if (!changed)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
}

class TaskbarHint : public QObject {
public:
    TaskbarHint(QWidget* window, std::function<bool()> trayShown)
        : QObject(window), TrayShown(std::move(trayShown)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The show event comes before the window is mapped; a window manager drops the state list
        // of a hidden window, so it is written again at every showing.
        if (event->type() == QEvent::Show && TrayShown())
            if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow())
                addSkipStates(window);
        return false;
    }

private:
    std::function<bool()> TrayShown;
};

} // namespace

void KeepOutOfTaskbar(QWidget* window, std::function<bool()> trayShown) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    window->installEventFilter(new TaskbarHint(window, std::move(trayShown)));
}
