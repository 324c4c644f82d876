#pragma once

#include "platform/media/Media.h"

#include <QStringList>

// Records what the player was asked to do ("open <file>", "play", "pause", "seek <ms>", "stop",
// "close"). Opening fails, as the real player does, for a file that does not exist, or with
// `openError` when set; with `noDevice` set it fails as a machine without sound output does.
// The sound lasts `length` ms and moves only when the test says so (setPosition).
class FakeMedia : public Media {
    Q_OBJECT
public:
    using Media::Media;

    bool open(QString* errorText) override;
    void play() override;
    void stop() override;
    void close() override;
    bool isOpen() const override { return Open; }
    bool isPlaying() const { return Playing; }

    void pause() override;
    bool isPaused() const override { return Open && !Playing; }
    void seek(qint64 ms) override;
    qint64 position() const override { return Position; }
    qint64 duration() const override { return Open ? length : 0; }
    void setSpeed(double value) override { speed = value; }
    void setLevelling(bool on) override { levelling = on; }
    bool soundDeviceMissing() const override { return DeviceFailed; }

    // The sound reaches its end: notify() follows on the next turn of the event loop.
    void finishPlaying();
    // The sound has played up to `ms`.
    void setPosition(qint64 ms);

    QStringList calls;
    QString openError;
    bool noDevice = false;
    qint64 length = 60000;
    double speed = 1.0;
    bool levelling = false;

private:
    void notifyLater();

    bool Open = false;
    bool DeviceFailed = false;
    bool Playing = false;
    qint64 Position = 0;
    quint64 Generation = 0;
};
