/*
 * Tests ClientProgram::Start and FinishStart with a memory registry, a recording messenger and
 * shell, and fake dial-up, serial ports and modem prober. In these tests Start writes a fresh log,
 * makes the data folders, shows the connection dialog and the tray icon, and returns whether the
 * start goes on. Loading the folder tree and then the phonebook waits for the dialog's first
 * paint, or happens at once when FinishStart, a double click on the tray icon or the tray menu
 * needs it. Failures such as an unwritable log or a taken record port are expected to show one box
 * and stop the start.
 */
#include "line/dialer/FakePortProber.h"
#include "line/forms/TConnForm.h"
#include "platform/dialup/FakeDialupDirectory.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/serial/FakeSerialPorts.h"
#include "platform/shell/RecordingShell.h"
#include "settings/SettingsKeys.h"
#include "settings/forms/TPropForm.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/TAboutBox.h"
#include "shell/forms/TClientForm.h"
#include "shell/forms/TSplashForm.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Started with fake dial-up, serial ports and modem probe: the empty registry makes start-up
// look for a modem, which must not touch the machine's ports.
struct Started {
    MemoryRegistry registry;
    FakeMessenger messenger;
    RecordingShell shell;
    FakeDialupDirectory dialup;
    FakeSerialPorts ports;
    FakePortProber prober;
    ClientProgram program{
        registry, messenger, shell, {}, ProgramAdapters{nullptr, &dialup, &ports, &prober}};
    QList<int> ended;
    Started() {
        // A call to EndProcess is recorded in ended instead of ending the test process, so each
        // test can check that nothing asked to end.
        program.client().EndProcess = [this](int code) { ended.append(code); };
    }
};

