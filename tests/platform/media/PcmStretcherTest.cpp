// What the message player does to the sound before the output gets it, measured on the samples:
// decoding, speed with the pitch kept, seeking, and loudness levelling.
#include "AudioTestSupport.h"

#include "platform/media/Loudness.h"
#include "platform/media/PcmSource.h"
#include "platform/media/PcmStretcher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Builds a mono sine of int(rate*seconds) samples, with amplitude as a fraction of full scale.
// Rate 6000 over 0.5 s gives 3000 samples, and sample 0 is always sin(0) = 0.
QVector<qint16> tone(int rate, double seconds, double frequency, double amplitude) {
    QVector<qint16> samples(int(rate * seconds));
    for (int i = 0; i < samples.size(); ++i)
        samples[i] =
            qint16(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
    return samples;
}

// Drains the stretcher until a read returns 0, which is taken as the end of the sound, appending
// each chunk in order.
QVector<qint16> readAll(PcmStretcher& stretcher) {
    QVector<qint16> out;
    qint16 chunk[700]; // an odd size, as the sound output asks
    while (const qint64 got = stretcher.read(chunk, 700))
        out.append(QVector<qint16>(chunk, chunk + got));
    return out;
}

// Power of one frequency in the samples (Goertzel).
double power(const QVector<qint16>& samples, int rate, double frequency) {
    // k is twice the cosine of the target frequency's step per sample. Each sample runs through
    // the two-term recurrence, with s1 and s2 holding its last two outputs.
    const double k = 2 * std::cos(2 * M_PI * frequency / rate);
    double s1 = 0, s2 = 0;
    for (qint16 v : samples) {
        const double s = v + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude at that frequency is not normalised, so it only serves to compare
    // frequencies over the same samples.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The strongest frequency between 100 Hz and just under half the rate, to 5 Hz.
double dominantFrequency(const QVector<qint16>& samples, int rate) {
    double best = 0, bestPower = -1;
    // Steps in 5 Hz from 100 Hz up to 50 Hz below half the rate. At 6000 Hz that is 100 to 2945
    // Hz, 570 passes over the samples.
    for (double f = 100; f < rate / 2.0 - 50; f += 5) {
        const double p = power(samples, rate, f);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

double peakOf(const QVector<qint16>& samples) {
    int peak = 0;
    for (qint16 v : samples)
        peak = std::max(peak, std::abs(int(v)));
    // Divides by 32768, so a -32768 sample reads as exactly 1.0 and 32767 as just under it.
    return peak / 32768.0;
}

TEST(PcmStretcher, EverySpeedShortensTheSoundAndKeepsItsPitch) {
    constexpr int Rate = 6000;
    const QVector<qint16> source = tone(Rate, 4.0, 1000, 0.5);
    // Each speed gets a fresh source and stretcher, so no state carries over from one run to the
    // next.
    for (double speed : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(speed);
        MemoryPcm pcm(source, Rate);
        PcmStretcher stretcher(pcm);
        stretcher.setSpeed(speed);
        const QVector<qint16> out = readAll(stretcher);
        // Four seconds at 6000 Hz is 24000 samples. At speed 1.5 the output should be about 16000
        // samples, within 720 (3% of the source).
        EXPECT_NEAR(out.size(), source.size() / speed, source.size() * 0.03);
        // Steady part only: the stretcher's first and last pitch periods are ramps.
        const QVector<qint16> middle = out.mid(out.size() / 4, out.size() / 2);
        EXPECT_NEAR(dominantFrequency(middle, Rate), 1000, 10);
        // Played faster by dropping samples instead, the tone would sound an octave higher.
        EXPECT_GT(power(middle, Rate, 1000), 100 * power(middle, Rate, 1000 * speed + 1));
        EXPECT_TRUE(stretcher.atEnd());
        // position counts source samples consumed, so after the whole output it equals the source
        // length at every speed.
        EXPECT_EQ(stretcher.position(), source.size());
    }
}

TEST(PcmStretcher, SeekingGoesOnFromThePlaceWithNothingOfTheOldOne) {
    constexpr int Rate = 8000;
    // A rising ramp, so every sample says where it came from.
    QVector<qint16> source(Rate * 2);
    for (int i = 0; i < source.size(); ++i)
        source[i] = qint16(i - Rate);
    MemoryPcm pcm(source, Rate);
    PcmStretcher stretcher(pcm);
    qint16 out[1000];
    // At the default speed the first read passes samples through unchanged, so out[0] is the first
    // source sample and position advances one for one.
    ASSERT_EQ(stretcher.read(out, 1000), 1000);
    EXPECT_EQ(out[0], source[0]);
    EXPECT_EQ(stretcher.position(), 1000);

    // After the seek the next sample must be exactly source[12000]. Because the source is a ramp,
    // any leftover from before the seek would show as a smaller value.
    stretcher.seek(12000);
    EXPECT_EQ(stretcher.position(), 12000);
    ASSERT_EQ(stretcher.read(out, 1000), 1000);
    EXPECT_EQ(out[0], source[12000]);
    EXPECT_EQ(out[999], source[12999]);

    // Back to the start, and past the end.
    stretcher.seek(-5);
    // A negative seek lands at the start, as out[0] equal to source[0] shows.
    ASSERT_EQ(stretcher.read(out, 10), 10);
    EXPECT_EQ(out[0], source[0]);
    stretcher.seek(source.size() + 100);
    // Past the end there is nothing to read, and read returns 0.
    EXPECT_EQ(stretcher.read(out, 10), 0);
    EXPECT_TRUE(stretcher.atEnd());
}

TEST(PcmStretcher, PositionCountsTheRecordingWhateverTheSpeed) {
    constexpr int Rate = 6000;
    MemoryPcm pcm(tone(Rate, 10.0, 300, 0.5), Rate);
    PcmStretcher stretcher(pcm);
    stretcher.setSpeed(2.0);
    QVector<qint16> out(Rate); // one second of output is two of the recording
    qint64 got = 0;
    // read may return fewer samples than asked, so the loop keeps reading until out is full.
    while (got < out.size())
        got += stretcher.read(out.data() + got, out.size() - got);
    // At speed 2, one second of output should have consumed about two seconds of source, 12000
    // samples, within 120.
    EXPECT_NEAR(stretcher.position(), 2 * Rate, Rate * 0.02);
    // A new speed counts from where it was set.
    stretcher.setSpeed(1.0);
    got = 0;
    while (got < out.size())
        got += stretcher.read(out.data() + got, out.size() - got);
    // After the switch to speed 1, another second of output adds one second of source, about 18000
    // samples, with a wider tolerance of 300.
    EXPECT_NEAR(stretcher.position(), 3 * Rate, Rate * 0.05);
}

TEST(PcmStretcher, GainScalesAndClipsWithoutWrapping) {
    constexpr int Rate = 6000;
    const QVector<qint16> source = tone(Rate, 1.0, 440, 0.25);
    {
        MemoryPcm pcm(source, Rate);
        PcmStretcher stretcher(pcm);
        stretcher.setGain(2.0);
        // Gain 2 on a tone of 0.25 should double its peak to 0.5, within 0.01.
        EXPECT_NEAR(peakOf(readAll(stretcher)), 0.5, 0.01);
    }
    MemoryPcm pcm(source, Rate);
    PcmStretcher stretcher(pcm);
    stretcher.setGain(10.0);
    const QVector<qint16> loud = readAll(stretcher);
    // Gain 10 would take the 0.25 tone to 2.5 of full scale, so its peak must sit at the clip
    // limit.
    EXPECT_GE(peakOf(loud), 0.99);
    // Clipped, never wrapped round: the samples of the first positive half-wave stay positive.
    for (int i = 1; i < Rate / 440 / 2; ++i)
        EXPECT_GT(loud[i], 0) << i;
}

// ---- decoding

void put16(QByteArray& b, quint16 v) {
    char raw[2];
    // Little-endian, as RIFF/WAVE stores its integers.
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}
void put32(QByteArray& b, quint32 v) {
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}
// Builds a 44-byte PCM WAVE header in front of data. The RIFF size is 36 plus the data bytes, the
// fmt chunk is 16 bytes of format 1, and byte rate and block align follow from rate, channels and
// bits. Rate 8000, 2 channels and 16 bits give 32000 and 4.
QByteArray wav(int rate, int channels, int bits, const QByteArray& data) {
    QByteArray b("RIFF");
    put32(b, quint32(36 + data.size()));
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, quint16(channels));
    put32(b, quint32(rate));
    put32(b, quint32(rate * channels * bits / 8));
    put16(b, quint16(channels * bits / 8));
    put16(b, quint16(bits));
    b.append("data");
    put32(b, quint32(data.size()));
    return b + data;
}

// Writes test files into a temporary directory that lives as long as the test. write returns the
// path even when opening fails, after recording the failure.
class SoundFile : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir Dir;
};

TEST_F(SoundFile, MessagesOfEveryLayoutComeOutAsOneChannelOf16Bits) {
    // The converter's 16-bit mono, its 8-bit form, and a stereo file with the voice on one side.
    QByteArray eightBit;
    // 8-bit WAVE samples are unsigned around 128, so alternating 64 and 192 should decode to -64
    // and +64 scaled by 256: -16384 first, then 16384.
    for (int i = 0; i < 600; ++i)
        eightBit.append(char(i % 2 ? 128 + 64 : 128 - 64));
    QByteArray stereo;
    for (int i = 0; i < 600; ++i) {
        // The left channel alternates ±16000 and the right is silent. The expected ±8000 is the
        // mean of the two channels.
        put16(stereo, quint16(qint16(i % 2 ? 16000 : -16000)));
        put16(stereo, 0);
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        int rate;
        qint64 frames;
        int firstSample;
        int secondSample;
    } cases[] = {
        {"16-bit mono", ToneWav(6000, 0.5, 440, 0.5), 6000, 3000, 0,
         int(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 440 / 6000)))},
        {"8-bit mono", wav(6000, 1, 8, eightBit), 6000, 600, -64 * 256, 64 * 256},
        {"stereo", wav(8000, 2, 16, stereo), 8000, 600, -8000, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        auto pcm = SoundFilePcm::open(write(QStringLiteral("m.wav"), c.bytes), &error);
        ASSERT_TRUE(pcm) << error.toStdString();
        EXPECT_EQ(pcm->sampleRate(), c.rate);
        EXPECT_EQ(pcm->frames(), c.frames);
        // Ten spare slots show that read stops at the file's frame count instead of filling the
        // buffer.
        QVector<qint16> all(int(c.frames) + 10);
        EXPECT_EQ(pcm->read(all.data(), all.size()), c.frames);
        EXPECT_EQ(all[0], c.firstSample);
        // Seeking to frame 1 and reading one sample checks that seek lands on the second decoded
        // sample.
        pcm->seek(1);
        qint16 second = 0;
        ASSERT_EQ(pcm->read(&second, 1), 1);
        EXPECT_EQ(second, c.secondSample);
    }
}

TEST_F(SoundFile, WhatIsNotASoundSaysWhy) {
    // A path never written, 4000 bytes that are not a WAVE file, and a zero-length file must each
    // fail to open with a non-empty reason.
    for (const QString& path : {Dir.filePath(QStringLiteral("missing.wav")),
                                write(QStringLiteral("garbage.wav"), QByteArray(4000, 'x')),
                                write(QStringLiteral("empty.wav"), {})}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        EXPECT_FALSE(SoundFilePcm::open(path, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// ---- levelling

TEST(Levelling, QuietCallersAreBroughtUpToTheTargetAndNoFurther) {
    constexpr int Rate = 6000;
    struct Case {
        const char* name;
        QVector<qint16> samples;
        bool raised;
    };
    QVector<qint16> clicked = tone(Rate, 5.0, 440, 0.02);
    clicked[Rate] = 6554; // one click at 0.2 in a quiet message
    // Amplitudes of 0.02, 0.4 and 0.9 of full scale. Only the quiet ones should be raised, and
    // silence must keep gain 1.
    const Case cases[] = {
        {"quiet", tone(Rate, 5.0, 440, 0.02), true},
        {"clear", tone(Rate, 5.0, 440, 0.4), false},
        {"loud", tone(Rate, 5.0, 440, 0.9), false},
        {"quiet with a click", clicked, true},
        {"silence", QVector<qint16>(Rate * 5, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPcm pcm(c.samples, Rate);
        const auto measure = MeasureLoudness(pcm, 1LL << 40);
        ASSERT_TRUE(measure);
        // A gain above 1.01 counts as raised. The check just before it means levelling never
        // lowers a message.
        const double gain = LevellingGain(*measure);
        EXPECT_GE(gain, 1.0);
        EXPECT_EQ(gain > 1.01, c.raised) << gain;
        if (gain > 1) {
            // 0.8913 is 10^(-1/20), the amplitude of -1 dBFS. A raised message's peak times its
            // gain must stay at or below it.
            EXPECT_LE(measure->peak * gain, 0.8913) << "raised past -1 dBFS";
        }

        // Played with that gain, the message measures at the target unless its peak held it back.
        PcmStretcher stretcher(pcm);
        stretcher.setGain(gain);
        // The levelled output is read through a stretcher at speed 1 and measured again as a new
        // source.
        MemoryPcm levelled(readAll(stretcher), Rate);
        const auto after = MeasureLoudness(levelled, 1LL << 40);
        ASSERT_TRUE(after);
        if (std::string(c.name) == "quiet") {
            EXPECT_NEAR(after->lufs, LevellingTargetLufs, 0.5);
        }
        if (std::string(c.name) == "quiet with a click") {
            // The single click at 0.2 caps the gain through the peak limit, so the levelled quiet
            // tone stays more than 3 LU below the target.
            EXPECT_LT(after->lufs, LevellingTargetLufs - 3);
        }
    }
}

TEST(Levelling, MeasuringLeavesTheSourceAtItsStart) {
    MemoryPcm pcm(tone(6000, 1.0, 440, 0.3), 6000);
    qint16 skip[100];
    // Reading 100 samples first moves the source off its start. That way the test shows
    // MeasureLoudness rewinds to the beginning, not to where the source was.
    pcm.read(skip, 100);
    ASSERT_TRUE(MeasureLoudness(pcm, 1LL << 40));
    qint16 first = 1;
    ASSERT_EQ(pcm.read(&first, 1), 1);
    // The tone starts at sin(0), so a first sample of 0 shows the read came from position 0.
    EXPECT_EQ(first, 0);
}

} // namespace
