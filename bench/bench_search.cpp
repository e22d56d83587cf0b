// Finding studies and images in a large database, and opening a picture in the viewer.
// Quick size by default; --full (or scripts/bench.sh --full) fills 1,000,000 studies with two
// series each and 5,000,000 images; --huge 2,000,000 studies and 10,000,000 images (a run of a
// quarter of an hour). With --plans the query plans are printed as well; with --viewer only the
// viewer is timed, on an empty database (a run of a few seconds, to repeat). What the table of
// search pieces costs is printed too: its share of the file and the time to build it.

#include "benchstation.h"
#include "db/utrigrams.h"

#include "platform/imaging/imagecodec.h"
#include "platform/widgets/imageview.h"
#include "studies/uimage_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryFile>

namespace {

// Studies per day: a busy station.
constexpr int kPerDay = 200;

bool fill(TDMSQL &sql, int studies, const QString &wsid)
{
    const int patients = qMax(1, studies / 2);
    const QString count = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<?-1) ");
    const QString day = QStringLiteral("'+' || (x / %1) || ' days'").arg(kPerDay);
    const QString studyId = QStringLiteral("printf('%08X-5A1D-4000-8000-%012X', x, x * 7919)");
    const QStringList statements{
        count + QStringLiteral("INSERT INTO patient_infor (id, name, sex, deleted, create_date) "
                               "SELECT printf('%08X-9A71-4000-8000-%012X', x, x * 31), '患者' || x, 1 + x % 2, 0, "
                               "'2000-01-01 08:00:00' FROM c"),
        count + QStringLiteral("INSERT INTO visit_infor (id, patient_id, age, age_type, c_age, admis_num, room_num, "
                               "bed_num, create_date, deleted) "
                               "SELECT printf('%08X-7151-4000-8000-%012X', x, x * 13), "
                               "printf('%08X-9A71-4000-8000-%012X', x % :patients, (x % :patients) * 31), "
                               "20 + x % 60, '1', 20 + x % 60, 100000 + x, x % 40, x % 60, "
                               "datetime('2000-01-01', DAY), 0 FROM c").replace(QStringLiteral("DAY"), day),
        count + QStringLiteral("INSERT INTO study_infor (id, patient_id, visit_id, study_num, study_date, create_date, "
                               "deleted, wsid) SELECT STUDY, "
                               "printf('%08X-9A71-4000-8000-%012X', x % :patients, (x % :patients) * 31), "
                               "printf('%08X-7151-4000-8000-%012X', x, x * 13), "
                               "substr(strftime('%Y%m%d', '2000-01-01', DAY), 3) || printf('%04d', x % PERDAY + 1), "
                               "datetime('2000-01-01', DAY, '+' || (x % 600) || ' minutes'), "
                               "datetime('2000-01-01', DAY), x % 50 = 0, 'WS' FROM c")
                    .replace(QStringLiteral("PERDAY"), QString::number(kPerDay))
                    .replace(QStringLiteral("STUDY"), studyId)
                    .replace(QStringLiteral("DAY"), day),
        // Two series per study: x / 2 is the study.
        count + QStringLiteral("INSERT INTO series_infor (id, study_id, series_num) "
                               "SELECT printf('%08X-5E71-4000-8000-%012X', x, x * 3), "
                               "printf('%08X-5A1D-4000-8000-%012X', x / 2, (x / 2) * 7919), "
                               "printf('%02d', x % 2 + 1) FROM c"),
        // Five images per study, spread over its two series; one in fifty from another station.
        count + QStringLiteral("INSERT INTO media_infor (id, series_id, acqu_num, media_type, file_path, comp_method, "
                               "lossy_comp, comp_ratio, acqu_date, machine_id, print_selected) "
                               "SELECT printf('%08x-3ed1-4000-8000-%012x', x, x * 5), "
                               "printf('%08X-5E71-4000-8000-%012X', (x * 2) / 5, ((x * 2) / 5) * 3), "
                               "printf('%02d', x % 5 + 1), 'P', printf('2024-01\\%08x.jpg', x), 'JPEG', 1, 8, "
                               "'2024-01-01 08:00:00', CASE WHEN x % 50 = 7 THEN 'OTHER' ELSE ? END, 0 FROM c"),
    };
    QStringList texts = statements;
    // The media statement has a second parameter (this workstation); fillTables binds one, so it
    // is written into the text.
    texts.last().replace(QStringLiteral("ELSE ? END"), QStringLiteral("ELSE '%1' END").arg(wsid));
    const QList<int> rows{patients, studies, studies, studies * 2, studies * 5};
    return bench::fillTables(sql, texts, rows, patients);
}

