// A saved query with a large result: running it on the reading connection, showing it in the
// result table, exporting it to each format, and the first page of its printed preview.

#include "benchstation.h"
#include "db/udmlstsrc.h"
#include "platform/report/gridexport.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dbgrid.h"
#include "queries/uquery_export.h"
#include "queries/uquery_table.h"
#include "reports/ureportwindows.h"

#include <QElapsedTimer>

namespace rpt = platform::report;

int main(int argc, char **argv)
{
    // The station reads the arguments and prepares the database; if that setup fails, main returns
    // the station's own exit code before touching any table.
    bench::Station st(argc, argv);
    if (!st.ok())
        return st.exitCode;
    TDMSQL &sql = st.sql();
    // DMList points at this local list source for the whole run and is cleared again at the end,
    // before lists goes out of scope.
    TDMList lists(sql);
    DMList = &lists;
    // bench::pick chooses between the quick size and the full size.
    const int rows = bench::pick(20000, 100000);

    // One study a row, with its patient and visit, spread over a year.
    {
        // The whole fill runs in one transaction, so the three inserts per row are committed
        // together at the end.
        platform::data::Transaction tx(sql.FDConn);
        for (int i = 0; i < rows; ++i) {
            const QString k = QString::number(i);
            // Days cycle through the year and minutes through the hour: for i = 400, 400 % 365 =
            // 35 gives 2026-02-05 and 400 % 60 = 40 gives 09:40:00.
            const QString date = QDate(2026, 1, 1).addDays(i % 365).toString(QStringLiteral("yyyy-MM-dd")) +
                                 QStringLiteral(" 09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
            sql.FDConn.execute(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values (?,?,'1',0)"),
                               {QStringLiteral("P") + k, QStringLiteral("患者") + k});
            sql.FDConn.execute(QStringLiteral("insert into visit_infor (id,patient_id,age) values (?,?,40)"),
                               {QStringLiteral("V") + k, QStringLiteral("P") + k});
            // Study numbers are B plus i zero-padded to six digits, so i = 42 gives B000042.
            sql.FDConn.execute(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,"
                                              "negative,deleted) values (?,?,?,?,?,'03',0)"),
                               {QStringLiteral("S") + k, QStringLiteral("P") + k, QStringLiteral("V") + k,
                                QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')), date});
        }
        // The seeded date parameters name days relative to today; these studies fill 2026.
        sql.FDConn.execute(QStringLiteral("update query_param set defualt_value='2026/01/01' where param_name='{begin_date}'"));
        // With the defaults spanning all of 2026, the saved query should return every seeded
        // study, and the row check below depends on that.
        sql.FDConn.execute(QStringLiteral("update query_param set defualt_value='2026/12/31' where param_name='{end_date}'"));
        tx.commit();
    }
    // The seeded list of studies by requesting department: one row per study.
    const QString id = QStringLiteral("6BB38942-AAF7-5377-B811-ED0C6DA8DC23");
    sql.LoadQueryList(id);
    sql.LoadQueryParam();
    // The saved statement's parameters are replaced by the query_param defaults that were just
    // loaded and updated.
    const QString text = sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt")));

    QElapsedTimer t;
    t.start();
    // The run must open the result and return exactly one row per seeded study; anything else
    // stops the bench with 1.
    if (sql.RunQueryTable(text) != TDMSQL::TQueryRun::Opened || sql.FDQryQTable.rowCount() != rows) {
        std::fprintf(stderr, "the query gave %d rows\n", sql.FDQryQTable.rowCount());
        return 1;
    }
    const double runMs = t.nsecsElapsed() / 1e6;
    // snprintf cuts off any label longer than the 160-byte buffer.
    char what[160];
    std::snprintf(what, sizeof what, "run the saved statement, %d rows (reading connection)", rows);
    bench::info(what, runMs, "ms");

    t.restart();
    auto table = std::make_unique<TfrmQueryTable>(st.ctrl, sql, lists);
    table->resize(1366, 768);
    table->show();
    // grab forces a paint, so the timing includes drawing the visible rows and not only building
    // the window.
    table->grab();
    std::snprintf(what, sizeof what, "show the result table of %d rows", rows);
    bench::figure(what, t.nsecsElapsed() / 1e6, "ms", "<", 500);

    const struct {
        rpt::GridFormat format;
        const char *name;
    } formats[] = {{rpt::GridFormat::Xlsx, "xlsx"}, {rpt::GridFormat::Csv, "csv"}, {rpt::GridFormat::Html, "htm"},
                   {rpt::GridFormat::Rtf, "rtf"}, {rpt::GridFormat::Text, "txt"}};
    // Each format is exported from the grid as it is shown, to out.<name> in the station's
    // directory, and timed on its own.
    for (const auto &f : formats) {
        t.restart();
        QString error;
        if (!rpt::exportGrid(GridTableOf(table->grid(), QStringLiteral("bench")), f.format,
                             st.path(QStringLiteral("out.") + QLatin1String(f.name)), &error)) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
            return 1;
        }
        std::snprintf(what, sizeof what, "export %d rows to %s", rows, f.name);
        bench::figure(what, t.nsecsElapsed() / 1e6, "ms", "<", 2000);
    }

    t.restart();
    {
        // The report and its preview live in this block, so both are destroyed before the table is
        // released.
        auto report = table->PrintedReport();
        rpt::PreviewWindow w(*report, st.dialogs, nullptr, ReportPreviewTexts(st.ctrl.Lang));
        w.show();
        w.grab(); // the first page drawn
        std::snprintf(what, sizeof what, "printed preview, first page of %d pages", w.pageCount());
        bench::figure(what, t.nsecsElapsed() / 1e6, "ms", "<", 500);
    }
    // The table, which was built on lists, is released before DMList is cleared.
    table.reset();
    DMList = nullptr;
    return 0; // scripts/bench.sh reads MISS from the figures
}
