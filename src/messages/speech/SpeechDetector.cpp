#include "messages/speech/SpeechDetector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
using Sound = SpeechDetector::Sound;

// The network's own sounds, by the frequencies they are made of. A frame that one to three of
// these explain almost wholly is a tone, not a voice.
struct Filter {
    float hz;
    Sound sound;
};
constexpr Filter Bank[] = {
    // Dial, busy and ringing tones: North America (350+440, 480+620, 440+480), Europe (425),
    // the United Kingdom (350+450, 400, 400+450).
    {350, Sound::CallProgress},
    {400, Sound::CallProgress},
    {425, Sound::CallProgress},
    {440, Sound::CallProgress},
    {450, Sound::CallProgress},
    {480, Sound::CallProgress},
    {620, Sound::CallProgress},
    // Special information tones: ITU-T E.180 and the North American set.
    {913.8F, Sound::SpecialInfo},
    {950, Sound::SpecialInfo},
    {1370.6F, Sound::SpecialInfo},
    {1400, Sound::SpecialInfo},
    {1776.7F, Sound::SpecialInfo},
    {1800, Sound::SpecialInfo},
    // Touch tones.
    {697, Sound::TouchTones},
    {770, Sound::TouchTones},
    {852, Sound::TouchTones},
    {941, Sound::TouchTones},
    {1209, Sound::TouchTones},
    {1336, Sound::TouchTones},
    {1477, Sound::TouchTones},
    {1633, Sound::TouchTones},
    // Fax: calling tone (CNG) and the V.21 signalling channel.
    {1100, Sound::Fax},
    {1650, Sound::Fax},
    {1850, Sound::Fax},
    // Answer tone of fax machines and modems (CED, ANS, ANSam).
    {2100, Sound::AnswerTone},
    // Bell 103/212 answer, V.25 calling tone, V.21 low channel, Bell 202.
    {2225, Sound::Modem},
    {1300, Sound::Modem},
    {980, Sound::Modem},
    {1180, Sound::Modem},
    {1200, Sound::Modem},
    {2200, Sound::Modem},
    // The 1004 Hz test tone of exchanges and line testers.
    {1004, Sound::Modem},
};
constexpr int BankSize = int(std::size(Bank));
// A whole number of vector registers: the filters then run side by side without a tail loop.
static_assert(BankSize % 8 == 0);

constexpr int FramesPerSecond = 25;  // 40 ms frames: 25 Hz between filters' centres
constexpr float ToneShare = 0.75F;   // of a frame's energy, for it to count as a tone
constexpr float ToneSpread = 30;     // Hz: filters this close hear the same tone
constexpr float QuietestSound = -59; // dB below full scale; the codec's idle noise is -63
constexpr float AboveFloor = 7;      // dB above the recording's quiet floor
// Per sample, at most, in a voiced frame. Voices stay below it even with the codec's noise on a
// quiet recording; modem and fax signalling above 1.5 kHz and hiss do not.
constexpr float VoicedCrossings = 0.5F;
constexpr int SyllableFrames = 3; // 120 ms of voice in a row
constexpr double SpeechSeconds = 0.4;
constexpr double VoicedSeconds = 0.2;
constexpr double ToneSeconds = 0.3;
} // namespace

SpeechDetector::SpeechDetector(int sampleRate)
    : Rate(std::max(sampleRate, 1000)), FrameLength(Rate / FramesPerSecond),
      MaxFrames(qint64(MaxSeconds) * FramesPerSecond) {
    Window.resize(size_t(FrameLength));
    double sum = 0;
    double squares = 0;
    for (int i = 0; i < FrameLength; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / FrameLength);
        Window[size_t(i)] = float(w);
        sum += w;
        squares += w * w;
    }
    // A sine wave on a filter's centre gives |X|^2 = WindowGain * (windowed energy).
    WindowGain = float(sum * sum / (2 * squares));
    for (const Filter& f : Bank)
        Coefficients.push_back(float(2 * std::cos(2 * std::numbers::pi * f.hz / Rate)));
    Buffer.reserve(size_t(FrameLength));
}

void SpeechDetector::feed(const qint16* samples, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        if (qint64(Frames.size()) >= MaxFrames)
            return;
        Buffer.push_back(float(samples[i]));
        if (qsizetype(Buffer.size()) == FrameLength)
            endFrame();
    }
}

