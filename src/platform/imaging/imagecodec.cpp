/*
 * Turns pictures into file bytes and back. encode brings every picture to 8-bit grey or RGB32 with
 * storedPixels, then hands HD Photo, JPEG 2000 and JPEG to the project's own writers and the rest
 * to FreeImage through a bottom-up copy. Reading always starts with readHeader, so a file that is
 * unreadable or over the pixel limit is refused before its pixels are decoded. decodeToShow then
 * picks the reader that can decode at a reduced size: JPEG 2000 resolution levels, libjpeg scaling
 * or PNG block averaging. It falls back to FreeImage and finally halves the result. FreeImage is
 * initialised once per process; each thread keeps its last FreeImage message, which is cleared
 * before each FreeImage use so withReason reports only that use.
 */
#include "platform/imaging/imagecodec.h"

#include "platform/imaging/codecs_p.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <atomic>
#include <cstring>
#include <mutex>

// Pictures cross between Qt and FreeImage as 32-bit words in memory order B, G, R, A.
static_assert(FI_RGBA_RED == 2 && FI_RGBA_GREEN == 1 && FI_RGBA_BLUE == 0 && FI_RGBA_ALPHA == 3,
              "FreeImage built for RGB byte order");

namespace platform::imaging {

namespace {

// The largest width × height that readHeader accepts; it is shared by all threads and read with
// relaxed ordering, since it is a lone setting.
std::atomic<qint64> g_pixelLimit{DefaultPixelLimit};

// FreeImage reports its errors through one process-wide callback; each thread keeps its own.
thread_local QString t_message;

// Keeps only the latest message of the calling thread.
void onFreeImageMessage(FREE_IMAGE_FORMAT, const char *message) { t_message = QString::fromUtf8(message); }

// call_once makes initialisation and the callback registration happen once, even when several
// threads encode or decode at the same moment.
void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(onFreeImageMessage);
    });
}

// Appends FreeImage's last message for this thread when there is one.
QString withReason(const QString &what)
{
    return t_message.isEmpty() ? what : what + QStringLiteral(": ") + t_message;
}

struct FreeImageFormat {
    FREE_IMAGE_FORMAT fif;
    int flags;
};

// The formats with their own writers give FIF_UNKNOWN; encode returns before it would ever use
// these.
FreeImageFormat freeImageFormat(Format format)
{
    switch (format) {
    case Format::Png: return {FIF_PNG, PNG_DEFAULT};
    case Format::Tiff: return {FIF_TIFF, TIFF_DEFAULT};
    case Format::Bmp: return {FIF_BMP, BMP_DEFAULT};
    case Format::Tga: return {FIF_TARGA, TARGA_DEFAULT};
    case Format::Jpeg:
    case Format::Jp2:
    case Format::J2k:
    case Format::HdPhoto: break; // our own writers
    }
    return {FIF_UNKNOWN, 0};
}

// Owns one FIBITMAP and unloads it on scope exit; copying is forbidden so no bitmap is unloaded
// twice.
struct Bitmap {
    FIBITMAP *dib = nullptr;
    explicit Bitmap(FIBITMAP *d = nullptr) : dib(d) {}
    ~Bitmap()
    {
        if (dib)
            FreeImage_Unload(dib);
    }
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
};

