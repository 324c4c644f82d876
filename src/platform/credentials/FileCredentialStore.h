#pragma once

#include "platform/credentials/CredentialStore.h"

// Credentials in a file readable by the user only: <folder>/credentials.json, in a folder only
// the user may enter, both created that way. Used when no keyring service runs. The password is
// kept in clear, as pppd's own secrets files keep it; the file's permissions are its protection.
class FileCredentialStore : public CredentialStore {
public:
    explicit FileCredentialStore(QString folder);

    std::optional<StoredCredentials> read(const QString& entry) override;
    bool store(const QString& entry, const StoredCredentials& credentials) override;
    QString backend() const override { return QStringLiteral("file"); }

    QString filePath() const;

private:
    QString Folder;
};
