/*
 * Exports one folder of stored messages to a destination directory as sound files plus a CSV
 * index. run resolves the folder with folderDirectory and lists its messages with messagesIn. For
 * each message it builds a file name and tags with DescribeMessage and TagsFor, then writes
 * through SoundExport, trying numbered names while the target is taken. Names given in the run are
 * tracked in lower case, and created files are remembered so that a destination or index failure
 * removes them all. A message whose source fails is reported and skipped while the run goes on.
 */
#include "messages/export/FolderExport.h"

#include "core/FileIO.h"
#include "messages/export/SoundExport.h"
#include "messages/store/StorePaths.h"
#include "server/records/PhoneNumber.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {
// Highest suffix tried; after name_9999 a message is reported as having no free name.
constexpr int MaxNumbered = 9999;
const QString IndexName = QStringLiteral("index.csv");
} // namespace

MessageExportInfo DescribeMessage(const Call_Data_Type& message, const QString& name,
                                  ExportFormat format) {
    MessageExportInfo info;
    info.name = name.trimmed();
    info.number = GetDisplayNumber(message.Caller).trimmed();
    info.fileName = ExportNames::fileName(info.name, info.number, message.CallTime, format);
    return info;
}

// The artist falls back from the phonebook name to the display number to "Unknown". The comment
// lists only the parts that are present, joined by "; ", and always ends with the message number.
ExportTags TagsFor(const Call_Data_Type& message, const QString& name) {
    const QString number = GetDisplayNumber(message.Caller).trimmed();
    const QString who = name.trimmed();
    ExportTags tags;
    tags.artist = !who.isEmpty() ? who : !number.isEmpty() ? number : QStringLiteral("Unknown");
    tags.title = QStringLiteral("Voice message from ") + tags.artist;
    tags.date = ExportNames::dateText(message.CallTime);
    QStringList comment;
    if (!number.isEmpty())
        comment << QStringLiteral("Caller: ") + number;
    if (!who.isEmpty())
        comment << QStringLiteral("Name: ") + who;
    if (!tags.date.isEmpty())
        comment << QStringLiteral("Date: ") + tags.date;
    comment << QStringLiteral("Message: %1").arg(message.MsgNumber);
    tags.comment = comment.join(QStringLiteral("; "));
    return tags;
}

