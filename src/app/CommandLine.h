#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the command line asks before any window or device is touched: --help and --version are
// answered and the program ends, an option it does not know ends it with the usage (status 2).
// Qt's own options (-platform, -display, -style, -session ...) are left for QApplication.
struct CommandLineAnswer {
    int exitStatus = 0;
    QString out; // for standard output
    QString err; // for standard error
};

std::optional<CommandLineAnswer> AnswerCommandLine(const QStringList& arguments,
                                                   const QString& version);

QString CommandLineUsage();
