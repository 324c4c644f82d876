#include "core/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileIO {

std::optional<QByteArray> readBounded(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.read(maxBytes + 1);
    if (data.size() > maxBytes)
        return std::nullopt;
    return data;
}

namespace {

// QSaveFile is not used: in Qt 6.4 a payload smaller than its buffer is written inside commit(),
// whose write error is not counted, so a full disk renamed an empty file over the old one.

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor and removes the temporary file unless the write went through.
struct Temporary {
    int fd = -1;
    QByteArray name;
    bool keep = false;
    ~Temporary() {
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty() && !keep)
            ::unlink(name.constData());
    }
};

// A new file beside `target`, hidden and named so that it cannot be taken for one of ours. The
// name is kept short enough for any file system when the target's own name is long.
bool createTemporary(const QByteArray& target, mode_t mode, Temporary& tmp) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1).left(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate =
            folder + '.' + name + '.' +
            QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            tmp.fd = fd;
            tmp.name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool writeAll(int fd, const QByteArray& data) {
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(std::min<qsizetype>(left, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC; // no progress on a regular file: nothing more fits
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

bool syncRetrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// A file system that cannot sync a folder (EINVAL) keeps its names as it keeps its data.
bool syncFolder(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : target.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = syncRetrying(fd) || errno == EINVAL || errno == ENOTSUP;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

} // namespace

bool writeAtomic(const QString& path, const QByteArray& data, QString* error, Access access) {
    auto fail = [error](int code, const QString& what = QString()) {
        if (error)
            *error = what.isEmpty() ? reason(code) : what + QLatin1String(": ") + reason(code);
        return false;
    };
    // A link is followed, as an editor saving through it would: the file it names is replaced.
    QString realPath = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        realPath = info.canonicalFilePath();
    const QByteArray target = QFile::encodeName(realPath);

    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = access == Access::OwnerOnly ? 0600 : exists ? old.st_mode & 07777 : 0666;

    Temporary tmp;
    if (!createTemporary(target, access == Access::OwnerOnly ? 0600 : 0666, tmp))
        return fail(errno);
    // The creation mode went through the umask; a file that exists keeps its exact mode, and
    // its owner where we may give it (a file of ours written by root stays ours).
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)!::fchown(tmp.fd, old.st_uid, old.st_gid);
    if ((exists || access == Access::OwnerOnly) && ::fchmod(tmp.fd, mode) != 0)
        return fail(errno);
    if (!writeAll(tmp.fd, data) || !syncRetrying(tmp.fd))
        return fail(errno);
    const int closed = ::close(tmp.fd);
    tmp.fd = -1;
    // Linux frees the descriptor even when close() is interrupted; the data was synced above.
    if (closed != 0 && errno != EINTR)
        return fail(errno);
    if (::rename(tmp.name.constData(), target.constData()) != 0)
        return fail(errno);
    tmp.keep = true;
    if (!syncFolder(target))
        return fail(errno, QStringLiteral("the new file may not survive a crash"));
    return true;
}

bool isSafeFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace FileIO
