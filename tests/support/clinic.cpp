/*
 * Fills a test database with clinic rows and wraps a freshly opened database for list tests.
 * ClinicData::study numbers each new patient, visit and study from its counter and writes them
 * through the given connection, optionally with a series and image rows. ListsDb opens its
 * fixture, logs in the administrator and installs its own lookup lists as the global DMList until
 * it is destroyed.
 */
#include "support/clinic.h"

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"

QString ClinicData::study(const QString &date, const QVariant &negative, int deleted, bool series, int images)
{
    // Pre-increment, so the first study gets 1 and its ids are P1, V1, S1 and SE1.
    const QString k = QString::number(++n);
    const QString p = QStringLiteral("P") + k, v = QStringLiteral("V") + k, s = QStringLiteral("S") + k;
    sql.FDConn.execute(QStringLiteral("insert into patient_infor (id, name, sex, deleted) values (?,?,'1',0)"),
                       {p, QStringLiteral("患者'") + k});
    sql.FDConn.execute(QStringLiteral("insert into visit_infor (id, patient_id, age) values (?,?,40)"), {v, p});
    sql.FDConn.execute(QStringLiteral("insert into study_infor (id, patient_id, visit_id, study_num, study_date, "
                                      "negative, deleted) values (?,?,?,?,?,?,?)"),
                       {s, p, v, QStringLiteral("N") + k, date, negative, deleted});
    if (series) {
        sql.FDConn.execute(QStringLiteral("insert into series_infor (id, study_id, series_num) values (?,?,'01')"),
                           {QStringLiteral("SE") + k, s});
        for (int i = 0; i < images; ++i)
            sql.FDConn.execute(QStringLiteral("insert into media_infor (id, series_id) values (?,?)"),
                               {QStringLiteral("M%1_%2").arg(k).arg(i), QStringLiteral("SE") + k});
    }
    return s;
}

ListsDb::ListsDb()
{
    ok = db.open();
    if (!ok)
        return;
    db.ctrl->UserID = seed::AdminId;
    lists = std::make_unique<TDMList>(*db.sql);
    DMList = lists.get();
}

ListsDb::~ListsDb()
{
    // The global is cleared only while it still points at this object's lists, so lists installed
    // since by other code stay in place.
    if (DMList && DMList == lists.get())
        DMList = nullptr;
}

const TLang &ListsDb::lang() { return db.ctrl->Lang; }

QVariant ListsDb::scalar(const QString &s, const QVariantList &params) { return db.sql->FDConn.scalar(s, params); }

bool ListsDb::exec(const QString &s, const QVariantList &params) { return db.sql->FDConn.execute(s, params); }
