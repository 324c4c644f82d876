// The program put together (main window, listening ports, message store, players) receiving voice
// messages and records from the development server over loopback.
#include "line/dialer/FakePortProber.h"
#include "line/state/LineState.h"
#include "messages/forms/MessageBrowser.h"
#include "messages/forms/TMessageListView.h"
#include "messages/notify/forms/TCallForm.h"
#include "messages/store/CallData.h"
#include "messages/store/MessageList.h"
#include "phonebook/forms/PhoneListView.h"
#include "phonebook/store/PhonebookEntry.h"
#include "phonebook/store/PhonebookStore.h"
#include "platform/media/FakeMedia.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/serial/FakeSerialPorts.h"
#include "platform/shell/RecordingNotifier.h"
#include "platform/shell/RecordingShell.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "platform/tray/StatusNotifierItem.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/TClientForm.h"
#include "support/DevServerProcess.h"
#include "support/FakeMessenger.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/MsgBoxAnswerer.h"
#include "support/ProgramFakes.h"
#include "support/TempProgramFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

const QString Application = QStringLiteral("Software\\Nirvo\\Application");
const QString Properties = QStringLiteral("Software\\Nirvo\\Properties");

// Fixture for the assembled program receiving from the development server. SetUp only prepares the
// registry, so each test can change settings before it calls start().
class ClientReception : public ::testing::Test, protected ProgramFakes {
protected:
    // These registry values are written before any program instance exists, so every start in a
    // test, including restarts, reads them.
    void SetUp() override {
        // A registered user whose modem port is known, so start-up probes no serial port.
        Registry.openKey(Application, true);
        Registry.writeInteger(Application, QStringLiteral("Last_ID"), 0);
        Registry.openKey(QStringLiteral("Software\\Nirvo\\Comport"), true);
        Registry.writeInteger(QStringLiteral("Software\\Nirvo\\Comport"), QStringLiteral("Comport"),
                              2);
        Registry.openKey(Properties, true);
        // The sounds here are random bytes, which hold no speech; they are to ring and be
        // announced like any message.
        Registry.writeString(Properties, QStringLiteral("Quiet_Without_Speech"),
                             QStringLiteral("NO"));
    }

    // The tray item is set before Start, so a test that supplies one has it in place when the
    // program comes up. The serial ports and the prober are fakes.
    void startProgram() {
        Program =
            std::make_unique<ClientProgram>(Registry, Messenger, Desktop, players(),
                                            ProgramAdapters{nullptr, nullptr, &Ports, &Prober});
        Program->client().EndProcess = [](int) { FAIL() << "the program tried to end"; };
        if (Tray)
            Program->client().setTrayItem(Tray);
        ASSERT_TRUE(Program->Start(Folder.programDir(), ServicePorts::ephemeral()));
        Program->FinishStart();
    }

    // The server is pointed at the record port and the stream port that the program actually
    // bound. Tests that restart reset Server and Program and call this again against the same
    // folder and registry.
    void start() {
        startProgram();
        const ServicePorts ports{Program->services().recordPort(),
                                 Program->services().streamPort()};
        ASSERT_NE(ports.records, 0);
        ASSERT_NE(ports.streams, 0);
        Server = std::make_unique<DevServerProcess>(
            QStringLiteral(NIRVO_DEVSERVER_PATH),
            QStringList{QStringLiteral("--stdin"), QStringLiteral("--listen-port"),
                        QString::number(ports.records), QStringLiteral("--voice-port"),
                        QString::number(ports.streams), QStringLiteral("--presence-port"),
                        QStringLiteral("0"), QStringLiteral("--register-port"),
                        QStringLiteral("0")});
        ASSERT_TRUE(Server->started());
    }

    // Writes size random bytes under dat/ and returns the file's path. A repeated name overwrites
    // the earlier file.
    QString voxFile(const QString& name, int size) {
        QByteArray data(size, '\0');
        for (char& c : data)
            c = char(QRandomGenerator::global()->bounded(256));
        const QString path = Folder.dat(name);
        Folder.writeFile(QStringLiteral("dat/") + name, data);
        return path;
    }

