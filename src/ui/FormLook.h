#pragma once

class QAbstractItemView;
class QDialog;
class QWidget;
class TImageButton;

// Places a window about to be shown: centred over its parent's window when that is on the screen,
// else over the screen, and wholly within the screen's free area with room for a title bar above
// it. For windows taller than the (often hidden) main window they belong to, which the toolkit
// would centre on it and push up until the title bar is off the top of the screen. Called from
// the window's showEvent, after the base class's.
void PlaceOnScreen(QWidget* window);

// The program's window background, RGB (255, 204, 102).
void ApplyWindowColour(QWidget* widget);

// The folder tree's and message list's look: the window colour as background, and a selection
// that stays visible while another control has the focus.
void ApplyViewColours(QAbstractItemView* view);

// The layout of the small folder dialogs: a caption, the field under it, and the OK and Cancel
// picture buttons at the bottom right. Cancel rejects the dialog; OK is the caller's to connect.
// A QLabel caption becomes the field's buddy, so it names the field for screen readers.
struct DialogButtons {
    TImageButton* ok;
    TImageButton* cancel;
};
// The OK and Cancel picture buttons of a dialog, captioned and named after their captions.
DialogButtons CreateDialogButtons(QWidget* dialog);
DialogButtons LayOutFolderDialog(QDialog* dialog, QWidget* caption, QWidget* field);
