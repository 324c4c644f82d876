#pragma once

#include "extras/invite/FriendInvitation.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class TImageButton;

// The invitation dialog: the friend's address and the two picture buttons. The sending and its
// boxes are FriendInvitation's; the dialog closes with OK once they are over.
class TEMailForm : public QDialog {
    Q_OBJECT
public:
    explicit TEMailForm(FriendInvitation& invitation, QWidget* parent = nullptr);

    QLineEdit* emailEdit() const { return EMailEdit; }
    TImageButton* okButton() const { return OKBtn; }
    TImageButton* cancelButton() const { return CancelBtn; }

public Q_SLOTS:
    // Escape and the close box cancel like the Cancel button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OKBtnClick();

    FriendInvitation& Invitation;
    QLabel* Information;
    QLabel* Label1;
    QLineEdit* EMailEdit;
    TImageButton* OKBtn;
    TImageButton* CancelBtn;
};
