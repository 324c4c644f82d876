/*
 * Runs the whole client program on fakes and checks the message commands. These are Save As, Copy
 * Number, Mark as Read and Unread, Call Back, and Forward by E-Mail. Each command has a menu item
 * and a popup item, and which commands are enabled depends on the rows selected in the browser's
 * list view. Triggering an item goes through MessageActions, whose ChooseFile, ChooseFolder and
 * ForwardOne hooks the tests replace, so no dialogs appear and no mail is sent. Results are read
 * back from the inbox folder, the clipboard, exported files decoded with ExportFixture, the fake
 * serial port and the messenger's boxes. The last test sends a real mail to a local SMTP sink.
 */
#include "shell/services/MessageActions.h"
#include "core/TimeSource.h"
#include "line/dialer/FakePortProber.h"
#include "line/state/LineState.h"
#include "messages/arrival/MessageArrival.h"
#include "messages/export/ExportFixture.h"
#include "messages/forms/MessageBrowser.h"
#include "messages/forms/TMessageListView.h"
#include "messages/forward/ForwardSettings.h"
#include "messages/forward/MailForwarder.h"
#include "phonebook/store/PhonebookEntry.h"
#include "platform/dialup/FakeDialupDirectory.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/serial/FakeSerialPorts.h"
#include "platform/shell/RecordingShell.h"
#include "settings/SettingsKeys.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/TClientForm.h"
#include "support/DevServerProcess.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ExportFixture;

