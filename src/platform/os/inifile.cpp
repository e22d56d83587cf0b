#include "platform/os/inifile.h"

#include <QFile>
#include <QSaveFile>

namespace platform {

namespace {

QString decode(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    return QString::fromUtf8(view);
}

// Splits into lines, keeping the text of each line without its end-of-line characters.
QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

bool isSectionLine(const QString &trimmed, QString *name)
{
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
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
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    if (key)
        *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1);
    return true;
}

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
    bool inSection = false;
    for (const QString &line : splitLines(decode(bytes))) {
        QString name, key, value;
        if (isSectionLine(line.trimmed(), &name)) {
            current = name.toLower();
            inSection = true;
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

bool iniWriteString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    QByteArray original;
    {
        QFile in(path);
        if (in.exists() && in.open(QIODevice::ReadOnly))
            original = in.readAll();
    }
    const bool hadBom = original.startsWith("\xEF\xBB\xBF");
    const bool crlf = original.isEmpty() || original.contains("\r\n");
    QStringList lines = original.isEmpty() ? QStringList() : splitLines(decode(original));
    // A trailing newline leaves one empty last element: keep the file's shape on rewrite.
    const bool endsWithNewline = !lines.isEmpty() && lines.back().isEmpty();
    if (endsWithNewline)
        lines.removeLast();

    // A value is written on one line: line breaks would create new keys.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString newLine = key + QLatin1Char('=') + flat;

    int sectionStart = -1, lastKeyLine = -1, sectionEnd = -1;
    bool written = false;
    for (int i = 0; i < lines.size() && !written; ++i) {
        QString name, k;
        const QString trimmed = lines[i].trimmed();
        if (isSectionLine(trimmed, &name)) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                sectionStart = lastKeyLine = i;
        } else if (sectionStart >= 0 && isKeyLine(lines[i], &k, nullptr)) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = newLine;
                written = true;
            } else {
                lastKeyLine = i;
            }
        }
    }
    if (!written) {
        if (sectionStart < 0) {
            if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
                lines << QString();
            lines << QLatin1Char('[') + section + QLatin1Char(']') << newLine;
        } else {
            Q_UNUSED(sectionEnd);
            lines.insert(lastKeyLine + 1, newLine);
        }
    }

    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QByteArray out;
    if (hadBom)
        out += "\xEF\xBB\xBF";
    out += lines.join(eol).toUtf8();
    out += eol.toUtf8();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace platform
