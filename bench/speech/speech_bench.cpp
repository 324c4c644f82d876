// Times the speech decision on one minute of each kind of sound a message holds, as 16-bit PCM
// (the detector alone) and as the VOX file filing reads (decoding included), and reports the
// cost per second of sound. Speech comes from espeak-ng when it is installed.
//
//   speech_bench [rounds]

#include "messages/speech/SpeechDetector.h"
#include "messages/speech/VoxSpeech.h"
#include "messages/vox/AdpcmCodec.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <vector>

namespace {
// The sample rate in Hz for every sound: it is given to sox when converting the speech and to
// SpeechDetector, and Seconds * Rate = 360,000 samples make up each sound.
constexpr int Rate = 6000;
constexpr int Seconds = 60;
using Samples = std::vector<qint16>;

// Sums one sine per frequency at amplitude 4000, so two tones peak at 8000, well inside qint16.
// The sound plays for `on` seconds, then stays silent for `off` seconds. For the busy tone (0.5,
// 0.5) at t = 0.7 s, fmod(0.7, 1.0) = 0.7 >= 0.5, so that sample is 0. With off = 0, fmod(t, on)
// is always below `on`, so the tone never stops.
Samples tones(std::initializer_list<double> hz, double on, double off) {
    Samples out;
    for (int i = 0; i < Seconds * Rate; ++i) {
        const double t = double(i) / Rate;
        if (std::fmod(t, on + off) >= on) {
            out.push_back(0);
            continue;
        }
        double x = 0;
        for (double f : hz)
            x += 4000 * std::sin(2 * std::numbers::pi * f * t);
        out.push_back(qint16(std::lround(x)));
    }
    return out;
}

Samples noise() {
    // The fixed seed gives the same samples on every run, so rounds and runs measure the same
    // input.
    QRandomGenerator random(28);
    Samples out;
    for (int i = 0; i < Seconds * Rate; ++i)
        out.push_back(qint16(int(random.bounded(6000)) - 3000));
    return out;
}

// espeak-ng's speech, repeated to a minute; empty when espeak-ng or sox is missing.
Samples speech(const QTemporaryDir& dir) {
    const QString wav = dir.filePath(QStringLiteral("s.wav"));
    const QString raw = dir.filePath(QStringLiteral("s.raw"));
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-w"), wav,
                  QStringLiteral("Hello, this is a message for you. Please call me back "
                                 "tomorrow, when you are at home. Bye for now.")});
    // waitForFinished also returns false when espeak-ng could not be started, so a missing program
    // gives the empty result.
    if (!espeak.waitForFinished(60000) || espeak.exitCode() != 0)
        return {};
    QProcess sox;
    // Converts espeak-ng's WAV to headerless 16-bit signed mono at Rate, the layout read back
    // below.
    sox.start(QStringLiteral("sox"),
              {wav, QStringLiteral("-r"), QString::number(Rate), QStringLiteral("-b"),
               QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"),
               QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-t"),
               QStringLiteral("raw"), raw});
    if (!sox.waitForFinished(60000) || sox.exitCode() != 0)
        return {};
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // The input is read as little-endian pairs, and integer division drops an odd trailing byte.
    Samples one(size_t(bytes.size() / 2));
    for (size_t i = 0; i < one.size(); ++i)
        one[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    Samples out;
    // The speech is repeated whole until it covers at least a minute, and the resize below cuts it
    // to exactly Seconds * Rate. The empty check keeps the loop from running forever.
    while (!one.empty() && out.size() < size_t(Seconds * Rate))
        out.insert(out.end(), one.begin(), one.end());
    out.resize(size_t(Seconds * Rate));
    return out;
}

QString writeVox(const QTemporaryDir& dir, const char* name, const Samples& samples) {
    // One output byte for every two samples: 360,000 samples become 180,000 bytes of ADPCM.
    QByteArray bytes(qsizetype(samples.size() / 2), '\0');
    Adpcm::Encoder encoder;
    encoder.encode(samples.data(), qsizetype(samples.size()),
                   reinterpret_cast<uchar*>(bytes.data()));
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".vox"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// The thread's own CPU time in microseconds: on a shared, busy machine wall time measures the
// other processes too.
double cpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least one round, so median always has an element to pick.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
    QTemporaryDir dir;
    struct Sound {
        const char* name;
        Samples samples;
    };
    std::vector<Sound> sounds = {
        {"busy tone", tones({480, 620}, 0.5, 0.5)},      {"dial tone", tones({350, 440}, 1, 0)},
        {"fax answer tone", tones({2100}, 1, 0)},        {"line noise", noise()},
        {"silence", Samples(size_t(Seconds * Rate), 0)},
    };
    // Speech goes to the front so it prints first.
    if (Samples s = speech(dir); !s.empty())
        sounds.insert(sounds.begin(), {"speech (espeak-ng)", s});
    else
        std::printf("espeak-ng or sox missing: no speech sample\n");

    std::printf("speech decision on %d s of each sound, median of %d rounds, CPU time per "
                "second of sound (target: well under 1 ms)\n",
                Seconds, rounds);
    double worst = 0;
    for (const Sound& sound : sounds) {
        const QString vox = writeVox(dir, sound.name, sound.samples);
        std::vector<double> pcm;
        std::vector<double> file;
        bool speechFound = false;
        // A new detector each round keeps state from carrying over between rounds. Dividing by
        // Seconds turns the CPU time of the whole minute into microseconds per second of sound.
        for (int r = 0; r < rounds; ++r) {
            double start = cpuMicroseconds();
            SpeechDetector detector(Rate);
            detector.feed(sound.samples.data(), qsizetype(sound.samples.size()));
            speechFound = detector.verdict().speech;
            pcm.push_back((cpuMicroseconds() - start) / Seconds);
            start = cpuMicroseconds();
            const auto verdict = VoxSpeech::check(vox);
            file.push_back((cpuMicroseconds() - start) / Seconds);
            // The file path must reach the same speech decision as the PCM path; a failed check or
            // a disagreement ends the run with 1.
            if (!verdict || verdict->speech != speechFound)
                return 1;
        }
        // Only the VOX-file medians count toward the worst figure, which is printed in ms by
        // dividing by 1000.
        worst = std::max(worst, median(file));
        std::printf("  %-20s %-9s PCM %6.1f us/s   VOX file, decoding included %6.1f us/s\n",
                    sound.name, speechFound ? "speech" : "no speech", median(pcm), median(file));
    }
    std::printf("worst: %.3f ms per second of sound\n", worst / 1000);
    return 0;
}
