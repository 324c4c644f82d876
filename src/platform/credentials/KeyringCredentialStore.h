#pragma once

#include "platform/credentials/CredentialStore.h"

#include <functional>
#include <memory>

// Credentials in the desktop's keyring (Secret Service, through QtKeychain), one item per entry
// under the service "Nirvo dial-up". Only when no keyring service can run at all (no session bus,
// or no provider of the Secret Service on it) is the fallback store used instead, for reading and
// for storing. Any other failure (the user declined to unlock it, a keyring still starting that
// timed out) is a failure, never a reason to write the password somewhere else; lastError() says
// what it was.
class KeyringCredentialStore : public CredentialStore {
public:
    // True when the session has no keyring service: no session bus, or no Secret Service (nor
    // KWallet) registered or startable on it.
    using ServiceProbe = std::function<bool()>;
    static bool noKeyringService();

    explicit KeyringCredentialStore(std::unique_ptr<CredentialStore> fallback,
                                    int timeoutMs = 60000,
                                    ServiceProbe serviceMissing = &noKeyringService);
    // The store the program uses: the keyring, falling back to <configDir>/credentials/ (with
    // configDir the program's configuration folder, $XDG_CONFIG_HOME/nirvo).
    static std::unique_ptr<CredentialStore> forUser(const QString& configDir);
    ~KeyringCredentialStore() override;

    std::optional<StoredCredentials> read(const QString& entry) override;
    bool store(const QString& entry, const StoredCredentials& credentials) override;
    QString backend() const override { return Backend; }
    QString lastError() const override { return Error; }

private:
    std::unique_ptr<CredentialStore> Fallback;
    int TimeoutMs;
    ServiceProbe ServiceMissing;
    QString Error;
    // Whether a failed job may use the fallback; sets Error when it may not.
    bool mayFallBack(int error, const QString& text);
    QString Backend = QStringLiteral("keyring");
};
