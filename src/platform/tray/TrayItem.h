#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

// The program's item in the desktop's notification area as a StatusNotifierItem host shows it:
// an icon by its theme name and as pictures, a state that can ask for the user's attention, a
// tooltip and a flat menu. Once wanted it is shown by every host that comes, including one that
// starts after the program or starts again.
class TrayItem : public QObject {
    Q_OBJECT
public:
    enum class Status { Passive, Active, NeedsAttention };
    struct Icon {
        QString name;           // in the icon theme; empty where the theme has none
        QList<QImage> pictures; // the same picture drawn for several sizes
    };
    struct MenuEntry {
        QString text; // '&' marks the access key, as on a QAction
        bool enabled = true;
        bool separator = false;
    };

    using QObject::QObject;
    ~TrayItem() override;

    virtual void setIcon(const Icon& icon) = 0;
    virtual void setAttentionIcon(const Icon& icon) = 0;
    virtual void setStatus(Status status) = 0;
    virtual void setToolTip(const QString& title, const QString& text) = 0;
    // The menu's entries in order; menuTriggered gives an entry's index in this list.
    virtual void setMenu(const QList<MenuEntry>& entries) = 0;
    // Wanted: the item registers with the host's watcher now and whenever one comes up.
    // Unwanted: it leaves the tray.
    virtual void setWanted(bool wanted) = 0;
    // A watcher has the item (or has been asked to take it and has not refused).
    virtual bool isShown() const = 0;

Q_SIGNALS:
    void shownChanged(bool shown);
    // The host's click on the item (its primary or middle button).
    void activated();
    // A host without a menu of its own asks for the item's menu at this place on the screen.
    void contextMenuRequested(const QPoint& at);
    void menuAboutToShow();
    void menuTriggered(int index);
};
