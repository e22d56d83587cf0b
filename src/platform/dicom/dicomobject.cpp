/*
 * Builds, writes, reads and decodes DICOM objects through DCMTK. An Object owns one DcmFileFormat,
 * and the set calls fill its data set. Each pixel or document setter also records the transfer
 * syntax that write() later saves in, and read() replaces the whole file and takes the syntax from
 * its meta header. readJpegFrame walks a JPEG's markers to its frame header, which setJpegFrame
 * uses to choose the pixel module and to refuse frames. encapsulatedBytes and documentBytes return
 * stored payloads, decodedImage renders pixels to a QImage, and newUid builds a decimal identifier
 * from a random UUID.
 */
#include "platform/dicom/dicomobject.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>

#include <QFile>
#include <QUuid>

#include <mutex>

namespace platform::dicom {

namespace {

DcmTagKey key(Tag tag) { return DcmTagKey(tag.group, tag.element); }

QString errorText(const OFCondition &c) { return QString::fromLocal8Bit(c.text()); }

// The JPEG decoders are registered once for the process; DicomImage finds them there.
void registerCodecs()
{
    static std::once_flag once;
    std::call_once(once, [] { DJDecoderRegistration::registerCodecs(); });
}

quint16 be16(const QByteArray &b, qsizetype at)
{
    // Reads a big-endian 16-bit value. The caller makes sure that at + 1 lies inside the array.
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

} // namespace

JpegFrame readJpegFrame(const QByteArray &jpeg)
{
    JpegFrame f;
    // The data must start with the bytes FF D8 and hold at least two more.
    if (jpeg.size() < 4 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8) {
        f.error = QStringLiteral("not a JPEG file");
        return f;
    }
    qsizetype at = 2;
    // Walks segment by segment from byte 2. Each step needs the two marker bytes and two length
    // bytes in range, otherwise the walk ends without a frame header.
    while (at + 4 <= jpeg.size()) {
        if (quint8(jpeg[at]) != 0xFF) {
            f.error = QStringLiteral("damaged JPEG marker at byte %1").arg(at);
            return f;
        }
        const quint8 marker = quint8(jpeg[at + 1]);
        // A repeated FF is a fill byte, so the walk moves one byte and reads the marker again.
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // These markers carry no length field, so only their two bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker's, so the next segment starts at
        // at + 2 + length. A segment at byte 20 with length 16 is followed by one at byte 38.
        const int length = be16(jpeg, at + 2);
        if (length < 2 || at + 2 + length > jpeg.size()) {
            f.error = QStringLiteral("truncated JPEG segment at byte %1").arg(at);
            return f;
        }
        const qsizetype data = at + 4;
        // In this segment the payload byte at offset 11 is read as the colour transform, and only
        // the value 0 marks the frame as RGB. A length of at least 14 ensures that byte is inside
        // the segment.
        if (marker == 0xEE && length >= 14 && jpeg.mid(data, 5) == QByteArrayLiteral("Adobe"))
            f.rgb = quint8(jpeg[data + 11]) == 0; // transform 0: no YCbCr conversion
        // Frame headers are the markers C0 through CF except C4, C8 and CC. The first one found
        // ends the walk, with or without an error.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (length < 8) {
                f.error = QStringLiteral("truncated JPEG frame header");
                return f;
            }
            // The payload holds the precision, height, width and component count, then three bytes
            // per component. The byte at data + 7 is the first component's sampling byte.
            f.precision = quint8(jpeg[data]);
            f.height = be16(jpeg, data + 1);
            f.width = be16(jpeg, data + 3);
            f.components = quint8(jpeg[data + 5]);
            // Only 8-bit frames under C0 or C1 count as baseline, which setJpegFrame requires.
            f.baseline = f.precision == 8 && (marker == 0xC0 || marker == 0xC1);
            if (length < 8 + 3 * f.components) {
                f.error = QStringLiteral("truncated JPEG frame header");
                return f;
            }
            // Any component whose sampling byte differs from the first component's marks the frame
            // as subsampled. When all the components carry the same byte, the frame is not.
            for (int c = 1; c < f.components; ++c) {
                const quint8 first = quint8(jpeg[data + 7]), other = quint8(jpeg[data + 7 + 3 * c]);
                if (first != other)
                    f.subsampled = true;
            }
            if (f.width == 0 || f.height == 0)
                f.error = QStringLiteral("the JPEG frame declares no size");
            return f;
        }
        at += 2 + length;
    }
    // The data, or its last whole segment, ended before any frame header.
    f.error = QStringLiteral("no JPEG frame header");
    return f;
}

