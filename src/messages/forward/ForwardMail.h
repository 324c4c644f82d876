#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One forwarded message as an e-mail: RFC 5322 headers, a plain-text part and the sound as a
// base64 attachment in a MIME multipart. Pure functions, so the bytes can be checked.
namespace ForwardMail {

struct Parts {
    QString from;
    QStringList to;
    QString subject; // any text: non-ASCII goes into encoded words
    QString body;    // lines separated by '\n'
    QDateTime date;
    QByteArray messageId; // without the angle brackets
    QString attachmentName;
    QByteArray attachmentType; // "audio/wav" ...
    QByteArray attachment;
    QByteArray boundary; // must not occur in the parts; made from the attachment when empty
};

QByteArray compose(const Parts& parts);

// A header value as RFC 2047 encoded words when it is not plain printable ASCII, folded so no
// line is longer than 76 characters. `used` is the length of "Name: " before it.
QByteArray headerText(const QString& text, int used);

// What the mail says about a message.
struct About {
    QString name;   // from the phonebook, may be empty
    QString number; // as displayed, may be empty
    QString when;   // "2026-12-14 09:30:05"
    double seconds = 0;
    QString folder;
};
QString subject(const About& about);
QString body(const About& about);

// The MIME type of an exported sound file by its extension.
QByteArray soundType(const QString& fileName);

} // namespace ForwardMail
