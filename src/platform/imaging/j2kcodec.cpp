// JPEG 2000 through OpenJPEG, in memory. FreeImage's writer (on the same library) always asks
// for six resolution levels and so fails on pictures smaller than 32 pixels a side; it also
// runs on one core.

#include "platform/imaging/codecs_p.h"

#include <QThread>

#include <openjpeg.h>

#include <cstring>

namespace platform::imaging::detail {

namespace {

struct Sink {
    QByteArray bytes;
    qint64 pos = 0;

    bool reach(qint64 end)
    {
        if (end > qint64(std::numeric_limits<qsizetype>::max() / 2))
            return false;
        if (end > bytes.size())
            bytes.resize(qsizetype(end), '\0');
        return true;
    }
};

OPJ_SIZE_T sinkWrite(void *buffer, OPJ_SIZE_T bytes, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (!s->reach(s->pos + qint64(bytes)))
        return OPJ_SIZE_T(-1);
    std::memcpy(s->bytes.data() + s->pos, buffer, bytes);
    s->pos += qint64(bytes);
    return bytes;
}

OPJ_OFF_T sinkSkip(OPJ_OFF_T bytes, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (s->pos + bytes < 0 || !s->reach(s->pos + bytes))
        return -1;
    s->pos += bytes;
    return bytes;
}

OPJ_BOOL sinkSeek(OPJ_OFF_T pos, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (pos < 0 || !s->reach(pos))
        return OPJ_FALSE;
    s->pos = pos;
    return OPJ_TRUE;
}

void onError(const char *message, void *user)
{
    auto *text = static_cast<QString *>(user);
    if (text->isEmpty())
        *text = QString::fromUtf8(message).trimmed();
}

void onNothing(const char *, void *) {}

} // namespace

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
    p.tcp_mct = grey ? 0 : 1;
    // Each resolution level halves the picture; the smallest may not go below one pixel.
    const int side = qMin(w, h);
    while (p.numresolution > 1 && (1 << (p.numresolution - 1)) > side)
        --p.numresolution;

    QString message;
    Sink sink;
    sink.bytes.reserve(qsizetype(w) * h * comps / 2 + 4096);
    opj_codec_t *codec = opj_create_compress(fileFormat ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    bool ok = codec && stream;
    if (ok) {
        opj_set_error_handler(codec, onError, &message);
        opj_set_warning_handler(codec, onNothing, nullptr);
        opj_set_info_handler(codec, onNothing, nullptr);
        opj_stream_set_write_function(stream, sinkWrite);
        opj_stream_set_skip_function(stream, sinkSkip);
        opj_stream_set_seek_function(stream, sinkSeek);
        opj_stream_set_user_data(stream, &sink, nullptr);
        ok = opj_setup_encoder(codec, &p, image);
    }
    if (ok)
        opj_codec_set_threads(codec, qMax(1, QThread::idealThreadCount()));
    ok = ok && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    opj_image_destroy(image);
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
