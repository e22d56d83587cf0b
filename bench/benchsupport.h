#pragma once
// Small helpers the benchmarks share: a private machine with one data drive, and the clock.

#include "platform/os/system.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace bench {

inline double monotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

using platform::os::copyFolder;

// scripts/bench.sh --full sets LUMORA_BENCH_FULL: the sizes the targets are stated for. Without
// it a quicker size is used where the full one takes long; figures then name their size.
// A figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in KiB; -1 when absent.
inline long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

inline bool fullSize() { return qEnvironmentVariableIntValue("LUMORA_BENCH_FULL") != 0; }
inline int pick(int quick, int full) { return fullSize() ? full : quick; }

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One figure beside its target and the verdict, e.g.
//   "post 1,000 rows, dataset vs bare sqlite3: ratio 1.03 (target <= 1.5) ok"
// op is "<", "<=", ">" or ">=". Gives true when the target is met.
inline bool figure(const char *what, double value, const char *unit, const char *op, double target,
                   int decimals = 1)
{
    bool met = false;
    if (!std::strcmp(op, "<"))
        met = value < target;
    else if (!std::strcmp(op, "<="))
        met = value <= target;
    else if (!std::strcmp(op, ">"))
        met = value > target;
    else if (!std::strcmp(op, ">="))
        met = value >= target;
    const bool ratio = !std::strcmp(unit, "ratio");
    if (ratio)
        std::printf("%s: ratio %.*f (target %s %g) %s\n", what, decimals, value, op, target, met ? "ok" : "MISS");
    else
        std::printf("%s: %.*f %s (target %s %g %s) %s\n", what, decimals, value, unit, op, target, unit,
                    met ? "ok" : "MISS");
    std::fflush(stdout);
    return met;
}

// A figure that has no target: shown for information only.
inline void info(const char *what, double value, const char *unit, int decimals = 1)
{
    std::printf("%s: %.*f %s\n", what, decimals, value, unit);
    std::fflush(stdout);
}

// One fixed data drive at the given folder (the system drive is elsewhere).
class OneDrive : public platform::os::DriveProvider
{
public:
    explicit OneDrive(QString root = QString()) : root(std::move(root)) {}
    QString root;
    QString systemDrive() const override { return QStringLiteral("/nonexistent"); }
    QList<platform::os::Drive> drives() const override
    {
        return {{root, platform::os::Drive::Type::Fixed, qint64(100) << 30}};
    }
};

} // namespace bench
