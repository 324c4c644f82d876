// The player in the main window as the user reaches it: the keys of the Player menu, the bar's
// slider, button, speed and levelling, with the mouse and with the keyboard alone.
#include "line/dialer/FakePortProber.h"
#include "messages/forms/MessageBrowser.h"
#include "messages/forms/TFolderTreeView.h"
#include "messages/forms/TMessageListView.h"
#include "messages/forms/TPlayerBar.h"
#include "messages/playback/MessagePlayback.h"
#include "messages/store/CallData.h"
#include "platform/serial/FakeSerialPorts.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/TClientForm.h"
#include "support/ProgramFakes.h"
#include "support/TempProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Registry key the player settings land in: Speed is kept in percent, so 2× reads back as 200, and
// LevelLoudness as 1 when levelling is on.
const QString PlayerKey = QStringLiteral("Software\\Nirvo\\Player");

// Builds the whole program over fakes, with two inbox messages and the main window up and active,
// so each test starts from the same state and drives it only through widgets, keys and the mouse.
class PlayerWindow : public ::testing::Test, protected ProgramFakes {
protected:
    void SetUp() override {
        Registry.openKey(QStringLiteral("Software\\Nirvo\\Comport"), true);
        Registry.writeInteger(QStringLiteral("Software\\Nirvo\\Comport"), QStringLiteral("Comport"),
                              2);
        // The inbox folder must exist before the info and sound files are written into it.
        QDir().mkpath(Folder.dat(QStringLiteral("calls/inbox")));
        // Two messages, 41 and 42, each with an info file and a sound file, so the list has
        // something to select and record(0) has a sound path.
        for (qint32 number : {41, 42}) {
            Call_Info_Type info;
            info.MsgNumber = number;
            info.Caller = Phone_Number_Type(QStringLiteral("03"), QStringLiteral("5551234"));
            // Each call gets its own time from its number, so the two messages never share one.
            info.CallTime = 46366.39 + number;
            ASSERT_TRUE(WriteInfoFile(Folder.dat(QStringLiteral("calls/inbox/")), info,
                                      QStringLiteral(".cxn")));
            Folder.writeFile(QStringLiteral("dat/calls/inbox/%1.wav").arg(MessageFileName(number)),
                             "RIFF");
        }
        Program =
            std::make_unique<ClientProgram>(Registry, Messenger, Desktop, players(),
                                            ProgramAdapters{nullptr, nullptr, &Ports, &Prober});
        // EndProcess does nothing here, so an exit path in the program cannot end the test
        // process.
        Program->client().EndProcess = [](int) {};
        ASSERT_TRUE(Program->Start(Folder.programDir(), ServicePorts::ephemeral()));
        Program->FinishStart();
        Client = &Program->client();
        Bar = &Program->services().playerBar();
        // The double click brings the window out of the tray; waiting until it is active makes key
        // clicks reach the focused widget.
        Client->TrayiconDblClick();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Client));
        // The fake reports 117000 ms for any opened file: 117 s is 1 min 57 s, shown as "1:57".
        Player.length = 117000;
    }
    void TearDown() override {
        // Playback is stopped before the window hides, so no play state outlives the test.
        Program->services().playback().StopPlaying();
        Client->hide();
    }

    TMessageListView* list() { return Program->services().browser().listView(); }
    // Selecting row 0 and giving the list focus is what lets the player keys reach the message;
    // selecting opens nothing by itself.
    void selectFirstMessage() {
        list()->setCurrentIndex(list()->model()->index(0, 0));
        list()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list()->hasFocus(); }, 2000));
    }
    // Keys go to whatever widget has focus, so each test first puts focus where the key should
    // land.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    // The label reads "position / length" as m:ss, or a status text such as "No sound device".
    QString timeText() const { return Bar->TimeLabel->text(); }

    TempProgramFolder Folder;
    FakeSerialPorts Ports;
    FakePortProber Prober;
    std::unique_ptr<ClientProgram> Program;
    TClientForm* Client = nullptr;
    TPlayerBar* Bar = nullptr;
};

