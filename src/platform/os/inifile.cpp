/*
 * Parses profile files into a lookup of sections and keys that ignores case, and rewrites single
 * values while every other line keeps its bytes. Both paths first drop a UTF-8 byte order mark,
 * then split the bytes into raw lines that keep their own line ends, and decode each line as UTF-8
 * with GBK as the fallback. Reading keeps the first occurrence of each section and key. Writing
 * takes a lock file, edits the first matching section, and hands the whole new content to
 * replaceFileContents.
 */
#include "platform/os/inifile.h"

#include "platform/os/safefile.h"

#include <QFile>
#include <QStringDecoder>

namespace platform {

namespace {

constexpr QByteArrayView kBom("\xEF\xBB\xBF");

// A line is read as UTF-8; a line that is not valid UTF-8 was written in the Chinese code page
// (the file edited by hand on an older system) and is read as GBK.
QString decodeLine(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // If GBK is unavailable or the bytes are not GBK either, the UTF-8 text with its replacement
    // characters is returned.
    QStringDecoder gbk("GBK");
    if (!gbk.isValid())
        return text;
    const QString fallback = gbk.decode(bytes);
    return gbk.hasError() ? text : fallback;
}

// One line of the file: its bytes and the end-of-line bytes that followed them (empty for an
// unterminated last line), so that a rewrite gives back every untouched line byte for byte.
struct RawLine {
    QByteArray body;
    QByteArray eol;
};

QList<RawLine> splitRawLines(QByteArrayView bytes)
{
    QList<RawLine> lines;
    qsizetype start = 0;
    // "a\r\nb" gives {"a", "\r\n"} then {"b", ""}; a final "\n" adds no empty line, because start
    // then equals the size.
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        const qsizetype stop = nl < 0 ? bytes.size() : nl;
        RawLine line;
        line.body = bytes.sliced(start, stop - start).toByteArray();
        if (nl >= 0) {
            line.eol = "\n";
            if (line.body.endsWith('\r')) {
                line.body.chop(1);
                line.eol = "\r\n";
            }
        }
        lines << line;
        start = stop + 1;
    }
    return lines;
}

bool isSectionLine(const QString &trimmed, QString *name)
{
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    // The name runs from '[' to the first ']' and is trimmed, and any text after ']' is ignored:
    // "[ Main ] ;x" names "Main".
    const int close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

bool isKeyLine(const QString &line, QString *key, QString *value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('[')))
        return false;
    // '=' is searched for in the untrimmed line, and the value keeps everything after it: "a =
    // b=c" gives key "a" and value " b=c".
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    if (key)
        *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1);
    return true;
}

QByteArrayView withoutBom(QByteArrayView bytes) { return bytes.startsWith(kBom) ? bytes.sliced(kBom.size()) : bytes; }

} // namespace

QString cleanIniValue(const QString &raw)
{
    QString v = raw.trimmed();
    if (v.size() >= 2) {
        const QChar first = v.front(), last = v.back();
        if ((first == QLatin1Char('"') && last == QLatin1Char('"')) ||
            (first == QLatin1Char('\'') && last == QLatin1Char('\'')))
            v = v.mid(1, v.size() - 2);
    }
    if (v.size() > IniDocument::MaxValueLength)
        v.truncate(IniDocument::MaxValueLength);
    return v;
}

IniDocument IniDocument::parse(const QByteArray &bytes)
{
    IniDocument doc;
    QString current;
    // Key lines before the first header belong to no section and are dropped.
    bool inSection = false;
    for (const RawLine &raw : splitRawLines(withoutBom(bytes))) {
        const QString line = decodeLine(raw.body);
        QString name, key, value;
        if (isSectionLine(line.trimmed(), &name)) {
            current = name.toLower();
            inSection = true;
            // A repeated section merges into the first; sections() lists each section once, in
            // file order, spelled as it was first seen.
            if (!doc.m_values.contains(current)) {
                doc.m_values.insert(current, {});
                doc.m_sections << name;
            }
        } else if (inSection && isKeyLine(line, &key, &value)) {
            auto &keys = doc.m_values[current];
            const QString lk = key.toLower();
            if (!keys.contains(lk))
                keys.insert(lk, value);
        }
    }
    return doc;
}

