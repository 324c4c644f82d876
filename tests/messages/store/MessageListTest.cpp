/*
 * Checks MessageList against real files in a temporary program folder: loading a folder's info
 * files, the columns, the three sort orders, name lookups, rows added as a message arrives,
 * marking read, and deleting, purging and moving. Each test writes messages with PutMessage, calls
 * LoadMessageList on a folder, and reads the result back through record, data, rowOf and the
 * numbers helper. A later LoadMessageList with no argument reloads that same folder. Questions
 * reach the user through the messenger given to the list, so tests read FakeMessenger's shown log
 * and script its answers. The lookup lambda counts its phonebook calls in lookups.
 */
#include "messages/store/MessageList.h"
#include "MessageFixture.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"
#include "support/TestLog.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {
const QString Inbox = QStringLiteral("dat/calls/inbox/");
const QString Deleted = QStringLiteral("dat/calls/deleted items/");
const QString Work = QStringLiteral("dat/calls/inbox/Work/");

QDateTime at(int day, int hour = 10) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0));
}

class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& dir : {Inbox, Deleted, Work})
            QDir().mkpath(dir);
    }

    // Message numbers in row order, as strings, so failures print readable lists.
    QStringList numbers() const {
        QStringList out;
        for (int row = 0; row < list.count(); ++row)
            out << QString::number(list.record(row).MsgNumber);
        return out;
    }

    TempProgramFolder folder{false};
    FakeMessenger messenger;
    QHash<QString, QString> phonebook;
    // Counts calls of the name lookup, to show each number is looked up once per load.
    int lookups = 0;
    MessageList list{QStringLiteral("dat"), messenger, [this](const QString& number) {
                         ++lookups;
                         return phonebook.value(number);
                     }};
};
} // namespace

