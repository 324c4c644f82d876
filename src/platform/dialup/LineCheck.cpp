/*
 * Runs a fixed series of checks a user needs before dialling and turns each result into an Item
 * that passes or fails with a suggested command. run() goes through pppd and its setuid bit, the
 * groups, the entry's peer file, the modem's port and its answer, the program's privileged peer
 * and the keyring, and it keeps going after a failure so the report lists everything at once. The
 * modem is only asked when the peer file was parsed and names a device. report() turns the items
 * into text and allPassed() reduces them to one answer, while checkThisMachine() and
 * runCommandLine() plug in the real system and turn the result into a report and an exit status.
 */
#include "platform/dialup/LineCheck.h"

#include "core/FileIO.h"
#include "platform/credentials/KeyringCredentialStore.h"
#include "platform/dialup/DialupLink.h"
#include "platform/dialup/ModemPort.h"
#include "platform/dialup/ModemReply.h"
#include "platform/dialup/PeerFile.h"
#include "platform/dialup/PppLink.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Upper bound in bytes given to FileIO::readBounded, for peer files and for the files a peer file
// points to.
constexpr qint64 MaxPeerFileSize = 64 * 1024;

// Returns nullopt when the bounded read gives nothing, else the bytes decoded in the local 8-bit
// encoding.
std::optional<QString> readText(const QString& path) {
    const auto bytes = FileIO::readBounded(path, MaxPeerFileSize);
    if (!bytes)
        return std::nullopt;
    return QString::fromLocal8Bit(*bytes);
}

LineCheck::Item pass(const QString& text) {
    return {true, text, {}};
}
LineCheck::Item failed(const QString& text, const QString& fix) {
    return {false, text, fix};
}

// Asks the modem for an answer; words or numbers both count, and a modem stored quiet is told to
// talk first.
bool modemAnswers(ModemPort& port, int timeoutMs) {
    bool answered = false;
    QEventLoop loop;
    // Only a reply classified as Ok sets `answered`; any other line (echo, noise, an error word)
    // is ignored, and the wait goes on until the timeout.
    QObject::connect(&port, &ModemPort::lineReceived, &loop, [&](const QByteArray& line) {
        const auto kind = ModemReply::classify(line).kind;
        if (kind == ModemReply::Ok) {
            answered = true;
            loop.quit();
        }
    });
    QObject::connect(&port, &ModemPort::failed, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timer still pending when the function returns is
    // dropped with the loop and never fires later.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // The connections are made before the write, so a reply that comes as soon as the command is
    // out is still caught. A failed write returns false without waiting at all.
    if (!port.write("ATQ0V1E0\r"))
        return false;
    loop.exec();
    return answered;
}
} // namespace

LineCheck::LineCheck(LinuxDialupDirectory directory, System system)
    : Directory(std::move(directory)), Sys(std::move(system)) {}

QStringList LineCheck::userGroups() {
    QStringList names;
    // Called with 0, getgroups only counts the supplementary groups; -1 means it failed, and the
    // list stays empty.
    const int count = ::getgroups(0, nullptr);
    if (count < 0)
        return names;
    std::vector<gid_t> ids(size_t(count) + 1);
    const int got = ::getgroups(count, ids.data());
    // The second call may return fewer ids than the first counted; resizing to its result drops
    // the unused slots, and a -1 result leaves none.
    ids.resize(size_t(qMax(got, 0)));
    // The effective group is added as well, since getgroups need not include it;
    // removeDuplicates() below drops it again if it was already there.
    ids.push_back(::getegid());
    for (const gid_t id : ids)
        if (const group* g = ::getgrgid(id))
            names.append(QString::fromLocal8Bit(g->gr_name));
    names.removeDuplicates();
    return names;
}

QString LineCheck::defaultEntry() const {
    const QStringList entries = Directory.entryNames();
    if (entries.contains(QStringLiteral("provider")))
        return QStringLiteral("provider");
    // value(0) is an empty string when the peers folder has no entries, which run() reports as "no
    // dial-up entry".
    return entries.value(0);
}

