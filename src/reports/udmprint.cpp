/*
 * Builds, shows, prints and saves the report of one study. Six read-only datasets share one
 * connection: five are filled by fixed SQL keyed on the study number and copied into the report
 * engine as named tables, and the sixth finds the pictures to print. PrepareReport opens them,
 * loads the chosen format, sets the variables and picture slots, and prepares the pages.
 * prepareOutput picks a draft preparation with a stamp, or the pages kept at signing, and preview,
 * print and PDF saving all go through it. PrepareError, ShowsSigned and FStamp carry state between
 * these calls.
 */
#include "reports/udmprint.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/imaging/annotation.h"
#include "platform/report/exports.h"
#include "reports/ureportsign.h"
#include "studies/ureportstate.h"

#include <QBuffer>
#include <QSaveFile>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// Starts null; nothing in this file assigns it.
TDMPrint *DMPrint = nullptr;

using platform::data::Dataset;
namespace rpt = platform::report;
namespace imaging = platform::imaging;

namespace {

// The text of a dictionary item of sysName whose code is the value of column; empty when none.
QString dic(const char *sysName, const char *column)
{
    // The column expression is pasted into the SQL as it is, so callers pass a column reference
    // such as "pi.[sex]". That call matches dic_sys_name 'sex' against the patient's sex code.
    return QStringLiteral("(select dd.[data_value] from dic_type dt,dic_data dd where dt.[id]=dd.[type_id] "
                          "and dt.[dic_sys_name]='%1' and dd.[data_code]=%2)")
        .arg(QLatin1String(sysName), QLatin1String(column));
}

// The study: its physician and its creator must exist.
QString studySql()
{
    // Both user_list joins are inner joins, so a study that lacks its physician or its creator
    // yields no row, and PrepareReport treats it as not found. The report date falls back to the
    // creation date when modify_date is null. :wsmodel is bound as a plain value in the first
    // column.
    return QStringLiteral("select :wsmodel \"设备型号\",si.[id] \"检查ID\",si.[patient_id] \"患者ID\","
                          "si.[visit_id] \"就诊ID\",si.[study_num] \"检查号\",%1 \"检查属性\","
                          "si.[parts] \"检查部位汇总\",si.[study_desc] \"检查描述\",si.[study_diag] \"检查提示\","
                          "u1.[display_name] \"诊断医师\",si.[study_date] \"检查日期\",u2.[display_name] \"创建者\","
                          "si.[create_date] \"创建时间\",coalesce(si.[modify_date],si.[create_date]) \"报告日期\" "
                          "from study_infor si,user_list u1,user_list u2 "
                          "where si.[phys_id]=u1.[id] and si.[create_u_id]=u2.[id] and si.[study_num]=:study_num")
        .arg(dic("negative", "si.[negative]"));
}

QString patientSql()
{
    // Ten placeholders: the nine-argument arg fills %1 to %9 and leaves %10, which the second arg
    // call fills. The administrative divisions use left joins, so a missing province, city or
    // county leaves that column null and keeps the patient row.
    return QStringLiteral("select pi.[name] \"姓名\",%1 \"性别\",pi.[birth] \"出生日期\",%2 \"身份证类型\","
                          "pi.[id_number] \"身份号码\",%3 \"国籍\",d1.[data_value] \"省（直辖）\","
                          "d2.[data_value] \"市（区）\",d3.[data_value] \"县\",pi.[st_address] \"居住住址\","
                          "pi.[phone_numer] \"联系电话\",%4 \"民族\",%5 \"职业\",%6 \"医保类型\","
                          "pi.[insurance_id] \"医保号码\",%7 \"宗教\",%8 \"特殊人群\",%9 \"军衔\",%10 \"军种\","
                          "pi.[comments] \"备注\" "
                          "from patient_infor pi "
                          "left join dic_data d1 on d1.[id]=pi.[admin_div_1] "
                          "left join dic_data d2 on d2.[id]=pi.[admin_div_2] "
                          "left join dic_data d3 on d3.[id]=pi.[admin_div_3] "
                          "where pi.[id]=:p_id")
        .arg(dic("sex", "pi.[sex]"), dic("id_type", "pi.[id_type_id]"), dic("contry", "pi.[contry_id]"),
             dic("nation", "pi.[nation]"), dic("occupation", "pi.[occ_id]"), dic("insurance", "pi.[ins_type]"),
             dic("religious", "pi.[religious_id]"), dic("special", "pi.[special_group]"),
             dic("military", "pi.[military_rank]"))
        .arg(dic("branch", "pi.[branch_service]"));
}

QString statusSql()
{
    // Only the newest status row, by create_date, is returned.
    return QStringLiteral("select ps.[allergies] \"过敏史\",ps.[genetic_disease] \"遗传史\",ps.[disease_history] \"疾病史\","
                          "ps.[disability] \"残疾情况\",ps.[smoking] \"是否吸烟\",ps.[begin_smoke] \"开始吸烟年份\" "
                          "from patient_status ps where ps.[patient_id]=:p_id order by ps.[create_date] desc limit 1");
}

QString visitSql()
{
    // The department name comes from a subquery, so a visit with no matching department still
    // gives its row, with that column null.
    return QStringLiteral("select vi.[age] \"年龄\",%1 \"年龄单位\",vi.[size] \"身高\",vi.[weight] \"体重\","
                          "%2 \"入院方式\",vi.[admit_date] \"就诊日期\",vi.[state] \"就诊状态\","
                          "vi.[self_complain] \"患者自述\",%3 \"妊娠情况\",vi.[LM_date] \"最后月经日期\","
                          "vi.[admit_diag] \"入院诊断\",vi.[alerts] \"警告\","
                          "(select rd.[name] from req_dept rd where rd.[id]=vi.[dept_id]) \"送检部门\","
                          "vi.[phys_name] \"责任医师\",vi.[phys_phone] \"医师电话\",vi.[inst_resi] \"患者位置\","
                          "vi.[admis_num] \"住院号\",vi.[room_num] \"病房号\",vi.[bed_num] \"床位号\" "
                          "from visit_infor vi where vi.[id]=:v_id")
        .arg(dic("age_type", "vi.[age_type]"), dic("route", "vi.[route]"), dic("pregnancy", "vi.[pregnancy]"));
}

QString seriesSql()
{
    // The series are ordered by rowid, so the report's series table keeps a fixed order between
    // runs.
    return QStringLiteral("select se.[series_num] \"序列编号\","
                          "(select bp.[name] from body_parts bp where bp.[id]=se.[parts_id]) \"检查部位\","
                          "%1 \"部位偏侧\",%2 \"患者朝向\",%3 \"解剖定位类型\",se.[series_desc] \"序列描述\","
                          "se.[series_date] \"序列日期\","
                          "(select u.[display_name] from user_list u where u.[id]=se.[p_phys_id]) \"操作医师\" "
                          "from series_infor se where se.[study_id]=:s_id order by se.rowid")
        .arg(dic("laterality", "se.[laterality]"), dic("patient_pos", "se.[patient_pos]"),
             dic("anato_orien_type", "se.[anato_orien_type]"));
}

// Cells are copied one at a time by row and column index. An inactive dataset, such as one whose
// open failed, gives its field names and no rows. The named table is therefore emptied and does
// not keep the previous study's rows.
rpt::DataTable tableOf(const Dataset &ds)
{
    rpt::DataTable t;
    t.fields = ds.fieldNames();
    if (!ds.isActive())
        return t;
    for (int r = 0; r < ds.rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < ds.fieldCount(); ++c)
            row << ds.valueAt(r, c);
        t.rows << row;
    }
    return t;
}

} // namespace

