/*
 * Each call stores what the window would show in a public field, most calls also append a readable
 * entry to steps, and the credentials dialog is answered by a function the test supplies.
 */
#pragma once

#include "line/view/LineView.h"

#include <QStringList>
#include <functional>

// The line's windows for tests: keeps what they would show and records every step in `steps`.
class RecordingLineView : public LineView {
public:
    // The order of the shown steps; setDialButtonsEnabled, setBusyCursor and beep leave no entry
    // here.
    QStringList steps;
    QStringList statusTexts;
    QString connectingMessage;
    QString connectingTitle;
    QStringList connectingStatus;
    bool connectingShown = false;
    bool connectingCancelEnabled = false;
    bool disconnectingShown = false;
    // Both start true; only the setters change them.
    bool dialogEnabled = true;
    bool dialButtonsEnabled = true;
    bool busy = false;
    QList<int> countdowns;
    int beeps = 0;
    int serverPropertiesShown = 0;
    // Answers the credentials dialog; null means it is closed without OK.
    std::function<bool(QString& userName, QString& password)> credentials;
    // Filled before the answer function runs, so it holds the values the sequence passed in, not
    // any the function writes back.
    QStringList credentialsAsked; // "user|password" as the dialog was filled

    void setStatusText(const QString& text) override {
        statusTexts.append(text);
        steps.append(QStringLiteral("status ") + text);
    }
    void setDialogEnabled(bool enabled) override {
        dialogEnabled = enabled;
        steps.append(enabled ? QStringLiteral("dialog on") : QStringLiteral("dialog off"));
    }
    // Keeps only the latest value.
    void setDialButtonsEnabled(bool enabled) override { dialButtonsEnabled = enabled; }
    void setBusyCursor(bool b) override { busy = b; }
    void showServerProperties() override {
        ++serverPropertiesShown;
        steps.append(QStringLiteral("properties"));
    }
    void beep() override { ++beeps; }
    void showConnecting(const QString& message, bool cancelEnabled) override {
        connectingShown = true;
        connectingMessage = message;
        connectingCancelEnabled = cancelEnabled;
        steps.append(QStringLiteral("connecting ") + message);
    }
    void setConnectingTitle(const QString& title) override {
        connectingTitle = title;
        steps.append(QStringLiteral("title ") + title);
    }
    void setConnectingStatus(const QString& text) override {
        connectingStatus.append(text);
        steps.append(QStringLiteral("connecting status ") + text);
    }
    // Leaves connectingMessage and connectingTitle as they were, so a test can still read what was
    // last shown.
    void hideConnecting() override {
        connectingShown = false;
        steps.append(QStringLiteral("connecting hidden"));
    }
    void showDisconnecting() override {
        disconnectingShown = true;
        steps.append(QStringLiteral("disconnecting"));
    }
    void startCountdown(int ms) override {
        countdowns.append(ms);
        // For example, startCountdown(3000) adds 3000 to countdowns and "countdown 3000" to steps.
        steps.append(QStringLiteral("countdown %1").arg(ms));
    }
    void hideDisconnecting() override {
        disconnectingShown = false;
        steps.append(QStringLiteral("disconnecting hidden"));
    }
    bool askCredentials(QString& userName, QString& password) override {
        credentialsAsked.append(userName + QLatin1Char('|') + password);
        steps.append(QStringLiteral("credentials"));
        // With no answer function this returns false, as closing without OK would; otherwise the
        // function's result is returned, and whatever it writes into userName and password reaches
        // the caller through the references.
        return credentials && credentials(userName, password);
    }
};
