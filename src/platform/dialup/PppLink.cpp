/*
 * Builds pppd's options file and command line for one call, and turns what pppd prints and its
 * exit status into the adapter's dial-up states, errors and advice for the user. optionsFile and
 * arguments are used before pppd starts, and the path of the written options file goes into
 * arguments. While pppd runs, each output line goes through stateForLine. Once pppd exits,
 * errorForExit, exitMeaning and exitFix read the status, and exitFix also scans the collected
 * output. The functions share no state beyond the PrivilegedPeer constant.
 */
#include "PppLink.h"

#include "platform/dialup/DialupLink.h"

#include <algorithm>

// Every word supplied by the user passes through PeerFile::quote. Any word that cannot be quoted
// makes the whole result nullopt, so a half-written file is never returned. The peer's link
// options are copied as they are, because PeerFile already stored them as quoted option lines.
std::optional<QString> PppLink::optionsFile(const QString& entry, const PeerFile& peer,
                                            const QString& userName, const QString& password) {
    // The entry only appears in the comment line. Quoting it still rejects control characters such
    // as a newline, which would otherwise end the comment and start an option line of its own.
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

// Only the privileged peer and the options file are named here. The password and the user's
// options therefore never appear on the command line.
QStringList PppLink::arguments(const QString& optionsPath) {
    return {QStringLiteral("call"), QString::fromLatin1(PrivilegedPeer), QStringLiteral("file"),
            optionsPath};
}

// The tests follow the order in which pppd prints these lines during a call. Any other line,
// including the IPv6 address lines, gives -1. Both the two-space and the one-space spelling of the
// local address line are accepted.
int PppLink::stateForLine(const QString& line) {
    if (line.startsWith(QStringLiteral("Using interface ")))
        return DialupState::AllDevicesConnected;
    if (line.startsWith(QStringLiteral("Connect: ")))
        return DialupState::Authenticate;
    // This is matched anywhere in the line, unlike the other tests, which only look at its start.
    if (line.contains(QStringLiteral("authentication succeeded")))
        return DialupState::Authenticated;
    // Only the IPv4 address makes the link usable: the server is reached at an IPv4 address. A
    // pppd built with IPv6 (Debian's) reports the link-local IPv6 addresses first, before IPCP
    // is done.
    if (line.startsWith(QStringLiteral("local  IP address ")) ||
        line.startsWith(QStringLiteral("local IP address ")))
        return DialupState::Connected;
    return -1;
}

// Sorts pppd's exit statuses into the adapter's few error kinds: the far end or the line ended the
// call, the link never started, a port problem, negotiation failed, or the credentials were
// refused. For example, status 8 (the connect script failed) gives LinkNotStarted, and an unlisted
// status such as 42 falls to LinkClosed.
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

// Any status not listed, including a negative one, gets the generic sentence, so the result is
// never empty.
QString PppLink::exitMeaning(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("the link was ended at the other end's request");
    case 1:
        return QStringLiteral("an immediately fatal error occurred");
    case 2:
        return QStringLiteral("an error was found in the options given");
    case 3:
        return QStringLiteral("pppd is not setuid-root and the user is not root");
    case 4:
        return QStringLiteral("the kernel does not support PPP");
    case 5:
        return QStringLiteral("pppd was sent a signal to end (SIGINT, SIGTERM or SIGHUP)");
    case 6:
        return QStringLiteral("the serial port could not be locked");
    case 7:
        return QStringLiteral("the serial port could not be opened");
    case 8:
        return QStringLiteral("the connect script failed");
    case 9:
        return QStringLiteral("the pty command could not be run");
    case 10:
        return QStringLiteral("the PPP negotiation failed: no network protocol came up");
    case 11:
        return QStringLiteral("the other end failed (or refused) to authenticate itself");
    case 12:
        return QStringLiteral("the link was ended because it was idle");
    case 13:
        return QStringLiteral("the link was ended because the connect time limit was reached");
    case 14:
        return QStringLiteral("callback was negotiated; an incoming call should arrive shortly");
    case 15:
        return QStringLiteral("the other end stopped answering echo requests");
    case 16:
        return QStringLiteral("the modem hung up: the carrier was lost");
    case 17:
        return QStringLiteral("the PPP negotiation found the serial line looped back");
    case 18:
        return QStringLiteral("the init script failed");
    case 19:
        return QStringLiteral("the user name or password was refused by the other end");
    default:
        return QStringLiteral("an exit status pppd does not document");
    }
}

// The missing-peer advice is checked before the per-status advice because it can show up in three
// ways: status 11, an output line saying the other end must authenticate itself, or status 2 with
// the peer's path in the output. Status 2 alone only means bad options in general. After that,
// only statuses 3, 4, 6, 7, 16 and 19 carry advice; every other status returns an empty string.
QString PppLink::exitFix(int status, const QStringList& output) {
    // Tells whether any output line contains the text, matched case-sensitively.
    const auto said = [&](const char* text) {
        const QString t = QString::fromLatin1(text);
        return std::any_of(output.begin(), output.end(),
                           [&](const QString& line) { return line.contains(t); });
    };
    // Built from the same constant that arguments uses, so the output check looks for the very
    // path pppd was told to call.
    const QString peer = QStringLiteral("/etc/ppp/peers/") + QString::fromLatin1(PrivilegedPeer);
    const QString installPeer =
        QStringLiteral("Nirvo's own peer %1, which allows the link without the other end "
                       "authenticating itself, is missing: reinstall the package "
                       "(sudo apt install --reinstall nirvo), or copy dist/ppp/%2 from the source "
                       "as root (sudo install -m 644 dist/ppp/%2 %1).")
            .arg(peer, QString::fromLatin1(PrivilegedPeer));
    if (status == 11 || said("required to authenticate itself") ||
        (status == 2 && said(peer.toLatin1().constData())))
        return installPeer;
    switch (status) {
    case 3:
        return QStringLiteral("Reinstall pppd so that it is setuid-root again: sudo apt install "
                              "--reinstall ppp.");
    case 4:
        return QStringLiteral("Load the kernel's PPP driver: sudo modprobe ppp_generic.");
    case 6:
        return QStringLiteral("Another program holds the modem's port: close it (a lock file in "
                              "/var/lock names it: ls -l /var/lock/LCK..*).");
    case 7:
        return QStringLiteral("Your user may not open the modem's port: sudo adduser $USER "
                              "dialout, then log out and in again.");
    case 16:
        return QStringLiteral("No carrier: the line dropped. Check the phone cable and that "
                              "nobody picked up the phone, then dial again.");
    case 19:
        return QStringLiteral("Check the user name and password your provider gave you.");
    default:
        return {};
    }
}

// Used when pppd could not be started at all, so there is no exit status to hand to exitFix.
QString PppLink::notStartedFix() {
    return QStringLiteral("pppd could not be run: install it (sudo apt install ppp) and make "
                          "sure your user is in the group dip (sudo adduser $USER dip, then log "
                          "out and in again).");
}
