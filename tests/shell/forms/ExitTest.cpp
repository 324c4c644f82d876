/*
 * Drives the main window's exit and unregister paths on the shared client fixture. It checks what
 * the user is asked, whether the program asks to end, and which files and registry keys are left.
 * ExitWithRealBox replaces the fixture's messenger with real boxes, which MsgBoxAnswerer answers
 * in the order they were queued; the other tests script answers in fakeMessenger instead. Each
 * test calls start() before touching the client. Each test then reads endedWith: one zero means
 * the exit went through, and an empty list means the program stayed.
 */
#include "ClientFixture.h"

#include "line/forms/TConnForm.h"
#include "support/MsgBoxAnswerer.h"
#include "ui/AppMessageBox.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// Exit answered through the real message box, as a user would.
class ExitWithRealBox : public ClientFixture {
protected:
    // The fixture's constructor runs before SetUp and start(), so every box the client shows from
    // then on is a real box, and answerer must close it.
    ExitWithRealBox() { messenger = &boxes; }
    WidgetMessenger boxes;
    // Closes each expected box with its queued button and keeps the box's text in seen(), in the
    // order the boxes appeared.
    MsgBoxAnswerer answerer;
};

TEST_F(ExitWithRealBox, DeclinedExitKeepsTheProgramRunningWithTheWindowEnabled) {
    start();
    client->show();
    // Cancel on the confirmation must leave everything as it was: no end requested, and the window
    // and tray icon still shown.
    answerer.expect(QStringLiteral("Disconnect Confirmation"), MsgBoxAnswerer::Cancel);
    // Triggering the main menu's Exit1 asks for confirmation before anything is closed.
    client->findChild<QAction*>(QStringLiteral("Exit1"))->trigger();
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Are you sure you want to exit Nirvo?"));
    EXPECT_TRUE(endedWith.isEmpty());
    EXPECT_TRUE(client->isVisible());
    EXPECT_TRUE(client->isEnabled());
    EXPECT_TRUE(client->trayIcon()->isVisible());
}

// Without client->show() the window stays hidden, so the tray's ExitPb item must work on its own.
TEST_F(ExitWithRealBox, AgreedExitEndsTheProcess) {
    start();
    // From the tray, with the main window hidden.
    answerer.expect(QStringLiteral("Disconnect Confirmation"), MsgBoxAnswerer::OK);
    client->findChild<QAction*>(QStringLiteral("ExitPb"))->trigger();
    ASSERT_EQ(answerer.seen().size(), 1);
    // A single 0 in endedWith means the program asked to end exactly once, with code 0.
    EXPECT_EQ(endedWith, QList<int>{0});
    EXPECT_FALSE(client->trayIcon()->isVisible());
    // The exit disconnects the line itself and writes that to dat/log.txt; the log is printed if
    // the check fails.
    const QByteArray logText = folder.readFile(QStringLiteral("dat/log.txt"));
    EXPECT_TRUE(logText.contains("Automatic Disconnection")) << logText.constData();
}

TEST_F(ExitWithRealBox, ExitIsRefusedWhileAMessageArrives) {
    start();
    client->show();
    // With disconnecting refused, the confirmation is still asked first, and the refusal box
    // follows only after OK, so the two answers are queued in that order.
    line->SetCanDisconnect(false);
    answerer.expect(QStringLiteral("Disconnect Confirmation"), MsgBoxAnswerer::OK);
    answerer.expect(QStringLiteral("Can not exit"), MsgBoxAnswerer::OK);
    // close() returns false, meaning the close was turned down and the window stays open and
    // enabled.
    EXPECT_FALSE(client->close());
    ASSERT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(answerer.seen()[1].text,
              QStringLiteral("Nirvo is receiving a message, and can not disconnect.\r\nPlease try "
                             "again in a few seconds."));
    EXPECT_TRUE(endedWith.isEmpty());
    EXPECT_TRUE(client->isEnabled());
    EXPECT_TRUE(client->isVisible());

    // A few seconds later the message is in and the same exit goes through.
    line->SetCanDisconnect(true);
    // Each attempt asks again; an earlier confirmation is not carried over.
    answerer.expect(QStringLiteral("Disconnect Confirmation"), MsgBoxAnswerer::OK);
    EXPECT_TRUE(client->close());
    EXPECT_EQ(endedWith, QList<int>{0});
}

