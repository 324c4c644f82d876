/*
 * Tests SoundExport::write, which turns a stored message's WAV into a WAV, FLAC, Ogg Opus or MP3
 * file with title, artist, date and comment tags, and the ExportNames helpers that name export
 * files and formats. The fixture stores message 7 as a one-second 6000 Hz tone in a subfolder. The
 * lossless formats are checked sample for sample with both libsndfile and ffmpeg. The lossy
 * formats are checked by counting tone cycles and measuring loudness. After each test, leftovers()
 * shows that only the expected outputs stay in the temporary folder.
 */
#include "messages/export/SoundExport.h"
#include "ExportFixture.h"
#include "messages/export/ExportNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ExportFixture;

namespace {
class SoundExportTest : public ::testing::Test {
protected:
    SoundExportTest() {
        // The message lives in a subfolder, so its .wav and info file never show up in
        // leftovers(), which lists only files directly in Dir.
        Folder = Dir.path() + QStringLiteral("/inbox/");
        QDir().mkpath(Folder);
        // The default extension marks the message unread, and the default rate is 6000 Hz.
        Message = PutMessage(Folder, 7, QStringLiteral("0301234567"),
                             QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5)), Samples);
        Tags.title = QStringLiteral("Voice message from Jane Doe");
        Tags.artist = QStringLiteral("Jane Doe");
        Tags.date = QStringLiteral("2026-12-14 09:30:05");
        Tags.comment = QStringLiteral("Caller: 0301234567; Name: Jane Doe; Message: 7");
    }
    QString target(const QString& name) const { return Dir.path() + QLatin1Char('/') + name; }
    // These are the entries directly in Dir, including hidden ones, sorted by name. Anything
    // beyond the expected outputs means a temporary or partial file was left behind.
    QStringList leftovers() const {
        return QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir Dir;
    QString Folder;
    std::vector<short> Samples = TestSamples();
    Call_Data_Type Message;
    ExportTags Tags;
};
} // namespace

TEST_F(SoundExportTest, WavAndFlacHoldExactlyTheStoredSamplesAndTheTags) {
    const struct {
        ExportFormat format;
        const char* codec;
    } cases[] = {{ExportFormat::Wav, "pcm_s16le"}, {ExportFormat::Flac, "flac"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        // The output name takes the format's own extension, ".wav" or ".flac".
        const QString out = target(QStringLiteral("a") + ExportNames::extension(c.format));
        const SoundExport::Result result =
            SoundExport::write(Message.GetWavPath(), out, c.format, Tags);
        ASSERT_EQ(result.outcome, SoundExport::Outcome::Written) << result.error.toStdString();
        // frames is the number of samples read from the source: 6000 here. seconds() then gives
        // 6000 / 6000 = 1.0.
        EXPECT_EQ(result.frames, qint64(Samples.size()));
        EXPECT_EQ(result.sampleRate, 6000);
        EXPECT_DOUBLE_EQ(result.seconds(), 1.0);

        const Decoded decoded = Decode(out);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.rate, 6000);
        EXPECT_EQ(decoded.channels, 1);
        // The tone starts with the 16-bit extremes, so any clipping, rounding or shift of a sample
        // makes these differ.
        EXPECT_EQ(decoded.samples, Samples);
        EXPECT_EQ(decoded.tags.value(QStringLiteral("artist")), Tags.artist);
        EXPECT_EQ(decoded.tags.value(QStringLiteral("title")), Tags.title);
        EXPECT_EQ(decoded.tags.value(QStringLiteral("date")), Tags.date);
        EXPECT_EQ(decoded.tags.value(QStringLiteral("comment")), Tags.comment);

        // A second decoder, not libsndfile, agrees sample for sample and names the codec.
        EXPECT_EQ(FfmpegSamples(out), Samples);
        const QMap<QString, QString> probe = Probe(out);
        // ffprobe's codec name shows that FLAC is really FLAC, and that the WAV holds
        // little-endian 16-bit PCM.
        EXPECT_EQ(probe.value(QStringLiteral("codec_name")), QLatin1String(c.codec));
        EXPECT_EQ(probe.value(QStringLiteral("sample_rate")), QStringLiteral("6000"));
        EXPECT_EQ(probe.value(QStringLiteral("artist")), Tags.artist);
    }
    // Both outputs remain under their final names, and nothing else does.
    EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("a.flac"), QStringLiteral("a.wav")}));
}