    // With an empty name this gives the inbox folder path itself, which the cleanup loops use to
    // list files.
    QString inbox(const QString& name) const {
        return Folder.dat(QStringLiteral("calls/inbox/")) + name;
    }

    // A message counts as filed once its .wav file is in the inbox, so the count is the number of
    // wave files, with a default wait of 15 seconds.
    bool waitFiled(int count, int ms = 15000) {
        return QTest::qWaitFor(
            [&] {
                return QDir(Folder.dat(QStringLiteral("calls/inbox")))
                           .entryList({QStringLiteral("*.wav")}, QDir::Files)
                           .size() >= count;
            },
            ms);
    }

    TempProgramFolder Folder;
    FakeSerialPorts Ports;
    FakePortProber Prober;
    std::unique_ptr<ClientProgram> Program;
    std::unique_ptr<DevServerProcess> Server;
    TrayItem* Tray = nullptr; // the program's tray item, when a test gives one
};

TEST_F(ClientReception, NoticeAndStreamAreFiledInTheInboxListedAndRemembered) {
    start();
    // The command gives the message number, a two-digit prefix, the number, and the path of a
    // sound file that the server sends after the notice.
    Server->command(QStringLiteral("notice 42 03 1234567 ") +
                    voxFile(QStringLiteral("m.vox"), 12000));
    ASSERT_TRUE(Server->waitLine(QStringLiteral("sent voice")));
    // The server logs the program's reply to the voice stream, which must be OK padded with
    // spaces.
    EXPECT_TRUE(Server->line(QStringLiteral("sent voice"))
                    .contains(QStringLiteral("reply=\"OK              \"")))
        << Server->line(QStringLiteral("sent voice")).toStdString();
    ASSERT_TRUE(waitFiled(1));

    QFile info(inbox(QStringLiteral("00000042.cxn")));
    EXPECT_EQ(info.size(), 45);
    // Each byte of sent sound becomes four bytes of wave data after a 44-byte header, so 12000
    // bytes give 48044.
    EXPECT_EQ(QFile(inbox(QStringLiteral("00000042.wav"))).size(), 44 + 4 * 12000);
    EXPECT_FALSE(QFile::exists(inbox(QStringLiteral("00000042.vox"))));
    // Last_ID ends up holding the number of the message just filed.
    EXPECT_EQ(Registry.readInteger(Application, QStringLiteral("Last_ID")).value_or(0), 42u);
    EXPECT_EQ(Ring.played.size(), 1); // the first start rings ("RING" written as the default)
    // Once the sound has arrived, no notice is left waiting, so disconnecting is allowed again.
    EXPECT_TRUE(Program->line().CanDisconnect());
    EXPECT_EQ(Program->client().trayImage(), TClientForm::TrayNewMessage);

    MessageList& list = Program->services().browser().messages();
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.record(0).MsgNumber, 42);
    // The display number joins the prefix and the number: "03" and "1234567" give 031234567.
    EXPECT_EQ(GetDisplayNumber(list.record(0).Caller), QStringLiteral("031234567"));
    EXPECT_TRUE(list.record(0).IsUnread());
    // A normal filing shows no message box.
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

