/*
 * Holds the folder tree as nodes owned through unique_ptr, with raw Parent pointers back up, and
 * turns it into and out of the tab-indented text of the tree file. Nodes are found depth-first by
 * exact name or among one parent's children ignoring case. FolderPath builds a node's path below
 * the calls directory from the names, and the Is… helpers classify a node by its name, ignoring
 * case.
 */
#include "messages/store/FolderTree.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

// The returned pointer stays valid when Children grows, since the vector moves only the
// unique_ptr, not the node.
FolderNode* FolderNode::addChild(const QString& text) {
    auto node = std::make_unique<FolderNode>();
    node->Text = text;
    node->Parent = this;
    Children.push_back(std::move(node));
    return Children.back().get();
}

// Two roots, Calls holding Inbox and Deleted Items, then Phonebook.
FolderTree FolderTree::DefaultTree() {
    FolderTree tree;
    FolderNode* calls = tree.addRoot(QStringLiteral("Calls"));
    calls->addChild(QStringLiteral("Inbox"));
    calls->addChild(QStringLiteral("Deleted Items"));
    tree.addRoot(QStringLiteral("Phonebook"));
    return tree;
}

// Parent is not set here; remove() looks in Roots for a node without a Parent.
FolderNode* FolderTree::addRoot(const QString& text) {
    auto node = std::make_unique<FolderNode>();
    node->Text = text;
    Roots.push_back(std::move(node));
    return Roots.back().get();
}

// Erasing the unique_ptr frees the node and its whole subtree, so any pointer into it dangles
// afterwards; a node not found among its siblings is left as it is.
void FolderTree::remove(FolderNode* node) {
    if (!node)
        return;
    auto& siblings = node->Parent ? node->Parent->Children : Roots;
    auto it =
        std::find_if(siblings.begin(), siblings.end(),
                     [node](const std::unique_ptr<FolderNode>& n) { return n.get() == node; });
    if (it != siblings.end())
        siblings.erase(it);
}

namespace {
// Pre-order: each node comes before its children, matching the order of lines in the tree file.
void collect(const std::vector<std::unique_ptr<FolderNode>>& nodes, QList<FolderNode*>& out) {
    for (const auto& node : nodes) {
        out.append(node.get());
        collect(node->Children, out);
    }
}

// One line per node: depth tabs, the name, then CRLF.
void writeNodes(const std::vector<std::unique_ptr<FolderNode>>& nodes, int depth, QString& out) {
    for (const auto& node : nodes) {
        out += QString(depth, QLatin1Char('\t'));
        out += node->Text;
        out += QStringLiteral("\r\n");
        writeNodes(node->Children, depth + 1, out);
    }
}
} // namespace

QList<FolderNode*> FolderTree::depthFirst() const {
    QList<FolderNode*> out;
    collect(Roots, out);
    return out;
}

// Exact, case-sensitive comparison; when two branches hold the same name, the one earlier in
// depth-first order is returned.
FolderNode* FolderTree::findByName(const QString& name) const {
    for (FolderNode* node : depthFirst()) {
        if (node->Text == name)
            return node;
    }
    return nullptr;
}

// Ignores case, so "inbox" finds "Inbox"; a null parent has no children.
FolderNode* FolderTree::childNamed(const FolderNode* parent, const QString& name) {
    if (!parent)
        return nullptr;
    for (const auto& child : parent->Children) {
        if (child->Text.compare(name, Qt::CaseInsensitive) == 0)
            return child.get();
    }
    return nullptr;
}

QByteArray FolderTree::toText() const {
    QString out;
    // The reader drops one byte order mark at the start; a first name that begins with U+FEFF
    // would otherwise lose it on the next start and no longer match its directory.
    writeNodes(Roots, 0, out);
    if (out.startsWith(QChar(0xFEFF)))
        out.prepend(QChar(0xFEFF));
    return out.toUtf8();
}

bool FolderTree::fromText(const QByteArray& bytes, FolderTree& out, QString* error) {
    // The tree is emptied first, so nothing from an earlier tree is mixed into it.
    out.clear();
    // Files written by this program are UTF-8; older ones may be in a single-byte code page.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // Latin-1 maps every byte to a character, so this fallback cannot fail.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);

    std::vector<FolderNode*> path; // path[d] is the last node read at depth d
    // Splitting on '\n' and then dropping a trailing '\r' reads both LF and CRLF files.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Tabs and blanks count alike, one level each: "\t a" is at level 2.
        qsizetype level = 0;
        while (level < line.size() &&
               (line[level] == QLatin1Char('\t') || line[level] == QLatin1Char(' ')))
            ++level;
        const QString name = line.mid(level);
        // Empty lines and lines of only tabs or blanks are skipped, not counted as nodes.
        if (name.isEmpty())
            continue;
        // A line may go at most one level deeper than the line before: after a root path holds 1
        // entry, so level 1 is taken and level 2 is refused.
        if (level > qsizetype(path.size())) {
            if (error)
                *error = QStringLiteral("Invalid level (%1) for item \"%2\" on line %3 of the "
                                        "folder tree file.")
                             .arg(level)
                             .arg(name)
                             .arg(i + 1);
            out.clear();
            return false;
        }
        // Each name becomes a directory under dat/calls/: a planted ".." or "a/../../x" would
        // make the folder's delete or move reach files outside the message store.
        if (name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.contains(QChar(0))) {
            if (error)
                *error = QStringLiteral("Invalid folder name \"%1\" on line %2 of the folder "
                                        "tree file.")
                             .arg(name)
                             .arg(i + 1);
            out.clear();
            return false;
        }
        // Cutting path to `level` drops the deeper branches, leaving the parent at level−1 as
        // path.back().
        path.resize(level);
        FolderNode* node = level == 0 ? out.addRoot(name) : path.back()->addChild(name);
        path.push_back(node);
    }
    return true;
}

// A root contributes nothing, so Calls → Inbox → Old gives "Inbox/Old/".
QString FolderPath(const FolderNode* node) {
    if (!node || node->isRoot())
        return QString();
    return FolderPath(node->Parent) + node->Text + QLatin1Char('/');
}

// A null node is never named anything.
bool IsNamed(const FolderNode* node, const QString& name) {
    return node && node->Text.compare(name, Qt::CaseInsensitive) == 0;
}

bool IsPhonebookNode(const FolderNode* node) {
    return IsNamed(node, QStringLiteral("Phonebook"));
}

bool IsCallsNode(const FolderNode* node) {
    return IsNamed(node, QStringLiteral("Calls"));
}

bool IsDeletedItemsNode(const FolderNode* node) {
    return IsNamed(node, QStringLiteral("Deleted Items"));
}

// Checked at any depth, so a nested folder called "Inbox" also has a fixed name.
bool HasFixedName(const FolderNode* node) {
    return IsNamed(node, QStringLiteral("Inbox")) || IsDeletedItemsNode(node) ||
           IsPhonebookNode(node) || IsCallsNode(node);
}

// Protected only as a root or directly below a node named Calls: an "Inbox" deeper down has a
// fixed name but is not protected.
bool IsProtectedFolder(const FolderNode* node) {
    return HasFixedName(node) && (node->isRoot() || IsCallsNode(node->Parent));
}
