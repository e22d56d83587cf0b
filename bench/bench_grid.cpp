// A grid over 100,000 rows of an encrypted database: time to the first paint after opening, time
// to scroll to the last row, and the process's memory. Rows are painted on demand, so neither
// figure should grow with the row count beyond loading the rows themselves.

#include "benchsupport.h"

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/widgets/dbgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

using platform::data::Connection;
using platform::data::Dataset;
using platform::widgets::DBGrid;

namespace {

// Sets painted on every Paint event that reaches the watched object. Callers clear the flag before
// each wait, so only a paint after that point ends the wait.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        // Returning false passes the event on, so the grid still paints normally.
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is used only when no platform is set, so one given in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = 100000;
    QTemporaryDir dir;
    Connection conn;
    if (!conn.open(dir.filePath(QStringLiteral("bench.db")), QStringLiteral("bench'pw"))) {
        std::printf("cannot open the database: %s\n", qPrintable(conn.lastError()));
        return 1;
    }
    conn.execute(QStringLiteral("CREATE TABLE patient (id TEXT PRIMARY KEY, code TEXT, name TEXT, sex TEXT, "
                                "birth TEXT, phone TEXT, address TEXT)"));
    // All 100,000 inserts share one transaction. For i = 42: id ID-42, code 000042, sex 1 (42 % 2
    // + 1), and the address number is 42, since it cycles through i % 500.
    conn.beginTransaction();
    for (int i = 0; i < rows; ++i)
        conn.execute(QStringLiteral("INSERT INTO patient VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {QStringLiteral("ID-%1").arg(i), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
                      QStringLiteral("患者 '%1'").arg(i), QString::number(i % 2 + 1), QStringLiteral("1980-01-01"),
                      QStringLiteral("13800138000"), QStringLiteral("北京市海淀区中关村南大街%1号").arg(i % 500)});
    conn.commit();
    // Resident memory after the fill but before any dataset or grid exists, printed later as the
    // baseline.
    const long rssBefore = bench::statusKb("VmRSS:");

    QElapsedTimer t;
    t.start();
    Dataset ds(&conn);
    ds.setSql(QStringLiteral("select * from patient order by code"));
    ds.open();
    // openMs covers only setting the ordered select and opening it.
    const qint64 openMs = t.elapsed();

    DBGrid grid;
    grid.setColumns({{QStringLiteral("code"), QStringLiteral("编号"), 80},
                     {QStringLiteral("name"), QStringLiteral("姓名"), 120},
                     {QStringLiteral("sex"), QStringLiteral("性别"), 60},
                     {QStringLiteral("birth"), QStringLiteral("出生日期"), 100},
                     {QStringLiteral("phone"), QStringLiteral("电话"), 120},
                     {QStringLiteral("address"), QStringLiteral("地址"), 260}});
    // Maps the stored values 1 and 2 of the sex column to the two display texts.
    grid.appendPickItem(QStringLiteral("sex"), QStringLiteral("男"), QStringLiteral("1"));
    grid.appendPickItem(QStringLiteral("sex"), QStringLiteral("女"), QStringLiteral("2"));
    PaintWatch watch;
    // The filter sits on the viewport, where rows are painted, rather than on the grid frame.
    grid.viewport()->installEventFilter(&watch);
    grid.resize(900, 600);
    // Restarted just before binding, so firstPaintMs covers setDataset, show and the first
    // viewport paint.
    t.restart();
    grid.setDataset(&ds);
    grid.show();
    // Runs events in slices of at most 5 ms until a viewport paint is seen; there is no time
    // limit.
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 firstPaintMs = t.elapsed();

    // Cleared before last(), so a paint still pending from the first show cannot end this wait.
    watch.painted = false;
    t.restart();
    ds.last();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 lastMs = t.elapsed();

    t.restart();
    for (int i = 0; i < 50; ++i) {
        // Positions go from 0 to 49/50 of the maximum in integer steps; a maximum of 99,000 gives
        // 0, 1,980 and so on up to 97,020.
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() * i / 50);
        watch.painted = false;
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const qint64 scrollMs = t.elapsed();

    // Prints the grid's row count and current row, which after last() should be the final row.
    std::printf("rows: %d (grid rows %d, current %d); memory before opening %.1f MB\n", rows, grid.model()->rowCount(),
                grid.currentIndex().row(), rssBefore / 1024.0);
    bench::info("open dataset of 100,000 rows", openMs, "ms", 0);
    bench::figure("grid over 100,000 rows, first paint after setDataset and show", firstPaintMs, "ms", "<", 200, 0);
    bench::info("move to the last row and repaint", lastMs, "ms", 0);
    // The whole loop's time divided by its 50 steps.
    bench::info("one scroll step with repaint (mean of 50)", scrollMs / 50.0, "ms");
    bench::figure("grid over 100,000 rows, process memory (VmRSS)", bench::statusKb("VmRSS:") / 1024.0, "MB", "<", 150);
    bench::info("peak memory (VmHWM)", bench::statusKb("VmHWM:") / 1024.0, "MB");
    return 0;
}
