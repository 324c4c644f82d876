/*
 * Tests the banner channel's two ports over real loopback connections. The link port takes binary
 * records, keeps the last banner record and only logs any other kind; the picture port takes
 * stream messages and stores their data as the banner picture file. The fixture counts linkChanged
 * and pictureChanged signals and keeps every link socket open until the test ends, so the tests
 * can wait on those counts and on log lines.
 */
#include "StreamSender.h"

#include "core/TimeSource.h"
#include "extras/banner/CommercialChannel.h"
#include "messages/reception/StreamMessageServer.h"
#include "server/records/ServerRecords.h"
#include "support/TestLog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Encodes a single-colour image as JPEG in memory, giving picture data of known dimensions.
QByteArray jpeg(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Builds an 8-byte record head: the id in the first byte, zeros after it, and the size
// little-endian in the last four bytes, so a size of -5 becomes FB FF FF FF.
QByteArray header(quint8 id, qint32 size) {
    QByteArray bytes(8, '\0');
    bytes[0] = char(id);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((quint32(size) >> (8 * i)) & 0xff);
    return bytes;
}

class CommercialChannelTest : public ::testing::Test {
protected:
    // The ports' 30 s and 60 s time-outs pass in a tenth of the time.
    TimeSource Time{10.0};
    QTemporaryDir Dat;
    TestLog Log;
    CommercialChannel Channel{Dat.path(), Time};
    QStringList Links;
    int Pictures = 0;
    std::vector<std::unique_ptr<QTcpSocket>> Peers;

    void SetUp() override {
        // Port 0 lets each port listen on any free loopback port; linkPort and picturePort then
        // give the ports to connect to.
        ASSERT_TRUE(Channel.listenLinks(0, QHostAddress::LocalHost));
        ASSERT_TRUE(Channel.listenPictures(0, QHostAddress::LocalHost));
        QObject::connect(&Channel, &CommercialChannel::linkChanged,
                         [this](const QString& link) { Links.append(link); });
        QObject::connect(&Channel, &CommercialChannel::pictureChanged,
                         [this](const QImage&) { ++Pictures; });
    }

    // Opens a link-port connection and writes the bytes without waiting for a reply; Peers keeps
    // owning the socket, so the returned pointer stays valid for the whole test and this side
    // never closes the connection.
    QTcpSocket* sendRecord(const QByteArray& bytes) {
        auto peer = std::make_unique<QTcpSocket>();
        peer->connectToHost(QHostAddress::LocalHost, Channel.linkPort());
        EXPECT_TRUE(peer->waitForConnected(5000));
        peer->write(bytes);
        Peers.push_back(std::move(peer));
        return Peers.back().get();
    }

    // Sends one picture message and waits for its reply (the fixed "OK").
    void sendPicture(const QByteArray& data) {
        StreamSender sender(Channel.picturePort(),
                            StreamSender::OneMessage(QByteArray("server"), data));
        ASSERT_TRUE(sender.wait());
        ASSERT_EQ(sender.result().replies.size(), 1);
        EXPECT_TRUE(sender.result().replies[0].startsWith("OK"));
    }

    QByteArray storedPicture() const {
        // Returns <missing> when the file cannot be opened, so an absent file can be told apart
        // from an empty one.
        QFile file(Channel.picturePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(CommercialChannelTest, EachBannerRecordReplacesTheLastAndOtherRecordsAreLoggedOnly) {
    Commercial_Type first;
    first.Link = QStringLiteral("http://ads.example/first");
    Commercial_Type second;
    second.Link = QString(255, QLatin1Char('L')); // the longest link there can be
    QTcpSocket* firstPeer = sendRecord(first.encode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Links.size() == 1; }, 5000));
    sendRecord(second.encode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Links.size() == 2; }, 5000));
    EXPECT_EQ(Channel.CommercialLink().Link, second.Link);

    // Any other record on this port is read, dropped and logged; the banner stays.
    sendRecord(Server_Up_Type().encode());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Log.count(QStringLiteral("Unknown message received at port ")) == 1; }, 5000));
    EXPECT_EQ(Links.size(), 2);
    EXPECT_EQ(Channel.CommercialLink().Link, second.Link);

    // The connection is the server's to close (until the port's idle time-out).
    QTest::qWait(100);
    EXPECT_EQ(firstPeer->state(), QAbstractSocket::ConnectedState);
}

