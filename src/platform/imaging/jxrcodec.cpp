// HD Photo through libjxr's glue layer, in memory.

#include "platform/imaging/codecs_p.h"

#include <JXRGlue.h>
// The glue header defines min and max as macros.
#undef min
#undef max

#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::imaging::detail {

namespace {

// A stream over bytes in memory that grows as the encoder writes; the codec closes (frees) the
// stream struct, the bytes stay with their owner.
struct Buffer {
    // When encoding, the encoder's output builds up here; when decoding, this holds the input,
    // which is only read.
    QByteArray bytes;
    // Offset used by Read, Write and GetPos; SetPos may move it past the end, where reads give
    // zeros and writes grow the bytes.
    size_t pos = 0;
    // Set when the codec's Release closes the stream, so that the caller knows the struct is gone
    // and skips its own close.
    bool closed = false;
};

// pvObj points at the caller's Buffer, which must outlive the stream.
Buffer *bufferOf(WMPStream *s) { return static_cast<Buffer *>(s->state.pvObj); }

ERR streamClose(WMPStream **pme)
{
    if (pme && *pme) {
        bufferOf(*pme)->closed = true;
        // Only the calloc'd struct from openStream is freed; the Buffer stays with its owner.
        std::free(*pme);
        *pme = nullptr;
    }
    return WMP_errSuccess;
}

Bool streamEOS(WMPStream *me)
{
    const Buffer *b = bufferOf(me);
    return b->pos >= size_t(b->bytes.size());
}

ERR streamRead(WMPStream *me, void *pv, size_t cb)
{
    // The decoder reads ahead past the end: such a read is cut short, as libjxr's own
    // memory stream does.
    Buffer *b = bufferOf(me);
    const size_t size = size_t(b->bytes.size());
    // Example: 100 bytes, pos 90, cb 16: n is 10, the other 6 bytes are zeroed, pos becomes 100,
    // and success is still returned.
    const size_t n = b->pos < size ? qMin(cb, size - b->pos) : 0;
    if (n)
        std::memcpy(pv, b->bytes.constData() + b->pos, n);
    std::memset(static_cast<char *>(pv) + n, 0, cb - n);
    b->pos += n;
    return WMP_errSuccess;
}

ERR streamWrite(WMPStream *me, const void *pv, size_t cb)
{
    Buffer *b = bufferOf(me);
    const size_t end = b->pos + cb;
    // An end beyond half of qsizetype's range is reported as out of memory instead of resizing.
    if (end > size_t(std::numeric_limits<qsizetype>::max() / 2))
        return WMP_errOutOfMemory;
    // The size grows only on a write past the end; a write after a SetPos back overwrites in
    // place.
    if (end > size_t(b->bytes.size()))
        b->bytes.resize(qsizetype(end));
    std::memcpy(b->bytes.data() + b->pos, pv, cb);
    b->pos = end;
    return WMP_errSuccess;
}

ERR streamSetPos(WMPStream *me, size_t offPos)
{
    bufferOf(me)->pos = offPos;
    return WMP_errSuccess;
}

ERR streamGetPos(WMPStream *me, size_t *poffPos)
{
    *poffPos = bufferOf(me)->pos;
    return WMP_errSuccess;
}

WMPStream *openStream(Buffer *buffer)
{
    auto *s = static_cast<WMPStream *>(std::calloc(1, sizeof(WMPStream)));
    if (!s)
        return nullptr;
    s->state.pvObj = buffer;
    s->fMem = FALSE;
    s->Close = streamClose;
    s->EOS = streamEOS;
    s->Read = streamRead;
    s->Write = streamWrite;
    s->SetPos = streamSetPos;
    s->GetPos = streamGetPos;
    return s;
}

QString failure(const char *what, ERR err)
{
    return QStringLiteral("HD Photo %1 failed (error %2)").arg(QLatin1String(what)).arg(long(err));
}

} // namespace