// FreeImage keeps rows bottom-up.
FIBITMAP *toFreeImage(const QImage &px)
{
    const int w = px.width();
    const int h = px.height();
    // A grey picture becomes an 8-bit palette image whose palette maps each index to the same
    // grey, so the bytes are copied unchanged row by row.
    if (px.format() == QImage::Format_Grayscale8) {
        FIBITMAP *dib = FreeImage_Allocate(w, h, 8);
        if (!dib)
            return nullptr;
        RGBQUAD *palette = FreeImage_GetPalette(dib);
        for (int i = 0; i < 256; ++i)
            palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        for (int y = 0; y < h; ++y)
            std::memcpy(FreeImage_GetScanLine(dib, h - 1 - y), px.constScanLine(y), size_t(w));
        return dib;
    }
    FIBITMAP *dib = FreeImage_Allocate(w, h, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!dib)
        return nullptr;
    for (int y = 0; y < h; ++y) {
        const uchar *s = px.constScanLine(y);
        BYTE *d = FreeImage_GetScanLine(dib, h - 1 - y);
        // Keeps the first three bytes of each RGB32 word, B, G and R in the order checked by the
        // static_assert, and drops the fourth.
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return dib;
}

// *why: the reason of a null result.
QImage fromFreeImage(FIBITMAP *loaded, QString *why)
{
    *why = QStringLiteral("Not enough memory to read the picture");
    // converted owns any conversion, while dib points at either the loaded bitmap or that
    // conversion. The caller keeps ownership of loaded.
    Bitmap converted;
    FIBITMAP *dib = loaded;
    switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP:
        break;
    // 16 bits a sample keep their top eight (the standard-type conversion knows no colour, and
    // stretches grey between its darkest and lightest sample).
    case FIT_UINT16:
        converted.dib = FreeImage_ConvertTo8Bits(dib);
        break;
    case FIT_RGB16:
        converted.dib = FreeImage_ConvertTo24Bits(dib);
        break;
    case FIT_RGBA16:
        converted.dib = FreeImage_ConvertTo32Bits(dib);
        break;
    default:
        converted.dib = FreeImage_ConvertToStandardType(dib, TRUE);
        break;
    }
    // A non-standard type whose conversion failed is refused with its bit depth; a FIT_BITMAP
    // never gets a conversion here and goes on unchanged.
    if (converted.dib || FreeImage_GetImageType(dib) != FIT_BITMAP) {
        if (!converted.dib) {
            *why = QStringLiteral("Pictures of %1 bits per pixel of this kind (%2) are not read")
                       .arg(FreeImage_GetBPP(dib))
                       .arg(int(FreeImage_GetImageType(dib)));
            return QImage();
        }
        dib = converted.dib;
    }
    const int w = int(FreeImage_GetWidth(dib));
    const int h = int(FreeImage_GetHeight(dib));
    const FREE_IMAGE_COLOR_TYPE type = FreeImage_GetColorType(dib);
    // Grey colour types are read into Grayscale8 through FreeImage's greyscale conversion, with
    // rows flipped back to top-down order.
    if (type == FIC_MINISBLACK || type == FIC_MINISWHITE) {
        Bitmap grey(FreeImage_ConvertToGreyscale(dib));
        QImage out(w, h, QImage::Format_Grayscale8);
        if (!grey.dib || out.isNull())
            return QImage();
        for (int y = 0; y < h; ++y)
            std::memcpy(out.scanLine(y), FreeImage_GetScanLine(grey.dib, h - 1 - y), size_t(w));
        return out;
    }
    // A palette with transparency counts as alpha too, so such a picture keeps it.
    const bool alpha = type == FIC_RGBALPHA || FreeImage_IsTransparent(dib);
    Bitmap c32(FreeImage_ConvertTo32Bits(dib));
    QImage out(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!c32.dib || out.isNull())
        return QImage();
    for (int y = 0; y < h; ++y) {
        const quint32 *s = reinterpret_cast<const quint32 *>(FreeImage_GetScanLine(c32.dib, h - 1 - y));
        quint32 *d = reinterpret_cast<quint32 *>(out.scanLine(y));
        if (alpha)
            std::memcpy(d, s, size_t(w) * 4);
        else
            for (int x = 0; x < w; ++x)
                d[x] = s[x] | 0xFF000000u;
    }
    return out;
}

} // namespace

// Only grey formats, and palette formats whose palette holds greys alone, count as grey; the
// result decides between 8-bit grey and colour storage.
bool isGrey(const QImage &picture)
{
    switch (picture.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return true;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return picture.isGrayscale(); // a palette of greys only
    default:
        // A colour frame that happens to hold only greys (a black frame) stays colour: its file
        // should not change kind with its content.
        return false;
    }
}