Object::Object() : m_file(std::make_unique<DcmFileFormat>()) {}
namespace {

// The image pixel module of 8-bit samples; planar configuration only for colour.
void putPixelModule(DcmDataset *ds, int samples, const char *photometric, int width, int height)
{
    // Rows and Columns are 16-bit. setMpeg4Video checks that width and height lie within that
    // range before calling.
    ds->putAndInsertUint16(DCM_SamplesPerPixel, quint16(samples));
    ds->putAndInsertString(DCM_PhotometricInterpretation, photometric);
    // A planar configuration of 0, samples interleaved pixel by pixel, is written only for three
    // samples.
    if (samples == 3)
        ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    ds->putAndInsertUint16(DCM_Rows, quint16(height));
    ds->putAndInsertUint16(DCM_Columns, quint16(width));
    ds->putAndInsertUint16(DCM_BitsAllocated, 8);
    ds->putAndInsertUint16(DCM_BitsStored, 8);
    ds->putAndInsertUint16(DCM_HighBit, 7);
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
}

// The bytes as the one frame of encapsulated pixel data (after an empty offset table), in the
// transfer syntax that names their kind. False with *error.
bool putEncapsulated(DcmDataset *ds, const QByteArray &bytes, E_TransferSyntax xfer, QString *error)
{
    // On success the data set takes pixels and pixels takes sequence. On failure neither was
    // handed over, so both are deleted here.
    auto *pixels = new DcmPixelData(DCM_PixelData);
    auto *sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    // The first, empty item is the offset table, so the frame's fragments follow it from item 1.
    // encapsulatedBytes reads them from there.
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag));
    DcmOffsetList offsets;
    // A fragment size of 0 sets no limit, so the whole stream is stored as one fragment.
    const OFCondition c = sequence->storeCompressedFrame(
        offsets, reinterpret_cast<Uint8 *>(const_cast<char *>(bytes.constData())), Uint32(bytes.size()), 0);
    if (c.bad()) {
        delete sequence;
        delete pixels;
        if (error)
            *error = errorText(c);
        return false;
    }
    pixels->putOriginalRepresentation(xfer, nullptr, sequence);
    ds->insert(pixels, true);
    return true;
}

} // namespace

Object::~Object() = default;
Object::Object(Object &&) noexcept = default;
Object &Object::operator=(Object &&) noexcept = default;

bool Object::set(Tag tag, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // The value goes in as UTF-8 bytes with an explicit length. The final true replaces an
    // existing element of the same tag.
    return m_file->getDataset()->putAndInsertString(key(tag), utf8.constData(), utf8.size(), true).good();
}

bool Object::setEmptySequence(Tag tag)
{
    return m_file->getDataset()->insertEmptyElement(key(tag), true).good();
}

bool Object::setUint16(Tag tag, quint16 value)
{
    return m_file->getDataset()->putAndInsertUint16(key(tag), value).good();
}

