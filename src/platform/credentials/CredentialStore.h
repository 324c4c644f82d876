#pragma once

#include <QString>
#include <optional>

// The user name and password kept for one dial-up entry.
struct StoredCredentials {
    QString userName;
    QString password;
};

// Where dial-up user names and passwords are kept, per entry.
class CredentialStore {
public:
    virtual ~CredentialStore();
    // Empty fields when nothing is stored for the entry; nullopt when the store cannot be read
    // (a keyring the user refused to open, an unreadable file).
    virtual std::optional<StoredCredentials> read(const QString& entry) = 0;
    virtual bool store(const QString& entry, const StoredCredentials& credentials) = 0;
    // Where the last read or store went, for the log and the README's promise: "keyring" or
    // "file".
    virtual QString backend() const = 0;
    // Why the last read or store failed, empty when it did not or nothing more is known.
    virtual QString lastError() const { return {}; }
};
