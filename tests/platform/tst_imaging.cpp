// Pictures written by the image library and read back by decoders that share none of its code:
// Qt's image plugins for JPEG, PNG, TIFF, BMP and TGA, OpenJPEG's opj_decompress for JPEG 2000,
// libjxr's JxrDecApp for HD Photo. The lossless formats must give back every pixel.

#include "platform/imaging/imagecodec.h"
#include "platform/imaging/thumbnail.h"
#include "support/bigpictures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform::imaging;

// Lets Format serve as a QTest data column and as a QFETCH type.
Q_DECLARE_METATYPE(platform::imaging::Format)

namespace {

// Gradients with a fine texture: JPEG keeps them close, lossless formats must keep them exactly.
QImage picture(int w, int h, QImage::Format format)
{
    // Built as ARGB32 first, so every format starts from the same pixels and alpha, and the
    // conversion then drops whatever the target format cannot hold.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Red rises from 0 to 255 across the picture and green from 0 to 255 down it. A
            // one-pixel side uses a fixed value to avoid dividing by zero. For example, with w of
            // 7, x of 3 gives 3 * 255 / 6 = 127.
            const int r = w > 1 ? x * 255 / (w - 1) : 200;
            const int g = h > 1 ? y * 255 / (h - 1) : 100;
            // Blue stays within 96 to 159, plus a ripple of 0 to 3 from x ^ y, and alpha changes
            // from pixel to pixel. Every channel therefore carries fine detail; for example, alpha
            // at (1, 1) is 138.
            const int b = (x * 7 + y * 3) % 64 + 96;
            line[x] = qRgba(r, g, (b + ((x ^ y) & 3)) & 0xFF, (x * 37 + y * 101) & 0xFF);
        }
    }
    if (format == QImage::Format_Indexed8) { // a palette of greys
        QList<QRgb> greys;
        for (int i = 0; i < 256; ++i)
            greys.append(qRgb(i, i, i));
        // Going through Grayscale8 and then onto a 256-entry grey palette makes index i mean grey
        // i, so expectedPixels can compare the result as Grayscale8.
        return img.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_Indexed8, greys);
    }
    return img.convertToFormat(format);
}

// What a lossless file must hold, worked out here: grey stays 8-bit grey, every other picture
// keeps its colour and loses its alpha.
QImage expectedPixels(const QImage &img)
{
    // Grey and grey-palette pictures are expected back as 8-bit grey. Every other picture is
    // expected as RGB32.
    if (img.format() == QImage::Format_Grayscale8 || img.format() == QImage::Format_Indexed8)
        return img.convertToFormat(QImage::Format_Grayscale8);
    QImage out(img.size(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Copying only the three colour channels keeps them as stored and sets alpha to 255,
            // with no blending against a background.
            out.setPixel(x, y, qRgb(qRed(p), qGreen(p), qBlue(p)));
        }
    return out;
}

// Gives the mean absolute difference per channel, in levels from 0 to 255. Both images go to RGB32
// so grey and colour can be compared. The loop uses a's size, so b must be at least as large.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // For example, a 2x1 pair where one pixel is off by 3 in every channel gives 9 / 6 = 1.5.
    return sum / (3.0 * x.width() * x.height());
}

// Returns an empty string on success and a reason otherwise, so the result can go straight into
// QVERIFY2. A missing tool is reported as a failure, not skipped.
QString run(const QString &tool, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return tool + QStringLiteral(" is not installed (scripts/setup.sh installs it)");
    QProcess p;
    p.start(exe, args);
    // A timeout of 120000 ms, a crash or a non-zero exit code all count as failure, and the tool's
    // output is kept as the reason.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
    return QString();
}

