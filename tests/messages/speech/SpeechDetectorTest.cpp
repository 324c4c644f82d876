// The speech decision on real sounds: speech synthesised by espeak-ng, noise and tones made by
// sox or here, each encoded to VOX as the server sends it and read back through the program's
// own decoder.

#include "messages/speech/SpeechDetector.h"
#include "messages/speech/VoxSpeech.h"
#include "messages/store/SpeechMark.h"
#include "messages/vox/AdpcmCodec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <random>

namespace {
// Sample rate of every generated sound, of sox output and of what is encoded to VOX; durations
// become sample counts as seconds × Rate.
constexpr int Rate = 6000;
using Samples = std::vector<qint16>;
using Sound = SpeechDetector::Sound;

// Keeps every generated file in one temporary directory. A counter gives each file a unique name,
// and espeak results are cached by text and volume, so a text reused by several cases is
// synthesised only once.
class Fixtures {
public:
    // An invalid temporary directory would make every later write or tool run fail, so it is
    // reported at construction.
    Fixtures() { EXPECT_TRUE(Dir.isValid()); }

    // 6000 Hz 16-bit mono samples of what sox makes from `args` (input and effects).
    Samples sox(const QStringList& input, const QStringList& effects = {}) {
        // The pre-incremented counter makes each output name unique within the directory.
        const QString out = Dir.filePath(QStringLiteral("sox-%1.raw").arg(++Count));
        QStringList args = input;
        // Output options follow the inputs: raw, signed 16-bit little-endian mono at Rate. Effects
        // come after the output path, where sox expects them.
        args << QStringLiteral("-r") << QString::number(Rate) << QStringLiteral("-b")
             << QStringLiteral("16") << QStringLiteral("-c") << QStringLiteral("1")
             << QStringLiteral("-e") << QStringLiteral("signed-integer") << QStringLiteral("-t")
             << QStringLiteral("raw") << out << effects;
        run(QStringLiteral("sox"), args);
        // run's assertions return only from run itself. After a failure, readRaw gets whatever
        // file exists, or gives no samples if the file can't be opened.
        return readRaw(out);
    }

