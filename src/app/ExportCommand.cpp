/*
 * Turns the words after --export into a folder export request, checks the request and the message
 * store, runs the export and reports into the two strings passed in. Options are read through
 * optionValue, which takes both the '=' form and the separate-word form. The phonebook is opened
 * only after the command line and the calls folder have passed, and ErrorTextMessenger sends its
 * boxes into the error text.
 */
#include "ExportCommand.h"

#include "core/AppMessage.h"
#include "messages/export/FolderExport.h"
#include "phonebook/store/PhonebookStore.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The phonebook's boxes have nobody to answer them here; what they say goes to standard error.
class ErrorTextMessenger : public AppMessenger {
public:
    explicit ErrorTextMessenger(QString& err) : Err(err) {}
    // Each box the phonebook would show becomes one 'nirvo: caption: text' line, and every box is
    // answered with mrCancel, since nobody is there to choose.
    int ShowAppMessage(const QString& caption, const QString& text, MsgKind, MsgButtons,
                       int) override {
        Err += QStringLiteral("nirvo: %1: %2\n").arg(caption, text);
        return mrCancel;
    }

private:
    QString& Err;
};

// The value of `--name VALUE` or `--name=VALUE` at `i`, which moves past it.
std::optional<QString> optionValue(const QStringList& arguments, qsizetype& i,
                                   const QString& name) {
    // '--folder=Work' gives 'Work'; '--folder Work' gives 'Work' and leaves i on it. '--folder' as
    // the last word, or a longer word such as '--folderX', gives no value.
    const QString& argument = arguments.at(i);
    if (argument.startsWith(name + QLatin1Char('=')))
        return argument.mid(name.size() + 1);
    if (argument == name && i + 1 < arguments.size())
        return arguments.at(++i);
    return std::nullopt;
}
} // namespace

QString ExportUsage() {
    return QStringLiteral(
        "Usage: nirvo --export DEST [--folder NAME] [--format wav|flac|ogg|mp3]\n"
        "Saves every message of a folder (the Inbox unless named) into DEST as sound files,\n"
        "with index.csv listing them.\n");
}

int RunExportCommand(const QStringList& arguments, const QString& datDir, QString& out,
                     QString& err) {
    FolderExport::Request request;
    request.datDir = datDir;
    request.folder = QStringLiteral("Inbox");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Any word beginning with '--folder' lands here, so '--folderX' is reported as a missing
        // folder name. A later --folder replaces an earlier one.
        if (argument.startsWith(QStringLiteral("--folder"))) {
            const std::optional<QString> value =
                optionValue(arguments, i, QStringLiteral("--folder"));
            if (!value || value->trimmed().isEmpty()) {
                err = QStringLiteral("nirvo: --folder needs a folder name\n") + ExportUsage();
                return 2;
            }
            request.folder = *value;
        } else if (argument.startsWith(QStringLiteral("--format"))) {
            const std::optional<QString> value =
                optionValue(arguments, i, QStringLiteral("--format"));
            // With no value the format is missing too, and the message shows it as an empty name.
            const std::optional<ExportFormat> format =
                value ? ExportNames::formatNamed(*value) : std::nullopt;
            if (!format) {
                err = QStringLiteral("nirvo: unknown format '%1' (wav, flac, ogg or mp3)\n")
                          .arg(value.value_or(QString())) +
                      ExportUsage();
                return 2;
            }
            request.format = *format;
        } else if (argument.startsWith(QLatin1Char('-')) || !request.destination.isEmpty()) {
            err = QStringLiteral("nirvo: unexpected argument '%1'\n").arg(argument) + ExportUsage();
            return 2;
        } else {
            request.destination = argument;
        }
    }
    if (request.destination.isEmpty()) {
        err = QStringLiteral("nirvo: --export needs a destination folder\n") + ExportUsage();
        return 2;
    }
    // Without dat/calls there is nothing to export. This gives status 1, not 2, because the
    // command line itself was right.
    if (!QFileInfo(datDir + QStringLiteral("/calls")).isDir()) {
        err = QStringLiteral("nirvo: there are no messages: %1 does not exist\n")
                  .arg(QDir(datDir).absoluteFilePath(QStringLiteral("calls")));
        return 1;
    }
    ErrorTextMessenger messenger(err);
    PhonebookStore phonebook(datDir + QStringLiteral("/phonebook"), messenger);
    request.lookup = phonebook.lookupFunction();

    const FolderExport::Result result = FolderExport::run(request);
    for (const QString& line : result.errors)
        err += QStringLiteral("nirvo: ") + line + QLatin1Char('\n');
    // The export's own errors are listed first. The closing line then says whether nothing or only
    // part was written, e.g. '3 of the messages were exported, the rest not' when three files were
    // written.
    if (!result.ok) {
        if (result.written.isEmpty())
            err += QStringLiteral("nirvo: nothing was exported\n");
        else
            err += QStringLiteral("nirvo: %1 of the messages were exported, the rest not\n")
                       .arg(result.written.size());
        return 1;
    }
    out = QStringLiteral("%1 message(s) of %2 saved in %3 (with index.csv)\n")
              .arg(result.written.size())
              .arg(request.folder, QDir(request.destination).absolutePath());
    return 0;
}
