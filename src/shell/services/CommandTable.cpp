/*
 * Keeps, for each command, the objects that copy it (actions or widgets) and the state it was last
 * switched to. setEnabled records that state and applies it to every copy held so far, and add
 * applies the recorded state to a copy that arrives later, so the order of building and switching
 * does not matter. isEnabled reads a live copy rather than the record, so a copy switched directly
 * still counts.
 */
#include "shell/services/CommandTable.h"

#include <QAction>
#include <QWidget>

namespace {
// Only actions and widgets can be switched; any other object passed in is left as it is.
void setCopyEnabled(QObject* copy, bool enabled) {
    if (auto* action = qobject_cast<QAction*>(copy))
        action->setEnabled(enabled);
    else if (auto* widget = qobject_cast<QWidget*>(copy))
        widget->setEnabled(enabled);
}

bool copyEnabled(const QObject* copy) {
    if (auto* action = qobject_cast<const QAction*>(copy))
        return action->isEnabled();
    // The button's own state, whether or not its window is disabled for the moment.
    if (auto* widget = qobject_cast<const QWidget*>(copy))
        return widget->isEnabledTo(widget->parentWidget());
    // An object that is neither an action nor a widget counts as disabled.
    return false;
}
} // namespace

void CommandTable::add(Command command, QObject* copy) {
    Copies[command].append(copy);
    // A command that has never been switched leaves a new copy in whatever state it was made with.
    if (const auto it = Switched.find(command); it != Switched.end())
        setCopyEnabled(copy, it->second);
}

void CommandTable::setEnabled(Command command, bool enabled) {
    // The state is recorded even when the command has no copies yet, so that isEnabled and later
    // copies follow it.
    Switched[command] = enabled;
    const auto it = Copies.find(command);
    if (it == Copies.end())
        return;
    for (QObject* copy : it->second)
        setCopyEnabled(copy, enabled);
}

bool CommandTable::isEnabled(Command command) const {
    const auto it = Copies.find(command);
    if (it != Copies.end() && !it->second.isEmpty())
        return copyEnabled(it->second.first());
    // With no copies, a command never switched counts as disabled.
    const auto switched = Switched.find(command);
    return switched != Switched.end() && switched->second;
}

QList<QObject*> CommandTable::copies(Command command) const {
    const auto it = Copies.find(command);
    return it == Copies.end() ? QList<QObject*>() : it->second;
}
