#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class MessageList;

// The message list as the search shows it: only the rows whose number, name or date hold the
// text typed (without regard to case or blanks around it), in the list's own order. An empty
// search shows all.
class MessageFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit MessageFilter(MessageList& messages, QObject* parent = nullptr);

    void setSearchText(const QString& text);
    QString searchText() const { return Text; }

    // The MessageList row shown at `row`, and the shown row of a MessageList row (-1: hidden).
    int sourceRow(int row) const;
    int shownRow(int sourceRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    MessageList& Messages;
    QString Text;
    QString Needle;
};
