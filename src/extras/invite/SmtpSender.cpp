/*
 * Sends one mail per call through libcurl's SMTP support on a worker thread and reports back on
 * the object's own thread through finished. send joins any earlier worker, resets the abort state
 * and starts run, which configures one easy handle, performs the transfer and sorts the result
 * into an outcome. abort acts from the calling thread in two ways: it sets a flag that the
 * progress callback polls, and it shuts down the socket that the open and close callbacks record
 * under a mutex.
 */
#include "extras/invite/SmtpSender.h"

#include "core/TimeSource.h"
#include "extras/invite/CurlLibrary.h"

#include <QFile>
#include <QMetaObject>
#include <QUrl>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

// The relay connection's socket, so that abort() can shut it down while libcurl waits on it in
// a blocking step that would not look at an abort flag.
struct RelaySocket {
    std::mutex lock;
    curl_socket_t fd = CURL_SOCKET_BAD;
    // Once set, a socket opened later is shut down at once, so a connect that starts after abort
    // cannot proceed.
    bool aborted = false;
};

namespace {

struct Upload {
    const QByteArray* data;
    qsizetype offset = 0;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    // libcurl offers size*count bytes of room; returning 0 once the offset reaches the end tells
    // it the message is complete.
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = upload->data->size() - upload->offset;
    const qsizetype n = std::min(room, left);
    std::memcpy(buffer, upload->data->constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

// The relay's last answer line, for a sent mail's report: printable ASCII, bounded.
int keepReply(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // Only lines from the server are kept, and each overwrites the one before, so the final reply
    // survives. A 400-byte line keeps its first 300 bytes.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    QByteArray line = QByteArray(data, qsizetype(std::min<size_t>(size, 300))).trimmed();
    for (char& c : line)
        if (c < 0x20 || c >= 0x7f)
            c = '?';
    if (!line.isEmpty())
        *static_cast<QByteArray*>(user) = line;
    return 0;
}

int checkAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl stop the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* socket = static_cast<RelaySocket*>(user);
    const curl_socket_t fd = ::socket(address->family, address->socktype, address->protocol);
    // Under the lock, either abort sees this fd or this code sees aborted, so a shutdown cannot
    // fall between the two.
    std::lock_guard<std::mutex> hold(socket->lock);
    if (fd != CURL_SOCKET_BAD) {
        socket->fd = fd;
        if (socket->aborted)
            ::shutdown(fd, SHUT_RDWR);
    }
    return fd;
}

int closeSocket(void* user, curl_socket_t fd) {
    auto* socket = static_cast<RelaySocket*>(user);
    std::lock_guard<std::mutex> hold(socket->lock);
    // The stored fd is cleared only when it is this one, so abort does not shut down a number that
    // is already closed.
    if (socket->fd == fd)
        socket->fd = CURL_SOCKET_BAD;
    return ::close(fd);
}

} // namespace

SmtpSender::SmtpSender(const TimeSource& time, QObject* parent)
    : QObject(parent), Time(time), Socket(std::make_unique<RelaySocket>()) {}

void SmtpSender::abort() {
    AbortWanted.store(true);
    std::lock_guard<std::mutex> hold(Socket->lock);
    Socket->aborted = true;
    if (Socket->fd != CURL_SOCKET_BAD)
        ::shutdown(Socket->fd, SHUT_RDWR);
}

SmtpSender::~SmtpSender() {
    // Aborting first ends a blocked transfer, so join does not wait out the full timeouts.
    abort();
    join();
}

void SmtpSender::join() {
    if (Worker.joinable())
        Worker.join();
}

void SmtpSender::send(Job job) {
    send(std::move(job), Protection());
}

void SmtpSender::send(Job job, Protection protection) {
    // Waits for the previous worker, so its thread has finished before the shared socket state is
    // reset.
    join();
    AbortWanted.store(false);
    {
        std::lock_guard<std::mutex> hold(Socket->lock);
        Socket->aborted = false;
        Socket->fd = CURL_SOCKET_BAD;
    }
    Busy.store(true);
    const int connectMs = Time.realMs(Limits.connectMs);
    const int totalMs = Time.realMs(Limits.totalMs);
    // The thread captures this and uses Socket and AbortWanted; the destructor's abort and join
    // end it before those members go away.
    Worker = std::thread([this, job = std::move(job), protection = std::move(protection), connectMs,
                          totalMs] { run(job, protection, connectMs, totalMs); });
}

void SmtpSender::run(const Job& job, const Protection& protection, int connectMs, int totalMs) {
    Outcome outcome = Outcome::Sent;
    QString detail;
    // Outlives the handle: its clean-up says QUIT and may still report the answer.
    QByteArray lastReply;
    // libcurl writes its message here on failure; an empty first byte means none was written, and
    // easyStrerror's text is used instead.
    char error[CURL_ERROR_SIZE] = {};
    QUrl url;
    url.setScheme(protection.security == Security::Tls ? QStringLiteral("smtps")
                                                       : QStringLiteral("smtp"));
    url.setHost(job.host);
    url.setPort(job.port);
    // libcurl greets the relay with the URL's path as the EHLO/HELO argument.
    url.setPath(QLatin1Char('/') + job.greeting);

    QString loadError;
    const CurlLibrary* lib = CurlLibrary::get(&loadError);
    CURL* curl = lib ? lib->easyInit() : nullptr;
    curl_slist* recipients = nullptr;
    if (!lib) {
        outcome = Outcome::ConnectionFailed;
        detail = QStringLiteral("cannot load libcurl: ") + loadError;
    } else if (!curl || !url.isValid() || job.host.isEmpty()) {
        outcome = Outcome::ConnectionFailed;
        detail = QStringLiteral("no relay address");
    } else {
        const QByteArray urlBytes = url.toEncoded();
        const QByteArray from = "<" + job.from.toLatin1() + ">";
        for (const QString& to : job.to)
            recipients = lib->slistAppend(recipients, ("<" + to.toLatin1() + ">").constData());
        Upload upload{&job.message};
        lib->easySetopt(curl, CURLOPT_URL, urlBytes.constData());
        const QByteArray user = protection.user.toUtf8();
        const QByteArray password = protection.password.toUtf8();
        const QByteArray caFile = QFile::encodeName(protection.caFile);
        // Only SMTP and SMTPS are allowed, so the URL cannot make libcurl speak another protocol.
        lib->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        if (protection.security == Security::StartTls)
            lib->easySetopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        if (!caFile.isEmpty())
            lib->easySetopt(curl, CURLOPT_CAINFO, caFile.constData());
        if (!user.isEmpty()) {
            lib->easySetopt(curl, CURLOPT_USERNAME, user.constData());
            lib->easySetopt(curl, CURLOPT_PASSWORD, password.constData());
        }
        lib->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        lib->easySetopt(curl, CURLOPT_MAIL_FROM, from.constData());
        lib->easySetopt(curl, CURLOPT_MAIL_RCPT, recipients);
        lib->easySetopt(curl, CURLOPT_UPLOAD, 1L);
        lib->easySetopt(curl, CURLOPT_READFUNCTION, readMessage);
        lib->easySetopt(curl, CURLOPT_READDATA, &upload);
        lib->easySetopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(job.message.size()));
        lib->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
        // These limits are in milliseconds, while the response wait below takes whole seconds, at
        // least one: totalMs 30000 gives 30, and 500 gives 1.
        lib->easySetopt(curl, CURLOPT_TIMEOUT_MS, long(totalMs));
        // The wait for the relay's last answer, after the message, keeps a clock of its own.
        lib->easySetopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, totalMs / 1000)));
        lib->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        lib->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, checkAbort);
        lib->easySetopt(curl, CURLOPT_XFERINFODATA, &AbortWanted);
        lib->easySetopt(curl, CURLOPT_ERRORBUFFER, error);
        lib->easySetopt(curl, CURLOPT_DEBUGFUNCTION, keepReply);
        lib->easySetopt(curl, CURLOPT_DEBUGDATA, &lastReply);
        // The debug callback only receives the server's lines when verbose output is on.
        lib->easySetopt(curl, CURLOPT_VERBOSE, 1L);
        lib->easySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
        lib->easySetopt(curl, CURLOPT_OPENSOCKETDATA, Socket.get());
        lib->easySetopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
        lib->easySetopt(curl, CURLOPT_CLOSESOCKETDATA, Socket.get());

        const CURLcode result = lib->easyPerform(curl);
        long code = 0;
        // The last SMTP reply code, 0 if none arrived; it tells a refusal apart from a broken link
        // below.
        lib->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        curl_off_t connectedAfter = 0;
        lib->easyGetinfo(curl, CURLINFO_CONNECT_TIME_T, &connectedAfter);
        detail = QString::fromLatin1(error[0] ? error : lib->easyStrerror(result));
        // Order matters: an abort wins over the error it caused, and a reply of 400 or more counts
        // as refused. A connect failure counts only when no connection was made, so a timeout
        // after connecting is Broken.
        if (result == CURLE_OK) {
            outcome = Outcome::Sent;
            detail = QString::fromLatin1(lastReply);
        } else if (result == CURLE_ABORTED_BY_CALLBACK || AbortWanted.load())
            outcome = Outcome::Aborted;
        else if (code >= 400 || result == CURLE_LOGIN_DENIED)
            outcome = Outcome::Refused;
        else if (connectedAfter == 0 &&
                 (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
                  result == CURLE_OPERATION_TIMEDOUT))
            outcome = Outcome::ConnectionFailed;
        else
            outcome = Outcome::Broken;
    }
    // slistFreeAll accepts the null list left when no recipients were added.
    if (lib) {
        lib->slistFreeAll(recipients);
        if (curl)
            lib->easyCleanup(curl);
    }

    Busy.store(false);
    // The call is queued to this object's thread, so finished is emitted there rather than on the
    // worker, and Busy is already false by then.
    QMetaObject::invokeMethod(
        this, [this, outcome, detail] { Q_EMIT finished(outcome, detail); }, Qt::QueuedConnection);
}
