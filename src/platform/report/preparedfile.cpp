/*
 * Turns a prepared report into bytes and back, and into and out of a file. savePrepared streams
 * the name and page count, then each page's size, item count and items, and wraps that payload
 * after a fixed prefix, a format version and a SHA-256 of the payload. loadPrepared checks these
 * in the same order: prefix, version, checksum, and then the payload, bounding every count and
 * value and decoding each picture from its bytes. The file functions add QSaveFile and QFile
 * around them and pass the error text through the optional pointer. Writer and reader must keep
 * the same field order and stream version.
 */
#include "platform/report/preparedfile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>

namespace platform::report {

namespace {

// Written as raw bytes without a length prefix, which is what lets loadPrepared test it with
// startsWith.
const QByteArray kMagic("LUMORA-PREPARED-REPORT");
// loadPrepared refuses any file whose version is above this one.
constexpr quint32 kVersion = 1;
// A fixed stream version keeps the encoding of doubles, QRectF and QColor the same whichever Qt
// build writes or reads.
constexpr auto kStreamVersion = QDataStream::Qt_6_4;
// Far beyond any real report; a count or size past them means a damaged or forged file, not a
// big report. Lengths are millimetres, font sizes points.
constexpr qint32 kMaxPages = 5000, kMaxItems = 100000;
constexpr double kMaxPageSide = 5000, kMaxPosition = 100000, kMaxFontSize = 1000, kMaxFrameWidth = 100;

// qIsFinite rejects NaN and infinities before the range test.
bool within(double v, double low, double high) { return qIsFinite(v) && v >= low && v <= high; }

void writeItem(QDataStream &out, const PreparedItem &it)
{
    // The field order must match readItem exactly. Enums and the frame mask go as qint32, so their
    // stored size does not depend on the compiler.
    out << qint32(it.kind) << it.rect << it.text << it.font.family << it.font.size << it.font.bold << it.font.italic
        << it.color << it.fill << qint32(it.hAlign) << qint32(it.vAlign) << it.wordWrap << it.singleLine
        << qint32(it.frame) << it.frameWidth << it.imageSource;
    // A picture keeps the bytes it was read from; one that has none (drawn by a program) goes as PNG.
    QByteArray bytes = it.imageFile;
    // An image with no source bytes is encoded as PNG through a QBuffer; a null image with no
    // bytes writes an empty array.
    if (bytes.isEmpty() && !it.image.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        it.image.save(&buffer, "PNG");
    }
    out << bytes;
}

template <typename E>
bool enumIn(qint32 v, E last)
{
    // Relies on the enum running from 0 without gaps up to last.
    return v >= 0 && v <= qint32(last);
}

bool readItem(QDataStream &in, PreparedItem &it, QString *why)
{
    // The enum values are read into plain integers first, so they can be checked before any cast.
    qint32 kind = 0, h = 0, v = 0, frame = 0;
    in >> kind >> it.rect >> it.text >> it.font.family >> it.font.size >> it.font.bold >> it.font.italic >> it.color >>
        it.fill >> h >> v >> it.wordWrap >> it.singleLine >> frame >> it.frameWidth >> it.imageSource >> it.imageFile;
    // A stream that runs short leaves why empty, which loadPrepared reports as "cut short".
    if (in.status() != QDataStream::Ok)
        return false;
    if (!enumIn(kind, PreparedItem::Kind::Rect) || !enumIn(h, HAlign::Justify) || !enumIn(v, VAlign::Bottom) ||
        frame < 0 || frame > FrameAll || !within(it.rect.x(), -kMaxPosition, kMaxPosition) ||
        !within(it.rect.y(), -kMaxPosition, kMaxPosition) || !within(it.rect.width(), -kMaxPosition, kMaxPosition) ||
        !within(it.rect.height(), -kMaxPosition, kMaxPosition) || !within(it.font.size, 0, kMaxFontSize) ||
        !within(it.frameWidth, 0, kMaxFrameWidth)) {
        *why = QStringLiteral("an object with impossible values");
        return false;
    }
    it.kind = PreparedItem::Kind(kind);
    it.hAlign = HAlign(h);
    it.vAlign = VAlign(v);
    it.frame = frame;
    // A picture with no bytes keeps a null image and shows as an empty frame. Bytes that do not
    // decode reject the whole file, and auto-transform applies any orientation stored in the
    // image.
    if (it.kind == PreparedItem::Kind::Picture && !it.imageFile.isEmpty()) {
        QBuffer buffer(&it.imageFile);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        it.image = reader.read();
        if (it.image.isNull()) {
            *why = QStringLiteral("a picture that cannot be read");
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray savePrepared(const PreparedReport &report)
{
    // The payload is built in its own scope and hashed whole; the outer stream then writes it as
    // one length-prefixed byte array.
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << report.name << qint32(report.pages.size());
        for (const PreparedPage &page : report.pages) {
            out << page.size << qint32(page.items.size());
            for (const PreparedItem &it : page.items)
                writeItem(out, it);
        }
    }
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out.writeRawData(kMagic.constData(), int(kMagic.size()));
    out << kVersion << QCryptographicHash::hash(payload, QCryptographicHash::Sha256) << payload;
    return file;
}

std::optional<PreparedReport> loadPrepared(const QByteArray &bytes, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<PreparedReport> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!bytes.startsWith(kMagic))
        return fail(QStringLiteral("not a prepared report file"));
    QDataStream in(bytes.mid(kMagic.size()));
    in.setVersion(kStreamVersion);
    quint32 version = 0;
    QByteArray sum, payload;
    in >> version;
    // The version is checked before the rest is read, so a newer file gets this message rather
    // than "cut short" or a checksum error.
    if (in.status() == QDataStream::Ok && version > kVersion)
        return fail(QStringLiteral("written by a newer version of the program (file version %1)").arg(version));
    in >> sum >> payload;
    // version stays 0 when not even it could be read.
    if (in.status() != QDataStream::Ok || version == 0)
        return fail(QStringLiteral("the file is cut short"));
    // A change to any payload byte fails here, before anything inside is parsed.
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256) != sum)
        return fail(QStringLiteral("the file is damaged (its checksum does not match)"));

