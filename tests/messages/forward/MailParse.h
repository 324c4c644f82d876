/*
 * Works on raw CRLF-separated mail bytes. headers() keeps only what comes before the first blank
 * line, and both header() and part() search just that top block. header() unfolds continuation
 * lines and then decodes UTF-8 base64 encoded words. part() reads the boundary and returns the
 * first part whose headers hold the marker.
 */
#pragma once

#include <QByteArray>
#include <QString>

// Just enough of a mail reader for the tests: a header's value with its encoded words decoded,
// and the decoded body of the part whose headers contain `marker`.
namespace MailParse {

inline QByteArray headers(const QByteArray& mail) {
    return mail.left(mail.indexOf("\r\n\r\n"));
}

inline QString header(const QByteArray& mail, const QByteArray& name) {
    const QByteArray head = headers(mail);
    qsizetype at = head.startsWith(name + ": ") ? 0 : head.indexOf("\r\n" + name + ": ");
    if (at < 0)
        return QString();
    // Skips the leading CRLF (unless the match was at the start), the name and ": ". Example:
    // "Subject" found at 40 gives a value start of 40+2+7+2 = 51.
    at += (at == 0 ? 0 : 2) + name.size() + 2;
    QByteArray raw;
    for (;;) {
        const qsizetype end = head.indexOf("\r\n", at);
        raw += head.mid(at, end < 0 ? -1 : end - at);
        // A following line that begins with a space or tab continues the header. It is appended
        // without its CRLF, and the scan goes on.
        if (end < 0 || (head.mid(end + 2, 1) != " " && head.mid(end + 2, 1) != "\t"))
            break;
        at = end + 2;
    }
    // Encoded words, joined without the folding white space between them.
    QByteArray decoded;
    qsizetype pos = 0;
    while (pos < raw.size()) {
        const qsizetype start = raw.indexOf("=?UTF-8?B?", pos);
        if (start < 0) {
            decoded += raw.mid(pos);
            break;
        }
        const QByteArray between = raw.mid(pos, start - pos);
        // Text before the first encoded word is kept even when blank. A later gap is kept only if
        // it holds more than white space.
        if (!between.trimmed().isEmpty() || pos == 0)
            decoded += between;
        const qsizetype end = raw.indexOf("?=", start + 10);
        decoded += QByteArray::fromBase64(raw.mid(start + 10, end - start - 10));
        pos = end + 2;
    }
    return QString::fromUtf8(decoded);
}

inline QByteArray part(const QByteArray& mail, const QByteArray& marker) {
    const QByteArray head = headers(mail);
    const qsizetype b = head.indexOf("boundary=\"");
    if (b < 0)
        return {};
    // Two dashes are prefixed because each delimiter line in the body starts with them.
    const QByteArray boundary = "--" + head.mid(b + 10, head.indexOf('"', b + 10) - b - 10);
    qsizetype at = 0;
    while ((at = mail.indexOf(boundary + "\r\n", at)) >= 0) {
        at += boundary.size() + 2;
        const qsizetype bodyAt = mail.indexOf("\r\n\r\n", at);
        const QByteArray partHead = mail.mid(at, bodyAt - at);
        const qsizetype end = mail.indexOf("\r\n" + boundary, bodyAt);
        if (partHead.contains(marker))
            return QByteArray::fromBase64(mail.mid(bodyAt + 4, end - bodyAt - 4));
    }
    return {};
}

} // namespace MailParse
