/*
 * Tests MessagePlayback against a fake media player that records its calls, a fake command switch
 * that holds the Play and Stop states, and a fake messenger that records each box shown. Each test
 * creates empty wave files in a temporary folder and checks the exact order of media calls
 * together with the Play and Stop commands. Some outcomes arrive through the event loop, so those
 * tests wait with QTest::qWaitFor. The tests cover replacing a message, keeping its place, pause
 * and seek, speed and levelling kept in a memory registry, a missing sound device, and the time
 * text shown on the bar.
 */
#include "messages/playback/MessagePlayback.h"

#include "core/FakeCommandSwitch.h"
#include "platform/media/FakeMedia.h"
#include "platform/registry/MemoryRegistry.h"
#include "support/FakeMessenger.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using RecordingCommands = FakeCommandSwitch;

class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest() {
        // Play is on when a message is selected; Stop starts off.
        Commands.setCommandEnabled(Command::Play, true);
        Commands.setCommandEnabled(Command::Stop, false);
    }
    // The file is created empty, and the path is returned even if opening fails; EXPECT is used
    // because an ASSERT cannot return a value.
    QString wav(const QString& stem) {
        const QString path = QDir(Dir.path()).filePath(stem + ".wav");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    bool play() const { return Commands.isCommandEnabled(Command::Play); }
    bool stop() const { return Commands.isCommandEnabled(Command::Stop); }

    // Media, Commands and Messenger are declared before Playback, which is built on them, so they
    // exist first.
    QTemporaryDir Dir;
    FakeMedia Media;
    RecordingCommands Commands;
    FakeMessenger Messenger;
    MessagePlayback Playback{Media, Commands, Messenger};
    int MarkedRead = 0;
    // Each successful start must call markRead once; a failed start must not call it at all.
    std::function<void()> markRead = [this] { ++MarkedRead; };
};

TEST_F(PlaybackTest, PlayingRunsUntilTheEndThenPlayIsBack) {
    const QString path = wav("00000042");
    ASSERT_TRUE(Playback.PlayMessage(path, markRead));
    // A successful start opens the file and then plays it, turns Play off and Stop on, and marks
    // the message read once.
    EXPECT_EQ(Media.calls, (QStringList{"open " + path, "play"}));
    EXPECT_FALSE(play());
    EXPECT_TRUE(stop());
    EXPECT_EQ(MarkedRead, 1);
    EXPECT_TRUE(Playback.isPlaying());

    // The end of playback is delivered through the event loop, so the test waits up to 1 s.
    // Afterwards Play is back on, the media is closed, and no box was shown.
    Media.finishPlaying();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Playback.isPlaying(); }, 1000));
    EXPECT_TRUE(play());
    EXPECT_FALSE(stop());
    EXPECT_FALSE(Media.isOpen());
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

TEST_F(PlaybackTest, StopMakesPlayAvailableAtOnceAndItsLateNotifyChangesNothing) {
    ASSERT_TRUE(Playback.PlayMessage(wav("00000001"), markRead));
    // Stop changes the commands and closes the media at once, without waiting for the event loop;
    // the calls after open and play are stop then close.
    Playback.StopPlaying();
    EXPECT_TRUE(play());
    EXPECT_FALSE(stop());
    EXPECT_FALSE(Media.isOpen());
    EXPECT_EQ(Media.calls.mid(2), (QStringList{"stop", "close"}));

    // The user plays again before the event loop turns; nothing that follows may end it.
    ASSERT_TRUE(Playback.PlayMessage(wav("00000002"), markRead));
    // The 20 ms wait lets any late end notice from the stopped message be delivered; it must not
    // end the new one.
    QTest::qWait(20);
    EXPECT_TRUE(Playback.isPlaying());
    EXPECT_TRUE(stop());
    EXPECT_TRUE(Media.isPlaying());
}

TEST_F(PlaybackTest, AnotherMessageReplacesThePlayingOne) {
    const QString first = wav("00000001");
    const QString second = wav("00000002");
    ASSERT_TRUE(Playback.PlayMessage(first, markRead));
    ASSERT_TRUE(Playback.PlayMessage(second, markRead));
    // Replacing a message closes the first without a stop call, then opens and plays the second.
    // Both count as read.
    EXPECT_EQ(Media.calls,
              (QStringList{"open " + first, "play", "close", "open " + second, "play"}));
    EXPECT_EQ(MarkedRead, 2);
    Media.finishPlaying();
    ASSERT_TRUE(QTest::qWaitFor([&] { return play(); }, 1000));
    EXPECT_FALSE(stop());
}

TEST_F(PlaybackTest, MissingWaveFileReportsThePlayersErrorAndStaysUnread) {
    const QString missing = QDir(Dir.path()).filePath("00000007.wav");
    // A missing file fails before any play. It shows one error box, captioned Nirvo, quoting the
    // path, with only an OK button. Both Play and Stop end up off.
    EXPECT_FALSE(Playback.PlayMessage(missing, markRead));
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QString("Nirvo"));
    EXPECT_EQ(Messenger.shown[0].text, QString("The file \"%1\" does not exist.").arg(missing));
    EXPECT_EQ(Messenger.shown[0].kind, mkError);
    EXPECT_EQ(Messenger.shown[0].buttons, mbOK);
    EXPECT_EQ(MarkedRead, 0);
    EXPECT_FALSE(play());
    EXPECT_FALSE(stop());
    EXPECT_FALSE(Playback.isPlaying());
    EXPECT_FALSE(Media.calls.contains("play"));
}

