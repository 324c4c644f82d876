/*
 * Builds the window shown during a connect: an icon, an animation, a message label, a Cancel
 * button and a status bar, at a fixed 288 by 152. Cancel starts disabled and its click is passed
 * straight on as the cancelled signal. closeEvent and the empty reject leave when the window goes
 * to whoever shows and hides it.
 */
#include "line/forms/TConnectingForm.h"

#include "ui/FormLook.h"
#include "ui/TAnimation.h"
#include "ui/TImageButton.h"
#include "ui/TPicture.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>

TConnectingForm::TConnectingForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ConnectingForm"));
    setWindowTitle(QStringLiteral("Connecting..."));
    setAccessibleName(windowTitle());
    ApplyWindowColour(this);

    Image1 = new TPicture(QStringLiteral("Image1"), QStringLiteral("tray_online"), this);
    Image1->setGeometry(12, 12, 32, 32);
    Animate1 = new TAnimation(QStringLiteral("Animate1"), this);
    Animate1->setGeometry(56, 14, 220, 28);
    MsgLabel = new QLabel(QStringLiteral("Connecting to the Nirvo Server..."), this);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    MsgLabel->setGeometry(12, 52, 264, 20);
    CancelBtn = new TImageButton(QStringLiteral("CancelBtn"), QStringLiteral("btn_cancel"),
                                 QSize(46, 40), this);
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->setToolTip(CancelBtn->text());
    CancelBtn->setCaptionShown(true);
    CancelBtn->move(121, 80);
    // Stays disabled until showConnecting enables it, once the internet dial has begun.
    CancelBtn->setEnabled(false);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setToolTip(QStringLiteral("Connection Status"));
    StatusBar1->setAccessibleName(QStringLiteral("Connection Status"));
    StatusBar1->setSizeGripEnabled(false);
    // 130 + 22 is the fixed height of 152, so the status bar fills the bottom edge.
    StatusBar1->setGeometry(0, 130, 288, 22);
    setFixedSize(288, 152);

    connect(CancelBtn, &QAbstractButton::clicked, this, &TConnectingForm::cancelled);
}

void TConnectingForm::closeEvent(QCloseEvent* event) {
    // A window manager may still offer to close it; the sequence decides when it goes.
    event->ignore();
}
