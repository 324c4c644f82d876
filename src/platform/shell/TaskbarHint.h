#pragma once

class QWidget;

// The program lives in the notification area and has no taskbar button: each time `window` is
// about to be shown, it asks the desktop's window manager to leave it out of the taskbar and the
// pager (_NET_WM_STATE_SKIP_TASKBAR / _SKIP_PAGER on X11). Nothing happens on other platforms.
void KeepOutOfTaskbar(QWidget* window);
