#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

// Decides whether a recorded message holds speech, from 16-bit mono PCM alone: frame energy,
// zero crossings and Goertzel filters at the frequencies of the telephone network's own sounds
// (dial, busy and ringing tones, special information tones, touch tones, fax and modem tones).
// Speech is sound above the recording's quiet floor that no such tone explains, lasting a
// syllable or more, with voiced (low zero-crossing) parts; anything else is "no speech". A
// message that holds speech and tones as well counts as speech.
//
// Feed the samples in any pieces, then ask verdict(). Only the first MaxSeconds are looked at.
class SpeechDetector {
public:
    enum class Sound {
        Speech,
        Silence,
        Noise,        // line noise, hum, hiss: sound with no speech in it
        CallProgress, // dial, busy or ringing tone
        SpecialInfo,  // the three rising tones before an operator's announcement
        TouchTones,   // keys dialled
        Fax,          // calling tone (CNG) or its signalling
        AnswerTone,   // 2100 Hz answer tone of a fax or modem (CED, ANS)
        Modem,        // other modem tones
    };
    struct Verdict {
        bool speech = true;
        Sound sound = Sound::Speech;
        double seconds = 0;       // sound looked at
        double speechSeconds = 0; // of which counted as speech
    };

    static constexpr int MaxSeconds = 600;

    explicit SpeechDetector(int sampleRate = 6000);

    void feed(const qint16* samples, qsizetype count);
    Verdict verdict() const;

    // What a sound is called in the list and the mark file ("busy or ringing tone" ...).
    static QString describe(Sound sound);

private:
    struct Frame {
        float db;   // mean square, in dB below full scale
        float zcr;  // zero crossings per sample
        qint8 tone; // index of the tone group that explains the frame, or -1
    };
    void endFrame();
    int toneOf(float energy);

    int Rate;
    int FrameLength;
    std::vector<float> Window;
    std::vector<float> Buffer;
    float WindowGain = 1;
    std::vector<float> Coefficients; // 2 cos(2 pi f / rate), one per filter
    std::vector<Frame> Frames;
    qint64 MaxFrames;
};
