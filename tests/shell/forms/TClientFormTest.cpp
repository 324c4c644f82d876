/*
 * Tests the main window on the client fixture: command copies, menu texts and shortcuts, tray icon
 * images, activations and a tray that appears late. It also covers help pages by context, replaced
 * views, and how the connect and properties dialogs hand back to the window. A command can have
 * several copies (menu actions, popup actions and toolbar buttons); tests find them by object name
 * and match them against commandCopies. Most tests call start() first. The toolbar test instead
 * calls BuildBody itself, to show that states set before the body exists are kept. Opened help and
 * links are read from the recording shell.
 */
#include "ClientFixture.h"

#include "line/forms/TConnForm.h"
#include "settings/forms/TPropForm.h"
#include "shell/forms/LineCheckWindow.h"
#include "ui/TImageButton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>

namespace {

using MainWindow = ClientFixture;

// Returns the first child with that name that is an action or a widget, skipping other objects
// with the same name; returns null if there is none.
QObject* copyNamed(QObject* root, const QString& name) {
    for (QObject* o : root->findChildren<QObject*>(name))
        if (qobject_cast<QAction*>(o) || qobject_cast<QWidget*>(o))
            return o;
    return nullptr;
}

bool enabledCopy(QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o))
        return a->isEnabled();
    auto* w = qobject_cast<QWidget*>(o);
    // isEnabledTo the parent reflects only the widget's own state, so a hidden or disabled window
    // does not make a button look off.
    return w->isEnabledTo(w->parentWidget());
}

TEST_F(MainWindow, CommandsStartInTheirStatesAndSwitchAllCopiesTogether) {
    start();
    // Each row gives an object name, its state right after start(), and the command whose copies
    // include it; std::nullopt marks items tied to no command.
    struct Copy {
        const char* name;
        bool enabled;
        std::optional<Command> command;
    };
    const Copy table[] = {
        {"MenuFolder", true, Command::NewFolder},
        {"NewFolderPb", false, Command::NewFolder},
        {"PhonebookEntryMb", true, Command::NewPhonebookEntry},
        {"PhoneNewPb", true, Command::NewPhonebookEntry},
        {"MenuRename", true, Command::RenameFolder},
        {"RenameFolderPb", false, Command::RenameFolder},
        {"MenuMoveFolder", false, Command::MoveMessage},
        {"MovePb", false, Command::MoveMessage},
        {"MenuConnect", true, Command::Connect},
        {"ConnectPb", true, Command::Connect},
        {"Menudisconnect", false, Command::Disconnect},
        {"DisconnectPb", false, Command::Disconnect},
        {"MenuDivert", true, Command::DivertCalls},
        {"MenuUndivert", false, Command::UndivertCalls},
        {"Cut1", false, Command::Cut},
        {"Copy1", false, Command::Copy},
        {"Paste1", false, Command::Paste},
        {"MbSelectAll", true, Command::SelectAll},
        {"MbDelete", false, Command::Delete},
        {"MsgDeletePb", false, Command::Delete},
        {"TbDelete", false, Command::Delete},
        {"PlayPb", false, Command::Play},
        {"TbPlay", false, Command::Play},
        {"StopPb", false, Command::Stop},
        {"TbStop", false, Command::Stop},
        {"PbAddToPhonebook", false, Command::AddToPhonebook},
        {"DetailsPb", false, Command::Details},
        {"TbDetails", true, Command::Details},
        {"DeleteFolderPb", false, Command::DeleteFolder},
        {"PhoneUpdatePb", false, Command::EditEntry},
        {"UpdateTb", false, Command::EditEntry},
        {"PhoneDeletePb", false, Command::DeleteEntry},
        {"TbNew", true, Command::NewToolbar},
        {"Exit1", true, std::nullopt},
        {"ExitPb", true, std::nullopt},
        {"OutgoingCall1", true, std::nullopt},
        {"Properties", true, std::nullopt},
        {"MbUserDetails", true, std::nullopt},
        {"MenuUnRegister", false, std::nullopt}, // nobody registered yet
        {"MenuNirvoHelp", true, std::nullopt},
        {"SendE1", true, std::nullopt},
        {"MenuAbout", true, std::nullopt},
        {"TrayMenuAbout", true, std::nullopt},
        {"HelpPb", true, std::nullopt},
        {"TbHelp", true, std::nullopt},
        {"Date1", true, std::nullopt},
        {"EMail1", true, std::nullopt},
    };
    for (const Copy& c : table) {
        QObject* copy = copyNamed(client.get(), QLatin1String(c.name));
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ(enabledCopy(copy), c.enabled) << c.name;
        if (c.command) {
            // Each listed item must be among the copies its command reports.
            EXPECT_TRUE(client->commandCopies(*c.command).contains(copy)) << c.name;
        }
    }

    // Every copy listed for a command follows the switch, whatever its own start state.
    for (const Copy& c : table) {
        if (!c.command)
            continue;
        // A command is switched once for every row that names it, so commands with several copies
        // are switched several times.
        for (bool on : {true, false, true}) {
            client->setCommandEnabled(*c.command, on);
            EXPECT_EQ(client->isCommandEnabled(*c.command), on) << c.name;
            EXPECT_EQ(enabledCopy(copyNamed(client.get(), QLatin1String(c.name))), on) << c.name;
        }
    }
}

