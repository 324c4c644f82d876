#pragma once

#include <QString>
#include <QVector>
#include <memory>

// A sound as mono 16-bit samples, read in order from a place that can be moved. The message
// player stretches and levels what it reads before the sound output gets it.
class PcmSource {
public:
    virtual ~PcmSource();
    virtual int sampleRate() const = 0;
    // Length in samples.
    virtual qint64 frames() const = 0;
    // Up to `max` samples from the current place on; 0 at the end (or on a read error).
    virtual qint64 read(qint16* out, qint64 max) = 0;
    // Moves the place to sample `frame` (clamped to the sound).
    virtual void seek(qint64 frame) = 0;
};

// Samples held in memory (tests, short sounds).
class MemoryPcm : public PcmSource {
public:
    MemoryPcm(QVector<qint16> samples, int sampleRate);
    int sampleRate() const override { return Rate; }
    qint64 frames() const override { return Samples.size(); }
    qint64 read(qint16* out, qint64 max) override;
    void seek(qint64 frame) override;

private:
    QVector<qint16> Samples;
    int Rate;
    qint64 At = 0;
};

// A sound file decoded by libsndfile (any PCM wave the converter writes, 8 or 16 bits, any
// channel count, mixed down to one channel).
class SoundFilePcm : public PcmSource {
public:
    ~SoundFilePcm() override;
    // Null, with the library's reason, when the file cannot be decoded.
    static std::unique_ptr<SoundFilePcm> open(const QString& path, QString* errorText);

    int sampleRate() const override { return Rate; }
    qint64 frames() const override { return Frames; }
    qint64 read(qint16* out, qint64 max) override;
    void seek(qint64 frame) override;

private:
    SoundFilePcm() = default;

    void* File = nullptr; // SNDFILE*
    int Rate = 0;
    int Channels = 1;
    qint64 Frames = 0;
    QVector<qint16> Interleaved;
};
