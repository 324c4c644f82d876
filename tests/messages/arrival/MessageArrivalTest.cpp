#include "ArrivalFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class MessageArrivalTest : public ArrivalFixture {};

std::optional<Call_Info_Type> info(const QString& path) {
    return ReadInfoFile(path);
}

// A stream lost for any reason after its head came uses up its notice: the next sound is filed
// under the next notice, disconnecting is allowed again and the log names the lost number.
TEST_F(MessageArrivalTest, LostStreamUsesUpItsNoticeAndLaterMessagesKeepTheirOwn) {
    const QStringList reasons{
        QStringLiteral("it announced 99999999 bytes, more than the 67108864 accepted"),
        QStringLiteral("not enough free disk space for 4000 bytes"),
        QStringLiteral("the sender stopped sending after 100 of 4000 bytes")};
    qint32 number = 50;
    for (const QString& reason : reasons) {
        SCOPED_TRACE(reason.toStdString());
        auto arrival = makeArrival();
        QSignalSpy filed(arrival.get(), &MessageArrival::messageFiled);
        Host.canDisconnect.clear();
        Notices.append(noticeOf(number));
        Notices.append(noticeOf(number + 1));
        arrival->StreamLost(reason);
        arrival->NMStrmServ1MSG(stream(QStringLiteral("stream-a.msg"), 3000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 2; }, 5000));
        EXPECT_TRUE(Notices.isEmpty());
        EXPECT_EQ(Host.canDisconnect.value(0), true) << "the lost stream allows disconnecting";
        const auto second = info(inInbox(MessageFileName(number + 1) + UnreadExtension));
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(second->Caller, noticeOf(number + 1).Caller);
        EXPECT_EQ(QFile(inInbox(MessageFileName(number + 1) + QStringLiteral(".wav"))).size(),
                  44 + 4 * 3000);
        EXPECT_FALSE(QFile::exists(inInbox(MessageFileName(number) + UnreadExtension)));
        EXPECT_TRUE(Log.contains(QStringLiteral("Voice message %1 lost: ").arg(number) + reason));
        EXPECT_EQ(Registry.readInteger(AppKey, QStringLiteral("Last_ID")).value_or(0),
                  quint32(number + 1));
        number += 2;
    }
}

// A sender need not wait for its notice's connection to end before it sends the sound, so the
// sound can be read first. While something is still unread on the record port the sound waits:
// taken now, it would find no notice (or an older one) and shift every later message.
TEST_F(MessageArrivalTest, ASoundWaitsWhileANoticeSentBeforeItIsStillUnread) {
    bool unread = true;
    int asked = 0;
    quint64 askedFor = 0;
    auto arrival = makeArrival(Notices, [&](quint64 mark) {
        ++asked;
        askedFor = mark;
        return unread;
    });
    const auto sound = [&](const QString& name) {
        ReceivedStream s = stream(name, 100);
        s.recordMark = 5; // the record port had taken five connections when it was accepted
        return s;
    };
    QSignalSpy filed(arrival.get(), &MessageArrival::messageFiled);
    arrival->NMStrmServ1MSG(sound(QStringLiteral("stream-a.msg")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked >= 3; }, 5000));
    EXPECT_EQ(askedFor, 5u) << "only what came before the sound's connection is waited for";
    EXPECT_TRUE(filed.isEmpty());
    EXPECT_TRUE(QDir(unfiled()).isEmpty());

    Notices.append(noticeOf(71)); // the notice is read
    unread = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 1; }, 5000));
    EXPECT_EQ(filed[0][0].toInt(), 71);
    EXPECT_EQ(QFile(inInbox(QStringLiteral("00000071.wav"))).size(), 44 + 400);

    // A record port that never falls quiet holds a sound back only for a while.
    Notices.append(noticeOf(72));
    unread = true;
    asked = 0;
    arrival->NMStrmServ1MSG(sound(QStringLiteral("stream-b.msg")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 2; }, 10000));
    EXPECT_EQ(filed[1][0].toInt(), 72);
    EXPECT_EQ(asked, MessageArrival::MaxWaitsForNotices);
}