// The first five datasets get their SQL here and only their parameters change for each report. The
// image dataset gets its SQL through execute on every run.
TDMPrint::TDMPrint(TDMSQL &sql, TDMCTRL &ctrl)
    : FDQryRptStudy(&sql.FDConn), FDQryRptVisit(&sql.FDConn), FDQryRptStatus(&sql.FDConn),
      FDQryRptPatient(&sql.FDConn), FDQryRptSeries(&sql.FDConn), FDQryRptImage(&sql.FDConn), FSQL(sql), FCtrl(ctrl)
{
    FDQryRptStudy.setSql(studySql());
    FDQryRptVisit.setSql(visitSql());
    FDQryRptStatus.setSql(statusSql());
    FDQryRptPatient.setSql(patientSql());
    FDQryRptSeries.setSql(seriesSql());
    for (Dataset *ds : {&FDQryRptStudy, &FDQryRptVisit, &FDQryRptStatus, &FDQryRptPatient, &FDQryRptSeries,
                        &FDQryRptImage})
        ds->setReadOnly(true);
}

// The position of each name must match the dataset array in bindDatasets, which pairs names[i]
// with sets[i]. Reordering one list without the other puts the tables under the wrong names.
QStringList TDMPrint::DatasetNames()
{
    return {QStringLiteral("检查信息"), QStringLiteral("就诊信息"), QStringLiteral("患者病史"), QStringLiteral("患者信息"),
            QStringLiteral("序列信息")};
}

