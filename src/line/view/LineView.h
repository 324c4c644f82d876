#pragma once

#include <QString>

// What the line's sequences show: the connection dialog, its connecting and disconnecting
// windows and the credentials dialog. The windows implement it; tests record it.
class LineView {
public:
    virtual ~LineView();

    // The connection dialog.
    virtual void setStatusText(const QString& text) = 0;
    virtual void setDialogEnabled(bool enabled) = 0;
    // OKBtn and ManualBtn: off while any call is under way.
    virtual void setDialButtonsEnabled(bool enabled) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // The properties dialog, modeless, on its Server page.
    virtual void showServerProperties() = 0;
    virtual void beep() = 0;

    // The connecting window (modeless).
    virtual void showConnecting(const QString& message, bool cancelEnabled) = 0;
    virtual void setConnectingTitle(const QString& title) = 0;
    // The internet dial's progress or error, in the connecting window's own status bar.
    virtual void setConnectingStatus(const QString& text) = 0;
    virtual void hideConnecting() = 0;

    // The disconnecting window (modeless) and its countdown.
    virtual void showDisconnecting() = 0;
    virtual void startCountdown(int ms) = 0;
    virtual void hideDisconnecting() = 0;

    // The credentials dialog, filled with the given values; false when closed without OK.
    virtual bool askCredentials(QString& userName, QString& password) = 0;
};
