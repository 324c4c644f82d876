/*
 * Drives a Media player for wave messages and keeps the Play and Stop commands, the place reached
 * in each message, and the chosen speed and levelling in step with it. OpenFile is the shared
 * state: it is non-empty while a message is open, and the queries and controls check it first.
 * PlayMessage, MediaNotify and StopPlaying change it and switch the commands. usePreferences loads
 * the saved speed and levelling once, and each later change is written back.
 */
#include "messages/playback/MessagePlayback.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "core/Commands.h"
#include "platform/media/Media.h"
#include "platform/registry/Registry.h"

#include <cmath>

namespace {
const QString PlayerKey = QStringLiteral("Software\\Nirvo\\Player");
// A place this close to the end is not worth coming back to.
constexpr qint64 EndMarginMs = 1000;
} // namespace

MessagePlayback::MessagePlayback(Media& media, CommandSwitch& commands, AppMessenger& messenger,
                                 QObject* parent)
    : QObject(parent), Player(media), Commands(commands), Messenger(messenger) {
    connect(&Player, &Media::notify, this, &MessagePlayback::MediaNotify);
    connect(&Player, &Media::positionChanged, this, &MessagePlayback::positionChanged);
}

bool MessagePlayback::PlayMessage(const QString& wavPath, const std::function<void()>& markRead) {
    Commands.setCommandEnabled(Command::Play, false);
    // Must run before setFileName, because it reads the position and duration of the file that is
    // still open.
    keepPlace(wavPath);
    Player.setFileName(wavPath);
    QString error;
    if (!Player.open(&error)) {
        // Opening closed whatever played before, so nothing plays now.
        OpenFile.clear();
        Commands.setCommandEnabled(Command::Stop, false);
        if (Player.soundDeviceMissing()) {
            Commands.setCommandEnabled(Command::Play, true);
            tellNoDevice(error);
        } else {
            Messenger.ShowAppMessage(errorCaption(), error, mkError, mbOK);
        }
        Q_EMIT stateChanged();
        return false;
    }
    setNoDevice(false);
    OpenFile = wavPath;
    Player.setSpeed(Speed);
    Player.setLevelling(Levelling);
    // Resumes a message that was left earlier: one left at 30000 ms starts again at 30000.
    if (const qint64 place = Places.value(wavPath, 0); place > 0)
        Player.seek(place);
    Player.play();
    Commands.setCommandEnabled(Command::Stop, true);
    Q_EMIT stateChanged();
    Q_EMIT positionChanged(Player.position());
    // Called only after the player has started, so a file that fails to open is never marked read.
    if (markRead)
        markRead();
    return true;
}

void MessagePlayback::keepPlace(const QString& next) {
    if (OpenFile.isEmpty() || !Player.isOpen())
        return;
    if (OpenFile == next) {
        // Played again while open: from the beginning, as asked.
        Places.remove(OpenFile);
        return;
    }
    const qint64 at = Player.position();
    // With a 60000 ms message, 30000 is kept, but 59500 is not below 59000, so the place is
    // dropped and the next play starts from 0.
    if (at > 0 && at < Player.duration() - EndMarginMs)
        Places.insert(OpenFile, at);
    else
        Places.remove(OpenFile);
}

void MessagePlayback::MediaNotify() {
    // Played to its end (or the output gave up): the next play starts from the beginning.
    Places.remove(OpenFile);
    OpenFile.clear();
    Commands.setCommandEnabled(Command::Stop, false);
    Commands.setCommandEnabled(Command::Play, true);
    // Taken before close(), so the device state is the one from the playing that just ended.
    const bool noDevice = Player.soundDeviceMissing();
    Player.close();
    Q_EMIT stateChanged();
    if (noDevice)
        tellNoDevice(QStringLiteral("the sound output stopped working"));
}

void MessagePlayback::StopPlaying() {
    Places.remove(OpenFile);
    OpenFile.clear();
    Player.stop();
    Player.close();
    Commands.setCommandEnabled(Command::Stop, false);
    Commands.setCommandEnabled(Command::Play, true);
    Q_EMIT stateChanged();
}

bool MessagePlayback::isPaused() const {
    return isPlaying() && Player.isPaused();
}

