#include "platform/shell/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray Request = "raise\n";
const QByteArray Reply = "ok\n";

// The folder opened without following a link and checked on the descriptor, never by its path
// again: in a shared folder such as /tmp anybody may make the name first, as a link to a folder
// of the user's or as a folder of their own. -1 when it is not the user's own and private.
int openPrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (path.isEmpty() || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST))
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

SingleInstance::SingleInstance(QStringList folders, QObject* parent)
    : QObject(parent), Candidates(std::move(folders)) {}

SingleInstance::~SingleInstance() {
    if (FolderFd >= 0)
        ::close(FolderFd);
}

QStringList SingleInstance::defaultFolders(const QProcessEnvironment& environment) {
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return {runtime + QStringLiteral("/nirvo")};
    QStringList folders{QStringLiteral("/tmp/nirvo-%1").arg(::getuid())};
    QString cache = environment.value(QStringLiteral("XDG_CACHE_HOME"));
    if (!QDir::isAbsolutePath(cache)) {
        const QString home = environment.value(QStringLiteral("HOME"));
        cache = QDir::isAbsolutePath(home) ? home + QStringLiteral("/.cache") : QString();
    }
    if (!cache.isEmpty())
        folders.append(QDir::cleanPath(cache) + QStringLiteral("/nirvo-instance"));
    return folders;
}

QString SingleInstance::socketPath() const {
    return Folder + QStringLiteral("/instance.socket");
}

SingleInstance::Claim SingleInstance::claim(int waitMs) {
    for (const QString& candidate : std::as_const(Candidates)) {
        // The cache folder's parent may not exist yet (the others' always do).
        QDir().mkpath(QFileInfo(candidate).path());
        FolderFd = openPrivateFolder(candidate);
        if (FolderFd >= 0) {
            Folder = candidate;
            break;
        }
    }
    if (FolderFd < 0)
        return Claim::Alone;
    // The folder itself is the lock: nobody else can make or swap a file in it.
    if (::flock(FolderFd, LOCK_EX | LOCK_NB) == 0) {
        QLocalServer::removeServer(socketPath()); // left by a run that crashed
        // The folder is the user's own and closed to everybody else, which is what keeps others
        // from the socket; the socket's own access option would only make Qt bind it in a
        // temporary folder first and move it, at a cost to every start.
        Server = new QLocalServer(this);
        Server->setMaxPendingConnections(4);
        connect(Server, &QLocalServer::newConnection, this, &SingleInstance::answer);
        Server->listen(socketPath());
        return Claim::First;
    }
    const bool held = errno == EWOULDBLOCK;
    ::close(FolderFd);
    FolderFd = -1;
    if (!held) // a file system without locks: run without the check
        return Claim::Alone;
    return askRunning(waitMs) ? Claim::Handed : Claim::Alone;
}
bool SingleInstance::askRunning(int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    // The running program may have taken the lock a moment ago and not be listening yet.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(Request);
            socket.waitForBytesWritten(int(deadline.remainingTime()));
            while (socket.bytesAvailable() < Reply.size() &&
                   socket.waitForReadyRead(int(deadline.remainingTime())))
                ;
            return socket.read(Reply.size()) == Reply;
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = Server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the request is read, never more than its length: anything else is dropped.
            if (socket->bytesAvailable() < Request.size())
                return;
            const bool asked = socket->read(Request.size()) == Request;
            if (asked) {
                socket->write(Reply);
                socket->flush();
            }
            socket->disconnectFromServer();
            if (asked)
                Q_EMIT activationRequested();
        });
    }
}