QList<LineCheck::Item> LineCheck::run(const QString& given) {
    QList<Item> items;
    // An empty argument falls back to the default entry here too, so run() works when called on
    // its own.
    const QString entry = given.isEmpty() ? defaultEntry() : given;

    // pppd
    const QString pppd = Directory.pppdPath();
    struct stat st {};
    // stat() rather than a plain existence test, because its mode bits and owner are needed for
    // the setuid check below.
    const bool pppdThere = ::stat(QFile::encodeName(pppd).constData(), &st) == 0;
    if (!pppdThere) {
        items.append(failed(QStringLiteral("pppd is not installed (%1 is missing)").arg(pppd),
                            QStringLiteral("sudo apt install ppp")));
    } else {
        items.append(pass(QStringLiteral("pppd is installed: %1").arg(pppd)));
        if (Sys.needSetuid) {
            // Both the setuid bit and uid 0 are required: a setuid file owned by another user
            // would run pppd as that user, not as root.
            if ((st.st_mode & S_ISUID) && st.st_uid == 0)
                items.append(pass(QStringLiteral("pppd is setuid root")));
            else
                items.append(failed(QStringLiteral("pppd is not setuid root, so it cannot set up "
                                                   "the link for a normal user"),
                                    QStringLiteral("sudo apt install --reinstall ppp")));
        }
    }

    // Groups
    const QStringList groups = Sys.groups ? Sys.groups() : QStringList();
    // Adds one item per group; root passes without any lookup, and a missing group fails with the
    // adduser command for that group.
    const auto group = [&](const char* name, const char* why) {
        const QString g = QString::fromLatin1(name);
        if (Sys.root)
            items.append(pass(QStringLiteral("you are root: the group %1 is not needed").arg(g)));
        else if (groups.contains(g))
            items.append(pass(QStringLiteral("you are in the group %1").arg(g)));
        else
            items.append(failed(
                QStringLiteral("you are not in the group %1 (%2)").arg(g, QString::fromLatin1(why)),
                QStringLiteral("sudo adduser $USER %1, then log out and in again").arg(g)));
    };
    group("dip", "needed to run pppd");
    group("dialout", "needed to open the modem's port");

    // The entry's peer file
    std::optional<PeerFile> peer;
    const QString peerPath = Directory.peersDir() + QLatin1Char('/') + entry;
    // An empty entry means defaultEntry() found no peer file at all.
    if (entry.isEmpty()) {
        items.append(
            failed(QStringLiteral("there is no dial-up entry in %1").arg(Directory.peersDir()),
                   QStringLiteral("sudo pppconfig (or copy /etc/ppp/peers/provider and "
                                  "fill in your provider's number and user name)")));
    } else if (!FileIO::isSafeFileName(entry) || !QFileInfo::exists(peerPath)) {
        items.append(failed(
            QStringLiteral("there is no dial-up entry %1 (%2)").arg(entry, peerPath),
            QStringLiteral("sudo pppconfig, or name an entry of %1").arg(Directory.peersDir())));
    } else if (const auto text = readText(peerPath); !text) {
        items.append(failed(QStringLiteral("the peer file %1 cannot be read").arg(peerPath),
                            QStringLiteral("sudo chmod a+r %1").arg(peerPath)));
    } else {
        // Files the peer file refers to are read only by absolute path; a relative one yields
        // nullopt.
        peer = PeerFile::parse(*text, [](const QString& path) -> std::optional<QString> {
            if (!QDir::isAbsolutePath(path))
                return std::nullopt;
            return readText(path);
        });
        items.append(pass(QStringLiteral("the peer file %1 is readable").arg(peerPath)));
        const QString edit = QStringLiteral("sudoedit %1").arg(peerPath);
        // Each missing field fails with the same sudoedit fix. A missing user fails as well, even
        // though the text says the user will be asked for one.
        if (peer->phoneNumber.isEmpty())
            items.append(failed(QStringLiteral("the peer file names no phone number (no -T "
                                               "number on its connect line, no ATD in its chat "
                                               "script)"),
                                edit));
        else
            items.append(pass(QStringLiteral("phone number: %1").arg(peer->phoneNumber)));
        if (peer->device.isEmpty())
            items.append(failed(QStringLiteral("the peer file names no modem device (a line such "
                                               "as /dev/ttyS0)"),
                                edit));
        else
            items.append(pass(QStringLiteral("modem device: %1").arg(peer->device)));
        if (peer->userName.isEmpty())
            items.append(failed(QStringLiteral("the peer file names no user (a line \"user "
                                               "<name>\"); you will be asked for one"),
                                edit));
        else
            items.append(pass(QStringLiteral("user: %1").arg(peer->userName)));
    }

    // The modem
    if (peer && !peer->device.isEmpty() && Sys.ownCall) {
        items.append(pass(QStringLiteral("the modem's port %1 is in use by Nirvo's own "
                                         "connection, so the modem is not asked now")
                              .arg(peer->device)));
    } else if (peer && !peer->device.isEmpty()) {
        ModemPort port;
        QString why;
        const int opened = port.open(peer->device, peer->speed, &why);
        // NoSuchDevice from open() means the port itself is absent; any other nonzero result means
        // it exists but could not be opened.
        if (opened == DialupError::NoSuchDevice) {
            items.append(failed(
                QStringLiteral("the modem's port %1 is not there (%2)").arg(peer->device, why),
                QStringLiteral("plug in and switch on the modem, or correct the "
                               "device in %1")
                    .arg(peerPath)));
        } else if (opened != 0) {
            // The cause is read from the open error's text: a text containing "ermission"
            // (matching either case of its first letter) gets the group fix, and any other text
            // gets the hint about a program holding the lock.
            const bool denied = why.contains(QStringLiteral("ermission"));
            items.append(failed(
                QStringLiteral("the modem's port %1 cannot be opened (%2)").arg(peer->device, why),
                denied ? QStringLiteral("sudo adduser $USER dialout, then log out and in again")
                       : QStringLiteral("close the program that holds the modem (ls -l "
                                        "/var/lock/LCK..* names it)")));
        } else {
            items.append(pass(QStringLiteral("the modem's port %1 opens").arg(peer->device)));
            if (modemAnswers(port, Sys.answerTimeoutMs))
                items.append(pass(QStringLiteral("the modem answers AT")));
            else
                items.append(failed(QStringLiteral("the modem does not answer AT"),
                                    QStringLiteral("switch the modem on, check its cable and "
                                                   "speed (%1 in the peer file)")
                                        .arg(peer->speed ? peer->speed : 115200)));
            // The port is closed again once the answer test is done, so it is free for the dial
            // that follows.
            port.close();
        }
    }

    // The program's own privileged peer
    struct stat ps {};
    const QString own = Sys.privilegedPeer;
    const auto ownText = readText(own);
    const QString installOwn =
        QStringLiteral("sudo apt install --reinstall nirvo (from a source tree: sudo install -m "
                       "644 dist/ppp/nirvo %1)")
            .arg(own);
    // Either failure counts as not installed: the file could not be read within the bound, or
    // stat() failed on it.
    if (!ownText || ::stat(QFile::encodeName(own).constData(), &ps) != 0) {
        items.append(
            failed(QStringLiteral("Nirvo's pppd peer %1 is not installed").arg(own), installOwn));
    } else if (ps.st_uid != 0 || (ps.st_mode & (S_IWGRP | S_IWOTH))) {
        items.append(failed(QStringLiteral("Nirvo's pppd peer %1 is not owned and writable by "
                                           "root only, so pppd will not take its options")
                                .arg(own),
                            QStringLiteral("sudo chown root:root %1; sudo chmod 644 %1").arg(own)));
    } else if (!PeerFile::words(*ownText).contains(QStringLiteral("noauth"))) {
        items.append(failed(QStringLiteral("Nirvo's pppd peer %1 does not say noauth").arg(own),
                            installOwn));
    } else {
        items.append(pass(QStringLiteral("Nirvo's pppd peer %1 is installed").arg(own)));
    }

    // The keyring
    if (Sys.keyringMissing && Sys.keyringMissing())
        items.append(failed(QStringLiteral("no keyring (Secret Service) in this session: the "
                                           "dial-up password would be kept in a file only you "
                                           "can read"),
                            QStringLiteral("sudo apt install gnome-keyring, and start Nirvo in "
                                           "your desktop session")));
    else
        items.append(pass(QStringLiteral("a keyring is there to keep the password")));
    return items;
}

