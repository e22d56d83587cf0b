#pragma once
// Small helpers the benchmarks share: a private machine with one data drive, and the clock.

#include "platform/os/system.h"

#include <ctime>

namespace bench {

inline double monotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

using platform::os::copyFolder;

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
