/*
 * Builds the About box: an always-on-top dialog with a fixed-size grid holding an icon, text
 * labels, two link labels and an OK button. A click on a link passes that label's text to the
 * Shell to open, and the mail link's text gets a "mailto:" prefix first. The picture is loaded
 * only on the first show. Every show puts the box back in the centre of its screen.
 */
#include "shell/forms/TAboutBox.h"

#include "platform/shell/Shell.h"
#include "shell/forms/TLinkLabel.h"
#include "ui/Artwork.h"
#include "ui/TImageButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QUrl>

// The hints give a title bar, system menu and close button but no minimise or maximise button, and
// keep the box above other windows.
TAboutBox::TAboutBox(Shell& shell, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      Desktop(shell) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Nirvo"));
    // Filling the background lets the palette's Window colour, set below, show behind the labels.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 204, 102));
    setPalette(pal);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setFixedSize(96, 96); // drawn when the box is first shown
    ProductName = new QLabel(QStringLiteral("Nirvo"), this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    // The product name is 8 points larger than the default font, and bold.
    QFont big = ProductName->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    ProductName->setFont(big);
    Patent = new QLabel(QStringLiteral("Patent Pending"), this);
    Patent->setObjectName(QStringLiteral("Patent"));
    Version = new QLabel(this);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setText(QStringLiteral("Version 1.29"));
    Maker = new QLabel(QStringLiteral("Made by Nirvo Telephone Services"), this);
    Maker->setObjectName(QStringLiteral("Maker"));
    auto* visit = new QLabel(QStringLiteral("Visit us at"), this);
    homepageLbl = new TLinkLabel(QStringLiteral("homepageLbl"),
                                 QStringLiteral("https://www.nirvo.example.com/"), this);
    auto* mail = new QLabel(QStringLiteral("E-Mail:"), this);
    EmailLbl = new TLinkLabel(QStringLiteral("EmailLbl"),
                              QStringLiteral("support@nirvo.example.com"), this);
    OKButton =
        new TImageButton(QStringLiteral("OKButton"), QStringLiteral("btn_ok"), QSize(46, 40), this);
    OKButton->setText(QStringLiteral("OK"));
    OKButton->setCaptionShown(true);

    // The picture spans rows 0 to 3 in column 0 and the text sits in columns 1 and 2. The captions
    // of rows 4 and 5 sit right-aligned in column 0, and OK is centred across all three columns.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 10);
    grid->setHorizontalSpacing(12);
    grid->addWidget(ProgramIcon, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1, 1, 2);
    grid->addWidget(Patent, 1, 1, 1, 2);
    grid->addWidget(Version, 2, 1, 1, 2);
    grid->addWidget(Maker, 3, 1, 1, 2);
    grid->addWidget(visit, 4, 0, Qt::AlignRight);
    grid->addWidget(homepageLbl, 4, 1, 1, 2);
    grid->addWidget(mail, 5, 0, Qt::AlignRight);
    grid->addWidget(EmailLbl, 5, 1, 1, 2);
    grid->addWidget(OKButton, 6, 0, 1, 3, Qt::AlignHCenter);
    // A fixed size constraint sizes the dialog to its layout's hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(homepageLbl, &TLinkLabel::clicked, this, &TAboutBox::homepageLblClick);
    connect(EmailLbl, &TLinkLabel::clicked, this, &TAboutBox::EmailLblClick);
    connect(OKButton, &QAbstractButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::homepageLblClick() {
    // The address opened is the label's text, so editing what the label shows changes where it
    // leads.
    Desktop.openUrl(QUrl(homepageLbl->text()));
}

void TAboutBox::EmailLblClick() {
    Desktop.openUrl(QUrl(QStringLiteral("mailto:") + EmailLbl->text()));
}

void TAboutBox::showEvent(QShowEvent* event) {
    // The pixmap is null only until it is first set, so the artwork is loaded once.
    if (ProgramIcon->pixmap().isNull())
        ProgramIcon->setPixmap(Artwork::pixmap(QStringLiteral("about"), QSize(96, 96)));
    QDialog::showEvent(event);
    // Example: on an available area of 0..1919 by 0..1039, the centre is (959,519). A 300 by 200
    // box has its rect centre at (149,99), so it moves to (810,420).
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}