// Anyone who reaches the stream port can send a head announcing more than the bound just before
// the real sound: that lost stream uses up the waiting notice, and the real sound that follows
// with no notice waiting is still filed under it. Only once: the next stray sound is kept aside.
TEST_F(MessageArrivalTest, SoundAfterAStreamLostInItsPlaceIsFiledUnderTheNoticeItUsedUp) {
    auto arrival = makeArrival();
    QSignalSpy filed(arrival.get(), &MessageArrival::messageFiled);
    const QString refused =
        QStringLiteral("it announced 9999999999 bytes, more than the 67108864 accepted");
    Notices.append(noticeOf(70));
    arrival->StreamLost(refused);
    arrival->StreamLost(refused); // a second one finds no notice at all
    arrival->NMStrmServ1MSG(stream(QStringLiteral("stream-d.msg"), 300));
    arrival->NMStrmServ1MSG(stream(QStringLiteral("stream-e.msg"), 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 4; }, 5000));

    const auto info70 = info(inInbox(MessageFileName(70) + UnreadExtension));
    ASSERT_TRUE(info70.has_value());
    EXPECT_EQ(info70->Caller, noticeOf(70).Caller);
    EXPECT_EQ(QFile(inInbox(MessageFileName(70) + QStringLiteral(".wav"))).size(), 44 + 4 * 300);
    EXPECT_TRUE(Log.contains(
        QStringLiteral("Voice message 70 came after a stream that was lost in its place")));
    EXPECT_EQ(QDir(unfiled()).entryList({QStringLiteral("*.vox")}, QDir::Files),
              QStringList{QStringLiteral("stream-e.vox")});
    EXPECT_EQ(Registry.readInteger(AppKey, QStringLiteral("Last_ID")).value_or(0), 70u);
}

// A message number used again whose new sound cannot be converted must not be listed with the
// earlier message's sound.
TEST_F(MessageArrivalTest, ReusedNumberWithFailedConversionKeepsNoEarlierSound) {
    QFile old(inInbox(QStringLiteral("00000007.wav")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("RIFF the earlier message's sound");
    old.close();
    Converter.VoxType = playmodes(200); // a setting the converter refuses
    auto arrival = makeArrival();
    QSignalSpy filed(arrival.get(), &MessageArrival::messageFiled);
    Notices.append(noticeOf(7));
    arrival->NMStrmServ1MSG(stream(QStringLiteral("stream-b.msg"), 500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 1; }, 5000));
    EXPECT_TRUE(QFile::exists(inInbox(QStringLiteral("00000007.cxn"))));
    EXPECT_FALSE(QFile::exists(inInbox(QStringLiteral("00000007.wav"))));
    EXPECT_TRUE(QFile::exists(inInbox(QStringLiteral("00000007.vox"))));
}

// An answered sound that no notice names is kept aside and logged, not thrown away.
TEST_F(MessageArrivalTest, SoundWithoutNoticeIsKeptAsideAndLogged) {
    auto arrival = makeArrival();
    QSignalSpy filed(arrival.get(), &MessageArrival::messageFiled);
    arrival->NMStrmServ1MSG(stream(QStringLiteral("stream-c.msg"), 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filed.size() == 1; }, 5000));
    EXPECT_TRUE(QFile::exists(QDir(unfiled()).filePath(QStringLiteral("stream-c.vox"))));
    EXPECT_FALSE(QFile::exists(QDir(calls()).filePath(QStringLiteral("stream-c.msg"))));
    EXPECT_TRUE(Log.contains(QStringLiteral("arrived without a notice; kept as")));
    EXPECT_TRUE(QDir(inbox()).entryList(QDir::Files).isEmpty());
}

} // namespace
