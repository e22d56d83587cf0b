// Patients, their visits and health-status rows: the rules of the three datasets, the month list,
// the patient search and the loads of a patient's visits and status rows.

#include "db/udmsql.h"
#include "db/ulikepattern.h"
#include "db/utrigrams.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "platform/widgets/dialogservice.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

using platform::data::Dataset;

namespace {

const QString kId = QStringLiteral("id");
const QString kPatientId = QStringLiteral("patient_id");
// The "sex" dictionary type of the seed data: a patient whose sex has no item in it is not found.
const char *const kSexTypeId = "1FAF8E49-07D0-4E42-A532-8DB4CB5D1BB5";

// Bound through the :patient_id name with the current patient's id.
const char *const kStatusSql = "SELECT *\nFROM patient_status\nWHERE patient_id=:patient_id";

// Every patient not retired, with the first two characters of the sex item's text and the full
// address.
const char *const kQuerySql =
    "select pi.id,pi.[name],substr(dd.[data_value],1,2) sex,pi.[birth],pi.[phone_numer], pi.[id_number],"
    "pi.[insurance_id],ifnull((select adds1.[data_value] from dic_data adds1 where pi.[admin_div_1]=adds1.[id]),'') || "
    "ifnull((select adds2.[data_value] from dic_data adds2 where pi.[admin_div_2]=adds2.[id]),'') || "
    "ifnull((select adds3.[data_value] from dic_data adds3 where pi.[admin_div_3]=adds3.[id]),'') || "
    "ifnull(pi.st_address,'') address from patient_infor pi left join dic_data dd on dd.[data_code]=pi.[sex] "
    "where dd.[type_id]='%1' and ifnull(pi.[retired],0)=0";

// Reads the CbbDefaultItem member picked by the pointer. It gives an empty text while DMList is
// not set, which setIfGiven then skips.
QString defaultOf(QString TDMList::TCbbDefaultItem::*member)
{
    return DMList ? DMList->CbbDefaultItem.*member : QString();
}

// An empty value leaves the field as it is, so a missing default never blanks a field.
void setIfGiven(Dataset &ds, const char *field, const QString &value)
{
    if (!value.isEmpty())
        ds.setValue(QString::fromLatin1(field), value);
}

// Empty while DMCTRL is not set, so stamps then carry an empty user.
QString currentUser() { return DMCTRL ? DMCTRL->UserID : QString(); }

// The required-field check of a store: shows the table's message with the field's label and
// refuses, or lets the store go on.
bool requiredFilled(TDMSQL &sql, Dataset &ds, const QString &table, QString TLang::*message)
{
    // Cleared first, so a refusal from an earlier store does not outlive a check that passes.
    sql.PostRefusal.clear();
    // CheckDataNull yields the label of an empty required field, or an empty text when all are
    // filled.
    const QString label = sql.CheckDataNull(ds, table);
    if (label.isEmpty())
        return true;
    // The table's message has "%s" replaced by the label. For example, "%s must be filled" with
    // "Name" gives "Name must be filled". Without DMCTRL the bare label is used and no warning is
    // shown.
    const QString text = DMCTRL ? QString(DMCTRL->Lang.*message).replace(QStringLiteral("%s"), label) : label;
    sql.PostRefusal = text;
    // The refusal is kept both in PostRefusal and as the dataset's last error before the warning.
    ds.setLastError(text);
    if (DMCTRL)
        DMCTRL->Dialogs().warning(nullptr, DMCTRL->Lang.Win_msgbox_cap_info, text);
    return false;
}

// Creator and creation time of a new row, modifier and time of a changed one.
void stamp(Dataset &ds, bool creatorToo)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A new row gets creation fields and a changed row gets modification fields. creatorToo is
    // false where afterInsert already set create_u_id.
    if (ds.state() == Dataset::Insert) {
        if (creatorToo)
            ds.setValue(QStringLiteral("create_u_id"), currentUser());
        ds.setValue(QStringLiteral("create_date"), now);
    } else {
        ds.setValue(QStringLiteral("modify_u_id"), currentUser());
        ds.setValue(QStringLiteral("modify_date"), now);
    }
}

} // namespace