    QDataStream data(payload);
    data.setVersion(kStreamVersion);
    PreparedReport report;
    qint32 pages = 0;
    data >> report.name >> pages;
    if (data.status() != QDataStream::Ok || pages < 1)
        return fail(QStringLiteral("the file holds no pages"));
    if (pages > kMaxPages)
        return fail(QStringLiteral("the file claims %1 pages, more than %2").arg(pages).arg(kMaxPages));
    for (qint32 p = 0; p < pages; ++p) {
        PreparedPage page;
        qint32 items = 0;
        data >> page.size >> items;
        // Page sides must lie between 1 and 5000 mm, and item counts between 0 and kMaxItems.
        if (data.status() != QDataStream::Ok || !within(page.size.width(), 1, kMaxPageSide) ||
            !within(page.size.height(), 1, kMaxPageSide) || items < 0 || items > kMaxItems)
            return fail(QStringLiteral("page %1 is damaged").arg(p + 1));
        // The item count is checked against kMaxItems first, so a damaged count cannot cause a
        // huge reservation.
        page.items.reserve(items);
        for (qint32 i = 0; i < items; ++i) {
            PreparedItem it;
            QString why;
            if (!readItem(data, it, &why))
                return fail(QStringLiteral("page %1 is damaged: %2").arg(p + 1).arg(why.isEmpty() ? QStringLiteral("cut short") : why));
            page.items.append(it);
        }
        report.pages.append(page);
    }
    return report;
}

bool writePreparedFile(const PreparedReport &report, const QString &path, QString *error)
{
    // Written beside the target and renamed at the end: a failed save leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(savePrepared(report)) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

std::optional<PreparedReport> readPreparedFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // The whole file is read into memory before it is checked.
    return loadPrepared(file.readAll(), error);
}

} // namespace platform::report