QImage storedPixels(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    return picture.convertToFormat(isGrey(picture) ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
}

// The size of a BMP of the picture. Rows are padded to 4 bytes: 101 colour pixels take
// (2424+31)/32·4 = 304 bytes. A 101×10 colour picture therefore needs 54 + 3040 = 3094 bytes.
qint64 bitmapSize(const QImage &picture)
{
    if (picture.isNull())
        return 0;
    const bool grey = isGrey(picture);
    const qint64 bits = grey ? 8 : 24;
    const qint64 stride = (qint64(picture.width()) * bits + 31) / 32 * 4;
    // file header, info header, the grey palette
    return 14 + 40 + (grey ? 256 * 4 : 0) + stride * picture.height();
}

// Every writer receives storedPixels(picture), so each one only has to handle Grayscale8 and
// RGB32.
Encoded encode(const QImage &picture, Format format)
{
    Encoded out;
    if (picture.isNull()) {
        out.error = QStringLiteral("The picture is empty");
        return out;
    }
    const QImage px = storedPixels(picture);
    if (px.isNull()) {
        out.error = QStringLiteral("Not enough memory for a %1x%2 picture").arg(picture.width()).arg(picture.height());
        return out;
    }
    if (format == Format::HdPhoto)
        return detail::encodeHdPhoto(px);
    if (format == Format::Jp2 || format == Format::J2k)
        return detail::encodeJpeg2000(px, format == Format::Jp2);
    if (format == Format::Jpeg)
        return detail::encodeJpeg(px);

    initialise();
    t_message.clear();
    const FreeImageFormat fi = freeImageFormat(format);
    // The error name is the format's extension without its first character, in upper case.
    const QString name = QString::fromLatin1(facts(format).extension + 1).toUpper();
    // Grey TGA would be colour-mapped, which many TGA readers cannot read.
    const bool asColour = format == Format::Tga && px.format() == QImage::Format_Grayscale8;
    Bitmap dib(toFreeImage(asColour ? px.convertToFormat(QImage::Format_RGB32) : px));
    if (!dib.dib) {
        out.error = QStringLiteral("Not enough memory for a %1x%2 picture").arg(px.width()).arg(px.height());
        return out;
    }
    FIMEMORY *mem = FreeImage_OpenMemory();
    BYTE *data = nullptr;
    DWORD size = 0;
    // AcquireMemory points into mem's own buffer, so the bytes are copied into the QByteArray
    // before CloseMemory frees it. Saving nothing counts as a failure.
    if (mem && FreeImage_SaveToMemory(fi.fif, dib.dib, mem, fi.flags) && FreeImage_AcquireMemory(mem, &data, &size) &&
        size > 0)
        out.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    else
        out.error = withReason(name + QStringLiteral(" encoding failed"));
    if (mem)
        FreeImage_CloseMemory(mem);
    return out;
}

qint64 pixelLimit() { return g_pixelLimit.load(std::memory_order_relaxed); }

// Zero or a negative value restores the default limit.
void setPixelLimit(qint64 pixels) { g_pixelLimit.store(pixels > 0 ? pixels : DefaultPixelLimit, std::memory_order_relaxed); }

namespace detail {

// Megapixels get one decimal below 10 and none above: 3000×2000 gives "6.0", and 12000×9000 gives
// "108".
QString tooLarge(const QSize &size)
{
    const double mp = double(size.width()) * double(size.height()) / 1e6;
    return QStringLiteral("The picture is %1 x %2 pixels (%3 megapixels): pictures over %4 megapixels are not read")
        .arg(size.width())
        .arg(size.height())
        .arg(mp, 0, 'f', mp < 10 ? 1 : 0)
        .arg(double(pixelLimit()) / 1e6, 0, 'g', 6);
}

} // namespace detail

namespace {

// Plain bitmaps report at most 8, so 24- or 32-bit colour counts as 8 per sample and a 1-bit image
// as 1. 16-bit integer types report 16, and every other type reports 32.
int bitsPerSample(FIBITMAP *dib)
{
    switch (FreeImage_GetImageType(dib)) {
    case FIT_BITMAP: return qMin(8, int(FreeImage_GetBPP(dib)));
    case FIT_UINT16:
    case FIT_INT16:
    case FIT_RGB16:
    case FIT_RGBA16: return 16;
    default: return 32;
    }
}

} // namespace

// JPEG 2000 and HD Photo sizes come from the project's own readers. Other files are first probed
// by FreeImage without their pixels, then by Qt's reader when that gave no size. A size is
// accepted only when it is non-empty and its pixel count, computed in 64 bits, is within the
// limit.
Header readHeader(const QByteArray &bytes)
{
    Header head;
    if (bytes.isEmpty()) {
        head.error = QStringLiteral("The file is empty");
        return head;
    }
    if (detail::isJpeg2000(bytes)) {
        const detail::Jpeg2000Header j = detail::readJpeg2000Header(bytes);
        head.size = j.size;
        head.bitsPerSample = j.bits;
        head.error = j.error;
        return head;
    }
    if (detail::isHdPhoto(bytes)) {
        head.size = detail::hdPhotoSize(bytes);
        head.bitsPerSample = 8;
    } else {
        initialise();
        t_message.clear();
        // Wraps bytes without copying; the memory stream is closed before the function returns,
        // while bytes is still alive.
        FIMEMORY *mem = FreeImage_OpenMemory(reinterpret_cast<BYTE *>(const_cast<char *>(bytes.constData())),
                                             DWORD(bytes.size()));
        if (!mem) {
            head.error = QStringLiteral("Not enough memory to read the picture");
            return head;
        }
        FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(mem, 0);
        if (fif == FIF_UNKNOWN)
            fif = FIF_TARGA; // TGA carries no signature at its start
        // TIFF's header through Qt's reader: FreeImage's reads the metadata too, and libtiff
        // writes a line to the console for every private tag it meets there.
        if (fif != FIF_TIFF && FreeImage_FIFSupportsNoPixels(fif)) {
            Bitmap dib(FreeImage_LoadFromMemory(fif, mem, FIF_LOAD_NOPIXELS));
            if (dib.dib) {
                head.size = QSize(int(FreeImage_GetWidth(dib.dib)), int(FreeImage_GetHeight(dib.dib)));
                head.bitsPerSample = bitsPerSample(dib.dib);
            }
        }
        FreeImage_CloseMemory(mem);
        if (!head.size.isValid()) {
            // The copy shares the data of bytes through Qt's implicit sharing; QBuffer needs a
            // non-const QByteArray.
            QByteArray copy = bytes;
            QBuffer buffer(&copy);
            QImageReader reader(&buffer);
            head.size = reader.size();
            switch (reader.imageFormat()) {
            case QImage::Format_Grayscale16:
            case QImage::Format_RGBX64:
            case QImage::Format_RGBA64:
            case QImage::Format_RGBA64_Premultiplied: head.bitsPerSample = 16; break;
            default: head.bitsPerSample = 8; break;
            }
        }
    }
    if (head.size.isEmpty())
        head.error = withReason(QStringLiteral("Not a picture that can be read"));
    else if (qint64(head.size.width()) * head.size.height() > pixelLimit())
        head.error = detail::tooLarge(head.size);
    return head;
}

namespace {

// How many times a side of full may be halved (at most maxSteps) and still cover shown, the whole
// picture fitted into shown keeping its shape.
int halvings(const QSize &full, const QSize &shown, int maxSteps)
{
    if (shown.isEmpty() || full.isEmpty())
        return 0;
    const QSize fitted = full.scaled(shown, Qt::KeepAspectRatio);
    int steps = 0;
    while (steps < maxSteps && (full.width() >> (steps + 1)) >= fitted.width() &&
           (full.height() >> (steps + 1)) >= fitted.height())
        ++steps;
    return steps;
}

QImage decodeWithFreeImage(const QByteArray &bytes, QString *why)
{
    initialise();
    t_message.clear();
    FIMEMORY *mem = FreeImage_OpenMemory(reinterpret_cast<BYTE *>(const_cast<char *>(bytes.constData())),
                                         DWORD(bytes.size()));
    if (!mem) {
        *why = QStringLiteral("Not enough memory to read the picture");
        return QImage();
    }
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(mem, 0);
    if (fif == FIF_UNKNOWN)
        fif = FIF_TARGA;
    // JPEG_ACCURATE asks FreeImage for its slower, more accurate JPEG decoding.
    Bitmap dib(FreeImage_LoadFromMemory(fif, mem, fif == FIF_JPEG ? JPEG_ACCURATE : 0));
    FreeImage_CloseMemory(mem);
    if (!dib.dib) {
        *why = withReason(QStringLiteral("Not a picture that can be read"));
        return QImage();
    }
    return fromFreeImage(dib.dib, why);
}

// JPEG through Qt's reader: libjpeg's scaled decoding, and the orientation the file asks for.
QImage decodeJpegScaled(const QByteArray &bytes, const QSize &shown, QSize *full, QString *why)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // The full size is reported as the picture appears after rotation, and halvings works on that
    // orientation. The scaled size is set on the stored sides, rounded up. At most 3 halvings are
    // used; for stored 4000×3000, d=8 gives 500×375.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    *full = turned ? stored.transposed() : stored;
    const int steps = halvings(*full, shown, 3);
    if (steps > 0) {
        const int d = 1 << steps;
        reader.setScaledSize(QSize((stored.width() + d - 1) / d, (stored.height() + d - 1) / d));
    }
    QImage out = reader.read();
    if (out.isNull())
        *why = QStringLiteral("Not a picture that can be read: ") + reader.errorString();
    return out;
}

} // namespace

