// Records the server sends while start-up still shows a box: the listening port is open by then,
// but a record is read only once the whole program is there to take it.
#include "core/AppMessage.h"
#include "line/dialer/FakePortProber.h"
#include "line/state/LineState.h"
#include "messages/store/CallData.h"
#include "platform/dialup/FakeDialupDirectory.h"
#include "platform/media/FakeMedia.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/serial/FakeSerialPorts.h"
#include "platform/shell/RecordingShell.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "server/records/ServerRecords.h"
#include "settings/ConfigFile.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/TClientForm.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The shipped configuration file, except that the server's number cannot be read: the load
// says so in a box and goes on.
class NoServerNumber : public ConfigFile {
public:
    bool exists() const override { return File.exists(); }
    std::optional<QString> readString(const QString& section, const QString& key) const override {
        if (section == QLatin1String("Server Number") && key == QLatin1String("Number"))
            return std::nullopt;
        return File.readString(section, key);
    }

private:
    IniConfigFile File;
};

// Runs `whileOpen` inside the first box with the given caption, as if the server spoke while
// the user read it.
class BoxThatWaits : public AppMessenger {
public:
    QString caption;
    std::function<void()> whileOpen;
    QStringList shown;

    int ShowAppMessage(const QString& boxCaption, const QString&, MsgKind, MsgButtons,
                       int) override {
        shown << boxCaption;
        if (boxCaption == caption && whileOpen) {
            auto run = std::move(whileOpen);
            whileOpen = nullptr;
            run();
        }
        return mrOK;
    }
};

struct Program {
    MemoryRegistry registry;
    BoxThatWaits messenger;
    RecordingShell shell;
    FakeSoundPlayer ring, callRing;
    FakeMedia media;
    NoServerNumber config;
    FakeDialupDirectory dialup;
    FakeSerialPorts ports;
    FakePortProber prober;
    ClientProgram program{registry, messenger, shell, ServicePlayers{&ring, &callRing, &media},
                          ProgramAdapters{&config, &dialup, &ports, &prober}};
    Program() {
        program.client().EndProcess = [](int) { ADD_FAILURE() << "the program tried to end"; };
    }
};

QTcpSocket* send(quint16 port, const QByteArray& bytes, QObject* owner) {
    auto* peer = new QTcpSocket(owner);
    peer->connectToHost(QStringLiteral("127.0.0.1"), port);
    peer->write(bytes);
    return peer;
}

TEST(StartupRecords, ARecordSentWhileAStartupBoxIsOpenWaitsForTheWholeProgram) {
    const struct {
        const char* box;
        bool logFails; // the box of the log step, after which start-up stops
        bool started;
    } boxes[] = {
        {"File error", true, false},
        {"Configuration Error", false, true},
    };
    enum Record { Notice, ServerUp, IncomingCall };
    for (const auto& b : boxes) {
        for (Record record : {Notice, ServerUp, IncomingCall}) {
            SCOPED_TRACE(testing::Message() << b.box << " / record " << int(record));
            TempProgramFolder folder;
            if (b.logFails) {
                ASSERT_TRUE(QDir(folder.dat()).removeRecursively());
            }
            Program p;
            QObject peers;
            std::function<bool()> arrived;
            bool readDuringBox = true;
            QTimer settle; // hangs up a live call once it has rung, as the server would
            quint16 port = 0;
            p.messenger.caption = QLatin1String(b.box);
            p.messenger.whileOpen = [&] {
                port = p.program.services().recordPort();
                ASSERT_NE(port, 0);
                QTcpSocket* peer = nullptr;
                switch (record) {
                case Notice: {
                    Message_Notice_Type notice;
                    notice.MsgNumber = 7;
                    peer = send(port, notice.encode(), &peers);
                    arrived = [&] { return p.program.services().pendingNotices().size() == 1; };
                    break;
                }
                case ServerUp:
                    peer = send(port, Server_Up_Type().encode(), &peers);
                    arrived = [&] { return p.program.line().ServerUp(); };
                    break;
                case IncomingCall: {
                    Incoming_Call_Type call;
                    call.Caller =
                        Phone_Number_Type(QStringLiteral("03"), QStringLiteral("5551234"));
                    peer = send(port, call.encode(), &peers);
                    QObject::connect(&settle, &QTimer::timeout, [&] {
                        if (p.callRing.played.isEmpty())
                            return;
                        settle.stop();
                        send(port, Incoming_Call_End_Type().encode(), &peers);
                    });
                    settle.start(10);
                    arrived = [&] { return p.callRing.played.size() == 1 && !settle.isActive(); };
                    break;
                }
                }
                // The system takes the connection and the record's bytes; the program leaves
                // them there while the box is open.
                ASSERT_TRUE(peer->waitForBytesWritten(5000));
                QTest::qWait(50);
                readDuringBox = arrived();
            };

            const bool started = p.program.Start(folder.programDir(), ServicePorts::ephemeral());
            EXPECT_EQ(started, b.started);
            ASSERT_TRUE(p.messenger.shown.contains(QLatin1String(b.box)))
                << p.messenger.shown.join(QLatin1Char('|')).toStdString();
            ASSERT_TRUE(arrived);
            EXPECT_FALSE(readDuringBox) << "a record was read before the program was whole";
            if (!started) {
                // The start ended: what it never read is not taken.
                QTest::qWait(50);
                EXPECT_FALSE(arrived());
                continue;
            }
            p.program.FinishStart();
            EXPECT_TRUE(QTest::qWaitFor(arrived, 5000));
            switch (record) {
            case Notice:
                EXPECT_FALSE(p.program.line().CanDisconnect());
                EXPECT_EQ(p.program.services().pendingNotices().size(), 1);
                break;
            case ServerUp:
                EXPECT_TRUE(p.program.line().ServerUp());
                EXPECT_EQ(p.program.client().trayImage(), TClientForm::TrayOnline);
                break;
            case IncomingCall:
                EXPECT_EQ(p.callRing.played.size(), 1);
                break;
            }
        }
    }
}

