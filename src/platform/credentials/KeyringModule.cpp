/*
 * Loads the keyring module on the first read or store and hands every credential call to the store
 * its entry function returns. The module file is a settable path, with a default beside the
 * executable. ModuleCredentialStore tries the load only once: after a failure every read yields
 * nullopt, every store returns false, and lastError() says why.
 */
#include "platform/credentials/KeyringModule.h"

#include "core/ActivityLog.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {
QString& moduleFile() {
    static QString file;
    return file;
}
} // namespace

namespace KeyringModule {

QString file() {
    if (!moduleFile().isEmpty())
        return moduleFile();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/nirvo-keyring.so");
}

void setFile(const QString& path) {
    // Reaches only stores that have not tried to load yet; an empty path brings back the default.
    moduleFile() = path;
}

} // namespace KeyringModule

ModuleCredentialStore::ModuleCredentialStore(QString configDir) : ConfigDir(std::move(configDir)) {}

ModuleCredentialStore::~ModuleCredentialStore() = default;

CredentialStore* ModuleCredentialStore::loaded() {
    if (Tried)
        return Store.get();
    Tried = true;
    // Never unloaded: the store's jobs and QtKeychain's D-Bus connection live until the end.
    QLibrary library(KeyringModule::file());
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    auto entry =
        reinterpret_cast<KeyringModule::EntryFunction>(library.resolve(KeyringModule::entryName));
    // The store returned by the entry is owned from here on, as the entry's contract says.
    if (entry)
        Store.reset(entry(ConfigDir));
    if (!Store) {
        LoadError = library.errorString();
        if (LoadError.isEmpty())
            LoadError = QStringLiteral("the module made no store");
        WriteLog(QStringLiteral("The keyring module %1 cannot be loaded: %2")
                     .arg(KeyringModule::file(), LoadError));
    }
    return Store.get();
}

std::optional<StoredCredentials> ModuleCredentialStore::read(const QString& entry) {
    CredentialStore* store = loaded();
    return store ? store->read(entry) : std::nullopt;
}

bool ModuleCredentialStore::store(const QString& entry, const StoredCredentials& credentials) {
    CredentialStore* store = loaded();
    return store && store->store(entry, credentials);
}

QString ModuleCredentialStore::lastError() const {
    if (Store)
        return Store->lastError();
    // Before the first load attempt there is no error to report, so the result is empty.
    return LoadError.isEmpty() ? QString()
                               : QStringLiteral("The keyring cannot be used (%1); the password was "
                                                "not kept anywhere else.")
                                     .arg(LoadError);
}

QString ModuleCredentialStore::backend() const {
    // Answers keyring both before loading and after a failed load, since no other store is used
    // then.
    return Store ? Store->backend() : QStringLiteral("keyring");
}
