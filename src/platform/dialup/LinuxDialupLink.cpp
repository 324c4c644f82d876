#include "platform/dialup/LinuxDialupLink.h"

#include "core/ActivityLog.h"
#include "core/FileIO.h"
#include "core/TimeSource.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/dialup/ModemPort.h"
#include "platform/dialup/ModemReply.h"
#include "platform/dialup/PppLink.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {
constexpr qint64 MaxPeerFileSize = 64 * 1024;
constexpr qsizetype MaxNumberLength = 60;
constexpr qsizetype MaxPppdLine = 512;
constexpr qsizetype KeptPppdLines = 50;
constexpr int MaxLoggedPppdLines = 200;

// Hayes dial characters: digits, tone letters, * and #, pauses and waits, and the separators a
// modem skips. Anything else (a CR above all) could end the command and start another.
bool dialable(const QString& number) {
    if (number.trimmed().isEmpty() || number.size() > MaxNumberLength)
        return false;
    for (const QChar c : number) {
        const char l = c.toLatin1();
        if (!(c.isDigit() && c.unicode() < 128) &&
            !QByteArray("*#,;@!WwPpTtAaBbCcDd -()").contains(l))
            return false;
    }
    return true;
}

// A command that brings the modem back to a stored or factory profile.
bool isReset(const QString& command) {
    return command.startsWith(QStringLiteral("ATZ"), Qt::CaseInsensitive) ||
           command.startsWith(QStringLiteral("AT&F"), Qt::CaseInsensitive);
}

std::optional<QString> readText(const QString& path) {
    const auto bytes = FileIO::readBounded(path, MaxPeerFileSize);
    if (!bytes)
        return std::nullopt;
    return QString::fromLocal8Bit(*bytes);
}
} // namespace

LinuxDialupLink::LinuxDialupLink(LinuxDialupDirectory directory, CredentialStore& credentials,
                                 const TimeSource& time, QObject* parent)
    : DialupLink(parent), Directory(std::move(directory)), Credentials(credentials), Time(time) {
    Timeout.setSingleShot(true);
    connect(&Timeout, &QTimer::timeout, this, &LinuxDialupLink::onTimeout);
}

LinuxDialupLink::~LinuxDialupLink() {
    if (Pppd) {
        Pppd->disconnect(this);
        Pppd->kill();
        Pppd->waitForFinished(2000);
    }
    Pppd.reset();
    stopWatcher();
    Port.reset();
}

bool LinuxDialupLink::available() const {
    return QFileInfo(Directory.pppdPath()).isExecutable();
}

std::optional<PeerFile> LinuxDialupLink::readPeer(const QString& entry) const {
    if (!FileIO::isSafeFileName(entry))
        return std::nullopt;
    const auto text = readText(Directory.peersDir() + QLatin1Char('/') + entry);
    if (!text)
        return std::nullopt;
    return PeerFile::parse(*text, [](const QString& path) -> std::optional<QString> {
        if (!QDir::isAbsolutePath(path))
            return std::nullopt;
        return readText(path);
    });
}

QString LinuxDialupLink::entryDeviceType(const QString& entry) const {
    const auto peer = readPeer(entry);
    return peer && !peer->device.isEmpty() ? QStringLiteral("modem") : QString();
}

QString LinuxDialupLink::entryDevice(const QString& entry) const {
    const auto peer = readPeer(entry);
    return peer ? peer->device : QString();
}

int LinuxDialupLink::readEntryPhoneNumber(const QString& entry, QString& phoneNumber) {
    if (!available())
        return DialupError::NotAvailable;
    const auto peer = readPeer(entry);
    if (!peer)
        return DialupError::EntryNotFound;
    phoneNumber = peer->phoneNumber;
    return 0;
}

int LinuxDialupLink::readDialParams(const QString& entry, DialParams& params) {
    if (!available())
        return DialupError::NotAvailable;
    const auto peer = readPeer(entry);
    if (!peer)
        return DialupError::EntryNotFound;
    const auto stored = Credentials.read(entry);
    if (!stored)
        return DialupError::AccessDenied;
    params = DialParams();
    // The peer's own `user` line serves until a name of the user's own is stored.
    params.UserName = stored->userName.isEmpty() ? peer->userName : stored->userName;
    params.Password = stored->password;
    return 0;
}

