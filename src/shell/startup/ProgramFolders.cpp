/*
 * Decides at startup where the program writes and where it reads its shipped files, then gets the
 * writable folder ready. locate looks for the ini file under dat/ beside the executable. When it
 * is there, that folder is both the working and the module folder, and no seed folder is set.
 * Otherwise the working folder goes under the user's data home, and the module and seed folders
 * are resolved from the layout, relative to the executable. installed() only tests whether a seed
 * folder is set, and prepare uses that to decide whether to copy shipped files into the working
 * dat/. prepare belongs after locate and before anything reads the working folder.
 */
#include "shell/startup/ProgramFolders.h"

#include "core/FileIO.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace {
// The shipped files are rings, help pages and Nirvo.ini; anything far larger is not ours.
constexpr qint64 MaxSeedFile = 64 * 1024 * 1024;

// Base folder for per-user data. It is XDG_DATA_HOME when that is set and absolute; otherwise it
// is HOME plus /.local/share, with Qt's home path standing in when HOME is empty. For example,
// HOME=/home/u gives /home/u/.local/share.
QString userDataHome(const QProcessEnvironment& env) {
    // A relative XDG_DATA_HOME is not meant to be used: desktops ignore it, and so do we.
    const QString xdg = env.value(QStringLiteral("XDG_DATA_HOME"));
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    QString home = env.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir::cleanPath(home + QStringLiteral("/.local/share"));
}
} // namespace

ProgramFolders::Layout ProgramFolders::installedLayout() {
    return {QStringLiteral(NIRVO_INSTALL_MODULE_DIR), QStringLiteral(NIRVO_INSTALL_SEED_DIR)};
}

ProgramFolders ProgramFolders::locate(const QString& exeDir, const QProcessEnvironment& env,
                                      const Layout& layout) {
    ProgramFolders f;
    // exeDir is made absolute and cleaned first, so a relative layout path resolves to a full path
    // with its ".." collapsed. For example, /opt/p/bin with "../lib/m" gives /opt/p/lib/m.
    const QDir exe(QDir::cleanPath(QDir(exeDir).absolutePath()));
    if (QFileInfo::exists(exe.filePath(QStringLiteral("dat/Nirvo.ini")))) {
        // A program folder leaves SeedDir empty, so installed() is false and prepare copies
        // nothing.
        f.WorkDir = exe.path();
        f.ModuleDir = exe.path();
        return f;
    }
    f.WorkDir = userDataHome(env) + QStringLiteral("/nirvo");
    f.SeedDir = QDir::cleanPath(exe.filePath(layout.seedDir));
    f.ModuleDir = QDir::cleanPath(exe.filePath(layout.moduleDir));
    return f;
}

QString ProgramFolders::audioModule() const {
    return ModuleDir + QStringLiteral("/nirvo-audio.so");
}

QString ProgramFolders::keyringModule() const {
    return ModuleDir + QStringLiteral("/nirvo-keyring.so");
}

// Each failure stops at once with one reason. Files already copied stay, and a later call skips
// them, so it goes on with whatever is still absent.
bool ProgramFolders::prepare(QString* error) const {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(WorkDir))
        return fail(QStringLiteral("cannot create the folder %1").arg(WorkDir));
    if (!installed())
        return true;
    const QDir seed(SeedDir);
    // The seed's own ini file is checked first, so a missing installation fails with one message
    // instead of leaving a half-seeded dat/.
    if (!QFileInfo::exists(seed.filePath(QStringLiteral("Nirvo.ini"))))
        return fail(QStringLiteral("the installed data %1 is missing").arg(SeedDir));
    const QDir dat(WorkDir + QStringLiteral("/dat"));
    // Hidden entries and subfolders are included. Each path is mapped from below SeedDir to the
    // same relative path below WorkDir/dat, and empty folders are made too.
    QDirIterator it(SeedDir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo source(it.next());
        const QString target = dat.filePath(seed.relativeFilePath(source.filePath()));
        if (source.isDir()) {
            if (!QDir().mkpath(target))
                return fail(QStringLiteral("cannot create the folder %1").arg(target));
            continue;
        }
        // Anything already there, a file or not, is the user's.
        if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
            continue;
        // The file's parent folder is made here as well, so the copy does not depend on that
        // folder having been listed first.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return fail(QStringLiteral("cannot create the folder %1")
                            .arg(QFileInfo(target).absolutePath()));
        // A file larger than MaxSeedFile fails the same way as an unreadable one.
        const std::optional<QByteArray> data = FileIO::readBounded(source.filePath(), MaxSeedFile);
        if (!data)
            return fail(QStringLiteral("cannot read %1").arg(source.filePath()));
        QString why;
        if (!FileIO::writeAtomic(target, *data, &why))
            return fail(QStringLiteral("cannot write %1: %2").arg(target, why));
    }
    return true;
}