// Both notices arrive before any sound, and the two streams are matched to them in notice order.
// That is why the 100-byte a.vox becomes message 7 at 444 bytes and the 200-byte b.vox becomes
// message 8 at 844 bytes.
TEST_F(ClientReception, TwoNoticesThenTwoStreamsAreFiledInNoticeOrder) {
    start();
    Server->command(QStringLiteral("notice 7 02 1111111"));
    Server->command(QStringLiteral("notice 8 04 2222222"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Server->count(QStringLiteral("sent notice")) == 2; }, 10000));
    // A notice blocks disconnecting until its sound has come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Program->line().CanDisconnect(); }, 5000));
    Server->command(QStringLiteral("stream ") + voxFile(QStringLiteral("a.vox"), 100));
    Server->command(QStringLiteral("stream ") + voxFile(QStringLiteral("b.vox"), 200));
    ASSERT_TRUE(waitFiled(2));

    const auto first = ReadInfoFile(inbox(QStringLiteral("00000007.cxn")));
    const auto second = ReadInfoFile(inbox(QStringLiteral("00000008.cxn")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(GetDisplayNumber(first->Caller), QStringLiteral("021111111"));
    EXPECT_EQ(GetDisplayNumber(second->Caller), QStringLiteral("042222222"));
    EXPECT_EQ(QFile(inbox(QStringLiteral("00000007.wav"))).size(), 44 + 400);
    EXPECT_EQ(QFile(inbox(QStringLiteral("00000008.wav"))).size(), 44 + 800);
    EXPECT_EQ(Registry.readInteger(Application, QStringLiteral("Last_ID")).value_or(0), 8u);
}

// A sender that announces 4000 bytes, sends 100 and closes: those bytes are that message's sound,
// so the next notice still gets its own sound, and disconnecting is allowed again at once.
// A stream refused for its size uses up its notice the same way.
TEST_F(ClientReception, StreamCutShortOrRefusedUsesUpItsNoticeAndLaterMessagesKeepTheirOwn) {
    start();
    // Sends bytes straight to the program's stream port, bypassing the server, so a malformed or
    // oversized stream can be produced. It then closes the connection.
    auto rawStream = [&](const QByteArray& bytes) {
        QTcpSocket sender;
        sender.connectToHost(QHostAddress::LocalHost, Program->services().streamPort());
        ASSERT_TRUE(sender.waitForConnected(5000));
        sender.write(bytes);
        sender.waitForBytesWritten(5000); // the receiver may already have let go
        sender.disconnectFromHost();
        // The receiver may close first, and waiting for a disconnect that has already happened
        // would only use up the timeout.
        if (sender.state() != QAbstractSocket::UnconnectedState)
            sender.waitForDisconnected(5000);
    };
    Server->command(QStringLiteral("notice 50 03 5550050"));
    ASSERT_TRUE(Server->waitLine(QStringLiteral("sent notice")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Program->line().CanDisconnect(); }, 5000));
    // The ten-digit field announces 4000 bytes but only 100 follow. Message 50 is therefore filed
    // from those 100 bytes at 44 + 400 bytes.
    rawStream(QByteArray("0000") + "0000004000" + QByteArray(100, '\x11'));
    ASSERT_TRUE(waitFiled(1));
    EXPECT_TRUE(Program->line().CanDisconnect());

    Server->command(QStringLiteral("notice 51 03 5550051"));
    // The stream is sent only after notice 51 is pending, so the refused stream is matched to that
    // notice rather than arriving without one.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Program->services().pendingNotices().size() == 1; }, 5000));
    rawStream(QByteArray("0000") + "9999999999" + QByteArray(100, '\x12')); // over the bound
    // The refusal removes notice 51 from the pending list without filing anything.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Program->services().pendingNotices().isEmpty(); }, 5000));
    EXPECT_TRUE(Program->line().CanDisconnect());

    Server->command(QStringLiteral("notice 52 03 5550052 ") +
                    voxFile(QStringLiteral("w.vox"), 3000));
    ASSERT_TRUE(waitFiled(2));

    EXPECT_EQ(QFile(inbox(QStringLiteral("00000050.wav"))).size(), 44 + 4 * 100);
    // Message 51 leaves no info file; its loss is only written to the log checked below.
    EXPECT_FALSE(QFile::exists(inbox(QStringLiteral("00000051.cxn"))));
    const auto filed = ReadInfoFile(inbox(QStringLiteral("00000052.cxn")));
    ASSERT_TRUE(filed.has_value());
    EXPECT_EQ(GetDisplayNumber(filed->Caller), QStringLiteral("035550052"));
    EXPECT_EQ(QFile(inbox(QStringLiteral("00000052.wav"))).size(), 44 + 4 * 3000);
    // Last_ID follows the last filed message, 52, even though 51 was never filed.
    EXPECT_EQ(Registry.readInteger(Application, QStringLiteral("Last_ID")).value_or(0), 52u);
    QFile log(Folder.dat(QStringLiteral("log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Voice message 51 lost: "));
}

// Each case sets the ring setting and the notify value, and gives the expected number of rings and
// whether the main window appears. Notify 1 shows the window and 2 does not; with ring "NO"
// nothing rings.
TEST_F(ClientReception, RingOffAndNotifySettingsAreHonoured) {
    struct Case {
        const char* ring;
        quint32 notify;
        int rings;
        bool windowShown;
    };
    const Case cases[] = {{"NO", 1, 0, true}, {"RING", 2, 1, false}, {"NO", 2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ring);
        SCOPED_TRACE(c.notify);
        Registry.writeString(Properties, QStringLiteral("Ring"), QString::fromLatin1(c.ring));
        Registry.writeInteger(Properties, QStringLiteral("Notify"), c.notify);
        // The ring record and the program are reset each round, and message 5's files are removed
        // at the end, so every round counts only its own ring and files message 5 afresh.
        Ring.played.clear();
        start();
        ASSERT_FALSE(Program->client().isVisible());
        Server->command(QStringLiteral("notice 5 03 7654321 ") +
                        voxFile(QStringLiteral("c.vox"), 10));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Server->hasLine(QStringLiteral("sent voice")); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(inbox(QStringLiteral("00000005.wav"))); }, 10000));
        // A short wait lets any ring or window that follows the filing happen before the counts
        // are checked.
        QTest::qWait(50);
        EXPECT_EQ(Ring.played.size(), c.rings);
        EXPECT_EQ(Program->client().isVisible(), c.windowShown);
        Server.reset();
        Program.reset();
        QFile::remove(inbox(QStringLiteral("00000005.wav")));
        QFile::remove(inbox(QStringLiteral("00000005.cxn")));
    }
}

