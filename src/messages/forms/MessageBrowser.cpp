/*
 * Joins the folder store and the message list model to their tree and list widgets, and keeps the
 * shared command switches in step with what is selected. A change of tree node reaches
 * TreeViewChange, which either loads that folder's messages into Messages or tells the main
 * window, through phonebookSelected, to show the phonebook. List selection, model resets, removed
 * rows and search layout changes all reach ListViewSelectItem, which enables the message commands.
 * Unread counts are refreshed by a zero-interval single-shot timer, so many model changes in one
 * event-loop pass cause only one walk of the folder tree. The tree widget stays empty until Start
 * hands it the loaded tree.
 */
#include "messages/forms/MessageBrowser.h"

#include "core/AppMessage.h"
#include "core/Commands.h"
#include "messages/forms/TFolderForm.h"
#include "messages/forms/TFolderTreeView.h"
#include "messages/forms/TMessageListView.h"
#include "messages/forms/TMoveForm.h"
#include "messages/store/StorePaths.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QWidget>

// The widgets and dialogs are parented to `window`, as is this object; Folders and Messages are
// members and live as long as the browser.
MessageBrowser::MessageBrowser(QString datDir, AppMessenger& messenger, CommandSwitch& commands,
                               NameLookup lookup, QWidget* window)
    : QObject(window), Messenger(messenger), Commands(commands), Folders(datDir, messenger),
      Messages(datDir, messenger, std::move(lookup)) {
    Tree = new TFolderTreeView(window);
    List = new TMessageListView(Messages, window);
    FolderForm = new TFolderForm(messenger, window);
    MoveForm = new TMoveForm(messenger, window);

    connect(Tree, &TFolderTreeView::nodeChanged, this, &MessageBrowser::TreeViewChange);
    connect(Tree, &TFolderTreeView::entered, this, &MessageBrowser::TreeViewEnter);
    connect(Tree, &TFolderTreeView::messagesDropped, this, &MessageBrowser::TreeViewDragDrop);
    connect(Tree, &QWidget::customContextMenuRequested, this, &MessageBrowser::showFolderPopup);
    connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MessageBrowser::ListViewSelectItem);
    // A reset or removed rows can leave a different selection or none, so the commands are worked
    // out again rather than left acting on rows that are gone.
    connect(&Messages, &QAbstractItemModel::modelReset, this, &MessageBrowser::ListViewSelectItem);
    connect(&Messages, &QAbstractItemModel::rowsRemoved, this, &MessageBrowser::ListViewSelectItem);
    connect(List, &QAbstractItemView::doubleClicked, this, &MessageBrowser::ListViewDblClick);
    connect(List->header(), &QHeaderView::sectionClicked, this,
            &MessageBrowser::ListViewColumnClick);
    connect(&Messages, &MessageList::messageMarkedRead, this, &MessageBrowser::messageMarkedRead);

    // The search shows other rows: the commands follow the selection that is left.
    connect(List->model(), &QAbstractItemModel::layoutChanged, this,
            &MessageBrowser::ListViewSelectItem);
    // start() on a running single-shot timer restarts it, so five rowsRemoved signals from one
    // move still give a single countUnread once control returns to the event loop.
    UnreadCounts = new QTimer(this);
    UnreadCounts->setSingleShot(true);
    UnreadCounts->setInterval(0);
    connect(UnreadCounts, &QTimer::timeout, this, &MessageBrowser::countUnread);
    connect(&Messages, &QAbstractItemModel::modelReset, this, &MessageBrowser::updateUnreadCounts);
    connect(&Messages, &QAbstractItemModel::rowsInserted, this,
            &MessageBrowser::updateUnreadCounts);
    connect(&Messages, &QAbstractItemModel::rowsRemoved, this, &MessageBrowser::updateUnreadCounts);
    connect(&Messages, &MessageList::messageMarkedRead, this, &MessageBrowser::updateUnreadCounts);
}

