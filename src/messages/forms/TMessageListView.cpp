/*
 * Builds the message list: a QTreeView that shows a MessageList through a MessageFilter proxy,
 * with a search bar and a "Mark As Speech" button set into a custom header above the column
 * titles. Text typed in the search edit goes straight to the filter's search text. Selection
 * changes and model changes both re-check whether the button should be enabled. selectedRows hands
 * out sorted source rows of the MessageList, and indexOfRow maps a source row back to the view.
 * Column widths come once, on first show, from sample text rather than from the rows.
 */
#include "messages/forms/TMessageListView.h"

#include "messages/store/CallTime.h"
#include "messages/store/MessageFilter.h"
#include "messages/store/MessageList.h"
#include "ui/FormLook.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// Draws unread messages in bold and messages without speech in grey, and lets the view draw
// everything else as usual.
class UnreadDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call runs first so that the model's own font and colours are in place; the unread
    // and no-speech styles are then laid over them, so a row that is both unread and without
    // speech is bold, italic and in the placeholder colour.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(MessageList::UnreadRole).toBool())
            option->font.setBold(true);
        if (index.data(MessageList::NoSpeechRole).toBool()) {
            option->font.setItalic(true);
            // The colour is taken from the option's palette, so the grey follows whatever palette
            // ApplyViewColours or the platform set.
            option->palette.setColor(QPalette::Text,
                                     option->palette.color(QPalette::PlaceholderText));
        }
    }
};

// The column headers with the search bar above them: the bar takes the top of the header's own
// area, so the tree view lays out, scrolls and sizes everything below it as usual.
class SearchHeader : public QHeaderView {
public:
    // The bar is reparented into the header, so it is deleted with the header. The top viewport
    // margin pushes the section labels down by the bar's height, which leaves the bar's strip
    // free.
    SearchHeader(QWidget* bar, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), Bar(bar) {
        Bar->setParent(this);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setViewportMargins(0, Bar->sizeHint().height(), 0, 0);
    }
    // The bar's height is added to the hint so that the tree view reserves room for both the bar
    // and the labels; without it the rows would start over the labels.
    QSize sizeHint() const override {
        QSize size = QHeaderView::sizeHint();
        size.rheight() += Bar->sizeHint().height();
        return size;
    }

protected:
    // After each resize the bar is stretched again across the full header width, pinned to the top
    // inside the margin set in the constructor.
    void resizeEvent(QResizeEvent* event) override {
        QHeaderView::resizeEvent(event);
        Bar->setGeometry(0, 0, width(), Bar->sizeHint().height());
    }

private:
    QWidget* Bar;
};
} // namespace

// Filter is parented to the view, so the view owns and deletes it; Messages is only referenced and
// must outlive the view.
TMessageListView::TMessageListView(MessageList& messages, QWidget* parent)
    : QTreeView(parent), Messages(messages), Filter(new MessageFilter(messages, this)) {
    setObjectName(QStringLiteral("ListView"));
    setToolTip(QStringLiteral("Message List"));
    setAccessibleName(toolTip());
    setWhatsThis(QStringLiteral("Message List"));
    setProperty("helpContext", HelpContext);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The search sits above the column headers, inside the view, so that the window places,
    // names and switches the list as one control.
    SearchBar = new QWidget;
    SearchBar->setObjectName(QStringLiteral("SearchBar"));
    SearchBar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(SearchBar);
    row->setContentsMargins(4, 3, 4, 3);
    SearchLabel = new QLabel(QStringLiteral("Fi&nd:"), SearchBar);
    SearchEdit = new QLineEdit(SearchBar);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(QStringLiteral("Name, number or date"));
    SearchEdit->setClearButtonEnabled(true);
    SearchEdit->setToolTip(QStringLiteral("Show only the messages whose name, number or date "
                                          "hold what is typed here (Ctrl+F; Escape clears it)"));
    SearchEdit->setAccessibleName(QStringLiteral("Find"));
    SearchLabel->setBuddy(SearchEdit);
    MarkSpeechBtn = new QPushButton(QStringLiteral("Mar&k As Speech"), SearchBar);
    MarkSpeechBtn->setObjectName(QStringLiteral("MarkSpeechBtn"));
    MarkSpeechBtn->setToolTip(QStringLiteral("The selected messages hold speech after all"));
    MarkSpeechBtn->setAccessibleName(QStringLiteral("Mark As Speech"));
    MarkSpeechBtn->setAutoDefault(false);
    MarkSpeechBtn->setEnabled(false);
    row->addWidget(SearchLabel);
    row->addWidget(SearchEdit, 1);
    row->addWidget(MarkSpeechBtn);
    // This has to come after the bar is built, because SearchHeader reads the bar's size hint in
    // its constructor.
    setHeader(new SearchHeader(SearchBar, this));
    // Lets eventFilter take Escape, Down, Return and Enter from the search field before the line
    // edit sees them.
    SearchEdit->installEventFilter(this);
    setItemDelegate(new UnreadDelegate(this));
    ApplyViewColours(this);
    // setModel creates the selection model, so the selectionChanged connection below must come
    // after this line.
    setModel(Filter);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
    // The date and number columns are sized from text widths when the list is first shown: the
    // bold face of unread rows is then loaded only once the list is seen.
    setColumnWidth(MessageList::NameColumn, NameColumnWidth);
    setTabOrder(SearchEdit, MarkSpeechBtn);
    setTabOrder(MarkSpeechBtn, this);

    auto* find = new QShortcut(QKeySequence::Find, this);
    // With window context, Ctrl+F reaches the search field from anywhere in the window, not only
    // while the list has the focus.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        SearchEdit->setFocus(Qt::ShortcutFocusReason);
        SearchEdit->selectAll();
    });
    connect(SearchEdit, &QLineEdit::textChanged, Filter, &MessageFilter::setSearchText);
    connect(MarkSpeechBtn, &QPushButton::clicked, this, &TMessageListView::MarkSpeechBtnClick);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMessageListView::updateMarkSpeech);
    connect(Filter, &QAbstractItemModel::dataChanged, this, &TMessageListView::updateMarkSpeech);
    connect(Filter, &QAbstractItemModel::layoutChanged, this, &TMessageListView::updateMarkSpeech);
    connect(Filter, &QAbstractItemModel::modelReset, this, &TMessageListView::updateMarkSpeech);
}

