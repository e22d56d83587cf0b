#pragma once
// Picture files made in code for the readers' limits, shared by the tests and the benchmarks: JPEG
// 2000 code streams of a few hundred bytes whose headers declare huge frames, thousands of
// components or tiles, or tiny code-blocks; a whole, valid PNG of any size that is all black
// (deflate's copies of 258 bytes make 1.6 gigapixels about 10 MB); a large JPEG written row by row.
// None of them needs the memory of its frame.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace testpictures {

inline void put16(QByteArray &b, quint32 v)
{
    b.append(char(v >> 8)).append(char(v));
}

inline void put32(QByteArray &b, quint32 v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// What the main header of a JPEG 2000 code stream declares.
struct J2k {
    quint32 width = 64, height = 64;
    quint32 tileWidth = 0, tileHeight = 0; // 0: one tile
    int components = 1;
    int bits = 8;
    int levels = 5;
    int codeBlockExp = 4;   // code-blocks of 2^(n+2) pixels a side
    int precinctExp = -1;   // precincts of 2^n pixels a side at every level; -1: none declared
};

// SOC, SIZ, COD, QCD, one tile-part (SOT, SOD with empty packets) and EOC.
inline QByteArray j2kCodestream(const J2k &j)
{
    QByteArray b;
    put16(b, 0xFF4F);
    put16(b, 0xFF51);
    put16(b, quint32(38 + 3 * j.components));
    put16(b, 0);
    put32(b, j.width);
    put32(b, j.height);
    put32(b, 0);
    put32(b, 0);
    put32(b, j.tileWidth ? j.tileWidth : j.width);
    put32(b, j.tileHeight ? j.tileHeight : j.height);
    put32(b, 0);
    put32(b, 0);
    put16(b, quint32(j.components));
    for (int c = 0; c < j.components; ++c)
        b.append(char(j.bits - 1)).append(char(1)).append(char(1));
    const bool precincts = j.precinctExp >= 0;
    put16(b, 0xFF52);
    put16(b, quint32(12 + (precincts ? j.levels + 1 : 0)));
    b.append(char(precincts ? 1 : 0)).append(char(0)); // progression LRCP
    put16(b, 1);                                        // one layer
    b.append(char(j.components >= 3 ? 1 : 0));
    b.append(char(j.levels)).append(char(j.codeBlockExp)).append(char(j.codeBlockExp)).append(char(0)).append(char(1));
    for (int i = 0; precincts && i <= j.levels; ++i)
        b.append(char((j.precinctExp << 4) | j.precinctExp));
    put16(b, 0xFF5C);
    put16(b, quint32(3 + 3 * j.levels + 1));
    b.append(char(0x40)); // no quantisation, two guard bits
    for (int i = 0; i < 3 * j.levels + 1; ++i)
        b.append(char((j.bits + 1) << 3));
    put16(b, 0xFF90);
    put16(b, 10);
    put16(b, 0);
    put32(b, 0); // to the end of the stream
    b.append(char(0)).append(char(1));
    put16(b, 0xFF93);
    b.append(QByteArray(16, '\0')); // empty packets
    put16(b, 0xFFD9);
    return b;
}

// The code stream in a .jp2 file.
inline QByteArray jp2File(const QByteArray &codestream, const J2k &j)
{
    QByteArray b = QByteArray::fromRawData("\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A", 12);
    b.detach();
    put32(b, 20);
    b.append("ftypjp2 ");
    put32(b, 0);
    b.append("jp2 ");
    QByteArray ihdr;
    put32(ihdr, j.height);
    put32(ihdr, j.width);
    put16(ihdr, quint32(j.components));
    ihdr.append(char(j.bits - 1)).append(char(7)).append(char(0)).append(char(0));
    QByteArray colr;
    colr.append(char(1)).append(char(0)).append(char(0));
    put32(colr, j.components >= 3 ? 16 : 17);
    put32(b, quint32(8 + 8 + ihdr.size() + 8 + colr.size()));
    b.append("jp2h");
    put32(b, quint32(8 + ihdr.size()));
    b.append("ihdr").append(ihdr);
    put32(b, quint32(8 + colr.size()));
    b.append("colr").append(colr);
    put32(b, quint32(8 + codestream.size()));
    b.append("jp2c").append(codestream);
    return b;
}

// The small files of the fuzzing finds, each with what it tries.
struct Named {
    const char *name;
    QByteArray bytes;
    const char *told; // what the refusal says
};

inline QList<Named> hostileJpeg2000()
{
    J2k huge;
    huge.width = huge.height = 100000;
    J2k hugeFile = huge;
    hugeFile.width = 0xFFFFFF00u;
    J2k components;
    components.components = 80;
    components.width = components.height = 8;
    J2k tiles;
    tiles.width = tiles.height = 8000;
    tiles.tileWidth = tiles.tileHeight = 32;
    tiles.components = 3;
    J2k blocks;
    blocks.width = blocks.height = 9000;
    blocks.components = 3;
    blocks.codeBlockExp = 0;
    J2k precincts;
    precincts.width = precincts.height = 9000;
    precincts.precinctExp = 1;
    const char *tooLarge = "megapixels are not read";
    const char *tooFine = "precincts and code-blocks are not read";
    return {{"100000 x 100000 pixels", j2kCodestream(huge), tooLarge},
            {"4 gigapixels wide in a .jp2 file", jp2File(j2kCodestream(hugeFile), hugeFile), tooLarge},
            {"80 components", j2kCodestream(components), "80 components are not read"},
            {"62500 tiles", j2kCodestream(tiles), "62500 tiles of 3 components are not read"},
            {"4 x 4 code-blocks over 81 megapixels", j2kCodestream(blocks), tooFine},
            {"2 x 2 precincts over 81 megapixels", j2kCodestream(precincts), tooFine}};
}

inline quint32 crc32(const char *data, qsizetype n, quint32 crc = 0)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qsizetype i = 0; i < n; ++i)
        crc = table[(crc ^ uchar(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A valid 8-bit grey PNG of w x h black pixels.
inline QByteArray blackPng(quint32 w, quint32 h)
{
    // The image data: every row a filter byte 0 and w zeros, compressed as a literal zero and
    // copies of the byte before (length 258, distance 1) in one block of fixed codes.
    const quint64 n = quint64(h) * (quint64(w) + 1);
    QByteArray z;
    z.append(char(0x78)).append(char(0x01));
    quint32 acc = 0;
    int bits = 0;
    auto putBits = [&](quint32 v, int count) { // least significant bit first
        acc |= v << bits;
        bits += count;
        while (bits >= 8) {
            z.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    auto putCode = [&](quint32 code, int len) { // Huffman codes go most significant bit first
        for (int i = len - 1; i >= 0; --i)
            putBits((code >> i) & 1, 1);
    };
    putBits(1, 1); // last block
    putBits(1, 2); // fixed codes
    putCode(0x30, 8); // literal 0
    const quint64 copies = (n - 1) / 258;
    z.reserve(qsizetype(copies * 13 / 8 + 1024));
    for (quint64 i = 0; i < copies; ++i) {
        putCode(0xC5, 8); // length 258
        putCode(0, 5);    // distance 1
    }
    for (quint64 i = 0; i < (n - 1) % 258; ++i)
        putCode(0x30, 8);
    putCode(0, 7); // end of block
    if (bits > 0)
        putBits(0, 8 - bits);
    put32(z, quint32(((n % 65521) << 16) | 1)); // Adler-32 of zeros

    QByteArray png = QByteArray::fromRawData("\x89PNG\r\n\x1a\n", 8);
    png.detach();
    auto chunk = [&png](const char *type, const QByteArray &data) {
        put32(png, quint32(data.size()));
        QByteArray body = QByteArray(type) + data;
        png.append(body);
        put32(png, crc32(body.constData(), body.size()));
    };
    QByteArray ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", QByteArray());
    return png;
}

// A colour JPEG of w x h pixels, smooth gradients, written a row at a time.
inline QByteArray gradientJpeg(int w, int h, int quality = 85)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    QByteArray row(qsizetype(w) * 3, '\0');
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = char(x * 255 / qMax(1, w - 1));
            row[3 * x + 1] = char(y * 255 / qMax(1, h - 1));
            row[3 * x + 2] = char(((x + y) / 16) & 0xFF);
        }
        JSAMPROW p = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

} // namespace testpictures
