#include "core/FileIO.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <cstring>

// On a real full disk: whatever the payload's size and however much of it would still fit, a
// write that cannot finish leaves the old file's bytes and says why; once there is room again
// the same write goes through.
TEST(FileIOFullDisk, AWriteThatDoesNotFitKeepsTheOldFileAndSaysWhy) {
    SmallDisk disk;
    NIRVO_REQUIRE_SMALL_DISK(disk);
    const QString path = disk.path(QStringLiteral("registry.reg"));
    const QByteArray old(659, 'o');
    ASSERT_TRUE(FileIO::writeAtomic(path, old));

    const struct {
        qint64 leaveFree;
        qsizetype size;
    } cases[] = {{0, 100}, {0, 40000}, {8192, 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.leaveFree << " free");
        disk.fill(c.leaveFree);
        QString error;
        EXPECT_FALSE(FileIO::writeAtomic(path, QByteArray(c.size, 'n'), &error));
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_EQ(FileIO::readBounded(path, 100000).value_or("?"), old);
        EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("registry.reg")})
            << "no temporary file is left behind";
        disk.release();
    }
    ASSERT_TRUE(FileIO::writeAtomic(path, QByteArray(20000, 'n')));
    EXPECT_EQ(FileIO::readBounded(path, 100000).value_or("?"), QByteArray(20000, 'n'));
}
