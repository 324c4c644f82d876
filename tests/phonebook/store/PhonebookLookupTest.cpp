/*
 * Tests how PhonebookStore answers name lookups: exact matching of numbers, refusal of numbers
 * unfit to name a file, how often entry files are read, and answers staying current across saves,
 * erases and forgetNames. Each test writes entry files under dat/phonebook in a temporary program
 * folder, asks the store directly or through lookupFunction(), and checks both the names returned
 * and the fake messenger's reports. Entry files are built with empty second number and e-mail,
 * since only the names matter to a lookup.
 */
#include "phonebook/PhonebookTestFiles.h"
#include "phonebook/store/PhonebookEntry.h"
#include "phonebook/store/PhonebookStore.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"

#include <QFile>

#include <functional>
#include <gtest/gtest.h>

namespace {

const QString Folder = QStringLiteral("dat/phonebook");

class PhonebookLookupTest : public ::testing::Test {
protected:
    TempProgramFolder Program{false};
    FakeMessenger Messenger;
    PhonebookStore Store{Folder, Messenger};

    void putEntry(const QString& number, const QByteArray& first, const QByteArray& last) {
        Program.writeFile(Folder + QLatin1Char('/') + number + QStringLiteral(".phn"),
                          entryFileBytes(first, last, "", ""));
    }
};

TEST_F(PhonebookLookupTest, MatchIsExactCharacterForCharacter) {
    putEntry(QStringLiteral("0525551234"), "John", "Smith");
    putEntry(QStringLiteral("0771234"), "", "Lee");
    putEntry(QStringLiteral("1234567890123456"), "Sixteen", "Digits");
    struct Case {
        const char* number;
        const char* name; // empty: no entry
    };
    // No trimming, no folding of leading zeros, no prefix match: only the full number exactly as
    // written finds its entry.
    const Case cases[] = {
        {"0525551234", "John Smith"},
        {"0771234", " Lee"},
        {"525551234", ""},
        {"00525551234", ""},
        {"0525551234 ", ""},
        {" 0525551234", ""},
        {"052555123", ""},
        {"05255512345", ""},
        {"", ""},
    };
    // Copied into a std::function once and used for every case.
    const std::function<QString(const QString&)> lookup = Store.lookupFunction();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(lookup(QLatin1String(c.number)), QLatin1String(c.name));
    }
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

TEST_F(PhonebookLookupTest, UnsafeNumbersHaveNoEntryAndTouchNoFile) {
    // Files a careless lookup or save would reach from inside dat/phonebook.
    Program.writeFile(QStringLiteral("dat/x.phn"), entryFileBytes("Outside", "Folder", "", ""));
    Program.writeFile(QStringLiteral("dat/phonebook/...phn"), entryFileBytes("Dots", "", "", ""));
    Program.writeFile(QStringLiteral("dat/phonebook/a.phn"), entryFileBytes("A", "", "", ""));
    // Every file under the program folder, to show nothing was written, removed or changed.
    const QMap<QString, QByteArray> before = snapshotFiles(Program.programDir());

    // Path parts, separators, control characters, a NUL and a non-ASCII character; each must be
    // refused before any path is built.
    const QString cases[] = {
        QStringLiteral("../x"),        QStringLiteral(".."),
        QStringLiteral("."),           QStringLiteral("..\\x"),
        QStringLiteral("a/../a"),      QStringLiteral("/tmp/x"),
        QStringLiteral("1..2"),        QStringLiteral("12\n34"),
        QStringLiteral("12\t34"),      QString(QChar(0)) + QStringLiteral("1"),
        QString::fromUtf8("12\u4e2d"),
    };
    for (const QString& number : cases) {
        SCOPED_TRACE(number.toStdString());
        EXPECT_FALSE(PhonebookStore::isStorableNumber(number));
        EXPECT_TRUE(Store.entryPath(number).isEmpty());
        EXPECT_FALSE(Store.hasEntry(number));
        EXPECT_EQ(Store.LookupName(number), QString());

        // Saving such a number is refused and reported; loading it finds nothing.
        Messenger.shown.clear();
        Phonebook_Entry_Type entry;
        entry.HomeNumber = number;
        entry.FirstName = QStringLiteral("Evil");
        // Save reports a Phonebook error, Load reports Can not open phonebook, and Erase fails
        // without a report: two messages per number.
        EXPECT_FALSE(Store.Save(entry));
        EXPECT_FALSE(Store.Load(entry));
        EXPECT_FALSE(Store.Erase(number));
        ASSERT_EQ(Messenger.shown.size(), 2);
        EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Phonebook error"));
        EXPECT_EQ(Messenger.shown[1].caption, QStringLiteral("Can not open phonebook"));
    }
    // Not one file read across all cases, although a.phn and ...phn exist in the folder.
    EXPECT_EQ(Store.fileReads(), 0);
    EXPECT_EQ(snapshotFiles(Program.programDir()), before);
}

TEST_F(PhonebookLookupTest, EachEntryFileIsReadAtMostOnce) {
    // Entries 1000 to 1019; 1020 to 1039 have no file.
    for (int i = 0; i < 20; ++i)
        putEntry(QString::number(1000 + i), "N" + QByteArray::number(i), "L");
    // A message list: every caller many times over, and numbers without entries in between.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 40; ++i) {
            const QString name = Store.LookupName(QString::number(1000 + i));
            if (i < 20)
                EXPECT_EQ(name, QStringLiteral("N%1 L").arg(i));
            else
                EXPECT_TRUE(name.isEmpty());
        }
    }
    // 20 reads for 200 lookups: each existing file once, and numbers without a file cost none.
    EXPECT_EQ(Store.fileReads(), 20);
}

