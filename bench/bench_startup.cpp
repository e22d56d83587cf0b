// Start-up: from process start to the progress window shown, offscreen, median of 10 runs.
// The parent starts this program again as a child; the child goes through the real start-up
// steps and prints the monotonic clock when the progress window is on screen.

#include "benchsupport.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/uprogress.h"
#include "app/ustartup.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using bench::monotonicMs;

int main(int argc, char *argv[])
{
    // The child branch runs when the parent starts this program with "--child" and the environment
    // set below. It goes through the real start-up, and exit code 2 tells the parent that start-up
    // failed or the progress window is not visible.
    if (argc > 1 && QByteArray(argv[1]) == "--child") {
        TLog log;
        // Log and DMCTRL are globals pointed at these stack objects. They are cleared before
        // returning so that they never point at destroyed objects.
        Log = &log;
        QApplication app(argc, argv);
        ApplyAppLook(app);
        TDMCTRL ctrl(TDMCTRL::Options{QStringLiteral(LUMORA_BIN_DIR), nullptr, nullptr, true});
        DMCTRL = &ctrl;
        if (!ctrl.DataModuleCreate() || !ctrl.ProgressWindow()->isVisible())
            return 2;
        // The parent subtracts its own clock reading, taken just before starting the child, so the
        // figure includes process creation.
        std::printf("%.3f\n", monotonicMs());
        DMCTRL = nullptr;
        Log = nullptr;
        return 0;
    }

    std::vector<double> times;
    for (int i = 0, runs = bench::pick(5, 10); i < runs; ++i) {
        // Each run gets a fresh temporary tree with empty config and volume folders, so no run
        // starts from state left by an earlier one. The tree is removed when the iteration ends.
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/config"));
        QDir().mkpath(dir.path() + QStringLiteral("/volume"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window become visible without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LUMORA_CONFIG_ROOT"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("LUMORA_DATA_VOLUME"), dir.path() + QStringLiteral("/volume"));
        child.setProcessEnvironment(env);
        const double start = monotonicMs();
        child.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--child")});
        child.waitForFinished(30000);
        const double shown = child.readAllStandardOutput().trimmed().toDouble();
        if (child.exitCode() != 0 || shown <= 0) {
            std::fprintf(stderr, "child failed: %s\n", child.readAllStandardError().constData());
            return 1;
        }
        // For example, a start of 1000.0 and a printed 1240.5 give 240.5 ms.
        times.push_back(shown - start);
    }
    // Sorting makes front and back the min and max. With 10 runs, index 5 is the upper of the two
    // middle values, not their average.
    std::sort(times.begin(), times.end());
    std::printf("process start to progress window shown: min %.1f ms, max %.1f ms over %zu runs\n", times.front(),
                times.back(), times.size());
    bench::figure("process start to progress window shown (median)", times[times.size() / 2], "ms", "<", 300);
    return 0;
}
