// On a file system that is really full, what could not be written is never taken for written: a
// notice whose journal cannot be written is not kept (its sender is told to send it again), and a
// sound whose wave file cannot be written stays as VOX beside its info file. The test needs a
// small file system of its own at /tmp (CMakeLists runs it in a mount namespace of its own with a
// tiny tmpfs there, and says so with NIRVO_SMALL_DISK); elsewhere it is skipped.
#include "ArrivalFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

bool onSmallDisk() {
    return !qEnvironmentVariableIsEmpty("NIRVO_SMALL_DISK");
}

// Fills the file system of `folder` to its last byte with one file, and returns its path.
QString fill(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("filler"));
    QFile filler(path);
    EXPECT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("x", 1) == 1) {
    }
    return path;
}

// Frees `bytes` of the filler again.
void makeRoom(const QString& filler, qint64 bytes) {
    QFile file(filler);
    ASSERT_TRUE(file.resize(std::max<qint64>(0, file.size() - bytes)));
}

class ReceptionFullDiskTest : public ArrivalFixture {
protected:
    void SetUp() override {
        if (!onSmallDisk())
            GTEST_SKIP() << "needs a small file system of its own (see CMakeLists.txt)";
    }
    void TearDown() override { QFile::remove(QDir(calls()).filePath(QStringLiteral("filler"))); }
};

TEST_F(ReceptionFullDiskTest, ANoticeWhoseJournalCannotBeWrittenIsNotKept) {
    const QString journal = QDir(calls()).filePath(QStringLiteral("notices.dat"));
    {
        PendingNoticeQueue queue;
        ASSERT_TRUE(queue.openJournal(journal, 1));
        ASSERT_TRUE(queue.append(noticeOf(1)));
        const QString filler = fill(calls());
        EXPECT_FALSE(queue.append(noticeOf(2)));
        EXPECT_EQ(queue.size(), 1);
        EXPECT_TRUE(Log.contains(QStringLiteral("Message notice 2 not kept")));
        QFile::remove(filler);
        EXPECT_TRUE(queue.append(noticeOf(2))) << "sent again once there is room";
    }
    PendingNoticeQueue after;
    ASSERT_TRUE(after.openJournal(journal, 2));
    EXPECT_EQ(after.size(), 2);
}

TEST_F(ReceptionFullDiskTest, ASoundThatCannotBeConvertedStaysAsVox) {
    // The converter alone, and a message being filed: room for the info file, none for the wave.
    const QString vox = QDir(calls()).filePath(QStringLiteral("alone.vox"));
    {
        QFile file(vox);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, '\x17'));
    }
    const QString wav = QDir(calls()).filePath(QStringLiteral("alone.wav"));
    const QString filler = fill(calls());
    QString error;
    EXPECT_FALSE(Converter.Convert(vox, wav, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_EQ(QFile(vox).size(), 3000);

    QFile::remove(filler);
    const ReceivedStream sound = stream(QStringLiteral("stream-a.msg"), 3000);
    Notices.append(noticeOf(9));
    makeRoom(fill(calls()), 4096);
    auto arrival = makeArrival();
    QSignalSpy filed(arrival.get(), &MessageArrival::messageFiled);
    arrival->NMStrmServ1MSG(sound);
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 1; }, 5000));
    EXPECT_TRUE(QFile::exists(inInbox(QStringLiteral("00000009.cxn"))));
    EXPECT_FALSE(QFile::exists(inInbox(QStringLiteral("00000009.wav"))));
    EXPECT_EQ(QFile(inInbox(QStringLiteral("00000009.vox"))).size(), 3000);
    EXPECT_TRUE(Log.contains(QStringLiteral("Cannot convert")));
}

} // namespace
