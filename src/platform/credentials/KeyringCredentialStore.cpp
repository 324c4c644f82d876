/*
 * Keeps each entry's user name and password as one compact JSON text in the desktop keyring
 * through QtKeychain, and turns to the fallback store only when no keyring service exists. read()
 * and store() each clear Error, run one job to its end through runJob(), and on a failed job let
 * mayFallBack() choose between the fallback store and an error message. Backend records where the
 * last successful call went, for backend().
 */
#include "platform/credentials/KeyringCredentialStore.h"

#include "platform/credentials/FileCredentialStore.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
const QString Service = QStringLiteral("Nirvo dial-up");

// Runs a job to its end while events keep flowing; false when it did not end in time.
bool runJob(QKeychain::Job& job, int timeoutMs) {
    QEventLoop loop;
    bool done = false;
    // Connected before start(), so a job that finishes inside start() sets done and the nested
    // loop is skipped.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // The timer quits the loop with done still false, which callers report as a keyring that did
    // not answer in time.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!done)
        loop.exec();
    return done;
}
} // namespace

KeyringCredentialStore::KeyringCredentialStore(std::unique_ptr<CredentialStore> fallback,
                                               int timeoutMs, ServiceProbe serviceMissing)
    : Fallback(std::move(fallback)), TimeoutMs(timeoutMs),
      ServiceMissing(std::move(serviceMissing)) {}

bool KeyringCredentialStore::mayFallBack(int error, const QString& text) {
    // OtherError counts as a missing service only when the probe confirms it, so a declined unlock
    // or any other failure never reaches the fallback.
    const bool noService = error == QKeychain::NoBackendAvailable ||
                           error == QKeychain::NotImplemented ||
                           (error == QKeychain::OtherError && ServiceMissing && ServiceMissing());
    if (noService && Fallback)
        return true;
    // With no error text from the job, the message shows the numeric code instead.
    Error = QStringLiteral("The keyring failed (%1); the password was not kept anywhere else.")
                .arg(text.isEmpty() ? QStringLiteral("error %1").arg(error) : text);
    return false;
}

KeyringCredentialStore::~KeyringCredentialStore() = default;

std::unique_ptr<CredentialStore> KeyringCredentialStore::forUser(const QString& configDir) {
    return std::make_unique<KeyringCredentialStore>(
        std::make_unique<FileCredentialStore>(configDir + QStringLiteral("/credentials")));
}

std::optional<StoredCredentials> KeyringCredentialStore::read(const QString& entry) {
    QKeychain::ReadPasswordJob job(Service);
    // The job lives on the stack, so it must not delete itself.
    job.setAutoDelete(false);
    job.setKey(entry);
    Error.clear();
    if (!runJob(job, TimeoutMs)) {
        Error = QStringLiteral("The keyring did not answer in time.");
        return std::nullopt;
    }
    if (job.error() == QKeychain::NoError) {
        Backend = QStringLiteral("keyring");
        // Text that is not a JSON object parses to an empty object, so both fields come back
        // empty.
        const QJsonObject item = QJsonDocument::fromJson(job.textData().toUtf8()).object();
        return StoredCredentials{item.value(QStringLiteral("user")).toString(),
                                 item.value(QStringLiteral("password")).toString()};
    }
    if (job.error() == QKeychain::EntryNotFound) {
        // Stored while no keyring ran: still in the file.
        Backend = QStringLiteral("keyring");
        // Without a fallback, a missing item reads as empty fields, the interface's nothing-stored
        // answer.
        return Fallback ? Fallback->read(entry) : StoredCredentials{};
    }
    if (mayFallBack(job.error(), job.errorString())) {
        // Fallback is not null here, since mayFallBack() returns true only when there is one.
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
    Error.clear();
    if (!runJob(job, TimeoutMs)) {
        Error = QStringLiteral("The keyring did not answer in time; the password was not kept "
                               "anywhere else.");
        return false;
    }
    if (job.error() == QKeychain::NoError) {
        Backend = QStringLiteral("keyring");
        return true;
    }
    if (mayFallBack(job.error(), job.errorString())) {
        Backend = Fallback->backend();
        return Fallback->store(entry, credentials);
    }
    return false;
}
