#pragma once
// Printing a grid through the report engine: a title at the top of every page, a text before
// the grid on the first page, the column titles on every page, one framed line per row, and a
// three-part footer (left, centre with page numbers, right) under a single line. The report it
// sets up previews, prints and exports like any other.

#include "platform/report/report.h"

#include <QList>
#include <QString>
#include <functional>

namespace platform::report {

struct GridPrintColumn {
    QString title;
    int widthPx = 80; // on screen; printed at 96 pixels to the inch
    HAlign align = HAlign::Left;
    HAlign titleAlign = HAlign::Center;
};

struct GridPrintJob {
    QString title;      // page header, centred
    QString textBefore; // above the grid on the first page
    QString footerLeft, footerCenter, footerRight; // %p: this page, %n: the number of pages
    QList<GridPrintColumn> columns;
    int rowCount = 0;
    std::function<QString(int row, int column)> cell; // the text shown in a cell
    ReportFont cellFont;
    ReportFont headerFont{QStringLiteral("黑体"), 18, true, false};
    ReportFont footerFont{QString::fromLatin1(DefaultFontFamily), 9, false, false};
    QColor textColor = Qt::black;
    int rowHeightPx = 24; // on screen; the printed row is at least one line of the cell font
};

// Makes report print the grid: its template keeps the paper and margins (A4 portrait, 15 mm
// sides by default; page setup changes them) and preparing lays the grid out.
void setupGridReport(Report &report, const GridPrintJob &job);

} // namespace platform::report
