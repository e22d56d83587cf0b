#pragma once
// Writing the rows of a grid (its shown columns with their titles) to a file that spreadsheet
// and word processors open: an .xlsx workbook, CSV (UTF-8 with a byte order mark, quoted as RFC
// 4180 says), an HTML table, an RTF table (Chinese readable by word processors) and plain text
// separated by tabs. Files are written under a temporary name and renamed when complete.

#include "platform/report/reporttemplate.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace platform::report {

enum class GridFormat { Xlsx, Csv, Html, Rtf, Text };

struct GridTable {
    QString title;
    QStringList titles;
    QList<HAlign> aligns;   // per column; left when missing
    QList<int> widthsPx;    // per column; 80 when missing
    int rowCount = 0;
    std::function<QString(int row, int column)> text; // the text shown
    // The stored value: numbers go into workbooks as numbers when the text is the plain number.
    std::function<QVariant(int row, int column)> value;
    QString fontFamily = QString::fromLatin1(DefaultFontFamily);
    double fontSize = 10;
};

// Writes table to path; false with *error (the file as it was) when it cannot be written.
bool exportGrid(const GridTable &table, GridFormat format, const QString &path, QString *error);

} // namespace platform::report
