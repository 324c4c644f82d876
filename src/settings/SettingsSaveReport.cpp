/*
 * Hooks the settings store's write-failure callback for this object's lifetime and turns each
 * refused write into a log line and, once the event loop runs, a box. refused gathers the reasons
 * of one batch and queues showPending once for it; showPending empties the batch and shows only
 * reasons not shown before by this object.
 */
#include "settings/SettingsSaveReport.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "platform/registry/Registry.h"

SettingsSaveReport::SettingsSaveReport(Registry& registry, AppMessenger& messenger, QObject* parent)
    : QObject(parent), Reg(registry), Messenger(messenger) {
    Reg.setWriteFailureHandler([this](const QString& why) { refused(why); });
}

SettingsSaveReport::~SettingsSaveReport() {
    // Cleared so the store cannot call into this object after it is gone.
    Reg.setWriteFailureHandler(nullptr);
}

void SettingsSaveReport::refused(const QString& why) {
    // A dialog's OK stores a score of values; one line says what all of them met.
    if (Pending.contains(why))
        return;
    WriteLog(why);
    // Only the first reason of a batch queues the call; later ones are shown by that same call.
    if (Pending.isEmpty())
        QMetaObject::invokeMethod(this, &SettingsSaveReport::showPending, Qt::QueuedConnection);
    Pending.append(why);
}

void SettingsSaveReport::showPending() {
    const QStringList reasons = std::exchange(Pending, {});
    for (const QString& why : reasons) {
        if (Shown.contains(why))
            continue;
        Shown.insert(why);
        Messenger.ShowAppMessage(QStringLiteral("Configuration Error"),
                                 why + QStringLiteral("\r\nThe change was not saved."), mkError,
                                 mbOK);
    }
}
