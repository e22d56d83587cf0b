#pragma once
// Reading a dictionary import file: one item per line, fields separated by commas.

#include <QList>
#include <QString>
#include <QStringList>

// The fields of one line: a field may be quoted (a doubled quote inside stands for one), blanks
// before a field are skipped, an unquoted field also ends at a blank or control character, and a
// comma at the very end adds an empty last field.
QStringList SplitDelimitedText(const QString &line);

// The text of a file: UTF-8 or UTF-16 when its byte order mark says so; without a mark UTF-8
// when the bytes are valid UTF-8, otherwise GBK. ok is false for bytes that are no text in that
// encoding (invalid sequences, NUL).
QString DecodeDicImportText(const QByteArray &bytes, bool *ok = nullptr);

struct TDicImportFile {
    enum class Status { Ok, Missing, Unreadable, ShortLine };
    Status status = Status::Ok;
    QList<QStringList> rows; // code, value, help code, standard value; only when Ok
    int badLine = 0;         // 1-based line with fewer than four fields
};

// Every line must carry four fields (more are ignored); the first line that does not makes the
// whole file fail, so nothing of a half-valid file is stored.
TDicImportFile ReadDicImportFile(const QString &path);
