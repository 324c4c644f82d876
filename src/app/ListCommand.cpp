/*
 * Lists one message folder as tab-separated rows for the --list command. run reads the folder
 * option and finds that folder in the tree from treeview.txt, or in the default tree. It then
 * loads the folder's messages with names from the phonebook and writes a header from columns,
 * followed by one row per message in the same column order. ErrorMessenger gathers the boxes the
 * store or phonebook would show, and run returns them as the error text.
 */
#include "ListCommand.h"

#include "core/AppMessage.h"
#include "core/FileIO.h"
#include "messages/store/CallTime.h"
#include "messages/store/FolderTree.h"
#include "messages/store/MessageList.h"
#include "messages/store/StorePaths.h"
#include "phonebook/store/PhonebookStore.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace ListCommand {

namespace {
// Nothing to ask the user: a box the store would show goes to standard error instead.
class ErrorMessenger : public AppMessenger {
public:
    int ShowAppMessage(const QString& caption, const QString& text, MsgKind, MsgButtons,
                       int) override {
        // Every box becomes a 'caption: text' line, and mrCancel answers it as if it had been
        // dismissed.
        Errors += caption + QStringLiteral(": ") + text + QLatin1Char('\n');
        return mrCancel;
    }
    QString Errors;
};

// A cell holds no tab or line break: text from the network or the phonebook is kept on one line.
QString cell(const QString& text) {
    // Tab, line feed and carriage return are control characters, so a name holding a tab comes out
    // with a space there. A row can never gain a column or split in two.
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return out;
}

QString usage() {
    return QStringLiteral("Usage: nirvo --list [--folder NAME]\n");
}

// The tree's folder named `name` (letter case aside), or given as its path below Calls
// ("Inbox/Work"); "Calls" is the store itself.
const FolderNode* findFolder(const FolderTree& tree, const QString& name) {
    // 'Inbox/Work/' and a native 'Inbox\Work' both become 'Inbox/Work'. Names are tried first over
    // the whole tree in depth-first order, so a name used twice finds the first such folder. Paths
    // are tried only after that, with a slash appended to match FolderPath's form.
    QString wanted = QDir::fromNativeSeparators(name);
    while (wanted.endsWith(QLatin1Char('/')))
        wanted.chop(1);
    const QList<FolderNode*> nodes = tree.depthFirst();
    for (const FolderNode* node : nodes)
        if (node->Text.compare(wanted, Qt::CaseInsensitive) == 0)
            return node;
    for (const FolderNode* node : nodes)
        if (FolderPath(node).compare(wanted + QLatin1Char('/'), Qt::CaseInsensitive) == 0)
            return node;
    return nullptr;
}
} // namespace

// This order must match the order of the cells that run writes for each row.
QStringList columns() {
    return {QStringLiteral("number"), QStringLiteral("date"),    QStringLiteral("caller"),
            QStringLiteral("name"),   QStringLiteral("seconds"), QStringLiteral("unread"),
            QStringLiteral("speech"), QStringLiteral("heard")};
}

Answer run(const QStringList& arguments, const QString& datDir) {
    QString folderName = QStringLiteral("Inbox");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // A '--folder' with no following word is not matched here and falls to the error below; 9
        // is the length of '--folder='.
        if (a == QLatin1String("--folder") && i + 1 < arguments.size()) {
            folderName = arguments.at(++i);
        } else if (a.startsWith(QLatin1String("--folder="))) {
            folderName = a.mid(9);
        } else {
            return {2, {}, QStringLiteral("nirvo: unexpected argument '%1'\n").arg(a) + usage()};
        }
    }
    if (!QFileInfo(StorePaths::CallsDir(datDir)).isDir())
        return {1, {}, QStringLiteral("nirvo: no message store in %1\n").arg(datDir)};

    // The default tree stands unless treeview.txt is read within 1 MiB (1 << 20 bytes) and parses,
    // so a damaged file still lists from the default folders.
    FolderTree tree = FolderTree::DefaultTree();
    if (const auto text = FileIO::readBounded(datDir + QStringLiteral("/treeview.txt"), 1 << 20)) {
        FolderTree read;
        if (FolderTree::fromText(*text, read))
            tree = std::move(read);
    }
    const FolderNode* node = findFolder(tree, folderName);
    // The phonebook node is refused with the same message as an unknown name.
    if (!node || IsPhonebookNode(node))
        return {1, {}, QStringLiteral("nirvo: no message folder '%1'\n").arg(folderName)};
    const QString dir = StorePaths::ResolveDir(StorePaths::CallsDir(datDir) + FolderPath(node));
    if (!QFileInfo(dir).isDir())
        return {1, {}, QStringLiteral("nirvo: the folder '%1' has no directory\n").arg(folderName)};

    ErrorMessenger messenger;
    PhonebookStore phonebook(StorePaths::PhonebookDir(datDir), messenger);
    MessageList list(datDir, messenger, phonebook.lookupFunction());
    list.LoadMessageList(dir);

    Answer answer;
    answer.out = columns().join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int row = 0; row < list.count(); ++row) {
        const Call_Data_Type& record = list.record(row);
        // The server's wall-clock time as it stands, as the list shows it.
        const auto when = CallTime::toWallClock(record.CallTime);
        const double seconds = list.seconds(row);
        // The date is empty when the call time has no wall-clock form. Seconds are rounded half
        // away from zero (12.5 gives 13) and left empty when negative. The speech column is the
        // inverse of noSpeech.
        const QStringList cells = {
            QString::number(record.MsgNumber),
            when ? when->first.toString(Qt::ISODate) + QLatin1Char('T') +
                       when->second.toString(QStringLiteral("HH:mm:ss"))
                 : QString(),
            cell(list.displayNumber(row)),
            cell(list.name(row)),
            seconds < 0 ? QString() : QString::number(std::llround(seconds)),
            record.IsUnread() ? QStringLiteral("yes") : QStringLiteral("no"),
            list.noSpeech(row) ? QStringLiteral("no") : QStringLiteral("yes"),
            cell(list.heard(row)),
        };
        answer.out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    answer.err = messenger.Errors;
    return answer;
}

} // namespace ListCommand
