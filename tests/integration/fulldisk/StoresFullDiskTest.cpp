/*
 * Integration tests that run the stores on a small disk, fill it, and check that refused writes
 * change neither the files nor what the program holds in memory. Each test first saves a good
 * state while there is room and captures the file's bytes with bytesOf. It then calls disk.fill(),
 * tries changes that must fail, and compares the file and the read-back values with that state. It
 * also checks the captions the FakeMessenger received and the lines the TestLog counted. The
 * fixture's disk, log and messenger are made fresh for every test, and SetUp applies
 * NIRVO_REQUIRE_SMALL_DISK to the disk first.
 */
#include "core/AppMessage.h"
#include "messages/store/FolderStore.h"
#include "phonebook/store/PhonebookEntry.h"
#include "phonebook/store/PhonebookStore.h"
#include "platform/credentials/FileCredentialStore.h"
#include "platform/registry/HiveRegistry.h"
#include "settings/SettingsSaveReport.h"
#include "shell/startup/ProgramFolders.h"
#include "support/FakeMessenger.h"
#include "support/SmallDisk.h"
#include "support/TestLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// Each store on a disk that is really full: the bytes it had stay as they were, and whoever
// changed it hears that the change was not kept.
namespace {

const QString UserKey = QStringLiteral("Software\\Nirvo\\User");
// The C library's text for ENOSPC in the local encoding; most checks look for it inside an error
// message rather than matching the whole wording.
const QString NoSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened yields the marker "(unreadable)", so a file that vanished does
    // not match the readable bytes captured earlier.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Keeps only the captions, in the order shown, so a test checks both how many boxes appeared and
// which ones.
QStringList captions(const FakeMessenger& messenger) {
    QStringList out;
    for (const auto& shown : messenger.shown)
        out.append(shown.caption);
    return out;
}

class StoresOnAFullDisk : public testing::Test {
protected:
    void SetUp() override { NIRVO_REQUIRE_SMALL_DISK(disk); }

    SmallDisk disk;
    TestLog log;
    FakeMessenger messenger;
};

TEST_F(StoresOnAFullDisk, TheSettingsHiveKeepsItsBytesAndItsValuesAndTheUserIsToldOnce) {
    const QString path = disk.path(QStringLiteral("nirvo/registry.reg"));
    HiveRegistry hive(path);
    ASSERT_TRUE(hive.load());
    SettingsSaveReport report(hive, messenger);
    ASSERT_TRUE(hive.openKey(UserKey, true));
    ASSERT_TRUE(hive.writeString(UserKey, QStringLiteral("User_ID"), QStringLiteral("4711")));
    // Captured after User_ID was saved, so the refused writes below must leave the stored 4711 in
    // place.
    const QByteArray before = bytesOf(path);

    disk.fill();
    // A dialog's OK stores many values at once; each is refused.
    for (const char* name : {"First_Name", "Last_Name", "Internet_Area_Code"})
        EXPECT_FALSE(hive.writeString(UserKey, QLatin1String(name), QStringLiteral("x")));
    // Overwriting a value that already exists is refused as well, not only adding new names.
    EXPECT_FALSE(hive.writeString(UserKey, QStringLiteral("User_ID"), QStringLiteral("0")));
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(hive.readString(UserKey, QStringLiteral("User_ID")), QStringLiteral("4711"))
        << "memory never claims what the disk does not hold";
    // A refused new value is not held in memory either, so First_Name reads back as absent.
    EXPECT_FALSE(hive.readString(UserKey, QStringLiteral("First_Name")).has_value());
    EXPECT_TRUE(hive.lastWriteError().contains(NoSpace)) << hive.lastWriteError().toStdString();

    // One line for the whole run of refusals; the box waits for the event loop.
    EXPECT_EQ(log.count(QStringLiteral("The settings file ")), 1);
    EXPECT_TRUE(messenger.shown.isEmpty());
    QCoreApplication::processEvents();
    // Three refusals in a row still give exactly one box.
    ASSERT_EQ(captions(messenger), QStringList{QStringLiteral("Configuration Error")});
    EXPECT_TRUE(messenger.shown[0].text.contains(NoSpace));

    // Refused again later for the same reason: logged again, but no second box this run.
    EXPECT_FALSE(hive.writeString(UserKey, QStringLiteral("Last_Name"), QStringLiteral("y")));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count(QStringLiteral("The settings file ")), 2);
    EXPECT_EQ(messenger.shown.size(), 1);

    // Room again: the change is kept and the file read back holds it.
    disk.release();
    EXPECT_TRUE(hive.writeString(UserKey, QStringLiteral("Last_Name"), QStringLiteral("y")));
    // A second object loads the file from scratch, so this reads what the disk holds, not the
    // first object's memory.
    HiveRegistry again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.readString(UserKey, QStringLiteral("User_ID")), QStringLiteral("4711"));
    EXPECT_EQ(again.readString(UserKey, QStringLiteral("Last_Name")), QStringLiteral("y"));
}

TEST_F(StoresOnAFullDisk, APhonebookEntryKeepsItsFileAndTheUserIsTold) {
    PhonebookStore store(disk.path(QStringLiteral("phonebook")), messenger);
    Phonebook_Entry_Type entry;
    entry.HomeNumber = QStringLiteral("0525551234");
    entry.FirstName = QStringLiteral("Ann");
    ASSERT_TRUE(store.Save(entry));
    const QString path = store.entryPath(entry.HomeNumber);
    const QByteArray before = bytesOf(path);
    // The entry file has a fixed size, so a later short write would also show up as a byte
    // difference.
    ASSERT_EQ(before.size(), Phonebook_Entry_Type::FileSize);

    disk.fill();
    entry.FirstName = QStringLiteral("Bea");
    EXPECT_FALSE(store.Save(entry));
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(captions(messenger), QStringList{QStringLiteral("Phonebook error")});
    EXPECT_EQ(store.LookupName(entry.HomeNumber).trimmed(), QStringLiteral("Ann"))
        << "the name shown is the one on disk";
    // The log names the file in its relative, backslash form followed by the ENOSPC text, exactly
    // once.
    EXPECT_EQ(
        log.count(QStringLiteral("Could not write dat\\phonebook\\0525551234.phn: ") + NoSpace), 1);
    // Hidden files are listed too, so no temporary file may be left beside the entry.
    EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("0525551234.phn")});
}

