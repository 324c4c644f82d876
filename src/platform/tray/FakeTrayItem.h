#pragma once

#include "platform/tray/TrayItem.h"

// Keeps what the program sets, so tests read it back; a test plays the host by switching
// `shown` with setHost() and by emitting the item's signals.
class FakeTrayItem : public TrayItem {
public:
    using TrayItem::TrayItem;

    void setIcon(const Icon& value) override { icon = value; }
    void setAttentionIcon(const Icon& value) override { attentionIcon = value; }
    void setStatus(Status value) override { status = value; }
    void setToolTip(const QString& title, const QString& text) override {
        toolTipTitle = title;
        toolTipText = text;
    }
    void setMenu(const QList<MenuEntry>& entries) override { menu = entries; }
    void setWanted(bool value) override {
        wanted = value;
        setHost(value && hostThere);
    }
    bool isShown() const override { return shown; }

    // A watcher comes up (the item shows when wanted) or goes away.
    void setHostThere(bool there) {
        hostThere = there;
        setHost(wanted && there);
    }

    Icon icon;
    Icon attentionIcon;
    Status status = Status::Passive;
    QString toolTipTitle;
    QString toolTipText;
    QList<MenuEntry> menu;
    bool wanted = false;
    bool hostThere = false;
    bool shown = false;

private:
    void setHost(bool value) {
        if (value == shown)
            return;
        shown = value;
        Q_EMIT shownChanged(shown);
    }
};