// Opus and MP3 do not take 6000 Hz, so targetRate picks 8000 for both. The decoded tone must still
// hold about 440 cycles in its one second and keep most of its loudness.
TEST_F(SoundExportTest, OggOpusAndMp3CarryTheToneAtARateTheFormatTakes) {
    const struct {
        ExportFormat format;
        const char* codec;
    } cases[] = {{ExportFormat::Ogg, "opus"}, {ExportFormat::Mp3, "mp3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const QString out = target(QStringLiteral("a") + ExportNames::extension(c.format));
        const SoundExport::Result result =
            SoundExport::write(Message.GetWavPath(), out, c.format, Tags);
        ASSERT_EQ(result.outcome, SoundExport::Outcome::Written) << result.error.toStdString();
        EXPECT_EQ(SoundExport::targetRate(c.format, 6000), 8000);

        const QMap<QString, QString> probe = Probe(out);
        EXPECT_EQ(probe.value(QStringLiteral("codec_name")), QLatin1String(c.codec));
        EXPECT_EQ(probe.value(QStringLiteral("artist")), Tags.artist);
        EXPECT_EQ(probe.value(QStringLiteral("title")), Tags.title);
        // Only the start of the date tag is checked.
        EXPECT_TRUE(probe.value(QStringLiteral("date")).startsWith(QStringLiteral("2026")));

        // Both decoders are checked: libsndfile through Decode and ffmpeg on its own.
        for (const std::vector<short>& samples : {Decode(out).samples, FfmpegSamples(out)}) {
            ASSERT_FALSE(samples.empty());
            // The tone is 1 s of 440 Hz at amplitude 12000 (RMS about 8485) whatever the rate.
            EXPECT_NEAR(Cycles(samples), 440, 12);
            // The floor is 60% of 8485, about 5091, well above what a silent or broken stream
            // would give.
            EXPECT_GT(Rms(samples), 8485 * 0.6);
        }
    }
    EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("a.ogg")}));
}

// Without the overwrite flag, write reports Exists and leaves the file alone; with it set, the
// file is replaced by a real export.
TEST_F(SoundExportTest, AnExistingFileIsReplacedOnlyWhenAsked) {
    const QString out = target(QStringLiteral("taken.wav"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's own file");
    old.close();

    SoundExport::Result result =
        SoundExport::write(Message.GetWavPath(), out, ExportFormat::Wav, Tags);
    EXPECT_EQ(result.outcome, SoundExport::Outcome::Exists);
    // 19 bytes is the length of "the user's own file", so the old content was not touched.
    EXPECT_EQ(QFileInfo(out).size(), 19);

    result = SoundExport::write(Message.GetWavPath(), out, ExportFormat::Wav, Tags, true);
    EXPECT_EQ(result.outcome, SoundExport::Outcome::Written);
    EXPECT_EQ(Decode(out).samples, Samples);
    // Replacing the file leaves no temporary file beside it.
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("taken.wav")});
}

