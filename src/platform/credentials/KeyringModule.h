#pragma once

#include "platform/credentials/CredentialStore.h"

#include <QString>
#include <memory>

// The keyring client (QtKeychain, and through it D-Bus, libsecret and their libraries) is loaded
// the first time a password is read or stored, not when the program starts: most starts never
// touch a password before the user presses Connect. It lives in a module of its own
// (nirvo-keyring.so beside the sound module).
namespace KeyringModule {

// The module file: by default nirvo-keyring.so in the executable's folder.
QString file();
void setFile(const QString& path);

// The entry the module exports: the keyring store for the user's configuration folder, falling
// back to <configDir>/credentials/ where no keyring runs. The caller owns the result.
using EntryFunction = CredentialStore* (*)(const QString& configDir);
inline constexpr const char* entryName = "nirvo_keyring_store_for_user";

} // namespace KeyringModule

// The program's credential store: loads the module on first use and hands every call to the
// store it makes. A module that cannot be loaded leaves the passwords unreadable and unstored
// (never written anywhere else), with the reason in loadError().
class ModuleCredentialStore : public CredentialStore {
public:
    explicit ModuleCredentialStore(QString configDir);
    ~ModuleCredentialStore() override;

    std::optional<StoredCredentials> read(const QString& entry) override;
    bool store(const QString& entry, const StoredCredentials& credentials) override;
    QString backend() const override;
    QString lastError() const override;
    QString loadError() const { return LoadError; }

private:
    CredentialStore* loaded();

    QString ConfigDir;
    bool Tried = false;
    QString LoadError;
    std::unique_ptr<CredentialStore> Store;
};