// The file read by a decoder that is not ours; *error says why when it gives a null image.
QImage readIndependently(const QString &file, Format format, QString *error)
{
    // JPEG 2000 and HD Photo go through command-line decoders that write a PNG or PNM beside the
    // file. Every other format goes through Qt's image readers.
    switch (format) {
    case Format::Jp2:
    case Format::J2k: {
        *error = run(QStringLiteral("opj_decompress"), {QStringLiteral("-quiet"), QStringLiteral("-i"), file,
                                                       QStringLiteral("-o"), file + QStringLiteral(".png")});
        return error->isEmpty() ? QImage(file + QStringLiteral(".png"), "png") : QImage();
    }
    case Format::HdPhoto: {
        *error = run(QStringLiteral("JxrDecApp"), {QStringLiteral("-i"), file, QStringLiteral("-o"), file + QStringLiteral(".pnm")});
        return error->isEmpty() ? QImage(file + QStringLiteral(".pnm")) : QImage();
    }
    default: {
        static const QHash<Format, QByteArray> names = {{Format::Jpeg, "jpeg"}, {Format::Png, "png"}, {Format::Tiff, "tiff"},
                                                        {Format::Bmp, "bmp"},   {Format::Tga, "tga"}};
        QImageReader reader(file, names.value(format));
        // The reader is held to the named format, so a file that is not valid in that format fails
        // even if another plugin would recognise its content.
        reader.setDecideFormatFromContent(false);
        QImage img = reader.read();
        if (img.isNull())
            *error = reader.errorString();
        return img;
    }
    }
}

} // namespace

