/*
 * Reads a VOX message file in 4096-byte blocks, decodes each block to 16-bit samples and feeds
 * them to one SpeechDetector, then records the verdict beside the message. check stops once the
 * bytes covering MaxSeconds have been read; markUnlessSpeech calls check, then removes or writes
 * the speech mark and logs the outcome.
 */
#include "messages/speech/VoxSpeech.h"

#include "core/ActivityLog.h"
#include "messages/store/SpeechMark.h"
#include "messages/vox/AdpcmCodec.h"

#include <QFile>
#include <array>

namespace VoxSpeech {

std::optional<SpeechDetector::Verdict> check(const QString& voxPath) {
    QFile file(voxPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr int Rate = 6000;
    // Each byte holds two samples, so 600 s × 6000 / 2 = 1,800,000 bytes; the last block may run
    // past this, and the detector looks at no more than MaxSeconds anyway.
    constexpr qint64 MaxBytes = qint64(SpeechDetector::MaxSeconds) * Rate / 2;
    SpeechDetector detector(Rate);
    // One decoder state for the whole file, so each block continues the stream of the one before.
    Adpcm::State state;
    std::array<uchar, 4096> in{};
    // Twice the size of `in`: each input byte decodes to two samples.
    std::array<qint16, 8192> samples{};
    qint64 done = 0;
    while (done < MaxBytes) {
        const qint64 got = file.read(reinterpret_cast<char*>(in.data()), qint64(in.size()));
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        Adpcm::decode(state, in.data(), got, samples.data());
        detector.feed(samples.data(), got * 2);
        done += got;
    }
    return detector.verdict();
}

bool markUnlessSpeech(const QString& voxPath) {
    // Only a ".vox" ending, in any case, is cut off; any other path is used whole as the base.
    const QString base = voxPath.endsWith(QStringLiteral(".vox"), Qt::CaseInsensitive)
                             ? voxPath.chopped(4)
                             : voxPath;
    const std::optional<SpeechDetector::Verdict> verdict = check(voxPath);
    // An unreadable file takes this branch too, so it clears an old mark as if it held speech.
    if (!verdict || verdict->speech) {
        if (!SpeechMark::remove(base))
            WriteLog(QStringLiteral("Cannot remove ") + SpeechMark::path(base));
        return false;
    }
    QString error;
    const QString what = SpeechDetector::describe(verdict->sound);
    if (!SpeechMark::write(base, what, &error)) {
        WriteLog(QStringLiteral("Cannot mark %1 as holding no speech: %2").arg(voxPath, error));
        return false;
    }
    // Only the file name is logged: section with -1 keeps the text after the last '/'.
    WriteLog(QStringLiteral("No speech in message %1 (%2).")
                 .arg(base.section(QLatin1Char('/'), -1), what));
    return true;
}

} // namespace VoxSpeech
