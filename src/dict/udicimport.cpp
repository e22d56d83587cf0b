/*
 * Turns an import file's bytes into rows of exactly four fields. DecodeDicImportText picks the
 * encoding and rejects non-text. The decoded text is then split into lines, and SplitDelimitedText
 * splits each line into fields. ReadDicImportFile maps each way of failing to a status, and one
 * short line discards all rows read so far.
 */
#include "dict/udicimport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {
// Control characters and space count as blanks; NUL is not among them because the text is already
// cut at the first NUL.
bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }
} // namespace

QStringList SplitDelimitedText(const QString &line)
{
    QStringList fields;
    // A NUL ends the text, as it does for the platform's own splitter.
    const qsizetype nul = line.indexOf(QChar(0));
    const int n = int(nul < 0 ? line.size() : nul);
    int p = 0;
    while (p < n && isBlank(line[p]))
        ++p;
    while (p < n) {
        QString field;
        // Worked case: a, "b,""c""" ,d, gives a, then b,"c", then d, and a trailing empty field.
        if (line[p] == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (line[p] == QLatin1Char('"')) {
                    if (p + 1 < n && line[p + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += line[p++];
            }
        } else {
            // A field that starts at a comma is empty, so a,,b gives a, an empty field, and b.
            const int start = p;
            while (p < n && line[p].unicode() > 32 && line[p] != QLatin1Char(','))
                ++p;
            field = line.mid(start, p - start);
        }
        fields << field;
        while (p < n && isBlank(line[p]))
            ++p;
        if (p < n && line[p] == QLatin1Char(',')) {
            // Only a comma that is the very last character adds the empty field; without this the
            // loop would end without one.
            if (p + 1 == n)
                fields << QString();
            do
                ++p;
            while (p < n && isBlank(line[p]));
        }
    }
    return fields;
}

QString DecodeDicImportText(const QByteArray &bytes, bool *ok)
{
    QStringDecoder decoder;
    QByteArray body = bytes;
    // A byte order mark decides the encoding outright and is dropped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        decoder = QStringDecoder(QStringDecoder::Utf8);
        body = bytes.mid(3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        body = bytes.mid(2);
    } else {
        // Without a mark: UTF-8 when every byte sequence is UTF-8 (text in GBK hardly ever is),
        // GBK otherwise.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(body);
        if (!utf8.hasError()) {
            if (ok)
                *ok = !text.contains(QChar(0));
            return text;
        }
        decoder = QStringDecoder("GBK");
    }
    const QString text = decoder.decode(body);
    // Text files hold no NUL and no byte sequence the encoding does not know: anything else is
    // some other kind of file, and its "fields" would be noise.
    if (ok)
        *ok = !decoder.hasError() && !text.contains(QChar(0));
    return text;
}

TDicImportFile ReadDicImportFile(const QString &path)
{
    TDicImportFile result;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        result.status = TDicImportFile::Status::Missing;
        return result;
    }
    QFile file(path);
    // A path that exists but is a directory or cannot be opened is Unreadable, not Missing.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        result.status = TDicImportFile::Status::Unreadable;
        return result;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open is reported like a file that cannot be opened.
    if (file.error() != QFileDevice::NoError) {
        result.status = TDicImportFile::Status::Unreadable;
        return result;
    }
    bool text = false;
    QStringList lines = DecodeDicImportText(bytes, &text).split(QLatin1Char('\n'));
    if (!text) {
        result.status = TDicImportFile::Status::Unreadable;
        return result;
    }
    // The break after the last line does not start another one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    result.rows.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        // Lines ending in CR LF lose the CR, so it does not stick to the last field.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QStringList fields = SplitDelimitedText(line);
        // A blank line splits into no fields and so fails here too; an empty file has no lines
        // left and comes back Ok with no rows.
        if (fields.size() < 4) {
            result.status = TDicImportFile::Status::ShortLine;
            result.badLine = i + 1;
            result.rows.clear();
            return result;
        }
        // Fields past the fourth are dropped, so every stored row has exactly four.
        fields.erase(fields.begin() + 4, fields.end());
        result.rows.append(fields);
    }
    return result;
}