using ExitCleanup = ClientFixture;

// TearDown and SetUp give each pass a fresh fixture, and storeSetting comes before start(), so the
// client starts with that pass's Remove value.
TEST_F(ExitCleanup, RemoveEmptiesOnlyTheFilesOfDeletedItems) {
    for (bool remove : {true, false}) {
        SCOPED_TRACE(remove);
        TearDown();
        SetUp();
        storeSetting(QStringLiteral("Remove"),
                     remove ? QStringLiteral("REMOVE") : QStringLiteral("NO"));
        start();
        // The files are written after start(), so only the exit itself can remove them.
        folder.writeFile(QStringLiteral("dat/calls/deleted items/00000001.cxo"), "info");
        folder.writeFile(QStringLiteral("dat/calls/deleted items/00000001.wav"), "sound");
        folder.writeFile(QStringLiteral("dat/calls/deleted items/kept/00000002.wav"), "sub");
        folder.writeFile(QStringLiteral("dat/calls/inbox/00000003.cxn"), "inbox");
        folder.writeFile(QStringLiteral("dat/phonebook/a.phn"), "entry");

        // One OK answers the exit confirmation.
        fakeMessenger.answers = {mrOK};
        EXPECT_TRUE(client->close());
        EXPECT_EQ(endedWith, QList<int>{0});
        // With REMOVE set, only the files directly inside deleted items are removed; its
        // subfolder, the inbox and the phonebook survive in both passes.
        EXPECT_EQ(QFile::exists(folder.dat(QStringLiteral("calls/deleted items/00000001.cxo"))),
                  !remove);
        EXPECT_EQ(QFile::exists(folder.dat(QStringLiteral("calls/deleted items/00000001.wav"))),
                  !remove);
        EXPECT_TRUE(
            QFile::exists(folder.dat(QStringLiteral("calls/deleted items/kept/00000002.wav"))));
        EXPECT_TRUE(QFile::exists(folder.dat(QStringLiteral("calls/inbox/00000003.cxn"))));
        EXPECT_TRUE(QFile::exists(folder.dat(QStringLiteral("phonebook/a.phn"))));
        // Clears the calls and phonebook folders so the next pass finds none of this pass's files.
        QDir(folder.dat(QStringLiteral("calls"))).removeRecursively();
        QDir(folder.dat(QStringLiteral("phonebook"))).removeRecursively();
    }
}

using Unregister = ClientFixture;

// Gives each of the five keys a Marker value, plus Last_ID under Application, so the tests can see
// which keys unregistering removes and which survive.
void seedKeys(MemoryRegistry& reg) {
    for (const char* key : {"Application", "User", "Properties", "Comport", "Follow"}) {
        reg.openKey(QStringLiteral("Software\\Nirvo\\") + QLatin1String(key), true);
        reg.writeString(QStringLiteral("Software\\Nirvo\\") + QLatin1String(key),
                        QStringLiteral("Marker"), QStringLiteral("x"));
    }
    reg.writeInteger(QStringLiteral("Software\\Nirvo\\Application"), QStringLiteral("Last_ID"), 42);
}

