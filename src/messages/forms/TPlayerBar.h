#pragma once

#include <QWidget>
#include <functional>

class MessagePlayback;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;

// The player under the message list: play or pause, the place in the message with its elapsed
// and total time, the speed and loudness levelling; and the "Player" menu with the same
// commands and their keys (Space, Left, Right, Home). It only shows and routes: MessagePlayback
// does the work.
class TPlayerBar : public QWidget {
    Q_OBJECT
public:
    // `playSelected` plays the message selected in the list, for Play with nothing open.
    TPlayerBar(MessagePlayback& playback, std::function<void()> playSelected,
               QWidget* parent = nullptr);

    // The "&Player" menu, for the main menu bar.
    QMenu* menu() const { return PlayerMenu; }
    // While `view` has the focus, Left, Right, Home and Space keep their meaning there (folder
    // tree, phonebook) instead of moving the message.
    static void keepKeysIn(QWidget* view);
    // While `control` has the focus, Space presses or opens it, as Space does on any control.
    static void keepSpaceIn(QWidget* control);

    QToolButton* PlayPauseBtn = nullptr;
    QSlider* PositionSlider = nullptr;
    QLabel* TimeLabel = nullptr;
    QComboBox* SpeedBox = nullptr;
    QCheckBox* LevelCheck = nullptr;

    QMenu* PlayerMenu = nullptr;
    QAction* PlayPauseMb = nullptr;
    QAction* BackMb = nullptr;
    QAction* ForwardMb = nullptr;
    QAction* StartMb = nullptr;
    QList<QAction*> SpeedMb;
    QAction* LevelMb = nullptr;

private:
    void buildMenu();
    void PlayPauseClick();
    void refresh();
    void showPosition(qint64 ms);
    void showSpeed(double speed);
    void seekToSlider();

    MessagePlayback& Playback;
    std::function<void()> PlaySelected;
};