bool Object::setJpegFrame(const QByteArray &jpeg, QString *error)
{
    const JpegFrame f = readJpegFrame(jpeg);
    QString why = f.error;
    // The checks run in order and the first failure's text is the one reported. For example, a
    // 12-bit JPEG is refused as not baseline before its component count is looked at.
    if (why.isEmpty() && !f.baseline)
        why = QStringLiteral("the JPEG is not baseline (8-bit sequential)");
    if (why.isEmpty() && f.components != 1 && f.components != 3)
        why = QStringLiteral("the JPEG has %1 components").arg(f.components);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    DcmDataset *ds = m_file->getDataset();
    // One component gives MONOCHROME2. With three, an Adobe transform of 0 gives RGB, differing
    // sampling bytes give YBR_FULL_422, and otherwise YBR_FULL.
    const char *photometric = f.components == 1 ? "MONOCHROME2" : f.rgb ? "RGB" : f.subsampled ? "YBR_FULL_422" : "YBR_FULL";
    putPixelModule(ds, f.components, photometric, f.width, f.height);
    // The frame is stored compressed exactly as it arrived, so the object is marked as lossy.
    ds->putAndInsertString(DCM_LossyImageCompression, "01");
    ds->putAndInsertString(DCM_LossyImageCompressionMethod, "ISO_10918_1");
    if (!putEncapsulated(ds, jpeg, EXS_JPEGProcess1, error))
        return false;
    m_transferSyntax = QString::fromLatin1(kJpegBaseline);
    return true;
}

bool Object::setMpeg4Video(const QByteArray &mp4, int width, int height, qint64 frames, double frameTimeMs,
                           QString *error)
{
    QString why;
    // The size limits keep width and height inside Rows and Columns. The frame limit keeps the
    // count within a 32-bit signed integer.
    if (mp4.isEmpty())
        why = QStringLiteral("the video is empty");
    else if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        why = QStringLiteral("the video's size %1x%2 cannot be stored").arg(width).arg(height);
    else if (frames <= 0 || frames > 0x7FFFFFFF || frameTimeMs <= 0)
        why = QStringLiteral("the video's frames or frame time are unknown");
    else if (quint64(mp4.size()) >= 0xFFFFFFFEull)
        why = QStringLiteral("the video is larger than one fragment can hold");
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    DcmDataset *ds = m_file->getDataset();
    putPixelModule(ds, 3, "YBR_PARTIAL_420", width, height);
    ds->putAndInsertString(DCM_NumberOfFrames, QByteArray::number(frames).constData());
    // The frame increment pointer names Frame Time as the element that gives the time between
    // frames.
    ds->putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTime);
    // Frame time keeps three decimals, and the cine rate is the nearest whole number of frames per
    // second, at least 1. A frame time of 33.3333 ms writes "33.333" and a cine rate of 30.
    ds->putAndInsertString(DCM_FrameTime, QByteArray::number(frameTimeMs, 'f', 3).constData());
    ds->putAndInsertString(DCM_CineRate, QByteArray::number(qMax(1, qRound(1000.0 / frameTimeMs))).constData());
    ds->putAndInsertString(DCM_LossyImageCompression, "01");
    ds->putAndInsertString(DCM_LossyImageCompressionMethod, "ISO_14496_10");
    if (!putEncapsulated(ds, mp4, EXS_MPEG4HighProfileLevel4_1, error))
        return false;
    m_transferSyntax = QString::fromLatin1(kMpeg4HighProfile41);
    return true;
}

bool Object::setPixels(const QImage &picture)
{
    // A null picture returns false and leaves the data set as it was.
    if (picture.isNull())
        return false;
    DcmDataset *ds = m_file->getDataset();
    // Only Grayscale8 stays grey. Every other format, including other grey formats, is converted
    // to 24-bit RGB.
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const QImage img = grey ? picture : picture.convertToFormat(QImage::Format_RGB888);
    const int width = img.width(), height = img.height(), samples = grey ? 1 : 3;
    putPixelModule(ds, samples, grey ? "MONOCHROME2" : "RGB", width, height);
    ds->putAndInsertString(DCM_LossyImageCompression, "00");
    // Rows are copied without the padding QImage keeps at their ends.
    const qsizetype rowBytes = qsizetype(width) * samples;
    // The pixel data is padded to an even length with one zero byte, so a 3x3 grey image of 9
    // bytes is stored as 10.
    const qsizetype total = rowBytes * height;
    QByteArray bytes(total + (total & 1), '\0');
    for (int y = 0; y < height; ++y)
        memcpy(bytes.data() + y * rowBytes, img.constScanLine(y), size_t(rowBytes));
    if (ds->putAndInsertUint8Array(DCM_PixelData, reinterpret_cast<const Uint8 *>(bytes.constData()),
                                   Uint32(bytes.size()))
            .bad())
        return false;
    m_transferSyntax = QString::fromLatin1(kExplicitLittleEndian);
    return true;
}

