#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <optional>

// What a new-version record turns into: the question to the user and the installer's address.
namespace VersionNotice {

// The question for an optional upgrade (`optional` not 0) or for an unsupported version.
QString QuestionText(quint8 optional);
// "Version <version> is available".
QString Caption(const QString& version);
// The installer's file name for this system's family.
QString InstallerName();

// The installer's address: `downloadBase` followed by the installer name, when that is a plain
// http: or https: address with a host. Any other scheme (file:, ftp:, data:, ...) is refused:
// the record's sender must not make the program read local files or talk other protocols.
std::optional<QUrl> DownloadAddress(const QString& downloadBase);

// True when `peer` is the configured server address (dotted IPv4 as the settings keep it).
// Nothing is trusted while no valid address is configured.
bool FromConfiguredServer(const QHostAddress& peer, const QString& serverAddress);

// The gauge position for `received` of `total` bytes: the percentage rounded to the nearest
// integer, at most 100; nothing when the total is unknown (0 or less).
std::optional<int> GaugePosition(qint64 received, qint64 total);

} // namespace VersionNotice
