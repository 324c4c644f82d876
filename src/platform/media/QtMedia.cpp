/*
 * Plays one wave file at a time through a Qt Multimedia player that is made on the first open.
 * open() checks that the file exists and has a readable wave header, takes the length from that
 * header and hands the file to the player. play() then starts playback and arms Guard for the time
 * left at the current speed. The end comes through the player's end-of-media, stopped or error
 * signals or through Guard. Each of these goes through playingEnded() to notifyLater(), which
 * posts notify() unless close() has bumped Generation since.
 */
#include "platform/media/QtMedia.h"

#include "core/ActivityLog.h"
#include "platform/sound/WavInfo.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace {
// The backend runs in real time and reports the end a little after the sound's own length;
// past this much more, the end is taken as come.
constexpr int EndGraceMs = 5000;
} // namespace

QtMedia::QtMedia(QObject* parent) : Media(parent) {
    Guard.setSingleShot(true);
    // Fires only when none of the player's signals ended playback in time; it ends it anyway.
    connect(&Guard, &QTimer::timeout, this, [this] {
        WriteLog(QStringLiteral("The player did not report the end of %1").arg(fileName()));
        playingEnded();
    });
}

QtMedia::~QtMedia() = default;

void QtMedia::ensurePlayer() {
    if (Player)
        return;
    Player = new QMediaPlayer(this);
    Output = new QAudioOutput(this);
    Player->setAudioOutput(Output);
    connect(Player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
            playingEnded();
    });
    connect(Player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState s) {
                // Also raised by stop() and close(), which clear Playing first, so playingEnded()
                // returns at once.
                if (s == QMediaPlayer::StoppedState)
                    playingEnded();
            });
    connect(Player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) {
                // Errors raised while no file is open are ignored.
                if (!Open)
                    return;
                // Kept so a later play() of the same file ends at once.
                LastError = text;
                WriteLog(QStringLiteral("The player cannot play %1: %2").arg(fileName(), text));
                playingEnded();
            });
}

bool QtMedia::open(QString* errorText) {
    close();
    const QFileInfo file(fileName());
    QString error;
    std::optional<WavInfo> info;
    if (!file.isFile())
        error = QStringLiteral("The file \"%1\" does not exist.").arg(fileName());
    else if (!(info = ReadWavInfo(fileName())))
        error = QStringLiteral("The file \"%1\" is not a wave file that can be played.")
                    .arg(fileName());
    if (!error.isEmpty()) {
        if (errorText)
            *errorText = error;
        return false;
    }
    ensurePlayer();
    LastError.clear();
    // Taken from the wave header, not from the player, so Guard and seek() can use it before the
    // player reports a length.
    LengthMs = info->durationMs();
    Player->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    Open = true;
    return true;
}

void QtMedia::play() {
    if (!Open)
        return;
    if (!LastError.isEmpty()) {
        // The backend already refused this file; end at once rather than wait for nothing.
        notifyLater();
        return;
    }
    Playing = true;
    Paused = false;
    Player->setPlaybackRate(Speed);
    Player->play();
    const qint64 left = std::max<qint64>(LengthMs - Player->position(), 0);
    // Example: 60000 ms left at speed 2 gives 30000 + 5000 = 35000 ms. The one-day cap bounds the
    // value before the int conversion at low speeds.
    Guard.start(int(std::min<qint64>(qint64(left / Speed), 24LL * 3600 * 1000)) + EndGraceMs);
}

void QtMedia::pause() {
    if (!Open || !Playing)
        return;
    // Playing stays set; a later play() re-arms Guard from the current position.
    Guard.stop();
    Paused = true;
    Player->pause();
}

void QtMedia::seek(qint64 ms) {
    if (!Open)
        return;
    Player->setPosition(std::clamp<qint64>(ms, 0, LengthMs));
    Q_EMIT positionChanged(position());
}

qint64 QtMedia::position() const {
    return Open && Player ? Player->position() : 0;
}

void QtMedia::setSpeed(double speed) {
    Speed = std::clamp(speed, 0.25, 4.0);
    if (Player)
        Player->setPlaybackRate(Speed);
}

void QtMedia::stop() {
    if (!Open)
        return;
    const bool wasPlaying = Playing;
    // Cleared before the player stops, so its StoppedState signal finds nothing playing and
    // notify() is posted here alone.
    Playing = false;
    Paused = false;
    Guard.stop();
    Player->stop();
    if (wasPlaying)
        notifyLater();
}

void QtMedia::close() {
    if (!Open)
        return;
    Open = false;
    Playing = false;
    Paused = false;
    Guard.stop();
    // Any notify() already posted for this file is dropped when it runs.
    ++Generation;
    Player->stop();
    Player->setSource(QUrl());
}

void QtMedia::playingEnded() {
    if (!Open || !Playing)
        return;
    Playing = false;
    Paused = false;
    Guard.stop();
    notifyLater();
}

void QtMedia::notifyLater() {
    // Always on a later turn of the loop, so a caller never sees notify() inside its own call.
    QMetaObject::invokeMethod(
        this,
        [this, generation = Generation] {
            if (generation == Generation)
                Q_EMIT notify();
        },
        Qt::QueuedConnection);
}
