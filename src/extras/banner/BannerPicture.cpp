/*
 * Replaces the stored banner picture with a received file in one rename. A stored picture is
 * decoded as a JPEG only after its header shows it fits within MaxSide each way.
 */
#include "extras/banner/BannerPicture.h"

#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace BannerPicture {

bool replaceWith(const QString& received, const QString& target, QString* error) {
    // rename(2) replaces an existing target atomically; QFile::rename refuses to.
    if (std::rename(QFile::encodeName(received).constData(),
                    QFile::encodeName(target).constData()) == 0)
        return true;
    // errno still holds rename's reason here, since nothing runs between the failed call and
    // strerror.
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QImage loadJpeg(const QString& path, QString* error) {
    QImageReader reader(path, "jpeg");
    reader.setDecideFormatFromContent(false);
    // The size comes from the header before any pixels are decoded. A file announcing 4000 x 300
    // is refused at the width check with no image memory spent.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        if (error)
            *error = QStringLiteral("not a readable JPEG picture");
        return {};
    }
    if (size.width() > MaxSide || size.height() > MaxSide) {
        if (error)
            *error = QStringLiteral("picture of %1 x %2 is too large")
                         .arg(size.width())
                         .arg(size.height());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = QStringLiteral("not a readable JPEG picture (%1)").arg(reader.errorString());
    return image;
}

} // namespace BannerPicture
