#include "platform/credentials/FileCredentialStore.h"

#include "core/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr qint64 MaxFileSize = 256 * 1024;
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

FileCredentialStore::FileCredentialStore(QString folder) : Folder(std::move(folder)) {}

QString FileCredentialStore::filePath() const {
    return Folder + QStringLiteral("/credentials.json");
}

std::optional<StoredCredentials> FileCredentialStore::read(const QString& entry) {
    if (!QFileInfo::exists(filePath()))
        return StoredCredentials{};
    const auto bytes = FileIO::readBounded(filePath(), MaxFileSize);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject())
        return std::nullopt; // never guess at a damaged file, and never overwrite it silently
    const QJsonObject item = doc.object().value(entry).toObject();
    return StoredCredentials{item.value(QStringLiteral("user")).toString(),
                             item.value(QStringLiteral("password")).toString()};
}

bool FileCredentialStore::store(const QString& entry, const StoredCredentials& credentials) {
    // The folder keeps everyone else out before a byte of a password is written into it.
    if (!QDir().mkpath(Folder) || !QFile::setPermissions(Folder, OwnerOnly | QFileDevice::ExeOwner))
        return false;
    QJsonObject all;
    if (QFileInfo::exists(filePath())) {
        const auto bytes = FileIO::readBounded(filePath(), MaxFileSize);
        if (!bytes)
            return false;
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
        if (!doc.isObject())
            return false;
        all = doc.object();
    }
    all.insert(entry, QJsonObject{{QStringLiteral("user"), credentials.userName},
                                  {QStringLiteral("password"), credentials.password}});
    const QByteArray text = QJsonDocument(all).toJson(QJsonDocument::Indented);
    if (text.size() > MaxFileSize)
        return false;
    // Owner-only from the first byte, and the old file whole when the new one cannot be written.
    return FileIO::writeAtomic(filePath(), text, nullptr, FileIO::Access::OwnerOnly);
}
