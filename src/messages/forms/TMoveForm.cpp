/*
 * Dialog that picks the folder to move messages into. ChooseFolder copies a FolderTree into the
 * dialog's own QTreeWidget, maps each item to its FolderNode and runs the dialog modally. OK turns
 * the chosen node into a path under the calls directory and stores it in Target; Target is cleared
 * on each call, so it holds a path only after OK accepts.
 */
#include "messages/forms/TMoveForm.h"

#include "core/AppMessage.h"
#include "messages/store/FolderTree.h"
#include "ui/FormLook.h"
#include "ui/TImageButton.h"

#include <QLabel>
#include <QTreeWidget>

TMoveForm::TMoveForm(AppMessenger& messenger, QWidget* parent)
    : QDialog(parent), Messenger(messenger) {
    setObjectName(QStringLiteral("TMoveForm"));
    setWindowTitle(QStringLiteral("Move Message"));
    ApplyWindowColour(this);
    auto* label = new QLabel(QStringLiteral("Move To Folder:"), this);
    MoveTree = new QTreeWidget(this);
    MoveTree->setObjectName(QStringLiteral("MoveTree"));
    MoveTree->setHeaderHidden(true);
    MoveTree->setIndentation(19);
    const DialogButtons buttons = LayOutFolderDialog(this, label, MoveTree);
    OKBtn = buttons.ok;
    CancelBtn = buttons.cancel;
    connect(OKBtn, &QAbstractButton::clicked, this, &TMoveForm::OKBtnClick);
}

namespace {
// Copies the nodes depth-first and keeps their order; a null parent puts the item at the top
// level.
void copyNodes(const std::vector<std::unique_ptr<FolderNode>>& nodes, QTreeWidgetItem* parent,
               QTreeWidget* tree, QHash<QTreeWidgetItem*, const FolderNode*>& map) {
    for (const auto& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node->Text);
        map.insert(item, node.get());
        copyNodes(node->Children, item, tree, map);
    }
}
} // namespace

bool TMoveForm::ChooseFolder(const FolderTree& tree, const QString& callsDir) {
    // The items and the map are cleared together, so that no pointer left from an earlier tree
    // stays in Nodes.
    MoveTree->clear();
    Nodes.clear();
    Target.clear();
    CallsDir = callsDir;
    copyNodes(tree.roots(), nullptr, MoveTree, Nodes);
    MoveTree->expandAll();
    if (MoveTree->topLevelItemCount() > 0)
        MoveTree->setCurrentItem(MoveTree->topLevelItem(0));
    return exec() == QDialog::Accepted;
}

void TMoveForm::OKBtnClick() {
    QTreeWidgetItem* item = MoveTree->currentItem();
    // OK needs a selected item that is in the map; otherwise it shows an error and the dialog
    // stays open.
    if (!item || !item->isSelected() || !Nodes.contains(item)) {
        Messenger.ShowAppMessage(QStringLiteral("Select a folder"),
                                 QStringLiteral("You must select a folder!"), mkError, mbOK);
        return;
    }
    // CallsDir and the FolderPath result are joined as they are; no separator is added here.
    Target = CallsDir + FolderPath(Nodes.value(item));
    accept();
}