TEST_F(PlaybackTest, FailingToOpenWhilePlayingLeavesNothingToStop) {
    ASSERT_TRUE(Playback.PlayMessage(wav("00000001"), markRead));
    // The failing open comes after the first message was closed. Nothing is left open and Stop is
    // off, and only the first message was marked read.
    Media.openError = "The device is busy.";
    EXPECT_FALSE(Playback.PlayMessage(wav("00000002"), markRead));
    EXPECT_EQ(Messenger.shown.value(0).text, QString("The device is busy."));
    EXPECT_FALSE(stop());
    EXPECT_FALSE(Media.isOpen());
    EXPECT_EQ(MarkedRead, 1);
}

// Places are kept per path. With a length of 117000, the first message is left at 42000, and the
// second starts from 0 with no seek. The second is then left at 5000. Returning to the first
// closes, opens, seeks to 42000 and plays.
TEST_F(PlaybackTest, EachMessageIsTakenUpWhereItWasLeftDuringTheRun) {
    const QString first = wav("00000001");
    const QString second = wav("00000002");
    Media.length = 117000;
    ASSERT_TRUE(Playback.PlayMessage(first, markRead));
    Media.setPosition(42000);
    ASSERT_TRUE(Playback.PlayMessage(second, markRead)); // another message in its place
    EXPECT_EQ(Playback.keptPlace(first), 42000);
    EXPECT_EQ(Media.calls.last(), QString("play")); // the new one from its start
    EXPECT_FALSE(Media.calls.join(' ').contains("seek"));
    Media.setPosition(5000);

    Media.calls.clear();
    ASSERT_TRUE(Playback.PlayMessage(first, markRead)); // back to the first
    EXPECT_EQ(Media.calls, (QStringList{"close", "open " + first, "seek 42000", "play"}));
    EXPECT_EQ(Playback.position(), 42000);
    EXPECT_EQ(Playback.keptPlace(second), 5000);

    // Played to its end, a message starts from the beginning next time.
    Media.finishPlaying();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Playback.isPlaying(); }, 1000));
    EXPECT_EQ(Playback.keptPlace(first), 0);

    // Stop, too, means from the beginning; so does playing the open message again, and a place
    // in the last second is not worth keeping.
    ASSERT_TRUE(Playback.PlayMessage(second, markRead));
    EXPECT_EQ(Media.calls.mid(Media.calls.size() - 2), (QStringList{"seek 5000", "play"}));
    Playback.StopPlaying();
    EXPECT_EQ(Playback.keptPlace(second), 0);
    ASSERT_TRUE(Playback.PlayMessage(first, markRead));
    Media.setPosition(30000);
    Media.calls.clear();
    ASSERT_TRUE(Playback.PlayMessage(first, markRead));
    EXPECT_EQ(Media.calls, (QStringList{"close", "open " + first, "play"}));
    Media.setPosition(116500);
    ASSERT_TRUE(Playback.PlayMessage(second, markRead));
    EXPECT_EQ(Playback.keptPlace(first), 0);
}

TEST_F(PlaybackTest, PauseAndSeekActOnTheOpenMessageOnly) {
    // Nothing open: nothing to pause or move.
    EXPECT_FALSE(Playback.TogglePause());
    Playback.SeekBy(5000);
    Playback.SeekTo(1000);
    EXPECT_TRUE(Media.calls.isEmpty());

    Media.length = 20000;
    ASSERT_TRUE(Playback.PlayMessage(wav("00000001"), markRead));
    int changes = 0;
    // Connected after the start, stateChanged counts just the two toggles.
    QObject::connect(&Playback, &MessagePlayback::stateChanged, [&] { ++changes; });
    ASSERT_TRUE(Playback.TogglePause());
    EXPECT_TRUE(Playback.isPaused());
    EXPECT_TRUE(Playback.isPlaying()); // still open: Stop stays on, Play off
    EXPECT_TRUE(stop());
    EXPECT_FALSE(play());
    ASSERT_TRUE(Playback.TogglePause());
    EXPECT_FALSE(Playback.isPaused());
    EXPECT_EQ(changes, 2);

    QList<qint64> shown;
    QObject::connect(&Playback, &MessagePlayback::positionChanged,
                     [&](qint64 ms) { shown.append(ms); });
    // From 3000, one step back is held at 0, and two steps forward give 5000 and 10000. Ten more
    // steps are held at the length, 20000. The position signal first reports the 3000 set
    // directly.
    Media.setPosition(3000);
    Playback.SeekBy(-MessagePlayback::SeekStepMs);
    Playback.SeekBy(MessagePlayback::SeekStepMs);
    Playback.SeekBy(MessagePlayback::SeekStepMs);
    Playback.SeekBy(MessagePlayback::SeekStepMs * 10);
    Playback.SeekTo(0);
    EXPECT_EQ(Media.calls.mid(2), (QStringList{"pause", "play", "seek 0", "seek 5000", "seek 10000",
                                               "seek 20000", "seek 0"}));
    EXPECT_EQ(shown, (QList<qint64>{3000, 0, 5000, 10000, 20000, 0}));
}

