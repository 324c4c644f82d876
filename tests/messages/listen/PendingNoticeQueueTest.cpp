#include "messages/listen/PendingNoticeQueue.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

TEST(PendingNoticeQueue, OldestFirstAndBounded) {
    PendingNoticeQueue queue;
    EXPECT_FALSE(queue.takeOldest().has_value());
    for (int i = 0; i < PendingNoticeQueue::MaxNotices; ++i) {
        Message_Notice_Type n;
        n.MsgNumber = i;
        ASSERT_TRUE(queue.append(n));
    }
    Message_Notice_Type extra;
    extra.MsgNumber = -1;
    EXPECT_FALSE(queue.append(extra));
    EXPECT_EQ(queue.size(), PendingNoticeQueue::MaxNotices);
    EXPECT_EQ(queue.oldest()->MsgNumber, 0);
    EXPECT_EQ(queue.takeOldest()->MsgNumber, 0);
    EXPECT_EQ(queue.takeOldest()->MsgNumber, 1);
}

// A notice sent again (its sender was not sure it arrived) waits once: twice, it would take the
// next message's sound.
TEST(PendingNoticeQueue, ANoticeSentAgainWaitsOnce) {
    PendingNoticeQueue queue;
    for (qint32 number : {7, 8, 7, 8, 9}) {
        Message_Notice_Type n;
        n.MsgNumber = number;
        EXPECT_TRUE(queue.append(n));
    }
    ASSERT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.takeOldest()->MsgNumber, 7);
    queue.filed();
    EXPECT_EQ(queue.takeOldest()->MsgNumber, 8);
    EXPECT_EQ(queue.takeOldest()->MsgNumber, 9);
}

// After a restart the newest notice of the ended run waits for the first sound of the new run.
// The sender may send that notice again first: only its very copy is taken for it. Another
// message under the same number is a new notice, and the held one is set aside.
TEST(PendingNoticeQueue, TheHeldNoticeIsOnlyMatchedByItsVeryCopy) {
    Message_Notice_Type announced;
    announced.MsgNumber = 5;
    announced.Caller = Phone_Number_Type(QStringLiteral("03"), QStringLiteral("5550005"));
    Message_Notice_Type other = announced;
    other.Caller = Phone_Number_Type(QStringLiteral("03"), QStringLiteral("5550999"));

    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "the same notice again" : "another notice, same number");
        QTemporaryDir dir;
        const QString journal = dir.filePath(QStringLiteral("notices.dat"));
        {
            PendingNoticeQueue ended;
            ASSERT_TRUE(ended.openJournal(journal, 1));
            ASSERT_TRUE(ended.append(announced));
        }
        PendingNoticeQueue next;
        ASSERT_TRUE(next.openJournal(journal, 2));
        std::vector<PendingNoticeQueue::Entry> setAside;
        next.holdNewestForFirstSound(
            [&](const std::vector<PendingNoticeQueue::Entry>& late) { setAside = late; });
        ASSERT_TRUE(next.holdsNotice());
        ASSERT_TRUE(next.append(copy ? announced : other));

        EXPECT_EQ(next.size(), 1);
        EXPECT_EQ(setAside.size(), copy ? 0u : 1u);
        if (!copy && !setAside.empty()) {
            EXPECT_EQ(setAside.front().notice.Caller.LocalNumber, QStringLiteral("5550005"));
        }
        const std::optional<Message_Notice_Type> taken = next.takeOldest();
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->Caller.LocalNumber,
                  copy ? QStringLiteral("5550005") : QStringLiteral("5550999"));
    }
}

// A full queue and the notice being filed are one more than the queue takes: a journal of them
// all comes back whole at the next start, the newest too.
TEST(PendingNoticeQueue, AJournalOfAFullQueueAndTheNoticeBeingFiledComesBackWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notices.dat"));
    constexpr quint64 EndedRun = 77;
    QByteArray journal = PendingNoticeQueue::journalTag();
    for (qint32 number = 0; number <= PendingNoticeQueue::MaxNotices; ++number) {
        QByteArray run(8, '\0');
        qToLittleEndian<quint64>(EndedRun, run.data());
        Message_Notice_Type n;
        n.MsgNumber = number;
        journal += run + n.encode();
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(journal);
    }
    PendingNoticeQueue queue;
    ASSERT_TRUE(queue.openJournal(path, PendingNoticeQueue::newRunId()));
    ASSERT_EQ(queue.size(), PendingNoticeQueue::MaxNotices + 1);
    EXPECT_EQ(queue.entries().front().notice.MsgNumber, 0);
    EXPECT_EQ(queue.entries().back().notice.MsgNumber, PendingNoticeQueue::MaxNotices);
    Message_Notice_Type more;
    more.MsgNumber = -1;
    EXPECT_FALSE(queue.append(more)) << "full until the sounds come";
}
