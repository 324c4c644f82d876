#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QProcessEnvironment;

// One running program per user. The first start takes a lock file and listens on a local socket
// beside it, both in the user's private runtime folder; a later start finds the lock held, asks
// the running program over the socket to come forward and ends. A lock file and a local socket
// rather than a D-Bus name: the program is per user, not per session, and must work where no
// session bus runs (a plain X session, a terminal login). The lock is the kernel's (flock), so
// it goes with the process however it ends, and taking it writes nothing to the disk.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` holds the lock and the socket; it is made, for the user only, when missing.
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/nirvo, or /tmp/nirvo-<uid> where no runtime folder is set.
    static QString defaultFolder(const QProcessEnvironment& environment);

    enum class Claim {
        First,  // this is the only one: it listens for later starts
        Handed, // another one runs and was asked to come forward
        Alone,  // no private folder or no answer: the program runs without the check
    };
    // Waits at most `waitMs` for a running program's answer.
    Claim claim(int waitMs = 2000);

    QString socketPath() const;

Q_SIGNALS:
    // A later start asked this program to come forward.
    void activationRequested();

private:
    bool privateFolder();
    bool askRunning(int waitMs);
    void answer();

    QString Folder;
    int LockFd = -1;
    QLocalServer* Server = nullptr;
};
