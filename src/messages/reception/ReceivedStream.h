#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMetaType>
#include <QString>

// One stream message received whole and answered. The data waits in a file of the server's
// folder; whoever handles the message owns that file from then on (moves it or deletes it).
struct ReceivedStream {
    QString dataPath;
    qint64 dataSize = 0;
    // False when the sender closed before all the announced data had come.
    bool complete = true;
    QByteArray senderText;
    QHostAddress peerAddress;
    quint16 peerPort = 0;
    // What the record port had taken when this stream's connection was accepted (see
    // StreamMessageServer::setBeforeAccept); 0 when nothing is known.
    quint64 recordMark = 0;
};

Q_DECLARE_METATYPE(ReceivedStream)
