#include "platform/credentials/KeyringCredentialStore.h"

#include "platform/credentials/FileCredentialStore.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
const QString Service = QStringLiteral("Nirvo dial-up");

// No keyring to talk to at all, as opposed to one that said no.
bool noService(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

// Runs a job to its end while events keep flowing; false when it did not end in time.
bool runJob(QKeychain::Job& job, int timeoutMs) {
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!done)
        loop.exec();
    return done;
}
} // namespace

KeyringCredentialStore::KeyringCredentialStore(std::unique_ptr<CredentialStore> fallback,
                                               int timeoutMs)
    : Fallback(std::move(fallback)), TimeoutMs(timeoutMs) {}

KeyringCredentialStore::~KeyringCredentialStore() = default;

std::unique_ptr<CredentialStore> KeyringCredentialStore::forUser(const QString& configDir) {
    return std::make_unique<KeyringCredentialStore>(
        std::make_unique<FileCredentialStore>(configDir + QStringLiteral("/credentials")));
}

std::optional<StoredCredentials> KeyringCredentialStore::read(const QString& entry) {
    QKeychain::ReadPasswordJob job(Service);
    job.setAutoDelete(false);
    job.setKey(entry);
    if (!runJob(job, TimeoutMs))
        return std::nullopt;
    if (job.error() == QKeychain::NoError) {
        Backend = QStringLiteral("keyring");
        const QJsonObject item = QJsonDocument::fromJson(job.textData().toUtf8()).object();
        return StoredCredentials{item.value(QStringLiteral("user")).toString(),
                                 item.value(QStringLiteral("password")).toString()};
    }
    if (job.error() == QKeychain::EntryNotFound) {
        // Stored while no keyring ran: still in the file.
        Backend = QStringLiteral("keyring");
        return Fallback ? Fallback->read(entry) : StoredCredentials{};
    }
    if (noService(job.error()) && Fallback) {
        Backend = Fallback->backend();
        return Fallback->read(entry);
    }
    return std::nullopt;
}

bool KeyringCredentialStore::store(const QString& entry, const StoredCredentials& credentials) {
    QKeychain::WritePasswordJob job(Service);
    job.setAutoDelete(false);
    job.setKey(entry);
    job.setTextData(QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("user"), credentials.userName},
                                  {QStringLiteral("password"), credentials.password}})
            .toJson(QJsonDocument::Compact)));
    if (!runJob(job, TimeoutMs))
        return false;
    if (job.error() == QKeychain::NoError) {
        Backend = QStringLiteral("keyring");
        return true;
    }
    if (noService(job.error()) && Fallback) {
        Backend = Fallback->backend();
        return Fallback->store(entry, credentials);
    }
    return false;
}
