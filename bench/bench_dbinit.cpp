// Database start: a new installation (schema and every seed script on a new encrypted file) and
// the opening of an up-to-date database, each to a ready connection; medians of 7 runs.

#include "benchsupport.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/os/system.h"
#include "platform/widgets/dialogservice.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::copyFolder;
using bench::OneDrive;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    TLog log;
    Log = &log;
    QApplication app(argc, argv);
    std::vector<double> fresh, reopen;
    for (int i = 0; i < 7; ++i) {
        QTemporaryDir dir;
        qputenv("LUMORA_CONFIG_ROOT", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        QDir().mkpath(dir.path() + QStringLiteral("/config/Lumora"));
        copyFolder(QStringLiteral(LUMORA_SOURCE_DIR "/resources/db"), dir.path() + QStringLiteral("/config/Lumora/db"));
        OneDrive drive;
        drive.root = dir.path() + QStringLiteral("/volume");
        QDir().mkpath(drive.root);
        platform::ScriptedDialogService dialogs;
        TDMCTRL ctrl(TDMCTRL::Options{QStringLiteral(LUMORA_BIN_DIR), &dialogs, &drive, false});
        DMCTRL = &ctrl;
        ctrl.DataModuleCreate();
        for (int pass = 0; pass < 2; ++pass) {
            QElapsedTimer t;
            t.start();
            TDMSQL sql;
            DMSQL = &sql;
            sql.DataModuleCreate();
            const double ms = t.nsecsElapsed() / 1e6;
            if (!sql.DBReady) {
                std::fprintf(stderr, "database start failed\n");
                return 1;
            }
            (pass == 0 ? fresh : reopen).push_back(ms);
            DMSQL = nullptr;
        }
        DMCTRL = nullptr;
    }
    std::printf("new installation (schema + all seed scripts, encrypted): median %.0f ms (target < 2000)\n", median(fresh));
    std::printf("open an up-to-date database to a ready connection: median %.1f ms (target < 100)\n", median(reopen));
    Log = nullptr;
    return 0;
}
