#pragma once

#include <functional>

class QWidget;

// A program that lives in the notification area has no taskbar button: each time `window` is
// about to be shown while `trayShown()` holds, it asks the desktop's window manager to leave it
// out of the taskbar and the pager (_NET_WM_STATE_SKIP_TASKBAR / _SKIP_PAGER on X11). Without a
// tray the window keeps its button, or the user could not reach it again. Nothing happens on
// other platforms.
void KeepOutOfTaskbar(QWidget* window, std::function<bool()> trayShown);
