/*
 * Installs an event filter, parented on the field, that pulls the cursor of a masked field back to
 * the end of the typed text after a mouse click.
 */
#include "ui/MaskedField.h"

#include <QEvent>
#include <QLineEdit>

namespace {

class ClickWithinTypedText : public QObject {
public:
    explicit ClickWithinTypedText(QLineEdit* field) : QObject(field), Field(field) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The press has placed the cursor by the time the button comes up.
        if (watched == Field && event->type() == QEvent::MouseButtonRelease &&
            !Field->hasSelectedText() && !Field->inputMask().isEmpty()) {
            const qsizetype end = typedEnd();
            if (Field->cursorPosition() > end)
                Field->setCursorPosition(int(end));
        }
        // The event always goes on to the field; only the cursor position is corrected.
        return false;
    }

private:
    // Just after the last position holding a typed character.
    qsizetype typedEnd() const {
        const QString mask = Field->inputMask();
        // The blank is the character after the mask's last ';', or a space when there is none. For
        // example, mask "999;_" with "12_" displayed gives an end of 2.
        const qsizetype separator = mask.lastIndexOf(QLatin1Char(';'));
        const QChar blank =
            separator >= 0 && separator + 1 < mask.size() ? mask[separator + 1] : QLatin1Char(' ');
        const QString shown = Field->displayText();
        qsizetype end = shown.size();
        while (end > 0 && shown[end - 1] == blank)
            --end;
        return end;
    }

    QLineEdit* Field;
};

} // namespace

void KeepClicksWithinTypedText(QLineEdit* field) {
    field->installEventFilter(new ClickWithinTypedText(field));
}
