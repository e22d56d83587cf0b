// JPEG 2000 through OpenJPEG, in memory. FreeImage's writer (on the same library) always asks
// for six resolution levels and so fails on pictures smaller than 32 pixels a side; it also
// runs on one core, reading as well as writing: a 1080p frame took seconds to open.

#include "platform/imaging/codecs_p.h"

#include <QThread>

#include <openjpeg.h>

#include <cstring>

namespace platform::imaging::detail {

namespace {

// Growable in-memory output for the encoder: pos is where the next write lands, and may sit before
// the end after a seek back.
struct Sink {
    QByteArray bytes;
    qint64 pos = 0;

    // Grows the buffer to at least end bytes, filling new space with zeros, so a seek or skip past
    // the end and a later write leave no unset gap. It refuses ends above half the largest
    // qsizetype, which keeps pos plus a write's length from overflowing.
    bool reach(qint64 end)
    {
        if (end > qint64(std::numeric_limits<qsizetype>::max() / 2))
            return false;
        if (end > bytes.size())
            bytes.resize(qsizetype(end), '\0');
        return true;
    }
};

// Copies a chunk at pos and advances pos. It returns OPJ_SIZE_T(-1), OpenJPEG's failure value,
// when the buffer cannot grow, which ends the encode with an error.
OPJ_SIZE_T sinkWrite(void *buffer, OPJ_SIZE_T bytes, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (!s->reach(s->pos + qint64(bytes)))
        return OPJ_SIZE_T(-1);
    std::memcpy(s->bytes.data() + s->pos, buffer, bytes);
    s->pos += qint64(bytes);
    return bytes;
}

// Moves pos by a signed amount. Moving forward may grow the buffer; moving before the start fails
// with -1.
OPJ_OFF_T sinkSkip(OPJ_OFF_T bytes, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (s->pos + bytes < 0 || !s->reach(s->pos + bytes))
        return -1;
    s->pos += bytes;
    return bytes;
}

// Seeking past the end grows the buffer to that point, so later writes land where OpenJPEG
// expects.
OPJ_BOOL sinkSeek(OPJ_OFF_T pos, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (pos < 0 || !s->reach(pos))
        return OPJ_FALSE;
    s->pos = pos;
    return OPJ_TRUE;
}

// Only the first error is kept, because it usually names the cause and later messages tend to
// follow from it.
void onError(const char *message, void *user)
{
    auto *text = static_cast<QString *>(user);
    if (text->isEmpty())
        *text = QString::fromUtf8(message).trimmed();
}

void onNothing(const char *, void *) {}

// Errors into *message; warnings and progress notes dropped.
void reportErrorsOnly(opj_codec_t *codec, QString *message)
{
    opj_set_error_handler(codec, onError, message);
    opj_set_warning_handler(codec, onNothing, nullptr);
    opj_set_info_handler(codec, onNothing, nullptr);
}

// Holds the bytes by reference, so they must outlive the stream that reads through it.
struct Source {
    const QByteArray &bytes;
    qint64 pos = 0;
};

// Returns OPJ_SIZE_T(-1) once nothing is left, which OpenJPEG reads as the end of the stream. A
// request larger than what remains gets the rest.
OPJ_SIZE_T sourceRead(void *buffer, OPJ_SIZE_T bytes, void *user)
{
    auto *s = static_cast<Source *>(user);
    const qint64 left = s->bytes.size() - s->pos;
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const qint64 n = qMin(left, qint64(bytes));
    std::memcpy(buffer, s->bytes.constData() + s->pos, size_t(n));
    s->pos += n;
    return OPJ_SIZE_T(n);
}

// Clamps the target to 0 .. size and reports the distance actually moved. For example, skipping
// 100 from pos 950 of 1000 bytes moves 50.
OPJ_OFF_T sourceSkip(OPJ_OFF_T bytes, void *user)
{
    auto *s = static_cast<Source *>(user);
    const qint64 to = qBound(qint64(0), s->pos + bytes, qint64(s->bytes.size()));
    const qint64 moved = to - s->pos;
    s->pos = to;
    return moved;
}

// pos equal to size is allowed: it is the end of the data, from which the next read returns the
// end-of-stream value.
OPJ_BOOL sourceSeek(OPJ_OFF_T pos, void *user)
{
    auto *s = static_cast<Source *>(user);
    if (pos < 0 || pos > s->bytes.size())
        return OPJ_FALSE;
    s->pos = pos;
    return OPJ_TRUE;
}

// The kinds of file this reader takes: grey, colour or colour with alpha of up to 16 bits, signed
// or not, every component at full size, no colour space to convert. Deeper samples keep their
// top eight bits.
bool plainKind(const opj_image_t *image)
{
    // One, three or four components only. These become grey, RGB32 or ARGB32 below.
    if (image->numcomps != 1 && image->numcomps != 3 && image->numcomps != 4)
        return false;
    // Any declared colour space other than grey for one component or sRGB for three or four would
    // need a conversion this reader does not do.
    if (image->color_space != OPJ_CLRSPC_UNKNOWN && image->color_space != OPJ_CLRSPC_UNSPECIFIED &&
        image->color_space != (image->numcomps == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB))
        return false;
    const opj_image_comp_t &first = image->comps[0];
    // Sides above 65535 are refused, so w * h and the int casts when the QImage is built stay in
    // range.
    if (first.w == 0 || first.h == 0 || first.w > 65535 || first.h > 65535)
        return false;
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t &k = image->comps[c];
        if (k.prec < 1 || k.prec > 16 || k.dx != 1 || k.dy != 1 || k.w != first.w || k.h != first.h)
            return false;
    }
    return true;
}

// Run after decoding. The copy loop reads each component's data pointer, so a missing buffer must
// fail here. It then repeats the shape checks on the decoded image.
bool decoded(const opj_image_t *image)
{
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
        if (!image->comps[c].data)
            return false;
    return plainKind(image);
}

// A sample of a component to eight bits.
struct ToEight {
    int offset = 0; // brings signed samples to 0 ..
    int shift = 0;  // drops the bits past eight
    int scale = 0;  // widens fewer than eight bits (0: as they are)
    // Examples: a signed 12-bit sample gets offset 2048 and shift 4, so -2048 becomes 0 and 2047
    // becomes 255. An unsigned 4-bit sample gets scale 15, so 1 becomes (255 + 7) / 15 = 17 and 15
    // becomes 255.
    explicit ToEight(const opj_image_comp_t &k)
    {
        const int prec = int(k.prec);
        offset = k.sgnd ? 1 << (prec - 1) : 0;
        shift = qMax(0, prec - 8);
        scale = prec < 8 ? (1 << prec) - 1 : 0;
    }
    uchar operator()(OPJ_INT32 v) const
    {
        v = (v + offset) >> shift;
        if (scale)
            v = (v * 255 + scale / 2) / scale;
        // Clamped, because samples outside their declared precision can still occur in the data.
        return uchar(v < 0 ? 0 : v > 255 ? 255 : v);
    }
};

} // namespace

