#pragma once

#include <QList>
#include <QTreeView>
#include <QUrl>
#include <functional>

class MessageFilter;
class MessageList;
class QLabel;
class QLineEdit;
class QPushButton;

// The message list on the right of the main window: a report view of a MessageList, several rows
// selectable, unread messages in bold, messages without speech in grey. Dragging the selection
// starts a move onto the folder tree. Above the rows a search field filters the list as one
// types (Ctrl+F goes there, Escape clears it), beside a button that marks the selected messages
// as speech after all.
class TMessageListView : public QTreeView {
    Q_OBJECT
public:
    explicit TMessageListView(MessageList& messages, QWidget* parent = nullptr);

    static constexpr int HelpContext = 111;

    MessageList& messages() const { return Messages; }
    MessageFilter& filter() const { return *Filter; }
    // Selected rows of messages(), in ascending order (the search hides the others).
    QList<int> selectedRows() const;
    // The view's index of a messages() row; invalid when the search hides it.
    QModelIndex indexOfRow(int row) const;

    QLineEdit* searchEdit() const { return SearchEdit; }
    QPushButton* markSpeechButton() const { return MarkSpeechBtn; }
    // Removes the speech marks of the selected messages.
    void MarkSpeechBtnClick();

    // Files that stand for the dragged rows outside the program (a file manager, a mail
    // program); a drag without them still moves messages onto the folder tree.
    std::function<QList<QUrl>(const QList<int>& rows)> ExternalFiles;

protected:
    void showEvent(QShowEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int NameColumnWidth = 70;
    void sizeColumns();
    void updateMarkSpeech();

    bool ColumnsSized = false;

    MessageList& Messages;
    MessageFilter* Filter;
    QWidget* SearchBar;
    QLabel* SearchLabel;
    QLineEdit* SearchEdit;
    QPushButton* MarkSpeechBtn;
};
