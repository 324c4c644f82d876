#include "PppLink.h"

#include "platform/dialup/DialupLink.h"

std::optional<QString> PppLink::optionsFile(const QString& entry, const PeerFile& peer,
                                            const QString& userName, const QString& password) {
    const auto name = PeerFile::quote(entry);
    if (!name)
        return std::nullopt;
    QString out = QStringLiteral("# Nirvo: the link of one call on the entry %1, over the line the "
                                 "modem answered (standard input).\n"
                                 "nodetach\n")
                      .arg(*name);
    for (const QString& option : peer.linkOptions)
        out += option + QLatin1Char('\n');
    if (!userName.isEmpty()) {
        const auto user = PeerFile::quote(userName);
        if (!user)
            return std::nullopt;
        out += QStringLiteral("user ") + *user + QLatin1Char('\n');
    }
    if (!password.isEmpty()) {
        const auto secret = PeerFile::quote(password);
        if (!secret)
            return std::nullopt;
        out += QStringLiteral("password ") + *secret + QLatin1Char('\n');
    }
    return out;
}

QStringList PppLink::arguments(const QString& optionsPath) {
    return {QStringLiteral("file"), optionsPath};
}

int PppLink::stateForLine(const QString& line) {
    if (line.startsWith(QStringLiteral("Using interface ")))
        return DialupState::AllDevicesConnected;
    if (line.startsWith(QStringLiteral("Connect: ")))
        return DialupState::Authenticate;
    if (line.contains(QStringLiteral("authentication succeeded")))
        return DialupState::Authenticated;
    if (line.startsWith(QStringLiteral("local  IP address ")) ||
        line.startsWith(QStringLiteral("local IP address ")) ||
        line.startsWith(QStringLiteral("local  LL address ")))
        return DialupState::Connected;
    return -1;
}

int PppLink::errorForExit(int status) {
    switch (status) {
    case 0:  // the peer ended the link
    case 15: // the peer stopped answering echo requests
    case 16: // the modem hung up
        return DialupError::RemoteDisconnected;
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
    case 9:
    case 18:
        return DialupError::LinkNotStarted;
    case 6:
        return DialupError::PortInUse;
    case 7:
        return DialupError::NoSuchDevice;
    case 10:
    case 11:
    case 17:
        return DialupError::Negotiation;
    case 19:
        return DialupError::AuthenticationFailed;
    default: // 5 (a signal not of ours), 12 idle, 13 time limit, 14 callback, a crash
        return DialupError::LinkClosed;
    }
}
