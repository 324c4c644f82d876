#pragma once

#include <QString>

class QProcessEnvironment;

// Where the program keeps what it writes and where it finds what it only reads.
//
// A program folder (the build's build/program/, or any copy of it) holds dat/Nirvo.ini beside
// the executable: it is its own working folder, as it has always been, and the sound module sits
// beside the executable. An installed program has no dat/ beside it (its bin/ folder is not the
// user's to write in): each user's working folder is $XDG_DATA_HOME/nirvo (default
// ~/.local/share/nirvo), seeded from the installed share/nirvo/dat, and the sound module is in
// the installation's lib/nirvo.
class ProgramFolders {
public:
    // Where an installation keeps its read-only parts, relative to the executable's folder.
    struct Layout {
        QString moduleDir; // e.g. "../lib/nirvo"
        QString seedDir;   // the shipped dat/, e.g. "../share/nirvo/dat"
    };
    static Layout installedLayout(); // the layout this build installs with

    // Decides the case from what lies beside the executable in `exeDir`.
    static ProgramFolders locate(const QString& exeDir, const QProcessEnvironment& env,
                                 const Layout& layout = installedLayout());

    bool installed() const { return !SeedDir.isEmpty(); }
    // The working folder: dat/ and everything the program writes lives below it. Absolute.
    QString workDir() const { return WorkDir; }
    // The sound module file.
    QString audioModule() const;
    QString keyringModule() const;
    // The shipped dat/ an installed program seeds from; empty for a program folder.
    QString seedDir() const { return SeedDir; }

    // Makes the working folder and, when installed, copies every shipped file the user's dat/
    // lacks, folders included; a file the user already has is never touched. False with the
    // reason when the working folder cannot be made or a file cannot be copied.
    bool prepare(QString* error) const;

private:
    QString WorkDir;
    QString ModuleDir;
    QString SeedDir;
};
