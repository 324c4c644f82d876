/*
 * Helpers for the export tests. TestSamples makes a tone that PutMessage writes, as an info file
 * and a 16-bit mono WAV, into a folder. Decode reads a file back through libsndfile, while Probe
 * and FfmpegSamples read it through the ffprobe and ffmpeg command-line tools. Rms and Cycles
 * reduce samples to numbers that can be compared. No state is kept between calls.
 */
#include "ExportFixture.h"

#include "messages/store/CallTime.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <sndfile.h>

namespace ExportFixture {

std::vector<short> TestSamples(int rate, double seconds) {
    // The count is truncated from rate × seconds, so 8000 Hz for 0.5 s gives 4000 samples of a 440
    // Hz sine with amplitude 12000.
    std::vector<short> samples(size_t(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(std::lround(12000.0 * std::sin(2 * M_PI * 440.0 * double(i) / rate)));
    // The first seven samples become the 16-bit limits, zero, ±1 and ±12345. The size check keeps
    // a buffer shorter than seven from being overrun.
    const short extremes[] = {-32768, 32767, 0, 1, -1, 12345, -12345};
    for (size_t i = 0; i < std::size(extremes) && i < samples.size(); ++i)
        samples[i] = extremes[i];
    return samples;
}

Call_Data_Type PutMessage(const QString& folder, qint32 number, const QString& fullNumber,
                          const QDateTime& when, const std::vector<short>& samples,
                          const QString& extension, int rate) {
    Call_Info_Type info;
    info.MsgNumber = number;
    info.Caller.FullNumber = fullNumber;
    info.CallTime = CallTime::fromDateTime(when);
    WriteInfoFile(folder, info, extension);
    SF_INFO format{};
    format.samplerate = rate;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The folder is joined without a separator, so it must already end with one.
    const QString wav = folder + MessageFileName(number) + QStringLiteral(".wav");
    SNDFILE* file = sf_open(QFile::encodeName(wav).constData(), SFM_WRITE, &format);
    // If the WAV cannot be opened, no sound is written, but the message data is still returned.
    if (file) {
        sf_writef_short(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
    }
    return Call_Data_Type(number, extension, folder, info.CallTime, info.Caller);
}

Decoded Decode(const QString& path) {
    Decoded out;
    SF_INFO format{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &format);
    if (!file)
        return out;
    out.rate = format.samplerate;
    out.channels = format.channels;
    // The buffer holds 4096 interleaved frames, and only the first channel of each frame is kept
    // (index i × channels).
    std::vector<short> chunk(size_t(4096 * format.channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(file, chunk.data(), 4096);
        if (got <= 0)
            break;
        for (sf_count_t i = 0; i < got; ++i)
            out.samples.push_back(chunk[size_t(i * format.channels)]);
    }
    const std::pair<int, const char*> strings[] = {{SF_STR_TITLE, "title"},
                                                   {SF_STR_ARTIST, "artist"},
                                                   {SF_STR_DATE, "date"},
                                                   {SF_STR_COMMENT, "comment"}};
    // A tag is added only when the file has it, so missing tags are absent from the map.
    for (const auto& [type, key] : strings)
        if (const char* text = sf_get_string(file, type))
            out.tags.insert(QLatin1String(key), QString::fromUtf8(text));
    sf_close(file);
    out.ok = true;
    return out;
}

QMap<QString, QString> Probe(const QString& path) {
    QMap<QString, QString> out;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,sample_rate:stream_tags:format_tags"),
                 QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    // On a failed start or a 30-second timeout, the map comes back empty.
    if (!probe.waitForFinished(30000))
        return out;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n')) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without '=', or starting with it, are skipped. Keys are lowercased and lose a
        // "tag:" prefix, so "TAG:title=x" becomes "title". A later key of the same name overwrites
        // an earlier one.
        if (eq <= 0)
            continue;
        QString key = line.left(eq).toLower();
        if (key.startsWith(QStringLiteral("tag:")))
            key = key.mid(4);
        out.insert(key, line.mid(eq + 1));
    }
    return out;
}

std::vector<short> FfmpegSamples(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                  QStringLiteral("1"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    // Samples are little-endian byte pairs, so 0x34, 0x12 gives 0x1234. An odd trailing byte is
    // dropped.
    std::vector<short> samples(size_t(raw.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            short(quint8(raw[qsizetype(2 * i)]) | (quint8(raw[qsizetype(2 * i + 1)]) << 8));
    return samples;
}

double Rms(const std::vector<short>& samples) {
    double sum = 0;
    for (short s : samples)
        sum += double(s) * s;
    // An empty input gives 0 instead of dividing by zero. For {3, -4}: sqrt(25 / 2) ≈ 3.54.
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

int Cycles(const std::vector<short>& samples, short threshold) {
    int cycles = 0;
    bool low = false;
    // A cycle counts when the signal goes below -threshold and then above +threshold. Samples
    // inside the band change nothing, so a clean 440 Hz second counts about 440.
    for (short s : samples) {
        if (s < -threshold)
            low = true;
        else if (s > threshold && low) {
            low = false;
            ++cycles;
        }
    }
    return cycles;
}

} // namespace ExportFixture
