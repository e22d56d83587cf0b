// Every window of the program on the work area a 1366x768 screen leaves beside a task bar, in
// both languages: each window fits, its buttons lie inside it, and no text is wider than its
// control (labels, buttons, check boxes, group titles, drop-downs, column headers, tabs). The
// test program makes its own offscreen screen (LUMORA_FIT_SCREEN=WxH picks another size, e.g. a
// 1920x1080 screen's 1920x1040); with LUMORA_SHOT_DIR set it saves a picture of every window.

#include "app/uabout.h"
#include "app/uappstate.h"
#include "app/udmctrl.h"
#include "app/uinput_box.h"
#include "app/ulang.h"
#include "app/ulauncher.h"
#include "app/ulogin.h"
#include "app/umain.h"
#include "app/uprogress.h"
#include "app/uqrcode.h"
#include "app/ustartup.h"
#include "appointments/upatient_appt_add.h"
#include "capture/ucap_view.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/ubodylist.h"
#include "dict/udatadic_edit.h"
#include "dict/udatadicimport.h"
#include "dict/ureqdept.h"
#include "patients/upatient_infor.h"
#include "patients/upatient_query.h"
#include "patients/upatient_status.h"
#include "patients/upatient_vinfor.h"
#include "platform/capture/videocapture.h"
#include "platform/report/designer/designerscene.h"
#include "platform/report/designer/designerwindow.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dialogservice.h"
#include "queries/uquery_param.h"
#include "queries/uquery_table.h"
#include "reports/udmprint.h"
#include "studies/ucompare.h"
#include "studies/uimage_view.h"
#include "studies/ustudy_setcopy.h"
#include "studies/ustudyreport.h"
#include "support/clinic.h"
#include "support/screenfit.h"
#include "support/testenv.h"
#include "support/uitest.h"
#include "templates/udesc_dic_man.h"
#include "templates/udiag_dic_man.h"
#include "templates/udiag_dic_sel.h"
#include "users/uuser_auth_edit.h"
#include "users/uuser_infor_edit.h"
#include "users/uuserpsw.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <functional>
#include <memory>

namespace rpt = platform::report;