bool Object::setPdf(const QByteArray &pdf)
{
    DcmDataset *ds = m_file->getDataset();
    ds->putAndInsertString(DCM_MIMETypeOfEncapsulatedDocument, "application/pdf");
    // OB of even length: a PDF of odd length gets one zero byte, which readers of PDF ignore.
    QByteArray bytes = pdf;
    if (bytes.size() & 1)
        bytes.append('\0');
    if (ds->putAndInsertUint8Array(DCM_EncapsulatedDocument, reinterpret_cast<const Uint8 *>(bytes.constData()),
                                   Uint32(bytes.size()))
            .bad())
        return false;
    m_transferSyntax = QString::fromLatin1(kExplicitLittleEndian);
    return true;
}

bool Object::write(const QString &path, QString *error)
{
    // The syntax recorded by the last setter or by read() chooses the encoding. Group lengths are
    // recalculated and no padding is added.
    const E_TransferSyntax xfer = DcmXfer(m_transferSyntax.toLatin1().constData()).getXfer();
    const OFCondition c = m_file->saveFile(OFFilename(QFile::encodeName(path).constData()), xfer, EET_ExplicitLength,
                                           EGL_recalcGL, EPD_withoutPadding);
    if (c.bad() && error)
        *error = errorText(c);
    return c.good();
}

bool Object::read(const QString &path, QString *error)
{
    // A fresh DcmFileFormat replaces the old one before loading, so none of the previous object's
    // elements survive a read, whether it succeeds or fails.
    m_file = std::make_unique<DcmFileFormat>();
    const OFCondition c = m_file->loadFile(OFFilename(QFile::encodeName(path).constData()));
    if (c.bad()) {
        if (error)
            *error = errorText(c);
        return false;
    }
    m_transferSyntax = fileTransferSyntax();
    return true;
}

QString Object::value(Tag tag) const
{
    OFString v;
    // A missing tag gives an empty string. A multi-valued element comes back as all its values
    // joined by backslashes.
    if (m_file->getDataset()->findAndGetOFStringArray(key(tag), v).bad())
        return {};
    return QString::fromUtf8(v.c_str(), qsizetype(v.length()));
}

bool Object::has(Tag tag) const { return m_file->getDataset()->tagExists(key(tag)); }

QString Object::fileTransferSyntax() const
{
    OFString v;
    // This is the syntax in the meta header, which read() copies. encapsulatedBytes and
    // decodedImage use it to find the pixel representation.
    m_file->getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, v);
    return QString::fromLatin1(v.c_str());
}

