#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// The invitation e-mail's text and the checks on what the user and the registry put into it.
// Pure functions, so the message can be checked byte for byte.
namespace InvitationMail {

// Where line 10 of the invitation points: the service's download page.
inline constexpr char DownloadPage[] = "http://www.nirvo.com/download";

// The twelve lines of the invitation, without the signature.
QStringList Body();

// The thirteenth line: four spaces, the sender's name, " / ", the sender's address.
QString SignatureLine(const QString& senderName, const QString& senderAddress);

// The recipients typed one per line: lines are trimmed and empty ones skipped. Nothing when an
// address could smuggle SMTP commands or mail headers (angle brackets, control characters, white
// space, commas, a missing or repeated "@", non-ASCII), with the offending line in `bad`.
std::optional<QStringList> Recipients(const QString& typed, QString* bad = nullptr);

// True when `address` can stand in MAIL FROM and a From: header as it is (empty is allowed).
bool IsSafeSender(const QString& address);

struct Message {
    QString fromName;
    QString fromAddress;
    QStringList to;
    QString subject;
    QStringList bodyLines;
    QDateTime date;
};

// The whole message as sent after DATA: headers, blank line, body, lines ended by CR LF, plain
// text in us-ascii. Characters outside printable ASCII in the name, subject and body become "?",
// and line breaks inside a field cannot start a new header.
QByteArray Compose(const Message& message);

} // namespace InvitationMail