TEST_F(MainWindow, MenusCarryTheirTextsAndShortcuts) {
    start();
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"Cut1", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Copy1", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Paste1", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"MbSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"MbDelete", QKeySequence(Qt::Key_Delete)},
        {"Properties", QKeySequence(Qt::CTRL | Qt::Key_P)},
    };
    // Only these six items have their shortcuts checked.
    for (auto [name, keys] : shortcuts)
        EXPECT_EQ(client->findChild<QAction*>(QLatin1String(name))->shortcut(), keys) << name;
    EXPECT_EQ(client->findChild<QAction*>(QStringLiteral("MenuUndivert"))->text(),
              QStringLiteral("&Undivert Calls"));
    EXPECT_EQ(client->findChild<QAction*>(QStringLiteral("MenuRename"))->text(),
              QStringLiteral("&Rename Folder..."));
    EXPECT_EQ(client->windowTitle(), QStringLiteral("Nirvo"));
    // The stated size before any showing; the first showing may widen it, as the column test
    // checks.
    EXPECT_EQ(client->size(), QSize(448, 342));
    EXPECT_EQ(client->minimumSize(), QSize(300, 150));
    EXPECT_EQ(client->reminderLabel()->text(),
              QStringLiteral("Remember to check your dial tone after you exit Nirvo."));
    // The lists are the services' (their columns are checked with the whole program); the window
    // alone keeps their places, named.
    EXPECT_EQ(client->findChild<QWidget*>(QStringLiteral("ListView")), client->ListView());
    EXPECT_EQ(client->findChild<QWidget*>(QStringLiteral("PhoneListView")),
              client->PhoneListView());
    EXPECT_EQ(client->trayIcon()->toolTip(), QStringLiteral("Nirvo"));
    EXPECT_EQ(client->trayIcon()->contextMenu()->objectName(), QStringLiteral("TrayPopUp"));
}

