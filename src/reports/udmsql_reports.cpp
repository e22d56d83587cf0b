// The report templates of the database module: this workstation's copies of the masters.
#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"

using platform::data::Dataset;

bool TDMSQL::LoadRptPrintFmtList(const QString &WSID)
{
    ExeFDQry(FDQryRptFmt, QStringLiteral("select * from print_fmt where template=0 and machine_id=:machine_id order by code"),
             {{QStringLiteral("machine_id"), WSID}}, true);
    return FDQryRptFmt.isActive() && !FDQryRptFmt.isEmpty();
}

int TDMSQL::GenRptPrintFmtList(const QString &WSID)
{
    Dataset masters(&FDConn);
    masters.setSql(QStringLiteral("select * from print_fmt where template=1 order by code"));
    if (!masters.open() || masters.isEmpty())
        return 0;
    Dataset copies(&FDConn);
    copies.setSql(QStringLiteral("select * from print_fmt where template=0 and machine_id=:machine_id"));
    copies.setParam(QStringLiteral("machine_id"), WSID);
    if (!copies.open())
        return -1;
    if (copies.rowCount() == masters.rowCount())
        return 0;
    const bool ownsTransaction = !FDConn.inTransaction();
    if (ownsTransaction && !FDConn.beginTransaction())
        return -1;
    int made = 0;
    for (bool more = masters.first(); more; more = masters.next()) {
        const QString masterId = masters.asString(QStringLiteral("id"));
        if (copies.find({QStringLiteral("temp_id")}, {masterId}) >= 0)
            continue;
        copies.append();
        copies.setValue(QStringLiteral("id"), TDMCTRL::GenGUID());
        copies.setValue(QStringLiteral("temp_id"), masterId);
        copies.setValue(QStringLiteral("machine_id"), WSID);
        for (const char *field : {"code", "name", "format", "picture", "pic_amt"})
            copies.setValue(QLatin1String(field), masters.value(QLatin1String(field)));
        copies.setValue(QStringLiteral("template"), 0);
        copies.setValue(QStringLiteral("is_default"), 0);
        if (!copies.post()) {
            Log->Error(QStringLiteral("Report format copy not stored: ") + copies.lastError());
            copies.cancel();
            if (ownsTransaction)
                FDConn.rollback();
            return -1;
        }
        ++made;
    }
    if (ownsTransaction && !FDConn.commit()) {
        FDConn.rollback();
        return -1;
    }
    Log->InfoFmt(QStringLiteral("Report formats copied for this workstation: %d"), {made});
    return made;
}

void TDMSQL::LoadPrtFmt() { OpenFDQry(FDQryPrtFmt); }

void TDMSQL::LoadTabFmt() { OpenFDQry(FDQryTabFmt); }
