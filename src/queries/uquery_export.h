#pragma once
// Exporting the rows of a grid to a file the user chooses, in one of five formats.

#include "platform/report/gridexport.h"

#include <QString>

class QWidget;
class TDMCTRL;

namespace platform::widgets {
class DBGrid;
}

// The format and extension of the n-th entry (1-based) of the export filter: 1 workbook (xlsx),
// 2 csv, 3 htm, 4 rtf, 5 txt. An unknown entry is taken as the first.
platform::report::GridFormat ExportFormatOf(int entry);
QString ExportExtensionOf(int entry);
// The file name with "." + extension appended unless it already ends with the extension
// (compared ignoring case).
QString ExportFileName(const QString &fileName, const QString &extension);
// The grid's shown columns, titles and display texts as a table to write.
platform::report::GridTable GridTableOf(platform::widgets::DBGrid *grid, const QString &title);

// Asks for a file (save dialog with Lbl_nonamed and Msg_xlsfilter) and writes every row of the
// grid in the chosen format; a failure is shown (Msg_export_failed) and leaves no file. The
// rows are selected while it runs and unselected afterwards, also when it was cancelled.
// True when a file was written.
bool ExportReport(TDMCTRL &ctrl, QWidget *parent, platform::widgets::DBGrid *Grid, const QString &title);
