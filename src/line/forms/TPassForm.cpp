/*
 * Builds the credentials dialog: two labelled line edits, the password one masked, and an OK
 * button that accepts. The caller fills both edits before exec and reads them back after
 * acceptance. showEvent then puts focus on the first edit that still needs typing.
 */
#include "line/forms/TPassForm.h"

#include "ui/FormLook.h"
#include "ui/TImageButton.h"

#include <QLabel>
#include <QLineEdit>

TPassForm::TPassForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("PassForm"));
    setWindowTitle(QStringLiteral("Internet Details"));
    setAccessibleName(windowTitle());
    ApplyWindowColour(this);

    Label1 = new QLabel(QStringLiteral("User Name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 14, 80, 20);
    EditUserName = new QLineEdit(this);
    EditUserName->setObjectName(QStringLiteral("EditUserName"));
    EditUserName->setGeometry(96, 12, 160, 24);
    Label1->setBuddy(EditUserName);
    EditUserName->setAccessibleName(Label1->text());

    Label2 = new QLabel(QStringLiteral("Password:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(12, 46, 80, 20);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    EditPassword->setGeometry(96, 44, 160, 24);
    Label2->setBuddy(EditPassword);
    EditPassword->setAccessibleName(Label2->text());

    OKBtn =
        new TImageButton(QStringLiteral("OKBtn"), QStringLiteral("btn_ok"), QSize(46, 40), this);
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setToolTip(OKBtn->text());
    OKBtn->setCaptionShown(true);
    OKBtn->move(111, 80);
    setFixedSize(268, 130);

    // OK is the only way to accept; the close box rejects, and the caller then keeps its own
    // values.
    connect(OKBtn, &QAbstractButton::clicked, this, &QDialog::accept);
}

void TPassForm::showEvent(QShowEvent* event) {
    // Focus is set after the base show so it lands on a visible edit: an empty user name gets it,
    // otherwise the password.
    QDialog::showEvent(event);
    if (EditUserName->text().isEmpty())
        EditUserName->setFocus();
    else
        EditPassword->setFocus();
}