int LinuxDialupLink::storeDialParams(const QString& entry, const DialParams& params) {
    if (!available())
        return DialupError::NotAvailable;
    if (!readPeer(entry))
        return DialupError::EntryNotFound;
    if (!Credentials.store(entry, {params.UserName, params.Password}))
        return DialupError::AccessDenied;
    return 0;
}

int LinuxDialupLink::dial(const QString& entry, const QString& phoneNumber, const QString& userName,
                          const QString& password) {
    if (!available())
        return DialupError::NotAvailable;
    if (Holding)
        hangUp();
    const auto peer = readPeer(entry);
    if (!peer)
        return DialupError::EntryNotFound;
    if (!dialable(phoneNumber))
        return DialupError::BadNumber;
    if (!PppLink::optionsFile(entry, *peer, userName, password))
        return DialupError::AuthenticationFailed; // a name or password pppd could not be given
    Peer = *peer;
    Entry = entry;
    Number = phoneNumber;
    UserName = userName;
    Password = password;
    Holding = true;
    Now = Phase::Setup;
    LastState = 0;
    PppdLines.clear();
    PppdLogged = 0;
    FailureCode = 0;
    FailureDetail.clear();
    const quint64 generation = ++Generation;
    // Progress arrives from the event loop, never inside dial().
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == Generation)
            openPort();
    });
    return 0;
}

bool LinuxDialupLink::report(int state, int error) {
    const quint64 generation = Generation;
    if (error == 0)
        LastState = state;
    Q_EMIT progress(state, error);
    return generation == Generation;
}

void LinuxDialupLink::openPort() {
    if (!report(DialupState::OpenPort))
        return;
    const quint32 since = TimeSource::elapsed(DroppedAt, Time.tickCount());
    if (Dropped && since < quint32(DtrDropMs)) {
        const quint64 generation = Generation;
        QTimer::singleShot(Time.realMs(DtrDropMs - since), this, [this, generation] {
            if (generation == Generation)
                openPortNow();
        });
        return;
    }
    openPortNow();
}

void LinuxDialupLink::openPortNow() {
    Port = std::make_unique<ModemPort>();
    connect(Port.get(), &ModemPort::lineReceived, this, &LinuxDialupLink::onModemLine);
    connect(Port.get(), &ModemPort::failed, this, [this] { fail(DialupError::PortFailed); });
    const int opened = Port->open(Peer.device, Peer.speed);
    if (opened != 0) {
        fail(opened);
        return;
    }
    if (!report(DialupState::PortOpened))
        return;
    // The reset goes first, since it undoes whatever was set before it; straight after it the
    // modem is told to answer in words and at all (a profile stored with V0 or Q1 would leave
    // every later answer unreadable or missing); then the peer's own set-up, then what this dial
    // asked for.
    QStringList resets;
    QStringList others;
    for (const QString& command : Peer.modemSetup)
        (isReset(command) ? resets : others).append(command);
    if (resets.isEmpty())
        resets.append(QStringLiteral("ATZ"));
    SetupLeft = resets + QStringList{QStringLiteral("ATE0V1Q0")} + others + dialSetup();
    sendNext();
}

void LinuxDialupLink::sendNext() {
    if (!SetupLeft.isEmpty()) {
        Now = Phase::Setup;
        LastSent = SetupLeft.takeFirst().toLatin1();
        SentReset = isReset(QString::fromLatin1(LastSent));
        if (!Port->write(LastSent + '\r')) {
            fail(DialupError::PortFailed);
            return;
        }
        Timeout.start(Time.realMs(CommandTimeoutMs));
        return;
    }
    if (!report(DialupState::ConnectDevice))
        return;
    Now = Phase::Dialling;
    LastSent = Peer.dialCommand.toLatin1() + Number.toLatin1();
    if (!Port->write(LastSent + '\r')) {
        fail(DialupError::PortFailed);
        return;
    }
    Timeout.start(Time.realMs(DialTimeoutMs));
}