namespace {

// Builds a seeded station and opens each program window in turn: the launcher windows, the main
// and login windows, the small dialogs, and forms driven into states such as a found list or an
// open report. Each scene is a function that creates its windows and hands each one to a Check
// callback. That callback shows the window, gathers what fitFaults reports and saves a picture.
// fits runs every scene once per language. The Station behind the scenes is cached per language,
// so scenes run in order reuse one database and reset it only when the language changes. main
// writes the offscreen screen description before QApplication exists.
const QString kDivType = QStringLiteral("DD220A60-028B-5539-A9FD-71152DFE688C");     // administrative divisions
// Selected by LoadQueryList in the queries scene; its parameters and SQL text come from the seeded
// database.
const QString kDeptListQuery = QStringLiteral("6BB38942-AAF7-5377-B811-ED0C6DA8DC23"); // a saved query

// A station with a day's work: patients, a study with pictures, the report layouts, every
// launcher window registered, in one language.
struct Station {
    // The database the lists and SQL layer sit on; the constructor stops the whole run with qFatal
    // when it did not open, since no scene can work without it.
    ListsDb db;
    // Owned here; the global DMPrint points at it for as long as this Station lives.
    std::unique_ptr<TDMPrint> print;
    // Holds the study pictures. LocalIMG points into it, so the files vanish together with the
    // Station.
    QTemporaryDir images;
    // Compared by TestScreenFit::station to decide whether this Station can be reused for a row.
    QString language;
    // Order matters: the language and its locale are loaded first, then the workstation fields,
    // then the printer, then the launcher registry, and only then the data, because fill builds
    // print formats through sql().
    explicit Station(const QString &lang) : language(lang)
    {
        if (!db.ok)
            qFatal("database not opened");
        TDMCTRL &ctrl = *db.db.ctrl;
        // Resolves to appPath/lang/<code>.lng, e.g. lang/2052.lng for "2052". A missing file
        // aborts the run rather than letting every text check pass on empty captions.
        if (!ctrl.Lang.LoadLang(db.db.env.appPath() + QStringLiteral("lang/") + lang + QStringLiteral(".lng")))
            qFatal("language %s not loaded", qPrintable(lang));
        // The same locale goes to the application and to the captions the SQL layer produces, so
        // the column headers match the window texts.
        ApplyLangLocale(LangFileLocale(lang + QStringLiteral(".lng")));
        sql().SetCaptionLanguage(LangFileLocale(lang + QStringLiteral(".lng")));
        // Marks the session as logged on with Admin set before any window is built, since the
        // windows read these fields when they are constructed.
        ctrl.Logon = ctrl.Admin = true;
        // These texts mix Latin and CJK characters, so both scripts are measured in the labels
        // that show them.
        ctrl.UDisName = ctrl.UDuty = QStringLiteral("系统管理员");
        ctrl.WSID = QStringLiteral("WS-A");
        ctrl.WSROOM = QStringLiteral("内镜二室");
        ctrl.WSMODEL = QStringLiteral("EVIS X1");
        ctrl.LocalIMG = images.path() + QLatin1Char('/');
        ctrl.HospitalName = QStringLiteral("St. Mary's 人民医院");
        ctrl.SysName = QStringLiteral("电子胃镜");
        ctrl.VideoTestSource = true;
        // Enabled both on the control block and on VideoCapture itself. VideoSource then picks the
        // last input the list reports, which is the test source once it is enabled.
        platform::capture::VideoCapture::setTestSourceEnabled(true);
        ctrl.VideoSource = quint8(platform::capture::VideoCapture::videoInputs().size() - 1);
        print = std::make_unique<TDMPrint>(sql(), ctrl);
        // Set before the windows register and open, because they reach the printer through this
        // global.
        DMPrint = print.get();
        RegisterLauncherWindows();
        fill();
    }
    // Clears the global only while it still refers to this Station's printer, so it is never left
    // pointing at a destroyed object.
    ~Station()
    {
        if (DMPrint == print.get())
            DMPrint = nullptr;
    }
    // These helpers hand out references into db, so they are valid only while this Station lives.
    TDMCTRL &ctrl() { return *db.db.ctrl; }
    TDMSQL &sql() { return db.sql(); }
    TDMList &lists() { return *db.lists; }

