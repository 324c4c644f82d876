#pragma once

#include <QString>
#include <optional>

// The kinds of sound file a message can be saved as.
enum class ExportFormat { Wav, Flac, Ogg, Mp3 };

namespace ExportNames {

// "wav", "flac", "ogg" or "mp3", in any letter case; nothing for any other name.
std::optional<ExportFormat> formatNamed(const QString& name);
QString formatName(ExportFormat format);
// ".wav", ".flac", ".ogg", ".mp3".
QString extension(ExportFormat format);
// What a file dialog offers for the format, e.g. "WAV sound (*.wav)".
QString filterText(ExportFormat format);

// `text` as part of a file name that every file system takes: characters that some system
// forbids or gives a meaning (/ \ : * ? " < > |, control characters), the list separators , and ;
// and blanks become '_',
// leading and trailing dots and '_' go, and the rest is cut to 60 characters. Empty when
// nothing is left.
QString safePart(const QString& text);

// "<who>_<YYYY-MM-DD_HHMM><extension>" for a message: who is the phonebook name, else the
// caller's number, else "unknown"; the time is the call's wall-clock time ("undated" when the
// stored time is no date).
QString fileName(const QString& name, const QString& number, double callTime, ExportFormat format);

// The n-th choice for a name already taken: "a_b.wav" gives "a_b_2.wav" for n = 2.
QString numbered(const QString& fileName, int n);

// The call time as the tags and the index show it: "2026-12-14 09:30:05", empty when it is no
// date.
QString dateText(double callTime);

} // namespace ExportNames
