/*
 * Gives each test a temporary root with program/dat and config/nirvo, optionally seeded with a
 * copy of the shipped data folder. For the folder's lifetime, the program folder is the current
 * directory and config is XDG_CONFIG_HOME; the destructor restores both. File helpers take paths
 * relative to the program folder.
 */
#include "TempProgramFolder.h"
#include "support/TestPaths.h"

#include "support/WriteFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // Each entry keeps its path relative to from, so from/a/b.wav lands at to/a/b.wav;
        // QFile::copy leaves an existing target file untouched.
        const QString dst = to + QLatin1Char('/') + QDir(from).relativeFilePath(src);
        if (it.fileInfo().isDir())
            QDir().mkpath(dst);
        else
            QFile::copy(src, dst);
    }
}
} // namespace

TempProgramFolder::TempProgramFolder(bool seedData) {
    OldCwd = QDir::currentPath();
    // Whether the variable was set is kept apart from its value because an unset variable and an
    // empty one differ, and the destructor must restore whichever it was.
    HadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    OldConfigHome = qgetenv("XDG_CONFIG_HOME");
    QDir root(Root.path());
    root.mkpath(QStringLiteral("program/dat"));
    root.mkpath(QStringLiteral("config/nirvo"));
    if (seedData)
        copyTree(TestPaths::dataDir(), dat());
    qputenv("XDG_CONFIG_HOME", configDir().toLocal8Bit());
    QDir::setCurrent(programDir());
}

TempProgramFolder::~TempProgramFolder() {
    QDir::setCurrent(OldCwd);
    if (HadConfigHome)
        qputenv("XDG_CONFIG_HOME", OldConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString TempProgramFolder::programDir() const {
    return Root.path() + QStringLiteral("/program");
}

QString TempProgramFolder::dat(const QString& rel) const {
    const QString base = programDir() + QStringLiteral("/dat");
    // An empty rel gives the dat folder itself, with no trailing slash.
    return rel.isEmpty() ? base : base + QLatin1Char('/') + rel;
}

QString TempProgramFolder::configDir() const {
    return Root.path() + QStringLiteral("/config");
}

QString TempProgramFolder::hivePath() const {
    return configDir() + QStringLiteral("/nirvo/registry.reg");
}

void TempProgramFolder::writeFile(const QString& rel, const QByteArray& data) const {
    ::writeFile(programDir() + QLatin1Char('/') + rel, data);
}

QByteArray TempProgramFolder::readFile(const QString& rel) const {
    QFile f(programDir() + QLatin1Char('/') + rel);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