namespace {
// The whole program on fakes with three messages in the Inbox, the modem on COM2, one caller in
// the phonebook and a clock a thousand times fast.
class MessageActionsTest : public ::testing::Test {
protected:
    // The order matters: the cache path and modem port are set before the program is built, and
    // Start and FinishStart run before any message is written. LoadMessageList comes last, so the
    // list sees all three files.
    void SetUp() override {
        // Points the cache at a temporary folder; the copy test later checks that the clipboard's
        // sound files were written under it.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Cache.path()));
        registry.openKey(SettingsKeys::Comport, true);
        // Port 2 is both the stored Comport and the one present port, so Call Back opens and
        // writes to fake port 2.
        registry.writeInteger(SettingsKeys::Comport, QStringLiteral("Comport"), 2);
        ports.present = {2};
        program = std::make_unique<ClientProgram>(
            registry, messenger, shell, ServicePlayers{},
            ProgramAdapters{nullptr, &dialup, &ports, &prober, &time});
        // EndProcess becomes a no-op so nothing here can end the test process.
        program->client().EndProcess = [](int) {};
        ASSERT_TRUE(program->Start(folder.programDir(), ServicePorts::ephemeral()));
        program->FinishStart();
        const QString inbox = folder.dat(QStringLiteral("calls/inbox/"));
        // Message 2 is written already read, and message 3 has an empty caller number; the
        // phonebook entry matches message 1's number to a known caller.
        PutMessage(inbox, 1, QStringLiteral("0301234567"),
                   QDateTime(QDate(2026, 12, 1), QTime(8, 15)), Tone);
        PutMessage(inbox, 2, QStringLiteral("5550100"), QDateTime(QDate(2026, 12, 2), QTime(9, 0)),
                   Tone, ReadExtension);
        PutMessage(inbox, 3, QString(), QDateTime(QDate(2026, 12, 3), QTime(10, 0)), Tone);
        Phonebook_Entry_Type(program->services().phonebook(), QStringLiteral("Jane"), {}, {},
                             QStringLiteral("0301234567"), QStringLiteral("Doe"));
        browser().LoadMessageList();
        // Three rows are required by select(), which maps message n to row n - 1.
        ASSERT_EQ(browser().messages().count(), 3);
    }
    void TearDown() override {
        // The program is destroyed before the environment variable is removed.
        program.reset();
        qunsetenv("XDG_CACHE_HOME");
    }
    MessageBrowser& browser() { return program->services().browser(); }
    MessageActions& actions() { return program->messageActions(); }
    QAction* item(const char* name) {
        return program->client().findChild<QAction*>(QLatin1String(name));
    }
    // Selects the messages by number (the list is sorted by time: row = number - 1).
    void select(const QList<int>& numbers) {
        TMessageListView* list = browser().listView();
        // The selection is cleared first, so an empty list leaves nothing selected.
        list->clearSelection();
        for (int n : numbers)
            list->selectionModel()->select(list->model()->index(n - 1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Reads the command's state from the client rather than from one item, so it covers every copy
    // of the command.
    bool enabled(Command command) { return program->client().isCommandEnabled(command); }

    QTemporaryDir Cache;
    // Out receives the Save As files; Cache holds the exports made for the clipboard.
    QTemporaryDir Out;
    TempProgramFolder folder;
    MemoryRegistry registry;
    FakeMessenger messenger;
    RecordingShell shell;
    FakeDialupDirectory dialup;
    FakeSerialPorts ports;
    FakePortProber prober;
    TimeSource time{1000.0};
    std::unique_ptr<ClientProgram> program;
    // The sound of every message; exported and copied files are decoded and compared with it
    // sample by sample.
    std::vector<short> Tone = TestSamples(6000, 0.5);
};
} // namespace

TEST_F(MessageActionsTest, TheMessageMenuAndThePopupCarryTheNewItems) {
    auto* menu = program->client().findChild<QMenu*>(QStringLiteral("Message1"));
    ASSERT_TRUE(menu);
    QStringList texts;
    // Separators are skipped, so only item texts are compared, in menu order.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Save &As..."), QStringLiteral("Copy &Number"),
                           QStringLiteral("Mark as &Read"), QStringLiteral("Mark as &Unread"),
                           QStringLiteral("Call &Back"), QStringLiteral("&Forward by E-Mail...")}));
    // Of these items, only Save As has its shortcut checked.
    EXPECT_EQ(item("MbSaveAs")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    for (const char* name :
         {"PbSaveAs", "PbCopyNumber", "PbMarkRead", "PbMarkUnread", "PbCallBack", "PbForwardMail"})
        EXPECT_TRUE(item(name)) << name;
}

TEST_F(MessageActionsTest, TheSelectionSwitchesTheItems) {
    // Each row is a selection and the expected state of five commands. Forward by E-Mail is
    // checked separately and is on only when exactly one message is selected. For {1, 2}, Read and
    // Unread are both on because one message of each kind is selected, while Call Back is off.
    const struct {
        QList<int> numbers;
        bool save, number, read, unread, callBack;
    } cases[] = {
        {{}, false, false, false, false, false},
        {{1}, true, true, true, false, true},   // unread, known caller
        {{2}, true, true, false, true, true},   // read
        {{3}, true, false, true, false, false}, // no number
        {{1, 2}, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        select(c.numbers);
        SCOPED_TRACE(c.numbers.size());
        EXPECT_EQ(enabled(Command::SaveAs), c.save);
        // PbSaveAs and MbCallBack are checked directly as well, showing the items follow their
        // commands.
        EXPECT_EQ(item("PbSaveAs")->isEnabled(), c.save);
        EXPECT_EQ(enabled(Command::CopyNumber), c.number);
        EXPECT_EQ(enabled(Command::MarkRead), c.read);
        EXPECT_EQ(enabled(Command::MarkUnread), c.unread);
        EXPECT_EQ(enabled(Command::CallBack), c.callBack);
        EXPECT_EQ(item("MbCallBack")->isEnabled(), c.callBack);
        EXPECT_EQ(enabled(Command::ForwardByEMail), c.numbers.size() == 1);
    }
}

TEST_F(MessageActionsTest, ForwardByEMailHandsOnTheOneSelectedMessage) {
    QList<std::pair<qint32, QString>> asked;
    // ForwardOne is replaced so no mail is sent; it records the message number and the third
    // argument, which carries message 1's caller number.
    actions().ForwardOne = [&](const Call_Data_Type& message, const QString&, const QString& who) {
        asked.append({message.MsgNumber, who});
    };
    select({1});
    // The popup item and the menu item reach the same hook; message 3 has no number, so only its
    // message number is checked.
    item("PbForwardMail")->trigger();
    select({3});
    item("MbForwardMail")->trigger();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].first, 1);
    EXPECT_TRUE(asked[0].second.contains(QStringLiteral("0301234567")));
    EXPECT_EQ(asked[1].first, 3);
}

TEST_F(MessageActionsTest, MarkingReadAndUnreadRenamesTheInfoFileBothWays) {
    const QString inbox = folder.dat(QStringLiteral("calls/inbox/"));
    select({1});
    // Read and unread are kept in the info file's extension: marking read renames it to .cxo, and
    // marking unread renames it back to .cxn.
    item("MbMarkRead")->trigger();
    EXPECT_TRUE(QFile::exists(inbox + QStringLiteral("00000001.cxo")));
    EXPECT_FALSE(browser().messages().record(0).IsUnread());
    EXPECT_FALSE(enabled(Command::MarkRead));
    EXPECT_TRUE(enabled(Command::MarkUnread));

    select({1, 2});
    item("PbMarkUnread")->trigger();
    EXPECT_TRUE(QFile::exists(inbox + QStringLiteral("00000001.cxn")));
    EXPECT_TRUE(QFile::exists(inbox + QStringLiteral("00000002.cxn")));
    EXPECT_FALSE(QFile::exists(inbox + QStringLiteral("00000002.cxo")));
    // The model's UnreadRole for row 1 (message 2) changes at once, before any reload.
    EXPECT_TRUE(browser()
                    .messages()
                    .data(browser().messages().index(1, 0), MessageList::UnreadRole)
                    .toBool());
    browser().LoadMessageList(); // what the disk says
    EXPECT_TRUE(browser().messages().record(1).IsUnread());
}

