/*
 * Writes a grid's rows to one file in a chosen format, with exportGrid as the only entry point.
 * exportGrid checks the path and its folder, then dispatches by format. CSV, HTML and plain text
 * are built whole in memory and saved through writeBytes. RTF is streamed a block at a time. XLSX
 * is written by libxlsxwriter under a hidden temporary name in the target folder and renamed at
 * the end. Every writer reads cells only through the table's text and value callbacks, and only
 * for columns that have a title.
 */
#include "platform/report/gridexport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <vector>
#include <xlsxwriter.h>

namespace platform::report {

namespace {

HAlign alignOf(const GridTable &t, int c) { return c < t.aligns.size() ? t.aligns[c] : HAlign::Left; }
int widthOf(const GridTable &t, int c) { return c < t.widthsPx.size() ? t.widthsPx[c] : 80; }

// A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
// doubled: a"b becomes "a""b", while abc stays as it is.
QString csvField(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Tabs and line breaks would start new cells or rows in a tab-separated file.
QString textField(QString s)
{
    // CRLF is replaced before the single LF and CR, so a Windows line break becomes one space
    // rather than two.
    return s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

const char *htmlAlign(HAlign a)
{
    switch (a) {
    case HAlign::Center: return "center";
    case HAlign::Right: return "right";
    default: return "left";
    }
}

// RTF text: ASCII as it is, every other character as \u with its GBK bytes after it for
// readers that do not know \u. Written straight into the file's bytes; each character is
// encoded once an export, as a large table repeats few of them.
class RtfText
{
public:
    // m_codes has one slot per UTF-16 unit (65536). An empty slot means that unit has not been
    // encoded yet.
    explicit RtfText(QByteArray &out) : m_out(out), m_codes(0x10000) {}

    void add(const QString &text)
    {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Backslash and braces are RTF syntax and must be escaped. Control characters below
            // 0x20 other than LF and tab, CR among them, are dropped.
            if (u == '\\' || u == '{' || u == '}') {
                m_out += '\\';
                m_out += char(u);
            } else if (u == '\n') {
                m_out += "\\line ";
            } else if (u == '\t') {
                m_out += "\\tab ";
            } else if (u >= 0x20 && u < 0x80) {
                m_out += char(u);
            } else if (u >= 0x20) {
                // Taken by reference, so the first encoding fills the cache slot in place.
                QByteArray &code = m_codes[u];
                if (code.isEmpty())
                    code = encode(c);
                m_out += code;
            }
        }
    }

private:
    QByteArray encode(QChar c)
    {
        QByteArray alt;
        // A lone surrogate cannot be encoded to GBK on its own, so it falls through to the "?"
        // fallback.
        if (!c.isSurrogate())
            alt = m_gbk.encode(QString(c));
        // A failed or unmappable conversion leaves the encoder in an error state. Resetting it
        // keeps the next character unaffected, and "?" becomes the fallback bytes.
        if (m_gbk.hasError() || alt.isEmpty() || alt == "?") {
            m_gbk.resetState();
            alt = "?";
        }
        QByteArray code = "\\uc" + QByteArray::number(alt.size()) + "\\u" + QByteArray::number(qint16(c.unicode()));
        // Fallback bytes of 0x80 and above go out as \'hh hex escapes, so the RTF itself stays
        // ASCII.
        for (char b : alt) {
            if (uchar(b) < 0x80)
                code += b;
            else
                code += "\\'" + QByteArray::number(uchar(b), 16).rightJustified(2, '0');
        }
        return code;
    }

    QByteArray &m_out;
    QStringEncoder m_gbk{"GBK"};
    std::vector<QByteArray> m_codes; // by UTF-16 unit
};

bool writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes to a temporary file and commit() renames it over path, so a failed write
    // leaves the old file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

QByteArray csv(const GridTable &t)
{
    // The byte order mark lets spreadsheet programs detect UTF-8. Rows end in CRLF.
    QString s = QStringLiteral("\uFEFF");
    QStringList fields;
    for (const QString &title : t.titles)
        fields << csvField(title);
    s += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (int r = 0; r < t.rowCount; ++r) {
        fields.clear();
        // Each row has exactly titles.size() fields, whatever the alignment and width lists hold.
        for (int c = 0; c < t.titles.size(); ++c)
            fields << csvField(t.text(r, c));
        s += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return s.toUtf8();
}

QByteArray plainText(const GridTable &t)
{
    QString s;
    QStringList fields;
    for (const QString &title : t.titles)
        fields << textField(title);
    s += fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    for (int r = 0; r < t.rowCount; ++r) {
        fields.clear();
        for (int c = 0; c < t.titles.size(); ++c)
            fields << textField(t.text(r, c));
        s += fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    return s.toUtf8();
}

QByteArray html(const GridTable &t)
{
    QString s = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
                               "<style>table{border-collapse:collapse;font-family:'%2',sans-serif;font-size:%3pt}"
                               "td,th{border:1px solid #808080;padding:2px 4px}</style></head>\n<body>\n<table>\n<tr>")
                    .arg(t.title.toHtmlEscaped(), t.fontFamily.toHtmlEscaped())
                    .arg(t.fontSize);
    for (int c = 0; c < t.titles.size(); ++c)
        s += QStringLiteral("<th style=\"width:%1px\">%2</th>").arg(widthOf(t, c)).arg(t.titles[c].toHtmlEscaped());
    s += QStringLiteral("</tr>\n");
    QStringList aligns;
    // Opening tags are built once per column. A left-aligned column gets a bare <td>.
    for (int c = 0; c < t.titles.size(); ++c)
        aligns << (alignOf(t, c) == HAlign::Left ? QStringLiteral("<td>")
                                                 : QStringLiteral("<td align=\"%1\">").arg(QLatin1String(htmlAlign(alignOf(t, c)))));
    for (int r = 0; r < t.rowCount; ++r) {
        s += QStringLiteral("<tr>");
        for (int c = 0; c < t.titles.size(); ++c)
            s += aligns[c] + t.text(r, c).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                 QStringLiteral("</td>");
        s += QStringLiteral("</tr>\n");
    }
    s += QStringLiteral("</table>\n</body></html>\n");
    return s.toUtf8();
}

// Every row repeats its cell definitions, so a large table makes a file of many megabytes: it
// is written a block at a time rather than held whole.
bool writeRtf(const GridTable &t, const QString &path, QString *error)
{
    QSaveFile file(path);
    auto failed = [&] {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    // The buffer is flushed once it reaches 1 MiB. The 64 KiB of extra capacity leaves room for
    // the row that crosses the threshold.
    constexpr qsizetype kBlock = 1 << 20;
    QByteArray out;
    out.reserve(kBlock + 64 * 1024);
    RtfText text(out);
    out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil\\fcharset134 ";
    text.add(t.fontFamily);
    out += ";}}\n\\paperw11906\\paperh16838\\margl850\\margr850\\margt850\\margb850\n";
    // Cell edges in twips, from the screen widths.
    QByteArray rowDef = "\\trowd\\trgaph60\\trleft0";
    int x = 0;
    for (int c = 0; c < t.titles.size(); ++c) {
        // From screen pixels to twips at 15 per pixel: 80 px gives 1200 twips, and each cell is at
        // least 300. \cellx takes the right edge, so x accumulates.
        x += qMax(300, widthOf(t, c) * 15);
        rowDef += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10"
                  "\\cellx" + QByteArray::number(x);
    }
    rowDef += '\n';
    // \fs is in half-points, so 10 pt becomes \fs20.
    const QByteArray fs = "\\f0\\fs" + QByteArray::number(qRound(t.fontSize * 2));
    if (!t.title.isEmpty()) {
        out += "\\pard\\qc" + fs + "\\b ";
        text.add(t.title);
        out += "\\b0\\par\n";
    }
    // \trhdr marks the title row as a header row, which RTF readers repeat on every page.
    out += rowDef + "\\trhdr";
    for (int c = 0; c < t.titles.size(); ++c) {
        out += "\\pard\\intbl\\qc" + fs + "\\b ";
        text.add(t.titles[c]);
        out += "\\b0\\cell";
    }
    out += "\\row\n";
    // Each column's paragraph start, made once.
    QList<QByteArray> starts;
    for (int c = 0; c < t.titles.size(); ++c) {
        const HAlign a = alignOf(t, c);
        starts << "\\pard\\intbl" + QByteArray(a == HAlign::Right ? "\\qr" : a == HAlign::Center ? "\\qc" : "\\ql") + fs + ' ';
    }
    for (int r = 0; r < t.rowCount; ++r) {
        out += rowDef;
        for (int c = 0; c < t.titles.size(); ++c) {
            out += starts[c];
            text.add(t.text(r, c));
            out += "\\cell";
        }
        out += "\\row\n";
        if (out.size() >= kBlock) {
            if (file.write(out) != out.size())
                return failed();
            // resize(0) keeps the capacity, so later blocks reuse the same allocation.
            out.resize(0); // keeps its room
        }
    }
    out += "\\pard\\par\n}\n";
    if (file.write(out) != out.size() || !file.commit())
        return failed();
    return true;
}

// A number that reads back as the same text, so the cell holds the number itself.
bool plainNumber(const QVariant &v, const QString &text, double *number)
{
    const int type = v.typeId();
    // Only integer and double values qualify. Strings that look like numbers stay text.
    if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Double && type != QMetaType::UInt &&
        type != QMetaType::ULongLong)
        return false;
    *number = v.toDouble();
    // The text must equal the value's own string form: a value of 42 shown as "42" becomes a
    // number, but 3.5 shown as "3.50" stays a string.
    return text.trimmed() == v.toString();
}

bool xlsx(const GridTable &t, const QString &path, QString *error)
{
    // libxlsxwriter writes the file itself: it writes beside the target and is renamed at the end.
    const QFileInfo fi(path);
    // The temporary workbook of an export killed earlier in this folder goes first.
    {
        static const QRegularExpression leftover(QStringLiteral("^\\.export-[A-Za-z0-9]{6}\\.xlsx$"));
        const QDir folder(fi.absolutePath());
        // Only files older than ten minutes are removed, so an export still running in the same
        // folder keeps its file.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-600);
        for (const QFileInfo &old : folder.entryInfoList({QStringLiteral(".export-*.xlsx")}, QDir::Files | QDir::Hidden))
            if (leftover.match(old.fileName()).hasMatch() && old.lastModified() < before)
                QFile::remove(old.absoluteFilePath());
    }
    // The QTemporaryFile only reserves a unique name. It is closed at once so libxlsxwriter can
    // create the workbook under that name.
    QTemporaryFile tmp(fi.absolutePath() + QStringLiteral("/.export-XXXXXX.xlsx"));
    if (!tmp.open()) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fi.absolutePath()), tmp.errorString());
        return false;
    }
    const QString tmpName = tmp.fileName();
    tmp.close();
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter keeps only the current row, so rows must be written in
    // increasing order. The row-major loops below keep that order.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(tmpName).constData(), &options);
    if (!book) {
        *error = QStringLiteral("the workbook cannot be made");
        return false;
    }
    // Sheet names are cut to 31 characters and the characters Excel forbids become underscores. An
    // empty name, or one the library rejects, falls back to its default sheet name.
    QByteArray sheetName = t.title.left(31).toUtf8();
    for (char bad : {'[', ']', ':', '*', '?', '/', '\\'})
        sheetName.replace(bad, '_');
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    if (!sheet)
        sheet = workbook_add_worksheet(book, nullptr);
    const QByteArray family = t.fontFamily.toUtf8();
    auto makeFormat = [&](HAlign a, bool bold) {
        lxw_format *f = workbook_add_format(book);
        format_set_font_name(f, family.constData());
        format_set_font_size(f, t.fontSize);
        if (bold)
            format_set_bold(f);
        format_set_align(f, a == HAlign::Center ? LXW_ALIGN_CENTER : a == HAlign::Right ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT);
        return f;
    };
    lxw_format *titleFormat = makeFormat(HAlign::Center, true);
    QList<lxw_format *> formats;
    for (int c = 0; c < t.titles.size(); ++c) {
        formats << makeFormat(alignOf(t, c), false);
        // Pixel widths are turned into character units: 80 px gives about 11.4.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widthOf(t, c) / 7.0, nullptr);
    }
    for (int c = 0; c < t.titles.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), t.titles[c].toUtf8().constData(), titleFormat);
    for (int r = 0; r < t.rowCount; ++r) {
        for (int c = 0; c < t.titles.size(); ++c) {
            const QString text = t.text(r, c);
            double number = 0;
            // Data starts at worksheet row 1, under the titles. Empty texts that are not numbers
            // leave the cell blank.
            if (t.value && plainNumber(t.value(r, c), text, &number))
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), number, formats[c]);
            else if (!text.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), text.toUtf8().constData(), formats[c]);
        }
    }
    // workbook_close writes the file and frees the workbook whether it succeeds or not.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(tmpName);
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    // QFile::rename does not overwrite, so the old file is removed first.
    QFile::remove(path);
    if (!QFile::rename(tmpName, path)) {
        QFile::remove(tmpName);
        *error = QStringLiteral("%1 cannot be written").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

} // namespace

bool exportGrid(const GridTable &table, GridFormat format, const QString &path, QString *error)
{
    // A null error is pointed at a local string, so every helper can write *error without
    // checking.
    QString dummy;
    if (!error)
        error = &dummy;
    if (path.isEmpty()) {
        *error = QStringLiteral("no file name");
        return false;
    }
    const QDir dir = QFileInfo(path).absoluteDir();
    if (!dir.exists()) {
        *error = QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(dir.path()));
        return false;
    }
    switch (format) {
    case GridFormat::Xlsx: return xlsx(table, path, error);
    case GridFormat::Csv: return writeBytes(path, csv(table), error);
    case GridFormat::Html: return writeBytes(path, html(table), error);
    case GridFormat::Rtf: return writeRtf(table, path, error);
    case GridFormat::Text: return writeBytes(path, plainText(table), error);
    }
    // Reached only for a value outside the enumeration.
    return false;
}

} // namespace platform::report
