#pragma once

#include <QStringList>

class DevServer;

// The script commands that switch how the server meets its clients:
//   alive on|off          the presence port takes connections / refuses them (a server that is
//                         down: the client's alive messages fail, and it shows the server lost)
//   announced-only on|off pushes go only to a client whose client up was accepted
// Returns false when `words` is none of them; prints what was set.
bool RunPresenceCommand(DevServer& server, const QStringList& words);
