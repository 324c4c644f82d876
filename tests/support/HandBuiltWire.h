#pragma once

#include <QByteArray>
#include <QString>

// Record fields built by hand, byte by byte, so tests check the program's encoders and decoders
// against the wire layout rather than against themselves.

// A counted string: a length byte, then `capacity` bytes of text padded with zeros.
inline QByteArray counted(const QString& text, int capacity) {
    QByteArray out(capacity + 1, '\0');
    out[0] = char(text.size());
    for (int i = 0; i < text.size(); ++i)
        out[1 + i] = char(text.at(i).toLatin1());
    return out;
}

// A phone number field: area code (3), blank prefix (3), local number (7), blank extension (16).
inline QByteArray phone(const QString& area, const QString& local) {
    return counted(area, 3) + counted(QString(), 3) + counted(local, 7) + counted(QString(), 16);
}

// A 32-bit integer, least significant byte first.
inline QByteArray le32(qint32 v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return out;
}
