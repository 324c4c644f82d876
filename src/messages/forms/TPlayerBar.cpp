/*
 * Builds the player strip and its Player menu. Both only forward to MessagePlayback: the controls
 * call its setters and seeks, and its signals come back through refresh, showPosition and
 * showSpeed to update the widgets. The speed box and speed actions, and the level check box and
 * level action, stay in step through those signals rather than through each other. The slider
 * seeks when it is released or stepped, not while it is dragged. KeepKeys filters let a focused
 * widget keep keys that the menu's one-key shortcuts would otherwise take.
 */
#include "messages/forms/TPlayerBar.h"

#include "messages/playback/MessagePlayback.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <climits>

namespace {

// A click on the groove puts the handle there (and a drag goes on from it), instead of moving
// a page towards the click.
class AbsoluteClickStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // Returning the left button for this hint makes a left click jump the handle straight to
        // the click point.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Accepting ShortcutOverride for a listed key makes Qt deliver it to the watched widget as a key
// press instead of firing a shortcut. Only unmodified keys count, with the keypad flag ignored, so
// for example Shift+Space still reaches the shortcut.
class KeepKeys : public QObject {
public:
    KeepKeys(QList<int> keys, QObject* parent) : QObject(parent), Keys(std::move(keys)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (plain && Keys.contains(key->key())) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<int> Keys;
};

// QString::number uses its shortest form, so a speed of 1.0 shows as "1" and 1.5 as "1.5", each
// followed by the suffix character.
QString speedText(double speed) {
    return QString::number(speed) + QChar(0x00D7);
}

} // namespace

TPlayerBar::TPlayerBar(MessagePlayback& playback, std::function<void()> playSelected,
                       QWidget* parent)
    : QWidget(parent), Playback(playback), PlaySelected(std::move(playSelected)) {
    setObjectName(QStringLiteral("PlayerBar"));
    setAccessibleName(QStringLiteral("Player"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(6);

    PlayPauseBtn = new QToolButton(this);
    PlayPauseBtn->setObjectName(QStringLiteral("PlayPauseBtn"));
    PlayPauseBtn->setAutoRaise(true);
    PlayPauseBtn->setFocusPolicy(Qt::TabFocus);
    connect(PlayPauseBtn, &QToolButton::clicked, this, &TPlayerBar::PlayPauseClick);
    row->addWidget(PlayPauseBtn);

    PositionSlider = new QSlider(Qt::Horizontal, this);
    PositionSlider->setObjectName(QStringLiteral("PositionSlider"));
    PositionSlider->setAccessibleName(QStringLiteral("Position"));
    // The proxy wraps the slider's current style by name. It is parented to the slider because
    // setStyle does not take ownership, so it is deleted with the slider.
    auto* style = new AbsoluteClickStyle(PositionSlider->style()->name());
    style->setParent(PositionSlider);
    PositionSlider->setStyle(style);
    // The slider's units are milliseconds: one step is a SeekStepMs and one page is six of them.
    PositionSlider->setSingleStep(int(MessagePlayback::SeekStepMs));
    PositionSlider->setPageStep(int(MessagePlayback::SeekStepMs) * 6);
    PositionSlider->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(PositionSlider, 1);
    // While the handle is dragged only the label follows it; seeking waits for the release.
    connect(PositionSlider, &QSlider::sliderMoved, this, [this](int value) {
        TimeLabel->setText(MessagePlayback::PositionText(value, Playback.duration()));
    });
    connect(PositionSlider, &QSlider::sliderReleased, this, &TPlayerBar::seekToSlider);
    // actionTriggered fires after sliderPosition has moved but before value does, which is why
    // seekToSlider reads sliderPosition.
    connect(PositionSlider, &QSlider::actionTriggered, this, [this](int action) {
        // Keys and clicks that step the handle (Page Up, Page Down, End ...); a drag seeks
        // when it is let go.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            seekToSlider();
    });

    TimeLabel = new QLabel(this);
    TimeLabel->setObjectName(QStringLiteral("TimeLabel"));
    TimeLabel->setTextFormat(Qt::PlainText);
    // Wide enough for "0:00:00 / 0:00:00", so the bar does not jump as the time grows.
    TimeLabel->setMinimumWidth(
        TimeLabel->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 / 00:00:00")));
    TimeLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(TimeLabel);

    SpeedBox = new QComboBox(this);
    SpeedBox->setObjectName(QStringLiteral("SpeedBox"));
    SpeedBox->setAccessibleName(QStringLiteral("Speed"));
    SpeedBox->setToolTip(QStringLiteral("Speed (the voice keeps its pitch)"));
    // Each item stores its speed as data, so activation passes the exact value. activated fires
    // only on a user choice, so setCurrentIndex in showSpeed does not call setSpeed again.
    for (double speed : MessagePlayback::speeds())
        SpeedBox->addItem(speedText(speed), speed);
    connect(SpeedBox, &QComboBox::activated, this,
            [this](int index) { Playback.setSpeed(SpeedBox->itemData(index).toDouble()); });
    row->addWidget(SpeedBox);

    LevelCheck = new QCheckBox(QStringLiteral("Level"), this);
    LevelCheck->setObjectName(QStringLiteral("LevelCheck"));
    LevelCheck->setAccessibleName(QStringLiteral("Level loudness"));
    LevelCheck->setToolTip(QStringLiteral("Level loudness: quiet callers are brought up"));
    // clicked, unlike toggled, does not fire on setChecked, so the echo from levellingChanged does
    // not call setLevelling again.
    connect(LevelCheck, &QCheckBox::clicked, this, [this](bool on) { Playback.setLevelling(on); });
    row->addWidget(LevelCheck);

    buildMenu();
    for (QWidget* control : {static_cast<QWidget*>(PlayPauseBtn), static_cast<QWidget*>(SpeedBox),
                             static_cast<QWidget*>(LevelCheck)})
        keepSpaceIn(control);

    connect(&Playback, &MessagePlayback::stateChanged, this, &TPlayerBar::refresh);
    connect(&Playback, &MessagePlayback::positionChanged, this, &TPlayerBar::showPosition);
    connect(&Playback, &MessagePlayback::speedChanged, this, &TPlayerBar::showSpeed);
    connect(&Playback, &MessagePlayback::levellingChanged, this, [this](bool on) {
        LevelCheck->setChecked(on);
        LevelMb->setChecked(on);
    });
    connect(&Playback, &MessagePlayback::soundDeviceMissingChanged, this, [this] { refresh(); });
    // The signals report only changes, so the starting speed, levelling and state are read once
    // here.
    showSpeed(Playback.speed());
    LevelCheck->setChecked(Playback.levelling());
    LevelMb->setChecked(Playback.levelling());
    refresh();
}

// Single-key shortcuts on these actions are the reason keepKeysIn and keepSpaceIn exist. The speed
// actions are added in the order of speeds(), so one index picks the same speed in SpeedBox and in
// SpeedMb, which showSpeed relies on. Object names use the speed times 100, rounded: 1.25 gives
// Speed125Mb.
void TPlayerBar::buildMenu() {
    PlayerMenu = new QMenu(QStringLiteral("&Player"), this);
    PlayerMenu->setObjectName(QStringLiteral("PlayerMenu"));
    auto item = [this](QMenu* menu, const char* name, const QString& text,
                       const QKeySequence& key) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        return action;
    };
    PlayPauseMb = item(PlayerMenu, "PlayPauseMb", QStringLiteral("&Play or Pause"),
                       QKeySequence(Qt::Key_Space));
    connect(PlayPauseMb, &QAction::triggered, this, &TPlayerBar::PlayPauseClick);
    BackMb =
        item(PlayerMenu, "BackMb", QStringLiteral("&Back 5 Seconds"), QKeySequence(Qt::Key_Left));
    connect(BackMb, &QAction::triggered, this,
            [this] { Playback.SeekBy(-MessagePlayback::SeekStepMs); });
    ForwardMb = item(PlayerMenu, "ForwardMb", QStringLiteral("&Forward 5 Seconds"),
                     QKeySequence(Qt::Key_Right));
    connect(ForwardMb, &QAction::triggered, this,
            [this] { Playback.SeekBy(MessagePlayback::SeekStepMs); });
    StartMb =
        item(PlayerMenu, "StartMb", QStringLiteral("To the &Start"), QKeySequence(Qt::Key_Home));
    connect(StartMb, &QAction::triggered, this, [this] { Playback.SeekTo(0); });
    PlayerMenu->addSeparator();

    QMenu* speeds = PlayerMenu->addMenu(QStringLiteral("S&peed"));
    speeds->setObjectName(QStringLiteral("SpeedMenu"));
    auto* group = new QActionGroup(this);
    for (double speed : MessagePlayback::speeds()) {
        QAction* action = speeds->addAction(speedText(speed));
        action->setObjectName(QStringLiteral("Speed%1Mb").arg(qRound(speed * 100)));
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, speed] { Playback.setSpeed(speed); });
        SpeedMb.append(action);
    }
    LevelMb = PlayerMenu->addAction(QStringLiteral("&Level Loudness"));
    LevelMb->setObjectName(QStringLiteral("LevelMb"));
    LevelMb->setCheckable(true);
    connect(LevelMb, &QAction::triggered, this, [this](bool on) { Playback.setLevelling(on); });
}

// Each filter is parented to its widget, so it is deleted with the widget.
void TPlayerBar::keepKeysIn(QWidget* view) {
    view->installEventFilter(
        new KeepKeys({Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_Space}, view));
}

void TPlayerBar::keepSpaceIn(QWidget* control) {
    control->installEventFilter(new KeepKeys({Qt::Key_Space}, control));
}

void TPlayerBar::PlayPauseClick() {
    // When TogglePause returns false, the bar falls back to PlaySelected, if one was given.
    if (!Playback.TogglePause() && PlaySelected)
        PlaySelected();
}

// open means a message is loaded, paused or not; playing excludes paused. The slider and the seek
// actions work only while a message is open.
void TPlayerBar::refresh() {
    const bool open = Playback.isPlaying();
    const bool playing = open && !Playback.isPaused();
    const QString action = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    PlayPauseBtn->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    PlayPauseBtn->setText(action);
    PlayPauseBtn->setAccessibleName(action);
    PlayPauseBtn->setToolTip(action + QStringLiteral(" (Space)"));
    PositionSlider->setEnabled(open);
    for (QAction* seek : {BackMb, ForwardMb, StartMb})
        seek->setEnabled(open);
    // QSlider holds int values, so a duration in milliseconds above INT_MAX is clamped to it.
    PositionSlider->setRange(0, int(std::min<qint64>(Playback.duration(), INT_MAX)));
    showPosition(Playback.position());
}

void TPlayerBar::showPosition(qint64 ms) {
    // With no sound device and nothing playing, the label shows the notice and its tooltip gives
    // the detail. The tooltip is cleared in every other case.
    if (Playback.soundDeviceMissing() && !Playback.isPlaying()) {
        TimeLabel->setText(QStringLiteral("No sound device"));
        TimeLabel->setToolTip(MessagePlayback::noDeviceText());
        PositionSlider->setValue(0);
        return;
    }
    TimeLabel->setToolTip(QString());
    // A held handle keeps the position the user is dragging to; playback updates do not pull it
    // back.
    if (PositionSlider->isSliderDown())
        return; // the user's drag shows where it goes
    PositionSlider->setValue(int(std::min<qint64>(ms, INT_MAX)));
    TimeLabel->setText(MessagePlayback::PositionText(ms, Playback.duration()));
}

void TPlayerBar::showSpeed(double speed) {
    // A speed that is not in speeds() leaves both controls as they are.
    const int index = int(MessagePlayback::speeds().indexOf(speed));
    if (index < 0)
        return;
    SpeedBox->setCurrentIndex(index);
    SpeedMb[index]->setChecked(true);
}

void TPlayerBar::seekToSlider() {
    // sliderPosition is used rather than value, since during a drag or an action it can be ahead
    // of value.
    Playback.SeekTo(PositionSlider->sliderPosition());
}
