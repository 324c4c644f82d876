/*
 * Tests FolderExport: run copies every message of one folder under dat/calls into a destination
 * folder, names each sound after its caller and call time, and writes an index.csv;
 * folderDirectory turns a user's folder name into a directory; csvField quotes index fields. The
 * fixture builds a fresh temporary dat tree for each test and points the request at Inbox. Each
 * test places stored messages with PutMessage, runs the export, and then checks the names written,
 * the exact index text and how many files the destination holds. Pre-existing files and failures
 * are set up on disk before the run, so the test can see what the export leaves behind.
 */
#include "messages/export/FolderExport.h"
#include "ExportFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ExportFixture;

namespace {
// Each test gets a new QTemporaryDir, so runs never see each other's files; the destination
// "backup" is not created here, and the export has to make it.
class FolderExportTest : public ::testing::Test {
protected:
    FolderExportTest() {
        Dat = Dir.path() + QStringLiteral("/dat");
        Inbox = Dat + QStringLiteral("/calls/inbox/");
        QDir().mkpath(Inbox);
        // Deleted Items must exist on disk for the folder-name cases that resolve it.
        QDir().mkpath(Dat + QStringLiteral("/calls/deleted items"));
        Dest = Dir.path() + QStringLiteral("/backup");
        Request.datDir = Dat;
        Request.folder = QStringLiteral("Inbox");
        Request.destination = Dest;
        // Only one number has a name. That name holds a comma, so the index has to quote it and
        // the file name has to drop it ("Jane_Doe_Jr"); every other number falls back to its
        // digits or "unknown".
        Request.lookup = [](const QString& number) {
            return number == QLatin1String("0301234567") ? QStringLiteral("Jane Doe, Jr.")
                                                         : QString();
        };
    }
    // An index that cannot be opened reads as an empty string, so a missing index fails an
    // equality check instead of crashing.
    QString readIndex() const {
        QFile f(Dest + QStringLiteral("/index.csv"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Hidden files are listed too, so a leftover temporary file would change the counts below.
    QStringList destFiles() const {
        return QDir(Dest).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir Dir;
    QString Dat, Inbox, Dest;
    FolderExport::Request Request;
    // Half a second at 6000 Hz is 3000 samples, which the index shows as 0.50 seconds.
    std::vector<short> Tone = TestSamples(6000, 0.5);
};
} // namespace

// Messages are stored out of order. The export writes them by call time: 5 (the day before), then
// 3, 4 and 12. Names carry only the minute, so 3 and 4 clash at 0930 and the later one takes "_2".
TEST_F(FolderExportTest, WritesEveryMessageAndAnIndexInCallOrder) {
    const QDateTime morning(QDate(2026, 12, 14), QTime(9, 30, 5));
    PutMessage(Inbox, 12, QStringLiteral("0301234567"), morning.addSecs(3600), Tone, ReadExtension);
    PutMessage(Inbox, 3, QStringLiteral("0301234567"), morning, Tone);
    PutMessage(Inbox, 4, QStringLiteral("0301234567"), morning.addSecs(20), Tone);
    // With no number and no name, the sound is named "unknown", and the caller and name columns
    // stay empty; 2.0 s shows as 2.00.
    PutMessage(Inbox, 5, QString(), morning.addSecs(-86400), TestSamples(6000, 2.0));
    // A file the user keeps there is never replaced: the message takes the next name.
    QDir().mkpath(Dest);
    // This file holds the name message 12 would take at 10:30, so message 12 must become
    // "_1030_2".
    QFile mine(Dest + QStringLiteral("/Jane_Doe_Jr_2026-12-14_1030.wav"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();

    const FolderExport::Result result = FolderExport::run(Request);
    ASSERT_TRUE(result.ok) << result.errors.join('\n').toStdString();
    EXPECT_EQ(result.written, (QStringList{QStringLiteral("unknown_2026-12-13_0930.wav"),
                                           QStringLiteral("Jane_Doe_Jr_2026-12-14_0930.wav"),
                                           QStringLiteral("Jane_Doe_Jr_2026-12-14_0930_2.wav"),
                                           QStringLiteral("Jane_Doe_Jr_2026-12-14_1030_2.wav")}));
    // Rows end in CRLF. A field is quoted only when it contains a comma. The last column is 1 for
    // the default unread extension and 0 for message 12, which was stored with ReadExtension.
    EXPECT_EQ(readIndex(),
              QStringLiteral("file,message,date,caller,name,seconds,unread\r\n"
                             "unknown_2026-12-13_0930.wav,5,2026-12-13 09:30:05,,,2.00,1\r\n"
                             "Jane_Doe_Jr_2026-12-14_0930.wav,3,2026-12-14 09:30:05,0301234567,"
                             "\"Jane Doe, Jr.\",0.50,1\r\n"
                             "Jane_Doe_Jr_2026-12-14_0930_2.wav,4,2026-12-14 09:30:25,0301234567,"
                             "\"Jane Doe, Jr.\",0.50,1\r\n"
                             "Jane_Doe_Jr_2026-12-14_1030_2.wav,12,2026-12-14 10:30:05,0301234567,"
                             "\"Jane Doe, Jr.\",0.50,0\r\n"));
    // A WAV export of a 16-bit source must give back the very samples stored.
    EXPECT_EQ(Decode(Dest + QStringLiteral("/Jane_Doe_Jr_2026-12-14_0930_2.wav")).samples, Tone);
    QFile kept(mine.fileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
    // The count is 6: four sounds, the user's file and the index.
    EXPECT_EQ(destFiles().size(), 6); // four sounds, the user's file, the index; nothing else

    // Again into the same place: nothing is replaced, the sounds take new names.
    const FolderExport::Result again = FolderExport::run(Request);
    ASSERT_TRUE(again.ok);
    // The first message's name from the first run is now taken, so the second run gives it the
    // next number.
    EXPECT_EQ(again.written.first(), QStringLiteral("unknown_2026-12-13_0930_2.wav"));
    // 6 + 4 new sounds = 10. This holds only if the second index takes the first one's place and
    // does not get a new name.
    EXPECT_EQ(destFiles().size(), 10);
}

// Names match without regard to case. "Calls" means the calls root, a path may start with calls/
// and use either slash, and a bare name is searched through the whole tree. A name that more than
// one folder has, or a path that climbs out with "..", is refused.
TEST_F(FolderExportTest, FoldersAreFoundByPathOrByAUniqueName) {
    QDir().mkpath(Dat + QStringLiteral("/calls/inbox/Work"));
    QDir().mkpath(Dat + QStringLiteral("/calls/Family"));
    QDir().mkpath(Dat + QStringLiteral("/calls/Family/Work"));
    QDir().mkpath(Dat + QStringLiteral("/calls/Family/Kids"));
    const struct {
        const char* name;
        const char* dir; // below dat/calls, or nullptr when there is no such folder
    } cases[] = {
        {"Inbox", "inbox/"},
        {"INBOX", "inbox/"},
        {"Deleted Items", "deleted items/"},
        {"Calls", ""},
        {"calls/inbox/work", "inbox/Work/"},
        {"Family\\Work", "Family/Work/"},
        {"Kids", "Family/Kids/"},
        {"Work", nullptr}, // two folders have that name
        {"Nowhere", nullptr},
        {"../calls/inbox", nullptr},
        {"inbox/../../dat", nullptr},
    };
    // Every refusal must also fill in the error text.
    for (const auto& c : cases) {
        QString error;
        const std::optional<QString> dir =
            FolderExport::folderDirectory(Dat, QLatin1String(c.name), &error);
        if (!c.dir) {
            EXPECT_FALSE(dir) << c.name;
            EXPECT_FALSE(error.isEmpty()) << c.name;
            continue;
        }
        ASSERT_TRUE(dir) << c.name << ": " << error.toStdString();
        // cleanPath on both sides, so a trailing slash or a doubled separator does not decide the
        // comparison.
        EXPECT_EQ(QDir::cleanPath(*dir), QDir::cleanPath(Dat + "/calls/" + c.dir)) << c.name;
    }
    // The ambiguity error names each candidate by its path below calls, so the user can repeat the
    // command with one of them.
    QString error;
    FolderExport::folderDirectory(Dat, QStringLiteral("Work"), &error);
    EXPECT_EQ(error, QStringLiteral("more than one folder is named 'Work' (Family/Work, "
                                    "inbox/Work); give its path"));
}

// Message 1 has lost its sound file. The run reports it by file name, sets ok to false and still
// writes message 2.
TEST_F(FolderExportTest, AnUnreadableMessageIsReportedAndTheRestWritten) {
    PutMessage(Inbox, 1, QStringLiteral("111"), QDateTime(QDate(2026, 1, 1), QTime(8, 0)), Tone);
    PutMessage(Inbox, 2, QStringLiteral("222"), QDateTime(QDate(2026, 1, 2), QTime(8, 0)), Tone);
    QFile::remove(Inbox + QStringLiteral("00000001.wav"));

    const FolderExport::Result result = FolderExport::run(Request);
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors[0].contains(QStringLiteral("00000001.wav")));
    EXPECT_EQ(result.written, QStringList{QStringLiteral("222_2026-01-02_0800.wav")});
    // Two CRLFs: the header and the one row for the message that was written.
    EXPECT_EQ(readIndex().count(QStringLiteral("\r\n")), 2);
}

TEST_F(FolderExportTest, ADestinationThatCannotBeWrittenLeavesNothing) {
    PutMessage(Inbox, 1, QStringLiteral("111"), QDateTime(QDate(2026, 1, 1), QTime(8, 0)), Tone);
    // An empty file now sits where the destination folder would be made.
    QFile file(Dest);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FolderExport::Result result = FolderExport::run(Request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errors, QStringList{Dest + QStringLiteral(" is not a folder")});

    // The index cannot take its name (a folder holds it): the sounds written go again.
    QFile::remove(Dest);
    QDir().mkpath(Dest + QStringLiteral("/index.csv"));
    result = FolderExport::run(Request);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.written.isEmpty());
    EXPECT_EQ(destFiles(), QStringList());
}

// A field is quoted only when it contains a comma, a double quote or a newline, and each double
// quote inside is doubled.
TEST(FolderExportCsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
    EXPECT_EQ(FolderExport::csvField(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(FolderExport::csvField(QStringLiteral("a,b")), QStringLiteral("\"a,b\""));
    EXPECT_EQ(FolderExport::csvField(QStringLiteral("say \"hi\"")),
              QStringLiteral("\"say \"\"hi\"\"\""));
    EXPECT_EQ(FolderExport::csvField(QStringLiteral("two\nlines")),
              QStringLiteral("\"two\nlines\""));
}
