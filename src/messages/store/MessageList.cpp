/*
 * Builds the table model for the message view. A load lists the folder once, reads each info file
 * into a record the row owns, adds the caller's name, the sound length and any speech mark, and
 * then sorts the rows. A single added message is placed with upper_bound using the same ordering,
 * so the rows stay sorted between loads. Move, purge and mark actions change files on disk and
 * then remove or refresh only their own rows, which are found by info path through rowOf. Search
 * text and date text are built the first time they are needed and then cached.
 */
#include "messages/store/MessageList.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "messages/store/SpeechMark.h"
#include "messages/store/StorePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {
const QString WavExtension = QStringLiteral(".wav");
const QString VoxExtension = QStringLiteral(".vox");
// The converter's output: a 44-byte header, then 16-bit samples at 6000 a second; a VOX file
// holds two samples a byte.
constexpr qint64 WavHeaderBytes = 44;
// 6000 samples a second at 2 bytes each gives 12000 bytes a second, so a wave file of 120044 bytes
// lasts (120044 - 44) / 12000 = 10 seconds.
constexpr double WavBytesPerSecond = 12000;
// Two samples a byte at 6000 samples a second gives 3000 bytes a second, so a VOX file of 30000
// bytes lasts 10 seconds.
constexpr double VoxBytesPerSecond = 3000;
} // namespace

// Holds the names exactly as the directory listing gives them, so a lookup of stem + extension
// finds a file only when its letter case matches.
struct MessageList::FolderFiles {
    QSet<QString> names;
};

// Nothing is read here; the list and Folder stay empty until LoadMessageList is called with a
// folder. When Lookup is empty, every name stays empty.
MessageList::MessageList(QString datDir, AppMessenger& messenger, NameLookup lookup,
                         QObject* parent)
    : QAbstractTableModel(parent), DatDir(std::move(datDir)), Messenger(messenger),
      Lookup(std::move(lookup)) {}

MessageList::~MessageList() = default;

QString MessageList::DragMimeType() {
    return QStringLiteral("application/x-nirvo-messages");
}

// The comparison ignores case, so "phone number" gives Phone. An unknown or empty caption falls
// through to Name.
MessageSort MessageList::SortForCaption(const QString& caption) {
    if (caption.compare(QStringLiteral("Date"), Qt::CaseInsensitive) == 0)
        return MessageSort::Time;
    if (caption.compare(QStringLiteral("Phone Number"), Qt::CaseInsensitive) == 0)
        return MessageSort::Phone;
    if (caption.compare(QStringLiteral("Length"), Qt::CaseInsensitive) == 0)
        return MessageSort::Length;
    return MessageSort::Name;
}

// When files is null, as it is for a single added message, every extension counts as possibly
// present and the disk is asked directly.
void MessageList::describeSound(Item& item, const FolderFiles* files) const {
    // A folder being loaded was listed once, so only the files that exist are looked at.
    const QString base = item.Record->GetBasePath();
    const QString stem = MessageFileName(item.Record->MsgNumber);
    auto has = [&](const QString& extension) {
        // Always true when files is null.
        return !files || files->names.contains(stem + extension);
    };
    // The header is subtracted and the result clamped at zero, so a file shorter than its header
    // counts as 0 seconds rather than a negative length.
    if (has(WavExtension)) {
        const QFileInfo wav(base + WavExtension);
        if (wav.exists())
            item.Seconds =
                double(std::max<qint64>(0, wav.size() - WavHeaderBytes)) / WavBytesPerSecond;
    }
    // The VOX file is consulted only when no wave length was found, so a message with both files
    // takes its length from the wave.
    if (item.Seconds < 0 && has(VoxExtension)) {
        const QFileInfo vox(base + VoxExtension);
        if (vox.exists())
            item.Seconds = double(vox.size()) / VoxBytesPerSecond;
    }
    if (has(NoSpeechExtension)) {
        const std::optional<QString> heard = SpeechMark::read(base);
        // read returns a value whenever the mark file exists, with empty text when the file cannot
        // be read. So NoSpeech follows whether the file is there, and Heard holds its cleaned
        // text.
        item.NoSpeech = heard.has_value();
        item.Heard = heard.value_or(QString());
    }
}

