// User accounts and settings on a database built from the shipped scripts:
//   opening the user manager on 10,000 accounts (list loaded, window shown and painted);
//   creating and filling each page of the settings window (system, workstation, input).

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/ustartup.h"
#include "benchstation.h"
#include "db/udmsql.h"
#include "platform/widgets/dialogservice.h"
#include "users/usys_set_input.h"
#include "users/usys_set_sys.h"
#include "users/usys_set_ws.h"
#include "users/uuserman.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using bench::monotonicMs;

// Creates a page, fills it from the database and paints it once.
template <typename Page> double pageMs(TDMCTRL &ctrl, TDMSQL &sql)
{
    return bench::medianOf(11, [&] {
        Page page(ctrl, sql);
        page.resize(440, 480);
        page.show();
        QApplication::processEvents();
    });
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station station(argc, argv);
    if (!station.ok())
        return station.exitCode;
    TDMCTRL &ctrl = station.ctrl;
    TDMSQL &sql = station.sql();
    {

        // 10,000 accounts with Chinese names, a tenth of them disabled.
        sql.FDConn.beginTransaction();
        for (int i = 0; i < 10000; ++i)
            sql.FDConn.execute(QStringLiteral("insert into user_list (id,code,logon_name,first_name,last_name,display_name,"
                                              "duty,password,system,disabled,create_date) values (?,?,?,?,?,?,?,?,0,?,?)"),
                               {TDMCTRL::GenGUID(), QStringLiteral("U%1").arg(i, 5, 10, QLatin1Char('0')),
                                QStringLiteral("user%1").arg(i), QStringLiteral("张"), QStringLiteral("三%1").arg(i),
                                QStringLiteral("张三%1").arg(i), QStringLiteral("主治医师"), QString(), i % 10 == 0 ? 1 : 0,
                                QStringLiteral("2024-05-06 07:08:09")});
        if (!sql.FDConn.commit())
            return 4;

        const double openMs = bench::medianOf(5, [&] {
            TfrmUserMan w(ctrl, sql);
            w.show();
            QApplication::processEvents();
        });
        if (sql.FDQryUser.rowCount() != 10001) {
            std::fprintf(stderr, "the user list holds %d rows\n", sql.FDQryUser.rowCount());
            return 5;
        }
        bench::figure("user manager opened on 10,000 users", openMs, "ms", "<", 200);
        bench::figure("settings page created and filled: system", pageMs<TfraSysSetSys>(ctrl, sql), "ms", "<", 100);
        bench::figure("settings page created and filled: workstation", pageMs<TfraSysSetWS>(ctrl, sql), "ms", "<", 100);
        bench::figure("settings page created and filled: input", pageMs<TfraSysSetInput>(ctrl, sql), "ms", "<", 100);
    }
    return 0;
}
