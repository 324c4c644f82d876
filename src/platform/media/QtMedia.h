#pragma once

#include "platform/media/Media.h"

#include <QTimer>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

// A message player on Qt Multimedia's own media player (the sound module plays messages with
// StretchMedia instead, which keeps the pitch at other speeds and levels loudness). The player
// and its audio output are made when the first file is opened, not at start-up, because setting
// up the media backend takes noticeable time.
class QtMedia : public Media {
    Q_OBJECT
public:
    explicit QtMedia(QObject* parent = nullptr);
    ~QtMedia() override;

    bool open(QString* errorText) override;
    void play() override;
    void stop() override;
    void close() override;
    bool isOpen() const override { return Open; }
    void pause() override;
    bool isPaused() const override { return Paused; }
    void seek(qint64 ms) override;
    qint64 position() const override;
    qint64 duration() const override { return Open ? LengthMs : 0; }
    // The backend's own rate change; it does not promise to keep the pitch.
    void setSpeed(double speed) override;
    // Not offered by this player.
    void setLevelling(bool) override {}

    // The text of the last error the backend reported while a file was open, if any.
    QString lastError() const { return LastError; }

private:
    void ensurePlayer();
    void playingEnded();
    void notifyLater();

    QMediaPlayer* Player = nullptr;
    QAudioOutput* Output = nullptr;
    bool Open = false;
    bool Playing = false;
    bool Paused = false;
    double Speed = 1.0;
    qint64 LengthMs = 0;
    quint64 Generation = 0;
    QString LastError;
    QTimer Guard;
};
