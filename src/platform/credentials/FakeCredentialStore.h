/*
 * An in-memory credential store whose readable and writable flags let tests force read and store
 * failures.
 */
#pragma once

#include "platform/credentials/CredentialStore.h"

#include <QHash>

// Credentials for tests: kept in memory; readable or not as the test says.
class FakeCredentialStore : public CredentialStore {
public:
    QHash<QString, StoredCredentials> entries;
    bool readable = true;
    bool writable = true;
    // Counts successful stores only; a refused store leaves it unchanged.
    int stores = 0;

    std::optional<StoredCredentials> read(const QString& entry) override {
        if (!readable)
            return std::nullopt;
        // A missing entry yields empty fields, as the interface asks for nothing stored.
        return entries.value(entry);
    }
    bool store(const QString& entry, const StoredCredentials& credentials) override {
        if (!writable)
            return false;
        ++stores;
        entries.insert(entry, credentials);
        return true;
    }
    QString backend() const override { return QStringLiteral("fake"); }
};