TEST_F(PhonebookLookupTest, SavingAndErasingKeepLookupsTrue) {
    putEntry(QStringLiteral("555"), "Old", "Name");
    EXPECT_EQ(Store.LookupName(QStringLiteral("555")), QStringLiteral("Old Name"));
    EXPECT_EQ(Store.LookupName(QStringLiteral("666")), QString());

    // Saving through the constructor updates the name the store answers with at once.
    Phonebook_Entry_Type renamed(Store, QStringLiteral("New"), QString(), QString(),
                                 QStringLiteral("555"), QStringLiteral("Name"));
    EXPECT_EQ(Store.LookupName(QStringLiteral("555")), QStringLiteral("New Name"));

    // An entry added for a number looked up before is found from then on.
    Phonebook_Entry_Type added(Store, QStringLiteral("Later"), QString(), QString(),
                               QStringLiteral("666"), QString());
    // 666 was answered empty before; the save replaced that answer.
    EXPECT_EQ(Store.LookupName(QStringLiteral("666")), QStringLiteral("Later "));

    // Erase drops the name along with the file.
    renamed.Erase(Store);
    EXPECT_EQ(Store.LookupName(QStringLiteral("555")), QString());

    // A file changed behind the store's back is seen again once the names are forgotten (the
    // phonebook list does this when it reloads).
    putEntry(QStringLiteral("555"), "Back", "Again");
    // Still empty: the store keeps its earlier answer for 555 until forgetNames.
    EXPECT_EQ(Store.LookupName(QStringLiteral("555")), QString());
    Store.forgetNames();
    EXPECT_EQ(Store.LookupName(QStringLiteral("555")), QStringLiteral("Back Again"));
}

TEST_F(PhonebookLookupTest, UnreadableEntryIsNamedBySpaceAndReportedOnce) {
    ASSERT_TRUE(makeUnreadableFile(QStringLiteral("dat/phonebook/99.phn")));
    // A folder of that name is no entry at all.
    QDir().mkpath(QStringLiteral("dat/phonebook/98.phn"));
    // Gives no name and no report.
    EXPECT_EQ(Store.LookupName(QStringLiteral("98")), QString());
    // An unreadable file still counts as an entry; its empty fields make the full name a single
    // space.
    EXPECT_EQ(Store.LookupName(QStringLiteral("99")), QStringLiteral(" "));
    EXPECT_EQ(Store.LookupName(QStringLiteral("99")), QStringLiteral(" "));
    // Two lookups of 99, one report: the failed read is not retried.
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Can not open phonebook"));
}

} // namespace

namespace {

// Entry files written by other programs may carry the suffix in capitals: they are listed, read,
// rewritten and deleted under their own name, and never listed twice.
TEST_F(PhonebookLookupTest, SuffixMatchesWhateverItsCase) {
    Program.writeFile(Folder + QStringLiteral("/0311111.PHN"),
                      entryFileBytes("Upper", "Case", "", ""));
    Program.writeFile(Folder + QStringLiteral("/0322222.Phn"), entryFileBytes("Mixed", "", "", ""));
    // 0333333 gets files under both suffixes; it is listed once, and its name comes from the
    // lowercase .phn file.
    Program.writeFile(Folder + QStringLiteral("/0333333.PHN"),
                      entryFileBytes("Shadowed", "", "", ""));
    putEntry(QStringLiteral("0333333"), "Usual", "Suffix");

    QStringList numbers = Store.listNumbers();
    numbers.sort();
    EXPECT_EQ(numbers, QStringList({QStringLiteral("0311111"), QStringLiteral("0322222"),
                                    QStringLiteral("0333333")}));
    const std::function<QString(const QString&)> lookup = Store.lookupFunction();
    EXPECT_EQ(lookup(QStringLiteral("0311111")), QStringLiteral("Upper Case"));
    EXPECT_EQ(lookup(QStringLiteral("0333333")), QStringLiteral("Usual Suffix"));

    // Loads the capital-suffix file by number alone.
    Phonebook_Entry_Type entry(Store, QStringLiteral("0311111"));
    entry.FirstName = QStringLiteral("Renamed");
    ASSERT_TRUE(Store.Save(entry));
    // Save rewrites 0311111.PHN in place rather than adding a lowercase twin.
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("/0311111.PHN")));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("/0311111.phn")));

    // Erase finds 0322222.Phn under its mixed-case suffix.
    EXPECT_TRUE(Store.Erase(QStringLiteral("0322222")));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("/0322222.Phn")));
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

} // namespace
