#pragma once
// One DICOM object built in memory and written as a file, or read back from one. Knows nothing of
// who sends it: the caller sets the attributes, this class sets the pixel and document modules
// from what it is given, exactly as given.
//
// Text values are UTF-8; the caller names the character set (ISO_IR 192) in SpecificCharacterSet.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

class DcmFileFormat;

namespace platform::dicom {

// A tag as group and element.
struct Tag {
    quint16 group = 0, element = 0;
};

// Well-known transfer syntaxes of the objects built here.
inline constexpr const char *kExplicitLittleEndian = "1.2.840.10008.1.2.1";
inline constexpr const char *kImplicitLittleEndian = "1.2.840.10008.1.2";
inline constexpr const char *kJpegBaseline = "1.2.840.10008.1.2.4.50";
inline constexpr const char *kMpeg4HighProfile41 = "1.2.840.10008.1.2.4.102";

// What the start of a JPEG file says of its frame.
struct JpegFrame {
    int width = 0, height = 0, components = 0, precision = 0;
    bool baseline = false;    // SOF0 (or SOF1 with 8 bits): what JPEG Baseline carries
    bool subsampled = false;  // chroma at a lower resolution than luma
    bool rgb = false;         // an Adobe marker that says the samples are RGB, not YCbCr
    QString error;            // empty when the frame was found
};
JpegFrame readJpegFrame(const QByteArray &jpeg);

class Object
{
public:
    Object();
    ~Object();
    Object(Object &&) noexcept;
    Object &operator=(Object &&) noexcept;

    // Sets a value of any string, number-as-text or date/time VR from its text; an empty value
    // makes the attribute present and empty (type 2). False when DCMTK refused the value.
    bool set(Tag tag, const QString &value);
    // Adds an empty sequence (a type-2 sequence that has no items).
    bool setEmptySequence(Tag tag);
    bool setUint16(Tag tag, quint16 value);

    // The JPEG file's bytes as the single frame, unchanged (JPEG Baseline). Sets the image pixel
    // module from the JPEG's own header. False, with *error, for a JPEG that is not baseline.
    bool setJpegFrame(const QByteArray &jpeg, QString *error = nullptr);
    // The picture's pixels uncompressed: 8-bit grey (MONOCHROME2) or 24-bit RGB.
    bool setPixels(const QImage &picture);
    // An H.264 (High profile, level 4.1) stream in its MP4 file, unchanged, as the video's pixel
    // data, with the multi-frame and cine attributes of its size, frames and frame time.
    bool setMpeg4Video(const QByteArray &mp4, int width, int height, qint64 frames, double frameTimeMs,
                       QString *error = nullptr);
    // The document as Encapsulated Document (PDF).
    bool setPdf(const QByteArray &pdf);
    // The transfer syntax the file is written in (set by the pixel or document setters:
    // explicit little endian unless JPEG).
    QString transferSyntax() const { return m_transferSyntax; }

    // Writes a Part-10 file (preamble, meta header, dataset). False with *error.
    bool write(const QString &path, QString *error = nullptr);

    // Reads a file back (for checks and tests). False with *error.
    bool read(const QString &path, QString *error = nullptr);
    // The value as text (all values joined with '\'); empty when absent.
    QString value(Tag tag) const;
    bool has(Tag tag) const;
    QString fileTransferSyntax() const;
    // The bytes of the first frame of encapsulated pixel data (a JPEG without the padding byte
    // a fragment of odd length gets; a video stream with it). Empty when there is none.
    QByteArray encapsulatedBytes() const;
    QByteArray documentBytes() const;
    // The pixels decoded as 8-bit grey or RGB32; null with *error when they could not be.
    QImage decodedImage(QString *error = nullptr) const;

private:
    std::unique_ptr<DcmFileFormat> m_file;
    QString m_transferSyntax = QString::fromLatin1(kExplicitLittleEndian);
};

// A new UID under root, made from a random UUID (root "2.25" gives the UUID-derived form).
QString newUid(const QString &root);

} // namespace platform::dicom