TDMSQL::TPatientRules::TPatientRules(TDMSQL &sql)
{
    using D = TDMList::TCbbDefaultItem;
    // A new patient gets a fresh GUID and every configured default, then the creator and
    // deleted=0.
    sql.FDQryPatient.setAfterInsert([](Dataset &ds) {
        ds.setValue(kId, TDMCTRL::GenGUID());
        setIfGiven(ds, "sex", defaultOf(&D::Sex));
        setIfGiven(ds, "id_type_id", defaultOf(&D::IDType));
        setIfGiven(ds, "ins_type", defaultOf(&D::InsType));
        setIfGiven(ds, "contry_id", defaultOf(&D::Contry));
        setIfGiven(ds, "admin_div_1", defaultOf(&D::Div1));
        setIfGiven(ds, "occ_id", defaultOf(&D::Occ));
        setIfGiven(ds, "nation", defaultOf(&D::Nation));
        setIfGiven(ds, "religious_id", defaultOf(&D::Relig));
        setIfGiven(ds, "special_group", defaultOf(&D::Special));
        ds.setValue(QStringLiteral("create_u_id"), currentUser());
        ds.setValue(QStringLiteral("deleted"), 0);
    });
    // Returning false refuses the post; the stamp is written only after the required fields pass.
    sql.FDQryPatient.setBeforePost([&sql](Dataset &ds) {
        if (!requiredFilled(sql, ds, QStringLiteral("patient_infor"), &TLang::Msg_patientinfo_not_save))
            return false;
        stamp(ds, false);
        return true;
    });

    sql.FDQryVisit.setAfterInsert([&sql](Dataset &ds) {
        ds.setValue(kId, TDMCTRL::GenGUID());
        // The visit is tied to the current patient row. With the patient list closed, patient_id
        // stays null.
        ds.setValue(kPatientId, sql.FDQryPatient.isActive() ? sql.FDQryPatient.value(kId) : QVariant());
        setIfGiven(ds, "age_type", defaultOf(&D::AgeType));
        setIfGiven(ds, "route", defaultOf(&D::Route));
        // The pregnancy default is applied only when the current patient's sex code is "2".
        if (sql.FDQryPatient.isActive() && sql.FDQryPatient.asString(QStringLiteral("sex")) == QLatin1String("2"))
            setIfGiven(ds, "pregnancy", defaultOf(&D::Pregnancy));
        ds.setValue(QStringLiteral("deleted"), 0);
    });
    sql.FDQryVisit.setBeforePost([&sql](Dataset &ds) {
        if (!requiredFilled(sql, ds, QStringLiteral("visit_infor"), &TLang::Msg_visitinfo_not_save))
            return false;
        // c_age is recomputed on every store from age and age_type. An unknown result leaves the
        // stored c_age as it was.
        const QVariant cAge = ComputeCAge(ds.value(QStringLiteral("age")), ds.value(QStringLiteral("age_type")));
        if (cAge.isValid())
            ds.setValue(QStringLiteral("c_age"), cAge);
        // True here because visit afterInsert sets no creator.
        stamp(ds, true);
        return true;
    });

    sql.FDQryPStatus.setAfterInsert([&sql](Dataset &ds) {
        ds.setValue(kId, TDMCTRL::GenGUID());
        ds.setValue(kPatientId, sql.FDQryPatient.isActive() ? sql.FDQryPatient.value(kId) : QVariant());
        ds.setValue(QStringLiteral("begin_smoke"), 1900);
        ds.setValue(QStringLiteral("create_u_id"), currentUser());
        ds.setValue(QStringLiteral("create_date"), QDateTime::currentDateTime());
    });
    // Status rows get the same required check and modifier stamp as patients.
    sql.FDQryPStatus.setBeforePost([&sql](Dataset &ds) {
        if (!requiredFilled(sql, ds, QStringLiteral("patient_status"), &TLang::Msg_patientstatus_not_save))
            return false;
        stamp(ds, false);
        return true;
    });
}

// The result is in years. Type 1 is taken as is, type 2 is divided by 12, and type 3 by 365; for
// example, age 18 of type 2 gives 1.5. The type is trimmed before toInt, so " 2" works. A
// non-numeric or other type gives an invalid value.
QVariant TDMSQL::ComputeCAge(const QVariant &age, const QVariant &ageType)
{
    // An age never given stays unknown rather than becoming 0 years.
    if (!age.isValid() || age.isNull() || age.toString().isEmpty())
        return QVariant();
    const double a = age.toDouble();
    switch (ageType.toString().trimmed().toInt()) {
    case 1:
        return a;
    case 2:
        return a / 12.0;
    case 3:
        return a / 365.0;
    default:
        return QVariant();
    }
}

// Slashes and dots become dashes first, so "2024/3/5" parses with yyyy-M-d and returns
// "2024-03-05". An 8-character text such as "20240305" tries yyyyMMdd. Text that no format parses
// comes back trimmed, with its separators already replaced.
QString TDMSQL::NormalizeDateText(const QString &text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return s;
    s.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    QDate d = QDate::fromString(s, QStringLiteral("yyyy-M-d"));
    if (!d.isValid() && s.size() == 8)
        d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
    if (!d.isValid()) {
        // The user's own short date form, when it names the century (a two-digit year is a guess).
        QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
        if (format.contains(QLatin1String("yyyy"))) {
            format.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
            d = QDate::fromString(s, format);
        }
    }
    // Empty input was returned at once, so only non-empty text gets here.
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : s;
}

void TDMSQL::LoadPatientInfo(const QString &BeginDate, const QString &EndDate)
{
    // The end bound gets " 23:59:59", so a range whose begin and end are the same day covers that
    // whole day. Rows are ordered by creation time.
    ExeFDQry(FDQryPatient,
             QStringLiteral("SELECT * FROM patient_infor WHERE create_date BETWEEN :begin_date AND :end_date "
                            "ORDER BY create_date"),
             {{QStringLiteral("begin_date"), NormalizeDateText(BeginDate) + QStringLiteral(" 00:00:00")},
              {QStringLiteral("end_date"), NormalizeDateText(EndDate) + QStringLiteral(" 23:59:59")}},
             true);
}

