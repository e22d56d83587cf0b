/*
 * Turns a text into a square black-on-white QR picture. libqrencode encodes the text's UTF-8
 * bytes, the painter fills one square of whole pixels for each dark module, and the encoder's
 * result is freed before the image is returned.
 */
#include "platform/widgets/qrcode.h"

#include <QPainter>
#include <algorithm>
#include <qrencode.h>

namespace platform {

namespace {
constexpr int QuietZone = 4;
}

QImage renderQrCode(const QString &text, int sidePixels)
{
    if (text.isEmpty())
        return {};
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the encoder choose the smallest symbol that holds the bytes. A null result,
    // for example when the text is too long, gives a null image.
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return {};

    const int modules = code->width + 2 * QuietZone;
    // Example: a 25-module code plus the quiet zone is 33 modules. With sidePixels 200, scale = 6
    // and the grid is 198 px, so side stays 200 and origin = (200-198)/2 + 24 = 25. With
    // sidePixels 20, scale is 1 and side grows to 33.
    const int scale = std::max(1, sidePixels / modules);
    const int side = std::max(sidePixels, modules * scale);
    const int origin = (side - modules * scale) / 2 + QuietZone * scale;

    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (int y = 0; y < code->width; ++y) {
            const unsigned char *row = code->data + y * code->width;
            for (int x = 0; x < code->width; ++x) {
                // Bit 0 of each byte is the module's colour; the other bits describe its role.
                if (row[x] & 1)
                    p.drawRect(origin + x * scale, origin + y * scale, scale, scale);
            }
        }
    }
    // The painter is destroyed at the end of the block above, before the code is freed and the
    // image is returned.
    QRcode_free(code);
    return image;
}

} // namespace platform