double databaseMb(TDMSQL &sql)
{
    return sql.FDConn.scalar(QStringLiteral("pragma page_count")).toDouble() *
           sql.FDConn.scalar(QStringLiteral("pragma page_size")).toDouble() / 1048576.0;
}

void printPlan(TDMSQL &sql, const platform::data::Dataset &ds)
{
    platform::data::Dataset plan(&sql.FDConn);
    plan.setSql(QStringLiteral("EXPLAIN QUERY PLAN ") + ds.sql());
    const QVariantMap params = ds.params();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        plan.setParam(it.key(), it.value());
    if (!plan.open()) {
        std::printf("  plan failed: %s\n", qPrintable(plan.lastError()));
        return;
    }
    for (int r = 0; r < plan.rowCount(); ++r)
        std::printf("  plan: %s\n", qPrintable(plan.valueAt(r, plan.fieldCount() - 1).toString()));
}

// A 1080p frame with detail, so that its files are of a usual size.
QImage frame1080()
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor(120, 30, 40));
    g.setColorAt(1, QColor(240, 180, 150));
    p.fillRect(img.rect(), g);
    QRandomGenerator rng(7);
    for (int i = 0; i < 4000; ++i) {
        p.setPen(QColor::fromRgb(rng.generate()));
        p.drawEllipse(QPoint(rng.bounded(1920), rng.bounded(1080)), rng.bounded(2, 30), rng.bounded(2, 30));
    }
    return img;
}

