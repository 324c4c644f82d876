/*
 * Tests the credential store reached through a module loaded from a file. KeyringModule::setFile
 * picks the file before a ModuleCredentialStore is made over a configuration folder. When the
 * module loads, reads and writes pass through to a store that keeps credentials.json under a
 * credentials subfolder. When it does not, every call fails and the load error is kept. Each test
 * first clears the session bus address, so the store behind the module falls back to its file.
 */
#include "platform/credentials/KeyringModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Without a session bus the module's store keeps passwords in the fallback file, which shows
// that every call went through the module to the real store.
class NoSessionBus {
public:
    // qgetenv gives a null array when the variable is not set, so isNull tells an unset variable
    // from one set to nothing.
    NoSessionBus() : Saved(qgetenv("DBUS_SESSION_BUS_ADDRESS")), WasSet(!Saved.isNull()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~NoSessionBus() {
        if (WasSet)
            qputenv("DBUS_SESSION_BUS_ADDRESS", Saved);
    }

private:
    QByteArray Saved;
    bool WasSet;
};
} // namespace

TEST(ModuleCredentialStoreTest, CallsReachTheStoreTheModuleMakes) {
    NoSessionBus noBus;
    KeyringModule::setFile(QStringLiteral(NIRVO_KEYRING_MODULE));
    QTemporaryDir config;
    // The configuration folder is the root: the module's store adds "credentials/credentials.json"
    // under it.
    ModuleCredentialStore store(config.path());
    ASSERT_TRUE(store.store(QStringLiteral("provider"),
                            {QStringLiteral("alice"), QStringLiteral("secret")}))
        << store.loadError().toStdString();
    EXPECT_TRUE(store.loadError().isEmpty());
    EXPECT_EQ(store.backend(), QStringLiteral("file"));
    EXPECT_TRUE(QFile::exists(config.filePath(QStringLiteral("credentials/credentials.json"))));

    // A second store over the same folder must find the entry on disk. This shows the first store
    // wrote through rather than keeping it in memory.
    ModuleCredentialStore again(config.path());
    const std::optional<StoredCredentials> back = again.read(QStringLiteral("provider"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->userName, QStringLiteral("alice"));
    EXPECT_EQ(back->password, QStringLiteral("secret"));
}

TEST(ModuleCredentialStoreTest, WithoutTheModuleNothingIsReadOrWrittenAnywhere) {
    NoSessionBus noBus;
    QTemporaryDir config;
    // Points at a file inside the empty temporary folder that is never created, so loading fails.
    KeyringModule::setFile(config.filePath(QStringLiteral("no-such-module.so")));
    ModuleCredentialStore store(config.path());
    EXPECT_FALSE(store.read(QStringLiteral("provider")).has_value());
    EXPECT_FALSE(store.store(QStringLiteral("provider"),
                             {QStringLiteral("alice"), QStringLiteral("secret")}));
    // Both errors are kept: loadError says why the module did not load, and lastError says why the
    // password was refused.
    EXPECT_FALSE(store.loadError().isEmpty());
    EXPECT_TRUE(store.lastError().contains(QStringLiteral("not kept anywhere else")))
        << store.lastError().toStdString();
    // The password went nowhere: no file took the keyring's place.
    EXPECT_TRUE(QDir(config.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
