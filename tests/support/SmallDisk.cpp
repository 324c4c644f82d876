/*
 * Makes a fresh folder on the file system named by NIRVO_FULL_DISK and fills that file system with
 * one filler file beside the folder, named after it. release() and the destructor give the space
 * back by removing that single file. When the variable is empty, nothing is made and available()
 * is false.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

SmallDisk::SmallDisk() {
    const QString root = qEnvironmentVariable("NIRVO_FULL_DISK");
    if (root.isEmpty())
        return;
    QTemporaryDir dir(root + QStringLiteral("/test-XXXXXX"));
    if (!dir.isValid()) {
        ADD_FAILURE() << "cannot make a folder on the small disk " << root.toStdString();
        return;
    }
    // The folder is kept after dir goes out of scope; the destructor removes it.
    dir.setAutoRemove(false);
    Folder = dir.path();
    Filler = root + QStringLiteral("/.filler-") + QDir(Folder).dirName();
}

SmallDisk::~SmallDisk() {
    if (!available())
        return;
    release();
    QDir(Folder).removeRecursively();
}

QString SmallDisk::path(const QString& relative) const {
    return Folder + QLatin1Char('/') + relative;
}

qint64 SmallDisk::freeBytes() const {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(Folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

void SmallDisk::fill(qint64 leaveBytes) {
    ASSERT_TRUE(available());
    const QByteArray name = QFile::encodeName(Filler);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // Smaller and smaller pieces, down to a byte, so that no page is left part used.
    static const char zeros[16384] = {};
    for (size_t piece = sizeof zeros; piece > 0; piece /= 2) {
        while (::write(fd, zeros, piece) == ssize_t(piece)) {
        }
    }
    // errno is saved before lseek and ftruncate can change it, because the last write must have
    // failed with ENOSPC.
    const int saved = errno;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const long page = ::sysconf(_SC_PAGESIZE);
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192, which is cut from the
    // filler's end, or the whole filler is emptied when it is smaller.
    const off_t give = off_t((leaveBytes + page - 1) / page * page);
    const bool ok = ::ftruncate(fd, size > give ? size - give : 0) == 0;
    ::close(fd);
    EXPECT_EQ(saved, ENOSPC) << "filling stopped for another reason: " << std::strerror(saved);
    EXPECT_TRUE(ok);
    EXPECT_LE(freeBytes(), give) << "the disk is not full";
}

void SmallDisk::release() {
    if (available())
        QFile::remove(Filler);
}
