/*
 * Builds the invitation dialog around a FriendInvitation. The typed text goes to its OKBtnClick,
 * Cancel and closing go to its CancelBtnClick, and its done signal closes the dialog as accepted.
 * The body is prepared once, through FormCreate at construction. At each showing the field is
 * cleared, OK is enabled and the relay host is read again through FormShow.
 */
#include "extras/forms/TEMailForm.h"

#include "ui/FormLook.h"
#include "ui/TImageButton.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

TEMailForm::TEMailForm(FriendInvitation& invitation, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      Invitation(invitation) {
    setObjectName(QStringLiteral("TEMailForm"));
    setWindowTitle(QStringLiteral("Invite a Friend to Nirvo"));
    setAccessibleName(windowTitle());
    setFixedSize(425, 135);
    ApplyWindowColour(this);

    Information = new QLabel(QStringLiteral("Invite a friend to use Nirvo!\nWhen you click OK an "
                                            "E-mail invitation will be sent to the below E-mail "
                                            "address."),
                             this);
    Information->setObjectName(QStringLiteral("Information"));
    Information->setWordWrap(true);
    Label1 = new QLabel(QStringLiteral("E-mail Address"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    EMailEdit = new QLineEdit(this);
    EMailEdit->setObjectName(QStringLiteral("EMailEdit"));
    EMailEdit->setAccessibleName(Label1->text());
    Label1->setBuddy(EMailEdit);

    const DialogButtons buttons = CreateDialogButtons(this);
    OKBtn = buttons.ok;
    CancelBtn = buttons.cancel;

    auto* field = new QHBoxLayout;
    field->addWidget(Label1);
    field->addWidget(EMailEdit, 1);
    field->addWidget(OKBtn);
    field->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Information);
    layout->addLayout(field);

    connect(OKBtn, &QAbstractButton::clicked, this, &TEMailForm::OKBtnClick);
    connect(CancelBtn, &QAbstractButton::clicked, this, &TEMailForm::reject);
    // done follows every transfer that ends, whether sent or failed, so the dialog is accepted
    // either way and OK is ready for the next showing.
    connect(&Invitation, &FriendInvitation::done, this, [this] {
        OKBtn->setEnabled(true);
        accept();
    });
    Invitation.FormCreate();
}

void TEMailForm::showEvent(QShowEvent* event) {
    EMailEdit->clear();
    OKBtn->setEnabled(true);
    Invitation.FormShow();
    QDialog::showEvent(event);
}

// A false return means the user has already been told about a missing or invalid address, so OK
// stays enabled for a corrected try.
void TEMailForm::OKBtnClick() {
    // While the relay is busy the window keeps painting; a second OK would send twice.
    if (Invitation.OKBtnClick(EMailEdit->text()))
        OKBtn->setEnabled(false);
}

void TEMailForm::reject() {
    // This ends a transfer in progress first, so no result box follows it; with nothing sending,
    // the call does nothing.
    Invitation.CancelBtnClick();
    OKBtn->setEnabled(true);
    QDialog::reject();
}
