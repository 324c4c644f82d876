#pragma once

#include "core/Commands.h"

#include <QList>
#include <QObject>
#include <map>

// The copies of each command (menu items, popup items, toolbar buttons), switched together.
class CommandTable {
public:
    // A copy made after its command was switched takes the command's state.
    void add(Command command, QObject* copy);
    void setEnabled(Command command, bool enabled);
    // A command counts as enabled when the first of its copies that was made is (a popup or tray
    // item, else the main menu's, else the toolbar's); before it has any, as it was last switched.
    bool isEnabled(Command command) const;
    QList<QObject*> copies(Command command) const;

private:
    std::map<Command, QList<QObject*>> Copies;
    std::map<Command, bool> Switched;
};
