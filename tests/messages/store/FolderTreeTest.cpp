/*
 * Exercises FolderTree's text form: one folder per line, nested by leading tabs or spaces, written
 * back with tabs and CRLF. The cases cover the default tree; level errors and refused names, after
 * which the tree stays empty; round trips of unusual bytes; lookup that is case-sensitive across
 * the tree but case-insensitive among one parent's children; and which folders have fixed names or
 * are protected.
 */
#include "messages/store/FolderTree.h"

#include <gtest/gtest.h>

TEST(FolderTree, FirstTreeIsWrittenAsTabIndentedCrLfLines) {
    EXPECT_EQ(FolderTree::DefaultTree().toText(),
              QByteArray("Calls\r\n\tInbox\r\n\tDeleted Items\r\nPhonebook\r\n"));
}

// Each leading tab or space counts as one level: two spaces put Work at level 2, and space, tab,
// space put Old at level 3. A bare LF also ends a line.
TEST(FolderTree, ReadsTabsAndSpacesAsLevelsAndWritesBackTabs) {
    FolderTree tree;
    ASSERT_TRUE(FolderTree::fromText("Calls\r\n\tInbox\r\n  Work\r\n \t Old\n\tDeleted Items\r\n"
                                     "Phonebook\r\n",
                                     tree));
    EXPECT_EQ(tree.toText(), QByteArray("Calls\r\n\tInbox\r\n\t\tWork\r\n\t\t\tOld\r\n"
                                        "\tDeleted Items\r\nPhonebook\r\n"));
    const FolderNode* old = tree.findByName(QStringLiteral("Old"));
    ASSERT_NE(old, nullptr);
    // The path starts below the top root, with every name followed by a slash; the top root's own
    // path is empty.
    EXPECT_EQ(FolderPath(old), QStringLiteral("Inbox/Work/Old/"));
    EXPECT_EQ(FolderPath(tree.top()), QString());
}

TEST(FolderTree, LineMoreThanOneLevelDeeperFails) {
    struct Case {
        const char* text;
        bool ok;
    };
    // A line may be at most one level deeper than the one before it, and the first line must be at
    // level zero. Empty text gives a valid, empty tree.
    const Case cases[] = {
        {"Calls\r\n\t\tInbox\r\n", false}, // two levels below the line before
        {"\tCalls\r\n", false},            // the first line is a root
        {"Calls\r\n\tInbox\r\n\t\tWork\r\nPhonebook\r\n", true},
        {"", true},
    };
    for (const Case& c : cases) {
        FolderTree tree;
        QString error;
        EXPECT_EQ(FolderTree::fromText(c.text, tree, &error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(error.contains(QStringLiteral("Invalid level"))) << error.toStdString();
            // A failed parse leaves no roots at all, rather than a partly built tree.
            EXPECT_TRUE(tree.roots().empty());
        }
    }
}

// Folder names become directories under dat/calls/, so a tree file naming a folder outside it is
// refused as a whole, like a malformed one.
TEST(FolderTree, NamesThatLeaveTheMessageStoreAreRefused) {
    // Refused: a name that is "." or "..", or that contains such a component between slashes or
    // backslashes, at any level including the root.
    const char* const texts[] = {
        "Calls\r\n\t..\r\n", "Calls\r\n\tInbox\r\n\t\ta/../../x\r\n",
        "Calls\r\n\t.\r\n",  "Calls\r\n\tWork\\..\\..\r\n",
        "../../etc\r\n",
    };
    for (const char* text : texts) {
        FolderTree tree;
        QString error;
        EXPECT_FALSE(FolderTree::fromText(text, tree, &error)) << text;
        EXPECT_TRUE(error.contains(QStringLiteral("Invalid folder name"))) << error.toStdString();
        EXPECT_TRUE(tree.roots().empty()) << text;
    }
    FolderTree tree;
    // Dots inside an ordinary name are allowed.
    EXPECT_TRUE(FolderTree::fromText("Calls\r\n\tInbox\r\n\tMy..Folder\r\n", tree));
}

// A save must never rename a folder: the names read from a file come back from the file written.
TEST(FolderTree, SavedTreeReadsBackWithTheSameNames) {
    // The second case holds two byte-order marks: the first is read as the encoding mark, the
    // second belongs to the first name. The other cases add a mark before a nested name, a byte
    // that is not UTF-8, and stray carriage returns. Every name must survive the round trip.
    const QByteArray cases[] = {
        "Calls\r\n\tInbox\r\n",
        "\xEF\xBB\xBF\xEF\xBB\xBFInbox\r\n", // a first name starting with U+FEFF
        "\xEF\xBB\xBF"
        "Calls\r\n\t\xEF\xBB\xBFWork\r\n",
        "Calls\r\n\tB\xFCro\r\n", // single-byte code page
        "Calls\r\r\n\tEnd\r\r\r\n",
    };
    for (const QByteArray& text : cases) {
        FolderTree tree;
        ASSERT_TRUE(FolderTree::fromText(text, tree)) << text.toHex().constData();
        FolderTree again;
        ASSERT_TRUE(FolderTree::fromText(tree.toText(), again));
        QStringList before, after;
        // Comparing each folder's path plus its name, in depth-first order, catches a renamed
        // folder as well as a moved one.
        for (const FolderNode* node : tree.depthFirst())
            before << FolderPath(node) + node->Text;
        for (const FolderNode* node : again.depthFirst())
            after << FolderPath(node) + node->Text;
        EXPECT_EQ(after, before) << text.toHex().constData();
    }
}

TEST(FolderTree, FindByNameIsExactAndDepthFirst) {
    FolderTree tree = FolderTree::DefaultTree();
    // The new child is also called Inbox, so the lookup below must return the outer Inbox, which
    // comes first in depth-first order.
    FolderNode* work = tree.findByName(QStringLiteral("Inbox"))->addChild(QStringLiteral("Inbox"));
    EXPECT_EQ(tree.findByName(QStringLiteral("Inbox")), tree.top()->Children[0].get());
    // findByName matches case exactly, while childNamed ignores case among the children of one
    // parent; here that parent is the outer Inbox.
    EXPECT_EQ(tree.findByName(QStringLiteral("inbox")), nullptr);
    EXPECT_EQ(FolderTree::childNamed(work->Parent, QStringLiteral("INBOX")), work);
}

// A fixed name goes by the name alone, in any case and at any place. Protection also needs the
// default place, so the nested inbox and PHONEBOOK have fixed names but are not protected.
// IsPhonebookNode also goes by name.
TEST(FolderTree, ProtectionsLookAtNamesAndPlace) {
    FolderTree tree = FolderTree::DefaultTree();
    FolderNode* calls = tree.top();
    FolderNode* inbox = calls->Children[0].get();
    FolderNode* user = inbox->addChild(QStringLiteral("Work"));
    FolderNode* nestedInbox = user->addChild(QStringLiteral("inbox"));
    FolderNode* nestedPhonebook = user->addChild(QStringLiteral("PHONEBOOK"));
    struct Case {
        const FolderNode* node;
        bool fixedName;
        bool protectedFolder;
    };
    const Case cases[] = {
        {calls, true, true},
        {inbox, true, true},
        {calls->Children[1].get(), true, true},
        {tree.roots()[1].get(), true, true},
        {user, false, false},
        {nestedInbox, true, false},
        {nestedPhonebook, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasFixedName(c.node), c.fixedName) << c.node->Text.toStdString();
        EXPECT_EQ(IsProtectedFolder(c.node), c.protectedFolder) << c.node->Text.toStdString();
    }
    EXPECT_TRUE(IsPhonebookNode(nestedPhonebook));
}
