/*
 * A small always-on-top dialog with its own background colour: it is built with a picture, a
 * loading animation and a hidden registration animation, and SetUpPleaseWait turns it into a
 * "Please Wait..." box that shows only the registration animation. Each time it is shown it
 * centres itself on its screen.
 */
#include "shell/forms/TSplashForm.h"

#include "ui/Artwork.h"
#include "ui/TAnimation.h"

#include <QLabel>
#include <QScreen>

TSplashForm::TSplashForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashForm"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 204, 102));
    setPalette(pal);

    // The form was once the start-up splash; its picture and loading animation stay unused.
    SplashImage = new QLabel(this);
    SplashImage->setObjectName(QStringLiteral("SplashImage"));
    SplashImage->setGeometry(0, 0, 96, 96);
    LoadAnim = new TAnimation(QStringLiteral("LoadAnim"), this);
    LoadAnim->setGeometry(0, 96, 182, 20);
    RegAnim = new TAnimation(QStringLiteral("RegAnim"), this);
    RegAnim->setGeometry(0, 0, 182, 38);
    RegAnim->hide();
}

// Only the registration animation stays visible, and the dialog is fixed to exactly that
// animation's 182 by 38 area, so the hidden picture and loading bar have no room left in the
// window.
void TSplashForm::SetUpPleaseWait() {
    RegAnim->show();
    SplashImage->hide();
    LoadAnim->hide();
    setFixedSize(182, 38);
    RegAnim->setGeometry(0, 0, 182, 38);
    setWindowTitle(QStringLiteral("Please Wait..."));
}

// The move comes after the base show so that rect() has its final size. The offset is the screen's
// centre minus the dialog's own centre: with the available area centred at (960,540) and a 182 by
// 38 dialog (centre (90,18)), the top-left lands at (870,522).
void TSplashForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}
