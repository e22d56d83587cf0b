// The main header of a JPEG 2000 code stream, checked before OpenJPEG is given the file. OpenJPEG
// sizes its structures from the header alone: one of a few hundred bytes declaring gigapixels,
// thousands of components or tiles, or code-blocks of 4x4 pixels over a large frame took seconds
// and more than a gigabyte to be refused.

#include "platform/imaging/codecs_p.h"

#include <optional>

namespace platform::imaging::detail {

namespace {

// Tiles times components: OpenJPEG keeps a few kilobytes of coding parameters for each.
constexpr qint64 kMaxTileComponents = 16384;
// Precincts and code-blocks of the whole frame: about a hundred bytes each in OpenJPEG's tile.
constexpr qint64 kMaxCodeUnits = 1 << 20;
constexpr int kMaxComponents = 4;
constexpr int kMaxBits = 16;

struct Reader {
    const uchar *data;
    qint64 size;
    qint64 pos = 0;
    bool failed = false;

    bool has(qint64 n) const { return pos + n <= size; }
    quint32 u(int bytes)
    {
        if (!has(bytes)) {
            failed = true;
            pos = size;
            return 0;
        }
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | data[pos++];
        return v;
    }
};

struct Coding {
    int levels = 5;
    int xcb = 4, ycb = 4; // exponents less 2, as stored
    bool precincts = false;
    QList<int> ppx, ppy;  // per resolution level, lowest first
};

// SPcod / SPcoc from the decomposition levels on.
bool readCoding(Reader &r, qint64 end, bool precincts, Coding *c)
{
    c->levels = int(r.u(1));
    c->xcb = int(r.u(1));
    c->ycb = int(r.u(1));
    r.u(2); // style, transform
    c->precincts = precincts;
    c->ppx.clear();
    c->ppy.clear();
    if (precincts)
        for (int i = 0; i <= c->levels && r.pos < end; ++i) {
            const quint32 pp = r.u(1);
            c->ppx.append(int(pp & 0x0F));
            c->ppy.append(int(pp >> 4));
        }
    return !r.failed && c->levels <= 32 && c->xcb <= 8 && c->ycb <= 8 && c->xcb + c->ycb <= 8;
}

qint64 ceilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

// Precincts and code-blocks of one component of w x h pixels.
qint64 codeUnits(qint64 w, qint64 h, const Coding &c)
{
    qint64 units = 0;
    for (int r = 0; r <= c.levels; ++r) {
        const int shift = c.levels - r;
        const qint64 rw = qMax<qint64>(1, ceilDiv(w, qint64(1) << qMin(shift, 62)));
        const qint64 rh = qMax<qint64>(1, ceilDiv(h, qint64(1) << qMin(shift, 62)));
        const int ppx = c.precincts && r < c.ppx.size() ? c.ppx[r] : 15;
        const int ppy = c.precincts && r < c.ppy.size() ? c.ppy[r] : 15;
        units += ceilDiv(rw, qint64(1) << ppx) * ceilDiv(rh, qint64(1) << ppy);
        // Code-blocks never reach past a precinct (of the sub-band: half of it above level 0).
        const int cw = qMin(c.xcb + 2, r > 0 ? qMax(0, ppx - 1) : ppx);
        const int ch = qMin(c.ycb + 2, r > 0 ? qMax(0, ppy - 1) : ppy);
        units += ceilDiv(rw, qint64(1) << cw) * ceilDiv(rh, qint64(1) << ch);
        if (units > kMaxCodeUnits)
            return units;
    }
    return units;
}

// The code stream inside a .jp2 file: the contents of its jp2c box.
qint64 codeStreamStart(const QByteArray &bytes, QString *error)
{
    Reader r{reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()};
    while (r.has(8)) {
        const qint64 start = r.pos;
        qint64 length = r.u(4);
        const quint32 type = r.u(4);
        qint64 header = 8;
        if (length == 1) {
            length = qint64(r.u(4)) << 32;
            length |= r.u(4);
            header = 16;
        } else if (length == 0) {
            length = bytes.size() - start;
        }
        if (r.failed || length < header) {
            *error = QStringLiteral("the JPEG 2000 file's boxes are damaged");
            return -1;
        }
        if (type == 0x6A703263) // jp2c
            return start + header;
        if (length > bytes.size() - start)
            break;
        r.pos = start + length;
    }
    *error = QStringLiteral("the JPEG 2000 file holds no code stream");
    return -1;
}

} // namespace

Jpeg2000Header readJpeg2000Header(const QByteArray &bytes)
{
    Jpeg2000Header out;
    qint64 start = 0;
    if (!bytes.startsWith("\xFF\x4F")) {
        start = codeStreamStart(bytes, &out.error);
        if (start < 0)
            return out;
    }
    Reader r{reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), start};
    auto damaged = [&out](const char *what) {
        out.error = QStringLiteral("the JPEG 2000 header is damaged (%1)").arg(QLatin1String(what));
        return out;
    };
    if (r.u(2) != 0xFF4F || r.u(2) != 0xFF51)
        return damaged("no SIZ marker at its start");
    const qint64 sizEnd = r.pos + r.u(2);
    r.u(2); // capabilities
    const qint64 x1 = r.u(4), y1 = r.u(4), x0 = r.u(4), y0 = r.u(4);
    const qint64 tw = r.u(4), th = r.u(4), tx0 = r.u(4), ty0 = r.u(4);
    const int comps = int(r.u(2));
    if (r.failed)
        return damaged("SIZ cut short");
    if (x1 <= x0 || y1 <= y0 || tw == 0 || th == 0 || tx0 > x0 || ty0 > y0 || tx0 + tw <= x0 || ty0 + th <= y0)
        return damaged("picture or tile area empty");
    out.size = QSize(int(qMin<qint64>(x1 - x0, INT_MAX)), int(qMin<qint64>(y1 - y0, INT_MAX)));
    if ((x1 - x0) * (y1 - y0) > pixelLimit() || x1 - x0 > INT_MAX / 4 || y1 - y0 > INT_MAX / 4) {
        out.error = tooLarge(out.size);
        return out;
    }
    out.components = comps;
    if (comps < 1 || comps > kMaxComponents) {
        out.error = QStringLiteral("JPEG 2000 pictures with %1 components are not read (at most %2)").arg(comps).arg(kMaxComponents);
        return out;
    }
    QList<QSize> compSize;
    for (int c = 0; c < comps; ++c) {
        const int ssiz = int(r.u(1));
        const int dx = int(r.u(1)), dy = int(r.u(1));
        if (r.failed || dx == 0 || dy == 0)
            return damaged("component sampling");
        out.bits = qMax(out.bits, (ssiz & 0x7F) + 1);
        compSize.append(QSize(int(ceilDiv(x1, dx) - ceilDiv(x0, dx)), int(ceilDiv(y1, dy) - ceilDiv(y0, dy))));
    }
    if (out.bits > kMaxBits) {
        out.error = QStringLiteral("JPEG 2000 pictures of %1 bits per sample are not read (at most %2)").arg(out.bits).arg(kMaxBits);
        return out;
    }
    const qint64 tiles = ceilDiv(x1 - tx0, tw) * ceilDiv(y1 - ty0, th);
    if (tiles * comps > kMaxTileComponents) {
        out.error = QStringLiteral("JPEG 2000 pictures in %1 tiles of %2 components are not read (at most %3 in all)")
                        .arg(tiles).arg(comps).arg(kMaxTileComponents);
        return out;
    }
    // The coding style of the main header, and of single components where it differs.
    r.pos = sizEnd;
    Coding standard;
    QList<std::optional<Coding>> own(comps);
    bool haveCod = false;
    while (!r.failed) {
        const quint32 marker = r.u(2);
        if (r.failed || marker == 0xFF90 || marker == 0xFF93) // SOT, SOD: the main header is done
            break;
        if ((marker & 0xFF00) != 0xFF00)
            return damaged("marker expected");
        const qint64 length = r.u(2);
        const qint64 end = r.pos + length - 2;
        if (length < 2 || end > r.size)
            return damaged("marker segment cut short");
        if (marker == 0xFF52) { // COD
            const int scod = int(r.u(1));
            r.u(4); // progression, layers, colour transform
            if (!readCoding(r, end, scod & 1, &standard))
                return damaged("COD");
            haveCod = true;
        } else if (marker == 0xFF53) { // COC
            const int c = int(r.u(comps < 257 ? 1 : 2));
            const int scoc = int(r.u(1));
            Coding coding;
            if (c >= comps || !readCoding(r, end, scoc & 1, &coding))
                return damaged("COC");
            own[c] = coding;
        }
        r.pos = end;
    }
    if (!haveCod)
        return damaged("no COD marker");
    qint64 units = 0;
    out.levels = 32;
    for (int c = 0; c < comps; ++c) {
        const Coding &coding = own[c] ? *own[c] : standard;
        out.levels = qMin(out.levels, coding.levels);
        units += codeUnits(compSize[c].width(), compSize[c].height(), coding);
    }
    if (units > kMaxCodeUnits)
        out.error = QStringLiteral("JPEG 2000 pictures cut into %1 precincts and code-blocks are not read (at most %2)")
                        .arg(units).arg(kMaxCodeUnits);
    return out;
}

} // namespace platform::imaging::detail
