/*
 * Tests the two credential stores. FileCredentialStore keeps entries as JSON in a file under a
 * folder it creates. The tests check the entries' round trip, the file and folder permissions, and
 * how a damaged file is treated. KeyringCredentialStore wraps a FileCredentialStore. With no
 * keyring service it uses the file. When a keyring is expected but fails, it refuses to use the
 * file. With a real Secret Service started by the test, it keeps the password in the keyring. The
 * keyring tests change bus and display variables, and EnvironmentGuard puts them back when each
 * test ends.
 */
#include "platform/credentials/FileCredentialStore.h"
#include "platform/credentials/KeyringCredentialStore.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The file must be readable and writable by its owner alone. Qt sets both the Owner and the User
// flags for the current user's bits, so both pairs are listed. Nothing for group or others may be
// set.
constexpr QFileDevice::Permissions OwnerReadWrite = QFileDevice::ReadOwner |
                                                    QFileDevice::WriteOwner |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser;

QFileDevice::Permissions permissionsOf(const QString& path) {
    // Qt reports the owner's bits twice (Owner and User); others' bits are what matter.
    return QFileInfo(path).permissions();
}

// The environment variables a test changes, restored when it ends.
class EnvironmentGuard {
public:
    // Records, for each name, whether the variable is set and its value. A set but empty variable
    // is then told apart from an unset one.
    explicit EnvironmentGuard(std::initializer_list<const char*> names) {
        for (const char* n : names)
            Saved.append({n, qEnvironmentVariableIsSet(n), qgetenv(n)});
    }
    // Walks the saved entries. Names that were set get their old value back. Names that were unset
    // are removed, so a value the test added does not stay behind.
    ~EnvironmentGuard() {
        for (const auto& s : Saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    // The name pointers must outlive the guard. The tests pass string literals, so they do.
    struct Saved_ {
        const char* name;
        bool set;
        QByteArray value;
    };
    QList<Saved_> Saved;
};
} // namespace

// A store whose file does not exist yet reads as empty credentials, not as a failure. The first
// store call creates the nested folder and the file.
TEST(FileCredentialStoreTest, KeepsEntriesInAFileOnlyTheUserCanRead) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("nirvo/credentials"));
    FileCredentialStore store(folder);
    ASSERT_TRUE(store.read(QStringLiteral("provider")).has_value());
    EXPECT_TRUE(store.read(QStringLiteral("provider"))->userName.isEmpty());

    // The password mixes a quote, a backslash, a space and a newline, so the file format must
    // escape them. The third call replaces this entry.
    ASSERT_TRUE(store.store(QStringLiteral("provider"),
                            {QStringLiteral("alice"), QStringLiteral("p\"w\\ \n")}));
    ASSERT_TRUE(store.store(QStringLiteral("other isp"), {QStringLiteral("bob"), QString()}));
    ASSERT_TRUE(store.store(QStringLiteral("provider"),
                            {QStringLiteral("alice"), QStringLiteral("new\"pw")}));
    // Checked after several writes: each rewrite of the file must keep mode 0600.
    EXPECT_EQ(permissionsOf(store.filePath()), OwnerReadWrite);
    // The folder needs its execute bit so its owner can enter it. The expected mode is 0700.
    EXPECT_EQ(permissionsOf(folder), OwnerReadWrite | QFileDevice::ExeOwner | QFileDevice::ExeUser);

    // A second store on the same folder reads only what the first wrote to disk. This shows the
    // replacement and the entry with an empty password were saved.
    FileCredentialStore again(folder);
    EXPECT_EQ(again.read(QStringLiteral("provider"))->password, QStringLiteral("new\"pw"));
    EXPECT_EQ(again.read(QStringLiteral("other isp"))->userName, QStringLiteral("bob"));
    EXPECT_EQ(again.backend(), QStringLiteral("file"));

    // A damaged file is reported, and never replaced by a store.
    QFile f(store.filePath());
    // The file is cut off in the middle of a JSON string, which leaves it unparseable.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"provider\": {\"user\": \"ali");
    f.close();
    EXPECT_FALSE(again.read(QStringLiteral("provider")).has_value());
    // The store fails rather than rewrite the file from scratch. Rewriting would lose the
    // "provider" entry the damaged text may still hold.
    EXPECT_FALSE(again.store(QStringLiteral("x"), {QStringLiteral("y"), QStringLiteral("z")}));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\"provider\": {\"user\": \"ali"));
}