// Help > Check Line opens the line check's report; "Check Again" runs it anew.
TEST_F(MainWindow, CheckLineShowsTheReportAndChecksAgainOnRequest) {
    start();
    QAction* item = client->findChild<QAction*>(QStringLiteral("MenuCheckLine"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Check &Line..."));
    int asked = 0;
    // CheckLine is a replaceable hook, so the menu item is tested without running a real check.
    client->CheckLine = [&] { ++asked; };
    item->trigger();
    EXPECT_EQ(asked, 1);

    int runs = 0;
    // The window takes the check as a function and shows the text it returns; each run returns its
    // own count, so a second run is visible.
    LineCheckWindow window([&] {
        ++runs;
        return QStringLiteral("FAIL  you are not in the group dip\n      fix: run %1\n").arg(runs);
    });
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Check Line"));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(255, 204, 102))
        << "the program's own colour, as its other windows";
    window.runCheck();
    EXPECT_EQ(window.reportText(),
              QStringLiteral("FAIL  you are not in the group dip\n      fix: run 1\n"));
    auto* again = window.findChild<QPushButton*>(QStringLiteral("AgainBtn"));
    ASSERT_NE(again, nullptr);
    // AgainBtn runs the check again and replaces the report.
    again->click();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(window.reportText().contains(QStringLiteral("run 2")));

    // A long line wraps within the window instead of running off its edge.
    LineCheckWindow wide([] {
        return QStringLiteral("FAIL  Nirvo's pppd peer /etc/ppp/peers/nirvo is not installed\n"
                              "      fix: sudo apt install --reinstall nirvo (from a source tree: "
                              "sudo install -m 644 dist/ppp/nirvo /etc/ppp/peers/nirvo) and then "
                              "once more with feeling\n");
    });
    wide.show();
    wide.runCheck();
    auto* text = wide.findChild<QPlainTextEdit*>(QStringLiteral("ReportText"));
    ASSERT_NE(text, nullptr);
    // processEvents lets the layout settle before the scroll bar is read; a maximum of 0 means
    // nothing reaches past the right edge.
    QApplication::processEvents();
    EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0) << "nothing beyond the right edge";
}

TEST_F(MainWindow, ReminderHintEndsInOneDotHoweverOftenShown) {
    // The stored Follow_Me_Hangup value appears at the end of the hint; showing the window four
    // times checks that the ending does not grow with each showing.
    storeSetting(QStringLiteral("Follow_Me_Hangup"), QStringLiteral("#21"));
    start();
    for (int i = 0; i < 4; ++i) {
        client->show();
        client->hide();
    }
    const QString hint = client->reminderLabel()->toolTip();
    EXPECT_TRUE(hint.startsWith(
        QStringLiteral("Nirvo performs follow me dial when you press connect.\r\nThe phone line")));
    EXPECT_TRUE(
        hint.endsWith(QStringLiteral("If you don't have a regular dialing tone, dial #21.")))
        << hint.toStdString();
    EXPECT_FALSE(hint.endsWith(QStringLiteral("..")));
}

TEST_F(MainWindow, OutgoingCallSaysItIsNotAvailable) {
    start();
    client->findChild<QAction*>(QStringLiteral("OutgoingCall1"))->trigger();
    ASSERT_EQ(fakeMessenger.shown.size(), 1);
    EXPECT_EQ(fakeMessenger.shown[0].caption, QStringLiteral("Outgoing Call"));
    EXPECT_EQ(fakeMessenger.shown[0].text,
              QStringLiteral("This service is not available in the version."));
    EXPECT_EQ(fakeMessenger.shown[0].kind, mkNotice);
    EXPECT_EQ(fakeMessenger.shown[0].buttons, mbOK);
}

TEST_F(MainWindow, HelpOpensThePageOfEachContext) {
    start();
    client->findChild<QAction*>(QStringLiteral("MenuNirvoHelp"))->trigger();
    // Help comes from three places: the help menu, the toolbar help button and the connect
    // dialog's help button. Each opens a local page under dat/help, and that page must exist.
    QTest::mouseClick(client->findChild<TImageButton*>(QStringLiteral("TbHelp")), Qt::LeftButton);
    client->connForm()->HelpBtn->click();
    ASSERT_EQ(shell.opened.size(), 3);
    const char* pages[] = {"index.html", "mainwindow.html", "connect.html"};
    for (int i = 0; i < 3; ++i) {
        const QUrl& url = shell.opened[i];
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), folder.dat(QStringLiteral("help/")) + QLatin1String(pages[i]));
        EXPECT_TRUE(QFile::exists(url.toLocalFile())) << url.toString().toStdString();
    }
    // Context help of the two views.
    for (auto [view, page] : {std::pair{client->TreeView(), "folders.html"},
                              std::pair{client->ListView(), "messages.html"}}) {
        client->show();
        // F1 opens the help of the focused view, so the window must be active and the view focused
        // first; the wait gives the window system time to move focus.
        QApplication::setActiveWindow(client.get());
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 2000));
        shell.opened.clear();
        QTest::keyClick(view, Qt::Key_F1);
        ASSERT_EQ(shell.opened.size(), 1);
        EXPECT_TRUE(shell.opened[0].toLocalFile().endsWith(QLatin1String(page)));
    }
}