TEST_F(MessageListTest, LoadsOnlyInfoFilesLyingDirectlyInTheFolder) {
    list.LoadMessageList(Inbox);
    EXPECT_EQ(list.count(), 0);
    PutMessage(Inbox, 1, QStringLiteral("111"), at(1));
    PutMessage(Inbox, 2, QStringLiteral("222"), at(2), ReadExtension);
    PutMessage(Work, 3, QStringLiteral("333"), at(3));
    // Message 4 sits in the parent folder and notes.txt has no message extension, so neither
    // belongs to Inbox.
    PutMessage(QStringLiteral("dat/calls/"), 4, QStringLiteral("444"), at(4));
    folder.writeFile(QStringLiteral("dat/calls/inbox/notes.txt"), "x");

    // The folder is found whatever the letter case of the given path, and the records keep the
    // tree's own spelling in Folder.
    list.LoadMessageList(QStringLiteral("dat/calls/INBOX/")); // letter case of the tree
    EXPECT_EQ(numbers(), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(list.record(0).Folder, Inbox);
    EXPECT_EQ(list.record(0).Extension, UnreadExtension);
    EXPECT_EQ(list.record(1).Extension, ReadExtension);
    // UnreadRole follows the extension: .cxn is unread and .cxo is read.
    EXPECT_TRUE(list.data(list.index(0, 0), MessageList::UnreadRole).toBool());
    EXPECT_FALSE(list.data(list.index(1, 0), MessageList::UnreadRole).toBool());

    // Loading the parent folder lists only its own message, none from the folders below it.
    list.LoadMessageList(QStringLiteral("dat/calls/"));
    EXPECT_EQ(numbers(), QStringList({QStringLiteral("4")}));
}

TEST_F(MessageListTest, DamagedInfoFilesNeverStopTheList) {
    PutMessage(Inbox, 1, QStringLiteral("111"), at(1));
    // The damaged files are an empty info file, a 4-byte read file and a link to nowhere that
    // cannot be opened.
    folder.writeFile(QStringLiteral("dat/calls/inbox/00000002.cxn"), "");
    folder.writeFile(QStringLiteral("dat/calls/inbox/00000003.cxo"), QByteArray("\x03\0\0\0", 4));
    QFile::link(QStringLiteral("nowhere"), Inbox + QStringLiteral("00000004.cxn")); // unopenable
    PutMessage(Inbox, 5, QStringLiteral("555"), at(5));
    list.LoadMessageList(Inbox);
    // Short files show what they hold; the unopenable one is left out.
    EXPECT_EQ(list.count(), 4);
    // The four rows are 1, 2, 3 and 5; the link gets no row.
    EXPECT_EQ(list.rowOf(Inbox + QStringLiteral("00000004.cxn")), -1);
    const int row = list.rowOf(Inbox + QStringLiteral("00000003.cxo"));
    ASSERT_GE(row, 0);
    // A short file gives an empty number, and its date column still shows what dateText returns.
    EXPECT_EQ(list.displayNumber(row), QString());
    EXPECT_EQ(list.dateText(row), list.data(list.index(row, 0)).toString());
}

TEST_F(MessageListTest, ColumnsShowDateNumberAndName) {
    phonebook.insert(QStringLiteral("111"), QStringLiteral("Ann Lee"));
    PutMessage(Inbox, 1, QStringLiteral("111"), at(1));
    PutMessage(Inbox, 2, QStringLiteral("222"), at(2));
    list.LoadMessageList(Inbox);
    EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Date"));
    EXPECT_EQ(list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Phone Number"));
    EXPECT_EQ(list.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), QStringLiteral("111"));
    EXPECT_EQ(list.data(list.index(0, 2)).toString(), QStringLiteral("Ann Lee"));
    // A number with no phonebook entry gets an empty name.
    EXPECT_EQ(list.data(list.index(1, 2)).toString(), QString());
    EXPECT_FALSE(list.data(list.index(0, 0)).toString().isEmpty());
}

TEST_F(MessageListTest, ThreeSortOrders) {
    // number, caller, day, name in the phonebook
    struct Msg {
        int number;
        const char* caller;
        int day;
        const char* name;
    };
    // The days make the time order 4, 2, 3, 1, 5, 6. Message 6 has an empty caller.
    const Msg msgs[] = {
        {1, "5550", 4, "Zoe Ray"}, {2, "555", 2, ""},         {3, "0400", 3, "Adam Bell"},
        {4, "9", 1, "adam bell"},  {5, "5551", 5, "Zoe Ray"}, {6, "", 6, ""},
    };
    for (const Msg& m : msgs) {
        PutMessage(Inbox, m.number, QString::fromLatin1(m.caller), at(m.day));
        // Only non-empty names go into the phonebook, so messages 2 and 6 have none. Zoe Ray is
        // entered under two numbers, and Adam Bell in two letter cases.
        if (*m.name)
            phonebook.insert(QString::fromLatin1(m.caller), QString::fromLatin1(m.name));
    }
    struct Case {
        const char* caption;
        MessageSort sort;
        QStringList order;
    };
    const auto q = [](const char* s) { return QString::fromLatin1(s).split(QLatin1Char(',')); };
    // "phone number" shows that captions match in any letter case. "Anything" shows that an
    // unknown caption falls back to Name.
    const Case cases[] = {
        {"Date", MessageSort::Time, q("4,2,3,1,5,6")},
        // byte order, a prefix first: "" < "0400" < "555" < "5550" < "5551" < "9"
        {"phone number", MessageSort::Phone, q("6,3,2,1,5,4")},
        // no entry first, then byte order: upper case before lower case
        {"Name", MessageSort::Name, q(",,Adam Bell,Zoe Ray,Zoe Ray,adam bell")},
        {"Anything", MessageSort::Name, q(",,Adam Bell,Zoe Ray,Zoe Ray,adam bell")},
    };
    for (const Case& c : cases) {
        const MessageSort sort = MessageList::SortForCaption(QString::fromLatin1(c.caption));
        EXPECT_EQ(sort, c.sort) << c.caption;
        list.setSortOrder(sort);
        // Each order is checked after a fresh load from disk.
        list.LoadMessageList(Inbox);
        if (sort == MessageSort::Name) {
            // Equal names have no order of their own, so compare the keys.
            QStringList names;
            for (int row = 0; row < list.count(); ++row)
                names << list.name(row);
            EXPECT_EQ(names, c.order) << c.caption;
        } else {
            EXPECT_EQ(numbers(), c.order) << c.caption;
        }
    }
}

TEST_F(MessageListTest, NamesAreLookedUpOncePerNumberAndAfreshOnReload) {
    // i % 3 gives only the numbers 550, 551 and 552, so twenty messages need 3 lookups per load;
    // the days run from 1 to 5.
    for (int i = 1; i <= 20; ++i)
        PutMessage(Inbox, i, QStringLiteral("55%1").arg(i % 3), at(1 + i % 5));
    list.setSortOrder(MessageSort::Name);
    list.LoadMessageList(Inbox);
    EXPECT_EQ(lookups, 3);
    // An entry added later shows after the next load.
    phonebook.insert(QStringLiteral("551"), QStringLiteral("Bo"));
    list.LoadMessageList();
    // A reload looks up all three numbers again instead of keeping the old names, which is how Bo
    // appears.
    EXPECT_EQ(lookups, 6);
    // The seven messages with 551 (i = 1, 4, 7 … 19) now sort last under Bo; the rest have no name
    // and sort first.
    EXPECT_EQ(list.name(list.count() - 1), QStringLiteral("Bo"));
    EXPECT_EQ(list.name(0), QString());
}

TEST_F(MessageListTest, AddedMessageTakesItsSortedPlaceAndReplacesItsOldRow) {
    PutMessage(Inbox, 1, QStringLiteral("111"), at(1));
    PutMessage(Inbox, 3, QStringLiteral("333"), at(3));
    list.LoadMessageList(Inbox);
    // Message 2 is written after the load, so only AddMessageItem brings it in; its day 2 puts it
    // between 1 and 3.
    const Call_Info_Type info = PutMessage(Inbox, 2, QStringLiteral("222"), at(2));
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    // The returned record's info path joins the folder, the numbered file name and the extension.
    const Call_Data_Type& rec = list.AddMessageItem(info, UnreadExtension, Inbox);
    EXPECT_EQ(rec.GetInfoPath(), Inbox + QStringLiteral("00000002.cxn"));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(numbers(),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Adding number 2 again, with day 9, replaces its row instead of adding one, and the new time
    // moves it to the end.
    list.AddMessageItem(PutMessage(Inbox, 2, QStringLiteral("222"), at(9)), UnreadExtension, Inbox);
    EXPECT_EQ(numbers(),
              QStringList({QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")}));
}

TEST_F(MessageListTest, MarkReadRenamesOnceAndReportsIt) {
    PutMessage(Inbox, 7, QStringLiteral("777"), at(1));
    list.LoadMessageList(Inbox);
    QSignalSpy marked(&list, &MessageList::messageMarkedRead);
    const Call_Data_Type rec = list.record(0);
    // MarkRead renames .cxn to .cxo and updates the row's extension and UnreadRole.
    EXPECT_TRUE(list.MarkRead(rec));
    EXPECT_TRUE(Exists(Inbox + QStringLiteral("00000007.cxo")));
    EXPECT_FALSE(Exists(Inbox + QStringLiteral("00000007.cxn")));
    EXPECT_EQ(list.record(0).Extension, ReadExtension);
    EXPECT_FALSE(list.data(list.index(0, 0), MessageList::UnreadRole).toBool());
    EXPECT_EQ(marked.size(), 1);
    // A second call on the record that is now read returns false and sends no signal.
    EXPECT_FALSE(list.MarkRead(list.record(0)));
    EXPECT_EQ(marked.size(), 1);
}

TEST_F(MessageListTest, FailedMarkReadIsLoggedAndShowsReadUntilReload) {
    TestLog log;
    PutMessage(Inbox, 7, QStringLiteral("777"), at(1));
    // An existing .cxo with the same number makes the rename fail.
    folder.writeFile(Inbox + QStringLiteral("00000007.cxo"), "older message"); // blocks rename
    list.LoadMessageList(Inbox);
    const int row = list.rowOf(Inbox + QStringLiteral("00000007.cxn"));
    ASSERT_GE(row, 0);
    // Although the rename fails, MarkRead returns true and the row shows read; the failure is
    // logged with the info path.
    EXPECT_TRUE(list.MarkRead(list.record(row)));
    EXPECT_TRUE(log.contains(QStringLiteral("Error Renaming dat/calls/inbox/00000007.cxn")));
    EXPECT_EQ(list.record(row).Extension, ReadExtension);
    list.LoadMessageList();
    // After a reload the row is found under .cxn again, since the file on disk was never renamed.
    EXPECT_GE(list.rowOf(Inbox + QStringLiteral("00000007.cxn")), 0);
}

TEST_F(MessageListTest, DeletingOutsideDeletedItemsMovesWithoutAsking) {
    PutMessage(Work, 1, QStringLiteral("111"), at(1));
    PutMessage(Work, 2, QStringLiteral("222"), at(2), ReadExtension);
    PutMessage(Work, 3, QStringLiteral("333"), at(3));
    list.LoadMessageList(Work);
    // "Work" is not Deleted Items, so no question is shown. Both rows go to Deleted with their
    // sound files, and each keeps its unread or read extension.
    list.DeleteSelectedMessages({0, 1}, QStringLiteral("Work"));
    EXPECT_TRUE(messenger.shown.isEmpty());
    EXPECT_EQ(numbers(), QStringList({QStringLiteral("3")}));
    EXPECT_TRUE(Exists(Deleted + QStringLiteral("00000001.cxn")));
    EXPECT_TRUE(Exists(Deleted + QStringLiteral("00000001.wav")));
    EXPECT_TRUE(Exists(Deleted + QStringLiteral("00000002.cxo")));
    EXPECT_FALSE(Exists(Work + QStringLiteral("00000001.wav")));
}

TEST_F(MessageListTest, DeletingInDeletedItemsAsksThenPurges) {
    struct Case {
        QList<int> rows;
        int answer;
        const char* question;
        int left;
    };
    // Cancel leaves all three messages, and OK purges the chosen rows. One row is asked about as
    // "this message", more than one as "these messages".
    const Case cases[] = {
        {{0}, mrCancel, "Are you sure you want to delete this message?", 3},
        {{0, 2}, mrCancel, "Are you sure you want to delete these messages?", 3},
        {{1}, mrOK, "Are you sure you want to delete this message?", 2},
        {{0, 1}, mrOK, "Are you sure you want to delete these messages?", 1},
    };
    for (const Case& c : cases) {
        // Deleted is rebuilt for each case so earlier purges do not carry over.
        QDir(Deleted).removeRecursively();
        QDir().mkpath(Deleted);
        for (int i = 1; i <= 3; ++i)
            PutMessage(Deleted, i, QStringLiteral("5"), at(i));
        messenger.shown.clear();
        messenger.answers = {c.answer};
        list.LoadMessageList(Deleted);
        // The sound path of the first chosen row is taken before deleting, so the test can check
        // it is gone only after OK.
        const QString gone = list.record(c.rows.first()).GetWavPath();
        // Any folder named Deleted Items, in any case, purges.
        list.DeleteSelectedMessages(c.rows, QStringLiteral("DELETED items"));
        ASSERT_EQ(messenger.shown.size(), 1);
        EXPECT_EQ(messenger.shown[0].caption, QStringLiteral("Delete confirmation"));
        EXPECT_EQ(messenger.shown[0].text, QString::fromLatin1(c.question));
        EXPECT_EQ(messenger.shown[0].kind, mkQuestion);
        EXPECT_EQ(list.count(), c.left);
        // Each message has an info file and a sound file, so the folder holds twice as many files
        // as rows left.
        EXPECT_EQ(QDir(Deleted).entryList(QDir::Files).size(), 2 * c.left);
        EXPECT_EQ(Exists(gone), c.answer != mrOK);
    }
}

TEST_F(MessageListTest, MovingKeepsPairsTogether) {
    PutMessage(Inbox, 1, QStringLiteral("111"), at(1));
    PutMessage(Inbox, 2, QStringLiteral("222"), at(2), UnreadExtension, false); // no sound
    PutMessage(Inbox, 3, QStringLiteral("333"), at(3));
    // A sound file numbered 3 already sits in Work.
    folder.writeFile(Work + QStringLiteral("00000003.wav"), "another message 3");
    list.LoadMessageList(Inbox);

    // Into the shown folder: nothing happens.
    EXPECT_EQ(list.MoveSelectedMessages({0, 1, 2}, QStringLiteral("dat/calls/Inbox/")), 0);
    // Moving into the folder on show, even spelled in another letter case, moves nothing and
    // returns 0.
    EXPECT_EQ(list.count(), 3);

    // The count returned is the number of messages moved: 1 and 2, where 2 has no sound. The
    // letter case of the target path is ignored.
    EXPECT_EQ(list.MoveSelectedMessages({0, 1, 2}, QStringLiteral("dat/calls/INBOX/work/")), 2);
    EXPECT_EQ(numbers(), QStringList({QStringLiteral("3")}));
    EXPECT_TRUE(Exists(Work + QStringLiteral("00000001.cxn")));
    EXPECT_TRUE(Exists(Work + QStringLiteral("00000001.wav")));
    EXPECT_TRUE(Exists(Work + QStringLiteral("00000002.cxn")));
    // Message 3 is blocked by the target's own number 3: both its files stay.
    EXPECT_TRUE(Exists(Inbox + QStringLiteral("00000003.cxn")));
    EXPECT_TRUE(Exists(Inbox + QStringLiteral("00000003.wav")));
    // The target's own file keeps its contents.
    EXPECT_EQ(folder.readFile(Work + QStringLiteral("00000003.wav")), "another message 3");
}

TEST_F(MessageListTest, InfoFileThatCannotMoveTakesItsSoundBack) {
    PutMessage(Inbox, 1, QStringLiteral("111"), at(1));
    // An info file numbered 1 already in Work blocks the move.
    folder.writeFile(Work + QStringLiteral("00000001.cxn"), "taken");
    list.LoadMessageList(Inbox);
    // Nothing moves: the sound stays in Inbox, no copy is left in Work, and the row stays listed.
    EXPECT_EQ(list.MoveSelectedMessages({0}, Work), 0);
    EXPECT_TRUE(Exists(Inbox + QStringLiteral("00000001.wav")));
    EXPECT_FALSE(Exists(Work + QStringLiteral("00000001.wav")));
    EXPECT_EQ(list.count(), 1);
}

namespace {
// Answers the box the way a user does, after something else had its turn while it was open.
class MessengerWithEvent : public FakeMessenger {
public:
    // If set, this runs before the answer is taken from FakeMessenger, standing in for events
    // handled while the box is open.
    std::function<void()> whileOpen;
    int ShowAppMessage(const QString& caption, const QString& text, MsgKind kind,
                       MsgButtons buttons, int helpContext = 0) override {
        if (whileOpen)
            whileOpen();
        return FakeMessenger::ShowAppMessage(caption, text, kind, buttons, helpContext);
    }
};
} // namespace

// A message arriving while "Delete confirmation" is open reloads the list with the Inbox; OK then
// deletes the messages that were chosen, not the Inbox messages now standing at their rows.
TEST(MessageListAskFirst, DeleteConfirmedAfterTheListChangedDeletesWhatWasChosen) {
    // Builds its own folder, messenger and list instead of using MessageListTest.
    TempProgramFolder folder{false};
    for (const QString& dir : {Inbox, Deleted})
        QDir().mkpath(dir);
    MessengerWithEvent messenger;
    MessageList list{QStringLiteral("dat"), messenger, [](const QString&) { return QString(); }};
    for (int n = 1; n <= 3; ++n)
        PutMessage(Inbox, n, QStringLiteral("11%1").arg(n), at(n));
    PutMessage(Deleted, 8, QStringLiteral("888"), at(8));
    PutMessage(Deleted, 9, QStringLiteral("999"), at(9));
    list.LoadMessageList(Deleted);
    // While the box is open a new Inbox message arrives and the list reloads with Inbox, so rows 0
    // and 1 now hold Inbox messages.
    messenger.whileOpen = [&] {
        PutMessage(Inbox, 4, QStringLiteral("444"), at(4));
        list.LoadMessageList(Inbox);
    };
    list.DeleteSelectedMessages({0, 1}, QStringLiteral("Deleted Items"));

    ASSERT_EQ(messenger.shown.size(), 1);
    EXPECT_EQ(messenger.shown[0].caption, QStringLiteral("Delete confirmation"));
    // All four Inbox messages keep both their files.
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(Exists(Inbox + MessageFileName(n) + UnreadExtension)) << n;
        EXPECT_TRUE(Exists(Inbox + MessageFileName(n) + QStringLiteral(".wav"))) << n;
    }
    // The chosen Deleted messages 8 and 9 are purged.
    EXPECT_FALSE(Exists(Deleted + QStringLiteral("00000008.cxn")));
    EXPECT_FALSE(Exists(Deleted + QStringLiteral("00000009.wav")));
    EXPECT_EQ(list.count(), 4) << "the Inbox is still listed whole";
}
