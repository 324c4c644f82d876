#pragma once

#include "messages/export/ExportNames.h"

#include <QByteArray>
#include <QString>

// What goes into a saved file's tags, where its format has them.
struct ExportTags {
    QString title;
    QString artist; // who called: the phonebook name, else the number
    QString date;
    QString comment;
};

// Writes a stored message sound as an ordinary sound file with libsndfile. WAV and FLAC keep the
// stored samples and rate exactly (16-bit PCM); Ogg Opus and MP3 take only some rates, so the
// sound is resampled (libsamplerate) to the lowest rate the format takes at or above the stored
// one. The file is written under a temporary name beside the target, flushed to the disk and
// then renamed, so the target is either the whole file or absent.
class SoundExport {
public:
    enum class Outcome {
        Written,
        Exists,            // the target exists and was not to be replaced: nothing written
        SourceFailed,      // the stored sound cannot be read
        DestinationFailed, // the target's folder cannot be written (full, read-only, missing)
    };
    struct Result {
        Outcome outcome = Outcome::DestinationFailed;
        QString error; // for the user, when not Written
        qint64 frames = 0;
        int sampleRate = 0;
        double seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0; }
    };

    static Result write(const QString& source, const QString& target, ExportFormat format,
                        const ExportTags& tags, bool replace = false);

    // The rate a format is written at for a stored rate.
    static int targetRate(ExportFormat format, int storedRate);

    // Writes `data` to `path` the same way (temporary name, flushed, renamed over any old file).
    static bool writeWhole(const QString& path, const QByteArray& data, QString* error);
};