void LinuxDialupLink::onModemLine(const QByteArray& line) {
    if (line.trimmed() == LastSent)
        return; // the modem's echo of our command
    const ModemReply reply = ModemReply::classify(line);
    if (Now == Phase::Setup) {
        if (reply.kind == ModemReply::Ok) {
            Timeout.stop();
            sendNext();
        } else if (reply.kind == ModemReply::Failure && reply.error == DialupError::Hardware) {
            fail(DialupError::Hardware); // a set-up command the modem refused
        }
        // Anything else is noise, or the late end of a call just dropped (NO CARRIER); the
        // time-out ends a modem that only makes noise.
        return;
    }
    if (Now == Phase::Dialling) {
        if (reply.kind == ModemReply::Connect) {
            Timeout.stop();
            if (!report(DialupState::DeviceConnected))
                return;
            startPppd();
        } else if (reply.kind == ModemReply::Failure) {
            fail(reply.error);
        }
    }
}

void LinuxDialupLink::onTimeout() {
    if (Now == Phase::Setup && SentReset) {
        // A modem whose stored profile says Q1 answers nothing to its reset; the command that
        // follows makes it talk, or times out itself if nothing is there.
        sendNext();
    } else if (Now == Phase::Setup) {
        fail(DialupError::ModemTimeout);
    } else if (Now == Phase::Dialling) {
        Port->write("\r"); // any key ends a dial still going on
        fail(DialupError::NoAnswer);
    }
}

void LinuxDialupLink::startPppd() {
    Now = Phase::Link;
    Port->stopReading(); // pppd reads the line from now on
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QDir::tempPath();
    // A folder only the user may enter (QTemporaryDir makes it so), then a file only the user
    // may read, made so before the password is written into it.
    OptionsDir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/nirvo-ppp-XXXXXX"));
    OptionsPath = OptionsDir->filePath(QStringLiteral("options"));
    const auto text = PppLink::optionsFile(Entry, Peer, UserName, Password);
    QFile file(OptionsPath);
    if (!OptionsDir->isValid() || !text || !file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text->toUtf8()) < 0 || !file.flush()) {
        fail(DialupError::LinkNotStarted);
        return;
    }
    file.close();

    Pppd = std::make_unique<QProcess>();
    Pppd->setProgram(Directory.pppdPath());
    Pppd->setArguments(PppLink::arguments(OptionsPath));
    Pppd->setProcessChannelMode(QProcess::MergedChannels);
    const int line = Port->fd();
    // The answered line becomes pppd's standard input: pppd talks PPP on it without opening
    // (and so without resetting) the port again.
    Pppd->setChildProcessModifier([line] { ::dup2(line, STDIN_FILENO); });
    connect(Pppd.get(), &QProcess::readyReadStandardOutput, this, &LinuxDialupLink::onPppdOutput);
    connect(Pppd.get(), &QProcess::finished, this, &LinuxDialupLink::onPppdFinished);
    connect(Pppd.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && Now == Phase::Link) {
            FailureCode = DialupError::LinkNotStarted;
            FailureDetail = PppLink::notStartedFix();
            WriteLog(FailureDetail);
            fail(DialupError::LinkNotStarted);
        }
    });
    connect(Pppd.get(), &QProcess::started, this, &LinuxDialupLink::startWatcher);
    Pppd->start();
}

void LinuxDialupLink::startWatcher() {
    if (!Pppd)
        return;
    const qint64 pid = Pppd->processId();
    // The start time tells pppd from a later process given the same number.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return;
    const QByteArray line = stat.read(1024);
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return;
    Watcher = std::make_unique<QProcess>();
    Watcher->setProgram(QStringLiteral("/bin/sh"));
    Watcher->setArguments({QStringLiteral("-c"), QString::fromLatin1(PppLink::WatcherScript),
                           QStringLiteral("nirvo-pppd-watcher"), QString::number(pid),
                           QString::fromLatin1(fields[19])});
    Watcher->setStandardOutputFile(QProcess::nullDevice());
    Watcher->setStandardErrorFile(QProcess::nullDevice());
    Watcher->start();
}

