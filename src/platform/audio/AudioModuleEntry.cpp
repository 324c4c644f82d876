// The sound module: the players on Qt Multimedia behind the plain device interface (messages
// through StretchMedia on a QAudioSink). Built as a
// module of its own so that the program loads Qt Multimedia only when it first plays a sound.
#include "core/ActivityLog.h"
#include "platform/audio/AudioDevices.h"
#include "platform/media/StretchMedia.h"
#include "platform/sound/QtSoundPlayer.h"

namespace {

AudioLogFunction ProgramLog = nullptr;

class QtRingDevice : public RingDevice {
public:
    explicit QtRingDevice(std::function<void()> finished) {
        QObject::connect(&Player, &SoundPlayer::finished, std::move(finished));
    }
    void play(const QString& wavPath) override { Player.play(wavPath); }

private:
    QtSoundPlayer Player;
};

class QtMessageDevice : public MessageDevice {
public:
    QtMessageDevice(std::function<void()> ended, std::function<void(qint64)> moved) {
        QObject::connect(&Player, &Media::notify, std::move(ended));
        QObject::connect(&Player, &Media::positionChanged, std::move(moved));
    }
    bool open(const QString& path, QString* errorText) override {
        Player.setFileName(path);
        return Player.open(errorText);
    }
    void play() override { Player.play(); }
    void stop() override { Player.stop(); }
    void close() override { Player.close(); }
    bool isOpen() const override { return Player.isOpen(); }
    void pause() override { Player.pause(); }
    bool isPaused() const override { return Player.isPaused(); }
    void seek(qint64 ms) override { Player.seek(ms); }
    qint64 position() const override { return Player.position(); }
    qint64 duration() const override { return Player.duration(); }
    void setSpeed(double speed) override { Player.setSpeed(speed); }
    void setLevelling(bool on) override { Player.setLevelling(on); }
    bool soundDeviceMissing() const override { return Player.soundDeviceMissing(); }

private:
    StretchMedia Player;
};

class QtDeviceMaker : public AudioDeviceMaker {
public:
    std::unique_ptr<RingDevice> newRing(std::function<void()> finished) override {
        return std::make_unique<QtRingDevice>(std::move(finished));
    }
    std::unique_ptr<MessageDevice> newMessagePlayer(std::function<void()> ended,
                                                    std::function<void(qint64)> moved) override {
        return std::make_unique<QtMessageDevice>(std::move(ended), std::move(moved));
    }
};

} // namespace

// The module holds no activity log of its own: its players' lines go to the program's.
void WriteLog(const QString& text) {
    if (ProgramLog)
        ProgramLog(text);
}

extern "C" Q_DECL_EXPORT AudioDeviceMaker* nirvo_audio_devices_v2(AudioLogFunction log) {
    ProgramLog = log;
    static QtDeviceMaker maker;
    return &maker;
}
