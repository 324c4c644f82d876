/*
 * Measures a sound's integrated loudness and sample peak with libebur128, and turns that measure
 * into a linear levelling gain. MeasureLoudness feeds the source to a one-channel meter in chunks
 * of 4096 samples and rewinds the source both before and after. LevellingGain works only from the
 * resulting LoudnessMeasure.
 */
#include "platform/media/Loudness.h"

#include "platform/media/PcmSource.h"

#include <QVector>
#include <algorithm>
#include <cmath>
#include <ebur128.h>

namespace {
constexpr double MaxGainDb = 24.0;
constexpr double PeakCeiling = 0.891; // -1 dBFS
} // namespace

std::optional<LoudnessMeasure> MeasureLoudness(PcmSource& source, long long maxFrames) {
    ebur128_state* state = ebur128_init(1, (unsigned long)source.sampleRate(),
                                        EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    if (!state)
        return std::nullopt;
    // One voice heard from both speakers counts twice, as R128 says for dual mono.
    ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    source.seek(0);
    QVector<qint16> chunk(4096);
    long long left = maxFrames;
    bool ok = true;
    while (left > 0 && ok) {
        const qint64 got = source.read(chunk.data(), std::min<long long>(left, chunk.size()));
        if (got <= 0)
            break;
        // A chunk the library rejects stops the loop and makes the whole result nullopt.
        ok = ebur128_add_frames_short(state, chunk.constData(), size_t(got)) == EBUR128_SUCCESS;
        left -= got;
    }
    source.seek(0);
    LoudnessMeasure measure;
    ok = ok && ebur128_loudness_global(state, &measure.lufs) == EBUR128_SUCCESS &&
         ebur128_sample_peak(state, 0, &measure.peak) == EBUR128_SUCCESS;
    ebur128_destroy(&state);
    if (!ok)
        return std::nullopt;
    return measure;
}

// Example: -28 LUFS with a peak of 0.2 wants 12 dB, a factor of about 3.98. The ceiling allows
// 0.891/0.2 = 4.455, so 3.98 is used. With a peak of 0.5 the ceiling of 1.78 wins instead. A sound
// at -16 LUFS or louder gets 1.0.
double LevellingGain(const LoudnessMeasure& measure) {
    if (!std::isfinite(measure.lufs) || measure.peak <= 0)
        return 1.0; // silence: nothing to bring up
    const double wantedDb = std::clamp(LevellingTargetLufs - measure.lufs, 0.0, MaxGainDb);
    const double gain = std::pow(10.0, wantedDb / 20.0);
    return std::max(1.0, std::min(gain, PeakCeiling / measure.peak));
}
