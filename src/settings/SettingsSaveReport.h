#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

class AppMessenger;
class Registry;

// Tells the user when the settings store refuses a change because its file cannot be written (a
// full disk, say): the reason goes into the activity log once for each run of refused changes,
// and into a box once a run for each reason. The box waits for the event loop, so it never opens
// in the middle of the work whose change failed.
class SettingsSaveReport : public QObject {
public:
    SettingsSaveReport(Registry& registry, AppMessenger& messenger, QObject* parent = nullptr);
    ~SettingsSaveReport() override;

private:
    void refused(const QString& why);
    void showPending();

    Registry& Reg;
    AppMessenger& Messenger;
    QStringList Pending; // reasons logged since the last boxes were shown
    QSet<QString> Shown;
};
