/*
 * Builds the export path for a result grid. ExportReport selects every row, asks for a file name
 * and filter through the dialog service, and maps the chosen filter entry to a format and
 * extension. GridTableOf copies the grid's shown columns into a GridTable. The export is recorded
 * through DMSQL's audit before exportGrid writes the file, and the result is logged and, on
 * failure, shown. The filter position is the only link between the dialog's text and kEntries, so
 * their orders must match.
 */
#include "queries/uquery_export.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/data/dataset.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"

#include <QDir>
#include <QHeaderView>

using platform::report::GridFormat;
using platform::report::HAlign;

namespace {
struct Entry {
    GridFormat format;
    const char *extension;
};
// The spreadsheet entry writes a workbook: its extension is xlsx, so spreadsheet programs open
// it without a warning about a wrong name.
constexpr Entry kEntries[] = {{GridFormat::Xlsx, "xlsx"}, {GridFormat::Csv, "csv"}, {GridFormat::Html, "htm"},
                              {GridFormat::Rtf, "rtf"}, {GridFormat::Text, "txt"}};

// Entries count from 1, as ExportReport computes them; anything outside 1..5 falls back to index
// 0. For example, 0 or 6 gives xlsx and 3 gives htm.
const Entry &entryOf(int n) { return kEntries[(n >= 1 && n <= 5) ? n - 1 : 0]; }

// Right wins over centre when both bits are set; any other alignment, vertical bits included,
// counts as left.
HAlign halignOf(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return HAlign::Right;
    if (a & Qt::AlignHCenter)
        return HAlign::Center;
    return HAlign::Left;
}
} // namespace

GridFormat ExportFormatOf(int entry) { return entryOf(entry).format; }

QString ExportExtensionOf(int entry) { return QString::fromLatin1(entryOf(entry).extension); }

// Only the trailing characters are compared, without the dot. "report" with "xlsx" gives
// "report.xlsx", while "Book.XLSX" is returned unchanged.
QString ExportFileName(const QString &fileName, const QString &extension)
{
    if (fileName.right(extension.size()).compare(extension, Qt::CaseInsensitive) == 0)
        return fileName;
    return fileName + QLatin1Char('.') + extension;
}

platform::report::GridTable GridTableOf(platform::widgets::DBGrid *grid, const QString &title)
{
    platform::report::GridTable t;
    t.title = title;
    QAbstractItemModel *model = grid->model();
    QList<int> columns;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        columns << c;
        t.titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Each column's alignment is read from row 0 only. On an empty model the index is invalid,
        // the value converts to 0 and the column is left-aligned.
        t.aligns << halignOf(Qt::Alignment(model->index(0, c).data(Qt::TextAlignmentRole).toInt()));
        t.widthsPx << grid->columnWidth(c);
    }
    t.rowCount = model->rowCount();
    t.fontFamily = grid->font().family();
    // pointSizeF is not positive for a font sized in pixels, so 10 points is used instead.
    t.fontSize = grid->font().pointSizeF() > 0 ? grid->font().pointSizeF() : 10;
    // Here c counts shown columns only, and columns[c] maps it back to the model column that
    // skipped the hidden ones.
    t.text = [model, columns](int r, int c) { return model->index(r, columns[c]).data(Qt::DisplayRole).toString(); };
    // Each column's field is looked up once, not once a cell.
    platform::data::Dataset *ds = grid->dataset();
    QList<int> fields;
    for (int c : columns)
        fields << (ds ? ds->fieldIndex(grid->fieldAt(c)) : -1);
    // With no dataset, or a column whose field the dataset does not know, the index is -1 and the
    // cell's value is an empty QVariant.
    t.value = [ds, fields](int r, int c) { return fields[c] >= 0 ? ds->valueAt(r, fields[c]) : QVariant(); };
    return t;
}

bool ExportReport(TDMCTRL &ctrl, QWidget *parent, platform::widgets::DBGrid *Grid, const QString &title)
{
    const TLang &L = ctrl.Lang;
    Grid->setFocus();
    // The rows stay selected while the save dialog is open; clearSelection below undoes this on
    // every path, including cancel.
    Grid->selectAll();
    const QString filter = L.Msg_xlsfilter;
    QString selected;
    const std::optional<QString> answer =
        ctrl.Dialogs().saveFile(parent, L.Btn_export, L.Lbl_nonamed, filter, &selected);
    bool written = false;
    if (answer) {
        // The selected filter's position plus one becomes the entry. If the text is not found,
        // indexOf gives -1, entry 0, and the workbook format follows.
        const int entry = int(filter.split(QStringLiteral(";;")).indexOf(selected)) + 1;
        const QString path = ExportFileName(*answer, ExportExtensionOf(entry));
        QString error;
        // A result table may list patients: it leaves the program only with its record.
        const platform::report::GridTable table = GridTableOf(Grid, title);
        // This chain short-circuits: with no DMSQL, or an audit that fails, exportGrid is never
        // called and error holds the audit's reason.
        written = DMSQL &&
                  DMSQL->Audit(QStringLiteral("export"), QString(), QString(),
                               TDMSQL::AuditDetail({{QStringLiteral("title"), title},
                                                    {QStringLiteral("file"), QDir::toNativeSeparators(path)},
                                                    {QStringLiteral("rows"), table.rowCount}}),
                               &error) &&
                  platform::report::exportGrid(table, ExportFormatOf(entry), path, &error);
        if (!written) {
            Log->Error(QStringLiteral("Query table export failed: ") + error);
            ctrl.Dialogs().error(parent, L.Win_msgbox_cap_error, QString(L.Msg_export_failed).replace(QStringLiteral("%s"), error));
        } else {
            Log->Info(QStringLiteral("Query table exported: ") + QDir::toNativeSeparators(path));
        }
    }
    Grid->clearSelection();
    return written;
}
