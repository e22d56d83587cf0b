// PNG read a row at a time and averaged into blocks of 2^steps pixels a side, through libpng
// itself: a picture far larger than it is shown never stands whole in memory (FreeImage holds
// the full frame, then a converted copy of it).

#include "platform/imaging/codecs_p.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace platform::imaging::detail {

namespace {

struct Source {
    const QByteArray *bytes;
    qsizetype pos = 0;
};

void readData(png_structp png, png_bytep out, png_size_t n)
{
    auto *s = static_cast<Source *>(png_get_io_ptr(png));
    if (s->pos + qsizetype(n) > s->bytes->size())
        png_error(png, "the file is cut short");
    std::memcpy(out, s->bytes->constData() + s->pos, n);
    s->pos += qsizetype(n);
}

struct Failure {
    char message[200] = {};
};

void onError(png_structp png, png_const_charp message)
{
    auto *f = static_cast<Failure *>(png_get_error_ptr(png));
    qstrncpy(f->message, message, sizeof f->message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Only plain data and the reader's own structures live in here, so that leaving it by longjmp
// skips no destructor; the rows and sums are the caller's.
bool readReduced(const QByteArray &bytes, int steps, QImage *out, std::vector<png_byte> *row,
                 std::vector<quint32> *sums, Failure *failure, bool *interlaced, bool *greyPalette)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, onError, onWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    Source source{&bytes};
    png_set_read_fn(png, &source, readData);
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        *interlaced = true; // its rows come in seven passes: left to the general reader
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int w = int(png_get_image_width(png, info));
    const int h = int(png_get_image_height(png, info));
    const int type = png_get_color_type(png, info);
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    const bool grey = !(type & PNG_COLOR_MASK_COLOR) && type != PNG_COLOR_TYPE_PALETTE && !alpha;
    // A palette of greys only is a grey picture, as the general reader gives it.
    png_colorp palette = nullptr;
    int entries = 0;
    if (type == PNG_COLOR_TYPE_PALETTE && !alpha && png_get_PLTE(png, info, &palette, &entries)) {
        *greyPalette = true;
        for (int i = 0; i < entries; ++i)
            *greyPalette = *greyPalette && palette[i].red == palette[i].green && palette[i].green == palette[i].blue;
    }
    png_set_expand(png);
    png_set_strip_16(png); // the top eight bits of each sample
    if (!grey) {
        if (!(type & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png);
        png_set_bgr(png); // B, G, R, A in memory: a QImage's 32-bit pixel
        if (!alpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_read_update_info(png, info);
    const int channels = grey ? 1 : 4;
    if (int(png_get_rowbytes(png, info)) != w * channels)
        png_error(png, "unexpected row layout");
    const int d = 1 << steps;
    const int ow = (w + d - 1) / d, oh = (h + d - 1) / d;
    *out = QImage(ow, oh, grey ? QImage::Format_Grayscale8 : alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out->isNull())
        png_error(png, "not enough memory");
    row->assign(size_t(w) * size_t(channels), 0);
    sums->assign(size_t(ow) * size_t(channels), 0);
    for (int y = 0; y < h; ++y) {
        png_read_row(png, row->data(), nullptr);
        const png_byte *p = row->data();
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                (*sums)[size_t(x / d) * size_t(channels) + size_t(c)] += *p++;
        if ((y + 1) % d != 0 && y != h - 1)
            continue;
        const int rows = y % d + 1;
        uchar *line = out->scanLine(y / d);
        for (int ox = 0; ox < ow; ++ox) {
            const quint32 n = quint32(rows) * quint32(qMin(d, w - ox * d));
            for (int c = 0; c < channels; ++c) {
                quint32 &s = (*sums)[size_t(ox) * size_t(channels) + size_t(c)];
                line[ox * channels + c] = uchar((s + n / 2) / n);
                s = 0;
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool isPng(const QByteArray &bytes) { return bytes.startsWith("\x89PNG\r\n\x1a\n"); }

QImage decodePngReduced(const QByteArray &bytes, int steps, QString *error, bool *unsupported)
{
    *unsupported = false;
    QImage out;
    std::vector<png_byte> row;
    std::vector<quint32> sums;
    Failure failure;
    bool greyPalette = false;
    if (readReduced(bytes, steps, &out, &row, &sums, &failure, unsupported, &greyPalette))
        return greyPalette ? out.convertToFormat(QImage::Format_Grayscale8) : out;
    if (error)
        *error = QStringLiteral("Not a picture that can be read: ") + QString::fromLocal8Bit(failure.message);
    return QImage();
}

} // namespace platform::imaging::detail
