/*
 * Decides from the arguments alone whether the program answers and ends or starts normally. Two
 * passes run over the arguments after the program name. The first looks anywhere for --help, -h or
 * --version, so these win even after an unknown option. The second lets Qt's own options through
 * and stops at the first argument that is neither. A null answer means nothing was asked and
 * nothing was wrong, and start-up goes on.
 */
#include "CommandLine.h"

#include <QSet>

namespace {
// Qt's own options that take a value in the next argument, and those that stand alone. Qt takes
// them with one dash or two.
const QSet<QString>& qtOptionsWithValue() {
    // Names are kept without dashes, as withoutDashes gives them, so '-style', '--style' and
    // '--style=fusion' all match 'style'.
    static const QSet<QString> options{
        QStringLiteral("platform"),
        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),
        QStringLiteral("display"),
        QStringLiteral("style"),
        QStringLiteral("stylesheet"),
        QStringLiteral("session"),
        QStringLiteral("name"),
        QStringLiteral("title"),
        QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),
        QStringLiteral("geometry"),
        QStringLiteral("qmljsdebugger"),
    };
    return options;
}

const QSet<QString>& qtOptionsAlone() {
    static const QSet<QString> options{
        QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
        QStringLiteral("dograb"),  QStringLiteral("sync"),
    };
    return options;
}

// Strips at most two leading dashes and anything from the first '=': '--style=fusion' gives
// 'style', '-sync' gives 'sync', and '---x' gives '-x'.
QString withoutDashes(const QString& argument) {
    int dashes = 0;
    while (dashes < 2 && dashes < argument.size() && argument.at(dashes) == QLatin1Char('-'))
        ++dashes;
    QString name = argument.mid(dashes);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    return equals < 0 ? name : name.left(equals);
}
} // namespace

QString CommandLineUsage() {
    return QStringLiteral("Usage: nirvo [OPTION]\n"
                          "Desktop client of the Nirvo voice-message service.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and exit\n"
                          "      --check-line [ENTRY]\n"
                          "                 check what dialling needs and exit\n"
                          "      --export DEST [--folder NAME] [--format wav|flac|ogg|mp3]\n"
                          "                 save a folder's messages (the Inbox unless named)\n"
                          "                 as sound files with index.csv into DEST, and exit\n"
                          "      --list [--folder NAME]\n"
                          "                 list the messages of a folder (the Inbox unless\n"
                          "                 NAME is given) as tab-separated text and exit\n"
                          "\n"
                          "Without an option the program starts in the notification area.\n");
}

std::optional<CommandLineAnswer> AnswerCommandLine(const QStringList& arguments,
                                                   const QString& version) {
    // Index 0 is the program's own name, so both passes start at 1; of the three, the first one
    // found decides the answer.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return CommandLineAnswer{0, CommandLineUsage(), {}};
        if (argument == QLatin1String("--version"))
            return CommandLineAnswer{0, QStringLiteral("nirvo %1\n").arg(version), {}};
    }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const QString name = withoutDashes(argument);
        const bool isOption = argument.startsWith(QLatin1Char('-'));
        // A value option written with '=' carries its value. Otherwise the next argument is its
        // value and is skipped unseen, so in 'nirvo -style fusion' the word 'fusion' is never
        // taken as unexpected.
        if (isOption && qtOptionsWithValue().contains(name)) {
            if (!argument.contains(QLatin1Char('=')))
                ++i; // its value
            continue;
        }
        if (isOption && qtOptionsAlone().contains(name))
            continue;
        // A bare word is accepted only as the value of a Qt option. On its own it ends the program
        // with status 2 and the usage on standard error, like any unknown option.
        const QString what = isOption ? QStringLiteral("unknown option '%1'")
                                      : QStringLiteral("unexpected argument '%1'");
        return CommandLineAnswer{2,
                                 {},
                                 QStringLiteral("nirvo: ") + what.arg(argument) +
                                     QLatin1Char('\n') + CommandLineUsage()};
    }
    return std::nullopt;
}
