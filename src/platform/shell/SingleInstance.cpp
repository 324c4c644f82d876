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
#include <unistd.h>

namespace {
const QByteArray Request = "raise\n";
const QByteArray Reply = "ok\n";
} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), Folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (LockFd >= 0)
        ::close(LockFd);
}

QString SingleInstance::defaultFolder(const QProcessEnvironment& environment) {
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime + QStringLiteral("/nirvo");
    return QStringLiteral("/tmp/nirvo-%1").arg(::getuid());
}

QString SingleInstance::socketPath() const {
    return Folder + QStringLiteral("/instance.socket");
}

bool SingleInstance::privateFolder() {
    // A shared folder such as /tmp lets anybody make the path first: the folder is only used
    // when it is the user's own and closed to everybody else.
    QDir().mkpath(Folder);
    QFile::setPermissions(Folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QFileInfo info(Folder);
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid())
        return false;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return !(info.permissions() & others);
}

SingleInstance::Claim SingleInstance::claim(int waitMs) {
    if (!privateFolder())
        return Claim::Alone;
    // The file stays between runs; only the kernel's lock on it says whether a program runs.
    const QByteArray lockPath = QFile::encodeName(Folder + QStringLiteral("/instance.lock"));
    LockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (LockFd < 0)
        return Claim::Alone;
    if (::flock(LockFd, LOCK_EX | LOCK_NB) == 0) {
        QLocalServer::removeServer(socketPath()); // left by a run that crashed
        // The folder is the user's own and closed to everybody else (privateFolder), which is
        // what keeps others from the socket; the socket's own access option would only make Qt
        // bind it in a temporary folder first and move it, at a cost to every start.
        Server = new QLocalServer(this);
        Server->setMaxPendingConnections(4);
        connect(Server, &QLocalServer::newConnection, this, &SingleInstance::answer);
        Server->listen(socketPath());
        return Claim::First;
    }
    const bool held = errno == EWOULDBLOCK;
    ::close(LockFd);
    LockFd = -1;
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
