/*
 * Streams an HTTP(S) body into the .part file, counting bytes against the size limit and the
 * announced length. The file is flushed, synced and renamed to the target only when the reply ends
 * without error, with a 2xx status and exactly the announced length. Every failure goes through
 * fail(), which reports once per start() and releases the reply and the file. abort() and the
 * destructor use the same release(). The response head is written to its own file whenever the
 * finished reply carries a status.
 */
#include "extras/download/InstallerDownload.h"

#include "core/FileIO.h"
#include "core/TimeSource.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Readable by everyone, writable by the user, executable by nobody: the installer is only ever
// handed to the desktop's opener.
constexpr QFile::Permissions FilePermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// The scheme is compared case-insensitively, so HTTPS: also passes.
bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

InstallerDownload::InstallerDownload(QString target, QString headPath, const TimeSource& time,
                                     QObject* parent)
    : InstallerDownload(std::move(target), std::move(headPath), time, Limits{}, parent) {}

InstallerDownload::InstallerDownload(QString target, QString headPath, const TimeSource& time,
                                     Limits limits, QObject* parent)
    : QObject(parent), Target(std::move(target)), HeadPath(std::move(headPath)), Time(time),
      Limit(limits), Network(new QNetworkAccessManager(this)) {}

InstallerDownload::~InstallerDownload() {
    abort();
}

void InstallerDownload::start(const QUrl& url) {
    // Abandoning the old reply first keeps its signals out of the new transfer. Failed is then
    // cleared so this transfer can report its own failure.
    abort();
    Failed = false;
    Received = 0;
    Part.setFileName(partialPath());
    // Truncate drops whatever an earlier attempt left in the .part file. Unbuffered bypasses
    // QFile's buffer, so a short write shows up in Part.write's result at once.
    if (!Part.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(QStringLiteral("cannot write %1: %2").arg(partialPath(), Part.errorString()));
        return;
    }
    Part.setPermissions(FilePermissions);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(Limit.maxRedirects);
    request.setTransferTimeout(Time.realMs(Limit.stallTimeoutMs));
    // The body is stored as sent, so its length can be checked against the announced one.
    request.setRawHeader("Accept-Encoding", "identity");
    Reply = Network->get(request);
    // The redirect policy already refuses going from https: to http:. This adds the check that the
    // new address is http: or https: at all; any other scheme fails the transfer and so aborts the
    // reply.
    connect(Reply, &QNetworkReply::redirected, this, [this](const QUrl& to) {
        if (!isWebScheme(to))
            fail(QStringLiteral("redirected to %1").arg(to.toString()));
    });
    connect(Reply, &QNetworkReply::readyRead, this, &InstallerDownload::readBody);
    connect(Reply, &QNetworkReply::finished, this, &InstallerDownload::onFinished);
}

bool InstallerDownload::isRunning() const {
    return !Reply.isNull();
}

void InstallerDownload::abort() {
    if (!Reply)
        return;
    release();
}

void InstallerDownload::release() {
    // Reply is cleared and the reply disconnected from this object before abort(). The finished
    // signal that abort() may emit therefore cannot re-enter onFinished or fail.
    QNetworkReply* reply = Reply;
    Reply = nullptr;
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Closing leaves the partial file on disk; nothing here removes it.
    Part.close();
}

void InstallerDownload::readBody() {
    if (!Reply)
        return;
    const QByteArray piece = Reply->readAll();
    if (piece.isEmpty())
        return;
    // Bytes are counted before the piece is written, so a piece that crosses a limit is never
    // written. With maxBytes 100 and 80 bytes stored, a 30-byte piece makes 110 and fails.
    Received += piece.size();
    const qint64 total = Reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (Received > Limit.maxBytes) {
        fail(QStringLiteral("more than %1 bytes").arg(Limit.maxBytes));
        return;
    }
    // A total of 0 or less means no length was announced, and then only maxBytes bounds the body.
    if (total > 0 && Received > total) {
        fail(QStringLiteral("more than the %1 bytes announced").arg(total));
        return;
    }
    if (Part.write(piece) != piece.size()) {
        fail(QStringLiteral("cannot write %1: %2").arg(partialPath(), Part.errorString()));
        return;
    }
    Q_EMIT progress(Received, total);
}

void InstallerDownload::onFinished() {
    if (!Reply)
        return;
    // Drains what arrived since the last readyRead. readBody may fail and release the reply, hence
    // the second check.
    readBody();
    if (!Reply)
        return;
    // The head is written before the outcome is checked, so it holds the server's answer even for
    // a failed transfer. Its own error counts only once the transfer itself has passed.
    const QString headError = writeHead();
    const QNetworkReply::NetworkError error = Reply->error();
    const QString errorText = Reply->errorString();
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = Reply->header(QNetworkRequest::ContentLengthHeader);
    if (error != QNetworkReply::NoError) {
        fail(errorText);
        return;
    }
    if (status < 200 || status > 299) {
        fail(QStringLiteral("the server answered %1").arg(status));
        return;
    }
    // A missing Content-Length skips this check, leaving maxBytes as the only bound.
    if (announced.isValid() && announced.toLongLong() != Received) {
        fail(QStringLiteral("%1 of %2 bytes received").arg(Received).arg(announced.toLongLong()));
        return;
    }
    if (!headError.isEmpty()) {
        fail(headError);
        return;
    }
    // The flush and the fsync must come before release(), which closes Part and with it the handle
    // that fsync needs.
    if (!Part.flush()) {
        fail(QStringLiteral("cannot write %1: %2").arg(partialPath(), Part.errorString()));
        return;
    }
    // On the disk before the new name, so that a crash never leaves a short installer under it.
    if (::fsync(Part.handle()) != 0) {
        fail(QStringLiteral("cannot write %1: %2")
                 .arg(partialPath(), QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // The file is closed before the rename. std::rename replaces an existing target in one step,
    // so the target holds either the old file or the whole new one.
    release();
    if (std::rename(QFile::encodeName(partialPath()).constData(),
                    QFile::encodeName(Target).constData()) != 0) {
        fail(QStringLiteral("cannot rename %1 to %2").arg(partialPath(), Target));
        return;
    }
    Q_EMIT completed();
}

QString InstallerDownload::writeHead() {
    if (!Reply || HeadPath.isEmpty())
        return {};
    const QVariant status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived, so no head file is written.
    if (!status.isValid())
        return {};
    // Rebuilt as a status line followed by the raw header lines. For example, status 200 "OK" with
    // one header gives "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n".
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status.toInt()) + ' ' +
                      Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() +
                      "\r\n";
    for (const auto& pair : Reply->rawHeaderPairs())
        head += pair.first + ": " + pair.second + "\r\n";
    QString why;
    if (!FileIO::writeAtomic(HeadPath, head, &why))
        return QStringLiteral("cannot write %1: %2").arg(HeadPath, why);
    return {};
}

void InstallerDownload::fail(const QString& reason) {
    // Only the first failure of a transfer is reported. Later ones, such as a rename failing after
    // an earlier failure, are ignored until start() clears Failed.
    if (Failed)
        return;
    Failed = true;
    release();
    Q_EMIT failed(reason);
}
