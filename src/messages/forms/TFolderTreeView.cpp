/*
 * Shows a FolderTree in a QTreeWidget and keeps two maps between items and nodes so that
 * operations can go either way. makeItem fills both maps recursively; setTree rebuilds everything,
 * while addNode, removeNode and renameNode keep single nodes in step. Changes of the current item
 * become nodeChanged, gaining focus becomes entered, and drops that carry message-list data become
 * messagesDropped. Unread counts are kept in a custom item role and drawn by a delegate, so the
 * item's text stays the bare folder name.
 */
#include "messages/forms/TFolderTreeView.h"

#include "messages/store/FolderTree.h"
#include "messages/store/MessageList.h"
#include "ui/Artwork.h"
#include "ui/FormLook.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {
// The folder's name as it is, and its unread messages in bold beside it: "Inbox (3)". The
// item's own text stays the folder's name, which the tree's operations go by.
class UnreadCountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Drawn only when the count is above zero; an item with no count stored reads as 0 and
        // shows only its name.
        const int unread = index.data(TFolderTreeView::UnreadCountRole).toInt();
        if (unread > 0) {
            option->text += QStringLiteral(" (%1)").arg(unread);
            option->font.setBold(true);
        }
    }
};
} // namespace

TFolderTreeView::TFolderTreeView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("TreeView"));
    setToolTip(QStringLiteral("Message Folders"));
    setAccessibleName(toolTip());
    setWhatsThis(QStringLiteral("Message Folders"));
    setProperty("helpContext", HelpContext);
    setHeaderHidden(true);
    setIndentation(19);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setContextMenuPolicy(Qt::CustomContextMenu);
    ApplyViewColours(this);
    setItemDelegate(new UnreadCountDelegate(this));

    // Items that have no node map to nothing, so no signal is emitted for them.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                if (FolderNode* node = nodeOf(current))
                    Q_EMIT nodeChanged(node);
            });
}

QTreeWidgetItem* TFolderTreeView::makeItem(FolderNode* node, QTreeWidgetItem* parent) {
    // Without a parent item the item becomes a top-level item of this tree.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, node->Text);
    if (node->isRoot())
        // The program's own pictures: the style's stock icons would load every image plugin.
        item->setIcon(0, Artwork::icon(IsPhonebookNode(node) ? QStringLiteral("tree_phonebook")
                                                             : QStringLiteral("tree_folder"),
                                       QSize(16, 16)));
    // Both maps are filled here, before the children, so every item made has its node in each
    // direction.
    Nodes.insert(item, node);
    Items.insert(node, item);
    for (const auto& child : node->Children)
        makeItem(child.get(), item);
    return item;
}

void TFolderTreeView::setTree(const FolderTree& tree) {
    // Blocking signals keeps clear() and the rebuild from emitting nodeChanged for items that are
    // being replaced.
    const QSignalBlocker quiet(this);
    clear();
    Nodes.clear();
    Items.clear();
    for (const auto& root : tree.roots())
        makeItem(root.get(), nullptr);
}

FolderNode* TFolderTreeView::selectedNode() const {
    QTreeWidgetItem* item = currentItem();
    // A current item that is not selected counts as no selection.
    return item && item->isSelected() ? nodeOf(item) : nullptr;
}

QTreeWidgetItem* TFolderTreeView::addNode(FolderNode* node) {
    QTreeWidgetItem* parent = node->Parent ? itemOf(node->Parent) : nullptr;
    // A node whose parent has no item is not added, and null is returned.
    if (node->Parent && !parent)
        return nullptr;
    return makeItem(node, parent);
}

void TFolderTreeView::forget(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i)
        forget(item->child(i));
    Items.remove(Nodes.value(item));
    Nodes.remove(item);
}

void TFolderTreeView::removeNode(FolderNode* node) {
    QTreeWidgetItem* item = itemOf(node);
    if (!item)
        return;
    // The maps are emptied before the delete, which also frees the child items, so they never
    // point at freed items.
    forget(item);
    // Deleting the item moves the current item elsewhere, which shows that folder.
    delete item;
}

void TFolderTreeView::renameNode(const FolderNode* node) {
    if (QTreeWidgetItem* item = itemOf(node))
        item->setText(0, node->Text);
}

void TFolderTreeView::setUnreadCount(const FolderNode* node, int unread) {
    QTreeWidgetItem* item = itemOf(node);
    // An unchanged count is skipped, which avoids needless repaints and updates for screen
    // readers.
    if (!item || item->data(0, UnreadCountRole).toInt() == unread)
        return;
    item->setData(0, UnreadCountRole, unread);
    // Screen readers hear the count with the name.
    item->setData(0, Qt::AccessibleTextRole,
                  unread > 0 ? QStringLiteral("%1, %2 unread").arg(item->text(0)).arg(unread)
                             : QVariant());
}

bool TFolderTreeView::SelectFolderByName(const QString& name) {
    // Every branch is expanded, and the pre-order walk then selects the first item whose text
    // matches exactly.
    expandAll();
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if ((*it)->text(0) == name) {
            setCurrentItem(*it);
            return true;
        }
    }
    return false;
}

void TFolderTreeView::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    Q_EMIT entered();
}

// Every drag is accepted here; the data format is checked only on drop.
void TFolderTreeView::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
}

void TFolderTreeView::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void TFolderTreeView::dropEvent(QDropEvent* event) {
    // Only the message list starts drags that mean something here.
    if (!event->mimeData()->hasFormat(MessageList::DragMimeType()))
        return;
    event->acceptProposedAction();
    // The item under the drop point, or none, is passed on as nodeOf finds it.
    Q_EMIT messagesDropped(nodeOf(itemAt(event->position().toPoint())));
}
