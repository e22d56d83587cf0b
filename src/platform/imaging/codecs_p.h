#pragma once
// The writers FreeImage does not serve here: HD Photo (its plugin fails on this system), JPEG
// 2000 (see j2kcodec.cpp) and JPEG (see jpegcodec.cpp).

#include "platform/imaging/imagecodec.h"

namespace platform::imaging::detail {

bool isHdPhoto(const QByteArray &bytes);
// px is storedPixels() of the picture.
Encoded encodeHdPhoto(const QImage &px);
QImage decodeHdPhoto(const QByteArray &bytes, QString *error);

// px is storedPixels() of the picture; fileFormat: the .jp2 file format, else the code stream.
Encoded encodeJpeg2000(const QImage &px, bool fileFormat);
Encoded encodeJpeg(const QImage &px);

// A .jp2 file or a bare code stream, read on every core. *unsupported: a kind of file (more bits,
// subsampled or signed components, another colour space) left to the general reader.
bool isJpeg2000(const QByteArray &bytes);
// reduce: resolution levels to drop, each halving the picture (at most Jpeg2000Header::levels);
// area: only that part of the picture (in its full-size pixels), or all of it when empty.
QImage decodeJpeg2000(const QByteArray &bytes, QString *error, bool *unsupported, int reduce = 0,
                      const QRect &area = QRect());

// The main header of a code stream (bare or in a .jp2 file), read by hand before OpenJPEG sees
// it: OpenJPEG allocates for what the header declares (tiles, components, code-blocks) before
// it reads a pixel.
struct Jpeg2000Header {
    QSize size;
    int components = 0;
    int bits = 0;   // the deepest component's
    int levels = 0; // resolution levels that can be dropped (the fewest of any component)
    QString error;  // empty when OpenJPEG may be given the file
};
Jpeg2000Header readJpeg2000Header(const QByteArray &bytes);

QSize hdPhotoSize(const QByteArray &bytes);

// A PNG averaged into blocks of 2^steps pixels a side as it is read; *unsupported: an
// interlaced file, left to the general reader.
bool isPng(const QByteArray &bytes);
QImage decodePngReduced(const QByteArray &bytes, int steps, QString *error, bool *unsupported);
// The refusal of a picture larger than pixelLimit().
QString tooLarge(const QSize &size);

} // namespace platform::imaging::detail
