#pragma once

#include "platform/dialup/LinuxDialupDirectory.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// What a user needs before the program can dial, checked in one place: pppd present and
// setuid-root, the user in the groups dip and dialout, the entry's peer file with its number,
// device and user, the modem's port present and free, the modem answering, the program's own
// privileged peer installed, a keyring to keep the password in. Each line says OK, or what is
// wrong and the command that fixes it.
class LineCheck {
public:
    struct Item {
        bool ok = false;
        QString text; // what was found
        QString fix;  // what to do, for a failed item (may be empty)
    };

    // What the check looks at beyond the dial-up directory; tests give their own.
    struct System {
        QString privilegedPeer = QStringLiteral("/etc/ppp/peers/nirvo");
        bool needSetuid = true; // false for a stand-in named in the adapter settings
        std::function<QStringList()> groups = &LineCheck::userGroups;
        bool root = false; // root needs no group to run pppd or open a port
        std::function<bool()> keyringMissing;
        int answerTimeoutMs = 3000;
        // The program's own call holds the modem: its port is not opened, and counts as fine.
        bool ownCall = false;
    };

    LineCheck(LinuxDialupDirectory directory, System system);

    // The entry checked when none is given: "provider" when there is one, else the first.
    QString defaultEntry() const;
    // Runs every check on `entry` (defaultEntry() when empty). Events are processed while the
    // modem is asked.
    QList<Item> run(const QString& entry);

    static QString report(const QString& entry, const QList<Item>& items);
    static bool allPassed(const QList<Item>& items);
    // The names of the groups this process's user is in.
    static QStringList userGroups();

    // The system as the program finds it: pppd setuid unless the adapter settings name another,
    // the session's keyring.
    static System systemFor(const LinuxDialupDirectory& directory);
    // Runs the checks on `entry` (the default entry when empty) and returns the report; the exit
    // status goes to `passed` when given. `ownCall`: the program is online on its own call.
    static QString checkThisMachine(const QString& entry, bool* passed = nullptr,
                                    bool ownCall = false);

    // `nirvo --check-line [entry]`: prints the report; 0 when every check passed, else 1.
    static int runCommandLine(const QStringList& arguments);

private:
    LinuxDialupDirectory Directory;
    System Sys;
};