QString TDMSQL::QueryPatient(const QString &name, const QString &phone, const QString &card_id, const QString &ins_id,
                             const QString &address)
{
    // Rebuilt from the base query on each call, so conditions from an earlier search do not pile
    // up.
    strSQL = QString::fromLatin1(kQuerySql).arg(QLatin1String(kSexTypeId));
    QVariantMap params;
    // Each non-empty field adds an AND condition bound to containsPattern of its value, with
    // backslash as the LIKE escape. Empty fields add nothing.
    auto add = [&](const QString &value, const char *condition, const char *param) {
        if (value.isEmpty())
            return;
        strSQL += QString::fromLatin1(condition);
        params.insert(QString::fromLatin1(param), containsPattern(value));
    };
    // A fragment in the middle of a name can use no ordinary index: the rows holding its
    // three-character pieces are looked up (a shorter fragment reads the narrow name index through),
    // and only those rows are joined.
    if (!name.isEmpty())
        strSQL += QStringLiteral(" and pi.rowid in (%1)")
                      .arg(trigrams::rowsLike(FDConn, trigrams::PatientName, containsPattern(name), QLatin1Char('\\'),
                                              QStringLiteral("name"), params));
    add(phone, " and pi.phone_numer like :phone escape '\\'", "phone");
    add(card_id, " and pi.id_number like :card_id escape '\\'", "card_id");
    add(ins_id, " and pi.insurance_id like :ins_id escape '\\'", "ins_id");
    // address is the computed column of kQuerySql: the three administrative-division texts plus
    // the street address.
    add(address, " and address like :address escape '\\'", "address");
    ExeFDQry(FDQryPQuery, strSQL, params, true);
    // The row count as text, or "0" when the query did not open.
    return QString::number(FDQryPQuery.isActive() ? FDQryPQuery.rowCount() : 0);
}

bool TDMSQL::CheckPatientName(const QString &PName)
{
    // An exact-name count over every row, whatever its deleted or retired flags.
    ExeFDQry(FDQrytmpA, QStringLiteral("select count(*) from patient_infor where name=:name"),
             {{QStringLiteral("name"), PName}}, true);
    return FDQrytmpA.isActive() && FDQrytmpA.rowCount() > 0 && FDQrytmpA.value(0).toLongLong() > 0;
}

// Finds another live patient with the same exact name, the same sex (null read as empty) and the
// same date part of birth. ExceptID is excluded, so the row being edited never matches itself.
// Returns the first id, or an empty text.
QString TDMSQL::FindSamePatient(const QString &PName, const QString &Sex, const QDate &Birth, const QString &ExceptID)
{
    // Birth dates are stored as "yyyy-MM-dd", some with a time after them.
    ExeFDQry(FDQrytmpA,
             QStringLiteral("select id from patient_infor where name=:name and ifnull(sex,'')=:sex "
                            "and ifnull(substr(birth,1,10),'')=:birth and id<>:id and ifnull(deleted,0)=0 "
                            "and ifnull(retired,0)=0 limit 1"),
             {{QStringLiteral("name"), PName},
              {QStringLiteral("sex"), Sex},
              {QStringLiteral("birth"), Birth.isValid() ? Birth.toString(QStringLiteral("yyyy-MM-dd")) : QString()},
              {QStringLiteral("id"), ExceptID}},
             true);
    return FDQrytmpA.isActive() && FDQrytmpA.rowCount() > 0 ? FDQrytmpA.value(0).toString() : QString();
}

void TDMSQL::LoadMiliDefault()
{
    // Without a current row nothing is set. Only defaults that exist overwrite the rank and branch
    // fields.
    if (!FDQryPatient.isActive() || FDQryPatient.currentRow() < 0)
        return;
    setIfGiven(FDQryPatient, "military_rank", defaultOf(&TDMList::TCbbDefaultItem::Military));
    setIfGiven(FDQryPatient, "branch_service", defaultOf(&TDMList::TCbbDefaultItem::Branch));
}

void TDMSQL::LoadPatientVisit()
{
    // With the patient list closed the id is empty, so only rows with an empty patient_id could
    // load.
    const QString patient = FDQryPatient.isActive() ? FDQryPatient.asString(kId) : QString();
    ExeFDQry(FDQryVisit, QStringLiteral("select * from visit_infor where patient_id=:patient_id"),
             {{kPatientId, patient}}, true);
}

void TDMSQL::LoadPatientStatus()
{
    const QString patient = FDQryPatient.isActive() ? FDQryPatient.asString(kId) : QString();
    ExeFDQry(FDQryPStatus, QString::fromLatin1(kStatusSql), {{kPatientId, patient}}, true);
}
