#pragma once

#include "core/Commands.h"

class CommandTable;
class QMenu;
class QString;
class QWidget;

// What the long-lived services need of the main window, and no more: the command table whose
// copies they answer, the places their views go, the tray's picture and hint, and the window to
// bring forward and to parent their own windows and boxes on. The window implements it; the
// services never see the window's class.
class ServiceWindow : public CommandSwitch {
public:
    enum TrayImage { TrayOffline = 0, TrayOnline = 1, TrayNewMessage = 2 };

    // Every command's copies, for routing each command to its handler once.
    virtual const CommandTable& commandTable() const = 0;
    // The window the services' own windows and boxes belong to.
    virtual QWidget* dialogParent() = 0;

    // The folder tree and the two lists take the places of the window's placeholders.
    virtual void setTreeView(QWidget* view) = 0;
    virtual void setListView(QWidget* view) = 0;
    virtual void setPhoneListView(QWidget* view) = 0;
    virtual void showMessageList() = 0;
    virtual void showPhoneList() = 0;
    // The player's bar goes under the lists, its menu into the menu bar before Help; the window
    // takes both.
    virtual void setPlayerControls(QWidget* bar, QMenu* menu) = 0;

    virtual void SetTrayImage(TrayImage image) = 0;
    // `hint` for trays that show one text; the count of unplayed messages and the last caller's
    // name (or number) for those that show more.
    virtual void SetTrayHint(const QString& hint, int newMessages, const QString& latestCaller) = 0;
    // Shows the main window, restored, in front.
    virtual void TrayiconDblClick() = 0;

protected:
    ~ServiceWindow() override = default;
};
