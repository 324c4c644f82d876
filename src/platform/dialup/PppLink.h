#pragma once

#include "platform/dialup/PeerFile.h"

#include <QString>
#include <QStringList>
#include <optional>

// How the adapter runs pppd once the modem has answered, and how it reads what pppd says.
//
// pppd gets the answered line as its standard input and no device name, so it talks PPP on that
// terminal and neither dials again nor detaches. Its options come from a file the adapter writes
// for the one call (readable by the user only, removed when the call ends), never from the
// command line, which every user of the machine can read:
//     pppd file <folder>/options
namespace PppLink {

// The options file: "nodetach", the link options of the peer, then the user name and the
// password when they are given. nullopt when a name or password cannot be written safely.
std::optional<QString> optionsFile(const QString& entry, const PeerFile& peer,
                                   const QString& userName, const QString& password);
QStringList arguments(const QString& optionsPath);

// The link state a line of pppd's output shows (-1 for none): interface up 4, LCP up (the
// "Connect:" line) 5, authentication done 14, local address known 8192.
int stateForLine(const QString& line);

// The dial-up error for pppd's exit status, when the exit was not asked for.
int errorForExit(int exitStatus);

} // namespace PppLink
