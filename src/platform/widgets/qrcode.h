#pragma once
// QR code pictures for addresses and contact texts.

#include <QImage>
#include <QString>

namespace platform {

// The QR code of text (encoded as UTF-8 bytes, error correction level M) drawn black on white
// with a quiet zone of four modules, as a square image of sidePixels (larger when the code has
// more modules than that). Modules are whole pixels, so the code is centred in the square.
// A null image when text is empty or too long for a QR code.
QImage renderQrCode(const QString &text, int sidePixels);

} // namespace platform
