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

QList<QPair<QString, QString>> TDMSQL::MastersWithoutCopy(const QString &WSID, const QStringList &MasterIDs)
{
    QList<QPair<QString, QString>> out;
    bool ok = false;
    const int copies = FDConn.scalar(QStringLiteral("select count(*) from print_fmt where template=0 and machine_id=?"),
                                     {WSID}, &ok)
                           .toInt();
    if (!ok || copies == 0)
        return out;
    for (const QString &id : MasterIDs) {
        const QVariant name = FDConn.scalar(
            QStringLiteral("select m.name from print_fmt m where m.id=? and m.template=1 and not exists "
                           "(select 1 from print_fmt c where c.template=0 and c.machine_id=? and c.temp_id=m.id)"),
            {id, WSID}, &ok);
        if (ok && name.isValid())
            out.append({id, name.toString()});
    }
    return out;
}

bool TDMSQL::AddRptPrintFmtCopies(const QString &WSID, const QStringList &MasterIDs)
{
    platform::data::Transaction tx(FDConn);
    if (!tx.isActive())
        return false;
    for (const QString &id : MasterIDs) {
        if (!FDConn.execute(QStringLiteral("insert into print_fmt (id,code,name,template,machine_id,temp_id,format,"
                                           "is_default,pic_amt,picture) select ?,code,name,0,?,id,format,0,pic_amt,"
                                           "picture from print_fmt where id=? and template=1"),
                            {TDMCTRL::GenGUID(), WSID, id}) ||
            FDConn.changes() != 1) {
            Log->Error(QStringLiteral("Report format copy not stored: ") + FDConn.lastError());
            return false;
        }
    }
    if (!tx.commit()) {
        Log->Error(QStringLiteral("Report format copy not stored: ") + FDConn.lastError());
        return false;
    }
    Log->InfoFmt(QStringLiteral("Report format copies added: %d"), {int(MasterIDs.size())});
    return true;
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
    // A workstation's first copy is its default layout: new studies start with it.
    const bool firstCopies = copies.isEmpty();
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
        copies.setValue(QStringLiteral("is_default"), firstCopies && made == 0 ? 1 : 0);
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