TEST_F(ClientReception, ServerUpTextMessageAndUnknownRecords) {
    start();
    // The tray is set to the new-message image first, so the switch to the online image caused by
    // serverup can be observed.
    Program->client().SetTrayImage(TClientForm::TrayNewMessage);
    Server->command(QStringLiteral("serverup"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Program->client().trayImage() == TClientForm::TrayOnline; }, 10000));
    EXPECT_TRUE(Program->line().ServerUp());

    // A text record is shown as a notice box captioned "Message" that contains the text as sent.
    Server->command(QStringLiteral("text Your account is ready."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messenger.shown.isEmpty(); }, 10000));
    EXPECT_EQ(Messenger.shown.first().caption, QStringLiteral("Message"));
    EXPECT_EQ(Messenger.shown.first().text, QStringLiteral("Your account is ready."));
    EXPECT_EQ(Messenger.shown.first().kind, mkNotice);

    // A record the program does not recognise is only written to the log; the test waits for that
    // log line.
    Server->command(QStringLiteral("raw 9 16"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile log(Folder.dat(QStringLiteral("log.txt")));
            return log.open(QIODevice::ReadOnly) &&
                   log.readAll().contains("Unknown message received at port ");
        },
        10000));
}

// With the application key deleted, the message is still filed and a single box reports the
// missing key. The program does not recreate the key.
TEST_F(ClientReception, MissingApplicationKeyIsReportedAndTheMessageStillFiled) {
    Registry.deleteKey(Application);
    start();
    Server->command(QStringLiteral("notice 3 03 1234567 ") + voxFile(QStringLiteral("d.vox"), 64));
    ASSERT_TRUE(waitFiled(1));
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown.first().caption, QStringLiteral("Registry doesn't exist"));
    EXPECT_EQ(Messenger.shown.first().text,
              QStringLiteral("Error: last call registry does not exist!"));
    EXPECT_FALSE(Registry.keyExists(Application));
}