// A sender may send a message's sound right after its notice, without waiting for the notice's
// connection to end. From the moment the record port takes connections the voice port does too,
// so such a sender never finds it refusing after its notice was taken; both wait until the whole
// program is there, and each sound is then filed under its own notice.
TEST(StartupRecords, ASenderThatDoesNotWaitFindsTheVoicePortWithTheRecordPort) {
    TempProgramFolder folder;
    Program p;
    ASSERT_TRUE(p.program.Start(folder.programDir(), ServicePorts::ephemeral()));
    const quint16 records = p.program.services().recordPort();
    const quint16 streams = p.program.services().streamPort();
    ASSERT_NE(records, 0);
    ASSERT_NE(streams, 0) << "the voice port refuses while the record port takes notices";

    // The notice, then at once the sound; the next message once the sound's reply has come.
    QObject peers;
    const auto sendMessage = [&](qint32 number) {
        Message_Notice_Type notice;
        notice.MsgNumber = number;
        notice.Caller =
            Phone_Number_Type(QStringLiteral("03"), QStringLiteral("55500%1").arg(number));
        QTcpSocket* announced = send(records, notice.encode(), &peers);
        // Sent, not waited for: its connection's end is never looked at.
        EXPECT_TRUE(announced->waitForConnected(5000) && announced->waitForBytesWritten(5000));
        const QByteArray data(number * 10, '\x17');
        return send(streams,
                    "0004TEST" + QByteArray::number(data.size()).rightJustified(10, '0') + data,
                    &peers);
    };
    const auto replied = [](QTcpSocket* sound) {
        return QTest::qWaitFor([&] { return sound->bytesAvailable() >= 16; }, 10000) &&
               sound->read(16) == QByteArray("OK              ");
    };
    QTcpSocket* first = sendMessage(81);
    ASSERT_TRUE(first->waitForConnected(5000));
    p.program.FinishStart();
    ASSERT_TRUE(replied(first));
    ASSERT_TRUE(replied(sendMessage(82)));

    const QString inbox = folder.dat(QStringLiteral("calls/inbox/"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFile::exists(inbox + QStringLiteral("00000081.wav")) &&
                   QFile::exists(inbox + QStringLiteral("00000082.wav"));
        },
        10000))
        << folder.readFile(QStringLiteral("dat/log.txt")).toStdString();
    for (const qint32 number : {81, 82}) {
        SCOPED_TRACE(number);
        const auto info = ReadInfoFile(inbox + MessageFileName(number) + UnreadExtension);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->Caller.LocalNumber, QStringLiteral("55500%1").arg(number));
        EXPECT_EQ(QFile(inbox + MessageFileName(number) + QStringLiteral(".wav")).size(),
                  44 + 4 * number * 10);
    }
}

} // namespace
