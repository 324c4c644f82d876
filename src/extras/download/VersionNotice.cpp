/*
 * Stateless helpers for a version notice: the texts shown to the user, the installer address, the
 * check on the sender and the gauge percentage.
 */
#include "extras/download/VersionNotice.h"

#include <cmath>

namespace VersionNotice {

QString QuestionText(quint8 optional) {
    if (optional != 0)
        return QStringLiteral("A New version of Nirvo is available.\r\n"
                              "Would you like to download it now?");
    return QStringLiteral("The Nirvo version you are currently running is no longer supported.\r\n"
                          "Would you like to download the newest version now?\r\n"
                          "(You will not be able to receive calls until you do).");
}

QString Caption(const QString& version) {
    return QStringLiteral("Version ") + version + QStringLiteral(" is available");
}

QString InstallerName() {
    // This system is not of the NT family; its installer carries the "other family" name.
    return QStringLiteral("Nirvo9x.exe");
}

std::optional<QUrl> DownloadAddress(const QString& downloadBase) {
    const QUrl url(downloadBase + InstallerName(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

bool FromConfiguredServer(const QHostAddress& peer, const QString& serverAddress) {
    // A host name or an empty setting is not an address, so QHostAddress is null and no peer
    // passes.
    const QHostAddress server(serverAddress.trimmed());
    if (server.isNull())
        return false;
    return peer.isEqual(server, QHostAddress::ConvertV4MappedToIPv4);
}

std::optional<int> GaugePosition(qint64 received, qint64 total) {
    if (total <= 0)
        return std::nullopt;
    const double percent = double(received) * 100.0 / double(total);
    // For example, 1 of 3 bytes gives 33.3 and so 33, while 3000 of 2000 is capped at 100.
    return int(std::lround(std::min(percent, 100.0)));
}

} // namespace VersionNotice