TEST(Startup, FreshLogFoldersAndTheConnectionDialogFirst) {
    TempProgramFolder folder;
    // This line from an earlier run must be gone afterwards, which shows the start rewrites the
    // log rather than appending to it.
    folder.writeFile(QStringLiteral("dat/log.txt"), "01/01/2000 00:00:00 - old run\r\n");
    Started s;
    int treeLoads = 0, phonebookLoads = 0;
    // These hooks stand in for the real loads and count them. They also check the order: the
    // dialog is visible before the tree loads, and the tree loads before the phonebook.
    s.program.client().LoadFolderTree = [&](TClientForm& c) {
        ++treeLoads;
        EXPECT_TRUE(c.connForm()->isVisible()) << "the dialog is shown first";
    };
    s.program.client().LoadPhonebook = [&](TClientForm&) {
        ++phonebookLoads;
        EXPECT_EQ(treeLoads, 1) << "the tree loads before the phonebook";
    };

    // The program file's folder, the way a launcher might spell it.
    ASSERT_TRUE(
        s.program.Start(folder.programDir() + QStringLiteral("//"), ServicePorts::ephemeral()));
    // Start has returned, but the views still wait for the dialog's paint, which only the message
    // loop delivers.
    EXPECT_EQ(treeLoads, 0) << "the views wait until the dialog has been painted";
    // The rest follows from the message loop once the dialog has been painted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return phonebookLoads == 1; }, 5000));

    const QByteArray log = folder.readFile(QStringLiteral("dat/log.txt"));
    EXPECT_FALSE(log.contains("old run"));
    // The log ends its lines with "\r\n", so splitting on '\n' leaves a '\r' on each line and an
    // empty piece after the last one. A single "… - Client started.\r\n" line therefore already
    // gives two pieces.
    const QList<QByteArray> lines = log.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(" - Client started.\r")) << log.constData();

    for (const char* sub : {"calls/inbox", "calls/deleted items", "phonebook"})
        EXPECT_TRUE(QDir(folder.dat(QLatin1String(sub))).exists()) << sub;

    TClientForm& client = s.program.client();
    EXPECT_EQ(treeLoads, 1);
    EXPECT_EQ(phonebookLoads, 1);
    // The real views have taken the placeholders' places.
    auto* list = qobject_cast<QAbstractItemView*>(client.ListView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Phone Number"));
    auto* phones = qobject_cast<QTreeWidget*>(client.PhoneListView());
    ASSERT_NE(phones, nullptr);
    EXPECT_EQ(phones->columnCount(), 5);
    EXPECT_NE(qobject_cast<QAbstractItemView*>(client.TreeView()), nullptr);
    ASSERT_NE(client.connForm(), nullptr);
    EXPECT_EQ(client.connForm()->parent(), &client);
    EXPECT_TRUE(client.connForm()->isVisible());
    EXPECT_FALSE(client.isVisible());
    EXPECT_TRUE(client.trayIcon()->isVisible());
    EXPECT_EQ(client.trayImage(), TClientForm::TrayOffline);
    // The windows a start does not show are built when first wanted, hidden and owned as before.
    EXPECT_EQ(client.builtPropForm(), nullptr);
    EXPECT_EQ(client.builtAboutBox(), nullptr);
    EXPECT_EQ(client.builtSplashForm(), nullptr);
    ASSERT_NE(client.propForm(), nullptr);
    EXPECT_EQ(client.propForm(), client.builtPropForm());
    EXPECT_EQ(client.propForm()->parent(), &client);
    EXPECT_FALSE(client.propForm()->isVisible());
    ASSERT_NE(client.aboutBox(), nullptr);
    ASSERT_NE(client.splashForm(), nullptr);
    EXPECT_EQ(client.aboutBox()->parent(), &client);
    EXPECT_FALSE(client.aboutBox()->isVisible());
    EXPECT_FALSE(client.splashForm()->isVisible());
    EXPECT_EQ(client.splashForm()->windowTitle(), QStringLiteral("Please Wait..."));
    EXPECT_FALSE(client.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(s.messenger.shown.isEmpty());
    EXPECT_TRUE(s.ended.isEmpty());
}

TEST(Startup, TheDialogOffersTheStoredEntryUntilPropertiesIsOpenThenItsChoice) {
    TempProgramFolder folder;
    Started s;
    s.dialup.entries = {QStringLiteral("Alpha"), QStringLiteral("Beta")};
    s.registry.openKey(SettingsKeys::Properties, true);
    s.registry.writeString(SettingsKeys::Properties, QStringLiteral("Connection"),
                           QStringLiteral("Beta"));
    ASSERT_TRUE(s.program.Start(folder.programDir(), ServicePorts::ephemeral()));

    TClientForm& client = s.program.client();
    TConnForm* conn = client.connForm();
    ASSERT_TRUE(conn->isVisible());
    EXPECT_EQ(client.builtPropForm(), nullptr);
    EXPECT_EQ(conn->ConnBox->count(), 2);
    EXPECT_EQ(conn->ConnBox->currentText(), QStringLiteral("Beta"));

    // A choice made in the open Properties dialog counts before it is saved, as it always did.
    client.propForm()->ConnectionList->setCurrentRow(0);
    conn->hide();
    conn->show();
    EXPECT_EQ(conn->ConnBox->currentText(), QStringLiteral("Alpha"));
}

// The rest of the start waits for the dialog's paint, but what needs it finishes it first: the
// main window shown, the tray's menu opened. A desktop that never paints the dialog gets it after
// a moment.
TEST(Startup, WhatNeedsTheRestOfTheStartFinishesItFirst) {
    // atOnce means the tree must already be loaded when act returns. Otherwise it must load from
    // the message loop within 5 seconds.
    const struct {
        const char* name;
        std::function<void(ClientProgram&)> act;
        bool atOnce; // else from the message loop
    } cases[] = {
        {"main window from the tray", [](ClientProgram& p) { p.client().TrayiconDblClick(); },
         true},
        {"tray menu",
         [](ClientProgram& p) { Q_EMIT p.client().trayIcon()->contextMenu()->aboutToShow(); },
         true},
        // Hidden before the message loop could paint it.
        {"no paint at all", [](ClientProgram& p) { p.client().connForm()->hide(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        Started s;
        int treeLoads = 0;
        s.program.client().LoadFolderTree = [&](TClientForm&) { ++treeLoads; };
        ASSERT_TRUE(s.program.Start(folder.programDir(), ServicePorts::ephemeral()));
        ASSERT_EQ(treeLoads, 0);
        c.act(s.program);
        if (c.atOnce)
            EXPECT_EQ(treeLoads, 1);
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return treeLoads == 1; }, 5000));
        // A non-zero voice port shows that finishing the start also set up listening.
        EXPECT_NE(s.program.services().streamPort(), 0);
        // Later requests and the paint do not run it again.
        s.program.FinishStart();
        QTest::qWait(0);
        EXPECT_EQ(treeLoads, 1);
    }
}

TEST(Startup, WithoutDatTheLogFailureIsReportedAndNothingElseRuns) {
    TempProgramFolder folder(false);
    // With dat/ removed, the log cannot be written. Start must return false after one error box
    // naming dat/log.txt, and build neither the dialog, the tray icon nor the data folders.
    ASSERT_TRUE(QDir(folder.dat()).removeRecursively());
    Started s;
    bool treeLoaded = false;
    s.program.client().LoadFolderTree = [&](TClientForm&) { treeLoaded = true; };

    EXPECT_FALSE(s.program.Start(folder.programDir(), ServicePorts::ephemeral()));

    ASSERT_EQ(s.messenger.shown.size(), 1);
    EXPECT_EQ(s.messenger.shown[0].kind, mkError);
    EXPECT_EQ(s.messenger.shown[0].buttons, mbOK);
    EXPECT_TRUE(s.messenger.shown[0].text.contains(QStringLiteral("dat/log.txt")));
    EXPECT_EQ(s.program.client().connForm(), nullptr);
    EXPECT_EQ(s.program.client().builtPropForm(), nullptr);
    EXPECT_FALSE(treeLoaded);
    EXPECT_FALSE(QDir(folder.dat()).exists()) << "no data folders without a log";
    EXPECT_EQ(s.program.client().trayIcon(), nullptr);
    EXPECT_FALSE(s.program.client().trayShown());
    EXPECT_TRUE(s.ended.isEmpty());
}

TEST(Startup, ATakenPortIsToldAndOnlyTheRecordPortEndsTheStart) {
    // Another program holds a port the client wants to listen on.
    QTcpServer other;
    // Port 0 lets the system choose a free port, which this server then holds for every case
    // below.
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    const quint16 taken = other.serverPort();
    struct Case {
        const char* name;
        // A pointer to a member of ServicePorts picks which port the case gives the taken number
        // to; it is assigned through that pointer below.
        quint16 ServicePorts::*port;
        bool goesOn;
    };
    for (const Case c : {Case{"record port", &ServicePorts::records, false},
                         Case{"voice port", &ServicePorts::streams, true}}) {
        TempProgramFolder folder;
        Started s;
        ServicePorts ports = ServicePorts::ephemeral();
        ports.*c.port = taken;
        const bool started = s.program.Start(folder.programDir(), ports);
        EXPECT_EQ(started, c.goesOn) << c.name;
        // FinishStart runs the rest of the start, so any further box it would show also counts
        // toward the single box expected.
        if (started)
            s.program.FinishStart();
        ASSERT_EQ(s.messenger.shown.size(), 1) << c.name << ": the user is not told";
        EXPECT_EQ(s.messenger.shown[0].caption, QStringLiteral("Socket Error")) << c.name;
        // The message must start with the port number followed by "\r\n", e.g. "Cannot listen on
        // port 40123.\r\n" when the system chose 40123.
        EXPECT_TRUE(s.messenger.shown[0].text.startsWith(
            QStringLiteral("Cannot listen on port %1.\r\n").arg(taken)))
            << c.name << ": " << s.messenger.shown[0].text.toStdString();
        EXPECT_EQ(s.messenger.shown[0].kind, mkError) << c.name;
        EXPECT_TRUE(s.ended.isEmpty()) << c.name;
    }
}

} // namespace
