#include "core/FileIO.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Every name in the folder, the hidden ones (a temporary file) included.
std::string allNames(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)
        .join(QLatin1Char(' '))
        .toStdString();
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// The largest file this process may write, for as long as it lives: a write past it fails with
// EFBIG as a write on a full disk fails with ENOSPC, without any special file system.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &Old);
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{bytes, Old.rlim_max};
        Set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
    }
    bool set() const { return Set; }

private:
    rlimit Old{};
    void (*OldHandler)(int) = nullptr;
    bool Set = false;
};

} // namespace

TEST(FileIO, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    TempProgramFolder folder(false);
    const QString path = folder.dat(QStringLiteral("x.bin"));
    ASSERT_TRUE(FileIO::writeAtomic(path, "first version, long"));
    ASSERT_TRUE(FileIO::writeAtomic(path, "second"));
    EXPECT_EQ(FileIO::readBounded(path, 100).value_or("?"), QByteArray("second"));
    EXPECT_EQ(allNames(folder.dat()), "x.bin");
}

TEST(FileIO, AtomicWriteIntoMissingFolderFailsWithReason) {
    TempProgramFolder folder;
    QString error;
    EXPECT_FALSE(FileIO::writeAtomic(folder.dat(QStringLiteral("no/such/x.bin")), "a", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A write the system refuses (a full disk, a quota, here the file-size limit) leaves the old
// file whole and says why, whether the payload is small enough to sit in a buffer or not.
TEST(FileIO, AtomicWriteThatTheSystemRefusesKeepsTheOldFileAndSaysWhy) {
    TempProgramFolder folder(false);
    const QString path = folder.dat(QStringLiteral("registry.reg"));
    const QByteArray old = "the settings as they were";
    ASSERT_TRUE(FileIO::writeAtomic(path, old));
    for (qsizetype size : {qsizetype(100), qsizetype(100000)}) {
        SCOPED_TRACE(size);
        QString error;
        bool written = true;
        {
            FileSizeLimit limit(10);
            ASSERT_TRUE(limit.set());
            written = FileIO::writeAtomic(path, QByteArray(size, 'n'), &error);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error, QString::fromLocal8Bit(strerror(EFBIG)));
        EXPECT_EQ(FileIO::readBounded(path, 1000).value_or("?"), old);
        EXPECT_EQ(allNames(folder.dat()), "registry.reg") << "no temporary file is left behind";
    }
}

TEST(FileIO, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
    TempProgramFolder folder;
    const QString path = folder.dat(QStringLiteral("f"));
    const mode_t umask = ::umask(022);
    ASSERT_TRUE(FileIO::writeAtomic(path, "new"));
    EXPECT_EQ(modeOf(path), 0644u) << "a new file: 0666 less the umask";
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(FileIO::writeAtomic(path, "again"));
    EXPECT_EQ(modeOf(path), 0640u);

    // The owner-only file is never readable by others, not even before its first byte.
    const QString secret = folder.dat(QStringLiteral("secret"));
    ASSERT_TRUE(FileIO::writeAtomic(secret, "pw", nullptr, FileIO::Access::OwnerOnly));
    EXPECT_EQ(modeOf(secret), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0644), 0);
    ASSERT_TRUE(FileIO::writeAtomic(secret, "pw2", nullptr, FileIO::Access::OwnerOnly));
    EXPECT_EQ(modeOf(secret), 0600u);
    ::umask(umask);
}

TEST(FileIO, BoundedReadRefusesLargerFilesAndMissingOnes) {
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("dat/f"), QByteArray(10, 'a'));
    EXPECT_TRUE(FileIO::readBounded(folder.dat(QStringLiteral("f")), 10).has_value());
    EXPECT_FALSE(FileIO::readBounded(folder.dat(QStringLiteral("f")), 9).has_value());
    EXPECT_FALSE(FileIO::readBounded(folder.dat(QStringLiteral("missing")), 9).has_value());
}

TEST(FileIO, SafeFileNames) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"Inbox", true},      {"deleted items", true}, {"0525551234", true}, {"", false},
        {".", false},         {"..", false},           {"a/b", false},       {"..\\x", false},
        {"../../etc", false}, {"tab\there", false},    {"...", true}};
    for (const auto& c : cases)
        EXPECT_EQ(FileIO::isSafeFileName(QString::fromUtf8(c.name)), c.safe) << c.name;
}