int MessageList::CountUnread(const QString& folderDir) {
    int unread = 0;
    // Subfolders are not entered. The suffix test ignores case, and hidden and system files are
    // counted too.
    QDirIterator it(StorePaths::ResolveDir(folderDir), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(UnreadExtension, Qt::CaseInsensitive))
            ++unread;
    }
    return unread;
}

// The length is rounded to whole seconds before it is split: 125.6 becomes 126 and shows as
// "2:06", while 59.5 rounds to 60 and shows as "1:00". A negative, NaN or infinite value gives an
// empty string, which matches the -1 stored for an unknown length.
QString MessageList::lengthText(double seconds) {
    if (seconds < 0 || !std::isfinite(seconds))
        return QString();
    const qint64 whole = std::llround(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Search is built once per item, and isNull tells an item that was never built from one that was.
// The caller passes the needle already in lower case.
bool MessageList::matches(int row, const QString& text) const {
    const Item& item = Items[size_t(row)];
    if (item.Search.isNull()) {
        // Without a wall-clock time, both date lines stay empty, so the row can match only by its
        // number or name.
        const auto wall = CallTime::toWallClock(item.Record->CallTime);
        QString shown;
        QString iso;
        if (wall) {
            // Formatting a date the locale's way is the slow part: once per day, not per message.
            const qint64 day = wall->first.toJulianDay();
            auto it = SearchDates.constFind(day);
            if (it == SearchDates.constEnd())
                it = SearchDates.insert(day,
                                        Dates.format(std::floor(item.Record->CallTime)).toLower());
            shown = *it;
            iso = wall->first.toString(Qt::ISODate) + QLatin1Char(' ') +
                  wall->second.toString(QStringLiteral("HH:mm"));
        }
        // One line per field, so that a search never matches across two of them.
        item.Search = item.Number.toLower() + QLatin1Char('\n') + item.Name.toLower() +
                      QLatin1Char('\n') + shown + QLatin1Char('\n') + iso;
    }
    return item.Search.contains(text);
}

// cachedName is true during a load, where NameCache (cleared at each load) answers repeated
// numbers. A single added message always calls Lookup afresh.
MessageList::Item MessageList::makeItem(const Call_Info_Type& info, const QString& extension,
                                        const QString& folder, bool cachedName,
                                        const FolderFiles* files) {
    Item item;
    item.Record = std::make_unique<Call_Data_Type>(info.MsgNumber, extension, folder, info.CallTime,
                                                   info.Caller);
    item.Number = GetDisplayNumber(info.Caller);
    if (Lookup) {
        if (!cachedName) {
            item.Name = Lookup(item.Number);
        } else {
            auto it = NameCache.constFind(item.Number);
            if (it == NameCache.constEnd())
                it = NameCache.insert(item.Number, Lookup(item.Number));
            item.Name = *it;
        }
    }
    describeSound(item, files);
    return item;
}

// Equal keys return false, so stable_sort keeps equal rows in listing order and upper_bound puts a
// new row after its equals. Under Length, an unknown length (-1) sorts first.
bool MessageList::before(const Item& a, const Item& b) const {
    switch (Sort) {
    case MessageSort::Time: {
        // NaN sorts first, so the order stays a strict weak ordering for damaged files.
        const double x = a.Record->CallTime;
        const double y = b.Record->CallTime;
        // A NaN before 5 gives true, 5 before a NaN gives false, and two NaNs give false, so two
        // NaNs count as equal.
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) && !std::isnan(y);
        return x < y;
    }
    case MessageSort::Phone:
        // Compares UTF-16 code units, not by locale, so upper-case letters come before lower-case
        // ones.
        return a.Number.compare(b.Number, Qt::CaseSensitive) < 0;
    case MessageSort::Name:
        return a.Name.compare(b.Name, Qt::CaseSensitive) < 0;
    case MessageSort::Length:
        return a.Seconds < b.Seconds;
    }
    return false;
}

void MessageList::LoadMessageList(const QString& folderDir) {
    // The reset brackets the clearing, so attached views and the filter drop their indexes before
    // the items are freed.
    beginResetModel();
    Items.clear();
    NameCache.clear();
    Folder = StorePaths::ResolveDir(folderDir);
    const QDir dir(Folder);
    // One listing for the info files and the files beside them.
    const QStringList all = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList infos;
    FolderFiles others;
    others.names.reserve(all.size());
    for (const QString& file : all) {
        // For example "0012.cxn" and "0012.CXR" become info files, while "0012.wav" and "a.cx" go
        // to others.
        const qsizetype n = file.size();
        // "*.cx?" in any letter case, as the folder's own name filter would match.
        if (n >= 4 && file.at(n - 4) == QLatin1Char('.') &&
            file.at(n - 3).toLower() == QLatin1Char('c') &&
            file.at(n - 2).toLower() == QLatin1Char('x'))
            infos.append(file);
        else
            others.names.insert(file);
    }
    Items.reserve(size_t(infos.size()));
    for (const QString& file : infos) {
        const std::optional<Call_Info_Type> info = ReadInfoFile(Folder + file);
        if (!info) {
            WriteLog(QStringLiteral("Could not read message file ") + Folder + file);
            continue;
        }
        // file.right(4) passes the extension with its dot, for example ".cxn".
        Items.push_back(makeItem(*info, file.right(4), Folder, true, &others));
    }
    // The listing was taken with NoSort, so rows with equal keys keep the file system's order.
    std::stable_sort(Items.begin(), Items.end(),
                     [this](const Item& a, const Item& b) { return before(a, b); });
    endResetModel();
}

void MessageList::LoadMessageList() {
    // Does nothing while no folder has been loaded.
    if (!Folder.isEmpty())
        LoadMessageList(Folder);
}

const Call_Data_Type& MessageList::AddMessageItem(const Call_Info_Type& info,
                                                  const QString& extension, const QString& folder) {
    Item item = makeItem(info, extension, StorePaths::WithSlash(folder), false);
    // The old row is removed before the position is searched, so the upper_bound result stays
    // valid for the insert.
    const int existing = rowOf(item.Record->GetInfoPath());
    if (existing >= 0)
        removeRow(existing);
    auto pos = std::upper_bound(Items.begin(), Items.end(), item,
                                [this](const Item& a, const Item& b) { return before(a, b); });
    const int row = int(pos - Items.begin());
    beginInsertRows({}, row, row);
    Items.insert(pos, std::move(item));
    endInsertRows();
    // The record lives on the heap behind a unique_ptr, so this reference stays valid when the
    // vector reallocates, but not once the row is removed.
    return *Items[size_t(row)].Record;
}

QString MessageList::dateText(int row) const {
    return Dates.format(Items[size_t(row)].Record->CallTime);
}

// A linear scan with an exact, case-sensitive path comparison. Each call costs O(n), so the loops
// that call it once per message cost O(n·m).
int MessageList::rowOf(const QString& infoPath) const {
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].Record->GetInfoPath() == infoPath)
            return int(i);
    }
    return -1;
}