void MessageBrowser::updateUnreadCounts() {
    UnreadCounts->start();
}

void MessageBrowser::countUnread() {
    // Each non-phonebook node is counted from its directory on disk; setUnreadCount drops counts
    // that have not changed, so untouched folders are not repainted.
    for (FolderNode* node : Folders.tree().depthFirst())
        if (!IsPhonebookNode(node))
            Tree->setUnreadCount(node, MessageList::CountUnread(Folders.NodeDirectory(node)));
}

MessageBrowser::~MessageBrowser() = default;

bool MessageBrowser::Start() {
    QString error;
    // A failed load is only reported: the tree the store holds is still shown below, and the false
    // result is returned at the end.
    const bool loaded = Folders.Start(&error);
    if (!loaded)
        Messenger.ShowAppMessage(QStringLiteral("Folder tree"), error, mkError, mbOK);
    // setTree blocks the tree's signals, so the current item is set only after it, where the
    // change emits nodeChanged and shows a folder.
    Tree->setTree(Folders.tree());
    if (QTreeWidgetItem* top = Tree->topLevelItemCount() ? Tree->topLevelItem(0) : nullptr) {
        top->setExpanded(true);
        Tree->setCurrentItem(top);
    }
    // Selects the first item named exactly "Inbox"; when there is none, the top node set just
    // before stays current.
    SelectFolderByName(QStringLiteral("Inbox"));
    updateUnreadCounts();
    return loaded;
}

void MessageBrowser::SelectFolderByName(const QString& name) {
    Tree->SelectFolderByName(name);
}

bool MessageBrowser::ShowMessage(qint32 msgNumber) {
    SelectFolderByName(QStringLiteral("Inbox"));
    for (int row = 0; row < Messages.rowCount(); ++row) {
        // Rows are the model's rows, not the view's; the first row with the wanted number wins.
        if (Messages.record(row).MsgNumber != msgNumber)
            continue;
        // The list shows its rows through the search filter; a message the search hides is
        // shown by clearing the search.
        QModelIndex index = List->indexOfRow(row);
        // An invalid index means the search filter hides the row, so the search is cleared and the
        // index is asked for again.
        if (!index.isValid()) {
            List->searchEdit()->clear();
            index = List->indexOfRow(row);
        }
        // Clearing first leaves the shown message as the only selection, not one added to an
        // earlier selection.
        List->clearSelection();
        List->setCurrentIndex(index);
        List->scrollTo(index);
        return true;
    }
    return false;
}

QString MessageBrowser::InboxDir() const {
    return StorePaths::InboxDir(Folders.datDir());
}

const Call_Data_Type& MessageBrowser::AddMessageItem(const Call_Info_Type& info,
                                                     const QString& extension,
                                                     const QString& folder) {
    return Messages.AddMessageItem(info, extension, folder);
}

void MessageBrowser::LoadMessageList() {
    FolderNode* node = Tree->selectedNode();
    // With no node selected, or the phonebook selected, the list keeps what it had.
    if (node && !IsPhonebookNode(node))
        Messages.LoadMessageList(Folders.NodeDirectory(node));
}

bool MessageBrowser::MarkRead(const Call_Data_Type& record) {
    return Messages.MarkRead(record);
}

void MessageBrowser::TreeViewChange(FolderNode* node) {
    if (!node)
        return;
    auto set = [this](std::initializer_list<Command> commands, bool on) {
        for (Command c : commands)
            Commands.setCommandEnabled(c, on);
    };
    if (!IsPhonebookNode(node)) {
        PhonebookShown = false;
        Q_EMIT phonebookSelected(false);
        // Loading resets the model, which in turn reruns ListViewSelectItem and schedules an
        // unread count.
        Messages.LoadMessageList(Folders.NodeDirectory(node));
        set({Command::Delete, Command::DeleteEntry, Command::NewToolbar, Command::NewFolder,
             Command::RenameFolder, Command::DeleteFolder},
            true);
        set({Command::Play, Command::Stop}, false);
    } else {
        // The message list is left as it was; the main window loads the phonebook list on this
        // signal.
        PhonebookShown = true;
        Q_EMIT phonebookSelected(true);
        set({Command::Play, Command::Stop, Command::Delete, Command::DeleteEntry,
             Command::DeleteFolder, Command::NewFolder, Command::RenameFolder},
            false);
        set({Command::NewToolbar}, true);
    }
    // Run last, so it overrides the enabling just done for ordinary folders: a protected folder
    // can never be renamed or deleted.
    if (IsProtectedFolder(node))
        set({Command::RenameFolder, Command::Delete, Command::DeleteFolder}, false);
}