// Escape is swallowed only while there is text to clear; with an empty field it passes on to the
// window. Down, Return and Enter move the focus into the list. If the list is empty, index(0, 0)
// is invalid and only the focus moves. Each handled key returns true so the line edit never acts
// on it.
bool TMessageListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SearchEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !SearchEdit->text().isEmpty()) {
            SearchEdit->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            // On into the list found, its current row (or else its first) selected.
            setFocus(Qt::TabFocusReason);
            const QModelIndex current =
                currentIndex().isValid() ? currentIndex() : model()->index(0, 0);
            if (current.isValid())
                setCurrentIndex(current);
            return true;
        }
    }
    return QTreeView::eventFilter(watched, event);
}

void TMessageListView::showEvent(QShowEvent* event) {
    // The flag makes the sizing run once for the life of the view, so later shows keep any widths
    // the user dragged.
    if (!ColumnsSized) {
        ColumnsSized = true;
        sizeColumns();
    }
    QTreeView::showEvent(event);
}

// Each width is the larger of two measures: the widest cell text in bold, since unread rows are
// the widest, and the header title in the normal font. Two 'M' widths are then added as padding.
// For example, a bold sample date of 120 px, a title of 30 px and an 'M' of 10 px give 140. The
// sample date is a fixed date passed through CallTime::Formatter, and the number column is
// measured on sixteen zeros.
void TMessageListView::sizeColumns() {
    // Sized from the widest text a column can hold rather than by measuring every row, so that
    // showing a large folder costs nothing extra.
    const QFontMetrics metrics(font());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const CallTime::Formatter dates;
    const QString sampleDate =
        dates.format(CallTime::fromDateTime(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58))));
    const int pad = 2 * metrics.horizontalAdvance(QLatin1Char('M'));
    const int dateWidth = std::max(boldMetrics.horizontalAdvance(sampleDate),
                                   metrics.horizontalAdvance(QStringLiteral("Date")));
    const int numberWidth = std::max(boldMetrics.horizontalAdvance(QString(16, QLatin1Char('0'))),
                                     metrics.horizontalAdvance(QStringLiteral("Phone Number")));
    setColumnWidth(MessageList::DateColumn, dateWidth + pad);
    setColumnWidth(MessageList::NumberColumn, numberWidth + pad);
    setColumnWidth(MessageList::NameColumn, NameColumnWidth);
}

void TMessageListView::startDrag(Qt::DropActions supportedActions) {
    // Proxy indexes go to the filter's mimeData. With nothing selected, or no mime data, no drag
    // starts.
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    QMimeData* mime = model()->mimeData(rows);
    if (!mime)
        return;
    // ExternalFiles receives source rows, not proxy rows; the URLs are added only when it returns
    // some.
    if (ExternalFiles) {
        const QList<QUrl> files = ExternalFiles(selectedRows());
        if (!files.isEmpty())
            mime->setUrls(files);
    }
    // The drag is parented to the view. CopyAction is always added to the offered actions, and
    // MoveAction is the default when the drop target does not choose otherwise.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Other programs copy the files; the folder tree moves the messages, as it always did.
    drag->exec(supportedActions | Qt::CopyAction, Qt::MoveAction);
}

// The selection model lists rows in the order they were picked, so each row is mapped to its
// source row and the list is sorted. For example, picking rows that show source rows 7 and then 2
// gives {2, 7}.
QList<int> TMessageListView::selectedRows() const {
    QList<int> rows;
    const QModelIndexList indexes = selectionModel()->selectedRows();
    rows.reserve(indexes.size());
    for (const QModelIndex& index : indexes)
        rows.append(Filter->mapToSource(index).row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QModelIndex TMessageListView::indexOfRow(int row) const {
    return Filter->mapFromSource(Messages.index(row, 0));
}

// Enabled while at least one selected row is in range and marked without speech. The range check
// skips rows that no longer exist in Messages. It runs on selection changes and on every data,
// layout or reset change from the filter.
void TMessageListView::updateMarkSpeech() {
    const QList<int> rows = selectedRows();
    MarkSpeechBtn->setEnabled(std::any_of(rows.begin(), rows.end(), [this](int row) {
        return row >= 0 && row < Messages.count() && Messages.noSpeech(row);
    }));
}

// After marking, the state is checked again, since the marked rows now hold speech. If the button
// turned disabled while it had the focus, the focus returns to the list so that the keyboard is
// not left on a disabled control.
void TMessageListView::MarkSpeechBtnClick() {
    Messages.MarkSpeech(Messages.recordsAt(selectedRows()));
    updateMarkSpeech();
    if (!MarkSpeechBtn->isEnabled() && MarkSpeechBtn->hasFocus())
        setFocus(Qt::OtherFocusReason);
}
