#include "messages/forward/ForwardMail.h"

#include <QCryptographicHash>
#include <QLocale>

namespace ForwardMail {

namespace {

bool plainAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

QByteArray dateHeader(const QDateTime& when) {
    const QLocale c = QLocale::c();
    const int offset = when.offsetFromUtc() / 60;
    const int abs = offset < 0 ? -offset : offset;
    return (c.toString(when, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) +
            QStringLiteral("%1%2%3")
                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(abs / 60, 2, 10, QLatin1Char('0'))
                .arg(abs % 60, 2, 10, QLatin1Char('0')))
        .toLatin1();
}

// Addresses were checked before they got here; anything odd still cannot break a header.
QByteArray asciiOnly(const QString& text) {
    QByteArray out;
    for (const QChar c : text)
        out += (c.unicode() > 0x20 && c.unicode() < 0x7f) ? char(c.unicode()) : '?';
    return out;
}

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray all = data.toBase64();
    QByteArray out;
    out.reserve(all.size() + all.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < all.size(); i += 76)
        out += all.mid(i, 76) + "\r\n";
    return out;
}

// Parameter values in quotes: quotes, backslashes and control characters cannot end them early.
QByteArray quotedName(const QString& name) {
    QByteArray out;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        out += (u >= 0x20 && u < 0x7f && u != '"' && u != '\\') ? char(u) : '_';
    }
    return out;
}

} // namespace

QByteArray headerText(const QString& text, int used) {
    if (plainAscii(text) && used + text.size() <= 998)
        return text.toLatin1();
    // Encoded words of whole characters, each at most 75 characters long.
    QByteArray out;
    QByteArray chunk;
    int lineUsed = used;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        const QByteArray word = "=?UTF-8?B?" + chunk.toBase64() + "?=";
        if (!out.isEmpty()) {
            out += "\r\n ";
            lineUsed = 1;
        }
        out += word;
        lineUsed += int(word.size());
        chunk.clear();
    };
    const QList<uint> codes = text.toUcs4();
    for (uint code : codes) {
        const QByteArray bytes =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1).toUtf8();
        // 12 characters of "=?UTF-8?B??=", 4 base64 characters per 3 bytes.
        const int encoded = 12 + int((chunk.size() + bytes.size() + 2) / 3 * 4);
        if (encoded > 75 - (out.isEmpty() ? std::max(0, used - 1) : 0))
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

QByteArray compose(const Parts& parts) {
    QByteArray boundary = parts.boundary;
    if (boundary.isEmpty())
        boundary = "=_nirvo_" + QCryptographicHash::hash(parts.attachment + parts.body.toUtf8(),
                                                         QCryptographicHash::Sha1)
                                    .toHex();
    QByteArray out;
    out += "Date: " + dateHeader(parts.date) + "\r\n";
    out += "From: " + asciiOnly(parts.from) + "\r\n";
    QByteArrayList to;
    for (const QString& address : parts.to)
        to += asciiOnly(address);
    out += "To: " + to.join(",\r\n ") + "\r\n";
    out += "Subject: " + headerText(parts.subject, 9) + "\r\n";
    if (!parts.messageId.isEmpty())
        out += "Message-ID: <" + asciiOnly(QString::fromLatin1(parts.messageId)) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n";
    out += "\r\n";
    out += "This is a message in MIME format.\r\n";
    out += "\r\n--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=\"utf-8\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    QString body = parts.body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    out += base64Lines(body.toUtf8());
    if (!parts.attachmentName.isEmpty()) {
        out += "\r\n--" + boundary + "\r\n";
        const QByteArray name = quotedName(parts.attachmentName);
        out += "Content-Type: " + asciiOnly(QString::fromLatin1(parts.attachmentType)) +
               ";\r\n name=\"" + name + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment;\r\n filename=\"" + name + "\"\r\n\r\n";
        out += base64Lines(parts.attachment);
    }
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

QString subject(const About& about) {
    QString who;
    if (!about.name.isEmpty() && !about.number.isEmpty())
        who = about.name + QStringLiteral(" (") + about.number + QLatin1Char(')');
    else if (!about.name.isEmpty())
        who = about.name;
    else if (!about.number.isEmpty())
        who = about.number;
    else
        who = QStringLiteral("unknown caller");
    QString text = QStringLiteral("Voice message from ") + who;
    if (!about.when.isEmpty())
        text += QStringLiteral(", ") + about.when;
    return text;
}

QString body(const About& about) {
    const int total = int(about.seconds + 0.5);
    QStringList lines;
    lines << QStringLiteral("A new voice message has arrived.") << QString();
    lines << QStringLiteral("Caller: ") +
                 (about.name.isEmpty() ? QString() : about.name + QLatin1Char(' ')) +
                 (about.number.isEmpty() ? QStringLiteral("(no number)") : about.number);
    lines << QStringLiteral("Time: ") +
                 (about.when.isEmpty() ? QStringLiteral("unknown") : about.when);
    lines
        << QStringLiteral("Length: %1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
    lines << QStringLiteral("Folder: ") + about.folder;
    lines << QString() << QStringLiteral("The recording is attached.");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray soundType(const QString& fileName) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(QStringLiteral(".flac")))
        return "audio/flac";
    if (lower.endsWith(QStringLiteral(".ogg")))
        return "audio/ogg";
    if (lower.endsWith(QStringLiteral(".mp3")))
        return "audio/mpeg";
    return "audio/wav";
}

} // namespace ForwardMail
