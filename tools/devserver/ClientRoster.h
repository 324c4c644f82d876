#pragma once

#include <QHostAddress>
#include <QString>

// Which client has announced itself. The real service pushes only to a client whose client up
// it accepted, at the address that client up came from, until the client signs off; with
// `announcedOnly` off every push goes to the address given on the command line.
class ClientRoster {
public:
    bool announcedOnly = false;

    void announced(const QHostAddress& peer) {
        Peer = peer;
        Present = true;
    }
    void left() { Present = false; }
    bool present() const { return Present; }

    // Where a push goes; null when it may not go (no client announced itself).
    QHostAddress target(const QHostAddress& configured) const {
        if (!announcedOnly)
            return configured;
        if (!Present)
            return {};
        // A client up over IPv4 may show as an IPv4-mapped IPv6 peer.
        bool ok = false;
        const quint32 v4 = Peer.toIPv4Address(&ok);
        return ok ? QHostAddress(v4) : Peer;
    }

private:
    QHostAddress Peer;
    bool Present = false;
};