int SpeechDetector::toneOf(float windowedEnergy) {
    // Goertzel filters over the windowed frame, all filters side by side so that the loop
    // vectorises across them.
    std::array<float, BankSize> s1{};
    std::array<float, BankSize> s2{};
    for (int i = 0; i < FrameLength; ++i) {
        const float x = Buffer[size_t(i)] * Window[size_t(i)];
        for (int b = 0; b < BankSize; ++b) {
            const float s0 = x + Coefficients[size_t(b)] * s1[size_t(b)] - s2[size_t(b)];
            s2[size_t(b)] = s1[size_t(b)];
            s1[size_t(b)] = s0;
        }
    }
    std::array<float, BankSize> share{};
    const float scale = 1.0F / (WindowGain * windowedEnergy);
    for (int b = 0; b < BankSize; ++b) {
        const float c = Coefficients[size_t(b)];
        const float power = s1[size_t(b)] * s1[size_t(b)] + s2[size_t(b)] * s2[size_t(b)] -
                            c * s1[size_t(b)] * s2[size_t(b)];
        share[size_t(b)] = power * scale;
    }
    // Up to three tones at once (two-tone signals, a touch tone over a dial tone).
    float explained = 0;
    int strongest = -1;
    for (int pick = 0; pick < 3; ++pick) {
        int best = -1;
        for (int b = 0; b < BankSize; ++b)
            if (share[size_t(b)] > 0 && (best < 0 || share[size_t(b)] > share[size_t(best)]))
                best = b;
        if (best < 0)
            break;
        if (strongest < 0)
            strongest = best;
        explained += share[size_t(best)];
        for (int b = 0; b < BankSize; ++b)
            if (std::fabs(Bank[b].hz - Bank[best].hz) <= ToneSpread)
                share[size_t(b)] = 0;
    }
    return explained >= ToneShare ? strongest : -1;
}

void SpeechDetector::endFrame() {
    double sum = 0;
    for (float x : Buffer)
        sum += x;
    const float mean = float(sum / FrameLength);
    double squares = 0;
    double windowed = 0;
    int crossings = 0;
    bool above = Buffer.front() >= mean;
    for (int i = 0; i < FrameLength; ++i) {
        const float x = Buffer[size_t(i)] - mean;
        squares += double(x) * x;
        const float w = x * Window[size_t(i)];
        windowed += double(w) * w;
        const bool now = x >= 0;
        crossings += now != above;
        above = now;
    }
    const double meanSquare = squares / FrameLength;
    const float db = float(10 * std::log10(meanSquare / (32768.0 * 32768.0) + 1e-12));
    Frame frame{db, float(crossings) / float(FrameLength), -1};
    // Tones are only looked for in frames loud enough to matter.
    if (db > QuietestSound && windowed > 0)
        frame.tone = qint8(toneOf(float(windowed)));
    Frames.push_back(frame);
    Buffer.clear();
}

SpeechDetector::Verdict SpeechDetector::verdict() const {
    Verdict v;
    const int n = int(Frames.size());
    v.seconds = double(n) / FramesPerSecond + double(Buffer.size()) / Rate;
    if (n < SyllableFrames) {
        v.speech = false;
        v.sound = Sound::Silence;
        return v;
    }
    // The quiet floor: pauses, or the steady level of a noise or tone that fills the recording.
    std::vector<float> levels;
    levels.reserve(size_t(n));
    for (const Frame& f : Frames)
        levels.push_back(f.db);
    std::nth_element(levels.begin(), levels.begin() + n / 10, levels.end());
    const float threshold = std::max(levels[size_t(n / 10)] + AboveFloor, QuietestSound);

    int speechFrames = 0;
    int voicedFrames = 0;
    int audible = 0;
    std::array<int, 16> tones{};
    int run = 0;
    int runVoiced = 0;
    auto endRun = [&] {
        if (run >= SyllableFrames) {
            speechFrames += run;
            voicedFrames += runVoiced;
        }
        run = 0;
        runVoiced = 0;
    };
    for (const Frame& f : Frames) {
        if (f.db > QuietestSound)
            ++audible;
        if (f.tone >= 0)
            ++tones[size_t(Bank[f.tone].sound)];
        if (f.db > threshold && f.tone < 0) {
            ++run;
            runVoiced += f.zcr <= VoicedCrossings;
        } else {
            endRun();
        }
    }
    endRun();
    v.speechSeconds = double(speechFrames) / FramesPerSecond;
    v.speech =
        v.speechSeconds >= SpeechSeconds && double(voicedFrames) / FramesPerSecond >= VoicedSeconds;
    if (v.speech)
        return v;

    const auto most = std::max_element(tones.begin(), tones.end());
    if (double(*most) / FramesPerSecond >= ToneSeconds)
        v.sound = Sound(most - tones.begin());
    else if (audible * 20 < n)
        v.sound = Sound::Silence;
    else
        v.sound = Sound::Noise;
    return v;
}

QString SpeechDetector::describe(Sound sound) {
    switch (sound) {
    case Sound::Speech:
        return QStringLiteral("speech");
    case Sound::Silence:
        return QStringLiteral("silence");
    case Sound::Noise:
        return QStringLiteral("line noise");
    case Sound::CallProgress:
        return QStringLiteral("dial, busy or ringing tone");
    case Sound::SpecialInfo:
        return QStringLiteral("special information tone");
    case Sound::TouchTones:
        return QStringLiteral("touch tones");
    case Sound::Fax:
        return QStringLiteral("fax");
    case Sound::AnswerTone:
        return QStringLiteral("fax or modem answer tone");
    case Sound::Modem:
        return QStringLiteral("modem");
    }
    return QString();
}
