// The report designer: opening it on a shipped master (the study's data prepared, the window
// built and first drawn), and dragging an object among 200 (a mouse move processed and the view
// repainted), with a whole repaint of the view as the worst case.

#include "benchstation.h"
#include "db/udmlstsrc.h"
#include "platform/report/designer/designerscene.h"
#include "platform/report/designer/designerwindow.h"
#include "reports/udmprint.h"

#include <QElapsedTimer>
#include <QGraphicsItem>
#include <algorithm>
#include <QMouseEvent>

namespace rpt = platform::report;

namespace {

void sendMouse(QWidget *viewport, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // Moves carry no acting button, while press and release carry the left button. buttons gives
    // the held state, and sendEvent delivers the event synchronously.
    QMouseEvent e(type, pos, viewport->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station st(argc, argv);
    if (!st.ok())
        return st.exitCode;
    TDMSQL &sql = st.sql();
    st.ctrl.WSID = QStringLiteral("BENCH-WS");
    TDMList lists(sql);
    DMList = &lists;
    TDMPrint print(sql, st.ctrl);
    DMPrint = &print;
    bench::addReportStudy(sql);
    // The print format list is generated for the workstation and then loaded into FDQryRptFmt,
    // which is positioned on the next line.
    sql.GenRptPrintFmtList(st.ctrl.WSID);
    sql.LoadRptPrintFmtList(st.ctrl.WSID);
    sql.FDQryRptFmt.last(); // the four-picture master's copy
    const rpt::DesignerFields noFields;

    std::vector<double> open;
    // Each of the 7 runs times preparing the report, collecting its fields, building the window,
    // showing it and grabbing it.
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        if (!print.PrepareReport(sql.FDQryRptFmt, QStringLiteral("B0001"))) {
            std::fprintf(stderr, "not prepared: %s\n", qPrintable(print.PrepareError));
            return 1;
        }
        rpt::DesignerFields fields;
        // Fields come from the prepared report's own datasets, so the designer sees the study data
        // that PrepareReport loaded.
        for (const QString &name : print.frxReport.data().datasetNames())
            fields.datasets.append({name, print.frxReport.data().dataset(name)->fields});
        fields.variables = TDMPrint::VariableNames();
        rpt::DesignerWindow w(print.frxReport, fields, {}, st.dialogs);
        w.resize(1366, 768);
        w.show();
        // grab renders the window, so the first paint is part of the time.
        w.grab();
        open.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("designer opened on %s\n", qPrintable(print.frxReport.title()));
    bench::figure("open the designer on a master (prepare, build, first paint)", bench::median(open), "ms", "<", 500);

    // 200 objects on one band; one of them dragged step by step.
    rpt::ReportTemplate many;
    rpt::ReportBand band;
    band.height = 250;
    // 8 columns by 25 rows. The x step of 23.5 exceeds the width of 22 and the y step of 10
    // exceeds the height of 8, so no objects overlap. The last row, at y 240 with height 8, ends
    // inside the band height of 250.
    for (int i = 0; i < 200; ++i) {
        rpt::ReportObject o;
        o.x = (i % 8) * 23.5;
        o.y = (i / 8) * 10;
        o.width = 22;
        o.height = 8;
        o.frame = rpt::FrameAll;
        o.text = QStringLiteral("[检查信息.\"检查号\"] 第%1项").arg(i);
        band.objects << o;
    }
    many.pages.first().bands << band;
    rpt::Report report;
    report.setTemplate(many);
    rpt::DesignerWindow w(report, noFields, {}, st.dialogs);
    w.resize(1366, 768);
    w.show();
    w.grab();
    QApplication::processEvents();
    rpt::DesignerView *view = w.view();
    QWidget *vp = view->viewport();
    const QPointF origin = w.scene()->bandOrigin(0);
    // The press lands at the band origin plus (50, 25) in scene coordinates, mapped to the
    // viewport. Later steps take the selected item from the press.
    QPoint pos = view->mapFromScene(origin + QPointF(50, 25));
    sendMouse(vp, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    QApplication::processEvents();
    std::vector<double> drag, full;
    const int steps = bench::pick(60, 300);
    for (int i = 0; i < steps; ++i) {
        // The path zigzags: 10 steps of +4 then 10 of -4 sideways, with one step down each time.
        // Every 20 steps the sideways drift cancels.
        pos += QPoint(i % 20 < 10 ? 4 : -4, 1);
        QElapsedTimer t;
        t.start();
        sendMouse(vp, QEvent::MouseMove, pos, Qt::LeftButton);
        QApplication::processEvents(); // the dirty region drawn
        // Repaints the selected item's viewport rectangle grown by 40 pixels on every side, after
        // processEvents has drawn the dirty region.
        vp->repaint(view->mapFromScene(w.scene()->selectedItems().value(0)->sceneBoundingRect()).boundingRect().adjusted(-40, -40, 40, 40));
        drag.push_back(t.nsecsElapsed() / 1e6);
    }
    sendMouse(vp, QEvent::MouseButtonRelease, pos, Qt::NoButton);
    // After the release, 20 repaints of the whole viewport give the worst case.
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        vp->repaint();
        full.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%d drag steps among %d objects\n", steps, int(band.objects.size()));
    bench::figure("drag step repainted, 200 objects", bench::median(drag), "ms", "<", 16);
    bench::info("slowest drag step", *std::max_element(drag.begin(), drag.end()), "ms");
    bench::figure("whole view repainted, 200 objects", bench::median(full), "ms", "<", 16);
    DMPrint = nullptr;
    DMList = nullptr;
    return 0; // scripts/bench.sh reads MISS from the figures
}