void LinuxDialupLink::stopWatcher() {
    if (!Watcher)
        return;
    if (Watcher->state() != QProcess::NotRunning) {
        Watcher->write("done\n");
        Watcher->closeWriteChannel();
        if (!Watcher->waitForFinished(2000))
            Watcher->kill();
        Watcher->waitForFinished(1000);
    }
    Watcher.reset();
}

void LinuxDialupLink::onPppdOutput() {
    if (!Pppd)
        return;
    PppdPending += Pppd->readAllStandardOutput();
    // pppd reads its options files before it says anything, so once it speaks the password need
    // not stay on disk: a program killed while online leaves none behind.
    if (!PppdPending.isEmpty())
        OptionsDir.reset();
    const quint64 generation = Generation;
    qsizetype at;
    while (generation == Generation && (at = PppdPending.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(PppdPending.left(qMin(at, MaxPppdLine)));
        PppdPending.remove(0, at + 1);
        keepPppdLine(line);
        if (Now != Phase::Link && Now != Phase::Online)
            continue;
        const int state = PppLink::stateForLine(line);
        if (state < 0 || state == LastState)
            continue;
        if (state == DialupState::Connected) {
            if (!report(DialupState::Projected))
                return;
            Now = Phase::Online;
        }
        if (!report(state))
            return;
    }
    if (PppdPending.size() > MaxPppdLine)
        PppdPending.clear(); // a line without end is not pppd talking
}

void LinuxDialupLink::onPppdFinished(int exitCode, QProcess::ExitStatus status) {
    if (Now != Phase::Link && Now != Phase::Online)
        return;
    onPppdOutput();
    if (Now != Phase::Link && Now != Phase::Online)
        return;
    if (status == QProcess::CrashExit) {
        fail(DialupError::LinkClosed);
        return;
    }
    const int error = PppLink::errorForExit(exitCode);
    QString detail = QStringLiteral("pppd ended with exit status %1: %2.")
                         .arg(exitCode)
                         .arg(PppLink::exitMeaning(exitCode));
    const QString fix = PppLink::exitFix(exitCode, PppdLines);
    if (!fix.isEmpty())
        detail += QLatin1Char(' ') + fix;
    WriteLog(detail);
    FailureCode = error;
    FailureDetail = detail;
    fail(error);
}

void LinuxDialupLink::fail(int error) {
    Timeout.stop();
    release();
    Now = Phase::Failed;
    report(LastState, error);
}

void LinuxDialupLink::stopPppd() {
    if (!Pppd)
        return;
    QProcess* pppd = Pppd.release();
    pppd->disconnect(this);
    if (pppd->state() != QProcess::NotRunning) {
        // pppd ends its link and drops DTR on SIGTERM; events keep flowing while it does.
        QEventLoop loop;
        connect(pppd, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(Time.realMs(PppdStopMs), &loop, &QEventLoop::quit);
        pppd->terminate();
        if (pppd->state() != QProcess::NotRunning)
            loop.exec();
        if (pppd->state() != QProcess::NotRunning) {
            pppd->kill();
            pppd->waitForFinished(2000);
        }
    }
    const QByteArray rest = PppdPending + pppd->readAllStandardOutput();
    PppdPending.clear();
    for (const QByteArray& l : rest.split('\n'))
        if (!l.isEmpty())
            keepPppdLine(QString::fromLocal8Bit(l.left(MaxPppdLine)));
    pppd->deleteLater(); // this may run inside one of its own signals
    stopWatcher();
}

void LinuxDialupLink::keepPppdLine(const QString& line) {
    PppdLines.append(line);
    if (PppdLines.size() > KeptPppdLines)
        PppdLines.removeFirst();
    // pppd's own words are what tells a failed link's cause; a pppd that talks without end
    // must not fill the log.
    if (PppdLogged < MaxLoggedPppdLines)
        WriteLog(QStringLiteral("pppd: ") + line);
    else if (PppdLogged == MaxLoggedPppdLines)
        WriteLog(QStringLiteral("pppd: (further output of this call not logged)"));
    ++PppdLogged;
}

void LinuxDialupLink::release() {
    stopPppd();
    if (Port) {
        Port->disconnect(this);
        Port->close(); // drops DTR: the modem hangs up
        Port.release()->deleteLater();
        Dropped = true;
        DroppedAt = Time.tickCount();
    }
    OptionsDir.reset();
    OptionsPath.clear();
    PppdPending.clear();
}

void LinuxDialupLink::hangUp() {
    // A hang-up asked for from inside a running one finishes with it.
    if (!Holding || Now == Phase::HangingUp)
        return;
    const bool dialling = Now == Phase::Setup || Now == Phase::Dialling;
    Now = Phase::HangingUp;
    ++Generation;
    Timeout.stop();
    const bool lineHeld = Port && Port->isOpen();
    if (dialling && lineHeld)
        Port->write("\r"); // any key ends a dial still going on
    release();
    if (lineHeld) {
        // The call is gone only once the modem has seen DTR drop and gone on-hook; whatever
        // reaches it sooner (the reset commands that follow a hang-up) it would take for data
        // of the call it is still ending. Events keep flowing meanwhile.
        QEventLoop loop;
        QTimer::singleShot(Time.realMs(DtrDropMs), &loop, &QEventLoop::quit);
        loop.exec();
    }
    Holding = false;
    Now = Phase::Idle;
    LastState = 0;
    Q_EMIT progress(DialupState::Disconnected, 0);
}

QString LinuxDialupLink::errorText(int code) const {
    const QString text = baseErrorText(code);
    // The failure of the last call carries what pppd said about it and what to do.
    if (code == FailureCode && !FailureDetail.isEmpty())
        return text + QLatin1Char(' ') + FailureDetail;
    if (code == DialupError::AccessDenied && !Credentials.lastError().isEmpty())
        return text + QLatin1Char(' ') + Credentials.lastError();
    return text;
}

QString LinuxDialupLink::baseErrorText(int code) const {
    switch (code) {
    case DialupError::AccessDenied:
        return QStringLiteral("Access is denied: the stored user name and password could not be "
                              "read or kept.");
    case DialupError::BadNumber:
        return QStringLiteral("The phone number contains characters a modem cannot dial.");
    case DialupError::Pending:
        return QStringLiteral("An operation is pending.");
    case DialupError::EntryNotFound:
        return QStringLiteral("The dial-up entry could not be found.");
    case DialupError::LinkClosed:
        return QStringLiteral("The connection was closed.");
    case DialupError::RemoteDisconnected:
        return QStringLiteral("The connection was closed by the remote computer.");
    case DialupError::PortFailed:
        return QStringLiteral("The modem was disconnected: its port failed or went away.");
    case DialupError::UserDisconnected:
        return QStringLiteral("The port was disconnected by the user.");
    case DialupError::PortInUse:
        return QStringLiteral("The modem is already in use or is not configured properly.");
    case DialupError::ModemTimeout:
        return QStringLiteral("The modem did not respond.");
    case DialupError::Hardware:
        return QStringLiteral("The modem reported an error.");
    case DialupError::Busy:
        return QStringLiteral("The line is busy.");
    case DialupError::Delayed:
        return QStringLiteral("The modem will not dial this number again yet (DELAYED): too many "
                              "calls to it failed lately. Wait a while before dialling again.");
    case DialupError::Blacklisted:
        return QStringLiteral("The modem refuses to dial this number (BLACKLISTED): too many "
                              "calls to it failed. Check the number; turning the modem off and "
                              "on again clears the list.");
    case DialupError::NoAnswer:
        return QStringLiteral("There was no answer.");
    case DialupError::NoCarrier:
        return QStringLiteral("No carrier was detected.");
    case DialupError::NoDialtone:
        return QStringLiteral("There was no dial tone.");
    case DialupError::AuthenticationFailed:
        return QStringLiteral("Access was denied because the user name or password was not "
                              "accepted.");
    case DialupError::NoSuchDevice:
        return QStringLiteral("The modem could not be found.");
    case DialupError::Negotiation:
        return QStringLiteral("The link could not be negotiated with the remote computer.");
    case DialupError::LinkNotStarted:
        return QStringLiteral("The link program pppd could not start the link.");
    case DialupError::NotAvailable:
        return QStringLiteral("Dial-up networking is not available: pppd is not installed.");
    default:
        return QStringLiteral("Dial-up error %1.").arg(code);
    }
}
