// The list's length column, the speech marks beside the messages and the search over the list.

#include "MessageFixture.h"
#include "messages/store/CallTime.h"
#include "messages/store/MessageFilter.h"
#include "messages/store/MessageList.h"
#include "messages/store/SpeechMark.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// Work lies inside Inbox, so loading Inbox must leave Work's messages out.
const QString Inbox = QStringLiteral("dat/calls/inbox/");
const QString Work = QStringLiteral("dat/calls/inbox/Work/");

// All message dates fall in March 2026, which is why the searches for "2026" and "2026-03" match
// every message; only the day and hour vary.
QDateTime at(int day, int hour = 10) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0));
}

class MessageListSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& dir : {Inbox, Work})
            QDir().mkpath(dir);
    }
    // A wave file of the converter's form holding `seconds` of sound (the samples are zero).
    void putWav(const QString& folderPath, int number, double seconds) {
        // The sound file's name is the message's numbered file name with ".wav", for example
        // 00000001.wav.
        QFile wav(folderPath + MessageFileName(number) + QStringLiteral(".wav"));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        // Only the size is read back: the list is expected to count 12000 data bytes per second
        // after a 44-byte header, so 75.4 s gives 44 + 904800 bytes, all of them zero.
        ASSERT_TRUE(wav.resize(44 + qint64(seconds * 12000)));
    }
    int rowOf(int number, const QString& folderPath = Inbox) const {
        // A row is found by the full path of its unread info file; -1 means no such row.
        return list.rowOf(folderPath + MessageFileName(number) + UnreadExtension);
    }

    TempProgramFolder folder{false};
    FakeMessenger messenger;
    QHash<QString, QString> phonebook;
    // Names come from a lambda over the fixture's hash, so tests fill phonebook before they load.
    MessageList list{QStringLiteral("dat"), messenger,
                     [this](const QString& number) { return phonebook.value(number); }};
};
} // namespace

TEST_F(MessageListSoundTest, LengthComesFromTheSoundAndSortsByItsCaption) {
    PutMessage(Inbox, 1, QStringLiteral("111"), at(1));
    // 75.4 s shows as 1:15 and 0.6 s as 0:01 below, so the caption rounds to the nearest second
    // rather than cutting the fraction off.
    putWav(Inbox, 1, 75.4); // 1:15
    PutMessage(Inbox, 2, QStringLiteral("222"), at(2), UnreadExtension, false);
    // VOX sound counts 3000 bytes per second: 9000 bytes give 3 s here, and 6000 bytes give 2 s
    // further down.
    folder.writeFile(Inbox + QStringLiteral("00000002.vox"), QByteArray(9000, 'x')); // 3 s
    // With false as the last argument PutMessage writes no sound file, so the message gets seconds
    // -1 and an empty caption.
    PutMessage(Inbox, 3, QStringLiteral("333"), at(3), UnreadExtension, false);      // no sound
    PutMessage(Inbox, 4, QStringLiteral("444"), at(4));
    putWav(Inbox, 4, 0.6);

    list.LoadMessageList(Inbox);
    EXPECT_EQ(list.headerData(MessageList::LengthColumn, Qt::Horizontal).toString(),
              QStringLiteral("Length"));
    // Each message's exact seconds and the caption of its length column.
    const struct {
        int number;
        double seconds;
        const char* shown;
    } expected[] = {{1, 75.4, "1:15"}, {2, 3, "0:03"}, {3, -1, ""}, {4, 0.6, "0:01"}};
    for (const auto& e : expected) {
        const int row = rowOf(e.number);
        ASSERT_GE(row, 0) << e.number;
        EXPECT_NEAR(list.seconds(row), e.seconds, 0.001) << e.number;
        EXPECT_EQ(list.data(list.index(row, MessageList::LengthColumn)).toString(),
                  QString::fromLatin1(e.shown))
            << e.number;
    }
    // Minutes are not carried into hours: 3600 s shows as 60:00.
    EXPECT_EQ(MessageList::lengthText(3600), QStringLiteral("60:00"));

    EXPECT_EQ(MessageList::SortForCaption(QStringLiteral("length")), MessageSort::Length);
    // The sort is ascending by length with the soundless message first: 3 (-1), 4 (0.6), 2 (3), 1
    // (75.4).
    list.setSortOrder(MessageSort::Length);
    list.LoadMessageList();
    QList<qint32> order;
    for (int row = 0; row < list.count(); ++row)
        order << list.record(row).MsgNumber;
    EXPECT_EQ(order, QList<qint32>({3, 4, 2, 1}));

    // A message added as it arrives (its sound still VOX) gets its length too.
    folder.writeFile(Inbox + QStringLiteral("00000005.vox"), QByteArray(6000, 'x'));
    // Only the number is filled in; the length comes from the .vox file written just before.
    Call_Info_Type info;
    info.MsgNumber = 5;
    list.AddMessageItem(info, UnreadExtension, Inbox);
    EXPECT_NEAR(list.seconds(rowOf(5)), 2, 0.001);
}

