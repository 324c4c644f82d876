/*
 * Implements the two kinds of PcmSource. MemoryPcm reads from a sample vector through an index.
 * SoundFilePcm reads through libsndfile and averages each multi-channel frame down to one sample.
 * SoundFilePcm::open is the only way to create a SoundFilePcm. It rejects layouts outside 1 to 8
 * channels or 1 to 384000 Hz, and the object owns the SNDFILE handle until it is destroyed.
 */
#include "platform/media/PcmSource.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <sndfile.h>

PcmSource::~PcmSource() = default;

MemoryPcm::MemoryPcm(QVector<qint16> samples, int sampleRate)
    : Samples(std::move(samples)), Rate(sampleRate) {}

qint64 MemoryPcm::read(qint16* out, qint64 max) {
    // The count is clamped both to what is left and to a non-negative max. A read at the end, or
    // with max of zero or less, copies nothing and returns 0.
    const qint64 n = std::clamp<qint64>(Samples.size() - At, 0, std::max<qint64>(max, 0));
    std::memcpy(out, Samples.constData() + At, size_t(n) * sizeof(qint16));
    At += n;
    return n;
}

void MemoryPcm::seek(qint64 frame) {
    At = std::clamp<qint64>(frame, 0, Samples.size());
}

namespace {
// Channels beyond this are not a voice message; the library's own limit is far higher.
constexpr int MaxChannels = 8;
constexpr int MaxRate = 384000;
} // namespace

SoundFilePcm::~SoundFilePcm() {
    if (File)
        sf_close(static_cast<SNDFILE*>(File));
}

std::unique_ptr<SoundFilePcm> SoundFilePcm::open(const QString& path, QString* errorText) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    QString error;
    if (!file)
        error = QString::fromLocal8Bit(sf_strerror(nullptr));
    else if (info.channels < 1 || info.channels > MaxChannels || info.samplerate < 1 ||
             info.samplerate > MaxRate || info.frames < 0)
        error = QStringLiteral("unsupported layout (%1 channels at %2 Hz)")
                    .arg(info.channels)
                    .arg(info.samplerate);
    if (!error.isEmpty()) {
        if (file)
            sf_close(file);
        if (errorText)
            *errorText = error;
        return nullptr;
    }
    std::unique_ptr<SoundFilePcm> pcm(new SoundFilePcm);
    pcm->File = file;
    pcm->Rate = info.samplerate;
    pcm->Channels = info.channels;
    pcm->Frames = info.frames;
    return pcm;
}

// Mono files are read straight into out. Other files go through Interleaved in chunks of at most
// 4096 frames, and each frame becomes the integer average of its channels. For example, stereo
// 1000 and -3001 give -1000, truncated toward zero. A short chunk means the end or an error, and
// it ends the read.
qint64 SoundFilePcm::read(qint16* out, qint64 max) {
    auto* file = static_cast<SNDFILE*>(File);
    if (Channels == 1)
        return std::max<sf_count_t>(sf_readf_short(file, out, max), 0);
    qint64 done = 0;
    while (done < max) {
        const qint64 chunk = std::min<qint64>(max - done, 4096);
        Interleaved.resize(chunk * Channels);
        const sf_count_t got = sf_readf_short(file, Interleaved.data(), chunk);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i) {
            int sum = 0;
            for (int c = 0; c < Channels; ++c)
                sum += Interleaved[i * Channels + c];
            out[done + i] = qint16(sum / Channels);
        }
        done += got;
        if (got < chunk)
            break;
    }
    return done;
}

void SoundFilePcm::seek(qint64 frame) {
    sf_seek(static_cast<SNDFILE*>(File), std::clamp<qint64>(frame, 0, Frames), SEEK_SET);
}