    // Long names where a clinic has them; a study N<k> with pictures and a layout.
    void fill()
    {
        // Six studies are created, one per hour. The time text is zero-padded, so i=0 gives
        // "08:15:00" and i=5 gives "13:15:00". The last argument asks for two pictures per study,
        // which the loop below fills in.
        ClinicData c{sql()};
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        for (int i = 0; i < 6; ++i)
            c.study(today + QStringLiteral(" %1:15:00").arg(8 + i, 2, 10, QLatin1Char('0')), QVariant(), 0, true, 2);
        // Without a where clause, so every patient gets the same long name and contact data.
        db.exec(QStringLiteral("update patient_infor set name='欧阳东方明', phone_numer='13800001234', "
                               "id_number='11010519900307123X', st_address='长安街1号'"));
        // Each coded field of the patients shows the longest text its list has.
        const char *coded[][2] = {{"sex", "sex"},           {"id_type_id", "id_type"}, {"ins_type", "insurance"},
                                  {"contry_id", "contry"},  {"occ_id", "occupation"},  {"nation", "nation"},
                                  {"religious_id", "religious"}, {"special_group", "special"}};
        // The loop variable shadows ClinicData c. Each pair names a patient column and a
        // dictionary type. For {"id_type_id","id_type"}, the column gets the data_code whose
        // data_value is longest among that type's entries.
        for (const auto &c : coded)
            db.exec(QStringLiteral("update patient_infor set %1=(select dd.data_code from dic_data dd, dic_type dt "
                                   "where dt.id=dd.type_id and dt.dic_sys_name=? order by length(dd.data_value) desc "
                                   "limit 1)").arg(QLatin1String(c[0])),
                    {QLatin1String(c[1])});
        // The first-level division is the longest-named layer-1 entry of the division type.
        // create_date is stamped now, so the patient counts as created today.
        db.exec(QStringLiteral("update patient_infor set admin_div_1=(select id from dic_data where type_id=? and "
                               "layer=1 order by length(data_value) desc limit 1), create_date=?"),
                {kDivType, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
        // Must run after the statement above, since the subquery reads each row's admin_div_1 to
        // pick the longest-named child of that division.
        db.exec(QStringLiteral("update patient_infor set admin_div_2=(select id from dic_data where p_id="
                               "patient_infor.admin_div_1 order by length(data_value) desc limit 1)"));
        // Every study gets the admin as physician and creator, plus a description and diagnosis
        // text.
        db.exec(QStringLiteral("update study_infor set phys_id=?,create_u_id=?,study_desc=?,study_diag=?"),
                {seed::AdminId, seed::AdminId, QStringLiteral("胃窦黏膜光滑"), QStringLiteral("慢性浅表性胃炎")});
        // Created before saving, since QImage::save does not make missing directories.
        QDir().mkpath(images.filePath(QStringLiteral("2024-12")));
        QImage img(800, 600, QImage::Format_RGB32);
        img.fill(QColor(180, 90, 80));
        // For study k, picture i is saved as 2024-12/img<k>_<i>.jpg and media row M<k>_<i> gets
        // that path with backslashes. For example, k=1, i=0 gives M1_0 at 2024-12\img1_0.jpg, the
        // row the viewer scene loads. The update changes only rows that already have that id.
        for (int k = 1; k <= c.n; ++k)
            for (int i = 0; i < 2; ++i) {
                const QString rel = QStringLiteral("2024-12/img%1_%2.jpg").arg(k).arg(i);
                img.save(images.filePath(rel), "JPEG", 90);
                db.exec(QStringLiteral("update media_infor set file_path=?,print_selected=1,media_type='P',"
                                       "comp_method='JPEG',comp_ratio='10:1',acqu_date=? where id=?"),
                        {QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\')), today,
                         QStringLiteral("M%1_%2").arg(k).arg(i)});
            }
        // Builds the print formats for this workstation. The next statement needs them, since it
        // sets every study's layout to the non-template format with code '03'.
        sql().GenRptPrintFmtList(ctrl().WSID);
        db.exec(QStringLiteral("update study_infor set pt_ft_id=(select id from print_fmt where template=0 and "
                               "code='03')"));
    }
};

using Check = std::function<void(QWidget &w, const QString &name)>;
using Scene = std::function<void(Station &s, const Check &check)>;

// A launcher window as its button opens it.
Scene launcher(const char *button)
{
    // button comes from a string literal, so capturing the pointer outlives the call. An
    // unregistered name stops the run, because a missing factory would hide a window from the
    // check.
    return [button](Station &s, const Check &check) {
        Q_UNUSED(s);
        const TLauncherFactory factory = LauncherWindow(QLatin1String(button));
        if (!factory)
            qFatal("no window for %s", button);
        // Built without a parent and deleted when the scene returns.
        std::unique_ptr<QDialog> w(factory(nullptr));
        check(*w, QLatin1String(button));
    };
}

// A modal window that an action opens; checked once it is up, then closed.
void checkModal(const Check &check, const QString &name, const std::function<void()> &open,
                const std::function<void(QWidget *)> &before = {})
{
    // Set inside the callback; if open() returns without a modal appearing, the scene fails with
    // the window's name.
    bool seen = false;
    // Registered before open() because the action blocks inside the modal's event loop. The
    // callback runs while the modal is up: first the optional before hook, then the check. It then
    // closes and rejects the dialog so the event loop ends and open() returns.
    onNextModal([&](QWidget *modal) {
        seen = true;
        if (before)
            before(modal);
        check(*modal, name);
        modal->close();
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
    });
    open();
    if (!seen)
        QTest::qFail(qPrintable(name + QStringLiteral(" did not open")), __FILE__, __LINE__);
}

// Rebuilt on every call. fits_data stores only an index and fits calls scenes() again, so the
// order must stay the same between calls.
QList<QPair<QString, Scene>> scenes()
{
    QList<QPair<QString, Scene>> list;
    // Sixteen launcher windows, each row named after its button and opened exactly as that button
    // opens it.
    for (const char *b : {"btnStudy", "btnPInfor", "btnAppoint", "btnStatRpt", "btnSearch", "btnMedia", "btnDataDic",
                          "btnUserMan", "btnReqDept", "btnSysParam", "btnDBMan", "btnCapSet", "btnRepDesign",
                          "btnBodyList", "btnDescDic", "btnDiagDic"})
        list.append({QLatin1String(b), launcher(b)});

    list.append({QStringLiteral("main"), [](Station &s, const Check &check) {
                     Tfmain w(s.ctrl(), s.sql());
                     check(w, QStringLiteral("main"));
                 }});
    list.append({QStringLiteral("login"), [](Station &s, const Check &check) {
                     Tflogin w(s.ctrl());
                     check(w, QStringLiteral("login"));
                     // Checked as a second window inside the same scene, so the one row covers
                     // both login windows.
                     TfrmAdminPassword p(s.ctrl(), QStringLiteral("admin"));
                     check(p, QStringLiteral("admin_password"));
                 }});
    list.append({QStringLiteral("small"), [](Station &s, const Check &check) {
                     const TLang &lang = s.ctrl().Lang;
                     TfrmAbout about(lang, TestEnv::binDir() + QLatin1Char('/'));
                     check(about, QStringLiteral("about"));
                     TfrmQRCode qr(lang, QStringLiteral("https://example.org/contact"));
                     check(qr, QStringLiteral("qrcode"));
                     TfrmProgress progress(lang);
                     // Given a position and both captions before the check, so the progress labels
                     // hold real text when they are measured.
                     progress.ShowProgress(0, 0, 3, 0);
                     progress.SetProgressCaption(lang.Lbl_loadprogram, lang.Lbl_loadprgdb);
                     check(progress, QStringLiteral("progress"));
                     platform::ScriptedDialogService dialogs;
                     TfrmInputBox box(lang, dialogs);
                     // Filled with the main caption, a prompt, both button texts and "2024" as the
                     // preset value, so every control carries text.
                     box.Setup(lang.Win_main_cap, lang.Msg_input_studynum_below, lang.Btn_ok2, lang.Btn_cancel2,
                               QStringLiteral("2024"), false);
                     check(box, QStringLiteral("inputbox"));
                     TfrmStudySetCopy copy(s.ctrl());
                     check(copy, QStringLiteral("study_copy"));
                 }});
    list.append({QStringLiteral("messages"), [](Station &s, const Check &check) {
                     const TLang &lang = s.ctrl().Lang;
                     // The real dialog service opens modal boxes, which checkModal catches and
                     // closes one after another.
                     platform::QtDialogService real;
                     checkModal(check, QStringLiteral("msg_info"), [&] {
                         real.message(nullptr, platform::DialogService::Icon::Information, lang.Win_msgbox_cap_info,
                                      lang.Msg_inputbox_prompt);
                     });
                     checkModal(check, QStringLiteral("msg_confirm"), [&] {
                         real.confirm(nullptr, lang.Win_msgbox_cap_info, lang.Msg_edit_confirm_close);
                     });
                     checkModal(check, QStringLiteral("msg_warning"), [&] {
                         real.message(nullptr, platform::DialogService::Icon::Warning, lang.Win_msgbox_cap_warning,
                                      lang.Msg_inputbox_prompt);
                     });
                 }});
    list.append({QStringLiteral("patients"), [](Station &s, const Check &check) {
                     TfrmPatientInfor w(s.ctrl(), s.sql(), s.lists());
                     check(w, QStringLiteral("patient_register"));
                     // The register form is built first because the visit and status forms take
                     // the sex text its combo box shows.
                     const QString sex = child<QComboBox>(&w, "DBLCbbEhSex")->currentText();
                     TfrmVisitInfor v(s.ctrl(), s.sql(), s.lists(), TfrmVisitInfor::NormalMode, sex, QStringLiteral("2"));
                     check(v, QStringLiteral("patient_visit"));
                     TfrmPatientStatus st(s.ctrl(), s.sql(), s.lists(), TfrmPatientStatus::NormalMode, sex);
                     check(st, QStringLiteral("patient_status"));
                     TfrmPatientQuery q(s.ctrl(), s.sql());
                     // Set before check shows the window.
                     q.PName = QStringLiteral("欧阳");
                     check(q, QStringLiteral("patient_picker"));
                 }});
    list.append({QStringLiteral("patient_record"), [](Station &s, const Check &check) {
                     TfrmPatientInfor w(s.ctrl(), s.sql(), s.lists());
                     // The normal-mode form stays alive but hidden while the record-mode form is
                     // checked.
                     w.hide();
                     TfrmPatientInfor r(s.ctrl(), s.sql(), s.lists(), TfrmPatientInfor::RecordMode);
                     check(r, QStringLiteral("patient_record"));
                 }});
    list.append({QStringLiteral("users"), [](Station &s, const Check &check) {
                     TDMSQL &sql = s.sql();
                     const TLauncherFactory factory = LauncherWindow(QStringLiteral("btnUserMan"));
                     std::unique_ptr<QDialog> man(factory(nullptr));
                     // The edit form needs the user query in edit state. It lives in its own
                     // scope, so it is destroyed before cancel() leaves that state.
                     QVERIFY(sql.FDQryUser.edit());
                     {
                         TfrmUserInfor e(s.ctrl(), sql, false, man.get());
                         check(e, QStringLiteral("user_edit"));
                     }
                     sql.FDQryUser.cancel();
                     // Loads the admin's rights before the rights window is built on them.
                     sql.InitAuthorized(seed::AdminId);
                     TfrmUserAuthor a(s.ctrl(), sql, seed::AdminId);
                     check(a, QStringLiteral("user_rights"));
                     TfrmUserPsw p(s.ctrl(), man.get());
                     check(p, QStringLiteral("user_password"));
                 }});
    list.append({QStringLiteral("dictionary"), [](Station &s, const Check &check) {
                     TDMSQL &sql = s.sql();
                     std::unique_ptr<QDialog> dic(LauncherWindow(QStringLiteral("btnDataDic"))(nullptr));
                     // Moves to the division type before editing, so the type editor and the item
                     // editor both show that type. Each editor is scoped and its query is
                     // cancelled afterwards.
                     QVERIFY(sql.FDQryddt.locate(QStringLiteral("id"), kDivType));
                     QVERIFY(sql.FDQryddt.edit());
                     {
                         Tfrmdatadic_type_edit e(s.ctrl(), sql);
                         check(e, QStringLiteral("dic_type_edit"));
                     }
                     sql.FDQryddt.cancel();
                     QVERIFY(sql.FDQryddlist.edit());
                     {
                         Tfrmdatadic_edit e(s.ctrl(), sql, kDivType, QStringLiteral("行政区划"));
                         check(e, QStringLiteral("dic_item_edit"));
                     }
                     sql.FDQryddlist.cancel();
                     // Passes the division type as both ids, together with a path caption of the
                     // kind the import window shows.
                     TfrmDataDicImport imp(s.ctrl(), sql, {kDivType, kDivType, 1, true}, QStringLiteral("行政区划->[11]北京市"));
                     check(imp, QStringLiteral("dic_import"));
                 }});
    list.append({QStringLiteral("body_parts"), [](Station &s, const Check &check) {
                     std::unique_ptr<QDialog> parts(LauncherWindow(QStringLiteral("btnBodyList"))(nullptr));
                     QVERIFY(s.sql().FDQryBodyParts.edit());
                     {
                         TfrmBodyLstEdit e(s.ctrl(), s.sql(), s.lists());
                         check(e, QStringLiteral("body_part_edit"));
                     }
                     s.sql().FDQryBodyParts.cancel();
                     // Each editor needs its list window open and its query in edit state. Both
                     // are cancelled so the next scene finds the queries unchanged.
                     std::unique_ptr<QDialog> depts(LauncherWindow(QStringLiteral("btnReqDept"))(nullptr));
                     QVERIFY(s.sql().FDQryDept.edit());
                     {
                         TfrmDeptInfor e(s.ctrl(), s.sql());
                         check(e, QStringLiteral("dept_edit"));
                     }
                     s.sql().FDQryDept.cancel();
                 }});
    list.append({QStringLiteral("diagnoses"), [](Station &s, const Check &check) {
                     TDMSQL &sql = s.sql();
                     TfrmDiagDicMan man(s.ctrl(), sql, s.ctrl().WSTYPEID);
                     // The editors are checked only when their list has a row and editing starts;
                     // otherwise they are skipped. diag_common is always checked, so checked stays
                     // above zero.
                     if (sql.FDQryDiagDic.rowCount() > 0 && sql.FDQryDiagDic.edit()) {
                         TfrmDiagDicEdit e(s.ctrl(), sql);
                         check(e, QStringLiteral("diag_edit"));
                         sql.FDQryDiagDic.cancel();
                     }
                     TfrmDiagDicCommon c(s.ctrl(), sql);
                     check(c, QStringLiteral("diag_common"));
                     if (sql.FDQryDiagDicCls.rowCount() > 0 && sql.FDQryDiagDicCls.edit()) {
                         TfrmDiagDicClsEdit e(s.ctrl(), sql);
                         check(e, QStringLiteral("diag_class_edit"));
                         sql.FDQryDiagDicCls.cancel();
                     }
                 }});
    list.append({QStringLiteral("pickers"), [](Station &s, const Check &check) {
                     TDMSQL &sql = s.sql();
                     QString num;
                     // Prepares the report of study S1 for patient P1, which both pickers read.
                     // num receives a value the scene does not use.
                     sql.InitStudyReport(num, QStringLiteral("S1"), QStringLiteral("P1"));
                     TfrmDescSelect d(s.ctrl(), sql, s.ctrl().WSTYPEID);
                     check(d, QStringLiteral("desc_picker"));
                     TfrmDiagDicSelect g(s.ctrl(), sql, s.ctrl().WSTYPEID);
                     check(g, QStringLiteral("diag_picker"));
                 }});
    list.append({QStringLiteral("viewer"), [](Station &s, const Check &check) {
                     s.sql().LoadMediaFromID(QStringLiteral("M1_0"));
                     TfrmImgView v(s.ctrl(), s.sql());
                     // Loads M1_0, whose picture fill saved as 800x600. The window is then sized
                     // to that picture before it is measured.
                     QVERIFY(v.LoadCurrent() == TfrmImgView::TLoad::Ok);
                     v.FitWindowToPicture();
                     check(v, QStringLiteral("image_viewer"));
                     TfrmCapView cap(s.ctrl());
                     check(cap, QStringLiteral("capture_view"));
                     TfrmCompare compare(s.ctrl(), s.sql(), QStringLiteral("S1"), QStringLiteral("M1_0"));
                     check(compare, QStringLiteral("compare"));
                 }});
    list.append({QStringLiteral("queries"), [](Station &s, const Check &check) {
                     TDMSQL &sql = s.sql();
                     // The saved query and its parameters are loaded for the parameter window. The
                     // query's SQL, with the parameters applied, is then run so the table window
                     // has result rows and headers.
                     sql.LoadQueryList(kDeptListQuery);
                     sql.LoadQueryParam();
                     TfrmQueryParam param(s.ctrl(), sql, s.lists());
                     check(param, QStringLiteral("query_parameters"));
                     sql.RunQueryTable(sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt"))));
                     TfrmQueryTable table(s.ctrl(), sql, s.lists());
                     check(table, QStringLiteral("query_table"));
                 }});
    list.append({QStringLiteral("found"), [](Station &s, const Check &check) {
                     Q_UNUSED(s);
                     std::unique_ptr<QDialog> search(LauncherWindow(QStringLiteral("btnSearch"))(nullptr));
                     // Shown before clicking so the query runs on a laid-out window, and the check
                     // then measures the filled grid.
                     search->show();
                     click(search.get(), "btnQuery");
                     check(*search, QStringLiteral("study_search_found"));
                     std::unique_ptr<QDialog> media(LauncherWindow(QStringLiteral("btnMedia"))(nullptr));
                     media->show();
                     // Picks kind index 2 and types "%" as the keyword before filtering, so the
                     // media grid shows results.
                     child<QComboBox>(media.get(), "cbbKind")->setCurrentIndex(2);
                     child<QLineEdit>(media.get(), "edtKeyWord")->setText(QStringLiteral("%"));
                     click(media.get(), "btnFilter");
                     check(*media, QStringLiteral("media_found"));
                 }});
    list.append({QStringLiteral("appointment"), [](Station &s, const Check &check) {
                     TfrmPatientApptAdd e(s.ctrl(), s.sql(), s.lists());
                     // Set before check shows the window.
                     e.PID = QStringLiteral("P1");
                     e.PName = QStringLiteral("欧阳东方明");
                     e.PSex = QStringLiteral("男");
                     check(e, QStringLiteral("appointment_edit"));
                 }});
    list.append({QStringLiteral("report"), [](Station &s, const Check &check) {
                     const TLauncherFactory factory = LauncherWindow(QStringLiteral("btnStudy"));
                     std::unique_ptr<QDialog> study(factory(nullptr));
                     study->show();
                     // The study window stays open as the parent of both modals. The preview has
                     // to open for the scene to pass.
                     checkModal(check, QStringLiteral("report_preview"),
                                [&] { QVERIFY(s.print->StudyPreview(QStringLiteral("N1"), study.get())); });
                     // With the hospital's name chosen: its font shows in the properties.
                     checkModal(
                         check, QStringLiteral("report_designer"),
                         [&] { s.print->StudyDesign(QStringLiteral("N1"), study.get()); },
                         [](QWidget *modal) {
                             // When the modal is not a DesignerWindow, the cast gives null and the
                             // check runs with no selection.
                             if (auto *d = qobject_cast<rpt::DesignerWindow *>(modal))
                                 d->scene()->selectRefs({{0, 0}});
                         });
                 }});
    return list;
}

} // namespace

// Holds at most one Station. Every row reuses it until the language changes.
class TestScreenFit : public QObject
{
    Q_OBJECT
    TestLog m_log;
    std::unique_ptr<Station> m_station;

    // The old Station is reset before the new one is made, so two databases and printers never
    // coexist. Rows are grouped by language, so this rebuilds only when the language changes.
    Station &station(const QString &language)
    {
        if (!m_station || m_station->language != language) {
            m_station.reset();
            m_station = std::make_unique<Station>(language);
        }
        return *m_station;
    }

private slots:
    void initTestCase()
    {
        // Applied before any window is built, so the fonts and styles being measured are those the
        // program uses.
        ApplyAppLook(*qApp); // as the program looks
        qApp->setApplicationDisplayName(QString::fromLatin1(AppTitle));
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        // Logs the screen size the checks ran against.
        qInfo("work area %dx%d", screen->availableGeometry().width(), screen->availableGeometry().height());
    }
    // Drops the Station while QApplication is still alive.
    void cleanupTestCase() { m_station.reset(); }

    // Each window, as a user opens it, fits and shows its texts whole.
    void fits_data()
    {
        // Row names join the scene name and the language code, e.g. "main_2052". The language is
        // the outer loop, so all rows of one language run together.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("scene");
        const auto all = scenes();
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")})
            for (int i = 0; i < all.size(); ++i)
                QTest::newRow(qPrintable(all[i].first + QLatin1Char('_') + language)) << language << i;
    }
    void fits()
    {
        QFETCH(QString, language);
        QFETCH(int, scene);
        Station &s = station(language);
        QStringList faults;
        int checked = 0;
        // Shows the window if the scene has not already done so, then waits 20 ms for layouts to
        // settle before measuring. Every call increments checked. QVERIFY here exits only the
        // lambda.
        const Check check = [&](QWidget &w, const QString &name) {
            if (!w.isVisible()) {
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
            }
            QTest::qWait(20);
            ++checked;
            // Faults from every window of the scene are collected, so one row reports them all at
            // once.
            faults << fitFaults(&w);
            // The picture name is the window name plus language, e.g. "login_1033".
            saveShot(&w, name + QLatin1Char('_') + language);
        };
        scenes().at(scene).second(s, check);
        // Fails a scene that returned without checking anything.
        QVERIFY(checked > 0);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults.join(QLatin1Char('\n'))));
    }