TEST_F(MainWindow, TrayDoubleClickShowsAndMinimiseHides) {
    start();
    EXPECT_FALSE(client->isVisible());
    // A double click shows the hidden window. Minimising hides it into the tray, so the test waits
    // for it to become invisible, and a second double click brings it back not minimised.
    client->TrayiconDblClick();
    EXPECT_TRUE(client->isVisible());
    client->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client->isVisible(); }, 2000));
    client->TrayiconDblClick();
    EXPECT_TRUE(client->isVisible());
    EXPECT_FALSE(client->isMinimized());

    // Three pictures that can be told apart.
    QList<QImage> pictures;
    for (auto image :
         {TClientForm::TrayOffline, TClientForm::TrayOnline, TClientForm::TrayNewMessage}) {
        // Each image is set and read back, and its 32-pixel picture is kept for comparison.
        client->SetTrayImage(image);
        EXPECT_EQ(client->trayImage(), image);
        pictures.append(client->trayIcon()->icon().pixmap(32, 32).toImage());
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
    EXPECT_NE(pictures[0], pictures[2]);
    // Drawn for large trays too, not a 32-pixel picture blown up.
    const QList<QSize> sizes = client->trayIcon()->icon().availableSizes();
    // The icon must include a 128-pixel size, and a non-transparent centre pixel shows that size
    // really is drawn.
    EXPECT_TRUE(sizes.contains(QSize(128, 128))) << sizes.size();
    const QImage large = client->trayIcon()->icon().pixmap(128, 128).toImage();
    EXPECT_GT(qAlpha(large.pixel(64, 64)), 0) << "the large picture is missing";
    // The line's server state drives the image: MarkServerUp gives the online picture and
    // SetServerUp(false) the offline one.
    line->MarkServerUp();
    EXPECT_EQ(client->trayImage(), TClientForm::TrayOnline);
    line->SetServerUp(false);
    EXPECT_EQ(client->trayImage(), TClientForm::TrayOffline);
}

TEST_F(MainWindow, EveryTrayActivationBringsTheWindowButTheContextClick) {
    start();
    const std::pair<QSystemTrayIcon::ActivationReason, bool> table[] = {
        {QSystemTrayIcon::Trigger, true},     // a StatusNotifierItem host's Activate
        {QSystemTrayIcon::DoubleClick, true}, // an XEmbed tray's double click
        {QSystemTrayIcon::MiddleClick, true},
        {QSystemTrayIcon::Context, false}, // opens the popup menu only
    };
    for (auto [reason, shows] : table) {
        // The window is hidden before each activation, so each row starts from the same state.
        client->hide();
        Q_EMIT client->trayIcon()->activated(reason);
        EXPECT_EQ(client->isVisible(), shows) << int(reason);
    }
}

TEST_F(MainWindow, MinimisedIntoTheTrayTheWindowStaysMinimisedUntilBroughtBack) {
    start();
    client->TrayiconDblClick();
    client->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->isVisible(); }, 2000));
    // Clearing the state of a hidden window maps it again on X11: a black window nobody paints.
    QTest::qWait(20);
    // After the short wait the window is still minimised and hidden, so nothing cleared its state
    // while it was hidden.
    EXPECT_TRUE(client->isMinimized());
    EXPECT_FALSE(client->isVisible());
    // Every way back shows it in its normal state.
    client->connForm()->CancelBtn->click();
    EXPECT_TRUE(client->isVisible());
    EXPECT_FALSE(client->isMinimized());
}

TEST_F(MainWindow, WithoutATrayTheWindowMinimisesNormallyAndALateTrayTakesTheIcon) {
    // With trayShown false before start(), the window minimises in place and stays visible.
    trayShown = false;
    start();
    client->TrayiconDblClick();
    client->showMinimized();
    QTest::qWait(20);
    EXPECT_TRUE(client->isVisible()) << "minimised without a tray, the window would be lost";
    EXPECT_TRUE(client->isMinimized());
    client->TrayiconDblClick();
    EXPECT_FALSE(client->isMinimized());

    // A tray host comes up later: the icon is made again for it, as it was, and minimising
    // hides into the tray from then on.
    client->SetTrayImage(TClientForm::TrayNewMessage);
    // The QPointer becomes null when the old icon is deleted, which shows that TrayHostAppeared
    // made a new icon.
    const QPointer<QSystemTrayIcon> before = client->trayIcon();
    trayShown = true;
    client->TrayHostAppeared();
    QSystemTrayIcon* after = client->trayIcon();
    EXPECT_TRUE(before.isNull());
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->isVisible());
    EXPECT_EQ(after->toolTip(), QStringLiteral("Nirvo"));
    EXPECT_EQ(after->contextMenu()->objectName(), QStringLiteral("TrayPopUp"));
    // The image set before the host appeared carries over to the new icon.
    EXPECT_EQ(client->trayImage(), TClientForm::TrayNewMessage);
    Q_EMIT after->activated(QSystemTrayIcon::DoubleClick);
    // After the new icon is activated, minimising hides the window into the tray again.
    client->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client->isVisible(); }, 2000));
}

