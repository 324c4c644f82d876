/*
 * Shows the phonebook as a flat, multi-select list in which each row owns a copy of one entry from
 * a PhonebookStore: either one passed in, or one the view creates for a folder and owns.
 * LoadPhonebookList rebuilds every row from the store's numbers and sorts them by SortKey.
 * AddPhonebookItem slots a single new row in by binary search under the same ordering, so the list
 * stays sorted as long as both use the same key. Column clicks change SortKey and reload. The
 * popup menu and double-click open the entry dialog, and selection changes switch the shared
 * Delete, DeleteEntry and EditEntry commands.
 */
#include "phonebook/forms/PhoneListView.h"

#include "core/AppMessage.h"
#include "core/Commands.h"
#include "phonebook/forms/TPhoneBookForm.h"
#include "phonebook/store/PhonebookStore.h"

#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <algorithm>
#include <vector>

namespace {

const QColor ListColour(255, 204, 102);
// fitColumns never resizes column 1, so the Last Name column keeps this width.
constexpr int LastNameWidth = 75;

// A row of the list; it owns its entry.
class PhoneListItem : public QTreeWidgetItem {
public:
    // The texts are copied once here; changing Entry later does not update them. The column order
    // matches the header labels set in setUp.
    explicit PhoneListItem(Phonebook_Entry_Type entry)
        : QTreeWidgetItem(UserType), Entry(std::move(entry)) {
        setText(0, Entry.FirstName);
        setText(1, Entry.LastName);
        setText(2, Entry.HomeNumber);
        setText(3, Entry.EMail);
        setText(4, Entry.SecondNumber);
    }
    Phonebook_Entry_Type Entry;
};

// The static_cast assumes every top-level item is a PhoneListItem; rows are added only by
// LoadPhonebookList and AddPhonebookItem, and both create PhoneListItems.
const Phonebook_Entry_Type& entryOf(const QTreeWidgetItem* item) {
    return static_cast<const PhoneListItem*>(item)->Entry;
}

} // namespace

PhoneListView::PhoneListView(PhonebookStore& store, AppMessenger& messenger,
                             CommandSwitch& commands, QWidget* parent)
    : QTreeWidget(parent), Store(store), Messenger(messenger), Commands(commands) {
    setUp();
}

// Store refers to *OwnStore, so OwnStore has to be initialised first, which means it must be
// declared before Store.
PhoneListView::PhoneListView(const QString& folder, AppMessenger& messenger,
                             CommandSwitch& commands, QWidget* parent)
    : QTreeWidget(parent), OwnStore(std::make_unique<PhonebookStore>(folder, messenger)),
      Store(*OwnStore), Messenger(messenger), Commands(commands) {
    setUp();
}

PhoneListView::~PhoneListView() = default;

void PhoneListView::setUp() {
    setObjectName(QStringLiteral("PhoneListView"));
    setToolTip(QStringLiteral("Phonebook"));
    setHeaderLabels({QStringLiteral("First Name"), QStringLiteral("Last Name"),
                     QStringLiteral("Home Number"), QStringLiteral("E-Mail"),
                     QStringLiteral("Second Number")});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own sorting stays off; the rows are ordered in code by phonebookComparison, and a
    // header click reloads the list instead.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    setColumnWidth(1, LastNameWidth);
    fitColumns();

    // The selection stays visible when the list loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ListColour);
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);

    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("PhonePopup"));
    PhoneNewPb = Popup->addAction(QStringLiteral("New..."), this, &PhoneListView::PhoneNewPbClick);
    PhoneNewPb->setObjectName(QStringLiteral("PhoneNewPb"));
    PhoneUpdatePb =
        Popup->addAction(QStringLiteral("Edit..."), this, &PhoneListView::PhoneUpdatePbClick);
    PhoneUpdatePb->setObjectName(QStringLiteral("PhoneUpdatePb"));
    PhoneDeletePb =
        Popup->addAction(QStringLiteral("Delete..."), this, &PhoneListView::PhoneDeletePbClick);
    PhoneDeletePb->setObjectName(QStringLiteral("PhoneDeletePb"));
    // The menu items are refreshed each time the menu opens, so they follow the command states at
    // that moment.
    connect(Popup, &QMenu::aboutToShow, this, &PhoneListView::syncPopup);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &PhoneListView::showPopup);

    connect(this, &QTreeWidget::itemSelectionChanged, this,
            &PhoneListView::PhoneListViewSelectItem);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { PhoneListViewDblClick(); });
    connect(header(), &QHeaderView::sectionClicked, this, &PhoneListView::PhoneListViewColumnClick);
}

// Column 1 is left out so it keeps LastNameWidth.
void PhoneListView::fitColumns() {
    for (int column : {0, 2, 3, 4})
        resizeColumnToContents(column);
}

void PhoneListView::LoadPhonebookList() {
    // The rows are built apart from the list and handed over in order at once: a message box
    // about an unreadable file can open halfway, and a list of thousands must not be re-sorted
    // once per row.
    clear();
    // Remembered names are dropped first, so later lookups read the files as they are now.
    Store.forgetNames();
    const QStringList numbers = Store.listNumbers();
    std::vector<PhoneListItem*> rows;
    rows.reserve(numbers.size());
    for (const QString& number : numbers)
        rows.push_back(new PhoneListItem(Phonebook_Entry_Type(Store, number)));

    const PhonebookComparison compare = phonebookComparison(SortKey);
    // A stable sort keeps entries that compare equal in the order the file system listed them.
    std::stable_sort(rows.begin(), rows.end(), [compare](const auto* a, const auto* b) {
        return compare(a->Entry, b->Entry) < 0;
    });
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (PhoneListItem* row : rows)
        items.append(row);
    addTopLevelItems(items);
    fitColumns();
}

