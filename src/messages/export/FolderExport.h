#pragma once

#include "messages/export/ExportNames.h"
#include "messages/store/CallData.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Tags and a file name for one stored message.
struct MessageExportInfo {
    QString name;   // from the phonebook, empty when it has none
    QString number; // the caller's display number
    QString fileName;
};
MessageExportInfo DescribeMessage(const Call_Data_Type& message, const QString& name,
                                  ExportFormat format);
struct ExportTags;
ExportTags TagsFor(const Call_Data_Type& message, const QString& name);

// Saves every message of one folder into a destination folder, plus "index.csv" with one row per
// file. Sound files already there are never replaced: a name that is taken gets "_2", "_3" ...
// The index is the program's own and is written anew each time. A message whose stored sound
// cannot be read is reported and left out; when the destination cannot be written (missing
// rights, full) the export stops and the files it wrote are removed again, so nothing of a failed
// run is left behind.
class FolderExport {
public:
    struct Request {
        QString datDir;      // the program's dat/ folder
        QString folder;      // a folder of the tree: "Inbox", "Inbox/Work", "Calls" ...
        QString destination; // made when missing
        ExportFormat format = ExportFormat::Wav;
        // The phonebook's name for a display number; empty when none.
        std::function<QString(const QString&)> lookup;
    };
    struct Result {
        bool ok = false;     // every message written, and the index
        QStringList written; // file names, in index order
        QStringList errors;  // one line each
    };

    static Result run(const Request& request);

    // The directory of folder `name` below dat/calls/: a path of folder names separated by '/'
    // (letter case free), "Calls" for the root itself, or a single name found anywhere in the
    // tree when only one folder has it. Nothing, with `error` set, when there is no such folder.
    static std::optional<QString> folderDirectory(const QString& datDir, const QString& name,
                                                  QString* error);

    // The messages of a directory, earliest first.
    static QList<Call_Data_Type> messagesIn(const QString& directory);

    // One CSV field, quoted when it holds a comma, a quote or a line break.
    static QString csvField(const QString& text);
};
