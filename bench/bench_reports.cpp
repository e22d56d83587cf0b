// A two-page study report with four 1080p JPEG pictures on the shipped four-picture master:
// preparing it (the five datasets, the picture query, reading the pictures and laying out),
// writing it as PDF, the PDF's size, and opening the preview.

#include "benchstation.h"
#include "db/udmlstsrc.h"
#include "platform/report/exports.h"
#include "platform/report/previewwindow.h"
#include "reports/udmprint.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>

namespace {

// A picture with the fine detail of a real frame, so that JPEG sizes are realistic.
QImage frame(int seed)
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb((x + seed * 40) % 256, (y * 3 / 4 + (x ^ y) % 17) % 256, (x * y / 97 + seed * 11) % 256);
    }
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station st(argc, argv);
    if (!st.ok())
        return st.exitCode;
    TDMSQL &sql = st.sql();
    st.ctrl.WSID = QStringLiteral("BENCH-WS");
    st.ctrl.HospitalName = QStringLiteral("某某市人民医院");
    TDMList lists(sql);
    DMList = &lists;
    TDMPrint print(sql, st.ctrl);
    DMPrint = &print;

    // One study, its findings long enough for a second page, four pictures marked for printing.
    QString findings;
    for (int i = 0; i < 40; ++i)
        findings += QStringLiteral("胃窦黏膜红白相间，以红为主，可见散在点状糜烂，幽门圆，开闭好。");
    bench::addReportStudy(sql, findings);
    QDir().mkpath(st.ctrl.LocalIMG + QStringLiteral("2024-12"));
    for (int i = 0; i < 4; ++i) {
        const QString rel = QStringLiteral("2024-12/f%1.jpg").arg(i);
        frame(i).save(st.ctrl.LocalIMG + rel, "JPEG", 95);
        sql.FDConn.execute(QStringLiteral("insert into media_infor (id,series_id,file_path,print_selected) values (?,'SE1',?,1)"),
                           {QStringLiteral("M%1").arg(i), rel});
    }
    sql.GenRptPrintFmtList(st.ctrl.WSID);
    print.LocateStudyFormat(sql.FDConn.scalar(QStringLiteral("select id from print_fmt where template=0 and code='04'")).toString());

    std::vector<double> prepare, pdf, preview;
    const QString out = st.path(QStringLiteral("report.pdf"));
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        if (!print.PrepareReport(lists.FDQryPrintFmt, QStringLiteral("B0001"))) {
            std::fprintf(stderr, "not prepared: %s\n", qPrintable(print.PrepareError));
            return 1;
        }
        prepare.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const auto r = platform::report::exportReport(print.frxReport.prepared(), platform::report::ExportFormat::Pdf, out);
        pdf.push_back(t.nsecsElapsed() / 1e6);
        if (!r.ok) {
            std::fprintf(stderr, "not exported: %s\n", qPrintable(r.error));
            return 1;
        }
        t.restart();
        {
            platform::report::PreviewWindow w(print.frxReport, st.dialogs);
            w.show();
            w.grab(); // the first page drawn
            preview.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("report of %d pages, template %s\n", int(print.frxReport.prepared().pages.size()),
                qPrintable(print.frxReport.title()));
    bench::figure("prepare two-page report with four 1080p pictures", bench::median(prepare), "ms", "<", 150);
    bench::figure("export it to PDF", bench::median(pdf), "ms", "<", 300);
    bench::figure("PDF size", QFileInfo(out).size() / 1048576.0, "MB", "<", 3, 2);
    bench::figure("open the preview", bench::median(preview), "ms", "<", 300);
    DMPrint = nullptr;
    DMList = nullptr;
    return 0; // scripts/bench.sh reads MISS from the figures
}
