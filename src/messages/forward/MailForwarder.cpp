/*
 * Turns filed messages into queued mails and sends the outbox one mail at a time, retrying after
 * failures. queue exports the sound to a temporary file, composes the mail and files it in the
 * outbox under a key; forwardNew and forwardTo call it and then sendNext. sendNext hands the
 * oldest waiting mail to Sender and records its key in Current; finished clears Current and then
 * marks the mail sent and moves on, or arms the single-shot Retry timer with a doubling pause.
 * failed reports a cause of failure only when it differs from LastCause, and a successful send
 * clears LastCause. Test mails go through a separate Tester, so they never touch Current, the
 * retry pause or the outbox.
 */
#include "messages/forward/MailForwarder.h"

#include "core/ActivityLog.h"
#include "core/TimeSource.h"
#include "messages/export/FolderExport.h"
#include "messages/export/SoundExport.h"
#include "messages/forward/ForwardMail.h"
#include "server/records/PhoneNumber.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QUuid>
#include <cmath>

namespace {
// The name this host gives in the SMTP greeting; "localhost" when the host name cannot be found.
QString greeting() {
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

// A fixed short word per failure kind, used in the log and as the key that failed() compares to
// decide whether a problem is new.
QString outcomeCause(SmtpSender::Outcome outcome) {
    switch (outcome) {
    case SmtpSender::Outcome::Refused:
        return QStringLiteral("refused");
    case SmtpSender::Outcome::ConnectionFailed:
        return QStringLiteral("unreachable");
    case SmtpSender::Outcome::Broken:
        return QStringLiteral("broken");
    default:
        return QStringLiteral("other");
    }
}
} // namespace

MailForwarder::MailForwarder(Parts parts, QObject* parent)
    : QObject(parent), P(std::move(parts)), Sender(P.time), Tester(P.time) {
    // Single-shot so each failure arms exactly one retry; its timeout runs sendNext, which then
    // sends the oldest waiting mail.
    Retry.setSingleShot(true);
    connect(&Retry, &QTimer::timeout, this, &MailForwarder::sendNext);
    connect(&Sender, &SmtpSender::finished, this, &MailForwarder::finished);
    // A separate sender keeps a test from clearing Current or arming a retry. A sent test with no
    // detail from the server shows a fixed confirmation text.
    connect(&Tester, &SmtpSender::finished, this,
            [this](SmtpSender::Outcome outcome, const QString& detail) {
                const bool sent = outcome == SmtpSender::Outcome::Sent;
                WriteLog(sent ? QStringLiteral("Forwarding test mail sent")
                              : QStringLiteral("Forwarding test mail not sent: ") + detail);
                Q_EMIT testFinished(sent, sent && detail.isEmpty()
                                              ? QStringLiteral("The server accepted the mail.")
                                              : detail);
            });
}

MailForwarder::~MailForwarder() = default;

void MailForwarder::setTimeouts(SmtpSender::Timeouts timeouts) {
    Sender.setTimeouts(timeouts);
    Tester.setTimeouts(timeouts);
}

std::optional<Call_Data_Type> MailForwarder::findFiled(const QString& folder, qint32 number) {
    // The unread file is tried before the read one, and a file counts only when its info names the
    // same message number.
    for (const QString& extension : {UnreadExtension, ReadExtension}) {
        const QString path = folder + MessageFileName(number) + extension;
        if (const auto info = ReadInfoFile(path); info && info->MsgNumber == number)
            return Call_Data_Type(number, extension, folder, info->CallTime, info->Caller);
    }
    return std::nullopt;
}

QString MailForwarder::keyOf(const Call_Data_Type& message) {
    // CallTime is scaled by 86400 and rounded to a whole number, so message 12 with a CallTime of
    // 1.25 gives "msg-12-108000". The same filed message always gives the same key, which lets the
    // outbox refuse it a second time.
    return QStringLiteral("msg-%1-%2")
        .arg(message.MsgNumber)
        .arg(qint64(std::llround(message.CallTime * 86400.0)));
}

SmtpSender::Job MailForwarder::jobFor(const ForwardSettings& settings) const {
    SmtpSender::Job job;
    job.host = settings.server;
    job.port = settings.port;
    job.greeting = greeting();
    return job;
}

SmtpSender::Protection MailForwarder::protectionFor(const ForwardSettings& settings,
                                                    const QString& password) const {
    SmtpSender::Protection protection;
    protection.security = settings.security;
    protection.user = settings.user;
    // A password is passed only together with a user name; without one the relay is used without
    // logging in.
    protection.password = settings.user.isEmpty() ? QString() : password;
    // A path given by setCaFile takes precedence over the one in the settings.
    protection.caFile = CaFile.isEmpty() ? settings.caFile : CaFile;
    return protection;
}

bool MailForwarder::queue(const QString& key, const Call_Data_Type& message, const QString& name,
                          const QString& folder, const QString& from, const QStringList& to,
                          ExportFormat format, QString* error) {
    // Already sent or already waiting in readable form: nothing is exported again, and the call
    // counts as a success, so forwardNew can run twice for one message.
    if (P.outbox.wasSent(key) || P.outbox.read(key))
        return true;
    QDir().mkpath(P.workDir);
    const MessageExportInfo info = DescribeMessage(message, name, format);
    const QString temporary = P.workDir + QLatin1Char('/') + key + ExportNames::extension(format);
    const SoundExport::Result sound =
        SoundExport::write(message.GetWavPath(), temporary, format, TagsFor(message, name), true);
    if (sound.outcome != SoundExport::Outcome::Written) {
        QFile::remove(temporary);
        if (error)
            *error = sound.error;
        return false;
    }
    QFile file(temporary);
    QByteArray attachment;
    // When the file cannot be opened the attachment stays empty and the mail is still composed.
    if (file.open(QIODevice::ReadOnly))
        attachment = file.read(MailOutbox::MaxMailBytes);
    file.close();
    QFile::remove(temporary);

    ForwardMail::About about{info.name, info.number, ExportNames::dateText(message.CallTime),
                             sound.seconds(), folder};
    ForwardMail::Parts parts;
    parts.from = from;
    parts.to = to;
    parts.subject = ForwardMail::subject(about);
    parts.body = ForwardMail::body(about);
    parts.date = QDateTime::currentDateTime();
    parts.messageId =
        (QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@nirvo.invalid"))
            .toLatin1();
    parts.attachmentName = info.fileName;
    parts.attachmentType = ForwardMail::soundType(info.fileName);
    parts.attachment = attachment;
    QString why;
    // AlreadyKnown counts as success as well. Full, TooBig and WriteFailed pass the outbox's
    // reason out through `error`.
    switch (P.outbox.add({key, from, to, ForwardMail::compose(parts)}, &why)) {
    case MailOutbox::AddResult::Added:
    case MailOutbox::AddResult::AlreadyKnown:
        return true;
    default:
        if (error)
            *error = why;
        return false;
    }
}

bool MailForwarder::forwardNew(const Call_Data_Type& message, const QString& name,
                               const QString& folder) {
    const ForwardSettings settings = P.settings();
    // Nothing happens unless forwarding is on and has a server, a sender and at least one
    // recipient.
    if (!settings.complete())
        return false;
    QString error;
    if (!queue(keyOf(message), message, name, folder, settings.from, settings.to, settings.format,
               &error)) {
        WriteLog(QStringLiteral("Message %1 not forwarded: %2").arg(message.MsgNumber).arg(error));
        // Reported under the cause "queue", so a run of queue failures raises problem once until a
        // mail goes through again.
        failed(QStringLiteral("queue"),
               QStringLiteral("A message could not be forwarded: ") + error);
        return false;
    }
    sendNext();
    return true;
}

bool MailForwarder::forwardTo(const Call_Data_Type& message, const QString& name,
                              const QString& folder, const QStringList& to, QString* error) {
    const ForwardSettings settings = P.settings();
    // Unlike forwardNew, the enabled switch and the saved recipients are not needed here, only a
    // relay and a sender.
    if (settings.server.isEmpty() || settings.from.isEmpty()) {
        if (error)
            *error = QStringLiteral("No mail server and sender are set in Properties.");
        return false;
    }
    // The current time in ms is part of the key, so one message can be forwarded by hand again and
    // again, to the same or other addresses. keyOf would refuse it the second time.
    const QString key =
        QStringLiteral("fwd-%1-%2").arg(message.MsgNumber).arg(QDateTime::currentMSecsSinceEpoch());
    if (!queue(key, message, name, folder, settings.from, to, settings.format, error))
        return false;
    sendNext();
    return true;
}

void MailForwarder::retryNow() {
    Retry.stop();
    // Resetting the pause makes the next failure start over at FirstRetryMs rather than keep
    // doubling.
    PauseMs = 0;
    sendNext();
}

void MailForwarder::sendNext() {
    // One mail at a time, and none while a retry pause is running; retryNow stops the timer first
    // so it can pass here.
    if (!Current.isEmpty() || Retry.isActive())
        return;
    const ForwardSettings settings = P.settings();
    if (settings.server.isEmpty())
        return;
    // Oldest first. A mail that cannot be read is discarded, which also remembers its key so it is
    // not queued again, and the loop moves on to the next one.
    for (const QString& key : P.outbox.waiting()) {
        const auto mail = P.outbox.read(key);
        if (!mail) {
            WriteLog(QStringLiteral("Forwarding: damaged mail %1 dropped").arg(key));
            P.outbox.discard(key);
            continue;
        }
        SmtpSender::Job job = jobFor(settings);
        job.from = mail->from;
        job.to = mail->to;
        job.message = mail->message;
        Current = key;
        Sender.send(std::move(job),
                    protectionFor(settings, settings.user.isEmpty() ? QString() : P.password()));
        return;
    }
}

void MailForwarder::finished(SmtpSender::Outcome outcome, const QString& detail) {
    // Current is cleared before anything else, so the sendNext call below passes its guard.
    const QString key = std::exchange(Current, QString());
    if (outcome == SmtpSender::Outcome::Sent) {
        P.outbox.markSent(key);
        WriteLog(QStringLiteral("Forwarded by e-mail: ") + key);
        Failures = 0;
        PauseMs = 0;
        LastCause.clear();
        Q_EMIT mailSent(key);
        sendNext();
        return;
    }
    // An aborted send arms no retry and reports nothing; the mail stays in the outbox for retryNow
    // or the next start.
    if (outcome == SmtpSender::Outcome::Aborted)
        return;
    WriteLog(
        QStringLiteral("Forwarding %1 failed (%2): %3").arg(key, outcomeCause(outcome), detail));
    ++Failures;
    // Doubles from 30 s and stops at 30 min: 30, 60, 120, 240, 480, 960, then 1800 s, because 1920
    // s is over the limit. The nominal pause is converted by the time source before the timer is
    // armed.
    PauseMs = PauseMs == 0 ? FirstRetryMs : std::min(PauseMs * 2, LastRetryMs);
    Retry.start(P.time.realMs(PauseMs));
    // The kind of failure, not curl's wording of it, which differs from try to try for one
    // cause (a reset or a broken pipe for one server that went away).
    failed(outcomeCause(outcome), QStringLiteral("New messages cannot be forwarded by e-mail: ") +
                                      detail +
                                      QStringLiteral("\nThey wait and will be sent later."));
}

void MailForwarder::failed(const QString& cause, const QString& text) {
    // The same cause as last time stays silent; LastCause is cleared only by a successful send.
    if (cause == LastCause)
        return;
    LastCause = cause;
    Q_EMIT problem(text);
}

// Composed from the given settings and password rather than the stored ones, so the form can test
// values not yet saved. It has no attachment and is sent by Tester straight away.
void MailForwarder::sendTest(const ForwardSettings& settings, const QString& password) {
    SmtpSender::Job job = jobFor(settings);
    job.from = settings.from;
    job.to = settings.to;
    ForwardMail::Parts parts;
    parts.from = settings.from;
    parts.to = settings.to;
    parts.subject = QStringLiteral("Nirvo test mail");
    parts.body = QStringLiteral("This test mail shows that Nirvo can forward messages to you.\n");
    parts.date = QDateTime::currentDateTime();
    job.message = ForwardMail::compose(parts);
    Tester.send(std::move(job), protectionFor(settings, password));
}
