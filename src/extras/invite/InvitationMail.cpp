/*
 * Builds the invitation mail as bytes and checks the addresses that go into it. Recipients splits
 * the typed text on any line ending and runs each non-blank line through the same address test
 * that IsSafeSender uses. Compose writes headers and body with CR LF endings after mapping every
 * field to printable ASCII. Body and SignatureLine give the lines that FriendInvitation joins.
 */
#include "extras/invite/InvitationMail.h"

#include <QLocale>

namespace InvitationMail {

namespace {

// Printable ASCII only: anything else (line breaks included) becomes "?".
QByteArray asciiLine(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out += (u >= 0x20 && u < 0x7f) ? char(u) : '?';
    }
    return out;
}

bool isSafeAddress(const QString& address) {
    // The address needs exactly one "@", not at either end: "a@b" passes, while "a@@b" and "@b"
    // fail. Spaces, control characters, non-ASCII characters and the listed punctuation also fail,
    // so an address cannot end the SMTP line or its angle brackets.
    if (address.count(QLatin1Char('@')) != 1)
        return false;
    if (address.startsWith(QLatin1Char('@')) || address.endsWith(QLatin1Char('@')))
        return false;
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u >= 0x7f)
            return false;
        if (QStringView(u"<>,;:\"()[]\\").contains(c))
            return false;
    }
    return true;
}

QByteArray rfc2822Date(const QDateTime& when) {
    // The C locale keeps day and month names in English, whatever the user's locale.
    const QLocale c = QLocale::c();
    // offsetFromUtc is in seconds: 19800 gives 330 minutes and "+0530", while -18000 gives
    // "-0500".
    const int offsetMinutes = when.offsetFromUtc() / 60;
    const int absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return (c.toString(when, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) +
            QStringLiteral("%1%2%3")
                .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(absMinutes / 60, 2, 10, QLatin1Char('0'))
                .arg(absMinutes % 60, 2, 10, QLatin1Char('0')))
        .toLatin1();
}

} // namespace

QStringList Body() {
    return {
        QStringLiteral("Hi!"),
        QString(),
        QStringLiteral("I would like tell you about a wonderful product - Nirvo."),
        QStringLiteral("Nirvo is a revolutionary product which let you receive phone calls while "
                       "surfing the Internet."),
        QStringLiteral("Here are three reasons why you should use it:"),
        QStringLiteral("1) Nirvo is easy to use."),
        QStringLiteral("2) Nirvo virtually gives you a second line."),
        QStringLiteral("3) And most important - Nirvo is free!"),
        QString(),
        QStringLiteral("You can download Nirvo at ") + QLatin1String(DownloadPage),
        QString(),
        QStringLiteral("Bye,"),
    };
}

QString SignatureLine(const QString& senderName, const QString& senderAddress) {
    return QStringLiteral("    ") + senderName + QStringLiteral(" / ") + senderAddress;
}

std::optional<QStringList> Recipients(const QString& typed, QString* bad) {
    QStringList out;
    QString text = typed;
    // CR LF is replaced first and a lone CR after it, so each ending becomes one line break and
    // leaves no empty line between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), '\n');
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString address = line.trimmed();
        if (address.isEmpty())
            continue;
        if (!isSafeAddress(address)) {
            if (bad)
                *bad = address;
            return std::nullopt;
        }
        out.append(address);
    }
    return out;
}

bool IsSafeSender(const QString& address) {
    return address.isEmpty() || isSafeAddress(address);
}

QByteArray Compose(const Message& message) {
    QByteArray out;
    // Quotes and backslashes in the name are swapped so the quoted display name cannot be closed
    // early.
    const QByteArray name = asciiLine(message.fromName).replace('"', '\'').replace('\\', '/');
    out += "Date: " + rfc2822Date(message.date) + "\r\n";
    out += "From: \"" + name + "\" <" + asciiLine(message.fromAddress) + ">\r\n";
    out += "To: " + asciiLine(message.to.join(QStringLiteral(", "))) + "\r\n";
    out += "Subject: " + asciiLine(message.subject) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=\"us-ascii\"\r\n";
    out += "Content-Transfer-Encoding: 7bit\r\n";
    out += "\r\n";
    for (const QString& line : message.bodyLines)
        out += asciiLine(line) + "\r\n";
    return out;
}

} // namespace InvitationMail