TEST_F(PlayerWindow, TheMenuShowsTheKeysAndTheKeysPlayPauseAndMove) {
    // The menu sits before Help and shows each command's key.
    QStringList titles;
    for (QAction* item : Client->menuBar()->actions())
        titles.append(item->text());
    ASSERT_GE(titles.size(), 2);
    // Only the last two titles are checked, so Player must sit directly before Help.
    EXPECT_EQ(titles.mid(titles.size() - 2), (QStringList{"&Player", "&Help"}));
    const struct {
        QAction* item;
        Qt::Key key;
    } keys[] = {{Bar->PlayPauseMb, Qt::Key_Space},
                {Bar->BackMb, Qt::Key_Left},
                {Bar->ForwardMb, Qt::Key_Right},
                {Bar->StartMb, Qt::Key_Home}};
    for (const auto& k : keys)
        EXPECT_EQ(k.item->shortcut(), QKeySequence(k.key)) << k.item->text().toStdString();
    // Before a message is opened, Forward is disabled and both times read 0:00.
    EXPECT_FALSE(Bar->ForwardMb->isEnabled()); // nothing open to move in
    EXPECT_EQ(timeText(), QString("0:00 / 0:00"));

    selectFirstMessage();
    const QString wav = Program->services().browser().messages().record(0).GetWavPath();
    key(Qt::Key_Space);
    // One Space both opens the selected message's sound file and plays it.
    ASSERT_EQ(Player.calls, (QStringList{"open " + wav, "play"}));
    EXPECT_TRUE(Bar->ForwardMb->isEnabled());
    EXPECT_EQ(timeText(), QString("0:00 / 1:57"));
    EXPECT_EQ(Bar->PlayPauseBtn->accessibleName(), QString("Pause"));

    key(Qt::Key_Space);
    EXPECT_EQ(Player.calls.last(), QString("pause"));
    EXPECT_EQ(Bar->PlayPauseBtn->accessibleName(), QString("Play"));
    // The slider counts in milliseconds, like the fake: 42000 gives "0:42".
    Player.setPosition(42000);
    EXPECT_EQ(timeText(), QString("0:42 / 1:57"));
    EXPECT_EQ(Bar->PositionSlider->value(), 42000);

    key(Qt::Key_Right);
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    key(Qt::Key_Home);
    key(Qt::Key_Space);
    // mid(3) skips open, play and pause. Each arrow moves 5000 ms: 42000 + 5000 = 47000, back to
    // 42000, then 37000; Home seeks 0, and Space plays again.
    EXPECT_EQ(Player.calls.mid(3),
              (QStringList{"seek 47000", "seek 42000", "seek 37000", "seek 0", "play"}));
    EXPECT_EQ(timeText(), QString("0:00 / 1:57"));
    EXPECT_EQ(Program->services().playback().openFile(), wav); // still the same message
}

// With the tree focused, Right, Left, Home and Space are the tree's own keys and leave the player
// alone.
TEST_F(PlayerWindow, TheFolderTreeKeepsItsOwnKeys) {
    selectFirstMessage();
    key(Qt::Key_Space);
    ASSERT_TRUE(Program->services().playback().isPlaying());
    QWidget* tree = Program->services().browser().treeView();
    tree->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, 2000));
    const QStringList before = Player.calls;
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Home, Qt::Key_Space})
        key(k);
    EXPECT_EQ(Player.calls, before);
    // Back in the message list, the keys move the message again.
    list()->setFocus();
    key(Qt::Key_Right);
    // Playback started at 0, so one Right from the list seeks 5000.
    EXPECT_EQ(Player.calls.last(), QString("seek 5000"));
}

