/*
 * Builds the names used when messages are saved as sound files: format names and extensions,
 * file-dialog filters, file-name parts cleared of characters that file systems reject, a name made
 * from caller and call time, numbered alternatives for taken names, and a printable call date.
 * fileName combines safePart for the caller with CallTime::toWallClock for the time.
 */
#include "messages/export/ExportNames.h"

#include "messages/store/CallTime.h"

namespace ExportNames {

namespace {
// Counted in UTF-16 code units, since QString::size counts those.
constexpr qsizetype MaxPartLength = 60;

// Control characters, DEL, the listed separators and any whitespace are replaced in name parts.
bool forbidden(QChar c) {
    static const QString special = QStringLiteral("/\\:*?\"<>|,;");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || special.contains(c) || c.isSpace();
}
} // namespace

// Compares the text with each format's name, ignoring case: "FLAC" gives Flac, and any other text
// gives nullopt.
std::optional<ExportFormat> formatNamed(const QString& name) {
    for (ExportFormat f :
         {ExportFormat::Wav, ExportFormat::Flac, ExportFormat::Ogg, ExportFormat::Mp3})
        if (name.compare(formatName(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

QString formatName(ExportFormat format) {
    switch (format) {
    case ExportFormat::Wav:
        return QStringLiteral("wav");
    case ExportFormat::Flac:
        return QStringLiteral("flac");
    case ExportFormat::Ogg:
        return QStringLiteral("ogg");
    case ExportFormat::Mp3:
        return QStringLiteral("mp3");
    }
    // A value outside the enum gives an empty name.
    return {};
}

QString extension(ExportFormat format) {
    return QLatin1Char('.') + formatName(format);
}

QString filterText(ExportFormat format) {
    switch (format) {
    case ExportFormat::Wav:
        return QStringLiteral("WAV sound (*.wav)");
    case ExportFormat::Flac:
        return QStringLiteral("FLAC sound (*.flac)");
    case ExportFormat::Ogg:
        return QStringLiteral("Ogg Opus sound (*.ogg)");
    case ExportFormat::Mp3:
        return QStringLiteral("MP3 sound (*.mp3)");
    }
    return {};
}

// Example: " a / b." gives "_a_" after the first blank, skips the '_' that '/' and the next blank
// would repeat, and ends as "_a_b.". Trimming the leading '_' and the trailing '.' then leaves
// "a_b".
QString safePart(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const QChar safe = forbidden(c) ? QLatin1Char('_') : c;
        // One '_' for a run of them, so "a / b" does not become "a___b".
        if (safe == QLatin1Char('_') && out.endsWith(QLatin1Char('_')))
            continue;
        out += safe;
    }
    const auto trimmable = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char('_'); };
    while (!out.isEmpty() && trimmable(out.front()))
        out.remove(0, 1);
    // The length is cut after the leading trim but before the trailing one, so a cut that ends in
    // '.' or '_' is trimmed too. When the 60th unit is the first half of a surrogate pair, only 59
    // are kept.
    if (out.size() > MaxPartLength) {
        qsizetype cut = MaxPartLength;
        if (out.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
        out.truncate(cut);
    }
    while (!out.isEmpty() && trimmable(out.back()))
        out.chop(1);
    return out;
}

// Example: an empty name, the number "555 0100", a call time that is no date and Wav give
// "555_0100_undated.wav".
QString fileName(const QString& name, const QString& number, double callTime, ExportFormat format) {
    QString who = safePart(name.trimmed());
    if (who.isEmpty())
        who = safePart(number.trimmed());
    if (who.isEmpty())
        who = QStringLiteral("unknown");
    QString when = QStringLiteral("undated");
    if (const auto clock = CallTime::toWallClock(callTime))
        when = clock->first.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('_') +
               clock->second.toString(QStringLiteral("HHmm"));
    return who + QLatin1Char('_') + when + extension(format);
}

// The suffix goes before the last dot. A name without a dot, or whose only dot is its first
// character, gets it at the end: ".wav" with n = 3 gives ".wav_3".
QString numbered(const QString& fileName, int n) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype at = dot <= 0 ? fileName.size() : dot;
    return fileName.left(at) + QStringLiteral("_%1").arg(n) + fileName.mid(at);
}

// Empty when the stored time is no date; TagsFor then leaves the date out of the comment, and the
// index shows an empty field.
QString dateText(double callTime) {
    const auto clock = CallTime::toWallClock(callTime);
    if (!clock)
        return {};
    return clock->first.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           clock->second.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace ExportNames
