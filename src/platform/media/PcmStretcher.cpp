/*
 * Wraps a PcmSource in a sonic stream that changes speed while keeping pitch, and scales each
 * output sample by Gain. read takes output from the stream and feeds it 512 source samples
 * whenever it runs dry. When the source ends, read flushes the stream once and then marks it
 * Drained. Position follows the source place by multiplying output samples by the speed. seek
 * resets Position and rebuilds the stream, so nothing buffered from before the seek is heard.
 */
#include "platform/media/PcmStretcher.h"

#include "platform/media/PcmSource.h"

#include <algorithm>
#include <cmath>
#include <sonic.h>

namespace {
// Source samples fed to the stretcher at a time: small, so a seek or a new speed is heard soon.
constexpr qint64 ChunkFrames = 512;
} // namespace

PcmStretcher::PcmStretcher(PcmSource& source) : Source(source) {
    Chunk.resize(ChunkFrames);
    restartStream();
}

PcmStretcher::~PcmStretcher() {
    if (Stream)
        sonicDestroyStream(Stream);
}

// Recreating the stream discards any samples still buffered. SourceDone and Drained are cleared so
// that reading starts again.
void PcmStretcher::restartStream() {
    if (Stream)
        sonicDestroyStream(Stream);
    Stream = sonicCreateStream(Source.sampleRate(), 1);
    // Voice messages are narrow-band and short: the better pitch search costs little here.
    sonicSetQuality(Stream, 1);
    sonicSetSpeed(Stream, float(Speed));
    SourceDone = false;
    Drained = false;
}

// The speed is clamped to the range 0.25 to 4, stored for later streams, and handed to the current
// one.
void PcmStretcher::setSpeed(double speed) {
    Speed = std::clamp(speed, 0.25, 4.0);
    sonicSetSpeed(Stream, float(Speed));
}

qint64 PcmStretcher::read(qint16* out, qint64 max) {
    qint64 done = 0;
    while (done < max && !Drained) {
        const int ready = sonicSamplesAvailable(Stream);
        if (ready > 0) {
            const int got = sonicReadShortFromStream(Stream, out + done,
                                                     int(std::min<qint64>(max - done, ready)));
            applyGain(out + done, got);
            // Each output sample stands for Speed source samples. At 2.0, for example, 512 output
            // samples move Position on by 1024.
            Position += got * Speed;
            done += got;
            continue;
        }
        if (SourceDone) {
            Drained = true;
            break;
        }
        const qint64 got = Source.read(Chunk.data(), ChunkFrames);
        if (got > 0) {
            sonicWriteShortToStream(Stream, Chunk.data(), int(got));
        } else {
            // What the stretcher still holds comes out now.
            SourceDone = true;
            sonicFlushStream(Stream);
        }
    }
    return done;
}

void PcmStretcher::applyGain(qint16* samples, qint64 count) const {
    if (std::abs(Gain - 1.0) < 1e-6)
        return;
    for (qint64 i = 0; i < count; ++i) {
        // Products are rounded and clamped to 16 bits, so a gain above 1 clips loud samples
        // instead of letting them wrap around.
        const long v = std::lround(samples[i] * Gain);
        samples[i] = qint16(std::clamp<long>(v, -32768, 32767));
    }
}

void PcmStretcher::seek(qint64 frame) {
    frame = std::clamp<qint64>(frame, 0, Source.frames());
    Source.seek(frame);
    Position = double(frame);
    restartStream();
}

qint64 PcmStretcher::position() const {
    if (Drained)
        return Source.frames();
    return std::clamp<qint64>(qint64(Position), 0, Source.frames());
}

qint64 PcmStretcher::frames() const {
    return Source.frames();
}

int PcmStretcher::sampleRate() const {
    return Source.sampleRate();
}