QByteArray Object::encapsulatedBytes() const
{
    DcmElement *element = nullptr;
    if (m_file->getDataset()->findAndGetElement(DCM_PixelData, element).bad() || !element)
        return {};
    auto *pixels = static_cast<DcmPixelData *>(element);
    DcmPixelSequence *sequence = nullptr;
    const E_TransferSyntax xfer = DcmXfer(fileTransferSyntax().toLatin1().constData()).getXfer();
    // When the pixel data has no encapsulated representation under that syntax, the result is
    // empty.
    if (pixels->getEncapsulatedRepresentation(xfer, nullptr, sequence).bad() || !sequence)
        return {};
    // For example, a JPEG stream ending FF D9 00 loses its last byte and stops at FF D9. A
    // non-JPEG stream keeps every trailing zero.
    QByteArray out;
    // Item 0 is the offset table; a single frame is all the fragments after it.
    for (unsigned long i = 1; i < sequence->card(); ++i) {
        DcmPixelItem *item = nullptr;
        Uint8 *data = nullptr;
        if (sequence->getItem(item, i).bad() || item->getUint8Array(data).bad())
            return {};
        out.append(reinterpret_cast<const char *>(data), qsizetype(item->getLength()));
    }
    // A JPEG ends with its EOI marker; what follows is the fragment's padding. Other streams
    // keep theirs: a stream of odd length gains one zero byte.
    while (out.startsWith("\xFF\xD8") && out.size() > 2 && !(quint8(out[out.size() - 2]) == 0xFF && quint8(out[out.size() - 1]) == 0xD9) &&
           out.endsWith('\0'))
        out.chop(1);
    return out;
}

QByteArray Object::documentBytes() const
{
    const Uint8 *data = nullptr;
    unsigned long count = 0;
    // count is the element's length in bytes. A missing element, or one with no data, gives an
    // empty array.
    if (m_file->getDataset()->findAndGetUint8Array(DCM_EncapsulatedDocument, data, &count).bad() || !data)
        return {};
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(count));
}

QImage Object::decodedImage(QString *error) const
{
    // The JPEG decoders must be registered before DicomImage is built, or compressed frames cannot
    // be decoded.
    registerCodecs();
    const E_TransferSyntax xfer = DcmXfer(fileTransferSyntax().toLatin1().constData()).getXfer();
    DicomImage image(m_file.get(), xfer);
    if (image.getStatus() != EIS_Normal) {
        if (error)
            *error = QString::fromLatin1(DicomImage::getString(image.getStatus()));
        return {};
    }
    const int width = int(image.getWidth()), height = int(image.getHeight());
    // getOutputData(8) gives 8 bits per sample, one byte per pixel for monochrome or three
    // interleaved for colour, with rows packed end to end. QImage aligns its rows, so each row is
    // copied separately.
    const void *data = image.getOutputData(8);
    if (!data) {
        if (error)
            *error = QStringLiteral("no pixels");
        return {};
    }
    const auto *bytes = static_cast<const uchar *>(data);
    if (image.isMonochrome()) {
        QImage out(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y)
            memcpy(out.scanLine(y), bytes + qsizetype(y) * width, size_t(width));
        return out;
    }
    QImage out(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        memcpy(out.scanLine(y), bytes + qsizetype(y) * width * 3, size_t(width) * 3);
    // Colour comes out as RGB32, while monochrome stays Grayscale8.
    return out.convertToFormat(QImage::Format_RGB32);
}

QString newUid(const QString &root)
{
    // The UUID's 128 bits as one decimal number.
    const QByteArray raw = QUuid::createUuid().toRfc4122();
    // The 16 bytes become four 32-bit words, most significant first, so that the division below
    // can run word by word.
    quint32 words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = (quint32(quint8(raw[4 * i])) << 24) | (quint32(quint8(raw[4 * i + 1])) << 16) |
                   (quint32(quint8(raw[4 * i + 2])) << 8) | quint32(quint8(raw[4 * i + 3]));
    QString digits;
    // Each pass divides the whole 128-bit number by 10 and prepends the remainder. For 123 the
    // passes yield 3, 2 and 1, giving "123", and the loop stops when the quotient is zero. A value
    // of 0 gives "0".
    for (;;) {
        bool zero = true;
        quint64 rest = 0;
        for (quint32 &w : words) {
            // rest is always below 10, so (rest << 32) | w fits in 64 bits.
            const quint64 cur = (rest << 32) | w;
            w = quint32(cur / 10);
            rest = cur % 10;
            zero = zero && w == 0;
        }
        digits.prepend(QChar(u'0' + int(rest)));
        if (zero)
            break;
    }
    return root + QLatin1Char('.') + digits;
}

} // namespace platform::dicom
