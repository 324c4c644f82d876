#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class TImageButton;

// Asks for the internet user name and password when none are stored for the entry. OK accepts;
// the close box is the only other way out.
class TPassForm : public QDialog {
    Q_OBJECT
public:
    explicit TPassForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* EditUserName;
    QLineEdit* EditPassword;
    TImageButton* OKBtn;

protected:
    // The user name is usually known already; then only the password is missing.
    void showEvent(QShowEvent* event) override;
};
