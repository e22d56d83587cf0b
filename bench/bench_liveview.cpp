// The live video of the capture column and a capture from it, with the test source at 1920x1080
// and 30 frames per second:
//   the program's processor time while the column shows the video, against the bare GStreamer
//   pipeline that makes the same frames for a sink that discards them: the two in turn, several
//   rounds in the same run, and the ratio of their medians (a single pair wanders with the
//   machine);
//   from the capture key to the media row stored and its thumbnail in the list (JPEG), and the
//   frames the view skipped meanwhile.

#include "benchstation.h"
#include "capture/ucap_panel.h"
#include "db/udmlstsrc.h"
#include "platform/capture/videocapture.h"
#include "platform/capture/videoview.h"
#include "platform/widgets/thumbnaillist.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <gst/gst.h>
#include <sys/resource.h>

namespace {

using bench::monotonicMs;

// Processor time of this process (all threads), in milliseconds.
double cpuMs()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs the event loop (sleeping while it has nothing to do) for ms milliseconds; the processor
// time used meanwhile.
double cpuWhile(double ms)
{
    const double c0 = cpuMs();
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
    return cpuMs() - c0;
}

double barePipelineCpu(double ms)
{
    GstElement *p = gst_parse_launch("videotestsrc is-live=true ! video/x-raw,format=BGRx,width=1920,height=1080,"
                                     "framerate=30/1 ! fakesink sync=false",
                                     nullptr);
    gst_element_set_state(p, GST_STATE_PLAYING);
    cpuWhile(1000); // settle
    const double cpu = cpuWhile(ms);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return cpu;
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station station(argc, argv);
    if (!station.ok())
        return station.exitCode;
    TDMCTRL &ctrl = station.ctrl;
    TDMSQL &sql = station.sql();
    platform::capture::initGStreamer();
    ctrl.VideoTestSource = true;
    platform::capture::VideoCapture::setTestSourceEnabled(true);
    ctrl.VideoSource = quint8(platform::capture::VideoCapture::videoInputs().size() - 1);
    ctrl.VideoWidth = 1920;
    ctrl.VideoHeight = 1080;
    ctrl.VideoFormat = QStringLiteral("BGRx");
    ctrl.PicFormat = 0;

    // One study with its series and its (empty) image list, as the study report window has it.
    sql.FDConn.execute(QStringLiteral("insert into patient_infor (id, name, sex, deleted) values ('P','Bench','1',0)"));
    sql.FDConn.execute(QStringLiteral("insert into visit_infor (id, patient_id) values ('V','P')"));
    sql.FDConn.execute(QStringLiteral("insert into study_infor (id, patient_id, visit_id, study_num, deleted) "
                                      "values ('S','P','V','1',0)"));
    sql.FDConn.execute(QStringLiteral("insert into series_infor (id, study_id, series_num) values ('SE','S','01')"));
    QString num;
    sql.InitStudyReport(num, QStringLiteral("S"), QStringLiteral("P"));
    sql.LoadMedia(QStringLiteral("SE"));
    TDMList lists(sql);
    DMList = &lists;

    const double seconds = bench::pick(4, 10);
    const int rounds = bench::pick(5, 7);

    QWidget window;
    auto *panel = new TfraCapPanel(ctrl, sql, &lists, &window);
    window.resize(360, 760);
    window.show();
    auto *connectButton = panel->findChild<QPushButton *>(QStringLiteral("sBBtnConn"));
    std::vector<double> bare, ours, shownRates;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(barePipelineCpu(seconds * 1000) / seconds / 10.0);
        connectButton->click();
        if (!panel->capture()->isRunning()) {
            std::fprintf(stderr, "the test source did not start: %s\n", qPrintable(panel->capture()->lastError()));
            return 4;
        }
        cpuWhile(1000);
        const quint64 shown0 = panel->view()->framesShown();
        ours.push_back(cpuWhile(seconds * 1000) / seconds / 10.0);
        shownRates.push_back((panel->view()->framesShown() - shown0) / seconds);
        if (round + 1 < rounds)
            connectButton->click(); // off for the next bare round
    }
    const double bareMedian = bench::median(bare), oursMedian = bench::median(ours);
    bench::info("1080p30 bare pipeline to a discarding sink: processor (median of rounds)", bareMedian, "% of a core");
    bench::info("1080p30 in the capture column's view: processor (median of rounds)", oursMedian, "% of a core");
    std::vector<double> pairs;
    for (int i = 0; i < rounds; ++i)
        pairs.push_back(ours[i] / bare[i]);
    std::sort(pairs.begin(), pairs.end());
    std::printf("rounds: %d of each, ratio round by round from %.2f to %.2f\n", rounds, pairs.front(), pairs.back());
    bench::info("frames shown per second (median)", bench::median(shownRates), "fps");
    bench::figure("live view 1080p30 vs bare pipeline, processor time (ratio of medians)", oursMedian / bareMedian, "ratio",
                  "<=", 1.3, 2);

    // Capture key to row and thumbnail; the view must not skip a frame meanwhile.
    auto *capture = panel->findChild<QPushButton *>(QStringLiteral("sBBtnCap"));
    std::vector<double> ms;
    quint64 skipped = 0;
    const int captures = bench::pick(10, 30);
    for (int i = 0; i < captures; ++i) {
        cpuWhile(200);
        const quint64 skipped0 = panel->view()->framesSkipped();
        const int rows = panel->mediaList()->count();
        const double t0 = monotonicMs();
        capture->click();
        while (!(panel->mediaList()->count() > rows && !panel->mediaList()->item(rows).thumbnail.isNull())) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (monotonicMs() - t0 > 10000) {
                std::fprintf(stderr, "capture %d was not stored\n", i);
                return 5;
            }
        }
        ms.push_back(monotonicMs() - t0);
        cpuWhile(100); // the frames that came while it was stored get shown
        skipped += panel->view()->framesSkipped() - skipped0;
    }
    // The same time without captures: what the machine's load alone costs the view.
    const quint64 idle0 = panel->view()->framesSkipped();
    cpuWhile(captures * (bench::median(ms) + 300));
    bench::info("frames the live view skipped in as long without captures", double(panel->view()->framesSkipped() - idle0),
                "frames", 0);
    bench::figure("capture key to row and thumbnail, 1080p jpeg (median)", bench::median(ms), "ms", "<", 150, 0);
    bench::figure("frames the live view skipped during the captures", double(skipped), "frames", "<=", 0, 0);
    DMList = nullptr;
    return 0;
}