// The header is checked first, so nothing too large is decoded. Each branch sets full to the
// picture's full size, except that the FreeImage branch uses what it decoded, which is taken
// before the final halving.
QImage decodeToShow(const QByteArray &bytes, const QSize &shown, QSize *fullSize, QString *error)
{
    QSize full;
    QString why;
    QImage out;
    const Header head = readHeader(bytes);
    if (!head.ok()) {
        why = head.error;
    } else if (detail::isHdPhoto(bytes)) {
        out = detail::decodeHdPhoto(bytes, &why);
        full = out.size();
    } else if (detail::isJpeg2000(bytes)) {
        const detail::Jpeg2000Header j = detail::readJpeg2000Header(bytes);
        bool unsupported = false;
        QString direct;
        out = detail::decodeJpeg2000(bytes, &direct, &unsupported, halvings(j.size, shown, j.levels));
        // Kinds this reader leaves (colour spaces to convert, subsampled components) go to the
        // general reader; a file it failed on would fail there too, after as much work.
        if (out.isNull() && unsupported)
            out = decodeWithFreeImage(bytes, &why);
        else if (out.isNull())
            why = QStringLiteral("Not a picture that can be read: ") + direct;
        full = j.size;
    } else if (!shown.isEmpty() && bytes.startsWith("\xFF\xD8")) {
        out = decodeJpegScaled(bytes, shown, &full, &why);
    } else if (const int steps = halvings(head.size, shown, 8); steps > 0 && detail::isPng(bytes)) {
        bool interlaced = false;
        out = detail::decodePngReduced(bytes, steps, &why, &interlaced);
        // An interlaced file is decoded again, whole, by FreeImage, which replaces any reason
        // given by the first reader.
        if (interlaced)
            out = decodeWithFreeImage(bytes, &why);
        full = head.size;
    } else {
        out = decodeWithFreeImage(bytes, &why);
        full = out.size();
    }
    // Formats read whole are kept no larger than shown needs.
    if (!out.isNull() && !shown.isEmpty()) {
        // The results from HD Photo, interlaced PNG and FreeImage arrive at full size; halving
        // them here keeps memory in line with what is shown. An already reduced result usually
        // needs no further step.
        const int steps = halvings(out.size(), shown, 8);
        if (steps > 0)
            out = out.scaled(QSize(qMax(1, out.width() >> steps), qMax(1, out.height() >> steps)), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    if (fullSize)
        *fullSize = out.isNull() ? QSize() : full;
    if (error)
        *error = out.isNull() ? why : QString();
    return out;
}

// For JPEG 2000 only, asking for half of shown (800×600 becomes 400×300) lets a lower resolution
// level serve a quicker first picture.
QImage decodeFirstLook(const QByteArray &bytes, const QSize &shown, QSize *fullSize, QString *error)
{
    if (shown.isEmpty() || !detail::isJpeg2000(bytes))
        return decodeToShow(bytes, shown, fullSize, error);
    // Half of shown in each direction: the level chosen holds at least that.
    return decodeToShow(bytes, QSize(qMax(1, shown.width() / 2), qMax(1, shown.height() / 2)), fullSize, error);
}

// An empty shown size turns off every reduction, so the picture comes back at full size.
QImage decode(const QByteArray &bytes, QString *error) { return decodeToShow(bytes, QSize(), nullptr, error); }

// region is in full-size pixels and is clipped to the picture. Only JPEG 2000 and JPEG files
// without an orientation transform are read in parts; any other case keeps the first reason.
QImage decodeRegion(const QByteArray &bytes, const QRect &region, const QSize &size, QString *error)
{
    QString why = QStringLiteral("Pictures of this kind are not read in parts");
    QImage out;
    const Header head = readHeader(bytes);
    const QRect part = region.intersected(QRect(QPoint(), head.size));
    // Halvings of the part that keep it at least size.
    auto steps = [&part, &size](int most) {
        int s = 0;
        while (s < most && (part.width() >> (s + 1)) >= size.width() && (part.height() >> (s + 1)) >= size.height())
            ++s;
        return s;
    };
    if (!head.ok()) {
        why = head.error;
    } else if (part.isEmpty() || size.isEmpty()) {
        why = QStringLiteral("The part asked for lies outside the picture");
    } else if (detail::isJpeg2000(bytes)) {
        const detail::Jpeg2000Header j = detail::readJpeg2000Header(bytes);
        bool unsupported = false;
        out = detail::decodeJpeg2000(bytes, &why, &unsupported, steps(j.levels), part);
    } else if (bytes.startsWith("\xFF\xD8")) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(false);
        if (reader.transformation() == QImageIOHandler::TransformationNone) {
            const int d = 1 << steps(3);
            const QSize full = reader.size();
            const QSize scaled((full.width() + d - 1) / d, (full.height() + d - 1) / d);
            if (d > 1)
                reader.setScaledSize(scaled);
            // The part's rectangle in the scaled picture, rounded up: the part (100,50,400,300)
            // with d=4 becomes (25,12,100,75), then it is clipped to the scaled picture.
            const QRect clip(part.left() / d, part.top() / d, (part.width() + d - 1) / d, (part.height() + d - 1) / d);
            reader.setScaledClipRect(clip.intersected(QRect(QPoint(), scaled)));
            out = reader.read();
            if (out.isNull())
                why = QStringLiteral("Not a picture that can be read: ") + reader.errorString();
        }
    }
    if (error)
        *error = out.isNull() ? why : QString();
    return out;
}

// Errors from opening the file and from decoding it are both prefixed with the path.
QImage decodeFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return QImage();
    }
    const QImage out = decode(file.readAll(), error);
    if (out.isNull() && error)
        *error = path + QStringLiteral(": ") + *error;
    return out;
}

} // namespace platform::imaging
