// The players the program uses: proxies that load the sound module from a file on first use.
#include "AudioTestSupport.h"

#include "platform/audio/AudioModule.h"
#include "platform/media/PcmSource.h"
#include "support/TestLog.h"
#include "support/WriteFile.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Power of one frequency in the samples (Goertzel).
double power(const QVector<qint16>& samples, int rate, double frequency) {
    const double k = 2 * std::cos(2 * M_PI * frequency / rate);
    double s1 = 0, s2 = 0;
    for (qint16 v : samples) {
        const double s = v + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

class ModuleAudioTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    QString write(const QString& name, const QByteArray& bytes) {
        return writeFile(Dir.filePath(name), bytes);
    }
    QStringList logLinesWith(const QString& text) {
        QFile file(Log.path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList found;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")))
            if (line.contains(text))
                found.append(line);
        return found;
    }

    QTemporaryDir Dir;
    TestLog Log;
};

TEST_F(ModuleAudioTest, WithoutTheModuleRingsEndAtOnceAndMessagesCannotBeOpened) {
    AudioModule::setFile(Dir.filePath("no-such-module.so"));
    ModuleSoundPlayer ring;
    QSignalSpy finished(&ring, &SoundPlayer::finished);
    ring.play(write("bell.wav", ToneWav(8000, 0.2, 880, 0.5)));
    ring.play(Dir.filePath("Random"));
    EXPECT_EQ(finished.count(), 0); // never inside play(): callers go on from their handler
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 5000));

    ModuleMedia media;
    media.setFileName(write("00000001.wav", ToneWav(6000, 0.3, 440, 0.5)));
    QString error;
    EXPECT_FALSE(media.open(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("The sound module cannot be loaded: ")))
        << error.toStdString();
    EXPECT_FALSE(media.isOpen());
    media.play(); // harmless without a device
    media.stop();
    media.close();

    // One attempt and one log line, however many players ask.
    EXPECT_EQ(logLinesWith(QStringLiteral("no-such-module.so cannot be loaded")).size(), 1);
}

TEST_F(ModuleAudioTest, TheModulePlaysRingsAndMessagesAndLogsThroughTheProgram) {
    AudioModule::setFile(QStringLiteral(NIRVO_AUDIO_MODULE));
    const QString bell = write("bell.wav", ToneWav(8000, 0.2, 880, 0.5));
    const QString broken = write("broken.wav", "RIFF....not a wave at all");

    ModuleSoundPlayer ring;
    int finished = 0;
    QObject::connect(&ring, &SoundPlayer::finished, [&] { ++finished; });
    ring.play(bell);
    ring.play(broken);
    EXPECT_EQ(finished, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 20000));
    EXPECT_TRUE(AudioModule::loadError().isEmpty()) << AudioModule::loadError().toStdString();
    // The module's players write into the program's log.
    EXPECT_EQ(logLinesWith(QStringLiteral("Ring %1 cannot be played").arg(broken)).size(), 1);

    ModuleMedia media;
    QSignalSpy ended(&media, &Media::notify);
    media.setFileName(Dir.filePath("00000042.wav"));
    QString error;
    EXPECT_FALSE(media.open(&error));
    EXPECT_TRUE(error.contains(Dir.filePath("00000042.wav"))) << error.toStdString();

    media.setFileName(write("00000043.wav", ToneWav(6000, 0.3, 440, 0.5)));
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        // Nothing would be heard: the player says so rather than play silently.
        EXPECT_FALSE(media.open(&error));
        EXPECT_TRUE(media.soundDeviceMissing());
        GTEST_SKIP() << "no sound output here: the message was not played";
    }
    ASSERT_TRUE(media.open(&error)) << error.toStdString();
    EXPECT_TRUE(media.isOpen());
    media.play();
    ASSERT_TRUE(ended.wait(15000));
    QTest::qWait(200);
    EXPECT_EQ(ended.count(), 1);
    media.close();
    EXPECT_FALSE(media.isOpen());
}

