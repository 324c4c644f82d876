#pragma once

#include "messages/reception/ReceivedStream.h"
#include "server/records/ServerRecords.h"
#include "server/transport/RecordServer.h"

#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <memory>

class RecordReader;
class StreamMessageServer;
class TimeSource;

// The server's advertising banner: links arrive as records on one port (the main window's
// commercialServer), pictures as stream messages on another (CommStrmServ). The latest link is
// kept for the run; the latest picture is kept in dat/commercl/commerc.jpg and decoded for the
// main window's hidden banner area.
class CommercialChannel : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 LinkPort = 1812;
    static constexpr quint16 PicturePort = 7310;

    // `datDir` is the data folder the picture folder lives in; `time` must outlive the channel.
    CommercialChannel(QString datDir, const TimeSource& time, QObject* parent = nullptr);
    ~CommercialChannel() override;

    bool listenLinks(quint16 port = LinkPort, const QHostAddress& address = QHostAddress::Any);
    // Creates the picture folder and listens; false when either fails (the reason is logged).
    bool listenPictures(quint16 port = PicturePort,
                        const QHostAddress& address = QHostAddress::Any);
    quint16 linkPort() const { return commercialServer.serverPort(); }
    quint16 picturePort() const;

    RecordServer& linkServer() { return commercialServer; }
    StreamMessageServer* pictureServer() const { return CommStrmServ.get(); }

    // The last banner record received (empty link before the first).
    const Commercial_Type& CommercialLink() const { return Link; }
    // The picture shown in the banner area: the last picture that could be decoded.
    const QImage& picture() const { return Picture; }
    QString picturePath() const;

    void commercialServerClientRead(RecordReader& connection, const Msg_Header_Type& header,
                                    const QByteArray& record);
    void CommStrmServMSG(const ReceivedStream& message);

Q_SIGNALS:
    void linkChanged(const QString& link);
    void pictureChanged(const QImage& picture);

private:
    QString pictureFolder() const;

    QString DatDir;
    const TimeSource& Time;
    RecordServer commercialServer;
    std::unique_ptr<StreamMessageServer> CommStrmServ;
    Commercial_Type Link;
    QImage Picture;
};