TEST_F(StoresOnAFullDisk, TheFolderTreeKeepsItsFileAndAFolderItCannotListIsNotMade) {
    const QString dat = disk.path(QStringLiteral("dat"));
    FolderStore store(dat, messenger);
    ASSERT_TRUE(store.Start());
    FolderNode* calls = store.tree().top();
    ASSERT_TRUE(calls);
    FolderNode* work = store.CreateFolder(calls, QStringLiteral("work"));
    ASSERT_TRUE(work);
    const QByteArray before = bytesOf(store.treeFilePath());
    const QString workDir = store.NodeDirectory(work);

    disk.fill();
    // A refused create returns nullptr; its directory must not exist either.
    EXPECT_EQ(store.CreateFolder(calls, QStringLiteral("home")), nullptr);
    EXPECT_FALSE(store.RenameFolder(work, QStringLiteral("job")));
    EXPECT_EQ(bytesOf(store.treeFilePath()), before);
    // The in-memory tree, written as text, equals the unchanged file, so neither refused change
    // stayed in memory.
    EXPECT_EQ(store.tree().toText(), before) << "the tree shows what the file holds";
    EXPECT_FALSE(QFileInfo::exists(store.callsDir() + QStringLiteral("home")));
    // workDir was taken before the rename attempt; that it is still a directory shows the move on
    // disk was undone.
    EXPECT_TRUE(QFileInfo(workDir).isDir()) << "the renamed folder got its name back";
    // One box for each refused operation: the create and the rename.
    EXPECT_EQ(captions(messenger),
              (QStringList{QStringLiteral("Folder error"), QStringLiteral("Folder error")}));
    EXPECT_TRUE(messenger.shown[0].text.contains(NoSpace));

    // A start on a full disk with no tree file yet says why the tree is not kept.
    FolderStore fresh(disk.path(QStringLiteral("other")), messenger);
    QString error;
    // With no tree file yet, Start fails and gives the reason through its optional error argument.
    EXPECT_FALSE(fresh.Start(&error));
    EXPECT_TRUE(error.contains(NoSpace)) << error.toStdString();
}

TEST_F(StoresOnAFullDisk, TheCredentialsFileKeepsThePasswordItHad) {
    FileCredentialStore store(disk.path(QStringLiteral("ppp")));
    ASSERT_TRUE(store.store(QStringLiteral("ISP"), {QStringLiteral("joe"), QStringLiteral("old")}));
    const QByteArray before = bytesOf(store.filePath());

    disk.fill();
    EXPECT_FALSE(
        store.store(QStringLiteral("ISP"), {QStringLiteral("joe"), QStringLiteral("new")}));
    EXPECT_EQ(bytesOf(store.filePath()), before);
    const auto read = store.read(QStringLiteral("ISP"));
    ASSERT_TRUE(read.has_value());
    // The stored password is still the one saved before the disk filled.
    EXPECT_EQ(read->password, QStringLiteral("old"));
}

// The first start of an installed program copies the shipped data into the user's folder; on a
// full disk it stops with the reason and copies no half file, and the next start finishes it.
TEST_F(StoresOnAFullDisk, SeedingTheDataFolderStopsWithTheReasonAndFinishesLater) {
    // The install folder is on the ordinary temporary disk, so only the copy's destination runs
    // out of room.
    QTemporaryDir install;
    const QString seed = install.filePath(QStringLiteral("usr/share/nirvo/dat"));
    ASSERT_TRUE(QDir().mkpath(install.filePath(QStringLiteral("usr/bin"))));
    ASSERT_TRUE(QDir().mkpath(seed + QStringLiteral("/rings")));
    const QByteArray ini = "[Server IP]\nIP1=127\n";
    const QByteArray ring(40000, 'r');
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("/Nirvo.ini"), ini},
                                      std::pair{QStringLiteral("/rings/Chime.wav"), ring}}) {
        QFile file(seed + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QProcessEnvironment env;
    // HOME points into the small disk, so the work folder that the data is copied into lies on it.
    env.insert(QStringLiteral("HOME"), disk.path(QStringLiteral("home")));
    const ProgramFolders folders =
        ProgramFolders::locate(install.filePath(QStringLiteral("usr/bin")), env);
    ASSERT_TRUE(folders.installed());
    const QString dat = folders.workDir() + QStringLiteral("/dat");

    disk.fill(8192);
    QString error;
    EXPECT_FALSE(folders.prepare(&error));
    EXPECT_EQ(error, QStringLiteral("cannot write %1: %2")
                         .arg(dat + QStringLiteral("/rings/Chime.wav"), NoSpace));
    // The copy that failed leaves no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(dat + QStringLiteral("/rings/Chime.wav")));

    disk.release();
    // The same folders object, run again with room, copies the rest, and both files match the
    // shipped bytes exactly.
    EXPECT_TRUE(folders.prepare(&error)) << error.toStdString();
    EXPECT_EQ(bytesOf(dat + QStringLiteral("/Nirvo.ini")), ini);
    EXPECT_EQ(bytesOf(dat + QStringLiteral("/rings/Chime.wav")), ring);
}

} // namespace
