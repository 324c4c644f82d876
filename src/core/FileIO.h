#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The one set of file helpers the program writes and reads its own files with.
namespace FileIO {

// Reads at most maxBytes; nullopt when the file cannot be opened or is larger than maxBytes.
std::optional<QByteArray> readBounded(const QString& path, qint64 maxBytes);

// Who may read a file writeAtomic creates.
enum class Access {
    Usual,     // a file that exists keeps its mode; a new one gets 0666 less the umask
    OwnerOnly, // 0600 from its first byte on, whatever the file had before
};

// Writes the whole file under a temporary name in the same folder, syncs it to the disk and
// renames it over `path`, then syncs the folder, so that a crash or a full disk leaves either the
// old file or the new one, never half of one. Any failure (a full disk, a quota, an I/O error) is
// reported: false, with the system's reason in `error`, and the old file is left as it was. Only
// when the folder cannot be synced after the rename does the file already hold the new bytes.
bool writeAtomic(const QString& path, const QByteArray& data, QString* error = nullptr,
                 Access access = Access::Usual);

// True when `name` can be used as one file or folder name inside a folder of ours:
// not empty, not "." or "..", no path separator, no NUL or control character.
bool isSafeFileName(const QString& name);

} // namespace FileIO