void MessageBrowser::TreeViewEnter() {
    // Delete in the tree deletes the selected folder: it is offered only where that can happen.
    const FolderNode* node = Tree->selectedNode();
    // Focus moving into the tree makes Delete mean the folder, so its state is set from the
    // selected node, not from the message selection.
    Commands.setCommandEnabled(Command::Delete,
                               node && !IsPhonebookNode(node) && !IsProtectedFolder(node));
    Commands.setCommandEnabled(Command::DeleteEntry, true);
}

void MessageBrowser::ListViewSelectItem() {
    const QList<int> rows = List->selectedRows();
    const bool any = !rows.isEmpty();
    const bool one = rows.size() == 1;
    // Example: three selected rows turn these five commands on and Play, Details and
    // AddToPhonebook off.
    for (Command c :
         {Command::Delete, Command::DeleteEntry, Command::MoveMessage, Command::Cut, Command::Copy})
        Commands.setCommandEnabled(c, any);
    Commands.setCommandEnabled(Command::Play, one);
    Commands.setCommandEnabled(Command::Details, one);
    // The && evaluates rows.first() only when exactly one row is selected, so an empty selection
    // never reaches it.
    Commands.setCommandEnabled(Command::AddToPhonebook,
                               one && !Messages.displayNumber(rows.first()).trimmed().isEmpty());
    // Paste is turned off by every selection change.
    Commands.setCommandEnabled(Command::Paste, false);
}

void MessageBrowser::ListViewDblClick() {
    const QList<int> rows = List->selectedRows();
    // The selection, not the clicked index, decides; with zero or several rows selected nothing
    // plays.
    if (rows.size() != 1)
        return;
    Q_EMIT playRequested(Messages.record(rows.first()));
    List->viewport()->update();
}

void MessageBrowser::MenuFolderClick() {
    FolderNode* parent = Tree->selectedNode();
    // New folders go under the selected node; with nothing selected, or the phonebook selected, no
    // dialog appears.
    if (!parent || IsPhonebookNode(parent))
        return;
    const std::optional<QString> name = FolderForm->AskName();
    if (!name)
        return;
    // A null result means the store did not create the folder, and the view is left unchanged.
    if (FolderNode* node = Folders.CreateFolder(parent, *name)) {
        Tree->addNode(node);
        updateUnreadCounts();
        // The parent is expanded so that its new child can be seen.
        if (QTreeWidgetItem* item = Tree->itemOf(parent))
            item->setExpanded(true);
    }
}

void MessageBrowser::RenameFolderPbClick() {
    FolderNode* node = Tree->selectedNode();
    if (!node || !Folders.CheckRenameAllowed(node))
        return;
    FolderForm->setWindowTitle(QStringLiteral("Rename Folder"));
    const std::optional<QString> name = FolderForm->AskName();
    if (name && Folders.RenameFolder(node, *name)) {
        Tree->renameNode(node);
        updateUnreadCounts();
        // The shown list still names the old directory; show the folder where it now is.
        TreeViewChange(node);
    }
    // The same dialog serves for creating, so its title is put back whatever the rename's outcome.
    FolderForm->setWindowTitle(QStringLiteral("Create New Folder"));
}