bool isHdPhoto(const QByteArray &bytes)
{
    // "II", then 0xBC and the version byte.
    return bytes.size() >= 4 && bytes.at(0) == 'I' && bytes.at(1) == 'I' && quint8(bytes.at(2)) == 0xBC;
}

Encoded encodeHdPhoto(const QImage &px)
{
    Encoded out;
    const bool grey = px.format() == QImage::Format_Grayscale8;
    Buffer buffer;
    // A starting capacity only, 1.5 bytes per colour pixel plus 4096: for example, 1,500,000 +
    // 4096 bytes for a 1000 by 1000 colour frame. The buffer still grows as needed.
    buffer.bytes.reserve(qsizetype(px.width()) * px.height() * (grey ? 1 : 3) / 2 + 4096);
    WMPStream *stream = openStream(&buffer);
    PKImageEncode *encoder = nullptr;
    // Each step runs only while err is non-negative, so the code reported is that of the first
    // call that fails.
    ERR err = stream ? PKImageEncode_Create_WMP(&encoder) : WMP_errOutOfMemory;
    if (err >= 0) {
        CWMIStrCodecParam p;
        std::memset(&p, 0, sizeof p);
        p.cfColorFormat = grey ? Y_ONLY : YUV_444;
        p.bdBitDepth = BD_LONG;
        p.bfBitstreamFormat = FREQUENCY;
        p.bProgressiveMode = TRUE;
        p.olOverlap = OL_ONE;
        p.sbSubband = SB_ALL;
        p.uAlphaMode = 0;
        // Quantisation 1 keeps every value: lossless.
        p.uiDefaultQPIndex = 1;
        p.uiDefaultQPIndexAlpha = 1;
        err = encoder->Initialize(encoder, stream, &p, sizeof p);
    }
    // Colour frames go in as they are held (B, G, R, unused): no copy of the picture.
    if (err >= 0)
        err = encoder->SetPixelFormat(encoder, grey ? GUID_PKPixelFormat8bppGray : GUID_PKPixelFormat32bppBGR);
    if (err >= 0)
        err = encoder->SetSize(encoder, px.width(), px.height());
    if (err >= 0)
        err = encoder->SetResolution(encoder, 96.0f, 96.0f);
    // All rows go in one call with the image's own bytesPerLine as the stride, so padding at each
    // row's end is skipped.
    if (err >= 0)
        err = encoder->WritePixels(encoder, U32(px.height()), const_cast<U8 *>(px.constBits()),
                                   U32(px.bytesPerLine()));
    if (encoder)
        encoder->Release(&encoder); // closes the stream it was given
    // When Release did not close the stream (no encoder, or none that held it), it is freed here;
    // closed keeps it from being freed twice.
    if (stream && !buffer.closed)
        streamClose(&stream);
    if (err < 0) {
        out.error = failure("encoding", err);
        return out;
    }
    out.bytes = std::move(buffer.bytes);
    return out;
}

