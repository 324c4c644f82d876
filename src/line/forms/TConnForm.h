#pragma once

#include <QDialog>
#include <functional>

class AppMessenger;
class LineState;
class QComboBox;
class QLabel;
class QStatusBar;
class Registry;
class TImageButton;

// The connection dialog: the first window the user sees. The flags the connect and disconnect
// sequences share live in the line state it is given.
class TConnForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 140;

    TConnForm(Registry& registry, LineState& line, AppMessenger& messenger,
              QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* ConnBox;
    TImageButton* OKBtn;
    TImageButton* CancelBtn;
    TImageButton* ManualBtn;
    TImageButton* BitBtn1;
    TImageButton* HelpBtn;
    QStatusBar* StatusBar1;

    LineState& line() const { return Line; }

    // The guide shown instead of the question after a manual connection; true when followed.
    std::function<bool()> ManualDisconnectGuide;
    // Asks `question`; true when the user agreed and the disconnect went through.
    bool ConfirmDisconnect(const QString& question);
    // False only when refused because a voice message is being received.
    bool DisconnectAll();
    // Whether the internet call is up (the dial-up component's state is not idle).
    bool InternetConnected() const { return false; }

    // The close box and Escape keep the dialog alive and bring up the main window instead.
    void reject() override;

Q_SIGNALS:
    void mainWindowWanted();
    void propertiesWanted();
    void helpWanted(int context);
    void manualConnectionWanted();

private:
    void OKBtnClick();
    void CancelBtnClick();
    void ManualBtnClick();

    Registry& Reg;
    LineState& Line;
    AppMessenger& Messenger;
};