bool isJpeg2000(const QByteArray &bytes)
{
    static const char fileSignature[] = "\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A";
    static const char streamStart[] = "\xFF\x4F\xFF\x51";
    return bytes.startsWith(QByteArray::fromRawData(fileSignature, 12)) ||
           bytes.startsWith(QByteArray::fromRawData(streamStart, 4));
}

QImage decodeJpeg2000(const QByteArray &bytes, QString *error, bool *unsupported, int reduce, const QRect &area)
{
    *unsupported = false;
    // A .jp2 file opens with a box length whose first byte is zero, while a bare code stream opens
    // with 0xFF. That byte picks the codec.
    const bool fileFormat = bytes.size() > 4 && bytes.at(0) == 0;
    QString message;
    Source source{bytes};
    opj_codec_t *codec = opj_create_decompress(fileFormat ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    // OPJ_TRUE makes this an input stream. Its length is given below so OpenJPEG can check seeks
    // against it.
    opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_image_t *image = nullptr;
    bool ok = codec && stream;
    if (ok) {
        reportErrorsOnly(codec, &message);
        opj_stream_set_read_function(stream, sourceRead);
        opj_stream_set_skip_function(stream, sourceSkip);
        opj_stream_set_seek_function(stream, sourceSeek);
        opj_stream_set_user_data(stream, &source, nullptr);
        opj_stream_set_user_data_length(stream, OPJ_UINT64(bytes.size()));
        opj_dparameters_t p;
        opj_set_default_decoder_parameters(&p);
        ok = opj_setup_decoder(codec, &p);
    }
    if (ok)
        opj_codec_set_threads(codec, qMax(1, QThread::idealThreadCount()));
    // Only the header is read at this point. It is checked before any pixel is decoded.
    ok = ok && opj_read_header(stream, codec, &image) && image;
    // Headers of a kind not handled below: leave the whole file to the general reader.
    if (ok && !plainKind(image)) {
        *unsupported = true;
        ok = false;
    }
    // Each reduction level halves both sides: reduce 2 turns a 4000x3000 frame into 1000x750.
    if (ok && reduce > 0)
        ok = opj_set_decoded_resolution_factor(codec, OPJ_UINT32(reduce));
    // The area is given in picture pixels and shifted by the image origin (x0, y0), because
    // OpenJPEG works in canvas coordinates.
    if (ok && !area.isEmpty())
        ok = opj_set_decode_area(codec, image, OPJ_INT32(image->x0) + area.left(), OPJ_INT32(image->y0) + area.top(),
                                 OPJ_INT32(image->x0) + area.left() + area.width(),
                                 OPJ_INT32(image->y0) + area.top() + area.height());
    // The component sizes after decoding are those of what was decoded, so reduce and area both
    // shape the result sizes read below.
    ok = ok && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream) && decoded(image);

    QImage out;
    if (ok) {
        const int w = int(image->comps[0].w);
        const int h = int(image->comps[0].h);
        const int comps = int(image->numcomps);
        // Three components become RGB32, which is opaque. Four become ARGB32, with the fourth
        // component as alpha.
        out = QImage(w, h, comps == 1 ? QImage::Format_Grayscale8 : comps == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (out.isNull())
            message = QStringLiteral("Not enough memory to read the picture");
        const ToEight e0(image->comps[0]);
        // Missing components fall back to component 0 so that no comps index is out of range.
        // These converters are used only when their component exists.
        const ToEight e1(image->comps[comps > 1 ? 1 : 0]);
        const ToEight e2(image->comps[comps > 2 ? 2 : 0]);
        const ToEight e3(image->comps[comps > 3 ? 3 : 0]);
        for (int y = 0; !out.isNull() && y < h; ++y) {
            const size_t row = size_t(y) * size_t(w);
            if (comps == 1) {
                const OPJ_INT32 *g = image->comps[0].data + row;
                uchar *d = out.scanLine(y);
                for (int x = 0; x < w; ++x)
                    d[x] = e0(g[x]);
                continue;
            }
            const OPJ_INT32 *r = image->comps[0].data + row;
            const OPJ_INT32 *g = image->comps[1].data + row;
            const OPJ_INT32 *b = image->comps[2].data + row;
            const OPJ_INT32 *a = comps == 4 ? image->comps[3].data + row : nullptr;
            auto *d = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < w; ++x)
                d[x] = qRgba(e0(r[x]), e1(g[x]), e2(b[x]), a ? e3(a[x]) : 255);
        }
    }
    // Clean-up runs on every path, in the reverse order of creation. The QImage already holds its
    // own copy of the pixels.
    if (image)
        opj_image_destroy(image);
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    // Every failure, including an unsupported kind, gives a null image. The unsupported flag lets
    // the caller tell the two apart.
    if (out.isNull() && error) {
        *error = QStringLiteral("JPEG 2000 decoding failed");
        if (!message.isEmpty())
            *error += QStringLiteral(": ") + message;
    }
    return out;
}

