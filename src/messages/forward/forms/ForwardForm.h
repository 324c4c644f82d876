#pragma once

#include "messages/forward/ForwardSettings.h"

#include <QDialog>
#include <functional>

class MailForwarder;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Registry;

// The e-mail forwarding section of the Properties: where new messages are mailed, through which
// server, and a test mail that shows the server's answer. OK stores the settings in the hive and
// the password in the keyring.
class ForwardForm : public QDialog {
    Q_OBJECT
public:
    struct Parts {
        Registry& registry;
        MailForwarder& forwarder;
        std::function<QString()> readPassword;
        std::function<bool(const QString&)> storePassword;
    };
    ForwardForm(Parts parts, QWidget* parent = nullptr);

    // What the controls hold now; `error` names the first field that is not acceptable.
    ForwardSettings typedSettings(QString* error = nullptr) const;
    void showSettings(const ForwardSettings& settings, const QString& password);

    void OKBtnClick();
    void TestBtnClick();

    QCheckBox* EnabledCheck;
    QLineEdit* ToEdit;
    QLineEdit* FromEdit;
    QLineEdit* ServerEdit;
    QSpinBox* PortSpin;
    QComboBox* SecurityBox;
    QLineEdit* UserEdit;
    QLineEdit* PasswordEdit;
    QComboBox* FormatBox;
    QPushButton* TestBtn;
    QLabel* ResultLbl;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

private:
    Parts P;
};

// Asks for the addresses one message is forwarded to; empty when cancelled.
QStringList AskForwardAddresses(QWidget* parent, const QString& who, QString* error);