QString LineCheck::report(const QString& entry, const QList<Item>& items) {
    // The heading differs when no entry was found, and the items still follow below it.
    QString out = entry.isEmpty()
                      ? QStringLiteral("Line check (no dial-up entry found):\n")
                      : QStringLiteral("Line check for the dial-up entry \"%1\":\n").arg(entry);
    for (const Item& item : items) {
        out += (item.ok ? QStringLiteral("OK    ") : QStringLiteral("FAIL  ")) + item.text +
               QLatin1Char('\n');
        // A fix line is printed only for a failed item that carries a fix.
        if (!item.ok && !item.fix.isEmpty())
            out += QStringLiteral("      fix: ") + item.fix + QLatin1Char('\n');
    }
    // std::all_of is true on an empty list, so no items gives the "in place" line.
    out += allPassed(items) ? QStringLiteral("Everything needed to dial is in place.\n")
                            : QStringLiteral("Dialling will fail until the lines marked FAIL "
                                             "are fixed.\n");
    return out;
}

bool LineCheck::allPassed(const QList<Item>& items) {
    return std::all_of(items.begin(), items.end(), [](const Item& i) { return i.ok; });
}

LineCheck::System LineCheck::systemFor(const LinuxDialupDirectory& directory) {
    System sys;
    // A pppd named in the adapter settings (a stand-in) is not the system's setuid one.
    sys.needSetuid = directory.pppdPath() == QLatin1String("/usr/sbin/pppd");
    sys.keyringMissing = &KeyringCredentialStore::noKeyringService;
    sys.root = ::geteuid() == 0;
    return sys;
}

QString LineCheck::checkThisMachine(const QString& given, bool* passed, bool ownCall) {
    const LinuxDialupDirectory directory;
    System sys = systemFor(directory);
    sys.ownCall = ownCall;
    LineCheck check(directory, sys);
    // The entry is resolved here as well, so the report's heading names the entry that was
    // actually checked.
    const QString entry = given.isEmpty() ? check.defaultEntry() : given;
    const QList<Item> items = check.run(entry);
    // `passed` is optional; a null pointer skips it.
    if (passed)
        *passed = allPassed(items);
    return report(entry, items);
}

int LineCheck::runCommandLine(const QStringList& arguments) {
    bool passed = false;
    // value(0) is empty when no entry was named, which selects the default entry.
    const QByteArray text = checkThisMachine(arguments.value(0), &passed).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    // Flushed before returning, so the report is written out ahead of the exit status even when
    // stdout is a pipe.
    std::fflush(stdout);
    return passed ? 0 : 1;
}