// An upper-bound search that returns the first row sorting after `entry`, so an equal entry goes
// after its equals, as the stable sort would place it. Example: rows A,B,B,C and a new B: mid 2
// (B) is not greater, so low becomes 3; mid 3 (C) is greater, so high becomes 3; the result is 3.
int PhoneListView::insertPosition(const Phonebook_Entry_Type& entry) const {
    const PhonebookComparison compare = phonebookComparison(SortKey);
    int low = 0;
    int high = topLevelItemCount();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (compare(entry, entryOf(topLevelItem(mid))) < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void PhoneListView::AddPhonebookItem(const Phonebook_Entry_Type& entry) {
    // The new row's text may be wider than the current columns, so the columns are fitted again.
    insertTopLevelItem(insertPosition(entry), new PhoneListItem(entry));
    fitColumns();
}

void PhoneListView::DeleteSelectedEntries() {
    // Taken before the question: the list may be loaded anew while the box is open.
    QStringList chosen;
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (topLevelItem(row)->isSelected())
            chosen.append(entryOf(topLevelItem(row)).HomeNumber);
    const qsizetype selected = chosen.size();
    if (selected == 0)
        return;
    const QString text = selected == 1
                             ? QStringLiteral("Are you sure you want to delete this entry?")
                             : QStringLiteral("Are you sure you want to delete these entries?");
    if (Messenger.ShowAppMessage(QStringLiteral("Delete confirmation"), text, mkQuestion,
                                 mbOKCancel) != mrOK)
        return;
    {
        // One selection update at the end, not one per removed row.
        const QSignalBlocker blocker(this);
        for (const QString& number : std::as_const(chosen))
            Store.Erase(number);
        // Walks backwards so deleting a row does not shift rows not yet visited. Rows are matched
        // by home number, so every row with a chosen number goes.
        for (int row = topLevelItemCount() - 1; row >= 0; --row) {
            QTreeWidgetItem* item = topLevelItem(row);
            if (chosen.contains(entryOf(item).HomeNumber))
                delete item;
        }
    }
    // Called by hand because the blocker suppressed itemSelectionChanged during the removal.
    PhoneListViewSelectItem();
}

// The result tells the caller whether this list handled Delete, so a false result lets it go
// elsewhere.
bool PhoneListView::DeleteIfFocused() {
    if (!hasFocus())
        return false;
    DeleteSelectedEntries();
    return true;
}

void PhoneListView::PhoneListViewColumnClick(int column) {
    // A caption with no sort key leaves SortKey as it was, but the list is still reloaded.
    if (const auto key = phonebookSortKeyForCaption(headerItem()->text(column)))
        SortKey = *key;
    LoadPhonebookList();
}

void PhoneListView::PhoneNewPbClick() {
    // Only a saved entry is returned, and it is added in place without a reload.
    if (const auto entry = OpenNewPhonebookEntry(Store, Messenger, window()))
        AddPhonebookItem(*entry);
}

void PhoneListView::PhoneUpdatePbClick() {
    const QList<const Phonebook_Entry_Type*> selected = selectedEntries();
    if (selected.isEmpty())
        return;
    // The row may go while the dialog is open (a reload); keep the number, not the row.
    const QString number = selected.first()->HomeNumber;
    // The whole list is reloaded, because the edit may have changed the home number and erased the
    // old file.
    if (EditPhonebookEntry(Store, Messenger, number, window()))
        LoadPhonebookList();
}

void PhoneListView::PhoneListViewDblClick() {
    // A double-click edits only when exactly one row is selected.
    if (selectionModel()->selectedRows().size() == 1)
        PhoneUpdatePbClick();
}

void PhoneListView::PhoneListViewSelectItem() {
    // While the message list is shown in our place, Delete is the message list's: a reload of the
    // hidden phonebook (a sort chosen from the View menu) must not switch it.
    if (!isWindow() && isHidden())
        return;
    const bool any = selectionModel()->hasSelection();
    Commands.setCommandEnabled(Command::Delete, any);
    Commands.setCommandEnabled(Command::DeleteEntry, any);
    Commands.setCommandEnabled(Command::EditEntry, any);
}

// `row` must be an existing row index.
const Phonebook_Entry_Type& PhoneListView::entryAt(int row) const {
    return entryOf(topLevelItem(row));
}

// The pointers point into the rows themselves and stay valid only until those rows are cleared or
// deleted.
QList<const Phonebook_Entry_Type*> PhoneListView::selectedEntries() const {
    QList<const Phonebook_Entry_Type*> entries;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->isSelected())
            entries.append(&entryOf(topLevelItem(row)));
    }
    return entries;
}

void PhoneListView::syncPopup() {
    PhoneNewPb->setEnabled(Commands.isCommandEnabled(Command::NewPhonebookEntry));
    PhoneUpdatePb->setEnabled(Commands.isCommandEnabled(Command::EditEntry));
    PhoneDeletePb->setEnabled(Commands.isCommandEnabled(Command::DeleteEntry));
}

void PhoneListView::showPopup(const QPoint& pos) {
    // The position from customContextMenuRequested is in viewport coordinates for a scroll area,
    // so the viewport maps it to global coordinates.
    Popup->popup(viewport()->mapToGlobal(pos));
}