TEST_F(MainWindow, TrayHelpOpensTheContentsAndTrayDisconnectFollowsTheMenu) {
    start();
    client->findChild<QAction*>(QStringLiteral("HelpPb"))->trigger();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_TRUE(shell.opened[0].toLocalFile().endsWith(QLatin1String("help/index.html")));
    auto* trayDisconnect = client->findChild<QAction*>(QStringLiteral("DisconnectPb"));
    auto* menuDisconnect = client->findChild<QAction*>(QStringLiteral("Menudisconnect"));
    // The tray's Disconnect item follows the menu item through each switch, both on and off.
    for (bool on : {false, true, false}) {
        client->setCommandEnabled(Command::Disconnect, on);
        EXPECT_EQ(trayDisconnect->isEnabled(), menuDisconnect->isEnabled());
        EXPECT_EQ(trayDisconnect->isEnabled(), on);
    }
}

TEST_F(MainWindow, TheKeyboardReachesTheToolbarAndTheDialogsHelp) {
    start();
    client->TrayiconDblClick();
    for (const char* name : {"TbPlay", "TbDetails", "TbNew", "TbHelp"}) {
        auto* button = client->findChild<TImageButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        // Tab focus lets the keyboard reach each toolbar button.
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << name;
    }
    EXPECT_EQ(client->menuBar()->accessibleName(), QStringLiteral("Main Menu"));

    TConnForm* conn = client->connForm();
    conn->show();
    conn->activateWindow();
    // The connect dialog must be the active window for F1 to reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(conn));
    QTest::keyClick(conn, Qt::Key_F1);
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_TRUE(shell.opened[0].toLocalFile().endsWith(QLatin1String("connect.html")));
}

TEST_F(MainWindow, TheFirstShowingMakesRoomForTheListsColumns) {
    start();
    const QSize stated = client->size();
    // A phonebook whose columns before the last need more than the stated size leaves them.
    auto* phonebook = new QTreeWidget;
    // Five 110-pixel columns with no stretching of the last column mean the first four need 4 ×
    // 110 = 440 pixels. The width must therefore reach at least 140 + 440 = 580, more than the
    // stated 448, while the height stays as stated.
    phonebook->setHeaderLabels({QStringLiteral("First Name"), QStringLiteral("Last Name"),
                                QStringLiteral("Home Number"), QStringLiteral("E-Mail"),
                                QStringLiteral("Second Number")});
    phonebook->header()->setStretchLastSection(false);
    for (int column = 0; column < 5; ++column)
        phonebook->setColumnWidth(column, 110);
    // The new tree takes the phonebook list's place before the first showing.
    client->setPhoneListView(phonebook);
    client->TrayiconDblClick();
    EXPECT_EQ(client->height(), stated.height());
    EXPECT_GE(client->width(), 140 + 4 * 110) << "the E-Mail column is cut";
    // Only the first showing: what the user makes of the window stays.
    client->resize(500, 300);
    client->hide();
    client->TrayiconDblClick();
    EXPECT_EQ(client->size(), QSize(500, 300));
}

// The window's inside is made after the dialog is shown; commands switched before then (by the
// line, the views) reach the toolbar's copies, and a command nobody switched keeps each copy's own
// starting state.
TEST_F(MainWindow, TheToolbarMadeLaterTakesTheStateOfCommandsSwitchedBefore) {
    // Without start() the body does not exist yet, so there is no TbPlay button.
    ASSERT_EQ(client->findChild<TImageButton*>(QStringLiteral("TbPlay")), nullptr);
    client->setCommandEnabled(Command::Play, true);        // popup and toolbar copies
    client->setCommandEnabled(Command::NewToolbar, false); // only a toolbar copy
    EXPECT_FALSE(client->isCommandEnabled(Command::NewToolbar));
    // BuildBody makes the toolbar, and each button takes the state its command was switched to.
    // TbStop and TbDetails were never switched, so they keep their starting states of off and on.
    client->BuildBody();
    const struct {
        const char* button;
        bool enabled;
    } buttons[] = {{"TbPlay", true}, {"TbNew", false}, {"TbStop", false}, {"TbDetails", true}};
    for (const auto& b : buttons) {
        auto* button = client->findChild<TImageButton*>(QLatin1String(b.button));
        ASSERT_NE(button, nullptr) << b.button;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.button;
    }
    // The popup copies follow as well: PlayPb is on and DetailsPb keeps its starting state of off.
    EXPECT_TRUE(client->findChild<QAction*>(QStringLiteral("PlayPb"))->isEnabled());
    EXPECT_FALSE(client->findChild<QAction*>(QStringLiteral("DetailsPb"))->isEnabled());
}

