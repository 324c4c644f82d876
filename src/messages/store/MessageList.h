#pragma once

#include "messages/store/CallData.h"
#include "messages/store/CallTime.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

class AppMessenger;

// The caller's name for a display number, empty when the phonebook has no entry for it.
using NameLookup = std::function<QString(const QString& displayNumber)>;

enum class MessageSort { Time, Phone, Name, Length };

// The message list of the shown folder: one row per info file, columns "Date", "Phone Number",
// "Name" and "Length", kept in the order of the current sort. Rows own their Call_Data_Type
// records. Each row also knows its sound's length and whether a speech mark says it holds no
// speech.
class MessageList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        DateColumn = 0,
        NumberColumn = 1,
        NameColumn = 2,
        LengthColumn = 3,
        ColumnCount = 4
    };
    enum Role { UnreadRole = Qt::UserRole + 1, NoSpeechRole };

    MessageList(QString datDir, AppMessenger& messenger, NameLookup lookup,
                QObject* parent = nullptr);
    ~MessageList() override;

    // Rebuilds the list from the info files (*.cx?) lying directly in `folderDir`, a directory
    // path whose letter case need not match the disk. Unreadable files are skipped and logged.
    void LoadMessageList(const QString& folderDir);
    // Rebuilds the list from the folder shown last.
    void LoadMessageList();
    QString currentFolder() const { return Folder; }

    // Adds one message, placed by the current sort; a row for the same info file is replaced.
    const Call_Data_Type& AddMessageItem(const Call_Info_Type& info, const QString& extension,
                                         const QString& folder);

    int count() const { return int(Items.size()); }
    const Call_Data_Type& record(int row) const { return *Items[size_t(row)].Record; }
    QString displayNumber(int row) const { return Items[size_t(row)].Number; }
    QString name(int row) const { return Items[size_t(row)].Name; }
    QString dateText(int row) const;
    // Length of the message's sound in seconds (from its wave file, or its VOX file while it has
    // none); negative when it has neither.
    double seconds(int row) const { return Items[size_t(row)].Seconds; }
    // Unread messages (info files ".cxn") lying directly in `folderDir`.
    static int CountUnread(const QString& folderDir);
    // m:ss, empty when the length is not known.
    static QString lengthText(double seconds);
    // Whether a speech mark says the message holds no speech, and what was heard instead.
    bool noSpeech(int row) const { return Items[size_t(row)].NoSpeech; }
    QString heard(int row) const { return Items[size_t(row)].Heard; }
    // True when `text` (lower case) is part of the row's number, name or date (as shown, or as
    // yyyy-MM-dd HH:mm).
    bool matches(int row, const QString& text) const;
    // Row of the message whose info file is `infoPath`, or -1.
    int rowOf(const QString& infoPath) const;

    MessageSort sortOrder() const { return Sort; }
    // Takes effect at the next load.
    void setSortOrder(MessageSort sort) { Sort = sort; }
    // "Date" sorts by time, "Phone Number" by number, any other caption by name.
    static MessageSort SortForCaption(const QString& caption);

    // Deleting outside "Deleted Items" moves the messages there; inside it asks and purges.
    // The list is then reloaded. `shownFolderName` is the text of the selected folder.
    void DeleteSelectedMessages(QList<int> rows, const QString& shownFolderName);
    // Deletes the messages' info and sound files for good; failures are ignored.
    void PurgeSelectedMessages(QList<int> rows);
    // Moves the messages' sound and info files into `target` (a folder path ending with '/').
    // Rows that moved to another folder leave the list; a message whose files cannot be moved
    // stays where it was, listed. Returns the number of messages moved.
    int MoveSelectedMessages(QList<int> rows, const QString& target);

    // The messages at these rows, by identity: a command that asks the user before it acts takes
    // them first, since the list may be reloaded with other messages while the question is open
    // (a message arriving selects the Inbox).
    QList<Call_Data_Type> recordsAt(const QList<int>& rows) const;
    // The same actions on messages taken earlier; whatever the list shows now is left alone,
    // apart from the rows of these very messages.
    void PurgeMessages(const QList<Call_Data_Type>& messages);
    int MoveMessages(const QList<Call_Data_Type>& messages, const QString& target);
    // Marks the message with this record's info file read, in the list and on disk. True when it
    // was unread; messageMarkedRead() then follows.
    bool MarkRead(const Call_Data_Type& record);
    // The way back: the message shows as unread again, and messageMarkedUnread() follows.
    bool MarkUnread(const Call_Data_Type& record);
    // Marks these messages as holding speech after all: their speech marks go. Returns the
    // number of messages that had one.
    int MarkSpeech(const QList<Call_Data_Type>& messages);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    static QString DragMimeType();

Q_SIGNALS:
    void messageMarkedRead();
    void messageMarkedUnread();

private:
    struct Item {
        std::unique_ptr<Call_Data_Type> Record;
        QString Number;
        QString Name;
        double Seconds = -1;
        bool NoSpeech = false;
        QString Heard;
        mutable QString Search; // made at the first search: lower-case number, name and dates
    };
    // The other files of the folder being loaded, by name (sounds, speech marks).
    struct FolderFiles;
    Item makeItem(const Call_Info_Type& info, const QString& extension, const QString& folder,
                  bool cachedName, const FolderFiles* files = nullptr);
    void describeSound(Item& item, const FolderFiles* files) const;
    bool before(const Item& a, const Item& b) const;
    void removeRow(int row);
    static QList<int> descending(QList<int> rows);

    QString DatDir;
    AppMessenger& Messenger;
    NameLookup Lookup;
    MessageSort Sort = MessageSort::Time;
    QString Folder;
    std::vector<Item> Items;
    QHash<QString, QString> NameCache; // per load: each distinct number is looked up once
    CallTime::Formatter Dates;
    mutable QHash<qint64, QString> SearchDates; // per day: the date as shown, lower case
};
