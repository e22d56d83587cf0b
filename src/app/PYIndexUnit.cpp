#include "app/PYIndexUnit.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "app/PYIndexTable.inc"

namespace {

static_assert(sizeof(kPYBlock1) == 40 * 94 + 1);
static_assert(sizeof(kPYBlock2) == 32 * 94 + 1);
static_assert(sizeof(kPYBlock3) == 32 * 94 + 1);
static_assert(sizeof(kPYBlock4) == 32 * 96 + 1);
static_assert(sizeof(kPYBlock5) == 78 * 96 + 1);

// Position in the blocks whose trail bytes run 0x40-0xA0; 0x7F is never a GBK trail byte.
inline int lowerTrailIndex(unsigned trail)
{
    return int(trail) - 0x40 - (trail > 0x7F ? 1 : 0);
}

// The order of the tests matters: blocks 3 and 4 share their lead bytes.
inline char lookup(unsigned lead, unsigned trail)
{
    if (trail >= 0xA1 && trail <= 0xFE) {
        if (lead >= 0xB0 && lead <= 0xD7)
            return kPYBlock1[(lead - 0xB0) * 94 + (trail - 0xA1)];
        if (lead >= 0xD8 && lead <= 0xF7)
            return kPYBlock2[(lead - 0xD8) * 94 + (trail - 0xA1)];
        if (lead >= 0x81 && lead <= 0xA0)
            return kPYBlock3[(lead - 0x81) * 94 + (trail - 0xA1)];
        return 0;
    }
    if (trail >= 0x40 && trail <= 0xA0 && trail != 0x7F) {
        if (lead >= 0x81 && lead <= 0xA0)
            return kPYBlock4[(lead - 0x81) * 96 + lowerTrailIndex(trail)];
        if (lead >= 0xB0 && lead <= 0xFD)
            return kPYBlock5[(lead - 0xB0) * 96 + lowerTrailIndex(trail)];
    }
    return 0;
}

// GBK lead bytes are 0x81-0xFE. The encoder writes 0x80 alone (for the euro sign); pairing it
// with the next byte would swallow half of the following character.
inline bool isLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

inline bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

QByteArray toGBK(const QString &text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // A high surrogate at the very end is dropped by the encoder instead of being substituted.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        bytes.append('?');
    return bytes;
}

// The walk over GBK bytes. Sink receives each single byte (copy), each table hit (letter) and
// each double-byte code outside the table (copy of its bytes).
template <typename Sink>
void walkGBK(const unsigned char *p, qsizetype n, Sink &&sink)
{
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (!isLeadByte(b)) {
            sink.single(b);
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            // A lead byte with nothing after it stays as it is.
            sink.copy(p + i, 1);
            ++i;
            continue;
        }
        const char letter = lookup(b, p[i + 1]);
        if (letter)
            sink.letter(letter);
        else
            sink.copy(p + i, 2);
        i += 2;
    }
}

struct PlainSink
{
    char *out;
    void single(unsigned char b) { *out++ = char(b); }
    void letter(char c) { *out++ = c; }
    void copy(const unsigned char *p, int len)
    {
        for (int k = 0; k < len; ++k)
            *out++ = char(p[k]);
    }
};

struct CodeSink
{
    char *out;
    void single(unsigned char b)
    {
        if (isAsciiAlnum(b))
            *out++ = char(b);
    }
    void letter(char c)
    {
        if (c != ' ')
            *out++ = c;
    }
    // A GBK double-byte code is never an ASCII letter or digit.
    void copy(const unsigned char *, int) {}
};

} // namespace

char PYIndexLookup(unsigned char lead, unsigned char trail)
{
    return lookup(lead, trail);
}

QByteArray PYPlainConvertGBK(QByteArrayView gbk)
{
    // The result is never longer than the input: a table hit turns two bytes into one.
    QByteArray result(gbk.size(), Qt::Uninitialized);
    PlainSink sink{result.data()};
    walkGBK(reinterpret_cast<const unsigned char *>(gbk.data()), gbk.size(), sink);
    result.truncate(sink.out - result.constData());
    return result;
}

QString PYPlainConvert(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const QByteArray converted = PYPlainConvertGBK(toGBK(text));
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    return decoder.decode(converted);
}

QString GetPYCode(const QString &DesStr)
{
    if (DesStr.isEmpty())
        return QString();
    const QByteArray gbk = toGBK(DesStr);
    QByteArray code(gbk.size(), Qt::Uninitialized);
    CodeSink sink{code.data()};
    walkGBK(reinterpret_cast<const unsigned char *>(gbk.constData()), gbk.size(), sink);
    return QString::fromLatin1(code.constData(), sink.out - code.constData());
}
