/*
 * Checks the phonebook list widget against a fake messenger and a fake command switch, with entry
 * files written into a temporary program folder under dat/phonebook. Each fixture builds one
 * PhonebookStore over that folder and a PhoneListView on top of it. Tests write files first, then
 * call LoadPhonebookList, then read the rows back through column(). Confirmations are answered
 * from the messenger's queued answers, and the modal editor is driven by withEditor, which
 * schedules its work before the call that opens the editor. Command switching is read back from
 * the fake switch after each selection change.
 */
#include "phonebook/forms/PhoneListView.h"
#include "core/FakeCommandSwitch.h"
#include "phonebook/PhonebookTestFiles.h"
#include "phonebook/forms/TPhoneBookForm.h"
#include "phonebook/store/PhonebookStore.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// Relative path used by both the store and the fixture's writes; file keys from
// snapshotFiles(Program.dat()) come out relative to dat, as in "phonebook/2.phn".
const QString Folder = QStringLiteral("dat/phonebook");

using FakeCommands = FakeCommandSwitch;

class PhoneListViewTest : public ::testing::Test {
protected:
    TempProgramFolder Program{false};
    FakeMessenger Messenger;
    FakeCommands Commands;
    // Members are built in declaration order, so the store gets a constructed messenger and List
    // gets a constructed store; reordering these fields would hand either one an unbuilt object.
    PhonebookStore Store{Folder, Messenger};
    PhoneListView List{Store, Messenger, Commands};

