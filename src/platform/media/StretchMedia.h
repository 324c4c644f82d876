#pragma once

#include "platform/media/Media.h"

#include <QTimer>
#include <memory>

class PcmSource;
class PcmStretcher;
class QAudioSink;
class StretchPipe;

// The message player of the sound module: the file is decoded (libsndfile), stretched to the
// chosen speed with its pitch kept and levelled (PcmStretcher), and pulled by a QAudioSink, so a
// seek or a new speed is heard within the output's short buffer. Where no sound output works
// it says so (soundDeviceMissing) instead of pretending to play.
class StretchMedia : public Media {
    Q_OBJECT
public:
    explicit StretchMedia(QObject* parent = nullptr);
    ~StretchMedia() override;

    bool open(QString* errorText) override;
    void play() override;
    void stop() override;
    void close() override;
    bool isOpen() const override { return Open; }
    void pause() override;
    bool isPaused() const override { return Open && Paused; }
    void seek(qint64 ms) override;
    qint64 position() const override;
    qint64 duration() const override;
    void setSpeed(double speed) override;
    void setLevelling(bool on) override;
    bool soundDeviceMissing() const override { return DeviceMissing; }

    // The gain levelling gives the open file (1 when off or not needed).
    double gain() const;

private:
    void startSink();
    void stopSink();
    void armGuard();
    void applyLevelling();
    void playingEnded();
    void notifyLater();
    void deviceFailed(const QString& why);

    std::unique_ptr<PcmSource> Source;
    std::unique_ptr<PcmStretcher> Stretcher;
    std::unique_ptr<StretchPipe> Pipe;
    std::unique_ptr<QAudioSink> Sink;
    bool Open = false;
    bool Playing = false;
    bool Paused = false;
    bool SinkRunning = false;
    bool Switching = false; // the sink is being stopped or started on purpose
    bool DeviceMissing = false;
    double Speed = 1.0;
    bool Levelling = false;
    double LevelGain = 0; // measured for the open file; 0 until then
    qint64 SeekFrame = 0; // where the last seek went
    quint64 Generation = 0;
    QTimer Tick;
    QTimer Guard;
    QTimer Drain; // from the output's last pull until what it holds has played
};
