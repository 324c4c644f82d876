#pragma once

#include "settings/PropertyValues.h"

#include <QDialog>
#include <functional>

class AppMessenger;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class SettingsModel;
class SoundPlayer;
class TImageButton;

// The Properties dialog: six pages of settings chosen with picture toggles. Created hidden at
// start-up, it shows and edits the settings model; OK hands the typed values to the model, which
// checks and stores them. Showing it never reloads the values, so what was typed and cancelled
// is still there the next time.
class TPropForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 384;
    static constexpr int ClientHeight = 248;
    static constexpr int PanelColour = 6737151; // blue-green-red, as the colour was always given

    TPropForm(SettingsModel& model, AppMessenger& messenger, QWidget* parent = nullptr);
    ~TPropForm() override;

    // Plays the rings for "Play"; without one the button does nothing.
    void setRingPlayer(SoundPlayer* player) { RingPlayer = player; }
    // A uniformly drawn integer in [0, n), for the random ring; tests fix it.
    void setRandomBelow(std::function<int(int)> randomBelow) {
        RandomBelow = std::move(randomBelow);
    }

    // Hides the page shown and shows `panel`; the shown page's toggle stays pressed and cannot
    // be clicked again.
    void ShowPage(QWidget* panel, TImageButton* toggle);
    // The Server page, not modally (no server telephone number yet).
    void ShowServerPage();
    // The Server page, modally (no server address): 1 after OK, 2 after Cancel or close.
    int ShowServerPageModal();

    // The dial-up entries offered and the one chosen (-1 for none), as the dialog shows them.
    QStringList connectionEntries() const;
    int connectionIndex() const;
    // What the controls hold now.
    PropertyValues typedValues() const;

    void OKBtnClick();
    void CancelBtnClick();
    void RingCheckClick();
    void PlayBtnClick();
    void LongCallCheckClick();

    // Closing from the title bar and Escape act like Cancel.
    void reject() override;

    QWidget *RingPanel, *GeneralPanel, *ConnectionPanel, *DevicesPanel, *ServerPanel, *AdvPanel;
    TImageButton *RingToggle, *GeneralToggle, *ConnectionToggle, *DevicesToggle, *ServerToggle,
        *AdvToggle;
    TImageButton* OkBtn;
    TImageButton* ImageButton2;

    QCheckBox* RingCheck;
    QCheckBox* QuietCheck; // ours: no ring or announcement for messages without speech
    QLabel* Label1;
    QComboBox* RingTypeBox;
    QPushButton* PlayBtn;
    QGroupBox* NotifyRadio;
    QRadioButton* NotifyChoices[3];
    QCheckBox* OnTopCheck;
    QCheckBox* RemoveCheck;
    QLabel* ConnLbl;
    QListWidget* ConnectionList;
    QLabel* Label2;
    QListWidget* DevicesList;
    QLineEdit* MaskEditDialup;
    QLineEdit* MaskEditHangup;
    QLineEdit* MaskEditExtLine;
    QCheckBox* LongCallCheck;
    QLabel* AreaLbl;
    QLineEdit* MaskEditServerArea;
    QLineEdit* MaskEditServerNumber;
    QLineEdit* MaskEditServerIP[4];
    // The server's number as dialled, shown when the server gave a prefix or a full number that
    // the two fields above cannot hold.
    QLabel* DialledLbl;
    QLabel* Label3;
    QLineEdit* SMTPEdit;
    QPushButton* ForwardBtn;
    // Opens the e-mail forwarding settings; without it the button does nothing.
    std::function<void(QWidget*)> ShowForwarding;

Q_SIGNALS:
    void helpWanted(int context);

protected:
    bool event(QEvent* event) override;

private:
    void buildRingPage();
    void buildGeneralPage();
    void buildConnectionPage();
    void buildDevicesPage();
    void buildServerPage();
    void buildAdvPage();
    QWidget* addPage(const char* panelName, const char* toggleName, const QString& caption,
                     int index, TImageButton*& toggle);
    void showModel();
    void showLongDistance(bool longDistance, const QString& area);
    void showDialled();
    QLineEdit* problemField(int field) const;
    void finish(int result);
    void contextHelp();

    SettingsModel& Model;
    AppMessenger& Messenger;
    SoundPlayer* RingPlayer = nullptr;
    std::function<int(int)> RandomBelow;
    QWidget* ShownPanel = nullptr;
    TImageButton* ShownToggle = nullptr;
    bool Playing = false;
};
