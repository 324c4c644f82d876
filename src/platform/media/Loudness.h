#pragma once

#include <optional>

class PcmSource;

// EBU R128 loudness of a whole sound (libebur128), and the gain that brings a quiet caller up
// to the level of a clear one.
struct LoudnessMeasure {
    double lufs = 0; // integrated loudness; -inf for silence
    double peak = 0; // largest sample, 0 to 1
};

// Measures up to `maxFrames` samples from the start and leaves the source at its start. Nothing
// when the library cannot measure it.
std::optional<LoudnessMeasure> MeasureLoudness(PcmSource& source, long long maxFrames);

// The levelling gain (linear): up to the target loudness, never down (loud callers stay as they
// are), at most +24 dB, and never so much that the largest sample goes past -1 dBFS.
double LevellingGain(const LoudnessMeasure& measure);

// What levelling aims at: speech for listening at a desk, as speech on the web is mastered.
constexpr double LevellingTargetLufs = -16.0;
