#pragma once

#include "messages/store/CallData.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

// A stored message as reception leaves it: a 16-bit mono WAV at `rate` and its info file.
namespace ExportFixture {

// One second of a 440 Hz tone at 6000 Hz, beginning with the extremes of 16 bits, so that a
// file that clips, rounds or shifts a sample shows it.
std::vector<short> TestSamples(int rate = 6000, double seconds = 1.0);

// Writes `folder` + stem + ".wav" and the info file; `folder` ends with '/'.
Call_Data_Type PutMessage(const QString& folder, qint32 number, const QString& fullNumber,
                          const QDateTime& when, const std::vector<short>& samples,
                          const QString& extension = UnreadExtension, int rate = 6000);

struct Decoded {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    std::vector<short> samples;
    QMap<QString, QString> tags; // what libsndfile reads back: title, artist, date, comment
};
// Decodes a sound file with libsndfile.
Decoded Decode(const QString& path);

// What ffprobe says of the file, "key=value" lines (codec_name, sample_rate, tags with their keys
// in lower case); empty when ffprobe is missing.
QMap<QString, QString> Probe(const QString& path);
// The samples ffmpeg decodes from the file as 16-bit mono at its own rate.
std::vector<short> FfmpegSamples(const QString& path);

// Root mean square, and the number of cycles: rises from below -threshold to above +threshold,
// so that an encoder's quiet padding counts for nothing. Enough to tell a 440 Hz tone survived a
// lossy coding.
double Rms(const std::vector<short>& samples);
int Cycles(const std::vector<short>& samples, short threshold = 3000);

} // namespace ExportFixture