    Samples speech(const QString& text, double volume = 0.9) {
        const auto key = std::make_pair(text, volume);
        // A cache hit returns a copy and skips both espeak-ng and sox.
        if (auto it = Speech.find(key); it != Speech.end())
            return it->second;
        const QString wav = Dir.filePath(QStringLiteral("espeak-%1.wav").arg(++Count));
        run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text});
        // espeak-ng writes WAV at its own rate; sox resamples it to Rate and scales it by volume,
        // for example 0.02 for the very quiet case.
        Samples s = sox({wav}, {QStringLiteral("vol"), QString::number(volume)});
        Speech[key] = s;
        return s;
    }

    // Encodes to VOX as the server sends it and writes the file.
    QString vox(const QString& name, const Samples& samples) {
        Adpcm::Encoder encoder;
        // Two samples per byte, rounded up, so an odd count keeps its last sample: 13 samples need
        // 7 bytes.
        QByteArray bytes((samples.size() + 1) / 2, '\0');
        encoder.encode(samples.data(), qsizetype(samples.size()),
                       reinterpret_cast<uchar*>(bytes.data()));
        const QString path = Dir.filePath(name + QStringLiteral(".vox"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString path(const QString& name) const { return Dir.filePath(name); }

private:
    void run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        // A tool that hangs fails after 60 seconds. A nonzero exit reports the tool's standard
        // error.
        ASSERT_TRUE(p.waitForFinished(60000)) << program.toStdString();
        ASSERT_EQ(p.exitCode(), 0)
            << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    }
    static Samples readRaw(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        // Two bytes per sample, read little-endian; an odd trailing byte is dropped.
        Samples s(size_t(b.size() / 2));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = qFromLittleEndian<qint16>(b.constData() + 2 * i);
        return s;
    }

    QTemporaryDir Dir;
    int Count = 0;
    std::map<std::pair<QString, double>, Samples> Speech;
};

// The sample count is truncated: 0.07 s gives 420 samples.
Samples silence(double seconds) {
    return Samples(size_t(seconds * Rate), 0);
}

// Tones of `hz` summed, each at `dbfs`, on for `on` s and off for `off` s, `times` over.
Samples tones(std::initializer_list<double> hz, double dbfs, double on, double off = 0,
              int times = 1) {
    // dBFS becomes a linear amplitude against full scale. At −20 dBFS each tone has amplitude
    // about 3277; at −12 about 8225. The tones are summed, so two tones can reach twice that.
    const double amplitude = 32767 * std::pow(10, dbfs / 20);
    Samples out;
    for (int t = 0; t < times; ++t) {
        // The index restarts for each burst, so every burst begins at phase zero.
        for (int i = 0; i < int(on * Rate); ++i) {
            double x = 0;
            for (double f : hz)
                x += amplitude * std::sin(2 * std::numbers::pi * f * i / Rate);
            out.push_back(qint16(std::lround(x)));
        }
        // When off is zero, an empty gap is appended and the bursts run together.
        const Samples gap = silence(off);
        out.insert(out.end(), gap.begin(), gap.end());
    }
    return out;
}

// The answer tone of V.8 modems: 2100 Hz, amplitude-modulated at 15 Hz by 20 %, its phase
// reversed every 450 ms.
Samples answerTone(double seconds) {
    Samples out;
    double sign = 1;
    for (int i = 0; i < int(seconds * Rate); ++i) {
        // Every 0.45 × 6000 = 2700 samples the sign flips, which shifts the carrier by half a
        // cycle. Sample 0 is excluded so the tone starts positive.
        if (i > 0 && i % int(0.45 * Rate) == 0)
            sign = -sign;
        const double t = double(i) / Rate;
        // The envelope swings between 0.8 and 1.2, so peaks range from 7200 to 10800.
        const double envelope = 1 + 0.2 * std::sin(2 * std::numbers::pi * 15 * t);
        out.push_back(qint16(
            std::lround(sign * 9000 * envelope * std::sin(2 * std::numbers::pi * 2100 * t))));
    }
    return out;
}

// Each key becomes its row and column tones at −12 dBFS, 150 ms on and 100 ms off. pad.at throws
// for a character that is not on the pad.
Samples touchTones(const QString& keys) {
    static const std::map<QChar, std::pair<double, double>> pad = {
        {u'1', {697, 1209}}, {u'2', {697, 1336}}, {u'3', {697, 1477}}, {u'4', {770, 1209}},
        {u'5', {770, 1336}}, {u'6', {770, 1477}}, {u'7', {852, 1209}}, {u'8', {852, 1336}},
        {u'9', {852, 1477}}, {u'0', {941, 1336}}, {u'*', {941, 1209}}, {u'#', {941, 1477}}};
    Samples out;
    for (QChar key : keys) {
        const auto [low, high] = pad.at(key);
        const Samples digit = tones({low, high}, -12, 0.15, 0.1);
        out.insert(out.end(), digit.begin(), digit.end());
    }
    return out;
}

// V.21 channel 2 as a fax sends it after its answer: HDLC flags (01111110) at 300 bit/s, 1650 Hz
// for a one, 1850 Hz for a zero, phase kept across bits.
Samples faxFlags(double seconds) {
    Samples out;
    double phase = 0;
    // 6000 / 300 = 20 samples per bit, so one eight-bit flag lasts 160 samples.
    const int perBit = Rate / 300;
    for (int i = 0; i < int(seconds * Rate); ++i) {
        const int bit = (i / perBit) % 8;
        // Bit positions 0 and 7 are the flag's zeros at 1850 Hz. Positions 1 to 6 are its six ones
        // at 1650 Hz.
        const double f = bit == 0 || bit == 7 ? 1850 : 1650;
        // Adding to a running phase, rather than computing from i, avoids a jump where the
        // frequency changes between bits.
        phase += 2 * std::numbers::pi * f / Rate;
        out.push_back(qint16(std::lround(8000 * std::sin(phase))));
    }
    return out;
}

Samples hum(double seconds) {
    Samples out;
    for (int i = 0; i < int(seconds * Rate); ++i) {
        const double t = double(i) / Rate;
        double x = 0;
        // 50 Hz with odd harmonics 1, 3, 5 and 7 at 4000/h: 4000, 1333, 800 and 571. Their sum
        // stays under 6705, well inside qint16.
        for (int h = 1; h <= 7; h += 2)
            x += 4000.0 / h * std::sin(2 * std::numbers::pi * 50 * h * t);
        out.push_back(qint16(std::lround(x)));
    }
    return out;
}

// Takes the left side by value, so it can append and return it without touching the caller's copy.
Samples operator+(Samples a, const Samples& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Mixes b into a (a as long as the longer).
Samples mix(Samples a, const Samples& b) {
    // The shorter sound is padded with zeros so both can be summed sample by sample.
    if (a.size() < b.size())
        a.resize(b.size(), 0);
    for (size_t i = 0; i < b.size(); ++i)
        a[i] = qint16(std::clamp(int(a[i]) + int(b[i]), -32768, 32767));
    return a;
}

Samples crackle(double seconds) {
    // Clicks at random moments on a quiet line.
    std::mt19937 random(7);
    Samples out = silence(seconds);
    // Each click starts 300 to 3299 samples after the last. The at + 40 bound keeps its 30 samples
    // inside the buffer.
    for (size_t at = 0; at + 40 < out.size(); at += 300 + random() % 3000)
        for (size_t i = 0; i < 30; ++i)
            out[at + i] = qint16(int(random() % 40000) - 20000);
    return out;
}

const QString Text = QStringLiteral("Hello, this is Anna. Please call me back about the meeting "
                                    "tomorrow morning. Thank you, bye.");
const QString ShortText = QStringLiteral("Call me back.");

// One fixture: how to make it, whether it must count as speech, and the expected category, which
// is compared only when speech is false.
struct Case {
    const char* name;
    std::function<Samples(Fixtures&)> make;
    bool speech;
    Sound sound; // what is heard when it is not speech
};

// The speech cases surround speech with things that alone would not be speech: very low volume,
// leading silence, noise, and tones before or after. The remaining cases each name the category
// the detector must report.
const Case Cases[] = {
    {"speech", [](Fixtures& f) { return f.speech(Text); }, true, Sound::Speech},
    {"short speech", [](Fixtures& f) { return f.speech(ShortText); }, true, Sound::Speech},
    {"very quiet speech", [](Fixtures& f) { return f.speech(Text, 0.02); }, true, Sound::Speech},
    {"quiet speech after silence",
     [](Fixtures& f) { return silence(4) + f.speech(ShortText, 0.03); }, true, Sound::Speech},
    {"speech on a noisy line",
     [](Fixtures& f) {
         return mix(f.speech(Text),
                    f.sox({QStringLiteral("-n")}, {QStringLiteral("synth"), QStringLiteral("9"),
                                                   QStringLiteral("whitenoise"),
                                                   QStringLiteral("vol"), QStringLiteral("0.01")}));
     },
     true, Sound::Speech},
    {"dial tone, then speech",
     [](Fixtures& f) {
         return tones({350, 440}, -13, 2.5) + f.speech(Text);
     },
     true, Sound::Speech},
    {"speech, then a busy tone",
     [](Fixtures& f) {
         return f.speech(Text) + tones({480, 620}, -20, 0.5, 0.5, 6);
     },
     true, Sound::Speech},
    {"answer tone, then speech",
     [](Fixtures& f) { return tones({2100}, -12, 3) + silence(0.3) + f.speech(ShortText); }, true,
     Sound::Speech},
    {"special information tone, then an announcement",
     [](Fixtures& f) {
         return tones({913.8}, -18, 0.274) + tones({1370.6}, -18, 0.274) +
                tones({1776.7}, -18, 0.38) + silence(0.5) + f.speech(Text);
     },
     true, Sound::Speech},
    {"digital silence", [](Fixtures&) { return silence(10); }, false, Sound::Silence},
    {"empty", [](Fixtures&) { return Samples(); }, false, Sound::Silence},
    {"white noise",
     [](Fixtures& f) {
         return f.sox({QStringLiteral("-n")},
                      {QStringLiteral("synth"), QStringLiteral("8"), QStringLiteral("whitenoise"),
                       QStringLiteral("vol"), QStringLiteral("0.1")});
     },
     false, Sound::Noise},
    {"pink noise",
     [](Fixtures& f) {
         return f.sox({QStringLiteral("-n")},
                      {QStringLiteral("synth"), QStringLiteral("8"), QStringLiteral("pinknoise"),
                       QStringLiteral("vol"), QStringLiteral("0.2")});
     },
     false, Sound::Noise},
    {"brown noise",
     [](Fixtures& f) {
         return f.sox({QStringLiteral("-n")},
                      {QStringLiteral("synth"), QStringLiteral("8"), QStringLiteral("brownnoise"),
                       QStringLiteral("vol"), QStringLiteral("0.3")});
     },
     false, Sound::Noise},
    {"mains hum", [](Fixtures&) { return hum(6); }, false, Sound::Noise},
    {"crackling line", [](Fixtures&) { return crackle(8); }, false, Sound::Noise},
    {"dial tone (North America)",
     [](Fixtures&) {
         return tones({350, 440}, -13, 6);
     },
     false, Sound::CallProgress},
    {"dial tone (Europe), made by sox",
     [](Fixtures& f) {
         return f.sox({QStringLiteral("-n")},
                      {QStringLiteral("synth"), QStringLiteral("6"), QStringLiteral("sine"),
                       QStringLiteral("425"), QStringLiteral("vol"), QStringLiteral("0.3")});
     },
     false, Sound::CallProgress},
    {"busy tone",
     [](Fixtures&) {
         return tones({480, 620}, -20, 0.5, 0.5, 8);
     },
     false, Sound::CallProgress},
    {"ringing tone (North America)",
     [](Fixtures&) {
         return tones({440, 480}, -19, 2, 4, 2);
     },
     false, Sound::CallProgress},
    {"ringing tone (United Kingdom)",
     [](Fixtures&) {
         Samples ring;
         for (int i = 0; i < 3; ++i)
             ring = ring + tones({400, 450}, -19, 0.4, 0.2) + tones({400, 450}, -19, 0.4, 2);
         return ring;
     },
     false, Sound::CallProgress},
    {"special information tone",
     [](Fixtures&) {
         Samples sit;
         for (int i = 0; i < 2; ++i)
             sit = sit + tones({950}, -18, 0.33) + tones({1400}, -18, 0.33) +
                   tones({1800}, -18, 0.33) + silence(1);
         return sit;
     },
     false, Sound::SpecialInfo},
    {"touch tones", [](Fixtures&) { return touchTones(QStringLiteral("0123456789#*0")); }, false,
     Sound::TouchTones},
    {"fax calling tone (CNG)", [](Fixtures&) { return tones({1100}, -15, 0.5, 3, 3); }, false,
     Sound::Fax},
    {"fax answer tone, then its signalling",
     [](Fixtures&) { return tones({2100}, -12, 3) + silence(0.07) + faxFlags(2); }, false,
     Sound::AnswerTone},
    {"fax answer tone (CED), made by sox",
     [](Fixtures& f) {
         return f.sox({QStringLiteral("-n")},
                      {QStringLiteral("synth"), QStringLiteral("3.3"), QStringLiteral("sine"),
                       QStringLiteral("2100"), QStringLiteral("vol"), QStringLiteral("0.3")});
     },
     false, Sound::AnswerTone},
    {"modem answer tone with phase reversals", [](Fixtures&) { return answerTone(4); }, false,
     Sound::AnswerTone},
    {"Bell modem answer tone", [](Fixtures&) { return tones({2225}, -12, 3); }, false,
     Sound::Modem},
};

// Each case goes through the path the server's data takes: encoded to a VOX file, then decoded and
// judged by VoxSpeech::check.
TEST(SpeechDetectorTest, DecidesEveryFixtureAsTheServerSendsIt) {
    Fixtures fixtures;
    int i = 0;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        // The running index gives each case its own file, so no case reads another's sound.
        const QString vox = fixtures.vox(QStringLiteral("case%1").arg(i++), c.make(fixtures));
        const std::optional<SpeechDetector::Verdict> v = VoxSpeech::check(vox);
        // A file that can't be read stops the test, since the checks below dereference the
        // verdict.
        ASSERT_TRUE(v);
        // A wrong decision prints the seconds judged as speech and the total seconds, to show how
        // far off the case was.
        EXPECT_EQ(v->speech, c.speech)
            << "speech seconds " << v->speechSeconds << " of " << v->seconds;
        if (!c.speech) {
            // Categories are compared through describe, so a failure prints readable text instead
            // of enum values.
            EXPECT_EQ(SpeechDetector::describe(v->sound), SpeechDetector::describe(c.sound));
        }
    }
}

// The detector must keep its state across feed calls. A sound fed in 77-sample pieces has to give
// the same verdict and the same speech seconds as the whole sound fed at once.
TEST(SpeechDetectorTest, TakesTheSoundInAnyPieces) {
    Fixtures fixtures;
    const Samples sound = tones({350, 440}, -13, 1.5) + fixtures.speech(ShortText);
    SpeechDetector whole;
    whole.feed(sound.data(), qsizetype(sound.size()));
    SpeechDetector pieces;
    for (size_t at = 0; at < sound.size(); at += 77)
        pieces.feed(sound.data() + at, qsizetype(std::min<size_t>(77, sound.size() - at)));
    EXPECT_TRUE(whole.verdict().speech);
    EXPECT_EQ(pieces.verdict().speech, whole.verdict().speech);
    EXPECT_DOUBLE_EQ(pieces.verdict().speechSeconds, whole.verdict().speechSeconds);
    // seconds equals the sample count divided by Rate, whatever the piece sizes.
    EXPECT_NEAR(whole.verdict().seconds, double(sound.size()) / Rate, 1e-9);
}

// markUnlessSpeech returns true when it leaves a mark. The mark lives beside the sound as the stem
// plus .nospeech, and SpeechMark::read takes the stem without an extension.
TEST(SpeechDetectorTest, MarksBesideTheSoundOnlyWhatHoldsNoSpeech) {
    Fixtures fixtures;
    const QString busy =
        fixtures.vox(QStringLiteral("00000007"), tones({480, 620}, -20, 0.5, 0.5, 6));
    EXPECT_TRUE(VoxSpeech::markUnlessSpeech(busy));
    EXPECT_EQ(SpeechMark::read(fixtures.path(QStringLiteral("00000007"))),
              QStringLiteral("dial, busy or ringing tone"));

    // The same number again, now with speech: the earlier message's mark goes.
    fixtures.vox(QStringLiteral("00000007"), fixtures.speech(ShortText));
    EXPECT_FALSE(VoxSpeech::markUnlessSpeech(busy));
    EXPECT_FALSE(SpeechMark::read(fixtures.path(QStringLiteral("00000007"))));
    EXPECT_FALSE(QFile::exists(fixtures.path(QStringLiteral("00000007.nospeech"))));

    // A sound that cannot be read is taken for speech: nothing is kept from the user.
    EXPECT_FALSE(VoxSpeech::markUnlessSpeech(fixtures.path(QStringLiteral("missing.vox"))));
    EXPECT_FALSE(QFile::exists(fixtures.path(QStringLiteral("missing.nospeech"))));
}
} // namespace