void MessageBrowser::DeleteFolderPbClick() {
    FolderNode* node = Tree->selectedNode();
    if (!node)
        return;
    // The store calls back with each node to drop from the view.
    Folders.DeleteFolder(node, [this](FolderNode* gone) { Tree->removeNode(gone); });
}

void MessageBrowser::MenuMoveFolderClick() {
    if (List->selectedRows().isEmpty())
        return;
    // Taken before the dialog: a message arriving meanwhile may reload the list.
    const QList<Call_Data_Type> chosen = Messages.recordsAt(List->selectedRows());
    // A cancelled dialog moves nothing.
    if (!MoveForm->ChooseFolder(Folders.tree(), Folders.callsDir()))
        return;
    Messages.MoveMessages(chosen, MoveForm->Target);
}

void MessageBrowser::TreeViewDragDrop(FolderNode* node) {
    if (!node)
        return;
    // Drops on the phonebook or on the calls root are refused with a message and move nothing.
    if (IsPhonebookNode(node) || IsCallsNode(node)) {
        Messenger.ShowAppMessage(QStringLiteral("Cannot drag"),
                                 QStringLiteral("You can not drag messages to this folder"),
                                 mkError, mbOK);
        return;
    }
    // The target directory is callsDir() followed by the node's folder path; the rows are those
    // still selected in the list at drop time.
    Messages.MoveSelectedMessages(List->selectedRows(), Folders.callsDir() + FolderPath(node));
}

void MessageBrowser::MbSelectAllClick() {
    List->selectAll();
}

void MessageBrowser::DeleteSelectedMessages() {
    FolderNode* node = Tree->selectedNode();
    // The folder's text goes with the rows; it is empty when no node is selected.
    Messages.DeleteSelectedMessages(List->selectedRows(), node ? node->Text : QString());
}

bool MessageBrowser::TbDeleteClick() {
    // The tree is asked first, so when it has focus a folder is deleted, never messages.
    if (Tree->hasFocus()) {
        DeleteFolderPbClick();
        return true;
    }
    if (List->hasFocus()) {
        DeleteSelectedMessages();
        return true;
    }
    return false;
}

void MessageBrowser::ListViewColumnClick(int column) {
    // The sort is picked by the column's header caption, so the column number reaches
    // SortForCaption as text; the list is then reloaded in that order.
    Messages.setSortOrder(MessageList::SortForCaption(
        Messages.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    LoadMessageList();
}

// The menu equivalents click the matching column.
void MessageBrowser::Date1Click() {
    ListViewColumnClick(MessageList::DateColumn);
}

void MessageBrowser::PhoneNumber1Click() {
    ListViewColumnClick(MessageList::NumberColumn);
}

void MessageBrowser::Name1Click() {
    ListViewColumnClick(MessageList::NameColumn);
}

void MessageBrowser::showFolderPopup(const QPoint& pos) {
    QMenu menu(Tree);
    menu.setObjectName(QStringLiteral("FolderPopup"));
    // Each action's enabled state is copied from the command switch at the time the menu is
    // opened, so the popup matches what TreeViewChange last set.
    auto add = [&](const QString& name, const QString& text, Command command, auto handler) {
        QAction* action = menu.addAction(text);
        action->setObjectName(name);
        action->setEnabled(Commands.isCommandEnabled(command));
        connect(action, &QAction::triggered, this, handler);
    };
    add(QStringLiteral("NewFolderPb"), QStringLiteral("&New Folder..."), Command::NewFolder,
        &MessageBrowser::MenuFolderClick);
    add(QStringLiteral("RenameFolderPb"), QStringLiteral("&Rename Folder..."),
        Command::RenameFolder, &MessageBrowser::RenameFolderPbClick);
    add(QStringLiteral("DeleteFolderPb"), QStringLiteral("&Delete Folder"), Command::DeleteFolder,
        &MessageBrowser::DeleteFolderPbClick);
    // The requested position is in viewport coordinates; the menu runs modally and is destroyed
    // with its actions on return.
    menu.exec(Tree->viewport()->mapToGlobal(pos));
}
