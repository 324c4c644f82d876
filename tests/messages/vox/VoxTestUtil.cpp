/*
 * Helpers for VOX sound tests: a reference decoder of 4-bit ADPCM with its own step and adjust
 * tables, an encoder wrapper around Adpcm::Encoder, and measures of sound. The measures are the
 * amplitude at one frequency, rms and a peak-frequency search. Little-endian sample conversion, a
 * reader for a 44-byte WAV header and a plain file reader complete the set. ReferenceAdpcm keeps
 * Predictor and Index from one code to the next, so a stream must be decoded from its start by one
 * object. tone and randomBytes make input, and amplitudeAt is the measure that peakFrequency
 * searches with.
 */
#include "VoxTestUtil.h"

#include "messages/vox/AdpcmCodec.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace VoxTest {

namespace {
// Index into this table runs from 0 to 48, held there by the clamp in decodeCode.
const int Steps[49] = {16,  17,  19,  21,  23,  25,   28,   31,   34,   37,  41,  45,  50,
                       55,  60,  66,  73,  80,  88,   97,   107,  118,  130, 143, 157, 173,
                       190, 209, 230, 253, 279, 307,  337,  371,  408,  449, 494, 544, 598,
                       658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
// Indexed by the code's low three bits: codes 0 to 3 lower the index by one, and codes 4 to 7
// raise it by 2 to 8.
const int Adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
} // namespace

// The magnitude bits add step, step/2 and step/4 to a base of step/8, using the step of the old
// index. With Index 0 (step 16) and code 5, d = 2 + 16 + 4 = 22 and Index becomes 4; bit 8 makes d
// negative.
qint16 ReferenceAdpcm::decodeCode(int c) {
    const int step = Steps[Index];
    int d = step / 8;
    if (c & 4)
        d += step;
    if (c & 2)
        d += step / 2;
    if (c & 1)
        d += step / 4;
    // Index changes only after step is read, so the new step takes effect from the next code.
    Index = std::clamp(Index + Adjust[c & 7], 0, 48);
    if (c & 8)
        d = -d;
    // Predictor stays within 0..4095. The output centres it at 2048 and multiplies by 16, so 4095
    // gives 32752 and 0 gives -32768.
    Predictor = std::clamp(Predictor + d, 0, 4095);
    return qint16((Predictor - 2048) * 16);
}

std::vector<qint16> ReferenceAdpcm::decode(const QByteArray& bytes) {
    std::vector<qint16> out;
    out.reserve(size_t(bytes.size()) * 2);
    for (char b : bytes) {
        // The high nibble is decoded first, giving two samples per byte.
        out.push_back(decodeCode((uchar(b) >> 4) & 15));
        out.push_back(decodeCode(uchar(b) & 15));
    }
    return out;
}

// Sample i is amplitude times sin(2π·frequency·i/rate), rounded to the nearest integer.
std::vector<qint16> tone(double frequency, double rate, double amplitude, qsizetype count) {
    std::vector<qint16> out(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        out[size_t(i)] = qint16(std::lround(
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / rate)));
    return out;
}

// Correlates the samples with a complex exponential at one frequency. For a sine that fits a whole
// number of cycles into the samples, 2|sum|/N gives back its amplitude; empty input gives 0.
double amplitudeAt(const std::vector<qint16>& samples, double frequency, double rate) {
    std::complex<double> sum;
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    for (size_t i = 0; i < samples.size(); ++i)
        sum += double(samples[i]) * std::polar(1.0, -w * double(i));
    return samples.empty() ? 0.0 : 2.0 * std::abs(sum) / double(samples.size());
}

// Root mean square of the samples; empty input gives 0.
double rms(const std::vector<qint16>& samples) {
    double sum = 0;
    for (qint16 s : samples)
        sum += double(s) * double(s);
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

// Searches from coarse to fine around near. Each pass tries 21 frequencies spaced span/10 apart
// around the best so far, then divides span by 10. With near = 1000 the spans are 50, 5, 0.5 and
// 0.05 Hz, stopping once span falls to 0.01. bestAmplitude carries over between passes, so best
// moves only for a louder probe.
double peakFrequency(const std::vector<qint16>& samples, double rate, double near) {
    double best = near, bestAmplitude = -1;
    for (double span = near * 0.05; span > near * 1e-5; span /= 10) {
        const double centre = best;
        for (int step = -10; step <= 10; ++step) {
            const double f = centre + span * step / 10;
            const double a = amplitudeAt(samples, f, rate);
            if (a > bestAmplitude) {
                bestAmplitude = a;
                best = f;
            }
        }
    }
    return best;
}

QByteArray encodeAdpcm(const std::vector<qint16>& samples) {
    // Two 4-bit codes fit in a byte, rounded up, so 5 samples take 3 bytes.
    QByteArray out((qsizetype(samples.size()) + 1) / 2, '\0');
    Adpcm::Encoder encoder;
    encoder.encode(samples.data(), qsizetype(samples.size()), reinterpret_cast<uchar*>(out.data()));
    return out;
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    // Seeded, so the same seed gives the same bytes on every run.
    QRandomGenerator gen(seed);
    QByteArray out(size, '\0');
    for (char& c : out)
        c = char(gen.bounded(256));
    return out;
}

QByteArray samplesToBytes(const std::vector<qint16>& samples) {
    // Each sample becomes two bytes, low byte first.
    QByteArray out(qsizetype(samples.size()) * 2, '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], out.data() + 2 * i);
    return out;
}

std::vector<qint16> bytesToSamples(const QByteArray& bytes) {
    // An odd last byte is dropped.
    std::vector<qint16> out(static_cast<size_t>(bytes.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return out;
}

WavInfo parseWav(const QByteArray& file) {
    // Reads a fixed layout: a 16-byte fmt chunk from offset 12 and the data chunk header at 36.
    // Fields are taken as stored, unchecked, and samples is everything after byte 44 whatever
    // dataSize says.
    if (file.size() < 44)
        throw std::runtime_error("WAVE file shorter than its header");
    const char* p = file.constData();
    WavInfo w;
    w.riff = file.mid(0, 4);
    w.riffSize = qFromLittleEndian<quint32>(p + 4);
    w.wave = file.mid(8, 4);
    w.fmt = file.mid(12, 4);
    w.fmtSize = qFromLittleEndian<quint32>(p + 16);
    w.format = qFromLittleEndian<quint16>(p + 20);
    w.channels = qFromLittleEndian<quint16>(p + 22);
    w.sampleRate = qFromLittleEndian<quint32>(p + 24);
    w.byteRate = qFromLittleEndian<quint32>(p + 28);
    w.blockAlign = qFromLittleEndian<quint16>(p + 32);
    w.bits = qFromLittleEndian<quint16>(p + 34);
    w.data = file.mid(36, 4);
    w.dataSize = qFromLittleEndian<quint32>(p + 40);
    w.samples = file.mid(44);
    return w;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace VoxTest
