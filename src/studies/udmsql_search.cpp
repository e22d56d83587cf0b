// Finding studies and images, and copying a study into a new one for the same patient.

#include "db/udmsql.h"
#include "db/utrigrams.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"

using platform::data::Dataset;

namespace {

// The parameter name used for every id lookup in the copy functions.
const QString kId = QStringLiteral("id");

// Key words keep % and _ as the user's own pattern characters: only the surrounding "anywhere"
// is added. Quotes and backslashes are plain characters of a bound value.
QString anywhere(const QString &text) { return QLatin1Char('%') + text + QLatin1Char('%'); }

// A number when the text is one, else the text itself (which then matches no number).
QVariant ageValue(const QString &text)
{
    // For example, " 45 " becomes the number 45.0, while "4x" stays the text "4x".
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

// The sex label is looked up through the 'sex' dictionary. report_state caps the signature count
// at 2: 0 means unsigned, 1 signed, and three signatures still give 2.
const char kStudyColumns[] =
    "select si.[study_num],pi.[name] pname,vi.[age],"
    "(select dd.[data_value] from dic_type dt,dic_data dd where dt.[id]=dd.[type_id] and dt.[dic_sys_name]='sex' "
    "and dd.[data_code]=pi.[sex]) sex,vi.[admis_num],vi.[room_num],vi.[bed_num],"
    "(select rd.[name] from req_dept rd where vi.[dept_id]=rd.[id]) dept_name,"
    "(select bd.name from body_parts bd where sei.[parts_id]=bd.[id]) body_parts,"
    "(select u.[display_name] from user_list u where si.[phys_id]=u.[id]) phys_name,si.[study_date],"
    "min(2,(select count(*) from report_sign rs where rs.[study_id]=si.[id])) report_state ";
// Comma joins; their join conditions come from kStudyJoins.
const char kStudyTables[] = "from study_infor si,patient_infor pi,visit_infor vi,series_infor sei ";
// A fragment matched anywhere can use no ordinary index to seek: the patients (or studies) holding
// its three-character pieces are looked up (a shorter fragment reads the narrow index of the column
// instead of the rows), they come first and only theirs are joined, instead of every study being
// looked up patient by patient.
const char kStudyTablesByName[] =
    "from patient_infor pi cross join study_infor si cross join visit_infor vi cross join series_infor sei ";
// Ends with "and ", as every added condition does, so SearchStudy only has to chop the last one.
const char kStudyJoins[] =
    "where si.[patient_id] = pi.[id] and si.[visit_id] = vi.[id] and si.[id] = sei.[study_id] and ";

// annotated counts any media_annot row, including one kept only for its scale. This differs from
// MediaAnnotated.
const char kMediaHead[] =
    "select mi.[id],pi.[name],(select dd.[data_value] from dic_type dt,dic_data dd where dt.[id]=dd.[type_id] "
    "and dt.[dic_sys_name]='sex' and dd.[data_code]=pi.[sex]) sex,si.[study_num],mi.[media_type],mi.[acqu_num],"
    "mi.[comp_method],mi.[comp_ratio],mi.[acqu_date],mi.[media_desc],"
    "(select count(*) from media_annot ma where ma.[media_id]=mi.[id]) annotated,";

// Only the entry numbered '01' supplies the diagnosis text.
const char kFirstDiag[] = "(select dl.[content] from diag_lib dl,study_diag sd where dl.[id]=sd.[diag_id] and "
                          "sd.[study_id] = si.[id] and sd.[diag_num]='01') content ";

// Copies the named columns of the source row into the current row of target.
bool copyColumns(Dataset &source, Dataset &target, std::initializer_list<const char *> columns)
{
    // The target must already be positioned on a row; the source is read at its current row. The
    // copy stops at the first refused column, and the columns set before it stay set.
    if (!target.isActive() || target.currentRow() < 0)
        return false;
    for (const char *c : columns) {
        const QString name = QString::fromLatin1(c);
        if (!target.setValue(name, source.value(name)))
            return false;
    }
    return true;
}

} // namespace

QString TDMSQL::SearchStudy(const QString &name, const QString &sex, const QString &age1, const QString &age2,
                            const QString &deptid, const QString &admins, const QString &room, const QString &bed,
                            const QString &phys, const QString &s_date1, const QString &s_date2,
                            const QString &body_id)
{
    // In SQLite a cross join fixes the join order, so patients are read first. This table list is
    // used only when a name is given, because only then does the pi.rowid condition narrow the
    // patients.
    QString sql = QLatin1String(kStudyColumns) + QLatin1String(name.isEmpty() ? kStudyTables : kStudyTablesByName) +
                  QLatin1String(kStudyJoins);
    QVariantMap params;
    // An empty filter adds neither a condition nor a parameter.
    auto add = [&](const QString &value, const char *condition, const char *param, const QVariant &bound) {
        if (value.isEmpty())
            return;
        sql += QLatin1String(condition);
        params.insert(QString::fromLatin1(param), bound);
    };
    // rowsLike is given the pattern, the parameter name "name" and params, and returns the SQL
    // text placed inside in (...).
    if (!name.isEmpty())
        sql += QStringLiteral("pi.rowid in (%1) and ")
                   .arg(trigrams::rowsLike(FDConn, trigrams::PatientName, anywhere(name), QChar(), QStringLiteral("name"),
                                           params));
    add(sex, "pi.[sex] = :sex and ", "sex", sex);
    // Ages filter only when both bounds are given; one bound alone is ignored. Reversed numbers
    // are swapped, so 60 and 20 search between 20 and 60. A non-numeric bound is never swapped.
    if (!age1.isEmpty() && !age2.isEmpty()) {
        QVariant from = ageValue(age1), to = ageValue(age2);
        if (from.typeId() == QMetaType::Double && to.typeId() == QMetaType::Double && from.toDouble() > to.toDouble())
            std::swap(from, to);
        sql += QStringLiteral("vi.[c_age] between :age1 and :age2 and ");
        params.insert(QStringLiteral("age1"), from);
        params.insert(QStringLiteral("age2"), to);
    }
    add(deptid, "vi.[dept_id]=:deptid and ", "deptid", deptid);
    add(admins, "vi.[admis_num] like :admins and ", "admins", anywhere(admins));
    add(room, "vi.[room_num] like :room and ", "room", anywhere(room));
    add(bed, "vi.[bed_num] like :bed and ", "bed", anywhere(bed));
    add(phys, "si.[phys_id]=:phys and ", "phys", phys);
    // The end date is widened to the last second of its day, so studies on the final day are
    // included.
    if (!s_date1.isEmpty() && !s_date2.isEmpty()) {
        QString from = s_date1, to = s_date2;
        if (from > to) // both "yyyy-mm-dd": text order is date order
            std::swap(from, to);
        sql += QStringLiteral("si.[study_date] between datetime(:date1) and datetime(:date2) and ");
        params.insert(QStringLiteral("date1"), from + QStringLiteral(" 00:00:00"));
        params.insert(QStringLiteral("date2"), to + QStringLiteral(" 23:59:59"));
    }
    add(body_id, "sei.[parts_id]=:body_id and ", "body_id", body_id);
    // With no filters this removes the trailing "and " of kStudyJoins, leaving only the join
    // conditions.
    sql.chop(4); // the last "and "
    sql += QStringLiteral(" order by si.[study_num]");
    ExeFDQry(FDQryStudySearch, sql, params, true);
    // The count is returned as text, "0" when the query did not open.
    return QString::number(FDQryStudySearch.isActive() ? FDQryStudySearch.rowCount() : 0);
}

// SType 0 searches patient names, 1 study numbers and 2 diagnosis text. Any other value closes the
// result and returns 0. Every branch keeps only pictures whose machine_id is this workstation's
// WSID.
int TDMSQL::SearchMedia(int SType, const QString &KeyWord)
{
    QString sql = QLatin1String(kMediaHead);
    switch (SType) {
    case 0:
        // The patients first, as in the study search by name.
        sql += QLatin1String(kFirstDiag) +
               QStringLiteral("from patient_infor pi cross join study_infor si cross join series_infor seri "
                              "cross join media_infor mi where mi.[series_id]=seri.[id] and seri.[study_id]=si.[id] "
                              "and si.[patient_id]=pi.[id] and pi.rowid in (ROWS) "
                              "and mi.[machine_id]=:wsid "
                              "order by si.[study_num]");
        break;
    case 1:
        // This branch starts from study_infor, so the study-number pieces narrow the studies
        // before their series and pictures are joined.
        sql += QLatin1String(kFirstDiag) +
               QStringLiteral("from study_infor si cross join series_infor seri cross join media_infor mi, "
                              "patient_infor pi where mi.[series_id]=seri.[id] and seri.[study_id]=si.[id] "
                              "and si.[patient_id]=pi.[id] and si.rowid in (ROWS) "
                              "and mi.[machine_id]=:wsid "
                              "order by pi.[name]");
        break;
    case 2:
        // Each matching diagnosis entry is its own row here, so a study with two matching entries
        // lists each picture twice.
        sql += QStringLiteral("dl.[content] from diag_lib dl cross join study_diag sd cross join study_infor si "
                              "cross join series_infor seri cross join media_infor mi, patient_infor pi "
                              "where mi.[series_id]=seri.[id] and seri.[study_id]=si.[id] and si.[patient_id]=pi.[id] "
                              "and sd.[study_id]=si.[id] and sd.[diag_id]=dl.[id] and dl.[content] like :key "
                              "and mi.[machine_id]=:wsid order by si.[study_num]");
        break;
    default:
        FDQryMediaSearch.close();
        return 0;
    }
    // "key" is bound in every case. Branches 0 and 1 also pass it to rowsLike as the pattern's
    // parameter name.
    QVariantMap params{{QStringLiteral("key"), anywhere(KeyWord)}, {QStringLiteral("wsid"), DMCTRL ? DMCTRL->WSID : QString()}};
    // The literal ROWS in branches 0 and 1 is replaced by the id-list SQL from the trigram index.
    if (SType != 2)
        sql.replace(QStringLiteral("ROWS"), trigrams::rowsLike(FDConn, SType == 0 ? trigrams::PatientName : trigrams::StudyNumber,
                                                               anywhere(KeyWord), QChar(), QStringLiteral("key"), params));
    ExeFDQry(FDQryMediaSearch, sql, params, true);
    return FDQryMediaSearch.isActive() ? FDQryMediaSearch.rowCount() : 0;
}

// ---- Study copy

bool TDMSQL::CopyStatus(const QString &ID)
{
    // The copy functions read the source into FDQrytmpB and fill the current row of the target,
    // which the caller must already have appended. They return false when the source row is
    // missing.
    ExeFDQry(FDQrytmpB, QStringLiteral("select * from patient_status where id=:id"), {{kId, ID}}, true);
    if (!FDQrytmpB.isActive() || FDQrytmpB.rowCount() == 0)
        return false;
    return copyColumns(FDQrytmpB, FDQryPStatus,
                       {"allergies", "genetic_disease", "disease_history", "disability", "smoking", "begin_smoke"});
}

bool TDMSQL::CopyVisit(const QString &ID)
{
    ExeFDQry(FDQrytmpB, QStringLiteral("select * from visit_infor where id=:id"), {{kId, ID}}, true);
    if (!FDQrytmpB.isActive() || FDQrytmpB.rowCount() == 0)
        return false;
    return copyColumns(FDQrytmpB, FDQryVisit,
                       {"patient_id", "age_type", "age", "c_age", "size", "weight", "route", "admit_date", "state",
                        "self_complain", "pregnancy", "LM_date", "admit_diag", "alerts", "dept_id", "phys_name",
                        "phys_phone", "inst_resi", "admis_num", "room_num", "bed_num"});
}

bool TDMSQL::CopyStudy(const QString &ID)
{
    ExeFDQry(FDQrytmpB, QStringLiteral("select * from study_infor where id=:id"), {{kId, ID}}, true);
    if (!FDQrytmpB.isActive() || FDQrytmpB.rowCount() == 0)
        return false;
    // Returns false before touching the diagnosis list if the study columns fail to copy.
    if (!copyColumns(FDQrytmpB, FDQryStudy, {"parts", "negative", "study_desc", "study_diag_comn", "study_diag"}))
        return false;
    // The entries are numbered again for the new study, in the source's order.
    ExeFDQry(FDQrytmpB,
             QStringLiteral("select * from study_diag where study_id=:id order by cast(diag_num as integer), rowid"),
             {{kId, ID}}, true);
    // The list is opened on the new study whether or not there is anything to copy: abandoning
    // the new study removes every row of the list, which must never be the source's entries.
    LoadStudyDiag();
    if (!FDQrytmpB.isActive())
        return false;
    const int diagId = FDQrytmpB.fieldIndex(QStringLiteral("diag_id"));
    // Each appended row gets its id, study_id and diag_num from FDQryStudyDiag's after-insert
    // rule, so the copies are numbered afresh in the source's order.
    for (int r = 0; r < FDQrytmpB.rowCount(); ++r) {
        if (!FDQryStudyDiag.append() || !FDQryStudyDiag.setValue(QStringLiteral("diag_id"), FDQrytmpB.valueAt(r, diagId)) ||
            !FDQryStudyDiag.post()) {
            Log->Error(QStringLiteral("Diagnosis entry not copied: ") + FDQryStudyDiag.lastError());
            // Only the failing row is cancelled; entries already posted stay with the new study.
            FDQryStudyDiag.cancel();
            return false;
        }
    }
    return true;
}

bool TDMSQL::CopySeries(const QString &ID)
{
    ExeFDQry(FDQrytmpB, QStringLiteral("select * from series_infor where study_id=:id order by series_num"), {{kId, ID}},
             true);
    if (!FDQrytmpB.isActive())
        return false;
    // A series already being inserted, such as the one LoadStudyReport appends, takes the first
    // source series. Each later one appends a new row whose id and series_num come from the series
    // after-insert rule.
    for (bool more = FDQrytmpB.first(); more; more = FDQrytmpB.next()) {
        if (FDQrySeries.state() != Dataset::Insert && !FDQrySeries.append())
            return false;
        if (!copyColumns(FDQrytmpB, FDQrySeries,
                         {"parts_id", "laterality", "patient_pos", "anato_orien_type", "series_desc"}) ||
            !FDQrySeries.post()) {
            Log->Error(QStringLiteral("Series not copied: ") + FDQrySeries.lastError());
            return false;
        }
    }
    return true;
}
