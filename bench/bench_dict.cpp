// Dictionaries on a database built from the shipped scripts:
//   importing a 50,000-line dictionary file (one transaction);
//   opening the dictionary window on the administrative-division tree (about 3,800 items);
//   reloading every lookup list.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "benchstation.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/udatadic.h"
#include "dict/udicimport.h"
#include "app/ustartup.h"
#include "platform/widgets/dialogservice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::monotonicMs;

} // namespace

int main(int argc, char **argv)
{
    // If the station cannot be set up, its exitCode is returned as it stands, so nothing is timed.
    bench::Station station(argc, argv);
    if (!station.ok())
        return station.exitCode;
    TDMCTRL &ctrl = station.ctrl;
    TDMSQL &sql = station.sql();
    {

        // 50,000 lines, quoted fields with commas among them, into a user list dictionary.
        QByteArray file("\xEF\xBB\xBF");
        // Both %1 markers take the same zero-padded value, so i = 7 gives code 00007, a quoted
        // name holding 00007 and a comma, and TM00007. The fourth field is ST only when i % 3 is 0
        // (i = 6) and empty otherwise (i = 7). Every line ends in CRLF.
        for (int i = 0; i < 50000; ++i)
            file += QStringLiteral("%1,\"条目 %1, 测试\",TM%1,%2\r\n").arg(i, 5, 10, QLatin1Char('0')).arg(i % 3 ? QString() : QStringLiteral("ST")).toUtf8();
        const QString path = station.path(QStringLiteral("dic.csv"));
        QFile f(path);
        // A short write counts as a failure too, and ends the run with 4.
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            return 4;
        f.close();
        // Adds the BENCH dictionary type that the import below targets; the insert's result is not
        // checked.
        sql.FDConn.execute(QStringLiteral("insert into dic_type (id,dic_code,dic_name,dic_sys,dic_sys_name,dic_struct,hide) "
                                          "values ('BENCH','99','bench',0,'bench',0,0)"));
        // The timing covers parsing the file and the import, but not building or writing it.
        const double t0 = monotonicMs();
        const TDicImportFile rows = ReadDicImportFile(path);
        const TDMSQL::TDicImportResult r = sql.ImportDicData({QStringLiteral("BENCH"), QString(), 1, false}, rows.rows, true);
        const double importMs = monotonicMs() - t0;
        // Anything other than success with exactly 50,000 rows ends the run with 5, so a partial
        // import never yields a figure.
        if (!r.ok || r.rows != 50000) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(r.error));
            return 5;
        }
        bench::figure("import of a 50,000-line dictionary file, one transaction", importMs, "ms", "<", 3000);

        // The window opened and brought to the division tree, painted.
        const double openMs = bench::medianOf(5, [&] {
            Tfrmdatadic w(ctrl, sql);
            sql.FDQryddt.locate(QStringLiteral("dic_sys_name"), QStringLiteral("admin_div"));
            w.show();
            QApplication::processEvents();
        });
        bench::figure("dictionary window opened on the division tree", openMs, "ms", "<", 300);

        // One list object serves all 21 samples, so every sample after the first reloads lists
        // that are already filled.
        TDMList lists(sql);
        const double listMs = bench::medianOf(21, [&] {
            lists.LoadPatientCbb();
            lists.LoadPatientVisitCbb();
            lists.LoadStudyReportCbb(ctrl.WSID);
            // Div2 is loaded for the default Div1 when one is set, otherwise for row 0 of
            // FDQryDiv1, which must therefore hold rows by now.
            lists.LoadAdminDiv2(lists.CbbDefaultItem.Div1.isEmpty() ? lists.FDQryDiv1.valueAt(0, 0).toString()
                                                                    : lists.CbbDefaultItem.Div1);
            // Reads row 0 of the Div2 query just reloaded, so Div2 has to load before Div3.
            lists.LoadAdminDiv3(lists.FDQryDiv2.valueAt(0, 0).toString());
            lists.LoadBodyParts(ctrl.WSTYPEID);
        });
        // Checked once, after timing: the sex list must be active, there must be exactly 34
        // first-level divisions and a non-empty third level, or the run ends with 6.
        if (!lists.FDQrySex.isActive() || lists.FDQryDiv1.rowCount() != 34 || lists.FDQryDiv3.isEmpty()) {
            std::fprintf(stderr, "lists did not load\n");
            return 6;
        }
        bench::figure("reload of every lookup list", listMs, "ms", "<", 50);
    }
    return 0;
}
