/*
 * Copies a stored sound into another format with libsndfile, resampling with libsamplerate when
 * the target format needs another rate, and writes small files whole. Output first goes into a
 * hidden temporary file beside the target, which is flushed, closed and then renamed to the
 * target's name, so a failure leaves no partial file under that name. Without replace, the rename
 * itself refuses a target that exists. Failures are sorted by side: reading the source gives
 * SourceFailed, anything on the destination gives DestinationFailed, and a taken name gives
 * Exists.
 */
#include "messages/export/SoundExport.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

namespace {
// Frames per read; each buffer holds this many frames times the channel count.
constexpr sf_count_t ChunkFrames = 4096;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file under a name of its own beside `target`, removed again unless kept.
class TemporaryFile {
public:
    // Tries up to 100 random names of the form .<name>.<8 hex digits>.part in the target's
    // directory. O_EXCL makes a taken name fail with EEXIST, and only that error leads to another
    // try; the last errno is kept for error().
    explicit TemporaryFile(const QString& target) {
        const QFileInfo info(target);
        for (int attempt = 0; attempt < 100 && Fd < 0; ++attempt) {
            Path = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                   QStringLiteral(".%1.part")
                       .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            Fd = ::open(QFile::encodeName(Path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                        0666);
            if (Fd < 0 && errno != EEXIST)
                break;
        }
        if (Fd < 0)
            Error = errno;
    }
    // Closes the descriptor if it is still open and, unless finish succeeded, unlinks the path.
    // Every early return in write and writeWhole therefore leaves no temporary file under that
    // name.
    ~TemporaryFile() {
        if (Fd >= 0)
            ::close(Fd);
        if (!Kept)
            ::unlink(QFile::encodeName(Path).constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return Fd; }
    int error() const { return Error; }

    // Flushes the file to the disk, closes it and gives it the target's name. EEXIST when the
    // target exists and is not to be replaced.
    int finish(const QString& target, bool replace) {
        // The data is flushed before the rename, so the target's name appears only on a file whose
        // contents reached the disk.
        if (::fsync(Fd) != 0)
            return errno;
        const int closed = ::close(Fd);
        Fd = -1;
        if (closed != 0)
            return errno;
        const QByteArray from = QFile::encodeName(Path);
        const QByteArray to = QFile::encodeName(target);
        // With replace, rename overwrites the target. Without it, renameat2 with RENAME_NOREPLACE
        // fails with EEXIST when the target exists, leaving no gap between the check and the
        // rename.
        int renamed = replace ? ::rename(from.constData(), to.constData())
                              : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                            RENAME_NOREPLACE);
        // Only EINVAL and ENOSYS lead to the check-then-rename fallback; any other error is
        // returned as it is.
        if (renamed != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot rename without replacing: look first.
            if (QFileInfo::exists(target))
                return EEXIST;
            renamed = ::rename(from.constData(), to.constData());
        }
        if (renamed != 0)
            return errno;
        // Only a completed rename keeps the file from the destructor's unlink.
        Kept = true;
        return 0;
    }

private:
    QString Path;
    int Fd = -1;
    int Error = 0;
    bool Kept = false;
};

// Owns an open sound file. The destructor closes it, and close() lets the caller see the error of
// closing.
struct SoundFile {
    SNDFILE* file = nullptr;
    ~SoundFile() {
        if (file)
            sf_close(file);
    }
    // Closing writes what the encoder still holds; its error counts.
    int close() {
        const int error = file ? sf_close(file) : 0;
        file = nullptr;
        return error;
    }
};

// 16-bit PCM for WAV and FLAC, Opus in Ogg, MPEG layer III for MP3, and 0 for any other value.
int formatCode(ExportFormat format) {
    switch (format) {
    case ExportFormat::Wav:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case ExportFormat::Flac:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case ExportFormat::Ogg:
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case ExportFormat::Mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

// Empty texts are skipped. For MP3 only the first four characters of the date are stored, which is
// the year of a "yyyy-MM-dd" date.
void setTags(SNDFILE* file, const ExportTags& tags, ExportFormat format) {
    const auto set = [file](int type, const QString& text) {
        if (!text.isEmpty())
            sf_set_string(file, type, text.toUtf8().constData());
    };
    set(SF_STR_TITLE, tags.title);
    set(SF_STR_ARTIST, tags.artist);
    // MP3's tag keeps the date as a year of four digits; anything longer is no date to players.
    // The whole date stays in the comment.
    set(SF_STR_DATE, format == ExportFormat::Mp3 ? tags.date.left(4) : tags.date);
    set(SF_STR_COMMENT, tags.comment);
    set(SF_STR_SOFTWARE, QStringLiteral("Nirvo"));
}

// The stored samples, unchanged. False with `error` set when reading or writing fails; `fromSource`
// tells which.
bool copyExact(SNDFILE* in, SNDFILE* out, int channels, QString* error, bool* fromSource) {
    // Copies in chunks of ChunkFrames frames as 16-bit integers; a read of zero frames ends the
    // copy.
    std::vector<short> buffer(size_t(ChunkFrames * channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(in, buffer.data(), ChunkFrames);
        if (got < 0 || sf_error(in) != SF_ERR_NO_ERROR) {
            *error = QString::fromLocal8Bit(sf_strerror(in));
            *fromSource = true;
            return false;
        }
        if (got == 0)
            return true;
        if (sf_writef_short(out, buffer.data(), got) != got) {
            *error = QString::fromLocal8Bit(sf_strerror(out));
            *fromSource = false;
            return false;
        }
    }
}

// Converts through float. input holds `have` frames not yet consumed. Each pass tops it up to
// ChunkFrames, feeds all of it to the converter, writes what comes out, then moves the unused
// frames to the front. Example: ratio 16000 / 8000 = 2 gives outCapacity 4096 × 2 + 64 = 8256
// frames per pass.
bool copyResampled(SNDFILE* in, SNDFILE* out, int channels, double ratio, QString* error,
                   bool* fromSource) {
    int srcError = 0;
    SRC_STATE* state = src_new(SRC_SINC_MEDIUM_QUALITY, channels, &srcError);
    if (!state) {
        *error = QString::fromLocal8Bit(src_strerror(srcError));
        *fromSource = true;
        return false;
    }
    const long outCapacity = long(double(ChunkFrames) * ratio) + 64;
    std::vector<float> input(size_t(ChunkFrames * channels));
    std::vector<float> output(size_t(outCapacity * channels));
    long have = 0;
    bool end = false;
    bool ok = true;
    while (ok) {
        if (!end && have < ChunkFrames) {
            const sf_count_t got =
                sf_readf_float(in, input.data() + have * channels, ChunkFrames - have);
            if (got < 0 || sf_error(in) != SF_ERR_NO_ERROR) {
                *error = QString::fromLocal8Bit(sf_strerror(in));
                *fromSource = true;
                ok = false;
                break;
            }
            // A short read means the source is exhausted. From then on end_of_input is set so the
            // converter gives out what it still holds.
            end = got < ChunkFrames - have;
            have += long(got);
        }
        SRC_DATA data{};
        data.data_in = input.data();
        data.input_frames = have;
        data.data_out = output.data();
        data.output_frames = outCapacity;
        data.end_of_input = end ? 1 : 0;
        data.src_ratio = ratio;
        if (const int e = src_process(state, &data)) {
            *error = QString::fromLocal8Bit(src_strerror(e));
            *fromSource = true;
            ok = false;
            break;
        }
        if (data.output_frames_gen > 0 &&
            sf_writef_float(out, output.data(), data.output_frames_gen) != data.output_frames_gen) {
            *error = QString::fromLocal8Bit(sf_strerror(out));
            *fromSource = false;
            ok = false;
            break;
        }
        const long used = data.input_frames_used;
        std::move(input.begin() + used * channels, input.begin() + have * channels, input.begin());
        have -= used;
        // Stops once input has ended and a pass yields no output, with either nothing left to feed
        // or nothing consumed, so the loop cannot spin.
        if (end && data.output_frames_gen == 0 && (have == 0 || used == 0))
            break;
    }
    // The converter state is freed on every path, including the breaks above.
    src_delete(state);
    return ok;
}
} // namespace

// Ogg Opus and MP3 take only the listed rates, so the smallest listed rate not below the stored
// one is chosen, else the highest. Example: 11025 Hz gives 12000 for Ogg and 11025 for MP3, and
// 96000 gives 48000 for both. WAV and FLAC keep the stored rate.
int SoundExport::targetRate(ExportFormat format, int storedRate) {
    static const std::vector<int> opus{8000, 12000, 16000, 24000, 48000};
    static const std::vector<int> mpeg{8000,  11025, 12000, 16000, 22050,
                                       24000, 32000, 44100, 48000};
    const std::vector<int>* rates = nullptr;
    if (format == ExportFormat::Ogg)
        rates = &opus;
    else if (format == ExportFormat::Mp3)
        rates = &mpeg;
    if (!rates)
        return storedRate;
    for (int rate : *rates)
        if (rate >= storedRate)
            return rate;
    return rates->back();
}

// The early existence check only saves work; the rename in finish decides. frames and sampleRate
// describe the source and are set before any later failure.
SoundExport::Result SoundExport::write(const QString& source, const QString& target,
                                       ExportFormat format, const ExportTags& tags, bool replace) {
    Result result;
    if (!replace && QFileInfo::exists(target)) {
        result.outcome = Outcome::Exists;
        result.error = QStringLiteral("%1 already exists").arg(target);
        return result;
    }
    SF_INFO inInfo{};
    SoundFile in;
    in.file = sf_open(QFile::encodeName(source).constData(), SFM_READ, &inInfo);
    if (!in.file) {
        result.outcome = Outcome::SourceFailed;
        result.error = QStringLiteral("cannot read %1: %2")
                           .arg(source, QString::fromLocal8Bit(sf_strerror(nullptr)));
        return result;
    }
    result.frames = inInfo.frames;
    result.sampleRate = inInfo.samplerate;

    SF_INFO outInfo{};
    outInfo.samplerate = targetRate(format, inInfo.samplerate);
    outInfo.channels = inInfo.channels;
    outInfo.format = formatCode(format);
    // A channel count, rate or encoding that the output format cannot take is counted as
    // SourceFailed.
    if (!sf_format_check(&outInfo)) {
        result.outcome = Outcome::SourceFailed;
        result.error = QStringLiteral("%1 cannot be saved as %2 (%3 channels at %4 Hz)")
                           .arg(source, ExportNames::formatName(format))
                           .arg(inInfo.channels)
                           .arg(inInfo.samplerate);
        return result;
    }

    TemporaryFile temporary(target);
    const auto failedAt = [&](const QString& why) {
        result.outcome = Outcome::DestinationFailed;
        result.error = QStringLiteral("cannot write %1: %2").arg(target, why);
        return result;
    };
    if (temporary.fd() < 0)
        return failedAt(systemError(temporary.error()));
    SoundFile out;
    // SF_FALSE leaves the descriptor open after sf_close, so TemporaryFile can still fsync and
    // close it in finish.
    out.file = sf_open_fd(temporary.fd(), SFM_WRITE, &outInfo, SF_FALSE);
    if (!out.file)
        return failedAt(QString::fromLocal8Bit(sf_strerror(nullptr)));
    setTags(out.file, tags, format);

    QString error;
    bool fromSource = false;
    bool copied = false;
    // The samples are copied exactly only when the rate stays and the format is WAV or FLAC. Ogg
    // and MP3 always go through float, with clipping on so that out-of-range values are clipped
    // when encoded.
    if (outInfo.samplerate == inInfo.samplerate && format != ExportFormat::Ogg &&
        format != ExportFormat::Mp3) {
        copied = copyExact(in.file, out.file, inInfo.channels, &error, &fromSource);
    } else {
        sf_command(out.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        copied = copyResampled(in.file, out.file, inInfo.channels,
                               double(outInfo.samplerate) / inInfo.samplerate, &error, &fromSource);
    }
    if (!copied) {
        if (fromSource) {
            result.outcome = Outcome::SourceFailed;
            result.error = QStringLiteral("cannot read %1: %2").arg(source, error);
            return result;
        }
        return failedAt(error);
    }
    // Closing writes what the encoder still holds, and it must happen before finish syncs and
    // renames the file.
    if (const int closed = out.close())
        return failedAt(QString::fromLocal8Bit(sf_error_number(closed)));
    // EEXIST here means another file took the name after the early check. It is reported as
    // Exists, so FolderExport tries the next name.
    if (const int finished = temporary.finish(target, replace)) {
        if (finished == EEXIST) {
            result.outcome = Outcome::Exists;
            result.error = QStringLiteral("%1 already exists").arg(target);
            return result;
        }
        return failedAt(systemError(finished));
    }
    result.outcome = Outcome::Written;
    return result;
}

// Writes data into a temporary file and renames it over path, replacing any earlier file. A
// partial write continues from where it stopped, EINTR is retried, and a write that returns 0
// counts as EIO.
bool SoundExport::writeWhole(const QString& path, const QByteArray& data, QString* error) {
    TemporaryFile temporary(path);
    int failure = temporary.fd() < 0 ? temporary.error() : 0;
    for (qsizetype done = 0; !failure && done < data.size();) {
        const ssize_t n =
            ::write(temporary.fd(), data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failure = n < 0 ? errno : EIO;
        else
            done += n;
    }
    if (!failure)
        failure = temporary.finish(path, true);
    // error may be null; the return value alone then reports the failure.
    if (failure && error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, systemError(failure));
    return !failure;
}
