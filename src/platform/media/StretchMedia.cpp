#include "platform/media/StretchMedia.h"

#include "core/ActivityLog.h"
#include "platform/media/Loudness.h"
#include "platform/media/PcmSource.h"
#include "platform/media/PcmStretcher.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <functional>

// What the sink pulls: the stretcher's output, unbuffered, so that nothing read before a seek
// is played after it.
class StretchPipe : public QIODevice {
public:
    StretchPipe(PcmStretcher& stretcher, std::function<void()> drained)
        : Stretcher(stretcher), Drained(std::move(drained)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return Stretcher.atEnd(); }
    qint64 bytesAvailable() const override { return Stretcher.atEnd() ? 0 : 1 << 16; }
    // After a seek the end is to be told again.
    void rearm() { Told = false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 got = Stretcher.read(reinterpret_cast<qint16*>(data), maxSize / 2);
        if (got == 0 && !Told) {
            Told = true;
            Drained();
        }
        return 2 * got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    PcmStretcher& Stretcher;
    std::function<void()> Drained;
    bool Told = false;
};

namespace {
// The output's buffer: short, so a seek, a pause or a new speed is heard soon.
constexpr int BufferMs = 200;
// What the sound server holds beyond the output's own buffer, at most.
constexpr int DrainMarginMs = 250;
// Past the sound's own length by this much, the end is taken as come.
constexpr int EndGraceMs = 5000;
// The levelling measure reads at most this much of a message.
constexpr qint64 MeasuredSeconds = 600;
} // namespace

StretchMedia::StretchMedia(QObject* parent) : Media(parent) {
    Tick.setInterval(100);
    connect(&Tick, &QTimer::timeout, this, [this] { Q_EMIT positionChanged(position()); });
    Drain.setSingleShot(true);
    connect(&Drain, &QTimer::timeout, this, &StretchMedia::playingEnded);
    Guard.setSingleShot(true);
    connect(&Guard, &QTimer::timeout, this, [this] {
        WriteLog(QStringLiteral("The player did not report the end of %1").arg(fileName()));
        playingEnded();
    });
}

StretchMedia::~StretchMedia() {
    close();
}

bool StretchMedia::open(QString* errorText) {
    close();
    DeviceMissing = false;
    QString error;
    std::unique_ptr<SoundFilePcm> source;
    if (!QFileInfo(fileName()).isFile()) {
        error = QStringLiteral("The file \"%1\" does not exist.").arg(fileName());
    } else {
        QString why;
        source = SoundFilePcm::open(fileName(), &why);
        if (!source)
            error = QStringLiteral("The file \"%1\" is not a wave file that can be played (%2).")
                        .arg(fileName(), why);
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (error.isEmpty() && device.isNull()) {
        DeviceMissing = true;
        error = QStringLiteral("No sound output device works on this computer.");
    }
    QAudioFormat format;
    if (error.isEmpty()) {
        format.setSampleRate(source->sampleRate());
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            error = QStringLiteral("The sound output \"%1\" cannot play %2 samples a second.")
                        .arg(device.description())
                        .arg(source->sampleRate());
    }
    if (!error.isEmpty()) {
        if (errorText)
            *errorText = error;
        return false;
    }
    Source = std::move(source);
    Stretcher = std::make_unique<PcmStretcher>(*Source);
    Stretcher->setSpeed(Speed);
    Pipe = std::make_unique<StretchPipe>(*Stretcher, [this] {
        // The output has taken the last samples. It reports being idle only once its server
        // has run dry, which can be seconds late (PulseAudio's null sink); the end is heard
        // once what the output and its server hold has played, and closing before would cut
        // the message's end.
        Drain.start(int(Sink->format().durationForBytes(qint32(Sink->bufferSize())) / 1000) +
                    DrainMarginMs);
    });
    Sink = std::make_unique<QAudioSink>(device, format);
    Sink->setBufferSize(format.bytesForDuration(BufferMs * 1000));
    connect(Sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (Switching || !Open)
            return;
        if (Sink->error() == QAudio::OpenError || Sink->error() == QAudio::FatalError) {
            deviceFailed(
                QStringLiteral("the sound output failed (error %1)").arg(int(Sink->error())));
            return;
        }
        if (state == QAudio::IdleState && Stretcher->atEnd() && !Drain.isActive())
            playingEnded();
    });
    Open = true;
    SeekFrame = 0;
    Paused = false;
    LevelGain = 0;
    applyLevelling();
    return true;
}

void StretchMedia::startSink() {
    Switching = true;
    Sink->start(Pipe.get());
    Switching = false;
    SinkRunning = true;
    if (Sink->error() == QAudio::OpenError || Sink->error() == QAudio::FatalError)
        deviceFailed(QStringLiteral("the sound output cannot be opened"));
}

void StretchMedia::stopSink() {
    if (!SinkRunning)
        return;
    Switching = true;
    Sink->stop();
    Switching = false;
    SinkRunning = false;
}

void StretchMedia::deviceFailed(const QString& why) {
    WriteLog(QStringLiteral("The player cannot play %1: %2").arg(fileName(), why));
    DeviceMissing = true;
    playingEnded();
}

void StretchMedia::play() {
    if (!Open || (Playing && !Paused))
        return;
    Playing = true;
    if (Paused && SinkRunning) {
        Paused = false;
        Sink->resume();
    } else {
        Paused = false;
        startSink();
    }
    if (!Playing)
        return; // the output failed at once
    armGuard();
    Tick.start();
}

void StretchMedia::armGuard() {
    const qint64 left = std::max<qint64>(duration() - position(), 0);
    Guard.start(int(std::min<qint64>(qint64(left / Speed), 24LL * 3600 * 1000)) + EndGraceMs);
}

void StretchMedia::pause() {
    if (!Open || !Playing || Paused)
        return;
    Paused = true;
    Guard.stop();
    Drain.stop();
    Tick.stop();
    if (SinkRunning)
        Sink->suspend();
    Q_EMIT positionChanged(position());
}

void StretchMedia::seek(qint64 ms) {
    if (!Open)
        return;
    Drain.stop();
    // A running output goes on pulling from the new place: restarting it would cost the sound
    // server's start-up, and what it still holds of the old place is a fraction of a second. One
    // that has taken the end already may have stopped asking, so it starts anew.
    if (Stretcher->atEnd())
        stopSink();
    SeekFrame = std::clamp<qint64>(ms, 0, duration()) * Source->sampleRate() / 1000;
    Stretcher->seek(SeekFrame);
    Pipe->rearm();
    if (Playing && !Paused) {
        if (!SinkRunning)
            startSink();
        if (Playing)
            armGuard();
    }
    Q_EMIT positionChanged(position());
}

qint64 StretchMedia::position() const {
    if (!Open)
        return 0;
    double frames = double(Stretcher->position());
    if (SinkRunning && !Stretcher->atEnd()) {
        // What the output holds has not been heard yet.
        const qint64 held = std::max<qint64>(Sink->bufferSize() - Sink->bytesFree(), 0) / 2;
        // Not before the last seek: what the output holds from before it is not counted.
        frames = std::max(frames - double(held) * Speed, double(SeekFrame));
    }
    return std::max<qint64>(qint64(frames * 1000 / Source->sampleRate()), 0);
}

qint64 StretchMedia::duration() const {
    return Open ? Source->frames() * 1000 / Source->sampleRate() : 0;
}

void StretchMedia::setSpeed(double speed) {
    Speed = std::clamp(speed, 0.25, 4.0);
    if (!Open)
        return;
    Stretcher->setSpeed(Speed);
    if (Playing && !Paused)
        armGuard();
}

void StretchMedia::setLevelling(bool on) {
    Levelling = on;
    if (Open)
        applyLevelling();
}

void StretchMedia::applyLevelling() {
    if (Levelling && LevelGain == 0) {
        // Measured on a reader of its own, so the place being played is not disturbed.
        LevelGain = 1;
        if (auto reader = SoundFilePcm::open(fileName(), nullptr)) {
            if (const auto measure =
                    MeasureLoudness(*reader, MeasuredSeconds * reader->sampleRate())) {
                LevelGain = LevellingGain(*measure);
                WriteLog(QStringLiteral("Levelling %1: %2 LUFS, peak %3, gain %4")
                             .arg(fileName())
                             .arg(measure->lufs, 0, 'f', 1)
                             .arg(measure->peak, 0, 'f', 3)
                             .arg(LevelGain, 0, 'f', 2));
            }
        }
    }
    Stretcher->setGain(Levelling ? LevelGain : 1.0);
}

double StretchMedia::gain() const {
    return Open ? Stretcher->gain() : 1.0;
}

void StretchMedia::stop() {
    if (!Open)
        return;
    const bool wasPlaying = Playing;
    Playing = false;
    Paused = false;
    Guard.stop();
    Drain.stop();
    Tick.stop();
    stopSink();
    Stretcher->seek(0);
    SeekFrame = 0;
    Pipe->rearm();
    if (wasPlaying)
        notifyLater();
}

void StretchMedia::close() {
    if (!Open)
        return;
    Open = false;
    Playing = false;
    Paused = false;
    Guard.stop();
    Drain.stop();
    Tick.stop();
    ++Generation;
    stopSink();
    Sink.reset();
    Pipe.reset();
    Stretcher.reset();
    Source.reset();
}

void StretchMedia::playingEnded() {
    if (!Open || !Playing)
        return;
    Playing = false;
    Paused = false;
    Guard.stop();
    Drain.stop();
    Tick.stop();
    Q_EMIT positionChanged(position());
    notifyLater();
}

void StretchMedia::notifyLater() {
    // Always on a later turn of the loop, so a caller never sees notify() inside its own call.
    QMetaObject::invokeMethod(
        this,
        [this, generation = Generation] {
            if (generation == Generation)
                Q_EMIT notify();
        },
        Qt::QueuedConnection);
}