// Opening the viewer on one stored picture: reading the file, the window and its first paint.
double viewerOpen(bench::Station &st, platform::imaging::Format format, const QString &name)
{
    const platform::imaging::Encoded enc = platform::imaging::encode(frame1080(), format);
    const QString ext = QString::fromLatin1(platform::imaging::facts(format).extension);
    QDir().mkpath(st.ctrl.LocalIMG + QStringLiteral("2024-02"));
    QFile f(st.ctrl.LocalIMG + QStringLiteral("2024-02/") + name + ext);
    if (!enc.ok() || !f.open(QIODevice::WriteOnly) || f.write(enc.bytes) != enc.bytes.size())
        return -1;
    f.close();
    st.sql().FDConn.execute(QStringLiteral("insert into media_infor (id, media_type, file_path, acqu_num, lossy_comp) "
                                           "values (?, 'P', ?, '01', 0)"),
                            {name, QStringLiteral("2024-02\\") + name + ext});
    st.sql().LoadMediaFromID(name);
    const QString file = st.ctrl.LocalIMG + QStringLiteral("2024-02/") + name + ext;
    bench::info(qPrintable(QStringLiteral("  the still-image library decoding the same file (%1, median)").arg(name)),
                bench::medianOf(7, [&] { platform::imaging::decodeFile(file); }), "ms");
    // The window's first paint; for a picture shown first at a lower resolution, the time until
    // the view holds it sharp as well (read on a worker, the interface free meanwhile).
    std::vector<double> firstPaint, sharp;
    bench::medianOf(7, [&] {
        const double t0 = bench::monotonicMs();
        TfrmImgView w(st.ctrl, st.sql());
        if (w.LoadCurrent() != TfrmImgView::TLoad::Ok)
            std::fprintf(stderr, "viewer could not read %s\n", qPrintable(name));
        w.FitWindowToPicture();
        w.show();
        QCoreApplication::processEvents();
        w.view()->viewport()->repaint();
        firstPaint.push_back(bench::monotonicMs() - t0);
        if (w.view()->image().devicePixelRatio() < 1.0) {
            QElapsedTimer limit;
            limit.start();
            while (w.view()->detail().isNull() && limit.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            sharp.push_back(bench::monotonicMs() - t0);
        }
    });
    if (!sharp.empty())
        bench::info(qPrintable(QStringLiteral("  the same picture sharp at the window's size (%1, median)").arg(name)),
                    bench::median(sharp), "ms");
    return bench::median(firstPaint);
}

int viewerFigures(bench::Station &st)
{
    const double jpeg = viewerOpen(st, platform::imaging::Format::Jpeg, QStringLiteral("b1080jpeg"));
    bench::figure("viewer opens a 1080p JPEG (median)", jpeg, "ms", "<", 100);
    const double j2k = viewerOpen(st, platform::imaging::Format::Jp2, QStringLiteral("b1080jp2"));
    bench::figure("viewer opens a 1080p JPEG 2000, first picture (median)", j2k, "ms", "<", 300);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool full = bench::fullSize(), huge = false, plans = false, viewerOnly = false;
    for (int i = 1; i < argc; ++i) {
        full = full || QByteArray(argv[i]) == "--full";
        huge = huge || QByteArray(argv[i]) == "--huge";
        plans = plans || QByteArray(argv[i]) == "--plans";
        viewerOnly = viewerOnly || QByteArray(argv[i]) == "--viewer";
    }
    // The viewer on the work area of a 1366x768 screen, as at the clinic's stations.
    QTemporaryFile screen(QDir::tempPath() + QStringLiteral("/lumora-bench-screen-XXXXXX.json"));
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screen.open()) {
        screen.write(R"({"windowFrameMargins":false,"screens":[{"name":"bench","x":0,"y":0,"width":1366,"height":728,)"
                     R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        screen.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen.fileName()));
    }
    bench::Station st(argc, argv);
    if (!st.ok())
        return st.exitCode;
    if (viewerOnly)
        return viewerFigures(st);
    TDMSQL &sql = st.sql();
    const int studies = huge ? 2000000 : full ? 1000000 : 100000;
    const QString size = QStringLiteral("%1 studies, %2 images").arg(studies).arg(studies * 5);

    // The rows first, then the pieces over all of them, as an upgrade builds them.
    const std::vector<bench::Declared> triggers = bench::dropPieceTriggers(sql);
    const double t0 = bench::monotonicMs();
    if (!fill(sql, studies, st.ctrl.WSID))
        return 4;
    bench::info(qPrintable(QStringLiteral("fill %1, without the search pieces").arg(size)),
                (bench::monotonicMs() - t0) / 1000.0, "s");
    const double bare = databaseMb(sql);
    const double t1 = bench::monotonicMs();
    sql.FDConn.beginTransaction();
    for (const trigrams::Index *index : trigrams::all())
        for (const QString &statement : trigrams::rebuildSql(*index))
            if (!sql.FDConn.execute(statement)) {
                std::fprintf(stderr, "pieces not built: %s\n", qPrintable(sql.FDConn.lastError()));
                return 4;
            }
    bench::restoreTriggers(sql, triggers);
    sql.FDConn.commit();
    bench::info("  search pieces built over all the rows (as the upgrade does)", (bench::monotonicMs() - t1) / 1000.0, "s");
    const double withPieces = databaseMb(sql);
    bench::info(qPrintable(QStringLiteral("  database %1 MB, of which the search pieces").arg(withPieces, 0, 'f', 0)),
                withPieces - bare, "MB", 0);
    sql.FDConn.execute(QStringLiteral("ANALYZE"));

    // Days spread over the whole range, each searched once (a cold day each time).
    const int days = studies / kPerDay;
    std::vector<double> byDay;
    int rows = 0;
    for (int i = 1; i <= 9; ++i) {
        const QString d = QDate(2000, 1, 1).addDays(days * i / 10).toString(QStringLiteral("yyyy-MM-dd"));
        const double t = bench::monotonicMs();
        rows = sql.SearchStudy({}, {}, {}, {}, {}, {}, {}, {}, {}, d, d, {}).toInt();
        byDay.push_back(bench::monotonicMs() - t);
    }
    bench::figure(qPrintable(QStringLiteral("study search, one day (%1 rows), %2 (median)").arg(rows).arg(size)),
                  bench::median(byDay), "ms", "<", 100);
    if (plans)
        printPlan(sql, sql.FDQryStudySearch);

    std::vector<double> byName;
    for (int i = 1; i <= 5; ++i) {
        const QString fragment = QString::number(studies / 2 * i / 7).left(5);
        const double t = bench::monotonicMs();
        rows = sql.SearchStudy(fragment, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}).toInt();
        byName.push_back(bench::monotonicMs() - t);
    }
    bench::figure(qPrintable(QStringLiteral("study search, name fragment of 5 digits (%1 rows), %2 (median)")
                                 .arg(rows)
                                 .arg(size)),
                  bench::median(byName), "ms", "<", 20);
    if (plans)
        printPlan(sql, sql.FDQryStudySearch);

    std::vector<double> byNumber;
    for (int i = 1; i <= 9; ++i) {
        const QString number = sql.FDConn.scalar(QStringLiteral("select study_num from study_infor where rowid=?"),
                                                 {qint64(studies) * i / 10})
                                   .toString();
        const double t = bench::monotonicMs();
        rows = sql.SearchMedia(1, number);
        byNumber.push_back(bench::monotonicMs() - t);
    }
    bench::figure(qPrintable(QStringLiteral("image search, study number (%1 rows), %2 (median)").arg(rows).arg(size)),
                  bench::median(byNumber), "ms", "<", 20);
    if (plans)
        printPlan(sql, sql.FDQryMediaSearch);

    return viewerFigures(st);
}
