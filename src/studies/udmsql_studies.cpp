// Study numbers, the study record and its rules, navigation in storage order, series and the
// link between series and their images.

#include "db/udmsql.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "platform/widgets/dialogservice.h"
#include "studies/ureportstate.h"

#include <memory>

using platform::data::Dataset;

namespace {

const QString kId = QStringLiteral("id");

// The counter width when the stored rule is not a whole number: the shipped default.
constexpr int kDefaultNumLen = 4;

bool allDigits(const QString &s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The numbers that begin with the prefix followed by a digit lie in [prefix + "0", prefix + ":"),
// a range the study_num index answers without a scan.
QVariantMap prefixRange(const QString &prefix)
{
    return {{QStringLiteral("lo"), prefix + QLatin1Char('0')}, {QStringLiteral("hi"), prefix + QLatin1Char(':')}};
}

} // namespace

// ---- Study numbers

QString TDMSQL::GenStudyNum(const QDate &today)
{
    QString ruleDate, ruleWS, ruleLen;
    {
        Dataset rules(&FDConn);
        rules.setSql(QStringLiteral("select * from sys_infor where sys_code in "
                                    "('snum_rule_date','snum_rule_ws','snum_rule_len')"));
        if (!rules.open())
            Log->Error(QStringLiteral("SQL execution failed: ") + rules.lastError());
        for (bool more = rules.isActive() && rules.first(); more; more = rules.next()) {
            const QString code = rules.asString(QStringLiteral("sys_code"));
            const QString content = rules.asString(QStringLiteral("content"));
            if (code == QLatin1String("snum_rule_date"))
                ruleDate = content;
            else if (code == QLatin1String("snum_rule_ws"))
                ruleWS = content;
            else if (code == QLatin1String("snum_rule_len"))
                ruleLen = content;
        }
    }
    const QString D = ruleDate == QLatin1String("1") ? today.toString(QStringLiteral("yyMMdd")) : QString();
    const QString W = ruleWS == QLatin1String("1") && DMCTRL ? DMCTRL->WSCODE : QString();
    const QString P = D + W;
    bool lenOk = false;
    int L = ruleLen.trimmed().toInt(&lenOk);
    if (!lenOk) {
        Log->Warn(QStringLiteral("Study number length '%1' is not a whole number, %2 digits used")
                      .arg(ruleLen)
                      .arg(kDefaultNumLen));
        L = kDefaultNumLen;
    }

    const QVariantMap range = prefixRange(P);
    auto scalar = [this](const QString &sql, const QVariantMap &params) {
        bool ok = false;
        const QVariant v = FDConn.scalar(sql, params, &ok);
        if (!ok)
            Log->Error(QStringLiteral("SQL execution failed: ") + FDConn.lastError() + QStringLiteral(" | SQL: ") + sql);
        return v;
    };

    const QString M = scalar(QStringLiteral("select max(study_num) from study_infor "
                                            "where study_num>=:lo and study_num<:hi"),
                             range)
                          .toString();
    // Rules of digits count the whole number on, so a day's last counter carries into the date.
    // A workstation code with other characters would be torn apart by that (only leading
    // non-digits keep their place): it stays whole and only the counter after it counts on.
    const bool wholeNumber = allDigits(P);
    auto countOn = [&](const QString &from) -> QString {
        if (wholeNumber) {
            const QString next = NextINCCode(from);
            if (!next.isEmpty())
                return next;
        } else {
            const QString counter = NextINCCode(from.mid(P.size()));
            if (!counter.isEmpty())
                return P + counter;
        }
        // Every digit is 9 and the width is used up: the counter grows a digit wider from the
        // numerically greatest number of this prefix (text order puts 999 above 1000).
        const QString widest =
            scalar(QStringLiteral("select study_num from study_infor where study_num>=:lo and study_num<:hi "
                                  "order by length(study_num) desc, study_num desc limit 1"),
                   range)
                .toString();
        const QString counter = widest.mid(P.size());
        const QString wider = allDigits(counter) ? NextINCCode(counter) : QString();
        return P + (wider.isEmpty() ? QLatin1Char('1') + QString(counter.size(), QLatin1Char('0')) : wider);
    };

    QString number;
    if (M.isEmpty())
        number = P + QString(qBound(0, L - 1, 10), QLatin1Char('0')) + QLatin1Char('1');
    else
        number = countOn(M);
    // Numbers are not unique by constraint; the carry into the next day's date part, or a number
    // typed by hand, could otherwise be handed out twice.
    while (scalar(QStringLiteral("select count(*) from study_infor where study_num=:n"), {{QStringLiteral("n"), number}})
               .toLongLong() > 0)
        number = countOn(number);
    return number;
}

int TDMSQL::StudyCount()
{
    ExeFDQry(FDQrytmpA, QStringLiteral("select Count(*) from study_infor"), true);
    return FDQrytmpA.isActive() && FDQrytmpA.rowCount() > 0 ? FDQrytmpA.value(0).toInt() : 0;
}

// ---- Rules of the study, series and diagnosis datasets

namespace {
QString currentId(const Dataset &ds)
{
    return ds.isActive() && ds.currentRow() >= 0 ? ds.asString(kId) : QString();
}

// Shows a refused store's message, names it for the caller and refuses.
bool refuseStore(TDMSQL &sql, Dataset &ds, QString TLang::*message, const QString &label)
{
    const QString text = QString(DMCTRL->Lang.*message).replace(QStringLiteral("%s"), label);
    sql.PostRefusal = text;
    ds.setLastError(text);
    DMCTRL->Dialogs().warning(nullptr, DMCTRL->Lang.Win_msgbox_cap_info, text);
    return false;
}

// A signed report keeps the findings, diagnosis and result it was signed with; corrections are
// addenda.
bool signedTextChanged(TDMSQL &sql, const Dataset &ds)
{
    bool changed = false;
    for (const char *field : {"study_desc", "study_diag", "negative"}) {
        const QString f = QLatin1String(field);
        changed = changed || ds.value(f).toString() != ds.oldValue(f).toString();
    }
    return changed && ReportState(sql, ds.asString(kId)) != TReportState::Draft;
}
} // namespace

TDMSQL::TStudyRules::TStudyRules(TDMSQL &sql)
{
    sql.FDQryStudy.setAfterInsert([&sql](Dataset &ds) {
        const QDateTime now = QDateTime::currentDateTime();
        ds.setValue(kId, TDMCTRL::GenGUID());
        // Shown while the study is written; the number is given again when it is stored.
        ds.setValue(QStringLiteral("study_num"), sql.GenStudyNum());
        ds.setValue(QStringLiteral("modality"), DMCTRL->WSTYPEID);
        ds.setValue(QStringLiteral("wsid"), DMCTRL->WSID);
        ds.setValue(QStringLiteral("patient_id"), currentId(sql.FDQryPatient));
        ds.setValue(QStringLiteral("visit_id"), currentId(sql.FDQryVisit));
        ds.setValue(QStringLiteral("study_date"), now);
        if (DMList && !DMList->CbbDefaultItem.Negative.isEmpty())
            ds.setValue(QStringLiteral("negative"), DMList->CbbDefaultItem.Negative);
        if (DMList && !DMList->CbbDefaultItem.PrintFmt.isEmpty())
            ds.setValue(QStringLiteral("pt_ft_id"), DMList->CbbDefaultItem.PrintFmt);
        ds.setValue(QStringLiteral("phys_id"), DMCTRL->UserID);
        ds.setValue(QStringLiteral("create_u_id"), DMCTRL->UserID);
        ds.setValue(QStringLiteral("create_date"), now);
        ds.setValue(QStringLiteral("deleted"), 0);
    });
    // The appointment a new study performs; marked done once the study is stored, so a store
    // that fails leaves it open.
    auto performed = std::make_shared<QString>();
    auto ordered = std::make_shared<QString>(); // the worklist entry a new study performs
    sql.FDQryStudy.setBeforePost([&sql, performed, ordered](Dataset &ds) {
        performed->clear();
        ordered->clear();
        sql.PostRefusal.clear();
        const QString missing = sql.CheckDataNull(ds, QStringLiteral("study_infor"));
        if (!missing.isEmpty())
            return refuseStore(sql, ds, &TLang::Msg_studyinfo_not_save, missing);
        const QDateTime now = QDateTime::currentDateTime();
        if (ds.state() == Dataset::Edit) {
            if (signedTextChanged(sql, ds))
                return refuseStore(sql, ds, &TLang::Msg_sign_readonly, QString());
            ds.setValue(QStringLiteral("modify_u_id"), DMCTRL->UserID);
            ds.setValue(QStringLiteral("modify_date"), now);
            return true;
        }
        if (sql.PatientAppSelected && !sql.PatientAppID.isEmpty()) {
            ds.setValue(QStringLiteral("request_id"), sql.PatientAppID);
            *performed = sql.PatientAppID;
        }
        *ordered = sql.WorklistEntryID;
        // The number free at this moment, whatever was shown or typed meanwhile.
        ds.setValue(QStringLiteral("study_num"), sql.GenStudyNum());
        ds.setValue(QStringLiteral("create_date"), now);
        return true;
    });
    sql.FDQryStudy.setAfterPost([&sql, performed, ordered](Dataset &ds) {
        if (!performed->isEmpty())
            sql.SetApptStatus(*performed, 1);
        performed->clear();
        if (!ordered->isEmpty()) {
            QString error;
            if (!sql.StoreStudyOrder(ds.asString(kId), ds.asString(QStringLiteral("patient_id")), *ordered, &error))
                Log->Error(QStringLiteral("Worklist order not stored: study_num=%1: %2")
                               .arg(ds.asString(QStringLiteral("study_num")), error));
            sql.WorklistEntryID.clear();
        }
        ordered->clear();
    });

    // A deleted study takes no new series.
    sql.FDQrySeries.setBeforeInsert([&sql](Dataset &) {
        if (sql.FDQryStudy.isActive() && sql.FDQryStudy.currentRow() >= 0 &&
            sql.FDQryStudy.asInt(QStringLiteral("deleted")) == 1) {
            DMCTRL->Dialogs().information(nullptr, DMCTRL->Lang.Win_msgbox_cap_info, DMCTRL->Lang.Msg_studyrpt_has_del);
            return false;
        }
        return true;
    });
    sql.FDQrySeries.setAfterInsert([&sql](Dataset &ds) {
        ds.setValue(kId, TDMCTRL::GenGUID());
        const QString studyId = currentId(sql.FDQryStudy);
        if (!studyId.isEmpty()) {
            ds.setValue(QStringLiteral("study_id"), studyId);
            ds.setValue(QStringLiteral("series_num"),
                        sql.GetINCCode(QStringLiteral("series_infor"), QStringLiteral("series_num"),
                                       QStringLiteral("study_id=:study_id"), {{QStringLiteral("study_id"), studyId}}));
        }
        ds.setValue(QStringLiteral("p_phys_id"), DMCTRL->UserID);
    });
    sql.FDQrySeries.setBeforePost([&sql](Dataset &ds) {
        sql.PostRefusal.clear();
        const QString missing = sql.CheckDataNull(ds, QStringLiteral("series_infor"));
        if (!missing.isEmpty())
            return refuseStore(sql, ds, &TLang::Msg_studyseries_not_save, missing);
        // Who stored the series last and when, on every store.
        ds.setValue(QStringLiteral("series_date"), QDateTime::currentDateTime());
        ds.setValue(QStringLiteral("operator"), DMCTRL->UserID);
        return true;
    });
    sql.FDQrySeries.setAfterPost([&sql](Dataset &) { sql.AttachMedia(); });
    // The pictures a signed report printed stay the ones it prints.
    sql.FDQryMedia.setBeforePost([&sql](Dataset &ds) {
        const QString f = QStringLiteral("print_selected");
        if (ds.state() != Dataset::Edit || ds.value(f).toInt() == ds.oldValue(f).toInt() ||
            SeriesReportState(sql, ds.asString(QStringLiteral("series_id"))) == TReportState::Draft)
            return true;
        return refuseStore(sql, ds, &TLang::Msg_sign_readonly, QString());
    });
    sql.FDQrySeries.setAfterScroll([&sql](Dataset &ds) {
        if (!sql.NotRefreshMedia)
            sql.LoadMedia(ds.currentRow() >= 0 ? ds.asString(kId) : QString());
    });

    sql.FDQryStudyDiag.setAfterInsert([&sql](Dataset &ds) {
        const QString studyId = currentId(sql.FDQryStudy);
        ds.setValue(kId, TDMCTRL::GenGUID());
        ds.setValue(QStringLiteral("study_id"), studyId);
        ds.setValue(QStringLiteral("diag_num"), sql.NextDiagNum(studyId));
    });
}

void TDMSQL::SetApptStatus(const QString &ApptID, int Status)
{
    ExeFDQry(FDQrytmpA, QStringLiteral("update patient_app set status=:status where id=:id"),
             {{QStringLiteral("status"), Status}, {QStringLiteral("id"), ApptID}}, false);
}

// ---- Loading, preparing and cancelling a study

QString TDMSQL::InitStudyReport(QString &SNum, const QString &SID, const QString &PID)
{
    ExeFDQry(FDQryStudy,
             QStringLiteral("select rowid,* from study_infor si where patient_id=:patient_id order by si.[create_date]"),
             {{QStringLiteral("patient_id"), PID}}, true);
    const int count = FDQryStudy.isActive() ? FDQryStudy.rowCount() : 0;
    const bool found = count > 0 && FDQryStudy.locate(kId, SID, Dataset::CaseInsensitive);
    SNum = count > 0 ? FDQryStudy.asString(QStringLiteral("study_num")) : QString();
    // The series of the study as stored: the id was matched ignoring case.
    LoadSeries(found ? FDQryStudy.asString(kId) : SID);
    const QString visitId = count > 0 ? FDQryStudy.asString(QStringLiteral("visit_id")) : QString();
    const QString patientId = count > 0 ? FDQryStudy.asString(QStringLiteral("patient_id")) : QString();
    ExeFDQry(FDQryVisit, QStringLiteral("select * from visit_infor vi where vi.id=:id"), {{kId, visitId}}, true);
    // The newest health status first: the sheet shows the current row.
    ExeFDQry(FDQryPStatus,
             QStringLiteral("select * from patient_status ps where ps.patient_id=:patient_id order by create_date desc"),
             {{QStringLiteral("patient_id"), patientId}}, true);
    ExeFDQry(FDQryPatient, QStringLiteral("select * from patient_infor pi where pi.id=:id"), {{kId, patientId}}, true);
    // Opening a study is recorded; nothing was changed, so a failed record only is logged.
    if (found)
        Audit(QStringLiteral("open"), patientId, FDQryStudy.asString(kId),
              AuditDetail({{QStringLiteral("study_num"), SNum}}));
    return QString::number(count);
}

QString TDMSQL::TodaysUnusedVisit(const QString &PID, const QDate &today)
{
    if (PID.isEmpty())
        return QString();
    // A study of any kind, deleted ones too, keeps its visit: the visit is its record.
    const QString sql = QStringLiteral(
        "select vi.id from visit_infor vi where vi.patient_id=:patient_id and ifnull(vi.deleted,0)=0 "
        "and date(vi.create_date)=:today and not exists (select 1 from study_infor si where si.visit_id=vi.id) "
        "order by vi.create_date desc, vi.rowid desc limit 1");
    bool ok = false;
    const QVariant id = FDConn.scalar(
        sql, QVariantMap{{QStringLiteral("patient_id"), PID}, {QStringLiteral("today"), today.toString(QStringLiteral("yyyy-MM-dd"))}},
        &ok);
    if (!ok) {
        Log->Error(QStringLiteral("SQL execution failed: ") + FDConn.lastError() + QStringLiteral(" | SQL: ") + sql);
        return QString();
    }
    return id.isValid() && !id.isNull() ? id.toString() : QString();
}

QString TDMSQL::LoadStudyReport(const QString &PID, bool TakeTodaysVisit)
{
    const QVariantMap patient{{QStringLiteral("patient_id"), PID}};
    ExeFDQry(FDQryPatient, QStringLiteral("select * from patient_infor where id=:patient_id"), patient, true);
    if (PID.isEmpty())
        FDQryPatient.append();
    else if (FDQryPatient.isActive() && FDQryPatient.rowCount() > 0)
        Audit(QStringLiteral("open"), PID, QString(), AuditDetail({{QStringLiteral("record"), QStringLiteral("patient")}}));
    ExeFDQry(FDQryPStatus,
             QStringLiteral("select * from patient_status where patient_id=:patient_id order by create_date desc"),
             patient, true);
    ExeFDQry(FDQryVisit,
             QStringLiteral("select * from visit_infor where patient_id=:patient_id order by create_date desc"), patient,
             true);
    const QString todays = TakeTodaysVisit ? TodaysUnusedVisit(PID) : QString();
    if (todays.isEmpty() || !FDQryVisit.locate(kId, todays))
        FDQryVisit.append();
    else
        Log->Info(QStringLiteral("New study takes the visit registered today: ") + todays);
    ExeFDQry(FDQryStudy, QStringLiteral("select * from study_infor where visit_id=:visit_id order by create_date"),
             {{QStringLiteral("visit_id"), currentId(FDQryVisit)}}, true);
    FDQryStudy.append();
    LoadSeries(QString());
    FDQrySeries.append();
    return QString();
}

void TDMSQL::StudyReportCancel()
{
    for (Dataset *ds : {static_cast<Dataset *>(&FDQryPatient), static_cast<Dataset *>(&FDQryPStatus),
                        static_cast<Dataset *>(&FDQryVisit), static_cast<Dataset *>(&FDQryStudy),
                        static_cast<Dataset *>(&FDQrySeries), static_cast<Dataset *>(&FDQryMedia)})
        ds->cancel();
}

// ---- Navigation in storage order

bool TDMSQL::findStudy(const QString &sql, const QVariantMap &params, QString &SID, QString &PID)
{
    ExeFDQry(FDQrytmpA, sql, params, true);
    if (!FDQrytmpA.isActive() || FDQrytmpA.rowCount() == 0)
        return false;
    SID = FDQrytmpA.value(0).toString();
    PID = FDQrytmpA.value(1).toString();
    return true;
}

void TDMSQL::FindFirstStudyRecord(QString &SID, QString &PID)
{
    SID.clear();
    PID.clear();
    findStudy(QStringLiteral("select si.id,si.patient_id from study_infor si "
                             "where si.rowid=(select min(rowid) from study_infor)"),
              {}, SID, PID);
}

void TDMSQL::FindLastStudyRecord(QString &SID, QString &PID)
{
    SID.clear();
    PID.clear();
    findStudy(QStringLiteral("select si.id,si.patient_id from study_infor si "
                             "where si.rowid=(select max(rowid) from study_infor)"),
              {}, SID, PID);
}

namespace {
// The rowid of the study that InitStudyReport made current; invalid when none is loaded.
QVariant currentStudyRowid(const Dataset &study)
{
    if (!study.isActive() || study.currentRow() < 0 || !study.hasField(QStringLiteral("rowid")))
        return QVariant();
    return study.value(QStringLiteral("rowid"));
}
} // namespace

void TDMSQL::FindNextStudyRecord(QString &SID, QString &PID)
{
    SID.clear();
    PID.clear();
    const QVariant rowid = currentStudyRowid(FDQryStudy);
    if (rowid.isValid())
        findStudy(QStringLiteral("select si.id,si.patient_id from study_infor si where si.rowid>:rowid "
                                 "order by si.rowid limit 0,1"),
                  {{QStringLiteral("rowid"), rowid}}, SID, PID);
}

void TDMSQL::FindPriorStudyRecord(QString &SID, QString &PID)
{
    SID.clear();
    PID.clear();
    const QVariant rowid = currentStudyRowid(FDQryStudy);
    if (rowid.isValid())
        findStudy(QStringLiteral("select si.id,si.patient_id from study_infor si where si.rowid<:rowid "
                                 "order by rowid desc limit 0,1"),
                  {{QStringLiteral("rowid"), rowid}}, SID, PID);
}

void TDMSQL::FindStudyRecord(const QString &SNUM, QString &SID, QString &PID)
{
    if (!FDQryStudy.isActive())
        return;
    QString sid, pid;
    // The same number may be stored twice (an edited number is stored as typed): the first stored wins.
    if (findStudy(QStringLiteral("select si.id,si.patient_id from study_infor si where si.study_num=:snum "
                                 "order by si.rowid"),
                  {{QStringLiteral("snum"), SNUM}}, sid, pid)) {
        SID = sid;
        PID = pid;
    }
}

// ---- Diagnosis entries and required fields

void TDMSQL::LoadStudyDiag()
{
    if (!FDQryStudy.isActive() || FDQryStudy.currentRow() < 0)
        return;
    const QString studyId = FDQryStudy.asString(kId);
    if (studyId.isEmpty())
        return;
    ExeFDQry(FDQryStudyDiag, QStringLiteral("select * from study_diag where study_id=:study_id"),
             {{QStringLiteral("study_id"), studyId}}, true);
}

void TDMSQL::ReadStudyRequireCount(QString &PInfor, QString &PStatus, QString &PVisit)
{
    PInfor = PStatus = PVisit = QStringLiteral("0");
    ExeFDQry(FDQrytmpA,
             QStringLiteral("select rt.[name],count(rf.id) rf_count from require_table rt,require_field rf "
                            "where rt.[id]=rf.[table_id] and rf.[required]=1 and rf.[id] not in "
                            "(select rf.[id] from require_field rf,require_ctrl rc "
                            "where rf.[id]=rc.[field_id] and rc.[form]='frmStudyReport') group by rt.[name]"),
             true);
    if (!FDQrytmpA.isActive())
        return;
    for (bool more = FDQrytmpA.first(); more; more = FDQrytmpA.next()) {
        const QString table = FDQrytmpA.asString(QStringLiteral("name"));
        const QString count = QString::number(FDQrytmpA.asInt(QStringLiteral("rf_count")));
        if (table == QLatin1String("patient_infor"))
            PInfor = count;
        else if (table == QLatin1String("patient_status"))
            PStatus = count;
        else if (table == QLatin1String("visit_infor"))
            PVisit = count;
    }
}

// ---- Series

void TDMSQL::LoadSeries(const QString &SID)
{
    FDQrySeries.close();
    // No study, no series: a NULL matches no row, not even one stored without a study.
    FDQrySeries.setParam(QStringLiteral("study_id"), SID.isEmpty() ? QVariant() : QVariant(SID));
    OpenFDQry(FDQrySeries);
    // Opening on rows loads the first one's images; with none, the image list must not keep the
    // images of the study shown before.
    if (FDQrySeries.isActive() && FDQrySeries.rowCount() == 0 && !NotRefreshMedia)
        LoadMedia(QString());
}

QString TDMSQL::GetPartsName(const QString &StudyID)
{
    ExeFDQry(FDQrytmpA,
             QStringLiteral("select bp.name from series_infor si,body_parts bp where si.[parts_id]=bp.[id] "
                            "and si.[study_id]=:study_id order by si.[series_num]"),
             {{QStringLiteral("study_id"), StudyID}}, true);
    QStringList names;
    if (FDQrytmpA.isActive())
        for (int r = 0; r < FDQrytmpA.rowCount(); ++r)
            names << FDQrytmpA.valueAt(r, 0).toString();
    return names.join(QLatin1Char(','));
}

bool TDMSQL::SaveSeriesID()
{
    const auto editing = [](const Dataset &ds) { return ds.state() == Dataset::Insert || ds.state() == Dataset::Edit; };
    const QString studyId = currentId(FDQryStudy);
    bool ok = true;
    NotRefreshMedia = true;
    if (FDQrySeries.isActive()) {
        // Going to the first row stores a series still being written, under its rules.
        if (!FDQrySeries.first() && editing(FDQrySeries))
            ok = false;
        for (int r = 0; ok && r < FDQrySeries.rowCount(); ++r) {
            if (!FDQrySeries.moveTo(r)) {
                ok = false;
                break;
            }
            if (!FDQrySeries.asString(QStringLiteral("study_id")).isEmpty())
                continue;
            ok = FDQrySeries.edit() && FDQrySeries.setValue(QStringLiteral("study_id"), studyId) && FDQrySeries.post();
        }
    }
    if (ok && FDQrySeries.isActive() && FDQrySeries.rowCount() > 0 && !studyId.isEmpty()) {
        const QString parts = GetPartsName(studyId);
        ok = FDQryStudy.edit() && FDQryStudy.setValue(QStringLiteral("parts"), parts) && FDQryStudy.post();
    }
    NotRefreshMedia = false;
    if (!ok) {
        // The refused row stays current and in edit; its rule has said why.
        Log->Warn(QStringLiteral("Series not stored: ") +
                  (editing(FDQrySeries) ? FDQrySeries.lastError() : FDQryStudy.lastError()));
        return false;
    }
    if (FDQrySeries.isActive()) {
        // Going to the first row loads its images; when it is current already, load them here.
        const bool wasFirst = FDQrySeries.currentRow() == 0;
        FDQrySeries.first();
        if (wasFirst || FDQrySeries.currentRow() < 0)
            LoadMedia(FDQrySeries.currentRow() >= 0 ? FDQrySeries.asString(kId) : QString());
    }
    return true;
}

// ---- Images of a series

void TDMSQL::AttachMedia()
{
    if (!FDQryMedia.isActive() || !FDQrySeries.isActive() || FDQrySeries.currentRow() < 0)
        return;
    const QString seriesId = FDQrySeries.asString(kId);
    if (seriesId.isEmpty())
        return;
    for (bool more = FDQryMedia.first(); more; more = FDQryMedia.next()) {
        if (!FDQryMedia.asString(QStringLiteral("series_id")).isEmpty())
            continue;
        if (!FDQryMedia.edit() || !FDQryMedia.setValue(QStringLiteral("series_id"), seriesId) || !FDQryMedia.post()) {
            Log->Error(QStringLiteral("Image not linked to its series: ") + FDQryMedia.lastError());
            FDQryMedia.cancel();
        }
    }
}

void TDMSQL::LoadMedia(const QString &SeriesID)
{
    // Acquisition numbers grow past "99" to "100": the shorter number was taken first.
    ExeFDQry(FDQryMedia,
             QStringLiteral("select * from media_infor where series_id=:series_id "
                            "order by length(acqu_num), acqu_num"),
             {{QStringLiteral("series_id"), SeriesID}}, true);
}

int TDMSQL::SeriesMediaCount(const QString &SeriesID)
{
    ExeFDQry(FDQrytmpA, QStringLiteral("select count(*) from media_infor where series_id=:series_id"),
             {{QStringLiteral("series_id"), SeriesID}}, true);
    return FDQrytmpA.isActive() && FDQrytmpA.rowCount() > 0 ? FDQrytmpA.value(0).toInt() : -1;
}

void TDMSQL::LoadMediaFromID(const QString &MID)
{
    ExeFDQry(FDQryMedia, QStringLiteral("select * from media_infor where id=:id"), {{QStringLiteral("id"), MID}}, true);
}
