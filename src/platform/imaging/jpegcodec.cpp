// JPEG through libjpeg itself, straight from the picture's rows: FreeImage (which calls the same
// library) would first need a bottom-up 24-bit copy of the whole frame. Quality 75 with 4:2:0
// chroma, as FreeImage writes by default.

#include "platform/imaging/codecs_p.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace platform::imaging::detail {

namespace {

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr c)
{
    auto *f = reinterpret_cast<Failure *>(c->err);
    f->manager.format_message(c, f->message);
    std::longjmp(f->jump, 1);
}

void onMessage(j_common_ptr) {}

// Only plain data lives in here, so that leaving it by longjmp skips no destructor.
bool compress(const QImage &px, unsigned char **out, unsigned long *size, Failure *failure)
{
    jpeg_compress_struct c;
    c.err = jpeg_std_error(&failure->manager);
    failure->manager.error_exit = onError;
    failure->manager.output_message = onMessage;
    if (setjmp(failure->jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, out, size);
    const bool grey = px.format() == QImage::Format_Grayscale8;
    c.image_width = JDIMENSION(px.width());
    c.image_height = JDIMENSION(px.height());
    c.input_components = grey ? 1 : 4;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX; // RGB32 lies in memory as B, G, R, unused
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(px.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

} // namespace

Encoded encodeJpeg(const QImage &px)
{
    Encoded result;
    unsigned char *out = nullptr;
    unsigned long size = 0;
    Failure failure;
    failure.message[0] = '\0';
    if (compress(px, &out, &size, &failure) && out && size > 0)
        result.bytes = QByteArray(reinterpret_cast<const char *>(out), qsizetype(size));
    else
        result.error = QStringLiteral("JPEG encoding failed: ") + QString::fromLocal8Bit(failure.message);
    std::free(out);
    return result;
}

} // namespace platform::imaging::detail
