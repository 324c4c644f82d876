/*
 * Exercises the settings loader over a throw-away program folder, checking where each setting
 * comes from and what makes a start end the program. On a first start, values come from
 * dat/Nirvo.ini, the fake dial-up lists and the port probe; they are written to the registry and
 * copied into the live settings. A later start takes them from the registry and ignores the file's
 * values. A missing, oversized or unreadable file, a corrupt hive or a hive that refuses writes
 * each show one error box and end the program, while a read-only folder still loads.
 */
#include "SettingsLoaderFixture.h"
#include "platform/registry/HiveRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

TEST_F(SettingsLoaderTest, FirstStartTakesEverythingFromTheFileAndStoresIt) {
    // A hive backed by a file, so that whatever the load writes can be read back from disk by a
    // second hive below.
    HiveRegistry hive(Folder.hivePath());
    ASSERT_TRUE(hive.load());
    // With two entries and two devices offered, the first of each is expected to be chosen and
    // stored; the probe answers port 3.
    Dialup.entries = {QStringLiteral("Home ISP"), QStringLiteral("Work ISP")};
    Dialup.devices = {QStringLiteral("COM3"), QStringLiteral("COM4")};
    Prober.port = 3;

    // A successful first start shows no message box at all.
    ASSERT_EQ(load(nullptr, &hive), SettingsLoader::Loaded);
    EXPECT_TRUE(Messenger.shown.isEmpty());

    // Read back from the file, as the next start will.
    HiveRegistry next(Folder.hivePath());
    // The new hive holds nothing in memory beforehand, so any value it finds was put on disk by
    // the load above.
    ASSERT_TRUE(next.load());
    // An empty prefix and an empty area code from the file are stored as a single blank, and the
    // server address is stored as four separate parts.
    const std::pair<const char*, Stored> expected[] = {
        {"SMTP", QStringLiteral("127.0.0.1")},
        {"Ring", QStringLiteral("RING")},
        {"RingType", QStringLiteral("Random")},
        {"Notify", quint32(0)},
        {"Ontop", std::monostate()},
        {"Remove", QStringLiteral("NO")},
        {"Connection", QStringLiteral("Home ISP")},
        {"Device", QStringLiteral("COM3")},
        {"Follow_Me_Dialup", QStringLiteral("72")},
        {"Follow_Me_Hangup", QStringLiteral("73")},
        {"External_Line_Dialup", QStringLiteral(" ")},
        {"Server_Area_Code", QStringLiteral(" ")},
        {"Server_Original_AreaCode", std::monostate()},
        {"Server_Number", QStringLiteral("5550100")},
        {"Server_IP1", QStringLiteral("127")},
        {"Server_IP2", QStringLiteral("0")},
        {"Server_IP3", QStringLiteral("0")},
        {"Server_IP4", QStringLiteral("1")},
    };
    // When a value differs, the streamed text names the setting and describes what was actually
    // stored.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(stored(QString::fromLatin1(name), &next), value)
            << name << " is " << describe(stored(QString::fromLatin1(name), &next));
    // The probed port is stored as an integer under its own Comport key, apart from the other
    // properties.
    EXPECT_EQ(next.readInteger(SettingsKeys::Comport, QStringLiteral("Comport")), 3u);

    // The live settings follow the stored ones, except that a stored blank reads back as an empty
    // string and the four address parts 127, 0, 0 and 1 are joined as 127.0.0.1.
    EXPECT_EQ(Live.SMTP, QStringLiteral("127.0.0.1"));
    // Ring stored as RING reads as true; Remove stored as NO reads as false.
    EXPECT_TRUE(Live.Ring);
    EXPECT_EQ(Live.RingType, QStringLiteral("Random"));
    EXPECT_EQ(Live.Notify, 0);
    EXPECT_FALSE(Live.Ontop);
    EXPECT_FALSE(Live.Remove);
    EXPECT_EQ(Live.Connection, QStringLiteral("Home ISP"));
    EXPECT_EQ(Live.Device, QStringLiteral("COM3"));
    EXPECT_EQ(Live.Follow_Me_Dialup, QStringLiteral("72"));
    EXPECT_EQ(Live.Follow_Me_Hangup, QStringLiteral("73"));
    EXPECT_EQ(Live.External_Line_Dialup, QString());
    EXPECT_EQ(Live.ServerAreaCode, QString());
    EXPECT_EQ(Live.ServerNumber, QStringLiteral("5550100"));
    EXPECT_EQ(Live.ServerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Live.Comport, 3);
    // No area code is stored, so the server number is not long distance.
    EXPECT_FALSE(Loader->longDistance());
    // The list holds the ring files found in the test folder, followed by Random as the last
    // entry.
    EXPECT_EQ(Loader->ringList(),
              (QStringList{QStringLiteral("Beeper.wav"), QStringLiteral("Chime.wav"),
                           QStringLiteral("Classic.wav"), QStringLiteral("Random")}));
    // Both indices point at the stored Connection and Device within the offered lists, here the
    // first of each.
    EXPECT_EQ(Loader->connectionIndex(), 0);
    EXPECT_EQ(Loader->deviceIndex(), 0);
}

