#pragma once

#include <QObject>

class QDBusServiceWatcher;

// Tells when a tray host comes up after the program has put its icon in the tray, as at login
// when the program starts from the autostart entry before the panel: a StatusNotifierItem
// watcher registering its name on the session bus, or an XEmbed tray taking the tray selection
// of the X screen (the MANAGER message every tray sends when it starts). Costs nothing while no
// host comes: both arrive as messages, nothing is polled.
class TrayWatch : public QObject {
    Q_OBJECT
public:
    explicit TrayWatch(QObject* parent = nullptr);
    ~TrayWatch() override;

Q_SIGNALS:
    void hostAppeared();

private:
    class XEmbedFilter;
    QDBusServiceWatcher* Watcher = nullptr;
    XEmbedFilter* Filter = nullptr;
};
