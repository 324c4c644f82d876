#include "ui/TImageButton.h"

#include "ui/Artwork.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyle>

TImageButton::TImageButton(const QString& objectName, const QString& artName, QSize size,
                           QWidget* parent)
    : QAbstractButton(parent), ArtName(artName), Size(size) {
    setObjectName(objectName);
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QRect TImageButton::captionArea() const {
    // The pictures leave their top and bottom 4 pixels for the shadow and the press.
    return rect().adjusted(1, 3, -2, -6);
}

QFont TImageButton::captionFont() const {
    // The window's own font, so the caption needs no font of its own loaded.
    QFont f = font();
    const int room = captionArea().width() - 2;
    // Measured as drawn: a mnemonic's marker takes no room.
    const int needed = QFontMetrics(f).size(Qt::TextShowMnemonic, text()).width();
    if (needed > room && needed > 0)
        f.setPointSizeF(f.pointSizeF() * qMax(0.75, double(room) / needed));
    return f;
}

void TImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (Picture.isNull())
        Picture = Artwork::pixmap(ArtName, Size);
    // A checked toggle stays pressed.
    const int shift = isDown() || isChecked() ? 1 : 0;
    if (!isEnabled()) {
        if (Disabled.isNull())
            Disabled = QIcon(Picture).pixmap(Size, QIcon::Disabled);
        painter.drawPixmap(0, 0, Disabled);
    } else if (!isChecked()) {
        painter.drawPixmap(shift, shift, Picture);
    } else {
        // A checked toggle (the page shown) is darker as well as pressed, so it is told apart
        // at a glance; only the picture's own pixels are shaded.
        QPixmap shaded = Picture;
        QPainter shade(&shaded);
        shade.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        shade.fillRect(shaded.rect(), QColor(60, 25, 0, 110));
        shade.end();
        painter.drawPixmap(shift, shift, shaded);
    }
    if (CaptionShown) {
        painter.setFont(captionFont());
        const QRect area = captionArea().translated(shift, shift);
        // A caption's mnemonic is underlined as the style underlines those of other buttons.
        const int flags =
            Qt::AlignCenter | (style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this)
                                   ? Qt::TextShowMnemonic
                                   : Qt::TextHideMnemonic);
        painter.setPen(QColor(40, 20, 0, isEnabled() ? 200 : 90));
        painter.drawText(area.translated(1, 1), flags, text());
        painter.setPen(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
        painter.drawText(area, flags, text());
    }
    if (hasFocus()) {
        QPen pen(QColor(60, 30, 0));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}
