// Marks over pictures and the comparison with earlier studies:
//   the viewer opened on a 1080p picture with 20 marks (its first frame drawn), and one step of
//   dragging a mark (the frame it repaints);
//   the four-picture report prepared with every picture marked, against the same without marks;
//   the earlier studies of a patient with 200 studies among 1,000,000.

#include "benchstation.h"
#include "db/udmlstsrc.h"
#include "platform/imaging/annotation.h"
#include "platform/widgets/annotationview.h"
#include "reports/udmprint.h"
#include "studies/uimage_view.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <future>

namespace {

using platform::imaging::Annotation;
using platform::imaging::Shape;

// Builds a 1920x1080 test picture that is the same on every run for a given seed; the seed shifts
// only the red and blue channels, so seed 1 puts red 40 at x=0 where seed 0 puts 0, and the four
// report pictures differ.
QImage frame(int seed)
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        // A Format_RGB32 scan line holds one QRgb per pixel, so each row is filled in place
        // instead of through setPixel.
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb((x + seed * 40) % 256, (y * 3 / 4 + (x ^ y) % 17) % 256, (x * y / 97 + seed * 11) % 256);
    }
    return img;
}

// Twenty marks of every kind spread over a 1080p picture.
Annotation twenty()
{
    Annotation a;
    a.mmPerPixel = 0.04;
    // Kinds are taken in turn by i%6, so the twenty marks are 4 Rect, 4 Arrow and 3 of each other
    // kind; the per-kind timings further down report these counts.
    const Shape::Kind kinds[] = {Shape::Kind::Rect, Shape::Kind::Arrow, Shape::Kind::Ellipse, Shape::Kind::Freehand,
                                 Shape::Kind::Text, Shape::Kind::Length};
    for (int i = 0; i < 20; ++i) {
        Shape s;
        s.kind = kinds[i % 6];
        // Five columns 360 apart and four rows 240 apart: i=7 sits at (800,320), and the last,
        // i=19, at (1520,800) with its far corner at (1740,950), still inside the 1920x1080
        // picture.
        const QPointF at(80 + (i % 5) * 360, 80 + (i / 5) * 240);
        s.points = {at, at + QPointF(220, 150)};
        // Freehand marks get 60 more points along a sine curve, 62 in all, so they cost more to
        // draw than the two-point kinds.
        if (s.kind == Shape::Kind::Freehand)
            for (int k = 0; k < 60; ++k)
                s.points.append(at + QPointF(k * 4, 60 + 40 * std::sin(k / 5.0)));
        // Hue steps of 17 degrees give each of the twenty marks its own colour.
        s.color = QColor::fromHsv(i * 17 % 360, 255, 255);
        s.width = 6;
        // Every shape gets a label, not only the Text kind.
        s.text = QStringLiteral("病灶 %1").arg(i);
        s.textSize = 40;
        a.shapes.append(s);
    }
    return a;
}

