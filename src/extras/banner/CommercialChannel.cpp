/*
 * Runs the banner's two receivers. A record server hands each banner record to a handler that
 * stores it as the current link. Once listenPictures succeeds, a stream server delivers finished
 * messages, whose files are moved over the stored picture file and decoded. Only a picture that
 * decodes replaces the kept image and is signalled; a stored file that does not decode stays on
 * disk while the old image is kept. Apart from the two listen calls, failures are logged rather
 * than returned.
 */
#include "extras/banner/CommercialChannel.h"

#include "core/ActivityLog.h"
#include "extras/banner/BannerPicture.h"
#include "messages/reception/StreamMessageServer.h"
#include "server/transport/RecordReader.h"
#include "server/transport/RecordReceive.h"

#include <QDir>
#include <QFile>

namespace {

StreamServerOptions pictureOptions() {
    StreamServerOptions options;
    // A banner is a small picture; anything near the voice port's limit is not one.
    options.maxDataBytes = qint64(8) * 1024 * 1024;
    options.filePrefix = QStringLiteral("incoming-");
    return options;
}

} // namespace

CommercialChannel::CommercialChannel(QString datDir, const TimeSource& time, QObject* parent)
    : QObject(parent), DatDir(std::move(datDir)), Time(time),
      commercialServer({ID_Commercial}, time, this) {
    // The handler only forwards to commercialServerClientRead. The lambda captures this, but the
    // server is a member, so it is destroyed with the channel.
    commercialServer.setHandler(
        [this](RecordReader& connection, const Msg_Header_Type& header, const QByteArray& record) {
            commercialServerClientRead(connection, header, record);
        });
}

CommercialChannel::~CommercialChannel() = default;

bool CommercialChannel::listenLinks(quint16 port, const QHostAddress& address) {
    if (commercialServer.listen(address, port))
        return true;
    WriteLog(QStringLiteral("Cannot listen on port %1: %2")
                 .arg(port)
                 .arg(commercialServer.errorString()));
    return false;
}

bool CommercialChannel::listenPictures(quint16 port, const QHostAddress& address) {
    // The folder is created before the stream server is built, since that server is handed the
    // folder to keep incoming pictures in.
    if (!QDir().mkpath(pictureFolder())) {
        WriteLog(QStringLiteral("Cannot create folder ") + pictureFolder());
        return false;
    }
    // A second successful call replaces the earlier stream server, which the unique_ptr destroys
    // along with its signal connections.
    CommStrmServ = std::make_unique<StreamMessageServer>(pictureFolder(), Time, pictureOptions());
    connect(CommStrmServ.get(), &StreamMessageServer::messageReceived, this,
            &CommercialChannel::CommStrmServMSG);
    connect(CommStrmServ.get(), &StreamMessageServer::streamDropped, this,
            [](const QHostAddress& peer, const QString& reason) {
                WriteLog(
                    QStringLiteral("Banner picture from %1 lost: %2").arg(peer.toString(), reason));
            });
    if (CommStrmServ->listen(address, port))
        return true;
    WriteLog(
        QStringLiteral("Cannot listen on port %1: %2").arg(port).arg(CommStrmServ->errorString()));
    return false;
}

quint16 CommercialChannel::picturePort() const {
    // Gives 0 until listenPictures has succeeded, so callers can tell that no picture port is
    // open.
    return CommStrmServ && CommStrmServ->isListening() ? CommStrmServ->serverPort() : 0;
}

QString CommercialChannel::pictureFolder() const {
    return DatDir + QStringLiteral("/commercl");
}

QString CommercialChannel::picturePath() const {
    return pictureFolder() + QStringLiteral("/commerc.jpg");
}

void CommercialChannel::commercialServerClientRead(RecordReader&, const Msg_Header_Type& header,
                                                   const QByteArray& record) {
    // The port's framer takes only banner records; others were dropped and logged before this.
    // The connection stays open for the server to close, within the port's time-out.
    ReceiveRest(Link, header, record);
    // Emitted after every banner record, even when the link is the same as the one already held.
    Q_EMIT linkChanged(Link.Link);
}

void CommercialChannel::CommStrmServMSG(const ReceivedStream& message) {
    // The folder may have been removed while the program ran.
    QDir().mkpath(pictureFolder());
    QString error;
    // replaceWith needs message.dataPath in the same folder as picturePath(). When the move fails,
    // the received file is removed so it does not stay in the picture folder.
    if (!BannerPicture::replaceWith(message.dataPath, picturePath(), &error)) {
        WriteLog(QStringLiteral("Banner picture not stored: ") + error);
        QFile::remove(message.dataPath);
        return;
    }
    const QImage image = BannerPicture::loadJpeg(picturePath(), &error);
    if (image.isNull()) {
        // The file stays as received; the banner keeps the last picture that could be shown.
        WriteLog(QStringLiteral("Banner picture not shown: ") + error);
        return;
    }
    // Only a decoded picture reaches Picture, so picture() holds the last picture that could be
    // shown, or a null image before the first.
    Picture = image;
    Q_EMIT pictureChanged(Picture);
}
