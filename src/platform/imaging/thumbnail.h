#pragma once
// Thumbnails of a fixed width, and the rounding they and the compression ratio share.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace platform::imaging {

// num / den to the nearest whole number, an exact half to the even neighbour. num >= 0, den > 0.
qint64 roundHalfEven(qint64 num, qint64 den);

// width wide and the frame's height scaled by the same factor, rounded as above (at least 1).
QSize thumbnailSize(const QSize &frame, int width = 128);
// The picture scaled smoothly into thumbnailSize(); grey stays grey, alpha is dropped.
QImage thumbnail(const QImage &picture, int width = 128);
// A small picture as PNG bytes (Qt's writer: a thumbnail is not one of the stored formats).
QByteArray pngBytes(const QImage &picture);

} // namespace platform::imaging