// What the null sink received while a 1 kHz tone played at twice the speed: a 1 kHz tone (a
// player that only ran the samples faster would have sent 2 kHz), for half as long.
TEST_F(ModuleAudioTest, AtTwiceTheSpeedTheOutputKeepsThePitch) {
    const QString why = SinkRecorder::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    AudioModule::setFile(QStringLiteral(NIRVO_AUDIO_MODULE));
    ModuleMedia media;
    QSignalSpy ended(&media, &Media::notify);
    media.setSpeed(2.0);
    media.setFileName(write("00000050.wav", ToneWav(6000, 3.0, 1000, 0.5)));
    QString error;
    ASSERT_TRUE(media.open(&error)) << error.toStdString();
    EXPECT_EQ(media.duration(), 3000);

    SinkRecorder recorder;
    const QString recorded = Dir.filePath("recorded.wav");
    ASSERT_TRUE(recorder.start(recorded));
    QTest::qWait(300);
    media.play();
    ASSERT_TRUE(ended.wait(15000));
    QTest::qWait(300);
    ASSERT_TRUE(recorder.stop());
    EXPECT_EQ(media.position(), 3000);

    auto pcm = SoundFilePcm::open(recorded, &error);
    ASSERT_TRUE(pcm) << error.toStdString();
    QVector<qint16> samples(int(pcm->frames()));
    samples.resize(int(pcm->read(samples.data(), samples.size())));
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > 3000) {
            if (first < 0)
                first = i;
            last = i;
        }
    ASSERT_GE(first, 0) << "nothing was heard";
    const double heardSeconds = double(last - first) / pcm->sampleRate();
    EXPECT_GT(heardSeconds, 1.2);
    EXPECT_LT(heardSeconds, 2.6);
    const QVector<qint16> middle = samples.mid(first + (last - first) / 4, (last - first) / 2);
    EXPECT_GT(power(middle, pcm->sampleRate(), 1000), 100 * power(middle, pcm->sampleRate(), 2000));
}

TEST_F(ModuleAudioTest, PauseHoldsThePlaceAndASeekMovesIt) {
    const QString why = SinkRecorder::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    AudioModule::setFile(QStringLiteral(NIRVO_AUDIO_MODULE));
    ModuleMedia media;
    QSignalSpy ended(&media, &Media::notify);
    QSignalSpy moved(&media, &Media::positionChanged);
    media.setSpeed(1.0);
    media.setFileName(write("00000051.wav", ToneWav(6000, 4.0, 440, 0.5)));
    ASSERT_TRUE(media.open(nullptr));
    media.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return media.position() > 300; }, 10000));
    EXPECT_GT(moved.count(), 0); // the bar is told while it plays
    media.pause();
    EXPECT_TRUE(media.isPaused());
    const qint64 held = media.position();
    QTest::qWait(400);
    EXPECT_NEAR(media.position(), held, 20);

    media.seek(3600);
    EXPECT_EQ(media.position(), 3600);
    EXPECT_EQ(ended.count(), 0);
    media.play();
    EXPECT_FALSE(media.isPaused());
    ASSERT_TRUE(ended.wait(10000)); // only the last 0.4 s was left
    QTest::qWait(200);
    EXPECT_EQ(ended.count(), 1);
    // The output told the end; the player did not have to wait for its own time-out.
    EXPECT_TRUE(logLinesWith(QStringLiteral("did not report the end")).isEmpty());
    media.close();
}

// Run by its own ctest entry with the sound server out of reach (and, where the machine has no
// sound at all, in every run).
TEST_F(ModuleAudioTest, WithoutASoundOutputOpeningSaysSoInsteadOfPlayingSilently) {
    const bool expected = qEnvironmentVariableIsSet("NIRVO_EXPECT_NO_SOUND");
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        if (expected)
            FAIL() << "a sound output was found although the sound server is out of reach";
        GTEST_SKIP() << "a sound output works here";
    }
    AudioModule::setFile(QStringLiteral(NIRVO_AUDIO_MODULE));
    ModuleMedia media;
    media.setFileName(write("00000052.wav", ToneWav(6000, 0.5, 440, 0.5)));
    QString error;
    EXPECT_FALSE(media.open(&error));
    EXPECT_TRUE(media.soundDeviceMissing());
    EXPECT_TRUE(error.contains("No sound output device")) << error.toStdString();
    EXPECT_FALSE(media.isOpen());

    // A file that is not there is still reported as such.
    media.setFileName(Dir.filePath("00000053.wav"));
    EXPECT_FALSE(media.open(&error));
    EXPECT_FALSE(media.soundDeviceMissing());
    EXPECT_TRUE(error.contains("does not exist")) << error.toStdString();
}

} // namespace