TEST_F(MessageListSoundTest, SpeechMarksShowMoveWithTheMessageAndGoWhenMarkedSpeech) {
    PutMessage(Inbox, 1, QStringLiteral("111"), at(1));
    PutMessage(Inbox, 2, QStringLiteral("222"), at(2));
    PutMessage(Inbox, 3, QStringLiteral("333"), at(3));
    // SpeechMark::write takes the message path without its extension and leaves a .nospeech file
    // beside it that holds the text that was heard.
    ASSERT_TRUE(SpeechMark::write(Inbox + QStringLiteral("00000001"), QStringLiteral("busy tone")));
    ASSERT_TRUE(SpeechMark::write(Inbox + QStringLiteral("00000003"), QStringLiteral("silence")));
    // A mark left at the target by a message gone from there.
    ASSERT_TRUE(SpeechMark::write(Work + QStringLiteral("00000002"), QStringLiteral("fax")));
    // The info file's bytes are kept so the test can show below that a move leaves them unchanged.
    const QByteArray infoBefore = folder.readFile(Inbox + QStringLiteral("00000001.cxn"));

    list.LoadMessageList(Inbox);
    // noSpeech and heard come from the mark file; message 2 has no mark.
    EXPECT_TRUE(list.noSpeech(rowOf(1)));
    EXPECT_EQ(list.heard(rowOf(1)), QStringLiteral("busy tone"));
    EXPECT_FALSE(list.noSpeech(rowOf(2)));
    // Views see the mark three ways: NoSpeechRole, a tooltip that quotes the heard text, and a
    // suffix on the length column.
    EXPECT_TRUE(list.data(list.index(rowOf(1), 0), MessageList::NoSpeechRole).toBool());
    EXPECT_EQ(list.data(list.index(rowOf(1), 0), Qt::ToolTipRole).toString(),
              QStringLiteral("No speech: busy tone"));
    EXPECT_TRUE(list.data(list.index(rowOf(1), MessageList::LengthColumn))
                    .toString()
                    .endsWith(QStringLiteral("no speech")));

    // Moving: the mark goes along; a stale mark at the target does not mark a speech message.
    EXPECT_EQ(list.MoveMessages(list.recordsAt({rowOf(1), rowOf(2)}), Work), 2);
    EXPECT_FALSE(Exists(Inbox + QStringLiteral("00000001.nospeech")));
    EXPECT_TRUE(Exists(Work + QStringLiteral("00000001.nospeech")));
    // After message 2 moves into Work, no 00000002.nospeech is left there, so the old mark is
    // removed rather than taken over.
    EXPECT_FALSE(Exists(Work + QStringLiteral("00000002.nospeech")));
    list.LoadMessageList(Work);
    EXPECT_TRUE(list.noSpeech(rowOf(1, Work)));
    EXPECT_FALSE(list.noSpeech(rowOf(2, Work)));
    // The message's own files are left as they were.
    EXPECT_EQ(folder.readFile(Work + QStringLiteral("00000001.cxn")), infoBefore);

    // One click's worth: the mark goes, in the list at once and for good.
    EXPECT_EQ(list.MarkSpeech(list.recordsAt({rowOf(1, Work)})), 1);
    // MarkSpeech clears the row at once and deletes the file, and the reload shows the change
    // holds.
    EXPECT_FALSE(list.noSpeech(rowOf(1, Work)));
    EXPECT_FALSE(Exists(Work + QStringLiteral("00000001.nospeech")));
    list.LoadMessageList(Work);
    EXPECT_FALSE(list.noSpeech(rowOf(1, Work)));

    // Purging takes the mark with the message.
    list.LoadMessageList(Inbox);
    // PurgeMessages deletes the info file and the mark together.
    list.PurgeMessages(list.recordsAt({rowOf(3)}));
    EXPECT_FALSE(Exists(Inbox + QStringLiteral("00000003.nospeech")));
    EXPECT_FALSE(Exists(Inbox + QStringLiteral("00000003.cxn")));
}

