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
QImage decodeJpeg2000(const QByteArray &bytes, QString *error, bool *unsupported);

} // namespace platform::imaging::detail