// Text without a comma, quote, CR or LF is returned as it is. Otherwise quotes are doubled and the
// field is wrapped: a,"b" becomes "a,""b""".
QString FolderExport::csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Backslashes count as separators, empty parts are ignored and a leading "Calls" is dropped, so
// "Calls", "/" and "" all mean the root. A part that fails isSafeFileName is reported as no such
// folder. The exact path is tried first, and only a single-part name that is not found there is
// searched for through the whole tree.
std::optional<QString> FolderExport::folderDirectory(const QString& datDir, const QString& name,
                                                     QString* error) {
    const QString calls = StorePaths::CallsDir(datDir);
    QString path = name.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() &&
        parts.first().compare(QStringLiteral("Calls"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    for (const QString& part : std::as_const(parts)) {
        if (!FileIO::isSafeFileName(part)) {
            *error = QStringLiteral("there is no folder '%1'").arg(name);
            return std::nullopt;
        }
    }
    const QString direct = StorePaths::ResolveDir(calls + parts.join(QLatin1Char('/')));
    if (QFileInfo(direct).isDir())
        return direct;
    if (parts.size() == 1) {
        // A single name stands for the one folder of that name anywhere below Calls.
        QStringList found;
        // The search is recursive and ignores case. With two or more matches the name is
        // ambiguous, and the error lists their paths relative to Calls, sorted.
        QDirIterator it(calls, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString dir = it.next();
            if (QFileInfo(dir).fileName().compare(parts.first(), Qt::CaseInsensitive) == 0)
                found << dir;
        }
        if (found.size() == 1)
            return StorePaths::WithSlash(found.first());
        if (found.size() > 1) {
            QStringList shown;
            for (const QString& dir : std::as_const(found))
                shown << QDir(calls).relativeFilePath(dir);
            shown.sort();
            *error = QStringLiteral("more than one folder is named '%1' (%2); give its path")
                         .arg(name, shown.join(QStringLiteral(", ")));
            return std::nullopt;
        }
    }
    *error = QStringLiteral("there is no folder '%1'").arg(name);
    return std::nullopt;
}

// Each readable info file matching *.cx? gives one message, with the last four characters of its
// file name as the extension; unreadable ones are skipped. Messages sort by call time, and equal
// times sort by message number.
QList<Call_Data_Type> FolderExport::messagesIn(const QString& directory) {
    QList<Call_Data_Type> messages;
    QDir dir(directory);
    dir.setNameFilters({QStringLiteral("*.cx?")});
    dir.setFilter(QDir::Files);
    for (const QString& file : dir.entryList()) {
        const std::optional<Call_Info_Type> info = ReadInfoFile(dir.filePath(file));
        if (!info)
            continue;
        messages.append(Call_Data_Type(info->MsgNumber, file.right(4),
                                       StorePaths::WithSlash(directory), info->CallTime,
                                       info->Caller));
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Call_Data_Type& a, const Call_Data_Type& b) {
                         if (a.CallTime != b.CallTime)
                             return a.CallTime < b.CallTime;
                         return a.MsgNumber < b.MsgNumber;
                     });
    return messages;
}

FolderExport::Result FolderExport::run(const Request& request) {
    Result result;
    QString error;
    const std::optional<QString> folder = folderDirectory(request.datDir, request.folder, &error);
    if (!folder) {
        result.errors << error;
        return result;
    }
    // An existing destination that is not a directory fails before anything is created. mkpath
    // also succeeds when the directory already exists.
    const QFileInfo destInfo(request.destination);
    if (destInfo.exists() && !destInfo.isDir()) {
        result.errors << QStringLiteral("%1 is not a folder").arg(request.destination);
        return result;
    }
    if (!QDir().mkpath(request.destination)) {
        result.errors << QStringLiteral("cannot make the folder %1").arg(request.destination);
        return result;
    }
    const QDir dest(request.destination);

    // The header's column order must match the row built for each written file below.
    QStringList rows{QStringLiteral("file,message,date,caller,name,seconds,unread")};
    QStringList created; // paths, removed again when the run fails
    QSet<QString> taken;
    bool fatal = false;
    for (const Call_Data_Type& message : messagesIn(*folder)) {
        const QString name =
            request.lookup ? request.lookup(GetDisplayNumber(message.Caller)) : QString();
        const MessageExportInfo info = DescribeMessage(message, name, request.format);
        const ExportTags tags = TagsFor(message, name);
        SoundExport::Result written;
        // Starts as Exists, so a message whose every candidate name was already given in this run
        // ends with no free name.
        written.outcome = SoundExport::Outcome::Exists;
        QString fileName = info.fileName;
        // Tries the plain name first, then _2 up to _9999. Only the Exists outcome moves on to the
        // next number; a write, a source failure or a destination failure ends the search.
        for (int n = 2; n <= MaxNumbered + 1; ++n) {
            // Names this run already gave count as taken even on a file system that ignores case.
            if (!taken.contains(fileName.toLower())) {
                written = SoundExport::write(message.GetWavPath(), dest.filePath(fileName),
                                             request.format, tags);
                if (written.outcome != SoundExport::Outcome::Exists)
                    break;
            }
            fileName = ExportNames::numbered(info.fileName, n);
        }
        // The seconds column comes from the write's result with two decimals, and unread is 1 or
        // 0.
        if (written.outcome == SoundExport::Outcome::Written) {
            taken.insert(fileName.toLower());
            created << dest.filePath(fileName);
            result.written << fileName;
            rows << QStringList{csvField(fileName),
                                QString::number(message.MsgNumber),
                                ExportNames::dateText(message.CallTime),
                                csvField(info.number),
                                csvField(info.name),
                                QString::number(written.seconds(), 'f', 2),
                                message.IsUnread() ? QStringLiteral("1") : QStringLiteral("0")}
                        .join(QLatin1Char(','));
            continue;
        }
        // Every message that is not written adds an error. Only DestinationFailed stops the whole
        // run; a source failure skips just that message.
        if (written.error.isEmpty())
            written.error = QStringLiteral("no free name for %1").arg(info.fileName);
        result.errors << written.error;
        if (written.outcome == SoundExport::Outcome::DestinationFailed) {
            fatal = true;
            break;
        }
    }
    // The index replaces any earlier one and is written only when no destination failure happened.
    // Failing to write it counts as fatal too.
    if (!fatal) {
        QString indexError;
        if (!SoundExport::writeWhole(
                dest.filePath(IndexName),
                (rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(),
                &indexError)) {
            result.errors << indexError;
            fatal = true;
        }
    }
    // On a fatal failure every file of this run is removed and written is cleared, so the result
    // lists nothing, and ok stays false.
    if (fatal) {
        for (const QString& path : std::as_const(created))
            QFile::remove(path);
        result.written.clear();
        return result;
    }
    // ok is true only when there are no errors at all, including messages that were skipped.
    result.ok = result.errors.isEmpty();
    return result;
}
