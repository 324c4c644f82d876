#pragma once

#include "line/view/LineView.h"

#include <QDialog>
#include <functional>
#include <memory>

class LineSequences;
class LineState;
class QComboBox;
class QLabel;
class QStatusBar;
class TConnectingForm;
class TDisconnectForm;
class TImageButton;

// The connection dialog: the first window the user sees. It shows the line's sequences, with
// the connecting and disconnecting windows and the credentials dialog, and hands its buttons to
// them; the sequences and the flags they share live in the line.
class TConnForm : public QDialog, public LineView {
    Q_OBJECT
public:
    static constexpr int HelpContext = 140;

    explicit TConnForm(QWidget* parent = nullptr);
    ~TConnForm() override;

    // The line whose sequences the buttons run; set once, before the dialog is used.
    void attach(LineSequences& line);
    // The dial-up entries the properties dialog offers and the one chosen there (-1: none),
    // copied into ConnBox each time the dialog is shown.
    std::function<QStringList()> connectionEntries;
    std::function<int()> connectionIndex;

    QLabel* Label1;
    QComboBox* ConnBox;
    TImageButton* OKBtn;
    TImageButton* CancelBtn;
    TImageButton* ManualBtn;
    TImageButton* BitBtn1;
    TImageButton* HelpBtn;
    QStatusBar* StatusBar1;

    LineState& line() const;
    // The windows shown while connecting and disconnecting, made on first use.
    TConnectingForm* connectingForm();
    TDisconnectForm* disconnectForm();

    // Asks `question`; true when the user agreed and the disconnect went through.
    bool ConfirmDisconnect(const QString& question);
    // False only when refused because a voice message is being received.
    bool DisconnectAll();
    // Whether the internet call is up (the dial-up component's state is not idle).
    bool InternetConnected() const;

    // The close box and Escape keep the dialog alive and bring up the main window instead.
    void reject() override;

    // LineView
    void setStatusText(const QString& text) override;
    void setDialogEnabled(bool enabled) override;
    void setDialButtonsEnabled(bool enabled) override;
    void setBusyCursor(bool busy) override;
    void showServerProperties() override;
    void beep() override;
    void showConnecting(const QString& message, bool cancelEnabled) override;
    void setConnectingTitle(const QString& title) override;
    void setConnectingStatus(const QString& text) override;
    void hideConnecting() override;
    void showDisconnecting() override;
    void startCountdown(int ms) override;
    void hideDisconnecting() override;
    bool askCredentials(QString& userName, QString& password) override;

Q_SIGNALS:
    void mainWindowWanted();
    void propertiesWanted();
    void serverPropertiesWanted();
    void helpWanted(int context);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OKBtnClick();
    void CancelBtnClick();
    void ManualBtnClick();
    void fillConnBox();

    LineSequences* Line = nullptr;
    std::unique_ptr<TConnectingForm> ConnectingForm;
    std::unique_ptr<TDisconnectForm> DisconnectForm;
    bool Busy = false;
};
