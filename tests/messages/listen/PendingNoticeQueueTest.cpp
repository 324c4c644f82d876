#include "messages/listen/PendingNoticeQueue.h"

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
