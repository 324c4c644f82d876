/*
 * Gives the program's windows a common look and placement. It supplies one background colour for
 * windows and item views, the OK and Cancel picture buttons, and the caption, field and buttons
 * layout of the small folder dialogs. It also clamps a window that is about to show into the
 * screen. LayOutFolderDialog builds on CreateDialogButtons.
 */
#include "ui/FormLook.h"

#include "ui/TImageButton.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {
// The single colour shared by ApplyWindowColour and ApplyViewColours.
const QColor WindowColour(255, 204, 102);
}

void ApplyWindowColour(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, WindowColour);
    widget->setPalette(palette);
    // Without auto-fill, a plain widget does not paint its Window colour, so the palette change
    // alone would not show.
    widget->setAutoFillBackground(true);
}

void ApplyViewColours(QAbstractItemView* view) {
    QPalette look = view->palette();
    look.setColor(QPalette::Base, WindowColour);
    // The inactive highlight colours are copied from the active ones, so a selected row looks the
    // same after focus moves elsewhere.
    look.setColor(QPalette::Inactive, QPalette::Highlight,
                  look.color(QPalette::Active, QPalette::Highlight));
    look.setColor(QPalette::Inactive, QPalette::HighlightedText,
                  look.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(look);
}

DialogButtons CreateDialogButtons(QWidget* dialog) {
    const QSize size(46, 40);
    DialogButtons buttons{
        new TImageButton(QStringLiteral("OKBtn"), QStringLiteral("btn_ok"), size, dialog),
        new TImageButton(QStringLiteral("CancelBtn"), QStringLiteral("btn_cancel"), size, dialog)};
    buttons.ok->setText(QStringLiteral("OK"));
    buttons.cancel->setText(QStringLiteral("Cancel"));
    for (TImageButton* button : {buttons.ok, buttons.cancel}) {
        button->setCaptionShown(true);
        // Read after setText, so the accessible name is the caption just set.
        button->setAccessibleName(button->text());
    }
    return buttons;
}

DialogButtons LayOutFolderDialog(QDialog* dialog, QWidget* caption, QWidget* field) {
    const DialogButtons buttons = CreateDialogButtons(dialog);
    // The caption names the field for screen readers.
    // (Item views take their name only from accessibleName, not from a buddy.)
    if (auto* label = qobject_cast<QLabel*>(caption)) {
        label->setBuddy(field);
        if (field->accessibleName().isEmpty())
            field->setAccessibleName(label->text());
    }

    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(buttons.ok);
    row->addWidget(buttons.cancel);
    // The dialog takes this layout, and the row and its buttons come under it.
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(caption);
    layout->addWidget(field);
    layout->addLayout(row);
    QObject::connect(buttons.cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

void PlaceOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The parent's top-level window is used, so a dialog parented on an inner widget centres on
    // the whole window.
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QPoint centre =
        parent && parent->isVisible() ? parent->frameGeometry().center() : area.center();
    // The frame is not known before the window manager has framed the window: the title bar's
    // height is estimated as the style's, with a margin for the thicker ones of some managers.
    const int titleRoom = window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 16;
    const int left = area.left();
    const int top = area.top() + titleRoom;
    // right and bottom are the largest left and top positions that keep the window inside the
    // area. qMax keeps them no smaller than left and top, so a window bigger than the area is
    // pinned there. For example, with an area 1920 wide from 0 and a window 600 wide, right is
    // 1320.
    const int right = qMax(left, area.right() + 1 - window->width());
    const int bottom = qMax(top, area.bottom() + 1 - window->height());
    window->move(qBound(left, centre.x() - window->width() / 2, right),
                 qBound(top, centre.y() - window->height() / 2, bottom));
}
