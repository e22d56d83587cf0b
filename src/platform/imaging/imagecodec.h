#pragma once
// Encoding a picture into the bytes of a file of one of the formats, and decoding such bytes.
// Every function is safe to call from any thread.
//
// What is stored: a grey picture (8 or 16-bit grey, or a palette of greys) as 8-bit grey,
// every other picture as 24-bit colour. Alpha is dropped: the colour of a translucent pixel is
// kept as if it were opaque. The lossless formats give back exactly storedPixels(picture); TGA
// holds grey as colour (many TGA readers know no colour maps), with the same values.

#include "platform/imaging/imageformat.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform::imaging {

struct Encoded {
    QByteArray bytes;
    QString error; // empty when the bytes are whole
    bool ok() const { return error.isEmpty(); }
};

// The picture encoded with the format's default settings; JPEG 2000 and HD Photo lossless.
Encoded encode(const QImage &picture, Format format);

// The picture in the bytes of a file of any of the formats (found from the bytes themselves).
// A null image with *error set when the bytes cannot be read. Grey files give Grayscale8,
// files with alpha ARGB32, all others RGB32.
QImage decode(const QByteArray &bytes, QString *error = nullptr);
QImage decodeFile(const QString &path, QString *error = nullptr);

// The pixels that a lossless format keeps of the picture: Grayscale8 or RGB32.
QImage storedPixels(const QImage &picture);
bool isGrey(const QImage &picture);

// The size of the picture as an uncompressed bitmap file (what encode(picture, Format::Bmp)
// gives), worked out without encoding it.
qint64 bitmapSize(const QImage &picture);

} // namespace platform::imaging
