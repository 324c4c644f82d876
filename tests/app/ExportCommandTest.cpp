/*
 * Tests the export command two ways: in-process through RunExportCommand for argument mistakes and
 * a missing store, and by running a private copy of the built program with no display, once for
 * each sound format and once on a disk too small for the export. Each test gets its own program
 * folder holding eight inbox messages of the same tone, so every expected count and file name
 * follows from that fixture.
 */
#include "app/ExportCommand.h"
#include "messages/export/ExportFixture.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ExportFixture;

namespace {
// A program folder of its own (the executable copied beside a dat/ with Nirvo.ini), so that the
// real program exports these messages and no others.
class ExportCommandTest : public ::testing::Test {
protected:
    // Messages 1 to 8 get callers 555011 to 555018, one call a day, each at ten o'clock plus as
    // many minutes as its number, so file names sort in message order.
    ExportCommandTest() {
        Dat = Dir.path() + QStringLiteral("/program/dat");
        Inbox = Dat + QStringLiteral("/calls/inbox/");
        QDir().mkpath(Inbox);
        QDir().mkpath(Dat + QStringLiteral("/phonebook"));
        QFile ini(Dat + QStringLiteral("/Nirvo.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Telephone]\n");
        for (int i = 1; i <= 8; ++i)
            PutMessage(Inbox, i, QStringLiteral("55501%1").arg(i),
                       QDateTime(QDate(2026, 12, i), QTime(10, i)), Tone);
    }
    // Copies the built executable into the fixture's program folder on first use, beside dat/, and
    // returns that copy's path on every call; a failed copy surfaces later as a run with status
    // -1.
    QString program() {
        const QString copy = Dir.path() + QStringLiteral("/program/nirvo");
        if (!QFile::exists(copy))
            QFile::copy(TestPaths::binaryDir() + QStringLiteral("/program/nirvo"), copy);
        return copy;
    }
    // The program run as from a terminal or a cron job: no display at all.
    struct Run {
        // Stays -1 when the process did not finish within the time-out or did not exit normally.
        int status = -1;
        QString out, err;
    };
    Run run(const QString& command, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these the program has no display server and no platform override, as under cron.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        process.setProcessEnvironment(env);
        process.start(command, arguments);
        Run result;
        // Two minutes; on a time-out the result keeps status -1 and empty output.
        if (!process.waitForFinished(120000))
            return result;
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    QTemporaryDir Dir;
    QString Dat, Inbox;
    std::vector<short> Tone = TestSamples(6000, 1.0);
};
} // namespace

TEST_F(ExportCommandTest, CommandLineMistakesEndWithTheUsage) {
    const struct {
        QStringList arguments;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "needs a destination folder"},
        {{QStringLiteral("a"), QStringLiteral("b")}, 2, "unexpected argument 'b'"},
        {{QStringLiteral("a"), QStringLiteral("--format"), QStringLiteral("aiff")},
         2,
         "unknown format 'aiff'"},
        {{QStringLiteral("a"), QStringLiteral("--format")}, 2, "unknown format ''"},
        {{QStringLiteral("a"), QStringLiteral("--folder")}, 2, "--folder needs a folder name"},
        {{QStringLiteral("a"), QStringLiteral("--bogus")}, 2, "unexpected argument '--bogus'"},
        {{Dir.path() + "/out", QStringLiteral("--folder=Nowhere")},
         1,
         "there is no folder 'Nowhere'"},
    };
    for (const auto& c : cases) {
        QString out, err;
        EXPECT_EQ(RunExportCommand(c.arguments, Dat, out, err), c.status)
            << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
    QString out, err;
    // A dat folder that does not exist: the export reports that there are no messages and must not
    // create the destination.
    EXPECT_EQ(RunExportCommand({Dir.path() + "/out"}, Dir.path() + "/nothing", out, err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("there are no messages"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(Dir.path() + "/out"));
}

TEST_F(ExportCommandTest, TheProgramExportsWithoutADisplayInEachFormat) {
    for (const char* format : {"wav", "flac", "ogg", "mp3"}) {
        SCOPED_TRACE(format);
        const QString dest = Dir.path() + QStringLiteral("/out-") + QLatin1String(format);
        const Run result = run(program(), {QStringLiteral("--export"), dest,
                                           QStringLiteral("--format"), QLatin1String(format)});
        ASSERT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(QStringLiteral("8 message(s) of Inbox saved in")));
        const QStringList files = QDir(dest).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // Eight sound files plus index.csv; sorting by name puts the index last because every
        // sound file name starts with a digit.
        ASSERT_EQ(files.size(), 9) << files.join(' ').toStdString();
        EXPECT_EQ(files.first(), QStringLiteral("555011_2026-12-01_1001.") + QLatin1String(format));
        EXPECT_EQ(files.last(), QStringLiteral("index.csv"));
        const Decoded decoded = Decode(dest + QLatin1Char('/') + files.first());
        ASSERT_TRUE(decoded.ok);
        // WAV and FLAC are lossless, so the samples come back exactly; for the other two formats
        // only the tone's cycle count is compared, within 12 of 440.
        if (QLatin1String(format) == QLatin1String("wav") ||
            QLatin1String(format) == QLatin1String("flac"))
            EXPECT_EQ(decoded.samples, Tone);
        else
            EXPECT_NEAR(Cycles(decoded.samples), 440, 12);
    }
}

TEST_F(ExportCommandTest, AFullDiskFailsAndLeavesNothingBehind) {
    // A private mount namespace with a 64 KiB file system: the eight sounds (12 KB each as WAV)
    // do not fit.
    const QString dest = Dir.path() + QStringLiteral("/small");
    QDir().mkpath(dest);
    // unshare -rm gives the shell its own user and mount namespaces, so it can mount a 64 KiB
    // tmpfs over dest without privileges, and exit 77 marks a failed mount. After the export the
    // script lists what is left in dest and exits with the export's status.
    const Run result =
        run(QStringLiteral("unshare"),
            {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77; "
                            "\"$2\" --export \"$1\"; status=$?; echo \"left:$(ls -A \"$1\")\"; "
                            "exit $status"),
             QStringLiteral("sh"), dest, program()});
    // No namespace support in this environment: skip rather than fail.
    if (result.status == 77 || result.err.contains(QStringLiteral("unshare failed")))
        GTEST_SKIP() << "no private mount namespace here: " << result.err.toStdString();
    EXPECT_EQ(result.status, 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("No space left on device")))
        << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("nothing was exported")));
    // An empty listing after left: shows that the failed export removed every partial file.
    EXPECT_TRUE(result.out.contains(QStringLiteral("left:\n"))) << result.out.toStdString();
}
