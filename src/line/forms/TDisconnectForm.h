#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QProgressBar;
class TimeSource;

// The window shown while the line signs off, hangs up and cancels the forwarding. No title-bar
// buttons; a countdown shows the time the cancelling dial takes.
class TDisconnectForm : public QDialog {
    Q_OBJECT
public:
    explicit TDisconnectForm(QWidget* parent = nullptr);
    // Ticks by the program's clock instead of the wall clock.
    void useClock(const TimeSource& time);

    QLabel* MsgLabel;
    QLabel* SecondsLabel;
    QProgressBar* ProgressBar1;
    QTimer Timer; // one tick a second of the program's clock

    // Counts down from `ms`, in whole seconds rounded to the nearest, with the bar filling up.
    void StartCountdown(int ms);

    void reject() override {}

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void TimerTimer();
};
