#pragma once

#include "platform/credentials/CredentialStore.h"

#include <memory>

// Credentials in the desktop's keyring (Secret Service, through QtKeychain), one item per entry
// under the service "Nirvo dial-up". When no keyring service runs (no session bus, no Secret
// Service), the fallback store is used instead, for reading and for storing; a keyring that
// answers but refuses (the user declined to unlock it) is a failure, never a reason to write the
// password somewhere else.
class KeyringCredentialStore : public CredentialStore {
public:
    explicit KeyringCredentialStore(std::unique_ptr<CredentialStore> fallback,
                                    int timeoutMs = 60000);
    // The store the program uses: the keyring, falling back to <configDir>/credentials/ (with
    // configDir the program's configuration folder, $XDG_CONFIG_HOME/nirvo).
    static std::unique_ptr<CredentialStore> forUser(const QString& configDir);
    ~KeyringCredentialStore() override;

    std::optional<StoredCredentials> read(const QString& entry) override;
    bool store(const QString& entry, const StoredCredentials& credentials) override;
    QString backend() const override { return Backend; }

private:
    std::unique_ptr<CredentialStore> Fallback;
    int TimeoutMs;
    QString Backend = QStringLiteral("keyring");
};
