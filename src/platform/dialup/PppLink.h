#pragma once

#include "platform/dialup/PeerFile.h"

#include <QString>
#include <QStringList>
#include <optional>

// How the adapter runs pppd once the modem has answered, and how it reads what pppd says.
//
// pppd gets the answered line as its standard input and no device name, so it talks PPP on that
// terminal and neither dials again nor detaches. Its options come from two files, never from the
// command line, which every user of the machine can read:
//     pppd call nirvo file <folder>/options
// The peer "nirvo" is installed root-owned with the package (/etc/ppp/peers/nirvo); pppd takes
// the options of a root-owned peer file as privileged, so it may say `noauth`, which Debian's
// /etc/ppp/options forbids a normal user. The second file is written for the one call (readable
// by the user only, removed once pppd has read it) and holds the user's own options.
namespace PppLink {

// The name of the program's own privileged peer; never offered as a dial-up entry.
inline constexpr char PrivilegedPeer[] = "nirvo";

// The options file: "nodetach", the link options of the peer, then the user name and the
// password when they are given. nullopt when a name or password cannot be written safely.
std::optional<QString> optionsFile(const QString& entry, const PeerFile& peer,
                                   const QString& userName, const QString& password);
QStringList arguments(const QString& optionsPath);

// The link state a line of pppd's output shows (-1 for none): interface up 4, LCP up (the
// "Connect:" line) 5, authentication done 14, local IPv4 address known 8192.
int stateForLine(const QString& line);

// The shell script of the watcher run beside pppd ("sh -c <script> name <pid> <start time>"):
// it waits on its standard input, a pipe from the program. "done" there ends it quietly; the
// pipe's end without it means the program is gone, and the watcher ends pppd (SIGTERM, which
// makes it hang up; SIGKILL after 5 s) if the process is still the pppd it was given. It ignores
// the terminal's and the session's signals, which would otherwise end it before it could act.
inline constexpr char WatcherScript[] =
    "trap '' INT HUP TERM\n"
    "while read -r word; do [ \"$word\" = done ] && exit 0; done\n"
    "same() { [ \"$(sed 's/.*) //' \"/proc/$1/stat\" 2>/dev/null | cut -d' ' -f20)\" = \"$2\" ]; "
    "}\n"
    "same \"$1\" \"$2\" || exit 0\n"
    "kill -TERM \"$1\"\n"
    "i=0\n"
    "while [ $i -lt 50 ] && same \"$1\" \"$2\"; do sleep 0.1; i=$((i + 1)); done\n"
    "same \"$1\" \"$2\" && kill -KILL \"$1\"\n"
    "exit 0\n";

// The dial-up error for pppd's exit status, when the exit was not asked for.
int errorForExit(int exitStatus);

// What an exit status means, in the words of pppd's manual ("EXIT STATUS").
QString exitMeaning(int exitStatus);
// What the user can do about an exit, from the status and pppd's last words; empty when nothing
// is known to help.
QString exitFix(int exitStatus, const QStringList& pppdOutput);
// The fix for a pppd that could not be started at all (not executable for the user).
QString notStartedFix();

} // namespace PppLink