TEST_F(SettingsLoaderTest, SecondStartUsesTheStoreNotTheFile) {
    storeEverything();
    // The file now holds different Follow Me codes, area code, number and address; none of them
    // may reach the live settings.
    Folder.writeFile(QStringLiteral("dat/Nirvo.ini"),
                     "[Follow Me]\nDialup=99\nHangup=98\n[Server Number]\nAreacode=07\n"
                     "Number=1111111\n[Server IP]\nIP1=1\nIP2=1\nIP3=1\nIP4=1\n");
    Dialup.entries = {QStringLiteral("ISP")};
    Dialup.devices = {QStringLiteral("COM1"), QStringLiteral("COM2")};
    ASSERT_EQ(load(), SettingsLoader::Loaded);
    EXPECT_TRUE(Messenger.shown.isEmpty());
    // A stored Comport means the probe is never asked.
    EXPECT_EQ(Prober.calls, 0);
    EXPECT_EQ(Live.SMTP, QStringLiteral("10.1.1.1"));
    EXPECT_FALSE(Live.Ring);
    EXPECT_EQ(Live.RingType, QStringLiteral("Chime.wav"));
    EXPECT_EQ(Live.Notify, 1);
    EXPECT_TRUE(Live.Ontop);
    EXPECT_TRUE(Live.Remove);
    EXPECT_EQ(Live.Connection, QStringLiteral("ISP"));
    EXPECT_EQ(Live.Device, QStringLiteral("COM2"));
    // The stored device matches the second of the two offered devices, so its index is 1.
    EXPECT_EQ(Loader->deviceIndex(), 1);
    EXPECT_EQ(Live.Follow_Me_Dialup, QStringLiteral("21"));
    EXPECT_EQ(Live.Follow_Me_Hangup, QStringLiteral("22"));
    EXPECT_EQ(Live.External_Line_Dialup, QStringLiteral("9"));
    EXPECT_EQ(Live.ServerAreaCode, QStringLiteral("04"));
    EXPECT_EQ(Live.ServerNumber, QStringLiteral("7654321"));
    // A stored area code of 04 makes the server number long distance.
    EXPECT_TRUE(Loader->longDistance());
    EXPECT_EQ(Live.ServerAddress, QStringLiteral("10.20.30.40"));
    EXPECT_EQ(Live.Comport, 3);
}

TEST_F(SettingsLoaderTest, MissingConfigurationFileEndsTheProgramEvenWithEverythingStored) {
    storeEverything();
    // Only the file is removed; a full set of stored values does not stand in for it.
    QFile::remove(Folder.dat(QStringLiteral("Nirvo.ini")));
    EXPECT_EQ(load(), SettingsLoader::EndProgram);
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Configuration File wasn't found!"));
    EXPECT_EQ(Messenger.shown[0].text,
              QStringLiteral("Configuration File wasn't found.\r\nContact technical support."));
    EXPECT_EQ(Messenger.shown[0].kind, mkError);
    EXPECT_EQ(Messenger.shown[0].buttons, mbOK);
    // The file check ends the start before the port probe could run.
    EXPECT_EQ(Prober.calls, 0);
}

