/*
 * Checks that QtSoundPlayer queues plays and finishes each one later, from the event loop. Each
 * play reports `finished` once, in the order the plays were made. A missing or unreadable file is
 * played as the bundled default ring. The bundled ring is also checked to be a short, parseable
 * wave. When a SinkRecorder can capture the sound output, the test also checks that the ring is
 * really heard.
 */
#include "AudioTestSupport.h"

#include "platform/sound/QtSoundPlayer.h"
#include "support/WriteFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Puts the file inside the temporary folder and returns the path that ::writeFile gives back, so
// every path the test plays lies under the folder it cleans up.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    return ::writeFile(QDir(dir.path()).filePath(name), bytes);
}

TEST(QtSoundPlayer, EveryPlayFinishesOnceInOrderAndUnplayableRingsPlayTheDefault) {
    QTemporaryDir dir;
    const QString ring = writeFile(dir, "bell.wav", ToneWav(8000, 0.2, 880, 0.5));
    const QString garbage = writeFile(dir, "broken.wav", "RIFF....not a wave at all");
    const QString missing = QDir(dir.path()).filePath("Random");

    QtSoundPlayer player;
    QList<QUrl> finishedWith;
    // lastSource is read at the moment each finished signal arrives, so the list pairs every
    // finish with the source that was playing just then.
    QObject::connect(&player, &SoundPlayer::finished,
                     [&] { finishedWith.append(player.lastSource()); });
    player.play(ring);
    player.play(missing);
    player.play(garbage);
    EXPECT_TRUE(finishedWith.isEmpty()); // nothing finishes inside play()
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedWith.size() == 3; }, 20000));
    // A short extra wait after the third finish lets a duplicate or late finish arrive, so the
    // exact count of 3 below catches a play reported twice.
    QTest::qWait(200);
    ASSERT_EQ(finishedWith.size(), 3);
    EXPECT_EQ(finishedWith[0], QUrl::fromLocalFile(ring));
    // The path that does not exist and the file with a RIFF tag but no valid wave both end as the
    // default sound, not as their own URLs.
    EXPECT_EQ(finishedWith[1], QtSoundPlayer::defaultSound());
    EXPECT_EQ(finishedWith[2], QtSoundPlayer::defaultSound());
}

TEST(QtSoundPlayer, TheBundledDefaultSoundIsAShortPlayableWave) {
    QFile file(":/nirvo/sounds/default-ring.wav");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The whole resource is passed as the available size, so the header must describe data the
    // file really holds.
    const auto info = ParseWavHeader(bytes, bytes.size());
    ASSERT_TRUE(info);
    // The bounds, 200 ms to 3000 ms, keep the default ring audible without making it long.
    EXPECT_GT(info->durationMs(), 200);
    EXPECT_LT(info->durationMs(), 3000);
}

TEST(QtSoundPlayer, RingIsHeardOnTheAudioOutput) {
    // An empty reason means a recorder of the audio output can run here; otherwise the test is
    // skipped rather than failed.
    const QString why = SinkRecorder::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString ring = writeFile(dir, "bell.wav", ToneWav(8000, 0.8, 440, 0.5));
    const QString recorded = QDir(dir.path()).filePath("recorded.wav");
    QtSoundPlayer player;
    QSignalSpy finished(&player, &SoundPlayer::finished);
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.start(recorded));
    // The recorder gets time to start before the ring, and again after the finish, so neither the
    // start nor the tail of the tone is cut from the recording.
    QTest::qWait(300);
    player.play(ring);
    ASSERT_TRUE(finished.wait(15000));
    QTest::qWait(300);
    ASSERT_TRUE(recorder.stop());
    const auto level = SinkRecorder::maximumAmplitude(recorded);
    ASSERT_TRUE(level.has_value());
    // A peak above 0.3 shows that the tone reached the output at a real level, not just as faint
    // noise.
    EXPECT_GT(*level, 0.3);
}

} // namespace
