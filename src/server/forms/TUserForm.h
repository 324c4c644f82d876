#pragma once

#include "server/registration/Registration.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TPicture;

// The registration wizard "User Information": page 1 the service details, page 2 the personal
// ones. It ends with OK only when the server registered the details, with Cancel only through
// its Cancel button.
class TUserForm : public QDialog {
    Q_OBJECT
public:
    TUserForm(UserRegistration::Collaborators collaborators, QWidget* parent = nullptr);

    void setPort(quint16 port) { Registration.setPort(port); }
    UserRegistration& registration() { return Registration; }

    // Page-1 check: the first failing check's box, the focus into its field; false then.
    bool Validate();
    void NextBtnClick();
    void BackBtnClick();
    void FinishBtnClick();
    void CancelBtnClick();

    // The fields as the user typed them.
    UserDetails details() const;

    // The title bar has no buttons: the wizard ends through its own buttons, Escape being its
    // Cancel (and, as Cancel is, refused while an answer is awaited).
    void reject() override;

    QLabel* Label3;
    QLabel* IDLabel;
    QGroupBox* AppGrp;
    QGroupBox* PersonGrp;
    QLineEdit* EditNickName;
    QLineEdit* EditEmail;
    QLineEdit* EditPassword;
    QLineEdit* EditRePassword;
    QLabel* VerifyLabel;
    TPicture* VerifyImage;
    QLineEdit* MaskEditInternetLineAreaCode;
    QLineEdit* MaskEditInternetPhoneNumber;
    QLineEdit* EditFirstName;
    QLineEdit* EditLastName;
    QLineEdit* EditAddress;
    QLineEdit* MaskEditZipCode;
    QLineEdit* MaskEditAge;
    QLineEdit* MaskEdit2ndAreaCode;
    QLineEdit* MaskEdit2ndPhoneNumber;
    QComboBox* CountryBox;
    QComboBox* StateBox;
    QPushButton* NextBtn;
    QPushButton* BackBtn;
    QPushButton* FinishBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPage1();
    void buildPage2();
    void fill(const UserDetails& details);
    // Shows the problem's box and puts the focus into its field; true when there is none.
    bool refuse(const std::optional<DetailsProblem>& problem);

    UserRegistration Registration;
};