TEST_F(CommercialChannelTest, HostileRecordsAndFloodsAreBoundedAndThePortKeepsServing) {
    // Twelve silent peers and two bad records together are far more than the four connections
    // allowed.
    Channel.linkServer().setMaxConnections(4);
    for (int i = 0; i < 12; ++i)
        sendRecord(QByteArray()); // silent peers, dropped by the record time-out
    // Id 9 with an announced size of 50,000,000 bytes followed by 100,000 bytes of filler: the
    // port must close this connection rather than wait for the rest.
    QTcpSocket* huge = sendRecord(header(9, 50000000) + QByteArray(100000, 'x'));
    // A banner record whose announced size is negative must be closed as well.
    QTcpSocket* negative = sendRecord(header(ID_Commercial, -5) + QByteArray(64, 'x'));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return huge->state() == QAbstractSocket::UnconnectedState &&
                   negative->state() == QAbstractSocket::UnconnectedState;
        },
        20000));
    EXPECT_LE(Channel.linkServer().connectionCount(), 4);

    Commercial_Type banner;
    banner.Link = QStringLiteral("after the flood");
    sendRecord(banner.encode());
    // The long wait leaves time for the silent peers' time-outs; the banner record must still get
    // through after the flood.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Links.isEmpty(); }, 20000));
    EXPECT_EQ(Channel.CommercialLink().Link, QStringLiteral("after the flood"));
}

TEST_F(CommercialChannelTest, PicturesReplaceTheFileAndOnlyReadableOnesReachTheBanner) {
    // Two pictures of different sizes, so the size of Channel.picture shows which one is current.
    const QByteArray red = jpeg(89, 40, Qt::red);
    const QByteArray blue = jpeg(40, 20, Qt::blue);
    sendPicture(red);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pictures == 1; }, 5000));
    EXPECT_EQ(storedPicture(), red);
    EXPECT_EQ(Channel.picture().size(), QSize(89, 40));

    sendPicture(blue);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pictures == 2; }, 5000));
    EXPECT_EQ(storedPicture(), blue);
    EXPECT_EQ(Channel.picture().size(), QSize(40, 20));

    struct Row {
        const char* what;
        QByteArray data;
    };
    const Row unreadable[] = {
        {"zero bytes", QByteArray()},
        {"not a picture", QByteArray("GIF89a, or rather not a picture at all")},
        {"cut-off JPEG", red.left(20)},
        {"a JPEG too large to decode", jpeg(3000, 8, Qt::green)},
    };
    // Each unreadable payload is still answered OK by sendPicture and adds one log line, but
    // raises no pictureChanged signal.
    for (const Row& row : unreadable) {
        SCOPED_TRACE(row.what);
        const int logged = Log.count(QStringLiteral("Banner picture not shown: "));
        sendPicture(row.data);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Log.count(QStringLiteral("Banner picture not shown: ")) == logged + 1; },
            5000));
        // Kept exactly as received; the banner keeps the last picture it could show.
        EXPECT_EQ(storedPicture(), row.data);
        EXPECT_EQ(Pictures, 2);
        EXPECT_EQ(Channel.picture().size(), QSize(40, 20));
    }
    // Nothing of the received streams is left beside the picture.
    EXPECT_EQ(QDir(Dat.filePath(QStringLiteral("commercl"))).entryList(QDir::Files),
              QStringList{QStringLiteral("commerc.jpg")});
}

TEST_F(CommercialChannelTest, OversizedAnnouncedPictureIsRefusedAtTheHead) {
    // Sends only the head of a picture stream, a length-prefixed sender name followed by an
    // announced size, then waits up to five seconds for the server to close.
    StreamSender sender(
        Channel.picturePort(),
        {{StreamSender::Step::Send, QByteArray("0006server") + QByteArray("0100000000"), 0, 0},
         {StreamSender::Step::AwaitClose, {}, 0, 5000}});
    ASSERT_TRUE(sender.wait());
    EXPECT_TRUE(sender.result().closedByPeer);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Log.count(QStringLiteral("Banner picture from ")) == 1; }, 5000));
    // The stream is refused at its head, so no picture file is written at all.
    EXPECT_EQ(storedPicture(), QByteArray("<missing>"));
}

} // namespace
