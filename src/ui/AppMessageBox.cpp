/*
 * Wraps TMsgForm three ways: a blocking call that builds, runs and frees the box; a factory that
 * hands the box to the caller; and a messenger that forwards to the blocking call without a
 * parent.
 */
#include "ui/AppMessageBox.h"

#include "ui/TMsgForm.h"

#include <memory>

int ShowAppMessage(const QString& caption, const QString& text, MsgKind kind, MsgButtons buttons,
                   int helpContext, QWidget* parent) {
    // The unique_ptr frees the box once exec returns, whatever its result.
    std::unique_ptr<TMsgForm> box(
        CreateAppMessage(caption, text, kind, buttons, helpContext, parent));
    return box->exec();
}

TMsgForm* CreateAppMessage(const QString& caption, const QString& text, MsgKind kind,
                           MsgButtons buttons, int helpContext, QWidget* parent) {
    return new TMsgForm(caption, text, kind, buttons, helpContext, parent);
}

int WidgetMessenger::ShowAppMessage(const QString& caption, const QString& text, MsgKind kind,
                                    MsgButtons buttons, int helpContext) {
    return ::ShowAppMessage(caption, text, kind, buttons, helpContext);
}
