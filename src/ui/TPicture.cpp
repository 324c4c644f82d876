/*
 * Paints the named artwork stretched to the widget, re-rendering its cached pixmap only when the
 * widget's size has changed.
 */
#include "ui/TPicture.h"

#include "ui/Artwork.h"

#include <QPainter>

TPicture::TPicture(const QString& objectName, const QString& artName, QWidget* parent)
    : QWidget(parent), ArtName(artName) {
    setObjectName(objectName);
}

void TPicture::paintEvent(QPaintEvent*) {
    if (Rendered.size() != size())
        Rendered = Artwork::pixmap(ArtName, size());
    QPainter(this).drawPixmap(0, 0, Rendered);
}