TEST_F(MessageActionsTest, CopyPutsTheNumbersOrTheSoundFilesOnTheClipboard) {
    select({1, 2, 3});
    // Copy Number joins the selected numbers with newlines and skips message 3, which has none, so
    // three selected messages give two lines.
    item("PbCopyNumber")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0301234567\n5550100"));

    select({1, 3});
    // Copy1 puts the messages on the clipboard as sound files exported under the cache folder.
    // Each file is named from the phonebook name, the number, or unknown, followed by the message
    // time.
    item("Copy1")->trigger();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    ASSERT_TRUE(mime->hasFormat(QStringLiteral("text/uri-list")));
    const QList<QUrl> urls = mime->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).fileName(),
              QStringLiteral("Jane_Doe_2026-12-01_0815.wav"));
    EXPECT_EQ(QFileInfo(urls[1].toLocalFile()).fileName(),
              QStringLiteral("unknown_2026-12-03_1000.wav"));
    EXPECT_TRUE(urls[0].toLocalFile().startsWith(Cache.path()));
    // The copied file decodes to the same samples and has an artist tag taken from the phonebook
    // name.
    const Decoded decoded = Decode(urls[0].toLocalFile());
    EXPECT_EQ(decoded.samples, Tone);
    EXPECT_EQ(decoded.tags.value(QStringLiteral("artist")), QStringLiteral("Jane Doe"));
    // The gnome-copied-files format starts with copy and a file URL, so file managers paste the
    // files as copies.
    EXPECT_TRUE(
        mime->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\nfile://"));

    // A drag out of the window carries files the same way; the last copy's files are replaced.
    const QList<QUrl> dragged = browser().listView()->ExternalFiles({1});
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(QFileInfo(dragged[0].toLocalFile()).fileName(),
              QStringLiteral("5550100_2026-12-02_0900.wav"));
    EXPECT_EQ(Decode(dragged[0].toLocalFile()).samples, Tone);
}

TEST_F(MessageActionsTest, SaveAsWritesTheChosenFormatAndAsksBeforeReplacing) {
    QString suggested;
    // ChooseFile receives the suggested path and returns the chosen path and format, here FLAC,
    // whatever was suggested.
    actions().ChooseFile = [&](const QString& path, ExportFormat) {
        suggested = path;
        return std::optional<MessageActions::SaveChoice>(
            {Out.filePath(QStringLiteral("mine.flac")), ExportFormat::Flac});
    };
    select({1});
    item("MbSaveAs")->trigger();
    // The suggestion is built from the caller's name and the message time, ending in .wav.
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("/Jane_Doe_2026-12-01_0815.wav")));
    EXPECT_EQ(Decode(Out.filePath(QStringLiteral("mine.flac"))).samples, Tone);
    // A file that does not exist yet is written without any box.
    EXPECT_TRUE(messenger.shown.isEmpty());

    // The same name again: asked, and Cancel keeps the file as it is.
    QFile::resize(Out.filePath(QStringLiteral("mine.flac")), 10);
    messenger.answers = {mrCancel};
    item("MbSaveAs")->trigger();
    ASSERT_EQ(messenger.shown.size(), 1);
    EXPECT_EQ(messenger.shown[0].caption, QStringLiteral("Save As"));
    EXPECT_TRUE(messenger.shown[0].text.endsWith(
        QStringLiteral("mine.flac already exists.\r\nDo you want to replace it?")));
    EXPECT_EQ(QFileInfo(Out.filePath(QStringLiteral("mine.flac"))).size(), 10);
    // OK replaces the file, and its decoded samples match again.
    messenger.answers = {mrOK};
    item("MbSaveAs")->trigger();
    EXPECT_EQ(Decode(Out.filePath(QStringLiteral("mine.flac"))).samples, Tone);

    // Several messages go into a folder, each under its own name.
    actions().ChooseFolder = [&](const QString&, ExportFormat last) {
        EXPECT_EQ(last, ExportFormat::Flac); // the format used last is offered again
        return std::optional<MessageActions::SaveChoice>(
            {Out.filePath(QStringLiteral("several")), ExportFormat::Mp3});
    };
    // With three messages selected, ChooseFolder is asked instead of ChooseFile, and the MP3
    // format chosen there is used for every file.
    select({1, 2, 3});
    item("PbSaveAs")->trigger();
    // QDir::Name sorting puts the name starting with a digit before the letters.
    EXPECT_EQ(QDir(Out.filePath(QStringLiteral("several"))).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("5550100_2026-12-02_0900.mp3"),
                           QStringLiteral("Jane_Doe_2026-12-01_0815.mp3"),
                           QStringLiteral("unknown_2026-12-03_1000.mp3")}));
    // Still two boxes in total: writing into the folder asked nothing new.
    EXPECT_EQ(messenger.shown.size(), 2);
}