class TstImaging : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QImage>("source");
        struct Kind {
            const char *name;
            int w, h;
            QImage::Format format;
        };
        // The sizes cover a single pixel, an odd width, alpha, a grey palette and a 4096x2160
        // frame, and each one runs in every format.
        const Kind kinds[] = {
            {"1x1", 1, 1, QImage::Format_RGB32},
            {"1x1 grey", 1, 1, QImage::Format_Grayscale8},
            {"7x3", 7, 3, QImage::Format_RGB32},
            {"7x3 grey", 7, 3, QImage::Format_Grayscale8},
            {"7x3 alpha", 7, 3, QImage::Format_ARGB32},
            {"33x17 grey palette", 33, 17, QImage::Format_Indexed8},
            {"4096x2160", 4096, 2160, QImage::Format_RGB32},
        };
        for (int f = 0; f < FormatCount; ++f) {
            const Format format = *formatFromIndex(f);
            for (const Kind &k : kinds)
                QTest::addRow("%s %s", facts(format).extension + 1, k.name) << format << picture(k.w, k.h, k.format);
        }
    }

    void roundTrip()
    {
        QFETCH(Format, format);
        QFETCH(QImage, source);
        // A deep copy, so that any change encode makes to the shared pixel data shows up in the
        // comparison.
        const QImage before = source.copy();
        const Encoded encoded = encode(source, format);
        QVERIFY2(encoded.ok(), qPrintable(encoded.error));
        QVERIFY(!encoded.bytes.isEmpty());
        QCOMPARE(source, before); // the caller's frame is left as it was

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("picture") + QLatin1String(facts(format).extension));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(encoded.bytes) == encoded.bytes.size());
        out.close();
        QString error;
        // A decoder that shares no code with the library catches files that only the library's own
        // decoder would accept.
        const QImage theirs = readIndependently(file, format, &error);
        QVERIFY2(!theirs.isNull(), qPrintable(error));
        QCOMPARE(theirs.size(), source.size());
        const QImage ours = decode(encoded.bytes, &error);
        QVERIFY2(!ours.isNull(), qPrintable(error));

        const QImage expected = expectedPixels(source);
        if (facts(format).lossy) {
            // Chroma subsampling weighs heavily on a picture of a few pixels with steep gradients.
            const double allowed = source.width() * source.height() < 64 ? 32 : 6;
            QVERIFY2(meanDifference(theirs, expected) < allowed, qPrintable(QString::number(meanDifference(theirs, expected))));
            // The library's own decoding must also stay within 2 levels of the independent one.
            QVERIFY(meanDifference(ours, theirs) < 2);
        } else {
            QCOMPARE(theirs.convertToFormat(expected.format()), expected);
            QCOMPARE(ours.convertToFormat(expected.format()), expected);
        }
        // For JPEG 2000, the library must also give the same QImage format as expected: Grayscale8
        // for grey, RGB32 otherwise.
        if (format == Format::Jp2 || format == Format::J2k)
            QCOMPARE(ours.format(), expected.format());
        // bitmapSize must predict the BMP's byte count exactly.
        if (format == Format::Bmp)
            QCOMPARE(bitmapSize(source), encoded.bytes.size());
    }

    void thumbnails_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("height");
        // Every thumbnail is 128 wide. Its height is 128 * h / w, rounded half to even and at
        // least 1. For example, 720x576 gives 102.4, so 102; 4096x2160 gives 67.5, so 68; 256x5
        // gives 2.5, so 2.
        QTest::newRow("640x480") << QSize(640, 480) << false << 96;
        QTest::newRow("720x576") << QSize(720, 576) << false << 102;
        QTest::newRow("352x288: 104.7 up") << QSize(352, 288) << false << 105;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << false << 72;
        QTest::newRow("4096x2160: 67.5 to even 68") << QSize(4096, 2160) << false << 68;
        QTest::newRow("256x3: 1.5 to even 2") << QSize(256, 3) << false << 2;
        QTest::newRow("256x5: 2.5 to even 2") << QSize(256, 5) << true << 2;
        QTest::newRow("7x3: 54.9") << QSize(7, 3) << true << 55;
        QTest::newRow("1x1") << QSize(1, 1) << false << 128;
        QTest::newRow("4096x1: at least a row") << QSize(4096, 1) << false << 1;
    }

    void thumbnails()
    {
        QFETCH(QSize, frame);
        QFETCH(bool, grey);
        QFETCH(int, height);
        QCOMPARE(thumbnailSize(frame), QSize(128, height));
        const QImage small =
            thumbnail(picture(frame.width(), frame.height(), grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32));
        QCOMPARE(small.size(), QSize(128, height));
        // Grey sources stay Grayscale8. Every other source, alpha included, becomes RGB32.
        QCOMPARE(small.format(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        const QByteArray png = pngBytes(small);
        QVERIFY(png.startsWith("\x89PNG"));
        // The PNG bytes must decode back to exactly the same thumbnail.
        QCOMPARE(QImage::fromData(png, "png").convertToFormat(small.format()), small);
    }

    void uncompressedSize_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::newRow("1x1") << picture(1, 1, QImage::Format_RGB32);
        // Covers a single pixel, an odd width whose rows need padding, grey and a full-HD frame.
        QTest::newRow("7x3 rows padded") << picture(7, 3, QImage::Format_ARGB32);
        QTest::newRow("7x3 grey with its palette") << picture(7, 3, QImage::Format_Grayscale8);
        QTest::newRow("1920x1080") << picture(1920, 1080, QImage::Format_RGB32);
    }

    // The compression ratio is measured against this size without encoding the bitmap.
    void uncompressedSize()
    {
        QFETCH(QImage, source);
        const Encoded bmp = encode(source, Format::Bmp);
        QVERIFY2(bmp.ok(), qPrintable(bmp.error));
        QCOMPARE(bitmapSize(source), bmp.bytes.size());
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage img = picture(40, 30, QImage::Format_RGB32);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not a picture at all, just some words");
        // Cuts at 60 bytes, at half the file and at 12 bytes stop at different depths into the
        // file. decode must fail with a message each time rather than return part of a picture.
        QTest::newRow("PNG cut short") << encode(img, Format::Png).bytes.left(60);
        QTest::newRow("JPEG 2000 cut short") << encode(img, Format::J2k).bytes.left(60);
        const QByteArray jp2 = encode(picture(64, 48, QImage::Format_RGB32), Format::Jp2).bytes;
        QTest::newRow("JPEG 2000 file cut short in its data") << jp2.left(jp2.size() / 2);
        QTest::newRow("JPEG 2000 file with only its signature") << jp2.left(12);
        QTest::newRow("HD Photo cut short") << encode(img, Format::HdPhoto).bytes.left(60);
    }

    void badInput()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(decode(bytes, &error).isNull());
        QVERIFY(!error.isEmpty());
    }

    // Files from another writer: with alpha (read here, every value kept), and with more than
    // 8 bits (their top eight kept), both given back in the library's formats.
    void foreignJpeg2000_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<bool>("exact");
        const QImage alpha = picture(37, 21, QImage::Format_ARGB32);
        // The alpha row must come back pixel for pixel, alpha included.
        QTest::newRow("alpha") << alpha << alpha << true;
        QImage deep(33, 19, QImage::Format_Grayscale16);
        for (int y = 0; y < deep.height(); ++y)
            for (int x = 0; x < deep.width(); ++x)
                reinterpret_cast<quint16 *>(deep.scanLine(y))[x] = quint16((x * 33 + y * 7) << 8);
        QTest::newRow("16-bit grey") << deep << deep.convertToFormat(QImage::Format_Grayscale8) << false;
    }

    void foreignJpeg2000()
    {
        QFETCH(QImage, source);
        QFETCH(QImage, expected);
        QFETCH(bool, exact);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("source.png"));
        const QString jp2 = dir.filePath(QStringLiteral("picture.jp2"));
        QVERIFY(source.save(png, "png"));
        const QString failed = run(QStringLiteral("opj_compress"), {QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("-i"),
                                                                   png, QStringLiteral("-o"), jp2});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QString error;
        const QImage ours = decodeFile(jp2, &error);
        QVERIFY2(!ours.isNull(), qPrintable(error));
        QCOMPARE(ours.format(), expected.format());
        QCOMPARE(ours.size(), expected.size());
        // Only the exact row compares pixels.
        if (exact)
            QCOMPARE(ours, expected);
    }

    // Headers that declare more than the readers take are refused from the header, with a
    // message that says what is too much, by decode() and readHeader() alike.
    void hostileHeadersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("told");
        for (const testpictures::Named &f : testpictures::hostileJpeg2000()) {
            // Each crafted file is under 400 bytes, so the refusal has to come from the sizes its
            // header declares.
            QVERIFY(f.bytes.size() < 400);
            QTest::newRow(f.name) << f.bytes << QString::fromLatin1(f.told);
        }
        QTest::newRow("PNG of 40000 x 40000 pixels") << testpictures::blackPng(40000, 40000)
                                                     << QStringLiteral("40000 x 40000 pixels (1600 megapixels)");
        // 10001 x 10000 is 100,010,000 pixels, just past 100 megapixels, while 40000 x 40000 is
        // 1600 megapixels.
        QTest::newRow("PNG of 10001 x 10000 pixels") << testpictures::blackPng(10001, 10000)
                                                     << QStringLiteral("pictures over 100 megapixels are not read");
    }

    void hostileHeadersAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, told);
        QString error;
        QVERIFY(decode(bytes, &error).isNull());
        QVERIFY2(error.contains(told), qPrintable(error));
        const Header head = readHeader(bytes);
        QVERIFY(!head.ok());
        // The header reader must refuse with the very same message that decode gave.
        QCOMPARE(head.error, error);
    }

    // The limit is a setting: a picture one pixel over it is refused in every format, one at it
    // is read.
    void limitIsASetting_data()
    {
        QTest::addColumn<Format>("format");
        for (Format f : {Format::Jpeg, Format::Jp2, Format::J2k, Format::Png, Format::Tiff, Format::Bmp, Format::Tga,
                         Format::HdPhoto})
            QTest::newRow(facts(f).extension) << f;
    }

    void limitIsASetting()
    {
        QFETCH(Format, format);
        const QImage img = picture(100, 50, QImage::Format_RGB32);
        const Encoded e = encode(img, format);
        QVERIFY2(e.ok(), qPrintable(e.error));
        struct Reset {
            // Restores the default limit on any exit from the test, including the early return of
            // a failed QVERIFY, so later tests are not affected.
            ~Reset() { setPixelLimit(0); }
        } reset;
        QString error;
        // 100 x 50 is 5000 pixels. A limit of 5000 reads the picture, 4999 refuses it, and the
        // message gives that limit as 0.004999 megapixels.
        setPixelLimit(5000);
        QCOMPARE(decode(e.bytes, &error).size(), img.size());
        QCOMPARE(readHeader(e.bytes).size, img.size());
        setPixelLimit(4999);
        QVERIFY(decode(e.bytes, &error).isNull());
        QVERIFY2(error.contains(QLatin1String("100 x 50 pixels")) && error.contains(QLatin1String("0.004999 megapixels")),
                 qPrintable(error));
        // Zero means the default, as pixelLimit() then shows.
        setPixelLimit(0);
        QCOMPARE(pixelLimit(), DefaultPixelLimit);
    }

    // Pictures of 16 bits a sample from other writers (Qt's PNG and TIFF writers, OpenJPEG's
    // compressor) are read with the top eight bits of every sample.
    void deepPictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QImage::Format>("format");
        for (const char *kind : {"png", "tiff", "jp2"}) {
            QTest::addRow("%s grey", kind) << QString::fromLatin1(kind) << QImage::Format_Grayscale16;
            QTest::addRow("%s colour", kind) << QString::fromLatin1(kind) << QImage::Format_RGBX64;
        }
    }

    void deepPictures()
    {
        QFETCH(QString, kind);
        QFETCH(QImage::Format, format);
        // Every sample with distinct high and low bytes, so that a reader that kept the low byte,
        // or stretched the values, would be seen.
        QImage deep(37, 23, format);
        QImage expected(deep.size(), format == QImage::Format_Grayscale16 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        for (int y = 0; y < deep.height(); ++y)
            for (int x = 0; x < deep.width(); ++x) {
                // Each channel wraps at 256. For example, x of 5 and y of 2 give r 55, g 25 and b
                // 110.
                const int r = (x * 7 + 20) & 0xFF, g = (y * 11 + 3) & 0xFF, b = (x * y + 100) & 0xFF;
                if (format == QImage::Format_Grayscale16) {
                    // The low byte 255 - r never equals r, so a reader that kept the low byte
                    // would be caught. So would a reader that scaled instead of taking the top
                    // byte: r 55 is stored as 0x37C8, and scaling with rounding would give 56, not
                    // 55.
                    reinterpret_cast<quint16 *>(deep.scanLine(y))[x] = quint16(r << 8 | (255 - r));
                    expected.scanLine(y)[x] = uchar(r);
                } else {
                    reinterpret_cast<QRgba64 *>(deep.scanLine(y))[x] =
                        QRgba64::fromRgba64(quint16(r << 8 | 0x5A), quint16(g << 8 | 0xA5), quint16(b << 8 | 0x33), 0xFFFF);
                    expected.setPixel(x, y, qRgb(r, g, b));
                }
            }
        QTemporaryDir dir;
        QString file = dir.filePath(QStringLiteral("deep.") + kind);
        // For jp2, the 16-bit PNG is converted by opj_compress; PNG and TIFF are written by Qt's
        // own writers.
        if (kind == QLatin1String("jp2")) {
            const QString png = dir.filePath(QStringLiteral("deep.png"));
            QVERIFY(deep.save(png, "png"));
            const QString failed = run(QStringLiteral("opj_compress"), {QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("-i"), png,
                                                                   QStringLiteral("-o"), file});
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        } else {
            QVERIFY(deep.save(file, kind.toLatin1()));
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The header must report 16 bits a sample, which proves the file really is deep before it
        // is decoded.
        QCOMPARE(readHeader(bytes).bitsPerSample, 16);
        QString error;
        const QImage ours = decode(bytes, &error);
        QVERIFY2(!ours.isNull(), qPrintable(error));
        QCOMPARE(ours.format(), expected.format());
        QCOMPARE(ours, expected);
    }

    // A picture far larger than it is shown is read reduced by powers of two, close to the whole
    // picture scaled down, in the format the whole one has; its own size is told beside it.
    void reducedToWhatIsShown_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<double>("tolerance"); // JPEG 2000's wavelet smooths the fine texture its own way
        const QImage colour = picture(1000, 700, QImage::Format_RGB32);
        const QImage grey = picture(1000, 700, QImage::Format_Grayscale8);
        // 1000x700 shown at 250x175 is a quarter of each side, a reduction by 4. For 1001x703 the
        // quarter rounds up to 251x176. Tolerances are mean levels of difference from a smooth
        // scaling of the whole picture.
        QTest::newRow("jpeg") << testpictures::gradientJpeg(1000, 700, 95) << QSize(250, 175) << 4.0;
        QTest::newRow("j2k") << encode(colour, Format::J2k).bytes << QSize(250, 175) << 8.0;
        QTest::newRow("jp2 grey") << encode(grey, Format::Jp2).bytes << QSize(250, 175) << 8.0;
        QTest::newRow("png") << encode(colour, Format::Png).bytes << QSize(250, 175) << 4.0;
        QTest::newRow("png grey") << encode(grey, Format::Png).bytes << QSize(250, 175) << 4.0;
        auto qtPng = [](const QImage &img) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, "png");
            return bytes;
        };
        QTest::newRow("png alpha") << qtPng(picture(1000, 700, QImage::Format_ARGB32)) << QSize(250, 175) << 4.0;
        QTest::newRow("png 16-bit") << qtPng(picture(1000, 700, QImage::Format_RGBX64)) << QSize(250, 175) << 4.0;
        QTest::newRow("png palette") << qtPng(picture(1000, 700, QImage::Format_Indexed8)) << QSize(250, 175) << 4.0;
        // Not a power of two: the last block is narrower.
        QTest::newRow("png 1001 x 703") << encode(picture(1001, 703, QImage::Format_RGB32), Format::Png).bytes
                                        << QSize(251, 176) << 4.0;
        // TIFF is decoded whole and then scaled, yet must meet the same size and tolerance.
        QTest::newRow("tiff (read whole, then scaled)") << encode(colour, Format::Tiff).bytes << QSize(250, 175) << 4.0;
    }

    void reducedToWhatIsShown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        QFETCH(double, tolerance);
        const QImage whole = decode(bytes);
        QVERIFY(!whole.isNull());
        QSize full;
        QString error;
        // full receives the picture's own size, while the returned image is the reduced one.
        const QImage shown = decodeToShow(bytes, QSize(250, 175), &full, &error);
        QVERIFY2(!shown.isNull(), qPrintable(error));
        QCOMPARE(full, whole.size());
        QCOMPARE(shown.size(), expected);
        // The reduced image keeps the whole picture's format, so grey stays grey and alpha is
        // kept.
        QCOMPARE(shown.format(), whole.format());
        const QImage reference = whole.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double diff = meanDifference(shown, reference);
        QVERIFY2(diff < tolerance, qPrintable(QString::number(diff)));
        // Shown larger than the picture: read whole.
        QCOMPARE(decodeToShow(bytes, QSize(4000, 4000)).size(), whole.size());
    }

    // Parts of a picture read on their own, at full size and reduced; formats that are not
    // read in parts say so.
    void regionsAreReadInParts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exact");
        const QImage img = picture(1024, 768, QImage::Format_RGB32);
        QTest::newRow("jpeg") << testpictures::gradientJpeg(1024, 768, 95) << false;
        QTest::newRow("j2k") << encode(img, Format::J2k).bytes << true;
        QTest::newRow("jp2") << encode(img, Format::Jp2).bytes << true;
    }

    void regionsAreReadInParts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exact);
        const QImage whole = decode(bytes);
        QVERIFY(!whole.isNull());
        // A region inside the 1024x768 picture, away from all of its edges.
        const QRect region(304, 200, 400, 320);
        QString error;
        const QImage part = decodeRegion(bytes, region, region.size(), &error);
        QVERIFY2(!part.isNull(), qPrintable(error));
        QCOMPARE(part.size(), region.size());
        // JPEG 2000 regions must match the whole decoding pixel for pixel. JPEG is allowed a mean
        // of 3 levels.
        if (exact)
            QCOMPARE(part.convertToFormat(QImage::Format_RGB32), whole.copy(region).convertToFormat(QImage::Format_RGB32));
        else
            QVERIFY(meanDifference(part, whole.copy(region)) < 3);
        // A quarter of the pixels: halved on each side.
        const QImage half = decodeRegion(bytes, region, region.size() / 2, &error);
        // Asking for half the region's size reduces it to 200x160.
        QCOMPARE(half.size(), region.size() / 2);
        QVERIFY(meanDifference(half, whole.copy(region).scaled(half.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)) < 6);
    }

    void regionsOfOtherFormatsAreRefused()
    {
        QString error;
        // PNG regions are refused with a fixed message. The pixel limit is checked first, though,
        // so an oversized PNG gets the size error instead.
        QVERIFY(decodeRegion(encode(picture(64, 48, QImage::Format_RGB32), Format::Png).bytes, QRect(0, 0, 10, 10),
                             QSize(10, 10), &error)
                    .isNull());
        QCOMPARE(error, QStringLiteral("Pictures of this kind are not read in parts"));
        QVERIFY(decodeRegion(testpictures::blackPng(40000, 40000), QRect(0, 0, 10, 10), QSize(10, 10), &error).isNull());
        QVERIFY2(error.contains(QLatin1String("megapixels are not read")), qPrintable(error));
    }

    void emptyPictureIsNotEncoded()
    {
        // Every format must refuse a null image, with empty bytes and a result that is not ok.
        for (int f = 0; f < FormatCount; ++f) {
            const Encoded e = encode(QImage(), *formatFromIndex(f));
            QVERIFY(!e.ok());
            QVERIFY(e.bytes.isEmpty());
        }
    }
};

QTEST_MAIN(TstImaging)
#include "tst_imaging.moc"