TEST_F(PlaybackTest, SpeedAndLevellingHoldForEveryMessageAndAreRemembered) {
    MemoryRegistry registry;
    // Defaults are speed 1.0 and levelling off, and nothing is written to the registry until a
    // choice is made.
    Playback.usePreferences(registry);
    EXPECT_EQ(Playback.speed(), 1.0);
    EXPECT_FALSE(Playback.levelling());
    EXPECT_FALSE(registry.keyExists("Software\\Nirvo\\Player")); // nothing chosen, nothing written

    // A speed between those offered is taken as the nearest.
    Playback.setSpeed(1.3);
    EXPECT_EQ(Playback.speed(), 1.25);
    EXPECT_EQ(Media.speed, 1.25);
    Playback.setLevelling(true);
    ASSERT_TRUE(Playback.PlayMessage(wav("00000001"), markRead));
    // The fake media is reset so the next message shows both settings applied again.
    Media.speed = 1;
    Media.levelling = false;
    ASSERT_TRUE(Playback.PlayMessage(wav("00000002"), markRead));
    EXPECT_EQ(Media.speed, 1.25);
    EXPECT_TRUE(Media.levelling);
    // Speed is stored in hundredths, so 1.25 is stored as 125. Levelling is stored as 1.
    EXPECT_EQ(registry.readInteger("Software\\Nirvo\\Player", "Speed"), 125u);
    EXPECT_EQ(registry.readInteger("Software\\Nirvo\\Player", "LevelLoudness"), 1u);

    // The next run starts with them.
    FakeMedia media;
    // A new playback reading the same registry takes 1.25 and levelling on, and sets the speed on
    // its own media.
    MessagePlayback next(media, Commands, Messenger);
    next.usePreferences(registry);
    EXPECT_EQ(next.speed(), 1.25);
    EXPECT_TRUE(next.levelling());
    EXPECT_EQ(media.speed, 1.25);

    // A stored value out of range is taken as the nearest offered.
    registry.writeInteger("Software\\Nirvo\\Player", "Speed", 900);
    MessagePlayback odd(media, Commands, Messenger);
    odd.usePreferences(registry);
    EXPECT_EQ(odd.speed(), 2.0);
}

TEST_F(PlaybackTest, WithoutASoundDeviceItIsSaidOnceAndNothingIsMarkedRead) {
    // All three tries fail without marking anything read. The device box appears only once, and
    // the signal fires once with true. Play stays on because the message itself is fine.
    Media.noDevice = true;
    int missing = 0;
    QObject::connect(&Playback, &MessagePlayback::soundDeviceMissingChanged,
                     [&](bool on) { missing += on ? 1 : -1; });
    for (const char* stem : {"00000001", "00000002", "00000001"}) {
        SCOPED_TRACE(stem);
        EXPECT_FALSE(Playback.PlayMessage(wav(stem), markRead));
        EXPECT_FALSE(Playback.isPlaying());
        EXPECT_TRUE(play()); // nothing wrong with the message: it can be tried again
        EXPECT_FALSE(stop());
    }
    EXPECT_EQ(MarkedRead, 0);
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].text, MessagePlayback::noDeviceText());
    EXPECT_EQ(Messenger.shown[0].kind, mkError);
    EXPECT_TRUE(Playback.soundDeviceMissing());
    EXPECT_EQ(missing, 1);

    // A missing file is still the file's error, not the device's.
    Messenger.shown.clear();
    // While the device is still missing, a missing file still gets the file's own error box.
    EXPECT_FALSE(Playback.PlayMessage(Dir.filePath("00000009.wav"), markRead));
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_TRUE(Messenger.shown[0].text.contains("does not exist"));

    // Sound comes back (the sound server was started): playing works and says so.
    Media.noDevice = false;
    EXPECT_TRUE(Playback.PlayMessage(wav("00000002"), markRead));
    EXPECT_FALSE(Playback.soundDeviceMissing());
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(MarkedRead, 1);
}

// Below an hour the time is m:ss, and from an hour it is h:mm:ss, so 3723000 shows as 1:02:03.
// Milliseconds are dropped, so 999 shows as 0:00, and a negative time also shows as 0:00.
// PositionText joins elapsed and total with " / ".
TEST(PlayTime, ElapsedAndTotalAsTheBarShowsThem) {
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {{0, "0:00"},       {999, "0:00"},      {42000, "0:42"},      {117000, "1:57"},
                 {600000, "10:00"}, {3599999, "59:59"}, {3723000, "1:02:03"}, {-5, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(MessagePlayback::TimeText(c.ms), QString(c.text)) << c.ms;
    EXPECT_EQ(MessagePlayback::PositionText(42000, 117000), QString("0:42 / 1:57"));
}

} // namespace