// The button that changed is always the left one, while buttons gives the state after the event,
// so a release passes Qt::NoButton; sendEvent delivers synchronously, so the handler runs before
// this returns.
void send(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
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
    // The global list and print pointers point at locals of main; they are set back to null at the
    // end, before these objects are destroyed.
    DMList = &lists;
    TDMPrint print(sql, st.ctrl);
    DMPrint = &print;
    bench::addReportStudy(sql);
    QDir().mkpath(st.ctrl.LocalIMG + QStringLiteral("2024-12"));
    for (int i = 0; i < 4; ++i) {
        const QString rel = QStringLiteral("2024-12/f%1.jpg").arg(i);
        frame(i).save(st.ctrl.LocalIMG + rel, "JPEG", 95);
        // The four pictures go into series SE1 as M0 to M3, numbered 01 to 04, each flagged
        // print_selected, with the path relative to LocalIMG.
        sql.FDConn.execute(QStringLiteral("insert into media_infor (id,series_id,media_type,acqu_num,file_path,print_selected) "
                                          "values (?,'SE1','P',?,?,1)"),
                           {QStringLiteral("M%1").arg(i), QStringLiteral("0%1").arg(i + 1), rel});
    }

    // ---- The viewer: opened with 20 marks, and a drag step.
    if (!sql.SaveAnnotation(QStringLiteral("M0"), twenty()))
        return 4;
    // open collects one time per run (7), step one per move (7 runs of 30, so 210).
    std::vector<double> open, step;
    for (int run = 0; run < 7; ++run) {
        // The media row is loaded before the timer starts, so opening is timed without it.
        sql.LoadMediaFromID(QStringLiteral("M0"));
        QElapsedTimer t;
        t.start();
        TfrmImgView v(st.ctrl, sql);
        if (v.LoadCurrent() != TfrmImgView::TLoad::Ok)
            return 5;
        v.resize(1366, 768);
        v.show();
        // grab renders the whole window at once, so the first painted frame falls inside the
        // timing.
        v.grab();
        open.push_back(t.nsecsElapsed() / 1e6);
        auto *view = v.annotationView();
        QWidget *port = view->viewport();
        // The rectangle picked by its edge and dragged: each step is one event and one repaint.
        const QPoint from = view->toView(QPointF(80, 150)).toPoint();
        send(port, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Thirty moves of (3,2) add up to (90,60), the point where the button is released.
        for (int k = 1; k <= 30; ++k) {
            t.restart();
            send(port, QEvent::MouseMove, from + QPoint(k * 3, k * 2), Qt::LeftButton);
            // The whole picture area drawn again: more than the step's own repaint asks for.
            port->grab();
            step.push_back(t.nsecsElapsed() / 1e6);
        }
        send(port, QEvent::MouseButtonRelease, from + QPoint(90, 60), Qt::NoButton);
        // Compared with a freshly built set of twenty, so a drag that changed no shape ends the
        // run.
        if (view->annotation() == twenty())
            return 6; // the drag moved nothing
    }
    bench::figure("viewer opened on a 1080p picture with 20 marks, first frame", bench::median(open), "ms", "<", 400);
    // The step figure is the median of all 210 moves.
    bench::figure("one drag step of a mark over a 1080p picture with 20 marks", bench::median(step), "ms", "<", 16, 2);

    // ---- The marks drawn into a picture the size a four-picture frame prints it.
    {
        // The picture is drawn at 1004x565 while the marks keep 1920x1080 coordinates, so they
        // scale by about 0.523 (1004/1920 and 565/1080).
        const QImage shown = frame(1).scaled(1004, 565);
        QImage out;
        const double draw = bench::medianOf(9, [&] { out = platform::imaging::annotated(shown, QSize(1920, 1080), twenty()); });
        bench::info("20 marks drawn into a picture at print size (median)", draw, "ms", 2);
        const double threaded = bench::medianOf(9, [&] {
            // std::launch::async starts a new thread and get() waits for it, so thread start-up is
            // part of this time.
            out = std::async(std::launch::async, [&] { return platform::imaging::annotated(shown, QSize(1920, 1080), twenty()); }).get();
        });
        bench::info("the same on a thread of its own, as the report draws them (median)", threaded, "ms", 2);
        for (const Shape::Kind kind : {Shape::Kind::Rect, Shape::Kind::Arrow, Shape::Kind::Ellipse, Shape::Kind::Freehand,
                                       Shape::Kind::Text, Shape::Kind::Length}) {
            Annotation only = twenty();
            // Keeps only the marks of one kind, so each line reports 4 or 3 marks as counted
            // above.
            only.shapes.removeIf([kind](const Shape &x) { return x.kind != kind; });
            const double ms = bench::medianOf(9, [&] { out = platform::imaging::annotated(shown, QSize(1920, 1080), only); });
            bench::info(qPrintable(QStringLiteral("  of which the %1 %2 marks").arg(only.shapes.size()).arg(platform::imaging::kindName(kind))), ms, "ms", 2);
        }
    }

    // ---- The four-picture report, marked and bare, in turns.
    sql.GenRptPrintFmtList(st.ctrl.WSID);
    // The list is generated for this workstation first, then the non-template format with code
    // '04' is located.
    print.LocateStudyFormat(sql.FDConn.scalar(QStringLiteral("select id from print_fmt where template=0 and code='04'")).toString());
    std::vector<double> marked, bare;
    for (int run = 0; run < 14; ++run) {
        // Even runs are marked and odd runs bare, 7 of each, taken in turns so that any load on
        // the machine weighs on both alike.
        const bool withMarks = run % 2 == 0;
        sql.SetPrintOriginal(QStringLiteral("S1"), !withMarks);
        // All four pictures get the same twenty marks again before each run.
        for (int i = 0; i < 4; ++i)
            sql.SaveAnnotation(QStringLiteral("M%1").arg(i), twenty());
        QElapsedTimer t;
        t.start();
        if (!print.PrepareReport(lists.FDQryPrintFmt, QStringLiteral("B0001")))
            return 7;
        (withMarks ? marked : bare).push_back(t.nsecsElapsed() / 1e6);
    }
    bench::info("four-picture report with 20 marks on each picture (median)", bench::median(marked), "ms");
    bench::info("the same report printing the pictures without marks (median)", bench::median(bare), "ms");
    // Passes while the marked median is at most 1.2 times the bare one.
    bench::figure("four-picture report: marked against bare", bench::median(marked) / bench::median(bare), "x", "<=", 1.2, 2);

    // ---- A patient's earlier studies among many.
    const int studies = 1000000;
    // The search pieces are built by triggers row by row; filled without them, as an upgrade does.
    const std::vector<bench::Declared> triggers = bench::dropPieceTriggers(sql);
    // The recursive counter yields x from 0 to ?-1: a bound count of 200 gives 0 to 199.
    const QString count = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<?-1) ");
    QElapsedTimer fillTime;
    fillTime.start();
    // Everyone else's studies over 40,000 patients, and patient PX's 200.
    if (!bench::fillTables(sql,
                           {count + QStringLiteral("INSERT INTO study_infor (id, patient_id, visit_id, study_num, study_date, parts, "
                                                   "study_diag, deleted) SELECT printf('ST%08d', x), printf('P%07d', x % 40000), "
                                                   "'V1', printf('%08d', x), datetime('2015-01-01', '+' || (x % 3000) || ' days'), "
                                                   "'胃窦', '慢性胃炎', 0 FROM c"),
                            count + QStringLiteral("INSERT INTO study_infor (id, patient_id, visit_id, study_num, study_date, parts, "
                                                   "study_diag, deleted) SELECT printf('SX%04d', x), 'PX', 'V1', printf('X%04d', x), "
                                                   "datetime('2010-01-01', '+' || (x * 17) || ' days'), '胃窦', '胃溃疡', 0 FROM c")},
                           {studies - 200, 200}, 40000))
        return 8;
    // The triggers are put back after the bulk fill, so later writes maintain the pieces row by
    // row again.
    bench::restoreTriggers(sql, triggers);
    bench::info("filling the studies", fillTime.elapsed() / 1000.0, "s");
    int listed = 0;
    const double prior = bench::medianOf(21, [&] { listed = sql.LoadPriorStudies(QStringLiteral("PX"), QStringLiteral("SX0000")); });
    // PX has 200 studies and SX0000 is passed as the current one; the check expects the other 199.
    if (listed != 199)
        return 9;
    // English grouping renders the count as 1,000,000 in the label.
    bench::figure(QByteArray("earlier studies of a patient with 200 among " +
                             QLocale(QLocale::English).toString(studies).toUtf8())
                      .constData(),
                  prior, "ms", "<", 100, 2);
    DMPrint = nullptr;
    DMList = nullptr;
    return 0;
}