IniDocument IniDocument::load(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return IniDocument();
    }
    if (ok)
        *ok = true;
    return parse(file.readAll());
}

QString IniDocument::value(const QString &section, const QString &key, const QString &def) const
{
    const auto s = m_values.constFind(section.toLower());
    if (s == m_values.constEnd())
        return def;
    const auto k = s->constFind(key.toLower());
    if (k == s->constEnd())
        return def;
    // Values are stored raw; trimming, unquoting and cutting happen on each lookup.
    return cleanIniValue(*k);
}

bool IniDocument::contains(const QString &section, const QString &key) const
{
    const auto s = m_values.constFind(section.toLower());
    return s != m_values.constEnd() && s->contains(key.toLower());
}

QStringList IniDocument::sections() const { return m_sections; }

QString iniReadString(const QString &path, const QString &section, const QString &key, const QString &def)
{
    return IniDocument::load(path).value(section, key, def);
}

bool iniWriteString(const QString &path, const QString &section, const QString &key, const QString &value,
                    QString *error)
{
    // Read, change and replace under one lock, so that writers in other processes lose nothing.
    os::FileLock lock(path + QStringLiteral(".lock"));
    if (lock.lock(5000) != os::FileLock::Result::Locked) {
        if (error)
            *error = lock.errorString();
        return false;
    }

    QByteArray original;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            // Rewriting a file that could not be read would drop every other setting.
            if (error)
                *error = QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + in.errorString();
            return false;
        }
        original = in.readAll();
        in.close();
    }
    const bool hadBom = original.startsWith(kBom);
    // Lines without their own line end (new lines and an unterminated last line) get CRLF when the
    // file is new or already holds any CRLF, and LF otherwise.
    const QByteArray eol = original.isEmpty() || original.contains("\r\n") ? "\r\n" : "\n";
    QList<RawLine> lines = splitRawLines(withoutBom(original));

    // A value is written on one line: line breaks would create new keys.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The key is written as the caller spells it and the value verbatim, so reading it back trims
    // it and drops one pair of enclosing quotes.
    const QByteArray newLine = (key + QLatin1Char('=') + flat).toUtf8();

    // sectionStart marks the first matching header; lastKeyLine starts there and follows the
    // section's last other key, so an added key lands right after it.
    int sectionStart = -1, lastKeyLine = -1;
    bool written = false;
    for (int i = 0; i < lines.size() && !written; ++i) {
        QString name, k;
        const QString text = decodeLine(lines[i].body);
        if (isSectionLine(text.trimmed(), &name)) {
            // The next header ends the search, so only the first block of a repeated section is
            // edited.
            if (sectionStart >= 0)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                sectionStart = lastKeyLine = i;
        } else if (sectionStart >= 0 && isKeyLine(text, &k, nullptr)) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                // The replaced line keeps its own line end; written stops the loop, so only the
                // first matching key changes.
                lines[i].body = newLine;
                written = true;
            } else {
                lastKeyLine = i;
            }
        }
    }
    if (!written) {
        if (sectionStart < 0) {
            // A blank line separates the new section unless the file is empty or already ends in a
            // blank line.
            if (!lines.isEmpty() && !decodeLine(lines.back().body).trimmed().isEmpty())
                lines << RawLine();
            lines << RawLine{'[' + section.toUtf8() + ']', QByteArray()} << RawLine{newLine, QByteArray()};
        } else {
            // Example: header at 0, other keys at 1 and 2, a comment at 3: the new key is inserted
            // at 3, before the comment.
            lines.insert(lastKeyLine + 1, RawLine{newLine, QByteArray()});
        }
    }

    QByteArray out;
    if (hadBom)
        out += kBom;
    for (const RawLine &line : lines)
        out += line.body + (line.eol.isEmpty() ? eol : line.eol);
    return os::replaceFileContents(path, out, error);
}

} // namespace platform
