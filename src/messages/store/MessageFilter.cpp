#include "messages/store/MessageFilter.h"

#include "messages/store/MessageList.h"

MessageFilter::MessageFilter(MessageList& messages, QObject* parent)
    : QSortFilterProxyModel(parent), Messages(messages) {
    setSourceModel(&messages);
}

void MessageFilter::setSearchText(const QString& text) {
    if (text == Text)
        return;
    Text = text;
    Needle = text.trimmed().toLower();
    // One layout change for the whole list: removing thousands of scattered rows one range at a
    // time costs the view far more than laying it out again.
    invalidate();
}

int MessageFilter::sourceRow(int row) const {
    return mapToSource(index(row, 0)).row();
}

int MessageFilter::shownRow(int sourceRow) const {
    return mapFromSource(Messages.index(sourceRow, 0)).row();
}

bool MessageFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid())
        return false;
    return Needle.isEmpty() || Messages.matches(sourceRow, Needle);
}
