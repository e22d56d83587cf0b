// Opening pictures in the image viewer: files whose headers declare more than the readers take
// (the small JPEG 2000 files of fuzzing) and a 10000 x 10000 JPEG. Each is opened the way the
// viewer opens it; the figures are the process's peak memory while it opens (the peak is reset
// before each) and the time it takes, whether the picture is shown or refused.

#include "../tests/support/bigpictures.h"
#include "benchstation.h"
#include "platform/imaging/imagecodec.h"
#include "studies/uimage_view.h"

#include <QDir>

namespace {

// The peak resident size starts again from the present one.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station station(argc, argv);
    if (!station.ok())
        return station.exitCode;
    TDMCTRL &ctrl = station.ctrl;
    TDMSQL &sql = station.sql();

    struct Case {
        QString label, file;
        QByteArray bytes;
    };
    QList<Case> cases;
    const QList<testpictures::Named> hostile = testpictures::hostileJpeg2000();
    // The three that cost most before they were refused from their headers.
    for (int i : {3, 4, 5})
        cases.append({QStringLiteral("JPEG 2000 of %1 bytes, %2").arg(hostile[i].bytes.size()).arg(QLatin1String(hostile[i].name)),
                      QStringLiteral("h%1.j2k").arg(i), hostile[i].bytes});
    cases.append({QStringLiteral("JPEG of 10000 x 10000 pixels"), QStringLiteral("big.jpg"),
                  testpictures::gradientJpeg(10000, 10000)});

    QDir().mkpath(ctrl.LocalIMG + QStringLiteral("2024-05"));
    bool ok = true;
    for (int i = 0; i < cases.size(); ++i) {
        QFile f(ctrl.LocalIMG + QStringLiteral("2024-05/") + cases[i].file);
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(cases[i].bytes) == cases[i].bytes.size();
        ok = ok && sql.FDConn.execute(QStringLiteral("insert into media_infor (id,series_id,acqu_num,media_type,file_path,"
                                                     "lossy_comp,comp_method,print_selected) values (?,'SE1',?,'P',?,1,'JPEG',0)"),
                                      {QStringLiteral("M%1").arg(i), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                       QStringLiteral("2024-05\\") + cases[i].file});
    }
    QStringList labels;
    for (const Case &c : cases)
        labels << c.label;
    cases.clear(); // the bytes are on disk; the figures should not count them
    if (!ok) {
        std::fprintf(stderr, "the pictures were not stored: %s\n", qPrintable(sql.FDConn.lastError()));
        return 4;
    }
    sql.LoadMedia(QStringLiteral("SE1"));
    int failed = 0;
    for (int i = 0; i < labels.size(); ++i) {
        TfrmImgView view(ctrl, sql);
        if (!sql.FDQryMedia.moveTo(i))
            return 5;
        if (!resetPeak()) {
            std::fprintf(stderr, "the peak memory cannot be reset here\n");
            return 6;
        }
        const double t0 = bench::monotonicMs();
        QString why;
        const TfrmImgView::TLoad result = view.LoadCurrent(&why);
        const double ms = bench::monotonicMs() - t0;
        const bool shown = result == TfrmImgView::TLoad::Ok;
        const bool expected = i == labels.size() - 1; // the JPEG; the others are refused
        if (shown != expected) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(labels[i]), shown ? "shown, not refused" : qPrintable(why));
            ++failed;
        }
        const QByteArray what = (QStringLiteral("viewer opens ") + labels[i] + (shown ? QString() : QStringLiteral(" (refused)"))).toUtf8();
        bench::figure((what + ", peak memory").constData(), bench::statusKb("VmHWM:") / 1024.0, "MB", "<", 300);
        bench::figure((what + ", time").constData(), ms, "ms", "<", 1000);
    }
    // Zoomed to 1:1 in the far corner of the JPEG: the part in sight is read again at full size
    // (every row above it is decoded on the way).
    QFile big(ctrl.LocalIMG + QStringLiteral("2024-05/big.jpg"));
    if (!big.open(QIODevice::ReadOnly))
        return 7;
    const QByteArray bytes = big.readAll();
    resetPeak();
    const double t0 = bench::monotonicMs();
    const QRect corner(10000 - 1366, 10000 - 768, 1366, 768);
    const QImage part = platform::imaging::decodeRegion(bytes, corner, corner.size());
    const double ms = bench::monotonicMs() - t0;
    if (part.size() != corner.size()) {
        std::fprintf(stderr, "the corner was not read: %dx%d\n", part.width(), part.height());
        ++failed;
    }
    bench::figure("viewer at 1:1, far corner of the 10000 x 10000 JPEG, peak memory", bench::statusKb("VmHWM:") / 1024.0, "MB", "<", 300);
    bench::figure("viewer at 1:1, far corner of the 10000 x 10000 JPEG, time", ms, "ms", "<", 1000);

    // A PNG at the size limit: read a row at a time and averaged down as it comes.
    const QByteArray png = testpictures::blackPng(10000, 10000);
    resetPeak();
    const double p0 = bench::monotonicMs();
    QSize full;
    const QImage shownPng = platform::imaging::decodeToShow(png, QSize(1366, 768), &full);
    const double pngMs = bench::monotonicMs() - p0;
    if (full != QSize(10000, 10000) || shownPng.isNull())
        ++failed;
    bench::figure("viewer opens PNG of 10000 x 10000 pixels, peak memory", bench::statusKb("VmHWM:") / 1024.0, "MB", "<", 300);
    bench::figure("viewer opens PNG of 10000 x 10000 pixels, time", pngMs, "ms", "<", 1000);
    return failed ? 1 : 0;
}
