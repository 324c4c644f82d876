/*
 * Works out where dial-up lives on Linux. The peers folder and the pppd path are read from the
 * adapter settings file on every call, falling back to the system locations, and the entry and
 * device lists are built from them. Both lists are empty when the peers folder is not a directory.
 */
#include "platform/dialup/LinuxDialupDirectory.h"

#include "platform/dialup/PppLink.h"

#include "platform/registry/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
constexpr qint64 MaxAdapterFileSize = 64 * 1024;
}

LinuxDialupDirectory::LinuxDialupDirectory(QString configDir, ComPortMap ports)
    : ConfigDir(std::move(configDir)), Ports(std::move(ports)) {}

QString LinuxDialupDirectory::defaultConfigDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/nirvo");
}

namespace {
// Reads adapter.ini in configDir on each call; a missing or unreadable file, or an empty value,
// gives `otherwise`. A relative value is resolved against configDir, so "peers=test/peers" with
// configDir ~/.config/nirvo gives ~/.config/nirvo/test/peers, while an absolute value passes
// through unchanged.
QString adapterPath(const QString& configDir, const QString& key, const QString& otherwise) {
    const QString adapter = configDir + QStringLiteral("/adapter.ini");
    if (const auto ini = IniFile::read(adapter, MaxAdapterFileSize)) {
        const QString path = ini->value(QStringLiteral("dialup"), key).value_or(QString());
        if (!path.isEmpty())
            return QDir(configDir).absoluteFilePath(path);
    }
    return otherwise;
}
} // namespace

QString LinuxDialupDirectory::peersDir() const {
    return adapterPath(ConfigDir, QStringLiteral("peers"), QStringLiteral("/etc/ppp/peers"));
}

QString LinuxDialupDirectory::pppdPath() const {
    return adapterPath(ConfigDir, QStringLiteral("pppd"), QStringLiteral("/usr/sbin/pppd"));
}

bool LinuxDialupDirectory::available() const {
    return QFileInfo(peersDir()).isDir();
}

QStringList LinuxDialupDirectory::entryNames() const {
    if (!available())
        return {};
    // Editor backups and hidden files are not entries.
    QStringList names;
    const QStringList files = QDir(peersDir()).entryList(QDir::Files, QDir::Name);
    // The program's own privileged peer holds options, not a provider.
    for (const QString& name : files)
        if (!name.endsWith(QLatin1Char('~')) && name != QLatin1String(PppLink::PrivilegedPeer))
            names.append(name);
    return names;
}

QStringList LinuxDialupDirectory::deviceNames() const {
    if (!available())
        return {};
    QStringList names;
    // Ports are tried from 1 to MaxPort, so at most 16 names result, and numbers with no port are
    // left out without closing the gap.
    for (int n = 1; n <= MaxPort; ++n)
        if (Ports.exists(n))
            names.append(QStringLiteral("COM%1").arg(n));
    return names;
}