TEST_F(ClientReception, StreamWithoutNoticeIsDroppedAndLogged) {
    start();
    // A stream with no pending notice is thrown away.
    Server->command(QStringLiteral("stream ") + voxFile(QStringLiteral("e.vox"), 64));
    ASSERT_TRUE(Server->waitLine(QStringLiteral("sent voice")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile log(Folder.dat(QStringLiteral("log.txt")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("without a notice");
        },
        10000));
    // Neither the inbox nor the calls folder keeps any file from that stream, including temporary
    // stream-* files.
    EXPECT_TRUE(QDir(Folder.dat(QStringLiteral("calls/inbox"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(Folder.dat(QStringLiteral("calls")))
                    .entryList({QStringLiteral("stream-*")}, QDir::Files)
                    .isEmpty());
}

// The program stops between a notice and its sound, and the server then moves on to its next
// message: that message keeps its own details, and the notice without a sound is set aside where
// the user can read it.
TEST_F(ClientReception, NoticeFromBeforeARestartDoesNotNameTheNextMessage) {
    start();
    Server->command(QStringLiteral("notice 5 03 5550005"));
    // The program is stopped only after notice 5 is pending, that is while disconnecting is
    // blocked, so the restart really falls between a notice and its sound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Program->line().CanDisconnect(); }, 10000));
    Server.reset();
    Program.reset();

    start();
    Server->command(QStringLiteral("notice 6 04 5550006 ") + voxFile(QStringLiteral("f.vox"), 300));
    ASSERT_TRUE(waitFiled(1));
    const auto six = ReadInfoFile(inbox(QStringLiteral("00000006.cxn")));
    ASSERT_TRUE(six.has_value());
    EXPECT_EQ(GetDisplayNumber(six->Caller), QStringLiteral("045550006"));
    EXPECT_EQ(QFile(inbox(QStringLiteral("00000006.wav"))).size(), 44 + 4 * 300);
    // The old notice is not filed as message 5. Instead its number and display number are written
    // to a text file in the calls folder.
    EXPECT_FALSE(QFile::exists(inbox(QStringLiteral("00000005.cxn"))));
    QFile setAside(Folder.dat(QStringLiteral("calls/notices-without-sound.txt")));
    ASSERT_TRUE(setAside.open(QIODevice::ReadOnly));
    EXPECT_TRUE(setAside.readAll().contains("message 5 from 035550005"));
}

// The phonebook entry's number equals the caller's display number, so the announcement names the
// caller and offers to play the message at once.
TEST_F(ClientReception, CallerInPhonebookIsAnnouncedByNameAndHearingItNowPlaysAndMarksRead) {
    start();
    Phonebook_Entry_Type(Program->services().phonebook(), QStringLiteral("Dana"), QString(),
                         QStringLiteral("dana@example.com"), QStringLiteral("031234567"),
                         QStringLiteral("Levi"));
    Server->command(QStringLiteral("notice 42 03 1234567 ") +
                    voxFile(QStringLiteral("m.vox"), 300));
    TCallForm& form = Program->services().callForm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 15000));
    auto* label = form.findChild<QLabel*>(QStringLiteral("MsgLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("You have a new telephone message from 031234567 (Dana "
                                            "Levi). Would you like to hear it now?"));
    EXPECT_TRUE(QFile::exists(inbox(QStringLiteral("00000042.cxn"))));

    auto* ok = form.findChild<QAbstractButton*>(QStringLiteral("OKBtn"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    // Read state shows in the info file's extension: .cxn while unread, renamed to .cxo once the
    // message has been heard.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(inbox(QStringLiteral("00000042.cxo"))); }, 5000));
    EXPECT_FALSE(QFile::exists(inbox(QStringLiteral("00000042.cxn"))));
    // The player is handed the message's wave file in the Inbox.
    ASSERT_FALSE(Player.calls.isEmpty());
    EXPECT_TRUE(Player.calls.first().startsWith(QStringLiteral("open ")));
    EXPECT_TRUE(Player.calls.first().endsWith(QStringLiteral("calls/inbox/00000042.wav")))
        << Player.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(Player.calls.contains(QStringLiteral("play")));
    EXPECT_FALSE(Program->services().browser().messages().record(0).IsUnread());
}

TEST_F(ClientReception, ANewMessageIsToldToTheDesktopByNameWithPlayAndOpenAndCountedInTheTray) {
    RecordingNotifier notifier;
    // Notify 2 is run first and must leave the desktop quiet. Its round then empties the inbox so
    // that waitFiled(1) in the Notify 0 round waits for the new message, and the shared notifier
    // still holds nothing at that point.
    for (quint32 notify : {2u, 0u}) {
        SCOPED_TRACE(notify);
        Registry.writeInteger(Properties, QStringLiteral("Notify"), notify);
        start();
        Program->services().setNotifier(&notifier);
        Phonebook_Entry_Type(Program->services().phonebook(), QStringLiteral("Dana"), QString(),
                             QString(), QStringLiteral("031234567"), QStringLiteral("Levi"));
        Server->command(QStringLiteral("notice 42 03 1234567 ") +
                        voxFile(QStringLiteral("m.vox"), 300));
        ASSERT_TRUE(waitFiled(1));
        QSystemTrayIcon* tray = Program->client().trayIcon();
        // The tray tooltip counts unread messages and returns to the bare title once the message
        // is played.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return tray->toolTip() == QStringLiteral("Nirvo\n1 new message"); }, 5000))
            << tray->toolTip().toStdString();
        if (notify == 2) {
            QTest::qWait(50);
            EXPECT_TRUE(notifier.sent.isEmpty()) << "the None setting keeps the desktop quiet";
            Server.reset();
            Program.reset();
            for (const QString& name : QDir(inbox(QString())).entryList(QDir::Files))
                QFile::remove(inbox(name));
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.sent.isEmpty(); }, 5000));
        ASSERT_EQ(notifier.sent.size(), 1);
        const RecordingNotifier::Sent& sent = notifier.sent.first();
        EXPECT_EQ(sent.summary, QStringLiteral("New voice message"));
        EXPECT_EQ(sent.body, QStringLiteral("A new telephone message from Dana Levi (031234567)."));
        ASSERT_EQ(sent.actions.size(), 2);
        EXPECT_EQ(sent.actions[0].label, QStringLiteral("Play"));
        EXPECT_EQ(sent.actions[1].label, QStringLiteral("Open"));
        // The announcement is still there beside it.
        EXPECT_TRUE(Program->services().callForm().isVisible());

        // Open answers the window's question too ("later") and shows the message selected.
        sent.picked(sent.actions[1].key);
        EXPECT_TRUE(Program->client().isVisible());
        EXPECT_FALSE(Program->services().callForm().isVisible()) << "one message, one question";
        MessageBrowser& browser = Program->services().browser();
        const QList<int> selected = browser.listView()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        // Open selects message 42 in the list view without playing it.
        EXPECT_EQ(browser.messages().record(selected.first()).MsgNumber, 42);
        EXPECT_FALSE(Player.calls.contains(QStringLiteral("play")));
        // Play then plays the message and marks it read, which also clears the window's question
        // and the tooltip count.
        sent.picked(sent.actions[0].key);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(inbox(QStringLiteral("00000042.cxo"))); }, 5000));
        EXPECT_TRUE(Player.calls.contains(QStringLiteral("play")));
        EXPECT_EQ(tray->toolTip(), QStringLiteral("Nirvo"));
        EXPECT_FALSE(Program->services().callForm().isVisible());
    }
}