TEST_F(MainWindow, ViewsCanBeReplacedAndNewFollowsTheVisibleList) {
    start();
    auto* tree = new QTreeWidget;
    auto* list = new QTreeWidget;
    QPointer<QWidget> oldList = client->ListView();
    client->setTreeView(tree);
    // Replacing the views gives the new widgets the view's name, help context property and custom
    // context menu, and the old list is scheduled for deletion.
    client->setListView(list);
    EXPECT_EQ(client->TreeView(), tree);
    EXPECT_EQ(client->findChild<QWidget*>(QStringLiteral("ListView")), list);
    EXPECT_EQ(tree->property("helpContext").toInt(), 110);
    EXPECT_EQ(list->property("helpContext").toInt(), 111);
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    // qWait(0) and sending the deferred deletes complete the deletion, after which the QPointer to
    // the old list is null.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldList.isNull());

    QSignalSpy newFolder(client->findChild<QAction*>(QStringLiteral("MenuFolder")),
                         &QAction::triggered);
    QSignalSpy newEntry(client->findChild<QAction*>(QStringLiteral("PhonebookEntryMb")),
                        &QAction::triggered);
    auto* tbNew = client->findChild<TImageButton*>(QStringLiteral("TbNew"));
    // TbNew acts for the visible list: first the folder list, giving New Folder, then after
    // showPhoneList the phonebook, giving New Entry twice.
    tbNew->click();
    client->showPhoneList();
    tbNew->click();
    tbNew->click();
    EXPECT_EQ(newFolder.count(), 1);
    EXPECT_EQ(newEntry.count(), 2);
}

TEST_F(MainWindow, ConnectBringsBackTheDialogAndCancelShowsTheMainWindow) {
    start();
    TConnForm* conn = client->connForm();
    // start() leaves the connect dialog showing; Cancel hides it and shows the main window.
    EXPECT_TRUE(conn->isVisible());
    conn->CancelBtn->click();
    EXPECT_FALSE(conn->isVisible());
    EXPECT_TRUE(client->isVisible());
    client->findChild<QAction*>(QStringLiteral("MenuConnect"))->trigger();
    EXPECT_TRUE(conn->isVisible());
}

TEST_F(MainWindow, PropertiesOpenNotModallyAndAlwaysOnTopTakesEffectAtOnce) {
    start();
    TPropForm* props = client->propForm();
    client->findChild<QAction*>(QStringLiteral("Properties"))->trigger();
    EXPECT_TRUE(props->isVisible());
    EXPECT_FALSE(props->isModal());
    props->hide();
    // BitBtn1 on the connect dialog also opens the properties.
    client->connForm()->BitBtn1->click();
    EXPECT_TRUE(props->isVisible());
    props->hide();

    client->show();
    // Each pass sets Always on top and presses OK. It then checks the window flag, that the window
    // is still visible after the flags change, and the stored Ontop value.
    for (bool ontop : {true, false}) {
        SCOPED_TRACE(ontop);
        props->OnTopCheck->setChecked(ontop);
        props->OkBtn->click();
        EXPECT_EQ(bool(client->windowFlags() & Qt::WindowStaysOnTopHint), ontop);
        EXPECT_TRUE(client->isVisible()) << "the window stays where it was";
        EXPECT_EQ(registry.readString(QStringLiteral("Software\\Nirvo\\Properties"),
                                      QStringLiteral("Ontop")),
                  ontop ? QStringLiteral("STAYONTOP") : QStringLiteral("NORMAL"));
    }
    // No box was shown at any step.
    EXPECT_TRUE(fakeMessenger.shown.isEmpty());
}

} // namespace
