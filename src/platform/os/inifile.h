#pragma once
// Profile (INI) files the way the workstation keeps them: sections and keys without regard to
// case, values trimmed and unquoted, cut to 2,047 characters; a write keeps every other line.

#include <QHash>
#include <QString>
#include <QStringList>

namespace platform {

class IniDocument
{
public:
    static constexpr int MaxValueLength = 2047;

    // Parses the file; UTF-8 with or without a byte order mark, a line that is not UTF-8 as GBK.
    // ok=false when it cannot be read.
    static IniDocument load(const QString &path, bool *ok = nullptr);
    static IniDocument parse(const QByteArray &bytes);

    QString value(const QString &section, const QString &key, const QString &def = QString()) const;
    bool contains(const QString &section, const QString &key) const;
    QStringList sections() const;

private:
    // lower-case section -> lower-case key -> raw value (first occurrence wins)
    QHash<QString, QHash<QString, QString>> m_values;
    QStringList m_sections;
};

// The value as it is read from a profile file: trimmed, one pair of enclosing quotes dropped, cut.
QString cleanIniValue(const QString &raw);

// Reads one value, opening the file anew.
QString iniReadString(const QString &path, const QString &section, const QString &key, const QString &def);

// Writes one value (as UTF-8), creating the file, the section or the key as needed; every other
// line keeps its bytes. Writers are serialised by a lock file beside the file (path + ".lock"),
// and the file is replaced only once the new one is completely on disk. False, with the old
// file untouched and *error saying why, when it cannot be written.
bool iniWriteString(const QString &path, const QString &section, const QString &key, const QString &value,
                    QString *error = nullptr);

} // namespace platform
