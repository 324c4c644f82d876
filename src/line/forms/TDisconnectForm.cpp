/*
 * Builds the disconnecting window and runs its countdown. StartCountdown sets the seconds label
 * and the bar's maximum, then starts the timer. Each tick lowers the label by one and raises the
 * bar by one until it is full, and hiding the window stops the timer. useClock changes only the
 * tick interval, so the count stays in the program's seconds.
 */
#include "line/forms/TDisconnectForm.h"

#include "core/TimeSource.h"
#include "ui/FormLook.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <cmath>

TDisconnectForm::TDisconnectForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("DisconnectForm"));
    setWindowTitle(QStringLiteral("Disconnecting..."));
    setAccessibleName(windowTitle());
    ApplyWindowColour(this);

    MsgLabel =
        new QLabel(QStringLiteral("Disconnecting from the Nirvo Server, Please wait..."), this);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    MsgLabel->setGeometry(12, 12, 330, 20);
    SecondsLabel = new QLabel(this);
    SecondsLabel->setObjectName(QStringLiteral("SecondsLabel"));
    SecondsLabel->setAccessibleName(QStringLiteral("Seconds left"));
    SecondsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SecondsLabel->setGeometry(298, 40, 44, 20);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(MsgLabel->text());
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(12, 40, 278, 18);
    setFixedSize(354, 72);

    // One real second, used until useClock maps a second onto the program's clock.
    Timer.setInterval(1000);
    connect(&Timer, &QTimer::timeout, this, &TDisconnectForm::TimerTimer);
}

void TDisconnectForm::useClock(const TimeSource& time) {
    Timer.setInterval(time.realMs(1000));
}

void TDisconnectForm::StartCountdown(int ms) {
    // For 7400 ms, 7.4 rounds to 7: the label reads 7 and the bar fills after seven ticks.
    const int seconds = int(std::lround(ms / 1000.0));
    SecondsLabel->setText(QString::number(seconds));
    ProgressBar1->setMaximum(seconds);
    ProgressBar1->setValue(0);
    Timer.start();
}

void TDisconnectForm::TimerTimer() {
    // The dial may outlast the estimate: the label goes on below zero, the bar stays full.
    SecondsLabel->setText(QString::number(SecondsLabel->text().toInt() - 1));
    ProgressBar1->setValue(qMin(ProgressBar1->value() + 1, ProgressBar1->maximum()));
}

void TDisconnectForm::hideEvent(QHideEvent* event) {
    Timer.stop();
    QDialog::hideEvent(event);
}

void TDisconnectForm::closeEvent(QCloseEvent* event) {
    event->ignore();
}