    // On a large screen the big windows take its room: the work area's full height for the
    // main and study windows, most of it for the preview and the diagnosis picker.
    void growsOnALargeScreen()
    {
        // At the default 1366x728 screen this test skips. At 1920x1040 the study window must be at
        // least 980 high and 1900 wide, and the picker and preview at least 780 high.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        if (work.height() < 1000)
            QSKIP("a small screen (LUMORA_FIT_SCREEN=1920x1040 runs this)");
        Station &s = station(QStringLiteral("2052"));
        std::unique_ptr<QDialog> study(LauncherWindow(QStringLiteral("btnStudy"))(nullptr));
        study->show();
        QVERIFY(QTest::qWaitForWindowExposed(study.get()));
        QVERIFY(study->height() >= work.height() - 60);
        QVERIFY(study->width() >= work.width() - 20);
        QString num;
        s.sql().InitStudyReport(num, QStringLiteral("S1"), QStringLiteral("P1"));
        TfrmDiagDicSelect g(s.ctrl(), s.sql(), s.ctrl().WSTYPEID);
        g.show();
        QVERIFY(g.height() >= work.height() * 3 / 4);
        bool seen = false;
        // seen stays false unless the modal reaches three quarters of the work height.
        onNextModal([&](QWidget *modal) {
            seen = modal->height() >= work.height() * 3 / 4;
            modal->close();
        });
        QVERIFY(s.print->StudyPreview(QStringLiteral("N1"), study.get()));
        QVERIFY(seen);
    }