    // The home number only names the file; the other four fields go into the bytes that
    // entryFileBytes lays out.
    void putEntry(const QString& number, const QByteArray& first, const QByteArray& last,
                  const QByteArray& second = "", const QByteArray& email = "") {
        Program.writeFile(Folder + QLatin1Char('/') + number + QStringLiteral(".phn"),
                          entryFileBytes(first, last, second, email));
    }
    // Row order as currently shown, so it reflects the active sort; column 2 holds the home
    // number.
    QStringList column(int c) const {
        QStringList texts;
        for (int row = 0; row < List.topLevelItemCount(); ++row)
            texts.append(List.topLevelItem(row)->text(c));
        return texts;
    }
    // Clears first, so an empty list leaves no row selected; rows are matched on their home number
    // in column 2.
    void select(const QStringList& numbers) {
        List.clearSelection();
        for (int row = 0; row < List.topLevelItemCount(); ++row) {
            if (numbers.contains(List.topLevelItem(row)->text(2)))
                List.topLevelItem(row)->setSelected(true);
        }
    }
    // Runs `act`, which opens the editor modally, and lets `use` work the open editor.
    static void withEditor(const std::function<void()>& act,
                           const std::function<void(TPhoneBookForm&)>& use) {
        // The timer is queued before `act`, so it fires inside the event loop the modal editor
        // runs, when activeModalWidget is that editor; if no TPhoneBookForm is active then, `use`
        // is skipped and `seen` stays false.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TPhoneBookForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            seen = true;
            use(*form);
        });
        act();
        EXPECT_TRUE(seen) << "the editor did not open";
    }
    // selectAll and del empty the field, and home puts the cursor at the start so keyClicks fill a
    // masked edit from its first position.
    static void type(TPhoneBookForm& form, const char* name, const QString& text) {
        auto* edit = form.findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        edit->del();
        edit->home(false);
        QTest::keyClicks(edit, text);
    }
    // The tests click BtnOK or BtnCancel here, which ends the editor so that `act` can return
    // inside withEditor.
    static void click(TPhoneBookForm& form, const char* name) {
        QTest::mouseClick(form.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
};

TEST_F(PhoneListViewTest, ShowsFiveColumnsOfEveryEntry) {
    EXPECT_EQ(List.objectName(), QStringLiteral("PhoneListView"));
    EXPECT_EQ(List.columnCount(), 5);
    const QStringList captions{QStringLiteral("First Name"), QStringLiteral("Last Name"),
                               QStringLiteral("Home Number"), QStringLiteral("E-Mail"),
                               QStringLiteral("Second Number")};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(List.headerItem()->text(c), captions[c]);
    EXPECT_EQ(List.columnWidth(1), 75);

    List.LoadPhonebookList(); // the folder does not exist yet
    EXPECT_EQ(List.entryCount(), 0);

    putEntry(QStringLiteral("0525551234"), "John", "Smith", "031", "j@x.org");
    List.LoadPhonebookList();
    ASSERT_EQ(List.entryCount(), 1);
    EXPECT_EQ(column(0), QStringList{QStringLiteral("John")});
    EXPECT_EQ(column(1), QStringList{QStringLiteral("Smith")});
    EXPECT_EQ(column(2), QStringList{QStringLiteral("0525551234")});
    EXPECT_EQ(column(3), QStringList{QStringLiteral("j@x.org")});
    EXPECT_EQ(column(4), QStringList{QStringLiteral("031")});
    EXPECT_EQ(List.entryAt(0).GetFullName(), QStringLiteral("John Smith"));
    // Neither the missing folder nor the one good file produced a message.
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

TEST_F(PhoneListViewTest, BadFilesAreListedWithWhatCouldBeRead) {
    putEntry(QStringLiteral("1"), "Good", "One");
    Program.writeFile(Folder + QStringLiteral("/2.phn"), "\x05Short"); // short: no complaint
    // An empty file is still listed, with every name field empty.
    Program.writeFile(Folder + QStringLiteral("/3.phn"), QByteArray());
    // 17 characters: listed under its first 16, 1234567890123456, and reported as a long name.
    Program.writeFile(Folder + QStringLiteral("/12345678901234567.phn"), QByteArray(148, 0));
    // "...phn" minus its ".phn" suffix leaves "..", which gets a row yet is reported as unusable.
    Program.writeFile(Folder + QStringLiteral("/...phn"), QByteArray(148, 0));
    ASSERT_TRUE(makeUnreadableFile(Folder + QStringLiteral("/4.phn")));
    // A full entry followed by 1 MiB of filler.
    Program.writeFile(Folder + QStringLiteral("/5.phn"),
                      entryFileBytes("Long", "", "", "") + QByteArray(1 << 20, 'x'));
    List.LoadPhonebookList();
    EXPECT_EQ(List.entryCount(), 7);
    QStringList numbers = column(2);
    numbers.sort();
    EXPECT_EQ(numbers,
              (QStringList{QStringLiteral(".."), QStringLiteral("1"),
                           QStringLiteral("1234567890123456"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));
    // The long name, the unusable "..", and the unreadable file were reported.
    ASSERT_EQ(Messenger.shown.size(), 3);
    for (const auto& shown : Messenger.shown)
        EXPECT_EQ(shown.caption, QStringLiteral("Can not open phonebook"));
    EXPECT_TRUE(column(0).contains(QStringLiteral("Short")));
    EXPECT_TRUE(column(0).contains(QStringLiteral("Long"))); // only its first 148 bytes count
}

TEST_F(PhoneListViewTest, EveryOrderSortsItsColumnAscending) {
    // Each column orders the three entries differently.
    putEntry(QStringLiteral("200"), "bob", "Young", "3", "c@x");
    putEntry(QStringLiteral("300"), "Ann", "adams", "1", "b@x");
    putEntry(QStringLiteral("100"), "Cy", "Baker", "2", "a@x");
    List.LoadPhonebookList();
    // FirstName is the order right after a load.
    EXPECT_EQ(List.sortKey(), PhonebookSortKey::FirstName);
    // Comparison goes by character code, so capitals come before lower case: "bob" sorts after
    // "Cy", and "adams" after "Young" below.
    EXPECT_EQ(column(0), (QStringList{"Ann", "Cy", "bob"}));

    struct Case {
        std::function<void()> act;
        PhonebookSortKey key;
        int column;
        QStringList expected;
    };
    // Menu handlers and column clicks by index both pick an order; index 4 chooses SecondNumber,
    // and clicking column 1 after that goes back to LastName.
    const Case cases[] = {
        {[&] { List.LastName1Click(); },
         PhonebookSortKey::LastName,
         1,
         {"Baker", "Young", "adams"}},
        {[&] { List.HomeNumber1Click(); }, PhonebookSortKey::HomeNumber, 2, {"100", "200", "300"}},
        {[&] { List.EMail1Click(); }, PhonebookSortKey::EMail, 3, {"a@x", "b@x", "c@x"}},
        {[&] { List.FirstName1Click(); }, PhonebookSortKey::FirstName, 0, {"Ann", "Cy", "bob"}},
        {[&] { List.PhoneListViewColumnClick(4); },
         PhonebookSortKey::SecondNumber,
         4,
         {"1", "2", "3"}},
        {[&] { List.PhoneListViewColumnClick(1); },
         PhonebookSortKey::LastName,
         1,
         {"Baker", "Young", "adams"}},
    };
    // The cases run in sequence on the same list, so each one starts from the order the previous
    // case left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        c.act();
        EXPECT_EQ(List.sortKey(), c.key);
        EXPECT_EQ(column(c.column), c.expected);
    }

    // A click on a header picks its column's order; the list is reloaded from the store.
    putEntry(QStringLiteral("050"), "Dee", "Zed", "9", "d@x");
    // The list has to be shown and exposed before a real mouse click on its header can land.
    List.resize(600, 200);
    List.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&List));
    QHeaderView* header = List.header();
    // Clicks 5 pixels into section 2, Home Number, halfway down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(List.sortKey(), PhonebookSortKey::HomeNumber);
    // Numbers sort as text, so "050" comes first; its row being there at all shows the click
    // reloaded from the store.
    EXPECT_EQ(column(2), (QStringList{"050", "100", "200", "300"}));
}

TEST_F(PhoneListViewTest, AddedItemGoesToItsPlaceWithoutReload) {
    putEntry(QStringLiteral("1"), "Ann", "");
    putEntry(QStringLiteral("2"), "Cy", "");
    List.LoadPhonebookList();
    putEntry(QStringLiteral("3"), "Zoe", ""); // not listed until the next reload
    Phonebook_Entry_Type entry;
    entry.FirstName = QStringLiteral("Bea");
    entry.HomeNumber = QStringLiteral("4");
    // Inserted among the loaded rows at its first-name place, Bea between Ann and Cy, while Zoe,
    // only on disk, stays out.
    List.AddPhonebookItem(entry);
    EXPECT_EQ(column(0), (QStringList{"Ann", "Bea", "Cy"}));
}

TEST_F(PhoneListViewTest, SelectionSwitchesEditAndDelete) {
    putEntry(QStringLiteral("1"), "Ann", "");
    putEntry(QStringLiteral("2"), "Bob", "");
    List.LoadPhonebookList();
    // These three follow the selection: on while any row is selected, off when none is.
    const Command switched[] = {Command::Delete, Command::DeleteEntry, Command::EditEntry};
    for (const QStringList& selection :
         {QStringList{"1"}, QStringList{}, QStringList{"1", "2"}, QStringList{}}) {
        SCOPED_TRACE(selection.join(',').toStdString());
        select(selection);
        for (Command c : switched)
            EXPECT_EQ(Commands.isCommandEnabled(c), !selection.isEmpty());
    }
    // The popup's copies follow the switched commands when it opens.
    select({"1"});
    Commands.setCommandEnabled(Command::NewPhonebookEntry, true);
    // The copies are checked after the popup opens, since that is when they take the switched
    // state.
    List.PhonePopup()->popup(QPoint(0, 0));
    auto* edit = List.PhonePopup()->findChild<QAction*>(QStringLiteral("PhoneUpdatePb"));
    auto* del = List.PhonePopup()->findChild<QAction*>(QStringLiteral("PhoneDeletePb"));
    ASSERT_TRUE(edit && del);
    EXPECT_TRUE(edit->isEnabled() && del->isEnabled());
    List.PhonePopup()->close();
    select({});
    List.PhonePopup()->popup(QPoint(0, 0));
    // With nothing selected, both copies are off at the next opening.
    EXPECT_FALSE(edit->isEnabled() || del->isEnabled());
    List.PhonePopup()->close();
}

TEST_F(PhoneListViewTest, HiddenListLeavesTheSharedCommandsAlone) {
    putEntry(QStringLiteral("1"), "Ann", "");
    QWidget window;
    List.setParent(&window);
    window.show();
    List.LoadPhonebookList();
    select({"1"});
    EXPECT_TRUE(Commands.isCommandEnabled(Command::Delete));

    // The message list takes the place and switches Delete for its own selection; a sort of
    // the hidden phonebook from the View menu reloads it without touching that.
    List.hide();
    // Wipes the fake switch's record, then turns Delete on as the other view would for its own
    // selection.
    Commands.State.clear();
    Commands.setCommandEnabled(Command::Delete, true);
    // Sorting reloads the list; while hidden, that reload must leave Delete as the other view set
    // it.
    List.LastName1Click();
    EXPECT_TRUE(Commands.isCommandEnabled(Command::Delete));

    // Shown again: a reload drops the selection, and Edit and Delete go off with it.
    List.show();
    select({"1"});
    EXPECT_TRUE(Commands.isCommandEnabled(Command::EditEntry));
    // The reload while shown clears the selection, so Edit and Delete go off with it.
    List.FirstName1Click();
    EXPECT_FALSE(Commands.isCommandEnabled(Command::EditEntry));
    EXPECT_FALSE(Commands.isCommandEnabled(Command::Delete));
    // Detached before `window` is destroyed, because a Qt parent deletes its children and List is
    // a fixture member destroyed later.
    List.setParent(nullptr);
}

TEST_F(PhoneListViewTest, DeleteAsksAndCancelKeepsEverything) {
    putEntry(QStringLiteral("1"), "Ann", "");
    putEntry(QStringLiteral("2"), "Bob", "");
    putEntry(QStringLiteral("3"), "Cy", "");
    List.LoadPhonebookList();
    // Every file under dat, compared byte for byte after each cancel.
    const QMap<QString, QByteArray> all = snapshotFiles(Program.dat());

    struct Case {
        QStringList selection;
        const char* question;
    };
    // The question's wording follows the count: "this entry" for one row, "these entries" for
    // more.
    const Case cases[] = {{{"2"}, "Are you sure you want to delete this entry?"},
                          {{"1", "3"}, "Are you sure you want to delete these entries?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        Messenger.shown.clear();
        // The fake messenger answers the next question with Cancel.
        Messenger.answers = {mrCancel};
        select(c.selection);
        List.PhoneDeletePbClick();
        ASSERT_EQ(Messenger.shown.size(), 1);
        EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Delete confirmation"));
        EXPECT_EQ(Messenger.shown[0].text, QLatin1String(c.question));
        EXPECT_EQ(Messenger.shown[0].kind, mkQuestion);
        EXPECT_EQ(Messenger.shown[0].buttons, mbOKCancel);
        EXPECT_EQ(List.entryCount(), 3);
        EXPECT_EQ(snapshotFiles(Program.dat()), all);
    }
}

TEST_F(PhoneListViewTest, DeleteWithOkRemovesRowsAndFiles) {
    for (int i = 1; i <= 4; ++i)
        putEntry(QString::number(i), "N" + QByteArray::number(i), "");
    List.LoadPhonebookList();
    // A lookup before the delete, so that the empty answer afterwards shows erasing updates what
    // the store returns.
    EXPECT_EQ(Store.LookupName(QStringLiteral("3")), QStringLiteral("N3 "));
    select({"1", "3"});
    Messenger.answers = {mrOK};
    // OK answers the confirmation; rows 1 and 3 and their files go, and the now empty selection
    // switches Edit and Delete off.
    List.DeleteSelectedEntries();
    EXPECT_EQ(column(2), (QStringList{"2", "4"}));
    EXPECT_EQ(snapshotFiles(Program.dat()).keys(),
              (QStringList{"phonebook/2.phn", "phonebook/4.phn"}));
    EXPECT_EQ(Store.LookupName(QStringLiteral("3")), QString());
    EXPECT_FALSE(Commands.isCommandEnabled(Command::EditEntry));
    EXPECT_FALSE(Commands.isCommandEnabled(Command::Delete));

    // Nothing selected: nothing asked.
    Messenger.shown.clear();
    List.DeleteSelectedEntries();
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

TEST_F(PhoneListViewTest, SharedDeleteActsOnlyWithTheFocus) {
    putEntry(QStringLiteral("1"), "Ann", "");
    List.LoadPhonebookList();
    QWidget window;
    // A second focusable widget in the same window, to take focus away from the list.
    auto* other = new QLineEdit(&window);
    List.setParent(&window);
    List.move(0, 40);
    window.show();
    // Focus only moves within the active window, so the window is activated and waited for first.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    select({"1"});
    Messenger.answers = {mrOK};

    other->setFocus();
    // Returns false and deletes nothing while another widget has focus, even with a selection and
    // an OK answer waiting.
    EXPECT_FALSE(List.DeleteIfFocused());
    EXPECT_EQ(List.entryCount(), 1);

    List.setFocus();
    // With focus, the same call asks, receives OK, deletes and returns true.
    EXPECT_TRUE(List.DeleteIfFocused());
    EXPECT_EQ(List.entryCount(), 0);
    List.setParent(nullptr);
}

TEST_F(PhoneListViewTest, NewEntryIsAddedAndCancelAddsNothing) {
    putEntry(QStringLiteral("1"), "Ann", "");
    putEntry(QStringLiteral("2"), "Cy", "");
    List.LoadPhonebookList();
    // Cancel closes the editor without writing a file or adding a row.
    withEditor([&] { List.PhoneNewPbClick(); }, [](TPhoneBookForm& f) { click(f, "BtnCancel"); });
    EXPECT_EQ(List.entryCount(), 2);

    // A new entry under a number that has one replaces its file; the list shows both rows.
    withEditor([&] { List.PhoneNewPbClick(); },
               [](TPhoneBookForm& f) {
                   type(f, "EditFirstName", QStringLiteral("Bea"));
                   type(f, "MaskEditPhoneNumber", QStringLiteral("2"));
                   click(f, "BtnOK");
               });
    // Bea is inserted without a reload, so Cy's row for number 2 is still shown beside her.
    EXPECT_EQ(column(0), (QStringList{"Ann", "Bea", "Cy"}));
    EXPECT_EQ(snapshotFiles(Program.dat()).value(QStringLiteral("phonebook/2.phn")),
              entryFileBytes("Bea", "", "", ""));
    // A reload reads the files: 2.phn now holds Bea, so Cy's row is gone.
    List.LoadPhonebookList();
    EXPECT_EQ(column(0), (QStringList{"Ann", "Bea"}));
}

TEST_F(PhoneListViewTest, EditOpensTheFirstSelectedEntryAndReloads) {
    putEntry(QStringLiteral("1"), "Ann", "");
    putEntry(QStringLiteral("2"), "Bob", "");
    List.LoadPhonebookList();
    select({"1", "2"});
    QString shown;
    withEditor([&] { List.PhoneUpdatePbClick(); },
               [&](TPhoneBookForm& f) {
                   // Read inside the editor to show which of the two selected entries it opened
                   // with.
                   shown = f.findChild<QLineEdit*>(QStringLiteral("EditFirstName"))->text();
                   type(f, "MaskEditPhoneNumber", QStringLiteral("7"));
                   click(f, "BtnOK");
               });
    EXPECT_EQ(shown, QStringLiteral("Ann"));
    // After the reload, in first-name order: Ann now under 7, Bob still under 2.
    EXPECT_EQ(column(2), (QStringList{"7", "2"}));
    // Changing the number moves the entry: 1.phn is gone and 7.phn is written.
    EXPECT_EQ(snapshotFiles(Program.dat()).keys(),
              (QStringList{"phonebook/2.phn", "phonebook/7.phn"}));
}

TEST_F(PhoneListViewTest, DoubleClickEditsOnlyASingleSelection) {
    putEntry(QStringLiteral("1"), "Ann", "");
    putEntry(QStringLiteral("2"), "Bob", "");
    List.LoadPhonebookList();
    select({"1", "2"});
    bool opened = false;
    // Closes any modal that does open so the test cannot hang, and records that it happened.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    List.PhoneListViewDblClick();
    // Gives the zero timer its turn, since no modal loop ran to fire it.
    QApplication::processEvents();
    EXPECT_FALSE(opened);

    select({"2"});
    withEditor([&] { List.PhoneListViewDblClick(); },
               [](TPhoneBookForm& f) {
                   EXPECT_EQ(f.findChild<QLineEdit*>(QStringLiteral("EditFirstName"))->text(),
                             QStringLiteral("Bob"));
                   click(f, "BtnCancel");
               });
}

TEST_F(PhoneListViewTest, OwnStoreOnAFolder) {
    putEntry(QStringLiteral("5"), "Eve", "Stone");
    // Built from a folder path, this view makes its own store, reached through store().
    PhoneListView own(Folder, Messenger, Commands);
    own.LoadPhonebookList();
    EXPECT_EQ(own.entryCount(), 1);
    EXPECT_EQ(own.store().LookupName(QStringLiteral("5")), QStringLiteral("Eve Stone"));
    // One file read in all: the lookup after loading is answered without reading 5.phn a second
    // time.
    EXPECT_EQ(own.store().fileReads(), 1);
}

} // namespace
