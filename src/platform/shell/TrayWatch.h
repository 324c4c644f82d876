#pragma once

#include <QObject>

// Tells when an XEmbed tray comes up after the program has put its icon in the tray, as at login
// when the program starts from the autostart entry before the panel (the MANAGER message every
// tray sends when it takes the tray selection of the X screen), and when the tray goes away (its
// selection window is destroyed). Costs nothing while nothing changes: both arrive as X events,
// nothing is polled. StatusNotifierItem watchers are followed by the tray item itself.
class TrayWatch : public QObject {
    Q_OBJECT
public:
    explicit TrayWatch(QObject* parent = nullptr);
    ~TrayWatch() override;

Q_SIGNALS:
    void hostAppeared();
    void hostGone();

private:
    class XEmbedFilter;
    XEmbedFilter* Filter = nullptr;
};