// A missing source gives SourceFailed. A destination in a folder that does not exist gives
// DestinationFailed, with the system's error text. Neither failure leaves a file behind.
TEST_F(SoundExportTest, FailuresTellSourceFromDestinationAndLeaveNothing) {
    SoundExport::Result result =
        SoundExport::write(Folder + QStringLiteral("missing.wav"), target(QStringLiteral("x.wav")),
                           ExportFormat::Wav, Tags);
    EXPECT_EQ(result.outcome, SoundExport::Outcome::SourceFailed);
    EXPECT_FALSE(result.error.isEmpty());

    result = SoundExport::write(Message.GetWavPath(), target(QStringLiteral("no/such/x.wav")),
                                ExportFormat::Flac, Tags);
    EXPECT_EQ(result.outcome, SoundExport::Outcome::DestinationFailed);
    EXPECT_TRUE(result.error.contains(QStringLiteral("No such file or directory")))
        << result.error.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST(ExportNamesTest, FileNamesAreSafeOnAnyFileSystem) {
    // The time is a count of days with the time of day as a fraction: 9 h 05 min is 545 of the
    // 1440 minutes in a day.
    const double when = 46370.0 + (9 * 60 + 5) / 1440.0; // 14 December 2026, 09:05
    // The name is used when it is not blank, then the trimmed number, then "unknown". Characters
    // that file systems forbid, and control characters, become "_". Leading dots and separators
    // are dropped, so "..." falls back to the number. Non-ASCII letters are kept, and the stem is
    // cut to 60 characters.
    const struct {
        QString name, number, expected;
    } cases[] = {
        {QStringLiteral("Jane Doe"), QStringLiteral("0301234567"),
         QStringLiteral("Jane_Doe_2026-12-14_0905.wav")},
        {QString(), QStringLiteral("0301234567"), QStringLiteral("0301234567_2026-12-14_0905.wav")},
        {QStringLiteral("   "), QStringLiteral(" 555 "), QStringLiteral("555_2026-12-14_0905.wav")},
        {QString(), QString(), QStringLiteral("unknown_2026-12-14_0905.wav")},
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QString(),
         QStringLiteral("a_b_c_d_e_f_g_h_i_j_2026-12-14_0905.wav")},
        {QStringLiteral("../../etc/passwd"), QString(),
         QStringLiteral("etc_passwd_2026-12-14_0905.wav")},
        {QStringLiteral("..."), QStringLiteral("123"), QStringLiteral("123_2026-12-14_0905.wav")},
        {QStringLiteral("Tab\tand\nnewline"), QString(),
         QStringLiteral("Tab_and_newline_2026-12-14_0905.wav")},
        {QStringLiteral("Müller"), QString(), QStringLiteral("Müller_2026-12-14_0905.wav")},
        {QString(70, QLatin1Char('x')), QString(),
         QString(60, QLatin1Char('x')) + QStringLiteral("_2026-12-14_0905.wav")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportNames::fileName(c.name, c.number, when, ExportFormat::Wav), c.expected)
            << c.name.toStdString();
    // A time that is not a number gives "undated" in place of the date and time.
    EXPECT_EQ(ExportNames::fileName({}, QStringLiteral("1"), qQNaN(), ExportFormat::Mp3),
              QStringLiteral("1_undated.mp3"));
    // The count goes before the extension, with an underscore.
    EXPECT_EQ(ExportNames::numbered(QStringLiteral("a_b.flac"), 2), QStringLiteral("a_b_2.flac"));
    // dateText shows seconds, where file names show only hours and minutes.
    EXPECT_EQ(ExportNames::dateText(when), QStringLiteral("2026-12-14 09:05:00"));
}

// Format names match without regard to case. Only the four format names are accepted, so "opus"
// and "wave" are refused even though they describe what some of these files hold.
TEST(ExportNamesTest, FormatsAreNamedAsOnTheCommandLine) {
    for (const char* name : {"wav", "FLAC", "Ogg", "mp3"})
        EXPECT_TRUE(ExportNames::formatNamed(QLatin1String(name))) << name;
    for (const char* name : {"", "opus", "wave", "mp4"})
        EXPECT_FALSE(ExportNames::formatNamed(QLatin1String(name))) << name;
    EXPECT_EQ(ExportNames::extension(ExportFormat::Ogg), QStringLiteral(".ogg"));
}