// As a panel sees the program: its item asks for attention while a new message waits, says who
// called, and is calm again once the message is played; its menu is the tray popup's.
TEST_F(ClientReception, ANewMessageAsksForAttentionInThePanelUntilItIsPlayed) {
    PrivateSessionBus bus;
    // The private session bus needs a running dbus-daemon, and the panel and the status item both
    // talk over it.
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon (package dbus) did not start";
    TrayPanel panel(bus);
    StatusNotifierItem item(bus.connect(), QStringLiteral("nirvo"), QStringLiteral("Nirvo"));
    // Tray must be set before start(), because startProgram installs it before Start.
    Tray = &item;
    Registry.writeInteger(Properties, QStringLiteral("Notify"), 2); // no announcement window
    start();
    ASSERT_TRUE(panel.registered(1));
    // When a status item is given, the program creates no separate tray icon beside it.
    EXPECT_EQ(Program->client().trayIcon(), nullptr) << "a second icon beside the item";
    EXPECT_EQ(panel.status(), QStringLiteral("Active"));
    EXPECT_EQ(panel.iconPixmap().size(), 7);

    // The menu: Open first, then the popup's items, switched as the main menu's are.
    DBusMenuLayout menu = panel.layout();
    ASSERT_GE(menu.children.size(), 4);
    const auto label = [&](int i) {
        return menu.children[i].properties.value(QStringLiteral("label")).toString();
    };
    const auto enabled = [&](int i) {
        return menu.children[i].properties.value(QStringLiteral("enabled")).toBool();
    };
    EXPECT_EQ(label(0), QStringLiteral("_Open Nirvo"));
    EXPECT_EQ(label(3), QStringLiteral("_Disconnect"));
    auto* mainDisconnect = Program->client().findChild<QAction*>(QStringLiteral("Menudisconnect"));
    ASSERT_NE(mainDisconnect, nullptr);
    // Switching the Disconnect command on the main window must switch the same item in the panel's
    // menu, in both directions.
    for (bool on : {true, false}) {
        Program->client().setCommandEnabled(Command::Disconnect, on);
        EXPECT_EQ(mainDisconnect->isEnabled(), on);
        menu = panel.layout();
        EXPECT_EQ(enabled(3), on);
    }
    // Clicking through the panel shows the main window. It is hidden again so the new message
    // arrives with the window closed.
    panel.clickMenu(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Program->client().isVisible(); }, 5000));
    Program->client().hide();

    Phonebook_Entry_Type(Program->services().phonebook(), QStringLiteral("Dana"), QString(),
                         QString(), QStringLiteral("031234567"), QStringLiteral("Levi"));
    Server->command(QStringLiteral("notice 42 03 1234567 ") +
                    voxFile(QStringLiteral("m.vox"), 300));
    ASSERT_TRUE(waitFiled(1));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel.status() == QStringLiteral("NeedsAttention"); }, 5000));
    // While a new message waits, the item reports NeedsAttention and carries an attention pixmap
    // next to its normal one.
    EXPECT_EQ(panel.iconPixmap(QStringLiteral("AttentionIconPixmap")).size(), 7);
    SniToolTip tip = panel.toolTip();
    EXPECT_EQ(tip.title, QStringLiteral("Nirvo (offline)"));
    // The tooltip text counts the unread messages and names the latest caller from the phonebook.
    EXPECT_EQ(tip.text, QStringLiteral("1 new message\nLatest from Dana Levi"));

    // Playing through the services, not through the panel, is enough to calm the item and clear
    // the tooltip text.
    Program->services().PlayMessage(Program->services().browser().messages().record(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.status() == QStringLiteral("Active"); }, 5000));
    EXPECT_TRUE(QFile::exists(inbox(QStringLiteral("00000042.cxo"))));
    tip = panel.toolTip();
    EXPECT_EQ(tip.text, QString());
    // Server and Program are reset here while the status item, the panel and the bus still exist,
    // since Tray points at the local item.
    Server.reset();
    Program.reset();
}