// px must already be Grayscale8 or a 32-bit format (as storedPixels gives). Every other format is
// read as four bytes a pixel.
Encoded encodeJpeg2000(const QImage &px, bool fileFormat)
{
    Encoded out;
    const bool grey = px.format() == QImage::Format_Grayscale8;
    const int w = px.width();
    const int h = px.height();
    const int comps = grey ? 1 : 3;

    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (int c = 0; c < comps; ++c) {
        parms[c].dx = parms[c].dy = 1;
        parms[c].w = OPJ_UINT32(w);
        parms[c].h = OPJ_UINT32(h);
        parms[c].prec = 8;
        parms[c].sgnd = 0;
    }
    opj_image_t *image = opj_image_create(OPJ_UINT32(comps), parms, grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (!image) {
        out.error = QStringLiteral("Not enough memory for a %1x%2 picture").arg(w).arg(h);
        return out;
    }
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    for (int y = 0; y < h; ++y) {
        const uchar *s = px.constScanLine(y);
        const size_t row = size_t(y) * size_t(w);
        if (grey) {
            OPJ_INT32 *d = image->comps[0].data + row;
            for (int x = 0; x < w; ++x)
                d[x] = s[x];
            continue;
        }
        OPJ_INT32 *r = image->comps[0].data + row;
        OPJ_INT32 *g = image->comps[1].data + row;
        OPJ_INT32 *b = image->comps[2].data + row;
        // Each 32-bit pixel's bytes are read as blue, green, red. The fourth byte is skipped, so
        // alpha is not stored.
        for (int x = 0; x < w; ++x, s += 4) {
            b[x] = s[0];
            g[x] = s[1];
            r[x] = s[2];
        }
    }

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    // One layer at full rate with the reversible wavelet and colour transform: lossless.
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = 0;
    p.cp_disto_alloc = 1;
    p.irreversible = 0;
    // The colour transform only applies to three components, so grey is written without it.
    p.tcp_mct = grey ? 0 : 1;
    // The low bit planes stored raw rather than arithmetic-coded: a little larger, a third
    // quicker to read back (what opening a picture waits for).
    p.mode = 1;
    // Each resolution level halves the picture; the smallest may not go below one pixel.
    const int side = qMin(w, h);
    // With six levels a side needs 32 pixels. A 20-pixel side drops to five levels (16 ≤ 20), and
    // a 1-pixel side drops to one level.
    while (p.numresolution > 1 && (1 << (p.numresolution - 1)) > side)
        --p.numresolution;

    QString message;
    Sink sink;
    // A guess of half the raw size, so that most lossless outputs need no reallocation as they
    // grow.
    sink.bytes.reserve(qsizetype(w) * h * comps / 2 + 4096);
    opj_codec_t *codec = opj_create_compress(fileFormat ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    // OPJ_FALSE makes this an output stream. Its user data is the Sink above.
    opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    bool ok = codec && stream;
    if (ok) {
        reportErrorsOnly(codec, &message);
        opj_stream_set_write_function(stream, sinkWrite);
        opj_stream_set_skip_function(stream, sinkSkip);
        opj_stream_set_seek_function(stream, sinkSeek);
        opj_stream_set_user_data(stream, &sink, nullptr);
        ok = opj_setup_encoder(codec, &p, image);
    }
    if (ok)
        opj_codec_set_threads(codec, qMax(1, QThread::idealThreadCount()));
    // These three steps must run in this order. The && stops at the first one that fails.
    ok = ok && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    opj_image_destroy(image);
    // A failed encode returns no bytes, even if part of the stream was written into the sink.
    if (!ok) {
        out.error = QStringLiteral("JPEG 2000 encoding failed");
        if (!message.isEmpty())
            out.error += QStringLiteral(": ") + message;
        return out;
    }
    out.bytes = std::move(sink.bytes);
    return out;
}

} // namespace platform::imaging::detail
