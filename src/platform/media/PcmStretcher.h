#pragma once

#include <QVector>

class PcmSource;
struct sonicStreamStruct;

// Plays a sound faster or slower with its pitch kept, through libsonic (made for speech: it
// finds the voice's pitch period and drops or repeats whole periods, so a voice at twice the
// speed still sounds like the caller), and applies a gain. It reads its source as the sound
// output asks for samples, so a seek or a change of speed is heard at once.
class PcmStretcher {
public:
    explicit PcmStretcher(PcmSource& source);
    ~PcmStretcher();
    PcmStretcher(const PcmStretcher&) = delete;
    PcmStretcher& operator=(const PcmStretcher&) = delete;

    // 1 is the sound as recorded; 2 plays it in half the time.
    void setSpeed(double speed);
    double speed() const { return Speed; }
    // Linear factor; the result is clipped to 16 bits.
    void setGain(double gain) { Gain = gain; }
    double gain() const { return Gain; }

    // Up to `max` samples at the current speed; 0 only once the whole source has come out.
    qint64 read(qint16* out, qint64 max);
    // The next samples come from source sample `frame` on.
    void seek(qint64 frame);
    // The source sample the next output sample stands for.
    qint64 position() const;
    bool atEnd() const { return Drained; }
    qint64 frames() const;
    int sampleRate() const;

private:
    void restartStream();
    void applyGain(qint16* samples, qint64 count) const;

    PcmSource& Source;
    sonicStreamStruct* Stream = nullptr;
    double Speed = 1.0;
    double Gain = 1.0;
    // Source place of the last seek plus what the output since stands for (each output sample
    // counts `speed` source samples at the time it came out).
    double Position = 0;
    bool SourceDone = false;
    bool Drained = false;
    QVector<qint16> Chunk;
};
