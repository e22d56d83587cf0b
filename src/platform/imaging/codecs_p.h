#pragma once
// The codecs FreeImage does not serve here: HD Photo (its plugin fails on this system) and the
// JPEG 2000 writer (see j2kcodec.cpp).

#include "platform/imaging/imagecodec.h"

namespace platform::imaging::detail {

bool isHdPhoto(const QByteArray &bytes);
// px is storedPixels() of the picture.
Encoded encodeHdPhoto(const QImage &px);
QImage decodeHdPhoto(const QByteArray &bytes, QString *error);

// px is storedPixels() of the picture; fileFormat: the .jp2 file format, else the code stream.
Encoded encodeJpeg2000(const QImage &px, bool fileFormat);

} // namespace platform::imaging::detail
