#pragma once

#include <QString>
#include <optional>

// A message found to hold no speech (a tone, silence, line noise) carries a small mark file of
// our own beside its info and sound files: stem + ".nospeech", holding what was heard instead.
// No mark means speech. The mark travels with the message and goes when it is purged; marking a
// message as speech after all removes it.
inline const QString NoSpeechExtension = QStringLiteral(".nospeech");

namespace SpeechMark {

// The longest mark text kept; a mark file is never read further.
constexpr qsizetype MaxText = 200;

// `basePath` is folder + stem (Call_Data_Type::GetBasePath()).
QString path(const QString& basePath);
bool write(const QString& basePath, const QString& what, QString* error = nullptr);
// True when no mark is left (there was none, or it was removed).
bool remove(const QString& basePath);
// What the mark says was heard, or nothing when there is no mark (speech). A mark whose text
// cannot be read still marks the message.
std::optional<QString> read(const QString& basePath);

} // namespace SpeechMark
