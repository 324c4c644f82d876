// The list's search, its length column and speech marks, and the unread counts in the folder
// tree, driven through the widgets with the keyboard alone and with the mouse.

#include "core/FakeCommandSwitch.h"
#include "messages/forms/MessageBrowser.h"
#include "messages/forms/TFolderTreeView.h"
#include "messages/forms/TMessageListView.h"
#include "messages/store/CallTime.h"
#include "messages/store/MessageFilter.h"
#include "messages/store/SpeechMark.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Paths under the same "dat" root the browser is given, so files written here are the ones it
// lists.
const QString Inbox = QStringLiteral("dat/calls/inbox/");
const QString Deleted = QStringLiteral("dat/calls/deleted items/");

// Writes one inbox message: an info file whose extension sets its read state (unread unless told
// otherwise), a sound file of 44 + 12000 × number bytes, and with noSpeech a speech mark with the
// reason "busy tone". Message 2 gets 24044 bytes, so a higher number always means a larger file.
void putMessage(qint32 number, const QString& caller, int day, bool noSpeech = false,
                const QString& extension = UnreadExtension) {
    Call_Info_Type info;
    info.MsgNumber = number;
    info.Caller.FullNumber = caller;
    info.CallTime = CallTime::fromDateTime(QDateTime(QDate(2026, 1, day), QTime(9, 30)));
    QDir().mkpath(Inbox);
    WriteInfoFile(Inbox, info, extension);
    QFile wav(Inbox + MessageFileName(number) + QStringLiteral(".wav"));
    if (wav.open(QIODevice::WriteOnly))
        wav.resize(44 + 12000 * qint64(number));
    if (noSpeech)
        SpeechMark::write(Inbox + MessageFileName(number), QStringLiteral("busy tone"));
}

// Starts a browser on four inbox messages: 1 from 0311 unread, 2 from 0322 unread and
// speech-marked, 3 from 0311 read and speech-marked, and 4 from 0499, a number not in the
// phonebook, unread. The inbox therefore has three unread, and each caller name matches a known
// subset.
class MessageSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        phonebook.insert(QStringLiteral("0311"), QStringLiteral("Anna Smith"));
        phonebook.insert(QStringLiteral("0322"), QStringLiteral("Bob Jones"));
        putMessage(1, QStringLiteral("0311"), 1);
        putMessage(2, QStringLiteral("0322"), 2, true);
        putMessage(3, QStringLiteral("0311"), 3, true, ReadExtension);
        putMessage(4, QStringLiteral("0499"), 4);
        // The tree and list sit in a real, shown window so that focus, Tab order and mouse hits
        // behave as they would for a user.
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(browser.treeView());
        layout->addWidget(browser.listView());
        window.resize(700, 400);
        ASSERT_TRUE(browser.Start());
        window.show();
        // Key clicks sent to the window reach its focus widget only once the window is active;
        // processEvents lets pending show and layout events finish.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
    }

    TMessageListView* list() const { return browser.listView(); }
    QList<qint32> shown() {
        QList<qint32> numbers;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            numbers << browser.messages().record(list()->filter().sourceRow(row)).MsgNumber;
        return numbers;
    }
    QString treeText(const QString& name) {
        QTreeWidgetItem* item =
            browser.treeView()->itemOf(browser.folders().tree().findByName(name));
        return item ? item->data(0, Qt::AccessibleTextRole).toString() : QString();
    }
    // Returns -1 when the folder item is not found, so a missing folder cannot pass as zero
    // unread.
    int unread(const QString& name) {
        QTreeWidgetItem* item =
            browser.treeView()->itemOf(browser.folders().tree().findByName(name));
        return item ? item->data(0, TFolderTreeView::UnreadCountRole).toInt() : -1;
    }

    TempProgramFolder folder{false};
    FakeMessenger messenger;
    FakeCommandSwitch commands;
    QHash<QString, QString> phonebook;
    QWidget window;
    // Declared last because members are built in declaration order and it needs phonebook,
    // messenger, commands and window; the name lookup reads phonebook at each call, so entries
    // inserted in SetUp are seen.
    MessageBrowser browser{QStringLiteral("dat"), messenger, commands,
                           [this](const QString& n) { return phonebook.value(n); }, &window};
};
} // namespace

