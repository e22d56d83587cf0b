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
#include <QRect>
#include <QSize>
#include <QString>

namespace platform::imaging {

struct Encoded {
    QByteArray bytes;
    QString error; // empty when the bytes are whole
    bool ok() const { return error.isEmpty(); }
};

// The largest picture any reader here decodes, in pixels as its file declares them (width times
// height). Larger ones are refused from their header, before any pixel is decoded: a file of a
// few hundred bytes may declare gigapixels. Process-wide, safe from any thread.
inline constexpr qint64 DefaultPixelLimit = 100'000'000;
qint64 pixelLimit();
// pixels <= 0: back to the default.
void setPixelLimit(qint64 pixels);

// What a picture's file says of it before its pixels are read.
struct Header {
    QSize size;         // as stored, before any orientation the file asks for
    int bitsPerSample = 0;
    QString error;      // why it will not be decoded (too large, not a picture); empty when it will
    bool ok() const { return error.isEmpty(); }
};
Header readHeader(const QByteArray &bytes);

// The picture encoded with the format's default settings; JPEG 2000 and HD Photo lossless.
Encoded encode(const QImage &picture, Format format);

// The picture in the bytes of a file of any of the formats (found from the bytes themselves).
// A null image with *error set when the bytes cannot be read. Grey files give Grayscale8,
// files with alpha ARGB32, all others RGB32.
QImage decode(const QByteArray &bytes, QString *error = nullptr);
QImage decodeFile(const QString &path, QString *error = nullptr);

// The picture decoded at no more than the resolution it is shown at: a picture much larger than
// shown (the whole picture drawn within shown, keeping its shape) is decoded reduced by a power
// of two where the format allows it (JPEG's scaled decoding, JPEG 2000's resolution levels),
// never below shown. An empty shown decodes the whole frame. *fullSize: the picture's own size
// (after the orientation a JPEG asks for). Pictures with more bits per sample come back as
// 8 bits, as decode() gives them.
QImage decodeToShow(const QByteArray &bytes, const QSize &shown, QSize *fullSize = nullptr, QString *error = nullptr);

// A first look at a picture, for a viewer that sharpens it afterwards (through decodeRegion, on
// a worker): as decodeToShow, except that a JPEG 2000, slow to decode whole, is decoded at the
// resolution level that shows it within shown at most twice enlarged.
QImage decodeFirstLook(const QByteArray &bytes, const QSize &shown, QSize *fullSize = nullptr, QString *error = nullptr);

// The part region of the picture (in its own pixels) decoded at no fewer than size pixels,
// reduced by powers of two where that keeps it so: JPEG by scaled decoding of the rows it
// crosses, JPEG 2000 by its decode area and resolution levels. Null for the other formats and
// for a JPEG turned by its orientation: those are not read in parts.
QImage decodeRegion(const QByteArray &bytes, const QRect &region, const QSize &size, QString *error = nullptr);

// The pixels that a lossless format keeps of the picture: Grayscale8 or RGB32.
QImage storedPixels(const QImage &picture);
bool isGrey(const QImage &picture);

// The size of the picture as an uncompressed bitmap file (what encode(picture, Format::Bmp)
// gives), worked out without encoding it.
qint64 bitmapSize(const QImage &picture);

} // namespace platform::imaging