QImage decodeHdPhoto(const QByteArray &bytes, QString *error)
{
    Buffer buffer;
    // Qt's implicit sharing lets this share the caller's data; the stream only reads it, so no
    // copy is made.
    buffer.bytes = bytes;
    WMPStream *stream = openStream(&buffer);
    PKImageDecode *decoder = nullptr;
    PKFormatConverter *converter = nullptr;
    U8 *pixels = nullptr;
    QImage out;
    I32 w = 0, h = 0;
    PKPixelFormatGUID format;
    ERR err = stream ? PKImageDecode_Create_WMP(&decoder) : WMP_errOutOfMemory;
    if (err >= 0)
        err = decoder->Initialize(decoder, stream);
    if (err >= 0)
        err = decoder->GetPixelFormat(decoder, &format);
    if (err >= 0)
        err = decoder->GetSize(decoder, &w, &h);
    if (err >= 0 && (w <= 0 || h <= 0))
        err = WMP_errUnsupportedFormat;
    bool grey = false, alpha = false;
    size_t sourceBits = 32;
    if (err >= 0) {
        PKPixelInfo info;
        std::memset(&info, 0, sizeof info);
        info.pGUIDPixFmt = &format;
        err = PixelFormatLookup(&info, LOOKUP_FORWARD);
        grey = info.cfColorFormat == Y_ONLY;
        alpha = (info.grBit & PK_pixfmtHasAlpha) != 0;
        // sourceBits is the file's bits per pixel, at least 32; it sizes the rows so that they can
        // hold the decode before conversion.
        sourceBits = qMax<size_t>(sourceBits, info.cbitUnit);
    }
    if (err >= 0)
        err = PKCodecFactory_CreateFormatConverter(&converter);
    // Grey files decode to 8-bit grey, files with alpha to B, G, R, A, and all others to packed B,
    // G, R.
    const PKPixelFormatGUID target =
        grey ? GUID_PKPixelFormat8bppGray : alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR;
    if (err >= 0)
        err = converter->Initialize(converter, decoder, nullptr, target);
    const int bytesPerPixel = grey ? 1 : alpha ? 4 : 3;
    // The converter decodes into the buffer in the file's own layout, then converts in place.
    const size_t stride = (size_t(w) * qMax(size_t(bytesPerPixel), (sourceBits + 7) / 8) + 15) / 16 * 16;
    // The decoder works in bands of 16 rows and may write a whole last band.
    if (err >= 0)
        err = PKAllocAligned(reinterpret_cast<void **>(&pixels), stride * (size_t(h) + 16), 128);
    if (err >= 0) {
        const PKRect rect = {0, 0, w, h};
        err = converter->Copy(converter, &rect, pixels, U32(stride));
    }
    if (err >= 0) {
        // Three-byte BGR has no matching QImage format here, so it is widened to RGB32 below,
        // while grey and BGRA rows are copied directly.
        out = QImage(w, h, grey ? QImage::Format_Grayscale8 : alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (out.isNull())
            err = WMP_errOutOfMemory;
    }
    if (err >= 0) {
        for (int y = 0; y < h; ++y) {
            const U8 *s = pixels + size_t(y) * stride;
            uchar *d = out.scanLine(y);
            if (bytesPerPixel != 3) {
                std::memcpy(d, s, size_t(w) * size_t(bytesPerPixel));
                continue;
            }
            for (int x = 0; x < w; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 0xFF;
            }
        }
    }
    // Cleanup runs on success and on failure alike, with the stream last, after the objects that
    // use it.
    if (pixels)
        PKFreeAligned(reinterpret_cast<void **>(&pixels));
    if (converter)
        converter->Release(&converter);
    if (decoder)
        decoder->Release(&decoder);
    if (stream && !buffer.closed)
        streamClose(&stream);
    if (err < 0) {
        if (error)
            *error = failure("decoding", err);
        // On failure an empty image is returned and *error says why; on success *error is cleared.
        return QImage();
    }
    if (error)
        error->clear();
    return out;
}

// Only the header is read, through Initialize and GetSize, and no pixels are decoded; an empty
// QSize means the size could not be read.
QSize hdPhotoSize(const QByteArray &bytes)
{
    Buffer buffer;
    buffer.bytes = bytes;
    WMPStream *stream = openStream(&buffer);
    PKImageDecode *decoder = nullptr;
    I32 w = 0, h = 0;
    ERR err = stream ? PKImageDecode_Create_WMP(&decoder) : WMP_errOutOfMemory;
    if (err >= 0)
        err = decoder->Initialize(decoder, stream);
    if (err >= 0)
        err = decoder->GetSize(decoder, &w, &h);
    if (decoder)
        decoder->Release(&decoder);
    if (stream && !buffer.closed)
        streamClose(&stream);
    return err >= 0 && w > 0 && h > 0 ? QSize(w, h) : QSize();
}

} // namespace platform::imaging::detail