// The window's question and the desktop's notification are one question: answered in either,
// the other goes, and the message is played once.
TEST_F(ClientReception, TheAnnouncementAndTheDesktopNotificationAnswerForEachOther) {
    RecordingNotifier notifier;
    // Notify 0 gives both the window's question and a desktop notification for each message.
    Registry.writeInteger(Properties, QStringLiteral("Notify"), 0u);
    start();
    Program->services().setNotifier(&notifier);
    TCallForm& form = Program->services().callForm();
    Server->command(QStringLiteral("notice 42 03 1234567 ") +
                    voxFile(QStringLiteral("a.vox"), 300));
    ASSERT_TRUE(waitFiled(1));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notifier.sent.size() == 1 && form.isVisible(); }, 5000));
    // Played from the notification: the window's "hear it now?" goes.
    notifier.sent[0].picked(QStringLiteral("play"));
    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(inbox(QStringLiteral("00000042.cxo"))); }, 5000));
    // The message is played once, whichever of the two places answered.
    EXPECT_EQ(Player.calls.count(QStringLiteral("play")), 1);

    // Answered in the window: the notification goes.
    Server->command(QStringLiteral("notice 43 03 1234567 ") +
                    voxFile(QStringLiteral("b.vox"), 300));
    ASSERT_TRUE(waitFiled(2));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notifier.sent.size() == 2 && form.isVisible(); }, 5000));
    // The second message's notification stays open until the window's Cancel answers it.
    EXPECT_FALSE(notifier.sent[1].closed);
    QTest::mouseClick(form.findChild<QAbstractButton*>(QStringLiteral("CancelBtn")),
                      Qt::LeftButton);
    EXPECT_TRUE(notifier.sent[1].closed);
    // The first notification was closed by its own action, so answering in the window does not
    // close it again.
    EXPECT_FALSE(notifier.sent[0].closed) << "gone with its own action already";
    EXPECT_EQ(Player.calls.count(QStringLiteral("play")), 1);
}