void MessageList::removeRow(int row) {
    beginRemoveRows({}, row, row);
    Items.erase(Items.begin() + row);
    endRemoveRows();
}

// Sorting in descending order before unique is needed because unique drops only adjacent
// duplicates: {3,1,3,7} becomes {7,3,1}.
QList<int> MessageList::descending(QList<int> rows) {
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void MessageList::DeleteSelectedMessages(QList<int> rows, const QString& shownFolderName) {
    if (rows.isEmpty())
        return;
    // The records are copied before the question is shown, and the list is reloaded afterwards
    // whatever the answer.
    const QList<Call_Data_Type> chosen = recordsAt(rows);
    const QString question =
        rows.size() == 1 ? QStringLiteral("Are you sure you want to delete this message?")
                         : QStringLiteral("Are you sure you want to delete these messages?");
    if (shownFolderName.compare(QStringLiteral("deleted items"), Qt::CaseInsensitive) != 0) {
        MoveMessages(chosen, StorePaths::DeletedItemsDir(DatDir));
    } else if (Messenger.ShowAppMessage(QStringLiteral("Delete confirmation"), question, mkQuestion,
                                        mbOKCancel) == mrOK) {
        PurgeMessages(chosen);
    }
    LoadMessageList();
}

// Rows out of range are skipped: with four rows, {5,2,-1} yields only the record of row 2. Each
// record is copied by value.
QList<Call_Data_Type> MessageList::recordsAt(const QList<int>& rows) const {
    QList<Call_Data_Type> chosen;
    for (int row : descending(rows))
        if (row >= 0 && row < count())
            chosen.append(record(row));
    return chosen;
}

void MessageList::PurgeSelectedMessages(QList<int> rows) {
    PurgeMessages(recordsAt(rows));
}

void MessageList::PurgeMessages(const QList<Call_Data_Type>& messages) {
    for (const Call_Data_Type& rec : messages) {
        QFile::remove(rec.GetInfoPath());
        QFile::remove(rec.GetWavPath());
        SpeechMark::remove(rec.GetBasePath());
        // The row is looked up again for each message because every removal shifts the rows after
        // it. Rows are dropped whether or not the file removals succeeded.
        const int row = rowOf(rec.GetInfoPath());
        if (row >= 0)
            removeRow(row);
    }
}

int MessageList::MoveSelectedMessages(QList<int> rows, const QString& target) {
    return MoveMessages(recordsAt(rows), target);
}

int MessageList::MoveMessages(const QList<Call_Data_Type>& messages, const QString& target) {
    // Messages already in the target folder are skipped and are not counted as moved.
    const QString to = StorePaths::ResolveDir(target);
    int moved = 0;
    for (const Call_Data_Type& rec : messages) {
        if (StorePaths::SameDirectory(rec.Folder, to))
            continue;
        // The sound travels with the info file. A message whose sound was never written still
        // moves; if its info file cannot follow, the sound goes back, so the pair stays together.
        const bool hasWav = QFileInfo::exists(rec.GetWavPath());
        // Is true at once when there is no wave file, so only the info file has to move.
        bool ok = !hasWav || QFile::rename(rec.GetWavPath(), to + rec.GetWavName());
        if (ok && !QFile::rename(rec.GetInfoPath(), to + rec.GetInfoName())) {
            if (hasWav)
                QFile::rename(to + rec.GetWavName(), rec.GetWavPath());
            ok = false;
        }
        if (!ok) {
            WriteLog(QStringLiteral("Could not move message ") + rec.GetInfoPath() +
                     QStringLiteral(" to ") + to);
            continue;
        }
        // The speech mark follows; one left at the target by a message gone from there must not
        // mark this one.
        const QString markTo = to + MessageFileName(rec.MsgNumber);
        if (QFileInfo::exists(SpeechMark::path(rec.GetBasePath()))) {
            // QFile::rename does not overwrite, so a stale mark at the target is removed first.
            QFile::remove(SpeechMark::path(markTo));
            if (!QFile::rename(SpeechMark::path(rec.GetBasePath()), SpeechMark::path(markTo)))
                WriteLog(QStringLiteral("Could not move ") + SpeechMark::path(rec.GetBasePath()));
        } else {
            // Without a mark here, any mark already at the target is removed so that it cannot
            // apply to the message arriving.
            SpeechMark::remove(markTo);
        }
        // Counted as moved even if the speech mark could not follow.
        ++moved;
        const int row = rowOf(rec.GetInfoPath());
        if (row >= 0)
            removeRow(row);
    }
    return moved;
}

bool MessageList::MarkRead(const Call_Data_Type& record) {
    const int row = rowOf(record.GetInfoPath());
    bool changed = false;
    if (row >= 0) {
        // ::MarkRead is the free function, not this member. The listed row's own record is
        // changed, so its displayed state is updated. An unlisted message is marked on a copy,
        // which changes only the disk.
        changed = ::MarkRead(*Items[size_t(row)].Record);
        if (changed)
            Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    } else {
        Call_Data_Type copy = record;
        changed = ::MarkRead(copy);
    }
    if (changed)
        Q_EMIT messageMarkedRead();
    return changed;
}

bool MessageList::MarkUnread(const Call_Data_Type& record) {
    const int row = rowOf(record.GetInfoPath());
    bool changed = false;
    if (row >= 0) {
        // Works like MarkRead, with the unread state and its own signal.
        changed = ::MarkUnread(*Items[size_t(row)].Record);
        if (changed)
            Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    } else {
        Call_Data_Type copy = record;
        changed = ::MarkUnread(copy);
    }
    if (changed)
        Q_EMIT messageMarkedUnread();
    return changed;
}

int MessageList::MarkSpeech(const QList<Call_Data_Type>& messages) {
    int marked = 0;
    for (const Call_Data_Type& rec : messages) {
        const bool had = QFileInfo::exists(SpeechMark::path(rec.GetBasePath()));
        // remove also succeeds when there was no mark; had then adds 0 to the count.
        if (!SpeechMark::remove(rec.GetBasePath())) {
            WriteLog(QStringLiteral("Cannot remove ") + SpeechMark::path(rec.GetBasePath()));
            continue;
        }
        marked += had;
        const int row = rowOf(rec.GetInfoPath());
        // Only a row that was showing no speech is refreshed.
        if (row >= 0 && Items[size_t(row)].NoSpeech) {
            Items[size_t(row)].NoSpeech = false;
            Items[size_t(row)].Heard.clear();
            Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    }
    return marked;
}

int MessageList::rowCount(const QModelIndex& parent) const {
    // The table is flat: any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

int MessageList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MessageList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const Item& item = Items[size_t(index.row())];
    // The custom roles are answered for every column. The tooltip applies only to no-speech rows,
    // and the right alignment only to the Length column.
    if (role == UnreadRole)
        return item.Record->IsUnread();
    if (role == NoSpeechRole)
        return item.NoSpeech;
    if (role == Qt::ToolTipRole && item.NoSpeech)
        return item.Heard.isEmpty() ? QStringLiteral("No speech")
                                    : QStringLiteral("No speech: ") + item.Heard;
    if (role == Qt::TextAlignmentRole && index.column() == LengthColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case DateColumn:
        return dateText(index.row());
    case NumberColumn:
        return item.Number;
    case NameColumn:
        return item.Name;
    case LengthColumn:
        // For example, 125.6 seconds with a speech mark shows "2:06 no speech", and an unknown
        // length with a mark shows " no speech".
        return item.NoSpeech ? lengthText(item.Seconds) + QStringLiteral(" no speech")
                             : lengthText(item.Seconds);
    default:
        return {};
    }
}

// The captions are the strings SortForCaption expects.
QVariant MessageList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DateColumn:
        return QStringLiteral("Date");
    case NumberColumn:
        return QStringLiteral("Phone Number");
    case NameColumn:
        return QStringLiteral("Name");
    case LengthColumn:
        return QStringLiteral("Length");
    default:
        return {};
    }
}

Qt::ItemFlags MessageList::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList MessageList::mimeTypes() const {
    return {DragMimeType()};
}

// Only column-0 indexes are counted, so a selected row appears once: rows 2 and 5 give "2 5 ". As
// usual in Qt, the drag takes ownership of the returned object.
QMimeData* MessageList::mimeData(const QModelIndexList& indexes) const {
    // The drop acts on the list's selection, so the payload only marks the drag as ours.
    auto* mime = new QMimeData;
    QByteArray rows;
    for (const QModelIndex& index : indexes) {
        if (index.column() == 0)
            rows += QByteArray::number(index.row()) + ' ';
    }
    mime->setData(DragMimeType(), rows);
    return mime;
}