    // The checker itself finds what a user would see cut.
    void checkerFindsClippedTexts()
    {
        // Four controls break the rules: the label is 40 wide for a long text, the button 24 wide
        // for "Delete", and the combo box 40 wide for its CJK item. The last button spans x 280 to
        // 360 and y 180 to 210, while the window is 300x200. The "ok" label fits, so exactly four
        // faults are expected.
        QWidget w;
        w.resize(300, 200);
        auto *label = new QLabel(QStringLiteral("A label far too long for its room"), &w);
        label->setGeometry(0, 0, 40, 20);
        auto *button = new QPushButton(QStringLiteral("Delete"), &w);
        button->setGeometry(0, 30, 24, 24);
        auto *combo = new QComboBox(&w);
        combo->addItem(QStringLiteral("未知性别的人"));
        combo->setGeometry(0, 60, 40, 24);
        auto *outside = new QPushButton(QStringLiteral("X"), &w);
        outside->setGeometry(280, 180, 80, 30);
        auto *fine = new QLabel(QStringLiteral("ok"), &w);
        fine->setGeometry(0, 100, 100, 20);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString faults = fitFaults(&w).join(QLatin1Char('\n'));
        QVERIFY2(faults.contains(QStringLiteral("A label far too long")), qPrintable(faults));
        QVERIFY2(faults.contains(QStringLiteral("\"Delete\"")), qPrintable(faults));
        QVERIFY2(faults.contains(QStringLiteral("未知性别的人")), qPrintable(faults));
        QVERIFY2(faults.contains(QStringLiteral("outside the window")), qPrintable(faults));
        QVERIFY2(!faults.contains(QStringLiteral("\"ok\"")), qPrintable(faults));
        QCOMPARE(fitFaults(&w).size(), 4);
    }
};

// The test makes its screen before the application starts: an offscreen screen of the work
// area's size, unless the test runs on another platform.
int main(int argc, char **argv)
{
    // The template's XXXXXX becomes a unique name. The file is removed when config goes out of
    // scope at the end of main, after the application has read it.
    QTemporaryFile config(QDir::tempPath() + QStringLiteral("/lumora-screen-XXXXXX.json"));
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Another platform, such as a real display, keeps its own screen and the size variable is
    // ignored.
    if (platform.isEmpty() || platform == "offscreen") {
        QByteArray size = qgetenv("LUMORA_FIT_SCREEN");
        if (size.isEmpty())
            size = "1366x728"; // 1366x768 less a 40-pixel task bar
        // "1920x1040" splits into "1920" and "1040". Anything that does not yield two parts, or a
        // file that cannot be opened, ends the program with 2 before QApplication starts.
        const QList<QByteArray> wh = size.split('x');
        if (wh.size() != 2 || !config.open())
            return 2;
        // One screen at the origin with the given width and height, 96 dpi, a pixel ratio of 1 and
        // no window frame margins. The default gives 1366x728.
        config.write("{\"windowFrameMargins\":false,\"screens\":[{\"name\":\"fit\",\"x\":0,\"y\":0,\"width\":" + wh[0] + ",\"height\":" + wh[1] +
                     ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}");
        config.close();
        // Must be set before QApplication is constructed, because the platform plugin and its
        // config file are read there.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    // Fixes font metrics at 96 dpi so the text widths do not depend on the host.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestScreenFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenfit.moc"
