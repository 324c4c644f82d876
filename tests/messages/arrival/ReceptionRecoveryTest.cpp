// What a run killed in the middle of receiving leaves behind, and how the next start finishes it.
#include "ArrivalFixture.h"

#include "messages/arrival/ReceptionRecovery.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

namespace {

class ReceptionRecoveryTest : public ArrivalFixture {
protected:
    QString journal() const { return QDir(calls()).filePath(QStringLiteral("notices.dat")); }
    void put(const QString& name, const QByteArray& bytes) {
        QFile file(inInbox(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// The journal holds the notice being filed and the waiting ones, so they outlive the process.
TEST_F(ReceptionRecoveryTest, NoticeJournalKeepsTakenAndWaitingNoticesUntilFiled) {
    {
        PendingNoticeQueue before;
        ASSERT_TRUE(before.openJournal(journal(), 1));
        before.append(noticeOf(1));
        before.append(noticeOf(2));
        before.append(noticeOf(3));
        before.takeOldest();
        before.filed();      // 1 is filed
        before.takeOldest(); // 2 is being filed when the process dies
    }
    PendingNoticeQueue after;
    ASSERT_TRUE(after.openJournal(journal(), 2));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.takeOldest()->MsgNumber, 2);
    after.filed();
    PendingNoticeQueue again;
    ASSERT_TRUE(again.openJournal(journal(), 3));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.oldest()->MsgNumber, 3);
}

// A start that finds the journal as the last run left it leaves the file alone (no rewrite, no
// sync); one that changes what it holds writes it anew.
TEST_F(ReceptionRecoveryTest, AnUnchangedJournalIsNotRewrittenAtStart) {
    {
        PendingNoticeQueue first;
        ASSERT_TRUE(first.openJournal(journal(), 1));
        first.append(noticeOf(1));
    }
    const auto inode = [this] {
        struct stat st {};
        return ::stat(QFile::encodeName(journal()).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const qint64 before = QFileInfo(journal()).size();
    const auto kept = inode();
    {
        PendingNoticeQueue again;
        ASSERT_TRUE(again.openJournal(journal(), 2));
        EXPECT_EQ(again.size(), 1);
    }
    EXPECT_EQ(inode(), kept);
    EXPECT_EQ(QFileInfo(journal()).size(), before);
    {
        PendingNoticeQueue changed;
        changed.append(noticeOf(2)); // came before the journal opened
        ASSERT_TRUE(changed.openJournal(journal(), 3));
    }
    EXPECT_NE(inode(), kept);
    PendingNoticeQueue last;
    ASSERT_TRUE(last.openJournal(journal(), 4));
    EXPECT_EQ(last.size(), 2);
}

// Killed at three moments: after the info file (sound not converted), after the sound was moved
// into the Inbox (info file not written), and with a sound whose notice died with the process.
TEST_F(ReceptionRecoveryTest, StartFinishesHalfFiledMessagesAndKeepsOrphanSounds) {
    ASSERT_TRUE(Notices.openJournal(journal(), 1));
    Notices.append(noticeOf(6));
    Notices.append(noticeOf(8));
    Call_Info_Type five;
    five.MsgNumber = 5;
    five.Caller = noticeOf(5).Caller;
    ASSERT_TRUE(WriteInfoFile(inbox(), five, UnreadExtension));
    put(QStringLiteral("00000005.vox"), QByteArray(100, '\x21'));
    put(QStringLiteral("00000006.vox"), QByteArray(200, '\x22'));
    put(QStringLiteral("00000009.vox"), QByteArray(300, '\x23'));

    QList<qint32> remembered;
    const ReceptionRecovery recovery{inbox(), unfiled(), Notices, Converter,
                                     [&](qint32 n) { remembered.append(n); }};
    EXPECT_EQ(recovery.run().finished, 2);

    EXPECT_EQ(QFile(inInbox(QStringLiteral("00000005.wav"))).size(), 44 + 400);
    EXPECT_EQ(QFile(inInbox(QStringLiteral("00000006.wav"))).size(), 44 + 800);
    const auto six = ReadInfoFile(inInbox(QStringLiteral("00000006.cxn")));
    ASSERT_TRUE(six.has_value());
    EXPECT_EQ(six->Caller, noticeOf(6).Caller);
    EXPECT_EQ(six->CallTime, noticeOf(6).CallTime);
    EXPECT_EQ(remembered, QList<qint32>{6});
    EXPECT_TRUE(QDir(inbox()).entryList({QStringLiteral("*.vox")}, QDir::Files).isEmpty());
    EXPECT_EQ(QFile(QDir(unfiled()).filePath(QStringLiteral("00000009.vox"))).size(), 300);
    EXPECT_TRUE(Log.contains(QStringLiteral("The sound of message 9 has no notice left")));

    // Notice 8 still waits for its sound, in memory and in the journal.
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_EQ(Notices.oldest()->MsgNumber, 8);
    PendingNoticeQueue reread;
    ASSERT_TRUE(reread.openJournal(journal(), 2));
    EXPECT_EQ(reread.size(), 1);
}

// The notice leaves the journal as soon as the info file names the sound: a crash after the sound
// was converted and its raw file removed must not bring the notice back to take the next sound.
TEST_F(ReceptionRecoveryTest, NoticeLeavesTheJournalOnceTheInfoFileIsWritten) {
    ASSERT_TRUE(Notices.openJournal(journal(), 1));
    Notices.append(noticeOf(5));
    Notices.append(noticeOf(6));
    QList<int> journalled; // notices in the journal when the message is listed
    Host.onListed = [&] {
        journalled.append(int((QFile(journal()).size() - PendingNoticeQueue::JournalTagBytes) /
                              PendingNoticeQueue::JournalEntryBytes));
    };
    auto arrival = makeArrival();
    QSignalSpy filed(arrival.get(), &MessageArrival::messageFiled);
    arrival->NMStrmServ1MSG(stream(QStringLiteral("stream-d.msg"), 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 1; }, 5000));
    EXPECT_EQ(journalled, QList<int>{1}) << "only notice 6 is left to wait";
}

} // namespace
