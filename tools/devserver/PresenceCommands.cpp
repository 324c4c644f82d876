/*
 * Handles the two script commands that switch presence answering and announced-only pushing. Any
 * other first word returns false and changes nothing.
 */
#include "PresenceCommands.h"

#include "DevServer.h"

bool RunPresenceCommand(DevServer& server, const QStringList& words) {
    const QString cmd = words.value(0).toLower();
    // Any second word other than "off", or none at all, means on. "alive" alone therefore turns
    // answering on.
    const bool on = words.value(1).toLower() != QLatin1String("off");
    if (cmd == QLatin1String("alive")) {
        server.setPresenceAnswering(on);
    } else if (cmd == QLatin1String("announced-only")) {
        server.Clients.announcedOnly = on;
    } else {
        return false;
    }
    DevServer::say(QStringLiteral("set %1").arg(words.join(QLatin1Char(' '))));
    return true;
}