TEST_F(MessageListSoundTest, SearchFiltersByNameNumberAndDate) {
    // Names exist only in the phonebook: messages 1 and 3 share Anna's number, and message 4 has
    // no entry.
    phonebook.insert(QStringLiteral("0312345678"), QStringLiteral("Anna Smith"));
    phonebook.insert(QStringLiteral("0398765432"), QStringLiteral("Bob Jones"));
    PutMessage(Inbox, 1, QStringLiteral("0312345678"), at(1, 9));
    PutMessage(Inbox, 2, QStringLiteral("0398765432"), at(2, 14));
    PutMessage(Inbox, 3, QStringLiteral("0312345678"), at(20, 16));
    PutMessage(Inbox, 4, QStringLiteral("0755500000"), at(21, 8));
    list.LoadMessageList(Inbox);
    MessageFilter filter(list);

    // The date as the list shows it (at midnight the time is left out).
    const QString shownDate = CallTime::Formatter().format(
        CallTime::fromDateTime(QDateTime(QDate(2026, 3, 20), QTime(0, 0))));
    // Searches are case-insensitive, and spaces around the text are trimmed. The whole text must
    // match inside one field (name, number or date), so "anna 2026" finds nothing. "2026-03-01
    // 09:00" matches only message 1's date with its time.
    const struct {
        QString search;
        QList<qint32> shown;
    } cases[] = {
        {QString(), {1, 2, 3, 4}},
        {QStringLiteral("anna"), {1, 3}},
        {QStringLiteral("SMITH"), {1, 3}},
        {QStringLiteral("0398"), {2}},
        {QStringLiteral("555"), {4}},
        {QStringLiteral("2026-03-20"), {3}},
        {QStringLiteral("2026-03"), {1, 2, 3, 4}},
        {shownDate, {3}},
        {QStringLiteral("2026-03-01 09:00"), {1}},
        {QStringLiteral("anna 2026"), {}}, // not across fields
        {QStringLiteral("  jones  "), {2}},
        {QStringLiteral("nobody"), {}},
    };
    for (const auto& c : cases) {
        filter.setSearchText(c.search);
        QList<qint32> shown;
        for (int row = 0; row < filter.rowCount(); ++row)
            shown << list.record(filter.sourceRow(row)).MsgNumber;
        EXPECT_EQ(shown, c.shown) << c.search.toStdString();
    }

    // A message arriving while a search is shown appears only when it matches.
    filter.setSearchText(QStringLiteral("anna"));
    // One info object is reused; the second AddMessageItem changes only the number and the caller.
    Call_Info_Type info;
    info.MsgNumber = 5;
    info.Caller.FullNumber = QStringLiteral("0312345678");
    list.AddMessageItem(info, UnreadExtension, Inbox);
    info.MsgNumber = 6;
    info.Caller.FullNumber = QStringLiteral("0400000000");
    list.AddMessageItem(info, UnreadExtension, Inbox);
    // Messages 1, 3 and the new 5 match "anna". Message 6's number has no phonebook entry, so it
    // stays hidden.
    EXPECT_EQ(filter.rowCount(), 3);
    EXPECT_GE(filter.shownRow(rowOf(5)), 0);
    EXPECT_EQ(filter.shownRow(rowOf(6)), -1);
}

// Only unread info files lying directly in the folder count: 1, 3 and 00000009.CXN in Inbox, whose
// upper-case extension and 45 zero bytes still count. The read message 2 and message 4 in Work are
// not counted. The letter case of the folder path is ignored, and a missing folder gives 0.
TEST_F(MessageListSoundTest, CountsUnreadInfoFilesOfOneFolder) {
    PutMessage(Inbox, 1, QStringLiteral("1"), at(1));
    PutMessage(Inbox, 2, QStringLiteral("2"), at(2), ReadExtension);
    PutMessage(Inbox, 3, QStringLiteral("3"), at(3));
    PutMessage(Work, 4, QStringLiteral("4"), at(4));
    folder.writeFile(Inbox + QStringLiteral("00000009.CXN"), QByteArray(45, '\0'));
    EXPECT_EQ(MessageList::CountUnread(QStringLiteral("dat/calls/INBOX/")), 3);
    EXPECT_EQ(MessageList::CountUnread(Work), 1);
    EXPECT_EQ(MessageList::CountUnread(QStringLiteral("dat/calls/none/")), 0);
}
