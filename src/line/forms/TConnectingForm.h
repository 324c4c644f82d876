#pragma once

#include <QDialog>

class QLabel;
class QStatusBar;
class TAnimation;
class TImageButton;
class TPicture;

// The window shown while the line is forwarded and the internet dialled. It has no title-bar
// buttons: only its Cancel ends it, and only once the internet dial has begun.
class TConnectingForm : public QDialog {
    Q_OBJECT
public:
    explicit TConnectingForm(QWidget* parent = nullptr);

    TPicture* Image1;
    TAnimation* Animate1;
    QLabel* MsgLabel;
    TImageButton* CancelBtn;
    // The internet dial's progress and errors, also shown in the connection dialog, which the
    // user may not see behind this window.
    QStatusBar* StatusBar1;

    // Escape does not close it either.
    void reject() override {}

Q_SIGNALS:
    void cancelled();

protected:
    void closeEvent(QCloseEvent* event) override;
};
