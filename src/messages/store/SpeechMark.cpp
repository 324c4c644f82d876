/*
 * Keeps a message's no-speech mark as a small text file at its base path plus NoSpeechExtension,
 * holding up to MaxText characters of what was heard. Reading tells an absent mark (nullopt) from
 * a present but unreadable one (empty text).
 */
#include "messages/store/SpeechMark.h"

#include "core/FileIO.h"

#include <QFile>
#include <QFileInfo>

namespace SpeechMark {

QString path(const QString& basePath) {
    return basePath + NoSpeechExtension;
}

bool write(const QString& basePath, const QString& what, QString* error) {
    return FileIO::writeAtomic(path(basePath), what.left(MaxText).toUtf8() + '\n', error);
}

bool remove(const QString& basePath) {
    const QString file = path(basePath);
    // Also true when no file existed.
    return QFile::remove(file) || !QFileInfo::exists(file);
}

std::optional<QString> read(const QString& basePath) {
    const QString file = path(basePath);
    // The byte limit allows 4 bytes a character, the most UTF-8 uses.
    const std::optional<QByteArray> bytes = FileIO::readBounded(file, MaxText * 4);
    if (!bytes)
        return QFileInfo::exists(file) ? std::optional<QString>(QString()) : std::nullopt;
    QString text = QString::fromUtf8(*bytes).left(MaxText).trimmed();
    // Control characters become spaces; the trailing newline was already trimmed.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text;
}

} // namespace SpeechMark