// An unknown caller is announced as "(unknown)". Answering OK makes the program answer on the
// call's connection, which the server logs as call-answer with a size of 20.
TEST_F(ClientReception, UnknownCallerLiveCallIsAnsweredOnItsConnection) {
    start();
    MsgBoxAnswerer answerer;
    // The answerer replies OK to the box whose caption matches, and records what it saw.
    answerer.expect(QStringLiteral("You have a phone call"), MsgBoxAnswerer::OK);
    Server->command(QStringLiteral("call 02 7654321"));
    ASSERT_TRUE(answerer.waitForAnswered(1, 15000));
    EXPECT_EQ(answerer.seen().first().text,
              QStringLiteral("You have a phone call from 027654321 (unknown). Would you like to "
                             "answer?"));
    ASSERT_TRUE(Server->waitLine(QStringLiteral("call-answer")));
    EXPECT_TRUE(Server->line(QStringLiteral("call-answer"))
                    .startsWith(QStringLiteral("call-answer 0 size=20")))
        << Server->line(QStringLiteral("call-answer")).toStdString();
    // CallRing, not Ring, rings once before the question is asked.
    EXPECT_EQ(CallRing.played.size(), 1); // rang before asking
}

// Right-clicking a view shows one menu, and each of its items runs its command once: the delete
// question is asked once, and Cancel really cancels.
TEST_F(ClientReception, ARightClickShowsOneMenuWhoseItemsRunOnce) {
    // No server is started, because this test only uses the window, its views and the phonebook.
    startProgram();
    auto openMenus = [] {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(widget) && widget->isVisible())
                ++shown;
        return shown;
    };
    auto closeMenus = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(widget))
                widget->hide();
    };
    TClientForm& client = Program->client();
    client.show();
    for (const char* name : {"TreeView", "ListView", "PhoneListView"}) {
        SCOPED_TRACE(name);
        auto* view = client.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(view, nullptr);
        // The signal is emitted directly instead of simulating a click, so each view's handler
        // runs exactly once.
        Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
        // The short wait lets the menu come up before the visible menus are counted.
        QTest::qWait(20);
        EXPECT_EQ(openMenus(), 1);
        // All menus are hidden, so the next view is counted starting from none.
        closeMenus();
    }

    Phonebook_Entry_Type(Program->services().phonebook(), QStringLiteral("Dana"), QString(),
                         QStringLiteral("dana@example.com"), QStringLiteral("031234567"),
                         QStringLiteral("Levi"));
    PhoneListView& phones = Program->services().phoneList();
    client.showPhoneList();
    phones.LoadPhonebookList();
    ASSERT_EQ(phones.topLevelItemCount(), 1);
    phones.setCurrentItem(phones.topLevelItem(0));
    phones.topLevelItem(0)->setSelected(true);
    // Only a direct child of the main window named PhonePopup is taken as the phonebook popup.
    auto* popup =
        client.findChild<QMenu*>(QStringLiteral("PhonePopup"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(popup, nullptr);
    QAction* remove = nullptr;
    for (QAction* action : popup->actions())
        if (action->objectName() == QLatin1String("PhoneDeletePb"))
            remove = action;
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isEnabled());
    // Two Cancels are queued, but exactly one question is expected. A second question would show
    // that the delete command ran twice.
    Messenger.answers = {mrCancel, mrCancel};
    remove->trigger();
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Delete confirmation"));
    EXPECT_EQ(phones.topLevelItemCount(), 1) << "Cancel kept the entry";
}

} // namespace
