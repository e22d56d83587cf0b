// Database start: a new installation (schema and every seed script on a new encrypted file) and
// the opening of an up-to-date database, each to a ready connection; medians of 7 runs (quick: 3).

#include "benchsupport.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/ustartup.h"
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

using bench::median;

} // namespace

int main(int argc, char *argv[])
{
    // Log points at a stack object of main. It is set before anything is created and cleared
    // before main returns.
    TLog log;
    Log = &log;
    QApplication app(argc, argv);
    std::vector<double> fresh, reopen;
    // Each run builds everything in a new temporary directory, so pass 0 always starts without a
    // database.
    for (int i = 0, runs = bench::pick(3, 7); i < runs; ++i) {
        QTemporaryDir dir;
        // The config root is redirected into the temporary directory, and the shipped resources/db
        // is copied under it before the controller is created.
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
        // Both passes share ctrl and the same files. Pass 0 creates the database, and pass 1 opens
        // the one pass 0 left, which goes in reopen.
        for (int pass = 0; pass < 2; ++pass) {
            QElapsedTimer t;
            t.start();
            // The timer covers both the construction of TDMSQL and DataModuleCreate.
            TDMSQL sql(DatabaseConfig(ctrl));
            DMSQL = &sql;
            sql.DataModuleCreate();
            const double ms = t.nsecsElapsed() / 1e6;
            if (!sql.DBReady) {
                std::fprintf(stderr, "database start failed\n");
                return 1;
            }
            (pass == 0 ? fresh : reopen).push_back(ms);
            // DMSQL is cleared before sql is destroyed at the end of the pass.
            DMSQL = nullptr;
        }
        DMCTRL = nullptr;
    }
    bench::figure("new installation, schema and all seed scripts, encrypted (median)", median(fresh), "ms", "<", 2000, 0);
    bench::figure("open an up-to-date database to a ready connection (median)", median(reopen), "ms", "<", 100);
    Log = nullptr;
    return 0;
}