bool MessagePlayback::TogglePause() {
    if (!isPlaying())
        return false;
    if (Player.isPaused())
        Player.play();
    else
        Player.pause();
    Q_EMIT stateChanged();
    return true;
}

void MessagePlayback::SeekTo(qint64 ms) {
    if (!isPlaying())
        return;
    // Clamped, so SeekBy(-5000) at 2000 ms goes to 0 and a step past the end goes to the duration.
    Player.seek(qBound<qint64>(0, ms, Player.duration()));
}

void MessagePlayback::SeekBy(qint64 deltaMs) {
    if (isPlaying())
        SeekTo(Player.position() + deltaMs);
}

qint64 MessagePlayback::position() const {
    return isPlaying() ? Player.position() : 0;
}

qint64 MessagePlayback::duration() const {
    return isPlaying() ? Player.duration() : 0;
}

void MessagePlayback::setSpeed(double speed) {
    // Strict < keeps the earlier speed on a tie: 1.4 becomes 1.5 (distance 0.1), while 1.125 lies
    // equally near 1 and 1.25 and stays at 1.
    double nearest = 1.0;
    for (double offered : speeds())
        if (std::abs(offered - speed) < std::abs(nearest - speed))
            nearest = offered;
    // No change means no save and no signal.
    if (nearest == Speed)
        return;
    Speed = nearest;
    Player.setSpeed(Speed);
    savePreferences();
    Q_EMIT speedChanged(Speed);
}

void MessagePlayback::setLevelling(bool on) {
    if (on == Levelling)
        return;
    Levelling = on;
    Player.setLevelling(on);
    savePreferences();
    Q_EMIT levellingChanged(on);
}

void MessagePlayback::usePreferences(Registry& registry) {
    // While Prefs is null, the setSpeed and setLevelling calls below find savePreferences
    // returning at once.
    Prefs = nullptr; // what is read is not written back
    if (registry.openKey(PlayerKey, false)) {
        // Stored in percent: 125 gives 1.25. A missing value leaves the current setting.
        if (const auto percent = registry.readInteger(PlayerKey, QStringLiteral("Speed")))
            setSpeed(*percent / 100.0);
        if (const auto level = registry.readInteger(PlayerKey, QStringLiteral("LevelLoudness")))
            setLevelling(*level != 0);
    }
    Prefs = &registry;
}

void MessagePlayback::savePreferences() {
    if (!Prefs || !Prefs->openKey(PlayerKey, true))
        return;
    // Rounded to whole percent: 1.25 is written as 125.
    Prefs->writeInteger(PlayerKey, QStringLiteral("Speed"), quint32(std::lround(Speed * 100)));
    Prefs->writeInteger(PlayerKey, QStringLiteral("LevelLoudness"), Levelling ? 1 : 0);
}

QString MessagePlayback::noDeviceText() {
    return QStringLiteral(
        "Nirvo cannot play messages: no sound device works on this computer.\r\n"
        "Check that a speaker or headset is connected and that the sound system (PulseAudio or "
        "PipeWire) is running. Messages stay unplayed until they can be heard.");
}

void MessagePlayback::setNoDevice(bool missing) {
    if (missing == NoDevice)
        return;
    NoDevice = missing;
    Q_EMIT soundDeviceMissingChanged(missing);
}

void MessagePlayback::tellNoDevice(const QString& detail) {
    WriteLog(QStringLiteral("No sound device: ") + detail);
    setNoDevice(true);
    // ToldNoDevice is never cleared, so the box appears at most once per object, while the log
    // line and the state change still happen every time.
    if (ToldNoDevice)
        return;
    ToldNoDevice = true;
    Messenger.ShowAppMessage(errorCaption(), noDeviceText(), mkError, mbOK);
}

QString MessagePlayback::TimeText(qint64 ms) {
    // Negative times show as 0:00. Example: 3723000 ms is 3723 s, so h=1, m=2, s=3, giving
    // "1:02:03"; 42000 ms gives "0:42".
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString MessagePlayback::PositionText(qint64 positionMs, qint64 durationMs) {
    return TimeText(positionMs) + QStringLiteral(" / ") + TimeText(durationMs);
}
