#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QProcessEnvironment;

// One running program per user. The first start locks the private folder it keeps its socket in
// and listens on that socket; a later start finds the folder locked, asks the running program over
// the socket to come forward and ends. A lock and a local socket rather than a D-Bus name: the
// program is per user, not per session, and must work where no session bus runs (a plain X
// session, a terminal login). The lock is the kernel's (flock on the folder), so it goes with the
// process however it ends, and taking it writes nothing to the disk.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The first of `folders` that is the user's own and closed to everybody else holds the lock
    // and the socket; a missing one is made, for the user only. Every start of the user walks the
    // same list, so they all meet in the same folder.
    explicit SingleInstance(QStringList folders, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/nirvo; where no runtime folder is set, /tmp/nirvo-<uid>, and after it a
    // folder in the user's cache folder for when somebody else has taken that name in /tmp.
    static QStringList defaultFolders(const QProcessEnvironment& environment);

    enum class Claim {
        First,  // this is the only one: it listens for later starts
        Handed, // another one runs and was asked to come forward
        Alone,  // no private folder or no answer: the program runs without the check
    };
    // Waits at most `waitMs` for a running program's answer.
    Claim claim(int waitMs = 2000);

    // The folder in use (empty before claim() or when none was private).
    QString folder() const { return Folder; }
    QString socketPath() const;

Q_SIGNALS:
    // A later start asked this program to come forward.
    void activationRequested();

private:
    bool askRunning(int waitMs);
    void answer();

    QStringList Candidates;
    QString Folder;
    int FolderFd = -1;
    QLocalServer* Server = nullptr;
};
