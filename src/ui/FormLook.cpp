#include "ui/FormLook.h"

#include "ui/TImageButton.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace {
const QColor WindowColour(255, 204, 102);
}

void ApplyWindowColour(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, WindowColour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void ApplyViewColours(QAbstractItemView* view) {
    QPalette look = view->palette();
    look.setColor(QPalette::Base, WindowColour);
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
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(caption);
    layout->addWidget(field);
    layout->addLayout(row);
    QObject::connect(buttons.cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    return buttons;
}
