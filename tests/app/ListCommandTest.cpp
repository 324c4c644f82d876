/*
 * Tests the list command against a throwaway dat folder whose treeview.txt names Inbox, its Work
 * subfolder and Deleted Items. Messages are planted with put. The tests check the tab-separated
 * listing, lookup of a folder by name or by path, and the exit statuses and complaints for
 * anything that cannot be listed.
 */
#include "app/ListCommand.h"

#include "messages/store/CallData.h"
#include "messages/store/CallTime.h"
#include "messages/store/SpeechMark.h"
#include "phonebook/store/PhonebookEntry.h"
#include "phonebook/store/PhonebookStore.h"
#include "support/FakeMessenger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class ListCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        QDir().mkpath(dat(QStringLiteral("calls/inbox/Work")));
        QDir().mkpath(dat(QStringLiteral("calls/deleted items")));
        QDir().mkpath(dat(QStringLiteral("phonebook")));
        QFile tree(dat(QStringLiteral("treeview.txt")));
        ASSERT_TRUE(tree.open(QIODevice::WriteOnly));
        // Tab depth gives the nesting: Work sits under Inbox, which sits under Calls, and
        // Phonebook is a top-level entry.
        tree.write("Calls\r\n\tInbox\r\n\t\tWork\r\n\tDeleted Items\r\nPhonebook\r\n");
    }
    // With no argument this returns the dat folder itself; otherwise rel is appended after a
    // slash, so folder arguments to put must end in a slash before the message file name is added.
    QString dat(const QString& rel = {}) const {
        return Root.filePath(QStringLiteral("dat")) +
               (rel.isEmpty() ? QString() : QLatin1Char('/') + rel);
    }
    void put(const QString& folder, qint32 number, const QString& caller, const QDateTime& when,
             const QString& extension, qint64 wavSeconds) {
        Call_Info_Type info;
        info.MsgNumber = number;
        info.Caller.FullNumber = caller;
        info.CallTime = CallTime::fromDateTime(when);
        ASSERT_TRUE(WriteInfoFile(dat(folder), info, extension));
        QFile wav(dat(folder) + MessageFileName(number) + QStringLiteral(".wav"));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        // The sound file is a 44-byte header plus 12000 bytes a second, so 12 seconds gives 144044
        // bytes; the listing's seconds column is expected to read back wavSeconds.
        ASSERT_TRUE(wav.resize(44 + wavSeconds * 12000));
    }

    QTemporaryDir Root;
};
} // namespace

TEST_F(ListCommandTest, ListsAFolderAsTabSeparatedLines) {
    FakeMessenger messenger;
    PhonebookStore phonebook(dat(QStringLiteral("phonebook")), messenger);
    // This entry's number equals message 42's caller, so that row's name column shows the first
    // and last names joined.
    Phonebook_Entry_Type(phonebook, QStringLiteral("Anna"), QString(), QString(),
                         QStringLiteral("0312345678"), QStringLiteral("Smith"));
    const QString inbox = QStringLiteral("calls/inbox/");
    put(inbox, 42, QStringLiteral("0312345678"), QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7)),
        UnreadExtension, 12);
    put(inbox, 7, QStringLiteral("0299999999"), QDateTime(QDate(2026, 3, 1), QTime(23, 0)),
        ReadExtension, 65);
    // Marks message 7 as not speech; the listing shows the reason in the heard column.
    ASSERT_TRUE(SpeechMark::write(dat(inbox) + QStringLiteral("00000007"),
                                  QStringLiteral("fax or modem answer tone")));
    put(QStringLiteral("calls/inbox/Work/"), 9, QStringLiteral("0311111111"),
        QDateTime(QDate(2026, 3, 3), QTime(12, 0)), UnreadExtension, 3);

    const ListCommand::Answer inboxList = ListCommand::run({}, dat());
    EXPECT_EQ(inboxList.exitStatus, 0) << inboxList.err.toStdString();
    // Rows are in call-time order, so message 7 from the evening before comes ahead of 42; the
    // unread column follows the info file's extension.
    EXPECT_EQ(inboxList.out.toStdString(),
              "number\tdate\tcaller\tname\tseconds\tunread\tspeech\theard\n"
              "7\t2026-03-01T23:00:00\t0299999999\t\t65\tno\tno\tfax or modem answer tone\n"
              "42\t2026-03-02T09:05:07\t0312345678\tAnna Smith\t12\tyes\tyes\t\n");

    // The folder is found by its name in any letter case and also by its path under Calls.
    for (const QStringList& args : {QStringList{QStringLiteral("--folder"), QStringLiteral("work")},
                                    QStringList{QStringLiteral("--folder=Inbox/Work")}}) {
        const ListCommand::Answer work = ListCommand::run(args, dat());
        EXPECT_EQ(work.exitStatus, 0);
        EXPECT_EQ(work.out.split(QLatin1Char('\n')).value(1),
                  QStringLiteral("9\t2026-03-03T12:00:00\t0311111111\t\t3\tyes\tyes\t"));
    }
    const ListCommand::Answer deleted =
        ListCommand::run({QStringLiteral("--folder"), QStringLiteral("Deleted Items")}, dat());
    EXPECT_EQ(deleted.exitStatus, 0);
    EXPECT_EQ(deleted.out.count(QLatin1Char('\n')), 1); // the header alone
}

TEST_F(ListCommandTest, RefusesWhatItCannotList) {
    const struct {
        QStringList args;
        QString datDir;
        int status;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--folder"), QStringLiteral("Nowhere")}, dat(), 1, "no message folder"},
        {{QStringLiteral("--folder"), QStringLiteral("phonebook")}, dat(), 1, "no message folder"},
        {{QStringLiteral("--bogus")}, dat(), 2, "unexpected argument '--bogus'"},
        {{}, Root.filePath(QStringLiteral("missing/dat")), 1, "no message store"},
    };
    // Every refusal, whether a usage mistake (status 2) or a missing folder or store (status 1),
    // must leave standard output empty.
    for (const auto& c : cases) {
        const ListCommand::Answer a = ListCommand::run(c.args, c.datDir);
        EXPECT_EQ(a.exitStatus, c.status) << c.says;
        EXPECT_TRUE(a.err.contains(QLatin1String(c.says))) << a.err.toStdString();
        EXPECT_TRUE(a.out.isEmpty());
    }
}