TEST_F(MessageActionsTest, CallBackDialsThroughTheModemOnlyWhileOffline) {
    select({2});
    ASSERT_TRUE(enabled(Command::CallBack));
    EXPECT_EQ(item("PbCallBack")->text(), QStringLiteral("Call &Back"));

    // Online the line carries the internet call: the item is off and says why.
    program->line().SetServerUp(true);
    // SetServerUp(true) turns the command off and changes the text of both items.
    EXPECT_FALSE(enabled(Command::CallBack));
    EXPECT_TRUE(item("MbCallBack")->text().contains(QStringLiteral("not while online")));
    EXPECT_TRUE(item("PbCallBack")->text().contains(QStringLiteral("not while online")));
    program->line().SetServerUp(false);
    EXPECT_TRUE(enabled(Command::CallBack));
    EXPECT_EQ(item("MbCallBack")->text(), QStringLiteral("Call &Back"));

    // Confirmed; the box asking to pick up closes itself after its time (60 s, 60 ms here) and the
    // modem hangs up.
    messenger.answers = {mrOK};
    item("PbCallBack")->trigger();
    ASSERT_EQ(messenger.shown.size(), 1);
    EXPECT_EQ(messenger.shown[0].text,
              QStringLiteral("Call 5550100 back?\r\nThe modem dials the number; then pick up "
                             "your telephone's handset."));
    // Fake port 2 received the dial string for the number and then the hang-up, and openNow of 0
    // shows it was closed again.
    EXPECT_EQ(ports.written.value(2), QByteArray("ATDT5550100;\r\nATH\r\n"));
    EXPECT_EQ(ports.openNow, 0);

    // Declined: nothing is dialled.
    messenger.answers = {mrCancel};
    item("PbCallBack")->trigger();
    // ports.opened still holds one entry, so Cancel opened no port.
    EXPECT_EQ(ports.opened.size(), 1);
}

TEST_F(MessageActionsTest, AFiledMessageIsForwardedOnceByEMail) {
    // A local SMTP sink runs as a Python child process and prints a listening line whose second
    // word is its port, which the settings use.
    DevServerProcess relay(
        QStringLiteral(NIRVO_SYSTEM_PYTHON),
        {TestPaths::sourceDir() + QStringLiteral("/tools/devserver/smtpsink.py")});
    ASSERT_TRUE(relay.started() && relay.waitLine(QStringLiteral("listening ")));
    ForwardSettings settings;
    settings.enabled = true;
    settings.to = {QStringLiteral("me@example.org")};
    settings.from = QStringLiteral("nirvo@example.org");
    settings.server = QStringLiteral("127.0.0.1");
    // section(' ', 1) takes the second word of the listening line as the port.
    settings.port = quint16(relay.line(QStringLiteral("listening ")).section(' ', 1).toUInt());
    settings.security = SmtpSender::Security::None;
    ASSERT_TRUE(settings.save(registry));
    // Arrival announces message 1 as filed, twice (a repeated announcement is not a new mail).
    Q_EMIT program->services().arrival().messageFiled(1, true);
    Q_EMIT program->services().arrival().messageFiled(1, true);
    // Message 9, announced with false, must not bring a mail either.
    Q_EMIT program->services().arrival().messageFiled(9, false);
    // The test waits for the first mail, then for the forwarder to finish, before counting, so a
    // second mail caused by the repeated announcement would be seen.
    ASSERT_TRUE(relay.waitLines(QStringLiteral("message "), 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program->mailForwarder().isSending(); }, 10000));
    EXPECT_EQ(relay.count(QStringLiteral("message ")), 1);
    const QString line = relay.line(QStringLiteral("message "));
    EXPECT_TRUE(line.contains(QStringLiteral("Subject: Voice message from Jane Doe (0301234567)")))
        << line.toStdString();
    // The outbox is in the data folder, and remembers the mail that went.
    EXPECT_TRUE(QFile::exists(folder.dat(QStringLiteral("outbox/sent.txt"))));
    // No .mail file is left in the outbox once the mail has gone.
    EXPECT_TRUE(QDir(folder.dat(QStringLiteral("outbox")))
                    .entryList({QStringLiteral("*.mail")}, QDir::Files)
                    .isEmpty());
}
