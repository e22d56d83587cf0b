/*
 * Fits pictures to a fixed width, with the height scaled and rounded half to even, and encodes
 * small pictures as PNG through Qt's writer.
 */
#include "platform/imaging/thumbnail.h"

#include "platform/imaging/imagecodec.h"

#include <QBuffer>
#include <QImageWriter>

namespace platform::imaging {

qint64 roundHalfEven(qint64 num, qint64 den)
{
    const qint64 q = num / den;
    // Twice the remainder measured against den picks the rounding: 7/2 gives q 3, and twice is 2,
    // equal to den, with 3 odd, so 4; 5/2 stays at 2.
    const qint64 twice = 2 * (num % den);
    if (twice > den || (twice == den && (q & 1)))
        return q + 1;
    return q;
}

QSize thumbnailSize(const QSize &frame, int width)
{
    if (frame.isEmpty() || width <= 0)
        return QSize();
    // A 300 by 200 frame at width 128: 25600 / 300 is 85 remainder 100, below half, so 85 rows.
    const qint64 h = roundHalfEven(qint64(frame.height()) * width, frame.width());
    // A frame far wider than high would round to no row at all.
    return QSize(width, int(qMax<qint64>(1, h)));
}

QImage thumbnail(const QImage &picture, int width)
{
    const QSize size = thumbnailSize(picture.size(), width);
    if (size.isEmpty())
        return QImage();
    return storedPixels(picture).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray pngBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture))
        return QByteArray();
    return bytes;
}

} // namespace platform::imaging