TEST_F(Unregister, AgreedDeletesTheFourKeysInOrderAndEnds) {
    seedKeys(registry);
    start();
    // Two OKs: one for the question and one for the shutdown notice.
    fakeMessenger.answers = {mrOK, mrOK};
    client->findChild<QAction*>(QStringLiteral("MenuUnRegister"))->trigger();
    // registry.deleted lists the deleteKey calls in order: Follow first, then User, Properties and
    // Comport; Application is never among them.
    EXPECT_EQ(registry.deleted, QStringList({QStringLiteral("Software\\Nirvo\\Follow"),
                                             QStringLiteral("Software\\Nirvo\\User"),
                                             QStringLiteral("Software\\Nirvo\\Properties"),
                                             QStringLiteral("Software\\Nirvo\\Comport")}));
    for (const char* gone : {"Follow", "User", "Properties", "Comport"})
        EXPECT_FALSE(registry.keyExists(QStringLiteral("Software\\Nirvo\\") + QLatin1String(gone)));
    // Last_ID still reading 42 shows the Application key and its values were kept.
    EXPECT_EQ(registry.readInteger(QStringLiteral("Software\\Nirvo\\Application"),
                                   QStringLiteral("Last_ID")),
              42u);
    ASSERT_EQ(fakeMessenger.shown.size(), 2);
    EXPECT_EQ(fakeMessenger.shown[0].caption,
              QStringLiteral("Are you sure you want to unregister?"));
    EXPECT_EQ(fakeMessenger.shown[0].text,
              QStringLiteral("This will erase your Nirvo user information.\r\nYou will have to "
                             "register again.\r\nAre you sure you want to unregister?"));
    EXPECT_EQ(fakeMessenger.shown[0].kind, mkQuestion);
    EXPECT_EQ(fakeMessenger.shown[0].buttons, mbOKCancel);
    EXPECT_EQ(fakeMessenger.shown[1].caption, QStringLiteral("Nirvo shutdown"));
    EXPECT_EQ(fakeMessenger.shown[1].text,
              QStringLiteral("Nirvo will now Exit.\r\nconnect the internet, Run Nirvo again and "
                             "re-register."));
    EXPECT_EQ(fakeMessenger.shown[1].kind, mkNotice);
    EXPECT_EQ(endedWith, QList<int>{0});
}

// Only a registered user is offered Unregister; one who registers while the program runs finds it
// the next time the menu opens.
TEST_F(Unregister, IsOfferedOnlyToARegisteredUser) {
    start();
    auto* item = client->findChild<QAction*>(QStringLiteral("MenuUnRegister"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    // Creating the User key stands in for a registration; the item only changes when Setup1's
    // aboutToShow fires, so the test emits it before each check.
    registry.openKey(QStringLiteral("Software\\Nirvo\\User"), true);
    auto* setup = client->findChild<QMenu*>(QStringLiteral("Setup1"));
    ASSERT_NE(setup, nullptr);
    Q_EMIT setup->aboutToShow();
    EXPECT_TRUE(item->isEnabled());
    registry.deleteKey(QStringLiteral("Software\\Nirvo\\User"));
    Q_EMIT setup->aboutToShow();
    EXPECT_FALSE(item->isEnabled());
}

TEST_F(Unregister, DeclinedDeletesNothing) {
    seedKeys(registry);
    start();
    // Cancel on the question stops before any key is touched, so only one box is shown.
    fakeMessenger.answers = {mrCancel};
    client->MenuUnRegisterClick();
    EXPECT_TRUE(registry.deleted.isEmpty());
    EXPECT_TRUE(registry.keyExists(QStringLiteral("Software\\Nirvo\\User")));
    EXPECT_EQ(fakeMessenger.shown.size(), 1);
    EXPECT_TRUE(endedWith.isEmpty());
}

TEST_F(Unregister, RefusedDisconnectKeepsRunningWithKeysGone) {
    seedKeys(registry);
    start();
    line->SetCanDisconnect(false);
    // Three OKs: question, shutdown notice and the refusal. The keys are already gone before the
    // disconnect is refused, so the program keeps running without them.
    fakeMessenger.answers = {mrOK, mrOK, mrOK};
    client->MenuUnRegisterClick();
    EXPECT_EQ(registry.deleted.size(), 4);
    ASSERT_EQ(fakeMessenger.shown.size(), 3);
    EXPECT_EQ(fakeMessenger.shown[2].caption, QStringLiteral("Can not exit"));
    EXPECT_TRUE(endedWith.isEmpty());
}

} // namespace
