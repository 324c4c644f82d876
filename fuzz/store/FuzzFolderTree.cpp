// The folder tree file is read at every start and may have been edited by hand. Reading it must
// not crash or hang whatever it holds; a tree it accepts must write out to a file that reads back
// to the very same tree, so a save never changes the user's folders.
#include "messages/store/FolderTree.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FolderTree tree;
    QString error;
    if (!FolderTree::fromText(bytes, tree, &error)) {
        if (!tree.roots().empty() || error.isEmpty())
            std::abort();
        return 0;
    }
    const QList<FolderNode*> nodes = tree.depthFirst();
    for (const FolderNode* node : nodes) {
        if (node->Text.isEmpty() || node->Text.contains(QLatin1Char('\n')) ||
            node->Text.startsWith(QLatin1Char('\t')) || node->Text.startsWith(QLatin1Char(' ')))
            std::abort();
        (void)FolderPath(node);
        (void)IsProtectedFolder(node);
    }
    const QByteArray text = tree.toText();
    FolderTree again;
    if (!FolderTree::fromText(text, again) || again.toText() != text ||
        again.depthFirst().size() != nodes.size())
        std::abort();
    return 0;
}