TEST_F(MessageSearchTest, KeyboardAloneFindsAndMarksAMessageAsSpeech) {
    // Ctrl+F on the window moves focus to the search field; "anna" matches the name on 0311, so
    // messages 1 and 3 remain.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(list()->searchEdit()->hasFocus());
    QTest::keyClicks(list()->searchEdit(), QStringLiteral("anna"));
    EXPECT_EQ(shown(), QList<qint32>({1, 3}));
    // Ctrl+A selects the field's text so the typed date replaces "anna" instead of extending it.
    QTest::keyClick(list()->searchEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(list()->searchEdit(), QStringLiteral("2026-01-03"));
    EXPECT_EQ(shown(), QList<qint32>({3}));

    // Down goes on into the list, at its first row; selecting it offers the button.
    QTest::keyClick(list()->searchEdit(), Qt::Key_Down);
    ASSERT_TRUE(list()->hasFocus());
    ASSERT_EQ(list()->selectedRows().size(), 1);
    ASSERT_TRUE(list()->markSpeechButton()->isEnabled());
    // Back from the list to the button beside the field, and press it.
    QTest::keyClick(list(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(list()->markSpeechButton()->hasFocus());
    QTest::keyClick(list()->markSpeechButton(), Qt::Key_Space);
    // Message 3's mark file is removed and the button turns off since the selection has no mark
    // left; message 2's mark, hidden by the search, stays.
    EXPECT_FALSE(QFileInfo::exists(Inbox + QStringLiteral("00000003.nospeech")));
    EXPECT_FALSE(list()->markSpeechButton()->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(Inbox + QStringLiteral("00000002.nospeech")));

    // Escape in the field shows the whole folder again.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(list()->searchEdit(), Qt::Key_Escape);
    EXPECT_TRUE(list()->searchEdit()->text().isEmpty());
    EXPECT_EQ(shown(), QList<qint32>({1, 2, 3, 4}));
}

TEST_F(MessageSearchTest, MouseFindsSortsByLengthAndMarksAMessageAsSpeech) {
    QTest::mouseClick(list()->searchEdit(), Qt::LeftButton);
    QTest::keyClicks(list()->searchEdit(), QStringLiteral("JONES"));
    ASSERT_EQ(shown(), QList<qint32>({2}));
    const QModelIndex row = list()->model()->index(0, 0);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(row).center());
    // selectedRows gives source rows, so the expected value is message 2's row in the unfiltered
    // store, not the 0 of the filtered view.
    ASSERT_EQ(list()->selectedRows(),
              QList<int>({browser.messages().rowOf(Inbox + QStringLiteral("00000002.cxn"))}));
    EXPECT_EQ(list()->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
              QStringLiteral("No speech: busy tone"));
    QTest::mouseClick(list()->markSpeechButton(), Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(Inbox + QStringLiteral("00000002.nospeech")));
    EXPECT_FALSE(list()->model()->index(0, 0).data(MessageList::NoSpeechRole).toBool());

    // The clear button of the field, then a click on "Length" sorts by length.
    list()->searchEdit()->clear();
    QHeaderView* header = list()->header();
    // Five pixels in from the left edge of the Length section, at half the header height, so the
    // click lands inside that section.
    const int x = header->sectionViewportPosition(MessageList::LengthColumn) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(x, header->viewport()->height() / 2));
    EXPECT_EQ(browser.messages().sortOrder(), MessageSort::Length);
    // Sorted by length, the last of the four rows holds message 4, whose sound file is the
    // largest.
    EXPECT_EQ(list()->model()->index(3, MessageList::LengthColumn).data().toString(),
              QStringLiteral("0:04"));
}

TEST_F(MessageSearchTest, CommandsActOnlyOnTheMessagesTheSearchShows) {
    // keyClicks goes straight to the field without focusing it first; 0311 matches messages 1 and
    // 3 only, and select all then picks just those two rows.
    QTest::keyClicks(list()->searchEdit(), QStringLiteral("0311"));
    browser.MbSelectAllClick();
    EXPECT_EQ(list()->selectedRows().size(), 2);
    browser.DeleteSelectedMessages();
    // Each moved file keeps its extension: .cxn for the unread message 1 and .cxo for the read
    // message 3.
    EXPECT_TRUE(QFileInfo::exists(Deleted + QStringLiteral("00000001.cxn")));
    EXPECT_TRUE(QFileInfo::exists(Deleted + QStringLiteral("00000003.cxo")));
    // The speech mark went with its message; the hidden messages stayed.
    EXPECT_TRUE(QFileInfo::exists(Deleted + QStringLiteral("00000003.nospeech")));
    EXPECT_TRUE(QFileInfo::exists(Inbox + QStringLiteral("00000002.cxn")));
    EXPECT_TRUE(QFileInfo::exists(Inbox + QStringLiteral("00000004.cxn")));
}

TEST_F(MessageSearchTest, TreeShowsUnreadCountsThatFollowTheMessages) {
    // Messages 1, 2 and 4 are unread; 3 was written as read. The count is in the accessible text,
    // while the visible text stays just the name.
    EXPECT_EQ(unread(QStringLiteral("Inbox")), 3);
    EXPECT_EQ(treeText(QStringLiteral("Inbox")), QStringLiteral("Inbox, 3 unread"));
    EXPECT_EQ(unread(QStringLiteral("Deleted Items")), 0);
    EXPECT_EQ(browser.treeView()
                  ->itemOf(browser.folders().tree().findByName(QStringLiteral("Inbox")))
                  ->text(0),
              QStringLiteral("Inbox"));

    const int row = browser.messages().rowOf(Inbox + QStringLiteral("00000001.cxn"));
    browser.MarkRead(browser.messages().record(row));
    QCoreApplication::processEvents();
    EXPECT_EQ(unread(QStringLiteral("Inbox")), 2);

    // indexOfRow turns message 4's source row into a list index so it can be selected directly.
    list()->selectionModel()->select(
        list()->indexOfRow(browser.messages().rowOf(Inbox + QStringLiteral("00000004.cxn"))),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    browser.DeleteSelectedMessages();
    QCoreApplication::processEvents();
    // Message 4 arrives in Deleted Items still unread, so that folder counts it and the inbox
    // keeps only message 2.
    EXPECT_EQ(unread(QStringLiteral("Inbox")), 1);
    EXPECT_EQ(unread(QStringLiteral("Deleted Items")), 1);
    EXPECT_EQ(treeText(QStringLiteral("Deleted Items")), QStringLiteral("Deleted Items, 1 unread"));
}
