#pragma once

#include <QImage>
#include <QString>

// The banner picture file: replaced whole by each picture received, then read back as a JPEG.
namespace BannerPicture {

// Pictures wider or taller than this are not decoded: the banner is 89 x 40, and a tiny file
// announcing a huge picture must not cost memory.
inline constexpr int MaxSide = 2048;

// Moves `received` (a file in the same folder) over `target` in one step, so a reader finds
// either the old picture or the new one. False (and `received` left in place) when it fails.
bool replaceWith(const QString& received, const QString& target, QString* error = nullptr);

// The picture in `path` when it is a readable JPEG no larger than MaxSide each way; a null image
// otherwise, with the reason in `error`.
QImage loadJpeg(const QString& path, QString* error = nullptr);

} // namespace BannerPicture