TEST_F(PlayerWindow, TheMouseSeeksAnywhereOnTheSliderAndDrags) {
    selectFirstMessage();
    key(Qt::Key_Space);
    QSlider* slider = Bar->PositionSlider;
    ASSERT_TRUE(slider->isVisible());
    ASSERT_TRUE(slider->isEnabled());
    const int y = slider->height() / 2;
    // Reads the millisecond value from the last "seek N" call and flags any last call that was not
    // a seek.
    const auto seekAt = [&]() {
        const QString last = Player.calls.last();
        EXPECT_TRUE(last.startsWith("seek ")) << last.toStdString();
        return last.mid(5).toLongLong();
    };

    // A click far from the handle goes there, not a page towards it.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, y));
    // A click at three quarters aims at 87750 ms; the tolerance of 11700 allows for the slider's
    // margins.
    EXPECT_NEAR(seekAt(), 117000 * 3 / 4, 117000 / 10);

    // A drag shows where it goes and seeks once, when let go.
    const int callsBefore = int(Player.calls.size());
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 10, y));
    QTest::mouseMove(slider, QPoint(slider->width() / 4, y));
    QTest::mouseMove(slider, QPoint(slider->width() / 2, y));
    // Halfway is about 58500 ms, so the label may read 0:58 or 0:59, or 1:0x if the margins push
    // it past a minute; only the label moves while dragging.
    EXPECT_TRUE(timeText().startsWith("0:5") || timeText().startsWith("1:0"))
        << timeText().toStdString();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
    EXPECT_NEAR(seekAt(), 117000 / 2, 117000 / 10);
    const QStringList dragCalls = Player.calls.mid(callsBefore);
    // The presses and moves of the drag send no seek; one seek comes on release.
    EXPECT_EQ(dragCalls.filter("seek").size(), 1) << dragCalls.join(", ").toStdString();

    // The button toggles like Space: pause while playing, then play.
    QTest::mouseClick(Bar->PlayPauseBtn, Qt::LeftButton);
    EXPECT_EQ(Player.calls.last(), QString("pause"));
    QTest::mouseClick(Bar->PlayPauseBtn, Qt::LeftButton);
    EXPECT_EQ(Player.calls.last(), QString("play"));
}

TEST_F(PlayerWindow, SpeedAndLevellingFromTheBarOrTheMenuAreKept) {
    // The keyboard alone: Tab to the speed box, Down for the next speed.
    Bar->SpeedBox->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar->SpeedBox->hasFocus(); }, 2000));
    // From 1×, Down picks the next speed, 1.25×, and checks its twin, the second speed entry in
    // the menu.
    key(Qt::Key_Down);
    EXPECT_EQ(Player.speed, 1.25);
    EXPECT_TRUE(Bar->SpeedMb[1]->isChecked());
    // The fourth menu entry is 2×; the box follows the menu, and the choice is written at once.
    Bar->SpeedMb[3]->trigger();
    EXPECT_EQ(Player.speed, 2.0);
    EXPECT_EQ(Bar->SpeedBox->currentText(), QString::fromUtf8("2\u00d7"));
    EXPECT_EQ(Registry.readInteger(PlayerKey, "Speed"), 200u);

    // The check box and the menu entry stay in step in both directions, and each change is saved.
    QTest::mouseClick(Bar->LevelCheck, Qt::LeftButton);
    EXPECT_TRUE(Player.levelling);
    EXPECT_TRUE(Bar->LevelMb->isChecked());
    EXPECT_EQ(Registry.readInteger(PlayerKey, "LevelLoudness"), 1u);
    Bar->LevelMb->trigger();
    EXPECT_FALSE(Player.levelling);
    EXPECT_FALSE(Bar->LevelCheck->isChecked());

    // Space on a focused control is the control's: the box ticks, nothing plays.
    selectFirstMessage();
    Bar->LevelCheck->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar->LevelCheck->hasFocus(); }, 2000));
    // Space on a focused check box ticks it; the empty call list shows nothing was opened or
    // played.
    key(Qt::Key_Space);
    EXPECT_TRUE(Bar->LevelCheck->isChecked());
    EXPECT_TRUE(Player.levelling);
    EXPECT_TRUE(Player.calls.isEmpty());

    // Every message played from now on gets them.
    Player.speed = 1;
    Player.levelling = false;
    selectFirstMessage();
    key(Qt::Key_Space);
    EXPECT_EQ(Player.speed, 2.0);
    EXPECT_TRUE(Player.levelling);
}

TEST_F(PlayerWindow, WithoutSoundTheWindowSaysSoOnceAndKeepsShowingIt) {
    Player.noDevice = true;
    selectFirstMessage();
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    // Two presses bring only one message box; the label keeps showing the cause.
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].text, MessagePlayback::noDeviceText());
    EXPECT_EQ(timeText(), QString("No sound device"));
    // Still unplayed: the list keeps it bold, its info file new.
    EXPECT_TRUE(Program->services().browser().messages().record(0).IsUnread());
}

} // namespace