bool TDMPrint::execute(Dataset &query, const QString &sql, const QVariantMap &params)
{
    // The print module's own executor: a failure is logged and leaves an empty result.
    Log->Debug(QStringLiteral("SQL[Open]: ") + sql);
    // clearParams runs before binding, so a parameter from an earlier statement cannot linger. On
    // failure the dataset is closed, which callers see as isActive() being false.
    query.setSql(sql);
    query.clearParams();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
    if (query.open())
        return true;
    Log->Error(QStringLiteral("SQL execution failed (report): ") + query.lastError() + QStringLiteral(" | SQL: ") + sql);
    query.close();
    return false;
}

// Backslashes become slashes before cleanPath folds "..", so "a\\..\\..\\x" becomes "../x" and is
// refused. The drive test also catches "C:x", which isAbsolutePath may not treat as absolute.
// "sub\\a.jpg" becomes "sub/a.jpg" under LocalIMG. An empty result tells the caller to skip the
// picture.
QString TDMPrint::imagePath(const QString &stored) const
{
    // Stored as "yyyy-mm\name.ext" under the image folder; nothing outside it is read.
    const QString rel = QDir::cleanPath(QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const bool drive = rel.size() >= 2 && rel.at(0).isLetter() && rel.at(1) == QLatin1Char(':');
    if (rel.isEmpty() || QDir::isAbsolutePath(rel) || drive || rel == QLatin1String("..") ||
        rel.startsWith(QLatin1String("../"))) {
        Log->Warn(QStringLiteral("Report picture outside the image folder, not printed: ") + stored);
        return {};
    }
    return QDir(FCtrl.LocalIMG).filePath(rel);
}

void TDMPrint::runImageQuery(const QString &StudyID)
{
    // Only media flagged print_selected are returned. Column 0 holds the stored path and column 1
    // the media id, and PrepareReport reads them by index. The SQL has no order by, so the rows
    // come in the database's order.
    execute(FDQryRptImage,
            QStringLiteral("select file_path,mi.[id] from series_infor si,media_infor mi where si.[id]=mi.[series_id] and "
                           "mi.[print_selected]=1 and si.[study_id]=:study_id"),
            {{QStringLiteral("study_id"), StudyID}});
}

bool TDMPrint::PrepareReport(const Dataset &FmtList, const QString &StudyNum)
{
    PrepareError.clear();
    // The default layouter is restored here, which undoes the kept-pages layouter a signed
    // preparation installs. The stamp is FStamp, which is set only during a draft preparation.
    frxReport.setLayouter({});
    frxReport.setPageStamp(FStamp);
    // 1. The study; without it nothing else is opened.
    FDQryRptStudy.setParam(QStringLiteral("wsmodel"), FCtrl.WSMODEL);
    FDQryRptStudy.setParam(QStringLiteral("study_num"), StudyNum);
    if (!FDQryRptStudy.open() || FDQryRptStudy.isEmpty()) {
        if (!FDQryRptStudy.lastError().isEmpty())
            Log->Error(QStringLiteral("SQL execution failed (report): ") + FDQryRptStudy.lastError());
        PrepareError = FCtrl.Lang.Msg_rpt_study_not_found.isEmpty()
                           ? QStringLiteral("There is no study %1 with its physician and creator.").arg(StudyNum)
                           : FormatOr(FCtrl.Lang.Msg_rpt_study_not_found, {StudyNum});
        // The study dataset is closed so that a failed study leaves no open row from the previous
        // run.
        FDQryRptStudy.close();
        return false;
    }
    // 2. Visit, health status, patient and series of that study.
    const QString patientId = FDQryRptStudy.asString(QStringLiteral("患者ID"));
    FDQryRptVisit.setParam(QStringLiteral("v_id"), FDQryRptStudy.asString(QStringLiteral("就诊ID")));
    FDQryRptStatus.setParam(QStringLiteral("p_id"), patientId);
    FDQryRptPatient.setParam(QStringLiteral("p_id"), patientId);
    FDQryRptSeries.setParam(QStringLiteral("s_id"), FDQryRptStudy.asString(QStringLiteral("检查ID")));
    // A failure here is logged but preparation goes on, and tableOf gives that dataset an empty
    // table.
    for (Dataset *ds : {&FDQryRptVisit, &FDQryRptStatus, &FDQryRptPatient, &FDQryRptSeries})
        if (!ds->open())
            Log->Error(QStringLiteral("SQL execution failed (report): ") + ds->lastError());
    bindDatasets();
    // 3. The copy's template. One that is empty or cannot be read makes no report: the engine
    // keeps nothing of the template it held before, which is another format's layout.
    if (FmtList.isActive() && !FmtList.isEmpty()) {
        const QString name = FmtList.asString(QStringLiteral("name"));
        const QByteArray format = FmtList.asBytes(QStringLiteral("format"));
        QString error;
        if (format.isEmpty())
            error = QStringLiteral("the format is empty");
        else
            frxReport.loadTemplate(format, &error);
        if (!error.isEmpty()) {
            Log->Warn(QStringLiteral("Report format not readable, %1: %2").arg(name, error));
            // The template is cleared so that a later preparation cannot print the layout of
            // another format.
            frxReport.setTemplate(rpt::ReportTemplate());
            PrepareError = FormatOr(FCtrl.Lang.Msg_rpt_format_unreadable.isEmpty()
                                        ? QStringLiteral("The report format \"%s\" cannot be read (%s).")
                                        : FCtrl.Lang.Msg_rpt_format_unreadable,
                                    {name, error});
            return false;
        }
        // The layout's labels in the program's language; the stored layout keeps its own.
        rpt::ReportTemplate shown = frxReport.reportTemplate();
        for (rpt::ReportPage &page : shown.pages)
            for (rpt::ReportBand &band : page.bands)
                for (rpt::ReportObject &object : band.objects)
                    if (object.kind == rpt::ReportObject::Kind::Text)
                        object.text = FSQL.ReportLabelText(object.text);
        frxReport.setTemplate(shown);
        frxReport.setTitle(FSQL.CaptionText(name));
    }
    // 4. The name of saves and exports says whose report it is.
    frxReport.setFileName(PdfBaseName(StudyNum, FDQryRptPatient.isActive() && !FDQryRptPatient.isEmpty()
                                                    ? FDQryRptPatient.asString(QStringLiteral("姓名"))
                                                    : QString()));
    // 5. The variables, as quoted texts.
    rpt::ReportData &data = frxReport.data();
    // Variables are cleared first, so ImgPath slots set for an earlier study do not carry over to
    // this one.
    data.clearVariables();
    data.setVariable(QStringLiteral("HName"), rpt::quotedText(FCtrl.HospitalName));
    data.setVariable(QStringLiteral("HEName"), rpt::quotedText(FCtrl.HospitalEName));
    data.setVariable(QStringLiteral("RptComment"), rpt::quotedText(FCtrl.Advert));
    data.setVariable(QStringLiteral("RptName"), rpt::quotedText(FCtrl.SysName + FCtrl.Lang.Lbl_report));
    const QString studyId = FDQryRptStudy.asString(QStringLiteral("检查ID"));
    runImageQuery(studyId);
    // The pictures print with their marks (drawn at the size they print), unless the study
    // prints its pictures without them; earlier pictures chosen for comparison take the frames
    // left over, each with its date.
    const bool original = FSQL.PrintOriginal(studyId);
    // The hashes are shared pointers because the picture filter lambda keeps copies of them after
    // this call returns.
    auto marks = std::make_shared<QHash<QString, imaging::Annotation>>();
    auto captions = std::make_shared<QHash<QString, QString>>();
    int slot = 0;
    // slot advances on every row, including rows skipped by continue. So a skipped row leaves a
    // gap: for rows a, empty and b, ImgPath0 is a, ImgPath1 is unset and ImgPath2 is b. At most
    // four rows are looked at.
    for (int i = 0; slot < 4 && FDQryRptImage.isActive() && i < FDQryRptImage.rowCount(); ++i, ++slot) {
        const QString stored = FDQryRptImage.valueAt(i, 0).toString();
        if (stored.isEmpty())
            continue; // an empty path leaves its variable unset
        const QString path = imagePath(stored);
        if (path.isEmpty())
            continue;
        data.setVariable(QStringLiteral("ImgPath%1").arg(slot), rpt::quotedText(path));
        if (!original) {
            const imaging::Annotation a = FSQL.LoadAnnotation(FDQryRptImage.valueAt(i, 1).toString());
            if (!a.isEmpty())
                marks->insert(path, a);
        }
    }
    // Reference pictures fill only the slots left over, and slot grows only when a reference is
    // placed, so a skipped reference uses no slot. A reference path already captioned is skipped.
    // The captions check does not look at the study's own pictures.
    for (const TDMSQL::TReferencePicture &ref : FSQL.ReferenceMedia(studyId)) {
        if (slot >= 4)
            break;
        const QString path = imagePath(ref.FilePath);
        if (path.isEmpty() || captions->contains(path))
            continue;
        data.setVariable(QStringLiteral("ImgPath%1").arg(slot++), rpt::quotedText(path));
        // The caption shows the first ten characters of the study date, followed by the study
        // number.
        captions->insert(path, FormatOr(FCtrl.Lang.Lbl_compare_refcaption.isEmpty() ? QStringLiteral("%s  %s")
                                                                                  : FCtrl.Lang.Lbl_compare_refcaption,
                                        {ref.StudyDate.left(10), ref.StudyNum}));
        if (!original) {
            const imaging::Annotation a = FSQL.LoadAnnotation(ref.MediaID);
            if (!a.isEmpty())
                marks->insert(path, a);
        }
    }
    // With nothing to draw, no filter is set and pictures print unchanged.
    if (marks->isEmpty() && captions->isEmpty())
        frxReport.setPictureFilter({});
    else
        frxReport.setPictureFilter([marks, captions](const QString &path, const QSize &size, QImage &image) {
            const auto a = marks->constFind(path);
            if (a != marks->cend())
                image = imaging::annotated(image, size, *a);
            const auto c = captions->constFind(path);
            if (c != captions->cend())
                imaging::drawCaption(image, *c);
        });
    // 6. Prepare; a picture that cannot be read prints its frame with this text.
    if (!FCtrl.Lang.Lbl_imagemissing.isEmpty())
        frxReport.setMissingPictureText(FCtrl.Lang.Lbl_imagemissing);
    // A failed prepare returns the engine's own error text.
    if (!frxReport.prepare()) {
        PrepareError = frxReport.lastError();
        return false;
    }
    for (const QString &w : frxReport.warnings())
        Log->Warn(QStringLiteral("Report: ") + w);
    return true;
}

void TDMPrint::bindDatasets()
{
    const QStringList names = DatasetNames();
    const Dataset *sets[] = {&FDQryRptStudy, &FDQryRptVisit, &FDQryRptStatus, &FDQryRptPatient, &FDQryRptSeries};
    for (int i = 0; i < names.size(); ++i)
        frxReport.data().setDataset(names[i], tableOf(*sets[i]));
}

bool TDMPrint::openStudyList()
{
    // The study-side list, made when this workstation has no copy yet.
    Dataset &list = DMList->FDQryPrintFmt;
    // An open, non-empty list is reused as it stands, so its current row stays where
    // LocateStudyFormat put it.
    if (list.isActive() && !list.isEmpty())
        return true;
    const auto load = [&] {
        list.setSql(QStringLiteral("select * from print_fmt where template=0 and machine_id=:machine_id"));
        list.setParam(QStringLiteral("machine_id"), FCtrl.WSID);
        list.open();
    };
    load();
    // The list is reloaded only when GenRptPrintFmtList returns a positive count. The result is
    // true even when the list is still empty.
    if (list.isActive() && list.isEmpty() && FSQL.GenRptPrintFmtList(FCtrl.WSID) > 0)
        load();
    return list.isActive();
}

void TDMPrint::LocateStudyFormat(const QString &PtFtId)
{
    openStudyList();
    // PrepareStudy later reads the format from whatever row the list is on.
    if (!PtFtId.isEmpty())
        DMList->FDQryPrintFmt.locate(QStringLiteral("id"), PtFtId);
}

bool TDMPrint::StudyDesign(const QString &StudyNum, QWidget *parent)
{
    Log->Info(QStringLiteral("Open report designer, study_num=") + StudyNum);
    // PrepareReport loads a translated copy of the layout. The reload below replaces it with the
    // stored bytes, and any error from that reload is ignored. Without a design viewer the result
    // is false.
    if (!PrepareReport(FSQL.FDQryRptFmt, StudyNum)) {
        Log->Warn(QStringLiteral("Report designer failed, data not prepared, study_num=") + StudyNum);
        return false;
    }
    // The designer edits the layout as stored, its labels untranslated.
    QString error;
    if (FSQL.FDQryRptFmt.isActive() && !FSQL.FDQryRptFmt.isEmpty())
        frxReport.loadTemplate(FSQL.FDQryRptFmt.asBytes(QStringLiteral("format")), &error);
    if (FViewers.design)
        return FViewers.design(frxReport, parent);
    return false;
}

QStringList TDMPrint::VariableNames()
{
    // These match the variables PrepareReport sets: the four ImgPath slots match its four picture
    // frames.
    return {QStringLiteral("HName"),    QStringLiteral("HEName"),   QStringLiteral("RptComment"),
            QStringLiteral("RptName"),  QStringLiteral("ImgPath0"), QStringLiteral("ImgPath1"),
            QStringLiteral("ImgPath2"), QStringLiteral("ImgPath3")};
}

bool TDMPrint::frxDesignerSaveReport(const QByteArray &Bytes, bool SaveAs)
{
    StoreError.clear();
    // Save As wrote its file; the database keeps what it had.
    if (SaveAs)
        return false;
    Dataset &list = FSQL.FDQryRptFmt;
    if (!list.isActive() || list.isEmpty() || list.currentRow() < 0) {
        StoreError = QStringLiteral("no report format is selected");
        return false;
    }
    // The list's picture shows the copy as the engine prints it now, with the study's data.
    QByteArray png;
    // The thumbnail is rendered at scale 50 from a prepared copy of the report. If preparing fails
    // or gives no pages, png stays empty and the stored picture is left as it was.
    rpt::Report shown = frxReport;
    if (shown.prepare() && !shown.prepared().isEmpty()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        rpt::pageImage(shown.prepared().pages.first(), 50).save(&buffer, "PNG");
    }
    const QString name = list.asString(QStringLiteral("name"));
    if (!list.edit()) {
        StoreError = list.lastError();
        Log->Error(QStringLiteral("Report format not saved: %1: %2").arg(name, StoreError));
        return false;
    }
    list.setValue(QStringLiteral("format"), Bytes);
    if (!png.isEmpty())
        list.setValue(QStringLiteral("picture"), png);
    // A failed post is cancelled, so the row is not left in edit state.
    if (!list.post()) {
        StoreError = list.lastError().isEmpty() ? QStringLiteral("the database refused the change") : list.lastError();
        Log->Error(QStringLiteral("Report format not saved: %1: %2").arg(name, StoreError));
        list.cancel();
        return false;
    }
    Log->InfoFmt(QStringLiteral("Report format saved: %s (%d bytes)"), {name, int(Bytes.size())});
    return true;
}

bool TDMPrint::PrepareStudy(const QString &StudyNum)
{
    openStudyList();
    return PrepareReport(DMList->FDQryPrintFmt, StudyNum);
}

QString TDMPrint::studyIdOf(const QString &StudyNum)
{
    // Gives the first matching study by rowid, or an empty string when none matches.
    return FSQL.FDConn.scalar(QStringLiteral("select id from study_infor where study_num=? order by rowid limit 1"), {StudyNum})
        .toString();
}

bool TDMPrint::prepareOutput(const QString &StudyNum)
{
    // ShowsSigned is true only after the kept signed pages have been prepared. FStamp is set just
    // for the draft PrepareStudy call, so other preparations carry no stamp.
    ShowsSigned = false;
    const QString studyId = studyIdOf(StudyNum);
    // Any state other than Draft takes the signed path below.
    if (ReportState(FSQL, studyId) == TReportState::Draft) {
        const QString mark = FCtrl.Lang.Lbl_draftstamp;
        FStamp = [mark](rpt::PreparedPage &page) { StampPage(page, mark, QColor(0xc0, 0, 0), mark); };
        const bool ok = PrepareStudy(StudyNum);
        FStamp = nullptr;
        return ok;
    }
    // Signed: the pages kept at signing, whatever the study's rows or the layout hold now; laid
    // out again (a page setup in the preview) they stay the same.
    PrepareError.clear();
    const std::optional<rpt::PreparedReport> kept = SignedPages(FSQL, studyId);
    if (!kept || kept->pages.isEmpty()) {
        PrepareError = QStringLiteral("The signed report of study %1 cannot be read.").arg(StudyNum);
        return false;
    }
    frxReport.setPageStamp({});
    // The layouter ignores the template and swaps in the kept pages. It keeps only the name the
    // engine gave the output.
    frxReport.setLayouter([kept = *kept](const rpt::ReportTemplate &, rpt::PreparedReport &out,
                                         rpt::Report::PageFiller *, QString *) {
        const QString name = out.name;
        out = kept;
        out.name = name;
        return true;
    });
    // A template with no pages, such as the one left after an unreadable format, is given one
    // blank page before preparing.
    if (frxReport.reportTemplate().pages.isEmpty()) {
        rpt::ReportTemplate one;
        one.pages << rpt::ReportPage();
        frxReport.setTemplate(one);
    }
    // The patient dataset is not opened on this path, so the patient's name is looked up directly.
    frxReport.setFileName(PdfBaseName(StudyNum, FSQL.FDConn
                                                    .scalar(QStringLiteral("select pi.name from patient_infor pi,study_infor si "
                                                                           "where si.id=? and pi.id=si.patient_id"),
                                                            {studyId})
                                                    .toString()));
    ShowsSigned = frxReport.prepare();
    if (!ShowsSigned)
        PrepareError = frxReport.lastError();
    return ShowsSigned;
}

bool TDMPrint::StudyPreview(const QString &StudyNum, QWidget *parent)
{
    if (!prepareOutput(StudyNum)) {
        Log->Warn(QStringLiteral("Preview failed, data not prepared, study_num=") + StudyNum);
        return false;
    }
    Log->Info(QStringLiteral("Preview report, study_num=") + StudyNum);
    // The audit result is ignored here. The result is true even when no preview viewer is set.
    FSQL.AuditStudyNum(QStringLiteral("open"), StudyNum, QStringLiteral("report preview"));
    ShownStudyNum = StudyNum;
    if (FViewers.preview)
        FViewers.preview(frxReport, parent);
    return true;
}

bool TDMPrint::StudyPrint(const QString &StudyNum, QWidget *parent)
{
    if (!prepareOutput(StudyNum))
        return false;
    // Recorded before the report leaves the program: without its record, it does not.
    if (!FSQL.AuditStudyNum(QStringLiteral("print"), StudyNum, QString(), &PrepareError))
        return false;
    if (FViewers.print)
        FViewers.print(frxReport, parent);
    return true;
}

QString TDMPrint::PdfBaseName(const QString &StudyNum, const QString &PatientName)
{
    // Characters that no file system takes, or that would make a path, become '_'; dots and
    // spaces at the ends would be dropped or hide the file.
    const auto safe = [](QString s) {
        // For example, study "S:1" with patient " ab.  " gives "S_1" and "ab" (simplified, then
        // the trailing dot dropped), so the result is "S_1_ab". If both are empty the result is
        // "report".
        s.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
        while (s.startsWith(QLatin1Char('.')) || s.startsWith(QLatin1Char(' ')))
            s.remove(0, 1);
        while (s.endsWith(QLatin1Char('.')) || s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    };
    const QString number = safe(StudyNum), patient = safe(PatientName.simplified());
    if (patient.isEmpty())
        return number.isEmpty() ? QStringLiteral("report") : number;
    return number.isEmpty() ? patient : number + QLatin1Char('_') + patient;
}

QString TDMPrint::StudySaveAsPdf(const QString &StudyNum, const std::function<QString(const QString &)> &ChoosePath)
{
    LeftOut.clear();
    if (!prepareOutput(StudyNum))
        return {};
    // After a successful preparation PrepareError is empty, so a cancelled save returns empty with
    // PrepareError still empty.
    QString path = ChoosePath ? ChoosePath(frxReport.fileName() + QStringLiteral(".pdf")) : QString();
    if (path.isEmpty())
        return {}; // not saved, nothing wrong
    // A suffix is added only when there is none: "x" becomes "x.pdf" and "x.txt" is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    // The save is recorded first, and a failed record stops the save.
    if (!FSQL.AuditStudyNum(QStringLiteral("pdf"), StudyNum, QDir::toNativeSeparators(path), &PrepareError))
        return {};
    if (ShowsSigned) {
        // The PDF as signed, byte for byte, so that its stored SHA-256 still matches.
        QSaveFile out(path);
        // The stored signed bytes are written, not the prepared pages. QSaveFile replaces the
        // target only on commit, so a failed write leaves no partial file.
        if (!out.open(QIODevice::WriteOnly) || out.write(SignedPdf(FSQL, studyIdOf(StudyNum))) < 0 || !out.commit()) {
            PrepareError = out.errorString();
            Log->Error(QStringLiteral("Report not saved as PDF: ") + PrepareError);
            return {};
        }
        Log->InfoFmt(QStringLiteral("Signed report saved as PDF, study_num=%s"), {StudyNum});
        return path;
    }
    // Unsigned reports are exported from the pages the engine has just prepared.
    const rpt::ExportResult r = rpt::exportReport(frxReport.prepared(), rpt::ExportFormat::Pdf, path);
    if (!r.ok) {
        PrepareError = r.error;
        Log->Error(QStringLiteral("Report not saved as PDF: ") + r.error);
        return {};
    }
    Log->InfoFmt(QStringLiteral("Report saved as PDF, study_num=%s"), {StudyNum});
    // Pictures that could not be read are listed in LeftOut. The save still counts as done and the
    // path is returned.
    if (!frxReport.missingPictures().isEmpty()) {
        LeftOut = rpt::listMissing(frxReport.missingPictureReasons());
        Log->Warn(QStringLiteral("Pictures left out of the PDF, study_num=%1: %2").arg(StudyNum, LeftOut));
    }
    return path;
}