TEST_F(SettingsLoaderTest, MissingDataFolderEndsTheProgram) {
    ASSERT_TRUE(QDir(Folder.dat()).removeRecursively());
    EXPECT_EQ(load(), SettingsLoader::EndProgram);
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Configuration File wasn't found!"));
    // The loader must not recreate the folder when it is absent.
    EXPECT_FALSE(QFileInfo::exists(Folder.dat())); // nothing was created in its place
}

TEST_F(SettingsLoaderTest, ReadOnlyDataFolderLoadsAndIsNotWritten) {
    // The folder's listing is taken before the load and compared after it, so any file the load
    // creates or removes is caught.
    const QStringList before =
        QDir(Folder.dat()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Write permission is removed only around the load and given back before any assertion, so a
    // failing check cannot leave a folder that the cleanup is unable to delete.
    QFile::setPermissions(Folder.dat(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    const auto outcome = load();
    QFile::setPermissions(Folder.dat(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(outcome, SettingsLoader::Loaded);
    EXPECT_TRUE(Messenger.shown.isEmpty());
    EXPECT_EQ(QDir(Folder.dat()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Values still come from the file even though nothing could be written.
    EXPECT_EQ(Live.ServerAddress, QStringLiteral("127.0.0.1"));
}

TEST_F(SettingsLoaderTest, CorruptStoreIsReportedAndEndsTheProgram) {
    const QByteArray garbage = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\S]\n"
                               "\"Ring\"=RING\n";
    {
        QDir().mkpath(QFileInfo(Folder.hivePath()).absolutePath());
        // The inner block closes the file, so its whole contents are on disk before the hive reads
        // them.
        QFile f(Folder.hivePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    HiveRegistry hive(Folder.hivePath());
    // The hive reports its own parse failure, and the loader is still handed that hive.
    EXPECT_FALSE(hive.load());
    EXPECT_EQ(load(nullptr, &hive), SettingsLoader::EndProgram);
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Configuration Error"));
    EXPECT_TRUE(Messenger.shown[0].text.contains(Folder.hivePath()));
    EXPECT_TRUE(Messenger.shown[0].text.contains(QStringLiteral("line 4")));
    EXPECT_EQ(Messenger.shown[0].kind, mkError);
    // The corrupt file must be left byte for byte as it was, not overwritten with fresh values.
    QFile f(Folder.hivePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

TEST_F(SettingsLoaderTest, StoreThatCannotTakeTheFirstKeyEndsTheProgram) {
    HiveRegistry hive(Folder.hivePath()); // never loaded: refuses every change
    EXPECT_EQ(load(nullptr, &hive), SettingsLoader::EndProgram);
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Configuration Error"));
    // When the first write is refused, no hive file is created on disk.
    EXPECT_FALSE(QFile::exists(Folder.hivePath()));
}

TEST_F(SettingsLoaderTest, ConfigurationFileWithGarbageLinesStillGivesItsValues) {
    // The text mixes garbage before any section, mixed-case section and key names, blanks around
    // keys and values, lines without =, control bytes and an unclosed section header; each must be
    // skipped or tolerated.
    Folder.writeFile(QStringLiteral("dat/Nirvo.ini"), "garbage before any section\r\n"
                                                      "[follow me]\r\n"
                                                      "  DIALUP =  *72  \r\n"
                                                      "this is not a key\r\n"
                                                      "Hangup=*73\r\n"
                                                      "\x01\x02\x03\r\n"
                                                      "[Server Number]\r\n"
                                                      "Number= 5551234\r\n"
                                                      "[Server IP\r\n"
                                                      "IP1=9\r\n"
                                                      "[SERVER IP]\r\n"
                                                      "ip1=192\r\nip2=168\r\nip3=1\r\nip4=20\r\n");
    ASSERT_EQ(load(), SettingsLoader::Loaded);
    EXPECT_TRUE(Messenger.shown.isEmpty());
    EXPECT_EQ(Live.Follow_Me_Dialup, QStringLiteral("*72"));
    EXPECT_EQ(Live.Follow_Me_Hangup, QStringLiteral("*73"));
    // The file has no Areacode, so the area code is stored as a single blank.
    EXPECT_EQ(stored(QStringLiteral("Server_Area_Code")), Stored(QStringLiteral(" ")));
    EXPECT_EQ(Live.ServerNumber, QStringLiteral("5551234"));
    EXPECT_EQ(Live.ServerAddress, QStringLiteral("192.168.1.20"));
}

TEST_F(SettingsLoaderTest, UnreadableConfigurationFileFailsAtTheFirstValueItMustGive) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const QString ini = Folder.dat(QStringLiteral("Nirvo.ini"));
    // Each case puts something at the file's path that cannot be read as a configuration file.
    const Case cases[] = {
        {"a folder in its place",
         [&] {
             QFile::remove(ini);
             // mkpath creates a directory at the path where the file was.
             QDir().mkpath(ini);
         }},
        {"larger than any real one",
         [&] {
             // The second case first removes the directory left by the first case.
             QDir(ini).removeRecursively();
             // A valid Dialup line comes first, then MaxSize semicolons, so the file is refused as
             // a whole rather than read in part.
             Folder.writeFile(QStringLiteral("dat/Nirvo.ini"),
                              "[Follow Me]\nDialup=72\n" +
                                  QByteArray(int(IniConfigFile::MaxSize), ';'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        // Cleared for each case, so the check for exactly one box applies to that case alone.
        Messenger.shown.clear();
        EXPECT_EQ(load(), SettingsLoader::EndProgram);
        ASSERT_EQ(Messenger.shown.size(), 1);
        EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Configuration Error"));
        // Follow Me Dialup is the first value the loader must have, so an unreadable file is
        // reported at that value.
        EXPECT_EQ(
            Messenger.shown[0].text,
            QStringLiteral("Cannot find Follow Me Dialup in registry or configuration file."));
    }
}

TEST_F(SettingsLoaderTest, RingListHoldsPlainFilesThenRandom) {
    // A subfolder inside rings must not appear in the list; only plain files are listed.
    QDir().mkpath(Folder.dat(QStringLiteral("rings/sub")));
    // A file whose extension is in capitals is still listed, under its name exactly as written.
    Folder.writeFile(QStringLiteral("dat/rings/a ring.WAV"), "x");
    ASSERT_EQ(load(), SettingsLoader::Loaded);
    EXPECT_EQ(Loader->ringList(),
              (QStringList{QStringLiteral("a ring.WAV"), QStringLiteral("Beeper.wav"),
                           QStringLiteral("Chime.wav"), QStringLiteral("Classic.wav"),
                           QStringLiteral("Random")}));

    // With no rings folder at all, Random is the only entry left.
    QDir(Folder.dat(QStringLiteral("rings"))).removeRecursively();
    ASSERT_EQ(load(), SettingsLoader::Loaded);
    EXPECT_EQ(Loader->ringList(), QStringList{QStringLiteral("Random")});
}

TEST_F(SettingsLoaderTest, PortProbeRunsOnlyWhileNoPortIsStored) {
    // The probe finds no port.
    Prober.port = std::nullopt;
    ASSERT_EQ(load(), SettingsLoader::Loaded);
    EXPECT_EQ(Prober.calls, 1);
    // With no port found, the live port is 0 and the Comport key is created without an integer
    // value in it.
    EXPECT_EQ(Live.Comport, 0);
    EXPECT_TRUE(Reg.keyExists(SettingsKeys::Comport));
    EXPECT_FALSE(Reg.readInteger(SettingsKeys::Comport, QStringLiteral("Comport")).has_value());

    Reg.writeString(SettingsKeys::Comport, QStringLiteral("Comport"), QStringLiteral("2"));
    // This time the probe finds port 5, which replaces the text value and is stored as an integer.
    Prober.port = 5;
    ASSERT_EQ(load(), SettingsLoader::Loaded); // a text value counts as missing
    EXPECT_EQ(Prober.calls, 2);
    EXPECT_EQ(Live.Comport, 5);
    EXPECT_EQ(Reg.readInteger(SettingsKeys::Comport, QStringLiteral("Comport")), 5u);

    // Comport now holds an integer, so a third load leaves the probe count at 2.
    ASSERT_EQ(load(), SettingsLoader::Loaded);
    EXPECT_EQ(Prober.calls, 2);
    EXPECT_EQ(Live.Comport, 5);
}