// All three variables are cleared, so no session bus can be reached and the store falls back to
// the file.
TEST(KeyringCredentialStoreTest, WithoutAKeyringServiceTheFileIsUsed) {
    EnvironmentGuard env({"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"});
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("credentials"));
    KeyringCredentialStore store(std::make_unique<FileCredentialStore>(folder), 10000);
    ASSERT_TRUE(store.store(QStringLiteral("provider"),
                            {QStringLiteral("alice"), QStringLiteral("secret")}));
    EXPECT_EQ(store.backend(), QStringLiteral("file"));
    // The fallback file is named credentials.json inside the folder passed to FileCredentialStore.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/credentials.json")));
    const auto back = store.read(QStringLiteral("provider"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->userName, QStringLiteral("alice"));
    EXPECT_EQ(back->password, QStringLiteral("secret"));
}

// A keyring that is there but fails (here: a session whose keyring answers with an error, as
// one still starting does) must not send the password to the clear-text file.
TEST(KeyringCredentialStoreTest, AKeyringThatFailsKeepsThePasswordOutOfFiles) {
    EnvironmentGuard env({"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"});
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // With these variables cleared, the store's own check finds no keyring service.
    EXPECT_TRUE(KeyringCredentialStore::noKeyringService()) << "no session bus: no keyring";
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("credentials"));
    // The callable passed here answers false, unlike the check above. The store therefore acts as
    // if a keyring is there, and with no bus that keyring fails.
    KeyringCredentialStore store(std::make_unique<FileCredentialStore>(folder), 10000,
                                 [] { return false; });
    EXPECT_FALSE(store.store(QStringLiteral("provider"),
                             {QStringLiteral("alice"), QStringLiteral("secret")}));
    // The file must not even be created: the password stays out of it entirely.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/credentials.json")));
    EXPECT_TRUE(store.lastError().contains(QStringLiteral("not kept anywhere else")))
        << store.lastError().toStdString();
    // Reading also fails rather than fall back to the file, and lastError says why.
    EXPECT_FALSE(store.read(QStringLiteral("provider")).has_value());
    EXPECT_FALSE(store.lastError().isEmpty());
}

TEST(KeyringCredentialStoreTest, WithASecretServiceThePasswordGoesToTheKeyring) {
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringDaemon =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    ASSERT_FALSE(dbusDaemon.isEmpty()) << "scripts/setup installs dbus";
    ASSERT_FALSE(keyringDaemon.isEmpty()) << "scripts/setup installs gnome-keyring";
    // HOME and the XDG folders point into a temporary folder, so the keyring started below keeps
    // its data there and not in the user's own.
    EnvironmentGuard env({"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"});
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    // The runtime folder is made owner-only (0700), as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("run")).toLocal8Bit());

    // A session bus and a keyring of this test's own; both are ended by their process ids.
    QProcess bus;
    // With --print-address=1 the daemon writes its bus address to standard output, which is read
    // below.
    bus.start(dbusDaemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted(5000));
    QByteArray address;
    // The address may come in pieces. Output is collected until a full line has arrived.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            address += bus.readAllStandardOutput();
            return address.contains('\n');
        },
        5000));
    // Set before the keyring starts, so the keyring, dbus-send and the store all use this private
    // bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
    QProcess keyring;
    keyring.start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                  QStringLiteral("--components=secrets")});
    ASSERT_TRUE(keyring.waitForStarted(5000));
    // With --unlock the daemon reads the password for its login keyring from standard input.
    // Closing the write channel ends that input.
    keyring.write("test-password");
    keyring.closeWriteChannel();
    // Ready once it owns the Secret Service's name on the bus.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess ask;
            // Each try asks the bus whether the Secret Service name has an owner. The reply prints
            // "true" once the keyring has claimed it.
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"),
                       QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:org.freedesktop.secrets")});
            return ask.waitForFinished(2000) && ask.readAllStandardOutput().contains("true");
        },
        10000));

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("credentials"));
    {
        // The store lives in its own scope, so it is gone before the file check below.
        KeyringCredentialStore store(std::make_unique<FileCredentialStore>(folder), 10000);
        EXPECT_TRUE(store.store(QStringLiteral("provider"),
                                {QStringLiteral("alice"), QStringLiteral("secret")}));
        EXPECT_EQ(store.backend(), QStringLiteral("keyring"));
        const auto back = store.read(QStringLiteral("provider"));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->userName, QStringLiteral("alice"));
        EXPECT_EQ(back->password, QStringLiteral("secret"));
        // Nothing stored: empty, still from the keyring.
        const auto none = store.read(QStringLiteral("other"));
        // A missing entry is not an error: it reads as empty credentials from the keyring.
        ASSERT_TRUE(none.has_value());
        EXPECT_TRUE(none->password.isEmpty());
    }
    // The keyring took the password, so no fallback file was written.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/credentials.json")));

    keyring.kill();
    keyring.waitForFinished(3000);
    bus.kill();
    bus.waitForFinished(3000);
}
