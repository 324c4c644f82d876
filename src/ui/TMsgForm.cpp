/*
 * Builds the program's fixed-size message box: a picture for the message kind, the text in a
 * label, and a strip holding whichever of OK and Cancel the set asks for. The constructor measures
 * the label, hands that size to ComputeMsgBoxGeometry and places everything from the result.
 * resizeEvent keeps the strip at the bottom, and keyPressEvent maps Return and Escape to the
 * buttons that are visible.
 */
#include "ui/TMsgForm.h"

#include "ui/Artwork.h"
#include "ui/MsgBoxGeometry.h"
#include "ui/TImageButton.h"

#include <QKeyEvent>
#include <QLabel>

TMsgForm::TMsgForm(const QString& caption, const QString& text, MsgKind kind, MsgButtons buttons,
                   int helpContext, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    using G = MsgBoxGeometry;
    setObjectName(QStringLiteral("MsgForm"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 204, 102));
    setPalette(pal);

    // All four kind pictures are made hidden; only the one for the kind is shown further down.
    QuesBmp = makePicture(QStringLiteral("QuesBmp"), QStringLiteral("msg_question"));
    MsgLabel = new QLabel(this);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    lowStripeBmp = new QLabel(this);
    lowStripeBmp->setObjectName(QStringLiteral("lowStripeBmp"));
    lowStripeBmp->setScaledContents(true);
    OKBtn = new TImageButton(QStringLiteral("OKBtn"), QStringLiteral("btn_ok"),
                             QSize(G::ButtonWidth, G::ButtonHeight), this);
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setCaptionShown(true);
    // Both buttons start hidden and are shown only when the geometry reports them in the set.
    OKBtn->hide();
    CancelBtn = new TImageButton(QStringLiteral("CancelBtn"), QStringLiteral("btn_cancel"),
                                 QSize(G::ButtonWidth, G::ButtonHeight), this);
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->setCaptionShown(true);
    CancelBtn->hide();
    NoticeBmp = makePicture(QStringLiteral("NoticeBmp"), QStringLiteral("msg_notice"));
    ErrorBmp = makePicture(QStringLiteral("ErrorBmp"), QStringLiteral("msg_error"));
    NewCallBmp = makePicture(QStringLiteral("NewCallBmp"), QStringLiteral("msg_newcall"));
    connect(OKBtn, &QAbstractButton::clicked, this, &TMsgForm::OKBtnClick);
    connect(CancelBtn, &QAbstractButton::clicked, this, &TMsgForm::CancelBtnClick);

    setWindowTitle(caption);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(8);
    MsgLabel->setFont(font);
    MsgLabel->setWordWrap(false);
    MsgLabel->setTextFormat(Qt::PlainText);
    // Qt breaks plain-text lines at CR LF as the program's texts have them, so the label keeps the
    // text exactly as given.
    MsgLabel->setText(text);
    // adjustSize fits the label to its unwrapped text, and that size drives the whole box's
    // geometry.
    MsgLabel->adjustSize();
    const QSize textSize = MsgLabel->size();
    MsgLabel->move(G::LabelLeft, G::LabelTop);

    const MsgBoxGeometry g = ComputeMsgBoxGeometry(textSize, buttons);
    // Any kind other than error, notice or new call shows the question picture.
    QLabel* picture = kind == mkError     ? ErrorBmp
                      : kind == mkNotice  ? NoticeBmp
                      : kind == mkNewCall ? NewCallBmp
                                          : QuesBmp;
    picture->move(0, g.pictureTop);
    picture->show();
    // The help context is only stored, as a dynamic property of the box.
    setProperty("helpContext", helpContext);

    lowStripeBmp->setPixmap(Artwork::pixmap(QStringLiteral("strip"), QSize(240, G::StripHeight)));
    // The strip picture is stretched to whatever geometry resizeEvent gives the label.
    lowStripeBmp->setVisible(g.stripHeight > 0);
    if (g.hasOK) {
        OKBtn->move(g.okPos);
        OKBtn->show();
    }
    if (g.hasCancel) {
        CancelBtn->move(g.cancelPos);
        CancelBtn->show();
    }
    // Kept for resizeEvent, which sizes the strip from it.
    StripHeight = g.stripHeight;
    setFixedSize(g.client);
    // Raised above every sibling label, including the pictures made after them, so nothing covers
    // the buttons.
    OKBtn->raise();
    CancelBtn->raise();
}

QLabel* TMsgForm::makePicture(const QString& name, const QString& art) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setPixmap(
        Artwork::pixmap(art, QSize(MsgBoxGeometry::PictureWidth, MsgBoxGeometry::PictureHeight)));
    label->setGeometry(0, 0, MsgBoxGeometry::PictureWidth, MsgBoxGeometry::PictureHeight);
    label->hide();
    return label;
}

void TMsgForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The strip spans the full width at the bottom; when StripHeight is 0 it has no height.
    lowStripeBmp->setGeometry(0, height() - StripHeight, width(), StripHeight);
}

void TMsgForm::keyPressEvent(QKeyEvent* event) {
    // Keyboard users press the visible buttons; nothing else closes the box.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return acts only while OK is shown, so a box without OK ignores it.
        if (OKBtn->isVisible())
            OKBtn->click();
        return;
    case Qt::Key_Escape:
        if (CancelBtn->isVisible())
            CancelBtn->click();
        return;
    default:
        // Other keys go straight to QWidget's handler, bypassing QDialog's own key handling.
        QWidget::keyPressEvent(event);
    }
}
