/*
 * Tests how ProgramFolders::locate chooses the working folder, the shipped-data folder and the
 * audio module from a program folder and an environment, and how prepare fills the working folder.
 * A folder with dat/ beside the program is expected to be used as it is, and prepare is expected
 * to make nothing of the user's. A bin/ with no dat/ beside it counts as installed: work goes to
 * the data home's nirvo folder, and prepare copies the shipped files from share/nirvo/dat only
 * where the user has nothing. The helpers put and get write and read files, env builds a bare
 * environment, and Installation lays out a temporary prefix.
 */
#include "shell/startup/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Parent folders are made first so nested paths such as rings/Chime.wav can be written. The fatal
// assertion only returns from put, not from the calling test.
void put(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(data);
}

QByteArray get(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as "<missing>", so a missing file never compares equal to
    // an expected empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The environment starts empty, so nothing of the machine's own leaks in. A null dataHome leaves
// XDG_DATA_HOME out, while an empty but non-null string sets it empty; the "unset" and "empty"
// cases rely on that difference.
QProcessEnvironment env(const QString& home, const QString& dataHome = {}) {
    QProcessEnvironment e;
    e.insert(QStringLiteral("HOME"), home);
    if (!dataHome.isNull())
        e.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return e;
}

// An installation below a temporary prefix: bin/ with no dat/ beside it, the shipped data in
// share/nirvo/dat, laid out the way this build installs it.
struct Installation {
    // root must stay declared first: the members below are initialised in declaration order and
    // each builds on root.path() or on the one before it.
    QTemporaryDir root;
    QString prefix = root.path() + QStringLiteral("/usr");
    QString bin = prefix + QStringLiteral("/bin");
    QString seed = prefix + QStringLiteral("/share/nirvo/dat");
    QString home = root.path() + QStringLiteral("/home");
    Installation() {
        QDir().mkpath(bin);
        put(seed + QStringLiteral("/Nirvo.ini"), "[Server IP]\nIP1=127\n");
        put(seed + QStringLiteral("/rings/Chime.wav"), "RIFF chime");
        put(seed + QStringLiteral("/help/index.html"), "<html>contents</html>");
    }
    // This maps only onto the default data home under HOME, so it fits only the cases that leave
    // XDG_DATA_HOME unset.
    QString dat(const char* rel) const {
        return home + QStringLiteral("/.local/share/nirvo/dat/") + QLatin1String(rel);
    }
};

TEST(ProgramFolders, AProgramFolderIsItsOwnWorkingFolder) {
    QTemporaryDir dir;
    put(dir.path() + QStringLiteral("/dat/Nirvo.ini"), "[Server IP]\n");
    const QString home = dir.path() + QStringLiteral("/home");

    // The trailing "//" checks that the folder is cleaned before use. The data home "/x" is given
    // only to check below that nothing is made there.
    const ProgramFolders f =
        ProgramFolders::locate(dir.path() + QStringLiteral("//"), env(home, QStringLiteral("/x")));
    EXPECT_FALSE(f.installed());
    EXPECT_EQ(f.workDir(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(f.audioModule(), dir.path() + QStringLiteral("/nirvo-audio.so"));

    QString error;
    ASSERT_TRUE(f.prepare(&error)) << qPrintable(error);
    EXPECT_FALSE(QFileInfo::exists(home)) << "nothing of the user's is made";
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/x/nirvo")));
}

TEST(ProgramFolders, InstalledProgramWorksInTheUsersDataFolder) {
    Installation inst;
    const struct {
        const char* what;
        QString dataHome; // null: XDG_DATA_HOME unset
        QString expected;
    } cases[] = {
        {"unset", QString(), inst.home + QStringLiteral("/.local/share/nirvo")},
        {"empty", QStringLiteral(""), inst.home + QStringLiteral("/.local/share/nirvo")},
        {"relative, which the base directory rules ignore", QStringLiteral("data"),
         inst.home + QStringLiteral("/.local/share/nirvo")},
        {"absolute", inst.root.path() + QStringLiteral("/xdg/"),
         inst.root.path() + QStringLiteral("/xdg/nirvo")},
    };
    // A relative or empty XDG_DATA_HOME falls back to HOME/.local/share. An absolute one with a
    // trailing slash, root/xdg/, gives root/xdg/nirvo with no doubled slash. Shipped data and the
    // audio module come from the prefix above bin/ either way.
    for (const auto& c : cases) {
        const ProgramFolders f = ProgramFolders::locate(inst.bin, env(inst.home, c.dataHome));
        EXPECT_TRUE(f.installed()) << c.what;
        EXPECT_EQ(f.workDir(), c.expected) << c.what;
        EXPECT_EQ(f.seedDir(), inst.seed) << c.what;
        EXPECT_EQ(f.audioModule(), inst.prefix + QStringLiteral("/lib/nirvo/nirvo-audio.so"))
            << c.what;
    }
}

TEST(ProgramFolders, FirstStartSeedsEveryShippedFile) {
    Installation inst;
    const ProgramFolders f = ProgramFolders::locate(inst.bin, env(inst.home));
    QString error;
    ASSERT_TRUE(f.prepare(&error)) << qPrintable(error);
    EXPECT_EQ(get(inst.dat("Nirvo.ini")), "[Server IP]\nIP1=127\n");
    EXPECT_EQ(get(inst.dat("rings/Chime.wav")), "RIFF chime");
    EXPECT_EQ(get(inst.dat("help/index.html")), "<html>contents</html>");
    // The copies go only into the working folder, never next to the program.
    EXPECT_FALSE(QFileInfo::exists(inst.bin + QStringLiteral("/dat"))) << "nothing in bin/";
}

TEST(ProgramFolders, LaterStartsKeepTheUsersFilesAndOnlyAddWhatIsMissing) {
    Installation inst;
    const ProgramFolders f = ProgramFolders::locate(inst.bin, env(inst.home));
    QString error;
    ASSERT_TRUE(f.prepare(&error)) << qPrintable(error);

    // The user's own changes, a file of the user's, a shipped file gone, and a newer
    // installation shipping something else.
    put(inst.dat("Nirvo.ini"), "[Server IP]\nIP1=10\n");
    put(inst.dat("rings/Chime.wav"), "my own chime");
    put(inst.dat("calls/inbox/00000001.cxn"), "message");
    QFile::remove(inst.dat("help/index.html"));
    put(inst.seed + QStringLiteral("/help/folders.html"), "<html>folders</html>");
    put(inst.seed + QStringLiteral("/Nirvo.ini"), "[Server IP]\nIP1=192\n");

    // The second prepare copies only what is absent. The user's IP1=10 is kept although the
    // shipped file now says 192, the deleted help page comes back, and the newly shipped
    // folders.html is added.
    ASSERT_TRUE(f.prepare(&error)) << qPrintable(error);
    EXPECT_EQ(get(inst.dat("Nirvo.ini")), "[Server IP]\nIP1=10\n");
    EXPECT_EQ(get(inst.dat("rings/Chime.wav")), "my own chime");
    EXPECT_EQ(get(inst.dat("calls/inbox/00000001.cxn")), "message");
    EXPECT_EQ(get(inst.dat("help/index.html")), "<html>contents</html>");
    EXPECT_EQ(get(inst.dat("help/folders.html")), "<html>folders</html>");
    // A dangling link where a shipped file would go is the user's too.
    QFile::remove(inst.dat("rings/Chime.wav"));
    // The link points at a file that does not exist, so the check must not follow it: prepare has
    // to see a link at that name and leave it be, rather than write through it and create
    // gone.wav.
    ASSERT_TRUE(
        QFile::link(inst.root.path() + QStringLiteral("/gone.wav"), inst.dat("rings/Chime.wav")));
    ASSERT_TRUE(f.prepare(&error)) << qPrintable(error);
    EXPECT_TRUE(QFileInfo(inst.dat("rings/Chime.wav")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(inst.root.path() + QStringLiteral("/gone.wav")));
}

TEST(ProgramFolders, FailuresAreReportedWithTheirPlace) {
    {
        // An installation whose shipped data is gone.
        Installation inst;
        // With share/nirvo/dat gone, prepare has nothing to seed from and its message has to name
        // that folder.
        ASSERT_TRUE(QDir(inst.seed).removeRecursively());
        const ProgramFolders f = ProgramFolders::locate(inst.bin, env(inst.home));
        QString error;
        EXPECT_FALSE(f.prepare(&error));
        EXPECT_TRUE(error.contains(inst.seed)) << qPrintable(error);
    }
    {
        // The data home is a file, so the working folder cannot be made.
        Installation inst;
        const QString blocker = inst.root.path() + QStringLiteral("/file");
        put(blocker, "x");
        // XDG_DATA_HOME names a plain file, so root/file/nirvo cannot be made, and that full path
        // must appear in the message.
        const ProgramFolders f = ProgramFolders::locate(inst.bin, env(inst.home, blocker));
        QString error;
        EXPECT_FALSE(f.prepare(&error));
        EXPECT_TRUE(error.contains(blocker + QStringLiteral("/nirvo"))) << qPrintable(error);
    }
    {
        // The user's dat/help is a file where the installation ships a folder.
        Installation inst;
        // A file stands where a shipped folder goes. prepare fails, names it, and leaves the
        // user's file untouched.
        put(inst.dat("help"), "not a folder");
        const ProgramFolders f = ProgramFolders::locate(inst.bin, env(inst.home));
        QString error;
        EXPECT_FALSE(f.prepare(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("help"))) << qPrintable(error);
        EXPECT_EQ(get(inst.dat("help")), "not a folder");
    }
}

} // namespace
