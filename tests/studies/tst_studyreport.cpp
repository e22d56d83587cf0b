// The study report window driven through its controls, with scripted dialogs, against a real
// encrypted database. With LUMORA_SHOT_DIR set, pictures of the window in Chinese and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatient_query.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbnavigator.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "studies/ustudywindows.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QFileInfo>
#include <algorithm>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using platform::data::Dataset;

namespace {

// Drives the study report window through its tool bar, sheet boxes, grids and navigators against a
// database built afresh for each test, with a scripted dialog service that answers every question
// and records each call and message. ReportDb prepares that database and an administrator control,
// while ClinicData and fillShownStudy seed the rows the window opens on. Runner and the inline
// window runners answer the child windows the report opens. StudyReportPlugins() holds the plug-in
// hooks a test may set, and init and cleanup reset them around every case. Each case then checks
// the window's state, the dataset states of the shared TDMSQL queries and the stored rows through
// direct SQL.
struct ReportDb : ListsDb {
    // Does nothing more when the database could not be prepared, so every test checks ok first.
    // Otherwise it makes the user an administrator, so rights checks pass until a test clears
    // Admin. It also sets the display and hospital names; the status bar's panel 7 is expected to
    // show the display name.
    ReportDb()
    {
        if (!ok)
            return;
        db.ctrl->Admin = true;
        db.ctrl->UDisName = QStringLiteral("系统管理员");
        db.ctrl->HospitalName = QStringLiteral("市第一医院");
        db.ctrl->HospitalEName = QStringLiteral("First City Hospital");
    }
    // Text of the last message shown through the dialog service. QList::value gives an empty
    // string when no message was shown yet, so a comparison fails on the text instead of reading
    // past the list.
    QString lastMessage() const { return db.dialogs.messages().value(db.dialogs.messages().size() - 1); }
    // First column of the first result row as an int. A NULL or missing value becomes 0, which the
    // deleted-flag checks read as not deleted.
    int count(const QString &sqlText, const QVariantList &params = {}) { return scalar(sqlText, params).toInt(); }
};

// The tool buttons that are enabled, by name.
void show(QWidget &w)
{
    // Shows and activates the window, then waits for it to become active. Focus, key, Enter and
    // wheel behaviour only works as on screen in the active window, and a timeout fails the
    // calling test.
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Checks the eighteen tool buttons in this fixed order and keeps the enabled names in that same
// order. A comparison with a literal list therefore checks both which buttons are on and that no
// other one is. A count of 17 means every button but one.
QStringList enabledTools(QWidget *w)
{
    QStringList names;
    for (const char *n : {"btnFirst", "btnPrior", "btnNext", "btnLast", "btnLocate", "btnNew", "btnCopy", "btnSave",
                          "btnDel", "btnReDel", "btnPreview", "btnPrint", "btnApptPerfrm", "btnAppoint", "btnPI",
                          "btnPS", "btnVI", "btnClose"})
        if (child<QAbstractButton>(w, n)->isEnabled())
            names << QString::fromLatin1(n);
    return names;
}


// A stored study with everything the sheet shows.
void fillShownStudy(ReportDb &d)
{
    // One timestamp for every create date and the study date, so the seeded rows read as made
    // together and the study is the latest one stored.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Patient P1 with sex code 2 and a birth date, not deleted. The date tests read the stored
    // birth back by this id.
    QVERIFY(d.exec(QStringLiteral("insert into patient_infor (id,name,sex,birth,create_date,deleted) values "
                                  "('P1','王小红','2','1985-04-12',?,0)"), {now}));
    // Health status PS1 for P1, so the history memo and the status part of the sheet have text to
    // show.
    QVERIFY(d.exec(QStringLiteral("insert into patient_status (id,patient_id,genetic_disease,disease_history,create_date) "
                                  "values ('PS1','P1','无','慢性胃炎三年',?)"), {now}));
    // Visit V1 of P1 with age 39, age type 1, route 01, physician, phone and the hospital, room
    // and bed numbers, filling every visit box on the sheet.
    QVERIFY(d.exec(QStringLiteral("insert into visit_infor (id,patient_id,age,age_type,route,admit_date,phys_name,"
                                  "phys_phone,inst_resi,admis_num,room_num,bed_num,create_date) values "
                                  "('V1','P1',39,'1','01','2024-05-06','李医生','13800001234','门诊','1001','12','3',?)"),
                   {now}));
    // Study S1 tied to P1 and V1, with a two-line description (the \n) and a diagnosis. The
    // physician and creator are the seeded administrator id, and the parameters are bound in the
    // order of the four ? marks.
    QVERIFY(d.exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,study_desc,"
                                  "study_diag,phys_id,create_u_id,create_date,deleted) values ('S1','P1','V1','20240506001',?,"
                                  "'食管黏膜光滑，血管纹理清晰。\n胃窦黏膜充血水肿，散在点状糜烂。','慢性浅表性胃炎伴糜烂',?,?,?,0)"),
                   {now, seed::AdminId, seed::AdminId, now}));
    // Series SE1 numbered 01 on the body part with the lowest gen_code, with an empty laterality,
    // so the series panel and its grid have a row.
    QVERIFY(d.exec(QStringLiteral("insert into series_infor (id,study_id,series_num,parts_id,laterality) values "
                                  "('SE1','S1','01',(select id from body_parts order by gen_code limit 1),'')")));
}

// A window runner that records the windows opened and answers the patient picker with OK on
// what it finds for the name it was given (or for pickName when it was given none).
struct Runner {
    // Class name of every dialog the window ran, in the order it ran them. Tests compare this list
    // with the windows a click should have opened, or expect it to stay empty.
    QStringList opened;
    // Name given to the patient picker when the window passed none. leavingAsksForUnsavedChanges
    // sets it so that picking lands on the second seeded patient.
    QString pickName;
    // Called by the window in place of running a dialog. The int returned is taken as that
    // dialog's result.
    int operator()(QDialog &dlg)
    {
        opened << QString::fromLatin1(dlg.metaObject()->className());
        // Only the patient picker is worked through. It is given a name if it has none, shown so
        // its controls act as on screen, and its OK button is clicked; the result is whatever the
        // picker set on OK.
        if (auto *q = qobject_cast<TfrmPatientQuery *>(&dlg)) {
            if (q->PName.isEmpty())
                q->PName = pickName;
            q->show();
            click(q, "sBBtnOK");
            return q->result();
        }
        // Every other window counts as accepted without being shown, so the status, visit and
        // patient windows return at once and only their class names are recorded.
        return QDialog::Accepted;
    }
};

// The task list as the appointment subsystem loads it: the day's rows of FDQryPatientAppt.
int loadDay(TDMSQL &sql, const QDate &day)
{
    // The day is bound as yyyy-MM-dd text, the same form the tests use for req_date when they
    // insert appointments from QDate::currentDate().
    sql.FDQryPatientAppt.setParam(QStringLiteral("req_date"), day.toString(QStringLiteral("yyyy-MM-dd")));
    sql.OpenFDQry(sql.FDQryPatientAppt);
    // A query that did not open counts as an empty day, with 0 rows, instead of reporting a count
    // from an earlier load.
    return sql.FDQryPatientAppt.isActive() ? sql.FDQryPatientAppt.rowCount() : 0;
}

// Replaces every %s in a language text with value. For example, a text "Delete %s?" with "N1"
// gives "Delete N1?". This builds the exact message the window is expected to show.
QString arg(QString text, const QString &value) { return text.replace(QStringLiteral("%s"), value); }

// The stored form of a date as typed.
QString DateBoxText(const QString &typed)
{
    // Runs the typed text through the date box's own parser and formats the day as the date tests
    // compare it. An unreadable text gives an invalid QDate, whose string is empty.
    return platform::widgets::DateBox::parseDate(typed).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Each private slot is one Qt Test case, run in the order declared. A slot ending in _data
// supplies rows to the slot of the same name, which then runs once per row with QFETCH reading the
// columns.
class TestStudyReport : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // Resets every plug-in hook before and after each case. The hooks capture a test's locals by
    // reference, so a hook left set would reach dead variables in the next case. The "not
    // available" checks also need the default, empty hooks.
    void init() { StudyReportPlugins() = TStudyReportPlugins(); }
    void cleanup() { StudyReportPlugins() = TStudyReportPlugins(); }

    // From an empty database: New for a new patient, Save; a second study of that patient through
    // the picker that typing the stored name offers; navigation; Delete and Restore with the mark;
    // closing with unsaved changes.
    void scriptedExamination()
    {
        // A fresh database for this case. When it could not be prepared, ok is false and QVERIFY
        // ends the case there.
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        const TLang &lang = d.lang();
        Runner runner;
        // The window works on the shared TDMSQL queries, so the checks below read its state
        // straight from sql's datasets.
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        // std::ref makes the window call this very runner instead of a copy, so the opened list
        // the test reads is the one the window fills.
        w.setWindowRunner(std::ref(runner));
        // Every data control on the sheet must be bound to a field. When one is not, the failure
        // message lists the unbound names.
        QVERIFY2(w.UnboundControls().isEmpty(), qPrintable(w.UnboundControls().join(QLatin1Char(' '))));
        show(w);
        // With no study stored the window starts empty, and only New, Copy and Close are on.
        QCOMPARE(w.State(), TfrmStudyReport::TState::Empty);
        QCOMPARE(enabledTools(&w), QStringList({"btnNew", "btnCopy", "btnClose"}));
        click(&w, "btnCopy"); // no study shown: nothing happens
        QVERIFY(d.db.dialogs.calls.isEmpty());
        // Panel 7 of the status bar shows the user display name set in ReportDb.
        QCOMPARE(w.StatusText(7), QStringLiteral("系统管理员"));
        QCOMPARE(child<QLabel>(&w, "tsLblName")->text(), QStringLiteral("姓名"));
        QCOMPARE(child<QLabel>(&w, "tsLblPPos")->text(), QStringLiteral("患者体位"));

        // New puts the patient, study and series queries into insert together; noStudyShowsNothing
        // checks the visit query too.
        click(&w, "btnNew");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QCOMPARE(sql.FDQryPatient.state(), Dataset::Insert);
        QCOMPARE(sql.FDQryStudy.state(), Dataset::Insert);
        QCOMPARE(sql.FDQrySeries.state(), Dataset::Insert);
        const QStringList composing = {"btnNew", "btnCopy", "btnSave", "btnPI", "btnPS", "btnVI", "btnClose"};
        QCOMPARE(enabledTools(&w), composing);
        click(&w, "btnNew"); // the new patient is being written
        QCOMPARE(d.lastMessage(), lang.Msg_quit_edit_status);

        // A quote in the name exercises quoting in both the name lookup and the insert. No stored
        // patient has this name, so the picker is not offered.
        type(&w, "DBEdtEhName", QStringLiteral("张'三"));
        QVERIFY(runner.opened.isEmpty()); // no stored patient of that name
        // applyTypedText takes the code as if typed into the box and returns whether it matched a
        // list entry, here sex code 1.
        QVERIFY(child<platform::widgets::DBLookupCombo>(&w, "DBLCbbEhSex")->applyTypedText(QStringLiteral("1")));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(40);
        // Save writes the new patient, visit, study and series and leaves the window browsing what
        // it stored.
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        // The id and study number are generated during Save, so they are read back from the
        // queries to find the stored rows.
        const QString pid = sql.FDQryPatient.asString(QStringLiteral("id"));
        const QString first = sql.FDQryStudy.asString(QStringLiteral("study_num"));
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_infor where id=? and name=?"),
                         {pid, QStringLiteral("张'三")}),
                 1);
        // One joined row proves that the study, its visit with age 40 and a series were all stored
        // and linked to this patient.
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor s join visit_infor v on v.id=s.visit_id "
                                        "join series_infor se on se.study_id=s.id where s.patient_id=? and v.age=40 "
                                        "and s.study_num=?"),
                         {pid, first}),
                 1);
        // Panel 5 shows the study number and panel 3 the patient's study count: 1 here and 2 after
        // the second study below.
        QCOMPARE(w.StatusText(5), first);
        QCOMPARE(w.StatusText(3), QStringLiteral("1"));
        QCOMPARE(enabledTools(&w).size(), 17); // all but Restore
        QVERIFY(!child<QWidget>(&w, "btnReDel")->isEnabled());
        // The log entry names the study number and patient id, but the next check requires that
        // the patient's name never appears in the log.
        QVERIFY(d.db.log().contains(QStringLiteral("Save study: study_num=%1 patient=%2").arg(first, pid)));
        QVERIFY(!d.db.log().contains(QStringLiteral("张'三")));

        // New appends a patient even for the one shown; typing the stored name offers the picker.
        click(&w, "btnNew");
        // New starts another patient row even while a stored patient is shown.
        QCOMPARE(sql.FDQryPatient.state(), Dataset::Insert);
        // Typing the stored name runs the picker. Runner accepts the match, so the patient query
        // goes back to browsing P1 while the study stays a new row.
        type(&w, "DBEdtEhName", QStringLiteral("张'三"));
        QCOMPARE(runner.opened, QStringList{QStringLiteral("TfrmPatientQuery")});
        QCOMPARE(sql.FDQryPatient.state(), Dataset::Browse);
        QCOMPARE(sql.FDQryPatient.asString(QStringLiteral("id")), pid);
        QCOMPARE(sql.FDQryStudy.state(), Dataset::Insert);
        // The new-visit button is on while a picked stored patient gets a new study, and it is off
        // again once the study is saved.
        QVERIFY(child<QWidget>(&w, "sBBtnNVisit")->isEnabled());
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(41);
        click(&w, "btnSave");
        // The second study gets a number of its own.
        const QString second = sql.FDQryStudy.asString(QStringLiteral("study_num"));
        QVERIFY(second != first);
        QCOMPARE(w.StatusText(3), QStringLiteral("2"));
        // The patient table still has one row, because the picked patient replaced the new one
        // instead of being added.
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_infor")), 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor where patient_id=?"), {pid}), 2);
        QVERIFY(!child<QWidget>(&w, "sBBtnNVisit")->isEnabled());

        // Navigation in storage order, from the study just stored too.
        click(&w, "btnPrior");
        // Prior from the study just stored reaches the first one. First and Prior then stay on it,
        // as there is nothing before it.
        QCOMPARE(w.StatusText(5), first);
        click(&w, "btnFirst");
        QCOMPARE(w.StatusText(5), first);
        click(&w, "btnPrior"); // nothing before the first
        QCOMPARE(w.StatusText(5), first);
        click(&w, "btnNext");
        QCOMPARE(w.StatusText(5), second);
        // Next on the last study stays there.
        click(&w, "btnNext");
        QCOMPARE(w.StatusText(5), second);
        click(&w, "btnPrior");
        QCOMPARE(w.StatusText(5), first);

        // Delete: asked with the number, stored, the mark shown; the buttons keep their state
        // until another study is loaded.
        d.db.dialogs.confirmAnswers = {false, true};
        // The first confirm is answered No, so the deleted flag stays 0.
        click(&w, "btnDel");
        QCOMPARE(d.count(QStringLiteral("select deleted from study_infor where study_num=?"), {first}), 0);
        // The second confirm is answered Yes. The question carries the study number under the
        // warning caption.
        click(&w, "btnDel");
        QCOMPARE(d.db.dialogs.calls.last().text, arg(lang.Msg_study_del_confirm, first));
        QCOMPARE(d.db.dialogs.calls.last().caption, lang.Win_msgbox_cap_warning);
        // The delete is soft: the row stays and its deleted flag becomes 1.
        QCOMPARE(d.count(QStringLiteral("select deleted from study_infor where study_num=?"), {first}), 1);
        QVERIFY(child<QWidget>(&w, "sPnlDEL")->isVisible());
        QVERIFY(d.db.log().contains(QStringLiteral("Delete study (soft), study_num=") + first));
        // Moving to the other study hides the mark. Coming back shows it again and swaps Delete
        // for Restore, because the buttons follow the loaded study.
        click(&w, "btnNext");
        QVERIFY(!child<QWidget>(&w, "sPnlDEL")->isVisible());
        click(&w, "btnPrior");
        QVERIFY(child<QWidget>(&w, "sPnlDEL")->isVisible());
        QVERIFY(child<QWidget>(&w, "btnReDel")->isEnabled());
        QVERIFY(!child<QWidget>(&w, "btnDel")->isEnabled());
        // Restore asks with its own text and clears the flag once the answer is Yes.
        d.db.dialogs.confirmAnswers = {true};
        click(&w, "btnReDel");
        QCOMPARE(d.db.dialogs.calls.last().text, arg(lang.Msg_study_undel_confirm, first));
        QCOMPARE(d.count(QStringLiteral("select deleted from study_infor where study_num=?"), {first}), 0);
        QVERIFY(!child<QWidget>(&w, "sPnlDEL")->isVisible());

        // Closing a new study unsaved: going back keeps the window, Discard drops its series and rows.
        click(&w, "btnNew");
        // Typing into the name box makes the new study dirty, so Close has to ask.
        type(&w, "DBEdtEhName", QStringLiteral("未保存"));
        // Id of the series the new study created. It is checked after Discard to prove that this
        // posted row is removed.
        const QString tempSeries = sql.FDQrySeries.asString(QStringLiteral("id"));
        QVERIFY(sql.FDQrySeries.post()); // stored before the study, as the series panel's post button does
        QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor where id=?"), {tempSeries}), 1);
        // Cancel abandons the close: the window stays and the question is the save-changes text.
        d.db.dialogs.saveAnswers = {platform::DialogService::SaveChoice::Cancel};
        click(&w, "btnClose");
        QVERIFY(w.isVisible());
        QCOMPARE(d.db.dialogs.calls.last().text, lang.Msg_edit_confirm_save);
        // Discard closes the window, deletes the posted series, stores no patient (still 1) and
        // leaves the study and patient queries closed.
        d.db.dialogs.saveAnswers = {platform::DialogService::SaveChoice::Discard};
        click(&w, "btnClose");
        QVERIFY(!w.isVisible());
        QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor where id=?"), {tempSeries}), 0);
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_infor")), 1);
        QVERIFY(!sql.FDQryStudy.isActive());
        QVERIFY(!sql.FDQryPatient.isActive());
    }

    // An operator without rights: the patient, health status, visit and appointment buttons
    // refuse with their captions; with the patient registration right the status and visit
    // windows open.
    void operatorRefusals_data()
    {
        // Eight buttons, in tool bar and sheet pairs plus the two appointment buttons. Each runs
        // as a case of its own on a fresh window.
        QTest::addColumn<QString>("button");
        QTest::newRow("patient tool") << "btnPI";
        QTest::newRow("patient on sheet") << "btnPInfor";
        QTest::newRow("status tool") << "btnPS";
        QTest::newRow("status on sheet") << "sBBtnPS";
        QTest::newRow("visit tool") << "btnVI";
        QTest::newRow("visit on sheet") << "sBBtnVI";
        QTest::newRow("appointment calendar") << "btnAppoint";
        QTest::newRow("book appointment") << "btnApptPerfrm";
    }
    void operatorRefusals()
    {
        QFETCH(QString, button);
        ReportDb d;
        QVERIFY(d.ok);
        // Seeds one study at that time, so the window opens browsing a stored study and each
        // button has something to act on.
        ClinicData{d.sql()}.study(QStringLiteral("2024-05-06 10:00:00"));
        // A plain operator OP1 with no user_auth rows yet, so every right these buttons check is
        // refused.
        d.db.ctrl->Admin = false;
        d.db.ctrl->UserID = QStringLiteral("OP1");
        bool called = false;
        // The appointment buttons act through these hooks. called stays false when the rights
        // check stops the click first.
        StudyReportPlugins().appointmentCalendar = [&](TfrmStudyReport &) { called = true; };
        StudyReportPlugins().bookAppointment = [&](TfrmStudyReport &) { called = true; };
        Runner runner;
        TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
        w.setWindowRunner(std::ref(runner));
        // The button named by the row, clicked directly so its own text can be compared with the
        // message.
        auto *b = child<QAbstractButton>(&w, button.toLatin1().constData());
        b->click();
        // The refusal names the button's own caption with the access-denied text and comes as an
        // information box.
        QCOMPARE(d.lastMessage(), arg(d.lang().Msg_author_access_deny, b->text()));
        QCOMPARE(d.db.dialogs.calls.last().caption, d.lang().Win_msgbox_cap_info);
        QVERIFY(runner.opened.isEmpty());
        QVERIFY(!called);
        // Grants OP1 the right whose dic_data entry has st_value btnPInfor. The same window, not
        // rebuilt, then opens the status and visit windows, which shows that rights are read at
        // each click.
        QVERIFY(d.exec(QStringLiteral("insert into user_auth (id,uid,func_id,allow) select 'UA-OP1','OP1',id,1 from dic_data "
                                      "where st_value='btnPInfor'")));
        click(&w, "btnPS");
        click(&w, "btnVI");
        QCOMPARE(runner.opened, QStringList({"TfrmPatientStatus", "TfrmVisitInfor"}));
    }

    // Save stores patient, status, visit and study in this order and stops at the first row a
    // required field refuses: the rows before it stay stored, the message names the field.
    void saveStopsAtRefusal_data()
    {
        // Each row gives the table and field made required, the label the refusal message must
        // name, and how many of the four rows are stored before the refusing one.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("stored"); // how many of patient, status, visit, study were stored
        // The patient refusal stores nothing. The study refusal stores patient, status and visit,
        // but not the study.
        QTest::newRow("patient") << "patient_infor" << "birth" << "出生日期" << 0;
        QTest::newRow("status") << "patient_status" << "genetic_disease" << "遗传病史" << 1;
        QTest::newRow("visit") << "visit_infor" << "phys_name" << "送检医生" << 2;
        QTest::newRow("study") << "study_infor" << "study_desc" << "检查所见" << 3;
    }
    void saveStopsAtRefusal()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(int, stored);
        ReportDb d;
        QVERIFY(d.ok);
        ClinicData{d.sql()}.study(QStringLiteral("2024-05-06 10:00:00"));
        // Marks only this field of this table as required. The subquery finds the table's id by
        // name.
        QVERIFY(d.exec(QStringLiteral("update require_field set required=1 where field=? and table_id="
                                      "(select id from require_table where name=?)"),
                       {field, table}));
        TDMSQL &sql = d.sql();
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        click(&w, "btnNew");
        // Name, sex and age are filled so that only the field made required is left empty.
        type(&w, "DBEdtEhName", QStringLiteral("新患者"));
        QVERIFY(child<platform::widgets::DBLookupCombo>(&w, "DBLCbbEhSex")->applyTypedText(QStringLiteral("2")));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(30);
        click(&w, "btnSave");
        // The message must contain the field's label. On failure the message itself is printed.
        QVERIFY2(d.lastMessage().contains(label), qPrintable(d.lastMessage()));
        // The window keeps composing, so the user can fill the field and save again without
        // retyping.
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        // The status and visit rows are found through their patient_id, the patient row through
        // its id.
        const QString patient = sql.FDQryPatient.asString(QStringLiteral("id"));
        const int counts[] = {
            d.count(QStringLiteral("select count(*) from patient_infor where id=?"), {patient}),
            d.count(QStringLiteral("select count(*) from patient_status where patient_id=?"), {patient}),
            d.count(QStringLiteral("select count(*) from visit_infor where patient_id=?"), {patient}),
            d.count(QStringLiteral("select count(*) from study_infor where patient_id=?"), {patient})};
        // Worked case: for the visit row, stored is 2, so patient and status count 1 while visit
        // and study count 0.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(counts[i], i < stored ? 1 : 0);
        QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor")), 1); // only the stored study's
    }

    // The rules of the sheet's boxes: typed codes, the sex rule, Enter, the counts of hidden
    // required fields, the diagnosis font.
    void sheetRules()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        // phone_numer becomes required but has no box on the sheet. The patient button shows the
        // count of such fields, here 1, in red.
        QVERIFY(d.exec(QStringLiteral("update require_field set required=1 where field='phone_numer'")));
        // Route 02 is set so it can be checked unchanged after the age unit is edited.
        QVERIFY(d.exec(QStringLiteral("update visit_infor set route='02'")));
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        show(w);
        auto *patientBtn = child<QAbstractButton>(&w, "btnPInfor");
        // The patient button's text is Btn_morenonull with %s replaced by 1. The status button has
        // no such field, so its text is not red.
        QCOMPARE(patientBtn->text(), arg(d.lang().Btn_morenonull, QStringLiteral("1")));
        QCOMPARE(patientBtn->palette().color(QPalette::ButtonText), QColor(0xd0, 0, 0));
        QVERIFY(child<QAbstractButton>(&w, "sBBtnPS")->palette().color(QPalette::ButtonText) != QColor(0xd0, 0, 0));

        // The age unit by its help code; the route stays.
        auto *ageType = child<platform::widgets::DBLookupCombo>(&w, "DBLCbbEhAgeType");
        // The visit row is put into edit first, so the lookup box writes straight into it.
        QVERIFY(sql.FDQryVisit.edit());
        // The help code of age_type entry 2 is read from the dictionary rather than written into
        // the test. It is typed in lower case, and the test expects the match to ignore case.
        const QString monthHelp =
            d.scalar(QStringLiteral("select help_code from dic_data where data_code='2' and type_id="
                                    "(select id from dic_type where dic_sys_name='age_type')"))
                .toString();
        QVERIFY(!monthHelp.isEmpty());
        ageType->setFocus();
        QTRY_VERIFY(ageType->hasFocus());
        ageType->lineEdit()->setText(monthHelp.toLower());
        // Leaving the box commits the typed help code. QTRY_COMPARE waits until the field holds
        // code 2, and the route is expected to stay 02.
        child<QWidget>(&w, "DBLCbbEhRoute")->setFocus();
        QTRY_COMPARE(sql.FDQryVisit.asString(QStringLiteral("age_type")), QStringLiteral("2"));
        QCOMPARE(sql.FDQryVisit.asString(QStringLiteral("route")), QStringLiteral("02"));

        // Sex 2 enables pregnancy; another sex clears it and the last period.
        auto *sex = child<platform::widgets::DBLookupCombo>(&w, "DBLCbbEhSex");
        QVERIFY(!child<QWidget>(&w, "DBLCbbEhPregnancy")->isEnabled());
        // Sex code 2 enables both the pregnancy box and the last-period date box.
        QVERIFY(sex->setKeyValue(QStringLiteral("2")));
        QVERIFY(child<QWidget>(&w, "DBLCbbEhPregnancy")->isEnabled());
        QVERIFY(child<QWidget>(&w, "sDBDTedtLMDate")->isEnabled());
        // Both values are set straight on the visit row, so clearing them below can only come from
        // the sex rule.
        sql.FDQryVisit.setValue(QStringLiteral("pregnancy"), QStringLiteral("1"));
        sql.FDQryVisit.setValue(QStringLiteral("LM_date"), QStringLiteral("2024-04-01"));
        // Any other sex code disables the pregnancy box and sets both fields to NULL.
        QVERIFY(sex->setKeyValue(QStringLiteral("1")));
        QVERIFY(!child<QWidget>(&w, "DBLCbbEhPregnancy")->isEnabled());
        QVERIFY(sql.FDQryVisit.isNull(QStringLiteral("pregnancy")));
        QVERIFY(sql.FDQryVisit.isNull(QStringLiteral("LM_date")));

        // Enter: an empty history memo moves on, a filled one takes a new line.
        auto *history = child<QPlainTextEdit>(&w, "sDBMmoHistory");
        history->setFocus();
        QTRY_VERIFY(history->hasFocus());
        // Return in an empty history memo moves the focus on, as Tab would.
        QTest::keyClick(history, Qt::Key_Return);
        QVERIFY(!history->hasFocus());
        history->setFocus();
        QTRY_VERIFY(history->hasFocus());
        // Once the memo holds text, Return inserts a line break and the focus stays in the memo.
        QTest::keyClicks(history, QStringLiteral("abc"));
        QTest::keyClick(history, Qt::Key_Return);
        QVERIFY(history->hasFocus());
        QCOMPARE(history->toPlainText(), QStringLiteral("abc\n"));

        // The diagnosis font: the size box changes both memos; its button keeps the settings.
        auto *size = child<QComboBox>(&w, "sCbbFontSize");
        // The size box starts at 10.
        QCOMPARE(size->currentText(), QStringLiteral("10"));
        // Choosing 14 changes the font of both the diagnosis and description memos and stores 14
        // in the control.
        size->setCurrentIndex(size->findText(QStringLiteral("14")));
        QCOMPARE(child<QWidget>(&w, "sDBMmoStudyDiag")->font().pointSize(), 14);
        QCOMPARE(child<QWidget>(&w, "sDBMmoStudyDesc")->font().pointSize(), 14);
        QCOMPARE(int(d.db.ctrl->DiagFontSize), 14);
        // The scripted colour answer. The control keeps it with red in the lowest byte, so
        // 0x11,0x22,0x33 becomes 0x332211, which is 3351057 in decimal.
        d.db.dialogs.colourAnswers = {QColor(0x11, 0x22, 0x33)};
        click(&w, "sclrbxFontColor");
        QCOMPARE(d.db.ctrl->DiagFontColor, quint32(0x332211));
        QCOMPARE(child<QWidget>(&w, "sDBMmoStudyDiag")->palette().color(QPalette::Text), QColor(0x11, 0x22, 0x33));
        // The memos' save button writes the settings to the ini file, expected to hold Size=14 and
        // Color=3351057. On failure the whole file is printed.
        click(&w, "sBBtnSave");
        const QByteArray ini = TestEnv::readFile(d.db.ctrl->IniFilePath);
        QVERIFY2(ini.contains("Size=14") && ini.contains("Color=3351057"), ini.constData());
    }

    // Each plug-in entry is called from its button; an empty one says the function is missing.
    void pluginButtons_data()
    {
        // Each row gives a button and the single entry its hook must record. N1 is the seeded
        // study number, and the book entry joins PatientID() with PSex().
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::newRow("copy") << "btnCopy" << "copy";
        QTest::newRow("preview") << "btnPreview" << "preview N1";
        QTest::newRow("print") << "btnPrint" << "print N1";
        QTest::newRow("calendar") << "btnAppoint" << "calendar 患者预约";
        QTest::newRow("book") << "btnApptPerfrm" << "book P1男";
        QTest::newRow("description") << "sBBtnEditDesc" << "desc";
        QTest::newRow("diagnosis") << "sBBtnDiag" << "diag";
    }
    void pluginButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, call);
        ReportDb d;
        QVERIFY(d.ok);
        ClinicData{d.sql()}.study(QStringLiteral("2024-05-06 10:00:00"));
        {
            // A first window with the default, empty hooks. Each button must show the
            // not-available text with its own caption, and the braces destroy this window before
            // the hooks are set.
            TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
            auto *b = child<QAbstractButton>(&w, button.toLatin1().constData());
            b->click();
            QCOMPARE(d.lastMessage(), arg(d.lang().Msg_func_not_available, b->text()));
            w.reject();
        }
        QStringList calls;
        TStudyReportPlugins &p = StudyReportPlugins();
        // A copy hook that returns true means a copy was prepared, which the check at the end
        // expects to leave the window composing.
        p.copyStudy = [&](TfrmStudyReport &) {
            calls << QStringLiteral("copy");
            return true;
        };
        p.preview = [&](TfrmStudyReport &, const QString &n) { calls << QStringLiteral("preview ") + n; };
        p.print = [&](TfrmStudyReport &, const QString &n) { calls << QStringLiteral("print ") + n; };
        // The calendar hook records btnAppointCaption, which is set on the second window right
        // after it is built.
        p.appointmentCalendar = [&](TfrmStudyReport &w) { calls << QStringLiteral("calendar ") + w.btnAppointCaption; };
        p.bookAppointment = [&](TfrmStudyReport &w) { calls << QStringLiteral("book ") + w.PatientID() + w.PSex(); };
        p.descriptionPicker = [&](TfrmStudyReport &) {
            calls << QStringLiteral("desc");
            return true;
        };
        p.diagnosisPicker = [&](TfrmStudyReport &) {
            calls << QStringLiteral("diag");
            return true;
        };
        // Message count before the click. A button whose hook is set must show no message at all.
        const qsizetype messages = d.db.dialogs.messages().size();
        TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
        w.btnAppointCaption = QStringLiteral("患者预约");
        click(&w, button.toLatin1().constData());
        QCOMPARE(d.db.dialogs.messages().size(), messages);
        QCOMPARE(calls, QStringList{call});
        // A prepared copy is being composed.
        QCOMPARE(w.State(), button == QLatin1String("btnCopy") ? TfrmStudyReport::TState::Composing
                                                               : TfrmStudyReport::TState::Browsing);
    }

    // The capture column: built once in its host; Ctrl+Q presses its capture button while enabled.
    void capturePanelAndCtrlQ()
    {
        ReportDb d;
        QVERIFY(d.ok);
        ClinicData{d.sql()}.study(QStringLiteral("2024-05-06 10:00:00"));
        // built counts hook calls and pressed counts clicks on the capture button.
        int built = 0, pressed = 0;
        QWidget *hostSeen = nullptr;
        QPushButton *capture = nullptr;
        // The hook builds its panel inside the host the window passes. The check after show
        // expects exactly one call.
        StudyReportPlugins().capturePanel = [&](TfrmStudyReport &, QWidget *host) -> QWidget * {
            ++built;
            hostSeen = host;
            auto *panel = new QWidget(host);
            capture = new QPushButton(panel);
            capture->setObjectName(QStringLiteral("sBBtnCap"));
            // Counting clicks shows whether Ctrl+Q reached the capture button.
            QObject::connect(capture, &QPushButton::clicked, [&] { ++pressed; });
            return panel;
        };
        TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
        show(w);
        QCOMPARE(built, 1);
        QCOMPARE(hostSeen, w.CaptureHost());
        QVERIFY(w.CapturePanel() && w.CapturePanel()->parentWidget() == w.CaptureHost());
        // The empty placeholder group is hidden once a panel exists.
        QVERIFY(!child<QWidget>(&w, "grpCapEmpty")->isVisible());
        // Ctrl+Q is sent to the name box, not to the button, so the shortcut works from wherever
        // the focus is in the window.
        QTest::keyClick(child<QWidget>(&w, "DBEdtEhName"), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(pressed, 1);
        // A disabled capture button ignores the shortcut, and the count stays 1.
        capture->setEnabled(false);
        QTest::keyClick(child<QWidget>(&w, "DBEdtEhName"), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(pressed, 1);
    }

    // Performing an appointment of the task list: asked with its number, name and body part; the
    // stored study records it and it shows processed. Closing an unsaved one forgets it.
    void appointmentPerformed()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        // Id and name of the body part with the lowest gen_code. The confirm text and the series
        // are checked against them.
        const QString part = d.scalar(QStringLiteral("select id from body_parts order by gen_code limit 1")).toString();
        const QString partName = d.scalar(QStringLiteral("select name from body_parts where id=?"), {part}).toString();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Appointment A1 for P1 today, with number 1 and status 0, that is not yet processed.
        QVERIFY(d.exec(QStringLiteral("insert into patient_app (id,patient_id,parts_id,req_date,num,status) values "
                                      "('A1','P1',?,?,1,0)"),
                       {part, today}));
        // The window loads the day's appointments through this hook into FDQryPatientAppt, the
        // query behind the task list grid.
        StudyReportPlugins().loadAppointments = [&](const QDate &day) { return loadDay(sql, day); };
        {
            TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
            // Status panel 1 shows the day's appointment count, 1 here, and 0 after tomorrow is
            // loaded below.
            QCOMPARE(w.StatusText(1), QStringLiteral("1"));
            d.db.dialogs.confirmAnswers = {true};
            // The confirm text joins the number, the patient name and the part name with dashes.
            w.PerformAppointment();
            QCOMPARE(d.db.dialogs.calls.last().text,
                     arg(d.lang().Msg_process_app_confirm, QStringLiteral("1-患者'1-") + partName));
            // TDMSQL flags that an appointment is being performed. A new study starts with its
            // series on the appointment's body part.
            QVERIFY(sql.PatientAppSelected);
            QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
            QCOMPARE(sql.FDQrySeries.asString(QStringLiteral("parts_id")), part);
            // Discarding on close clears the flag, and the appointment's status stays 0.
            d.db.dialogs.saveAnswers = {platform::DialogService::SaveChoice::Discard};
            w.reject();
            QVERIFY(!sql.PatientAppSelected);
        }
        QCOMPARE(d.count(QStringLiteral("select status from patient_app where id='A1'")), 0);
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        d.db.dialogs.confirmAnswers = {true};
        // Performing the appointment again and saving this time stores the study with request_id
        // A1.
        w.PerformAppointment();
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(50);
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        QVERIFY(!sql.PatientAppSelected);
        // Once saved, the appointment's status is 1 and a series of that study carries its body
        // part.
        QCOMPARE(d.count(QStringLiteral("select status from patient_app where id='A1'")), 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor where request_id='A1' and patient_id='P1'")), 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor se join study_infor s on s.id=se.study_id "
                                        "where s.request_id='A1' and se.parts_id=?"),
                         {part}),
                 1);
        // The task list was loaded again: the row shows processed.
        QCOMPARE(sql.FDQryPatientAppt.asString(QStringLiteral("status")), QStringLiteral("1"));
        // The grid shows the processed status through its language text, not the raw code.
        auto *grid = child<platform::widgets::DBGrid>(&w, "DBGEhPA");
        QCOMPARE(grid->model()->index(0, grid->columnOf(QStringLiteral("status"))).data().toString(),
                 d.lang().Grdlst_processed);
        // "Q" loads the day in the date box.
        child<platform::widgets::DateBox>(&w, "sDateEdtAppt")->setDate(QDate::currentDate().addDays(1));
        // This button loads the day in the date box, now tomorrow, which has no appointments.
        click(&w, "sBBtnPAQ");
        QCOMPARE(w.StatusText(1), QStringLiteral("0"));
    }

    // The appointment performed is the one stored and marked done, whatever row the task list
    // shows after clicks on it or a reload; the sheet tells which one is being performed.
    void performedAppointmentStaysFixed()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData clinic{sql};
        clinic.study(QStringLiteral("2024-05-06 10:00:00"));
        // A second seeded study brings a second patient, P2.
        clinic.study(QStringLiteral("2024-05-07 10:00:00"));
        const QString part = d.scalar(QStringLiteral("select id from body_parts order by gen_code limit 1")).toString();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // A1 for P1 with number 1 and A2 for P2 with number 2, both today and not yet processed.
        QVERIFY(d.exec(QStringLiteral("insert into patient_app (id,patient_id,parts_id,req_date,num,status) values "
                                      "('A1','P1',?,?,1,0),('A2','P2',?,?,2,0)"),
                       {part, today, part, today}));
        StudyReportPlugins().loadAppointments = [&](const QDate &day) { return loadDay(sql, day); };
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        show(w);
        auto *grid = child<platform::widgets::DBGrid>(&w, "DBGEhPA");
        auto *performing = child<QLabel>(&w, "sLblApptPerformed");
        QVERIFY(!performing->isVisible());
        // Centre of a row's name cell in the task list grid, used as the click point.
        auto cell = [grid](int row) {
            return grid->visualRect(grid->model()->index(row, grid->columnOf(QStringLiteral("name")))).center();
        };
        d.db.dialogs.confirmAnswers = {true};
        // A double click: the first press and release, then the second press.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(0));
        // One confirm in total, although two press and release pairs reached the grid.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell(0));
        QCOMPARE(d.db.dialogs.calls.size(), 1);
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QCOMPARE(w.PatientID(), QStringLiteral("P1"));
        QVERIFY(performing->isVisible());
        // The label names A1 by its number and patient.
        QVERIFY(performing->text().contains(QStringLiteral("1-患者'1-")));

        // Row 2 clicked, then the list reloaded: the current row is another appointment.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(1));
        // The current grid row is now A2; aid is the appointment id column.
        QCOMPARE(sql.FDQryPatientAppt.asString(QStringLiteral("aid")), QStringLiteral("A2"));
        // The list is reloaded and row 2 clicked again. The label still names A1, which is the one
        // being performed.
        click(&w, "sBBtnPAQ");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(1));
        QCOMPARE(sql.FDQryPatientAppt.asString(QStringLiteral("aid")), QStringLiteral("A2"));
        QVERIFY(performing->text().contains(QStringLiteral("1-患者'1-")));

        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(50);
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        // The save records A1 and marks it done. A2 stays without a study and with status 0.
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor where request_id='A1' and patient_id='P1'")), 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor where request_id='A2'")), 0);
        QCOMPARE(d.count(QStringLiteral("select status from patient_app where id='A1'")), 1);
        QCOMPARE(d.count(QStringLiteral("select status from patient_app where id='A2'")), 0);
        // Once saved, the label disappears.
        QVERIFY(!performing->isVisible());
    }

    // The series panel's delete button asks first and logs; a series that still holds images is
    // refused with a message, so no image is left pointing at a deleted series.
    void seriesDeleteAsks()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        // The extra arguments are expected to give series SE1 two images, which the media counts
        // below rely on.
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"), QVariant(), 0, true, 2);
        // A second series, SE-2, numbered 02 and without images.
        QVERIFY(d.exec(QStringLiteral("insert into series_infor (id,study_id,series_num) values ('SE-2','S1','02')")));
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        show(w);
        auto *nav = child<QWidget>(&w, "sDBNavSeries");
        // The delete button inside the series navigator.
        auto *remove = child<QToolButton>(nav, "navDelete");
        auto *grid = child<platform::widgets::DBGrid>(&w, "DBGEhSeries");
        auto seriesCount = [&] { return d.count(QStringLiteral("select count(*) from series_infor where study_id='S1'")); };
        QCOMPARE(sql.FDQrySeries.asString(QStringLiteral("series_num")), QStringLiteral("01"));
        // FDQryMedia holds the images of the current series: 2 for SE1 and 0 for SE-2.
        QCOMPARE(sql.FDQryMedia.rowCount(), 2);

        // With images: refused, nothing asked, nothing deleted.
        d.db.dialogs.calls.clear();
        // With images present, only a message is shown, with no confirm, and both series remain.
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(seriesCount(), 2);
        QCOMPARE(d.db.dialogs.calls.size(), 1);
        QCOMPARE(d.db.dialogs.calls.first().kind, QStringLiteral("message"));
        QCOMPARE(d.lastMessage(), arg(d.lang().Msg_series_has_media, QStringLiteral("01")));
        // The log entry names the study and series numbers of the refusal.
        QVERIFY(d.db.log().contains(QStringLiteral("Delete series refused, it holds images: study_num=N1 series_num=01")));

        // Without images: asked; No keeps it, Yes deletes it and says so in the log.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(1, grid->columnOf(QStringLiteral("series_num")))).center());
        // Clicking row 1 of the grid makes SE-2 current, and its media list is empty.
        QCOMPARE(sql.FDQrySeries.asString(QStringLiteral("series_num")), QStringLiteral("02"));
        QCOMPARE(sql.FDQryMedia.rowCount(), 0);
        d.db.dialogs.calls.clear();
        // No keeps the series, and the question names series 02.
        d.db.dialogs.confirmAnswers = {false};
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(d.db.dialogs.calls.size(), 1);
        QCOMPARE(d.db.dialogs.calls.first().text, arg(d.lang().Msg_series_confirm_del, QStringLiteral("02")));
        QCOMPARE(seriesCount(), 2);
        // Yes deletes only SE-2. SE1 keeps its two images.
        d.db.dialogs.confirmAnswers = {true};
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor where id='SE-2'")), 0);
        QCOMPARE(d.count(QStringLiteral("select count(*) from media_infor where series_id='SE1'")), 2);
        QVERIFY(d.db.log().contains(QStringLiteral("Delete series: study_num=N1 series_num=02")));
    }

    // Opened with no study stored, the sheet shows nothing of the rows another window left
    // loaded (a patient with a visit and a health status), and New starts from empty boxes.
    void noStudyShowsNothing()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        // Patient P9 with a visit and a health status, but no study.
        QVERIFY(d.exec(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values ('P9','赵六','1',0)")));
        QVERIFY(d.exec(QStringLiteral("insert into visit_infor (id,patient_id,age,phys_name,phys_phone,admis_num,create_date) "
                                      "values ('V9','P9',52,'钱医生','13911112222','A77','2024-01-01 08:00:00')")));
        QVERIFY(d.exec(QStringLiteral("insert into patient_status (id,patient_id,disease_history,create_date) "
                                      "values ('PS9','P9','高血压十年','2024-01-01 08:00:00')")));
        // What the patient register leaves behind after its visit and status windows.
        sql.ExeFDQry(sql.FDQryPatient, QStringLiteral("select * from patient_infor where id='P9'"), true);
        // Loads the visit and health status of the current patient into the shared queries. The
        // phys_name check confirms the visit arrived.
        sql.LoadPatientVisit();
        sql.LoadPatientStatus();
        QCOMPARE(sql.FDQryVisit.asString(QStringLiteral("phys_name")), QStringLiteral("钱医生"));

        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        show(w);
        // With no study stored the window starts empty, even though the shared queries hold P9's
        // rows.
        QCOMPARE(w.State(), TfrmStudyReport::TState::Empty);
        // Joins five box texts with '|'. All empty gives the four separators alone.
        auto shown = [&w] {
            QStringList texts;
            for (const char *name : {"DBEdtEhName", "DBAdvEdtPhysName", "DBAdvEdtPhysPhone", "DBAdvEdtAdmisNum"})
                texts << child<QLineEdit>(&w, name)->text();
            texts << child<QPlainTextEdit>(&w, "sDBMmoHistory")->toPlainText();
            return texts.join(QLatin1Char('|'));
        };
        QCOMPARE(shown(), QStringLiteral("||||"));
        click(&w, "btnNew");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        // New keeps the boxes empty, and the visit query is a new row.
        QCOMPARE(shown(), QStringLiteral("||||"));
        QCOMPARE(sql.FDQryVisit.state(), Dataset::Insert);
    }

    // Hospital, room and bed numbers are texts: shown as stored, kept when the box is passed
    // through, and stored as typed, letters and Chinese included.
    void textNumbersKeptAsTyped()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        // Hospital, room and bed numbers with letters and Chinese, and a study number with a
        // letter prefix.
        QVERIFY(d.exec(QStringLiteral("update visit_infor set age_type='1',admis_num='Z0012345',room_num='3病区',"
                                      "bed_num='12床'")));
        QVERIFY(d.exec(QStringLiteral("update study_infor set study_num='CT20240506001'")));
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        show(w);
        // Each box name paired with the text stored for it.
        const struct {
            const char *box;
            const char *stored;
        } boxes[] = {{"DBAdvEdtAdmisNum", "Z0012345"},
                     {"DBAdvEdtRoomNum", "3病区"},
                     {"DBAdvEdtBedNum", "12床"},
                     {"DBAdvEdtStudyNum", "CT20240506001"}};
        auto *sheet = child<QWidget>(&w, "sPnlReportBill");
        // Each box must show its stored text, then be focused, get End and be left, with the text
        // unchanged.
        for (const auto &b : boxes) {
            auto *e = child<QLineEdit>(&w, b.box);
            QCOMPARE(e->text(), QString::fromUtf8(b.stored));
            e->setFocus();
            QTest::keyClick(e, Qt::Key_End);
            sheet->setFocus();
            QCOMPARE(e->text(), QString::fromUtf8(b.stored));
        }
        // Passing through the boxes must not put the visit or study row into edit.
        QVERIFY(!IsEditing(sql.FDQryVisit));
        QVERIFY(!IsEditing(sql.FDQryStudy));
        // Typed letters stay.
        auto *room = child<QLineEdit>(&w, "DBAdvEdtRoomNum");
        // B is appended to the room number and the hospital number is replaced, then the box is
        // left before Save.
        room->setFocus();
        QTest::keyClick(room, Qt::Key_End);
        QTest::keyClicks(room, QStringLiteral("B"));
        type(&w, "DBAdvEdtAdmisNum", QStringLiteral("ZY-0099"));
        sheet->setFocus();
        click(&w, "btnSave");
        // The three visit texts come back joined with '/', exactly as typed.
        QCOMPARE(d.scalar(QStringLiteral("select admis_num||'/'||room_num||'/'||bed_num from visit_infor")).toString(),
                 QStringLiteral("ZY-0099/3病区B/12床"));
        QCOMPARE(d.scalar(QStringLiteral("select study_num from study_infor")).toString(), QStringLiteral("CT20240506001"));
    }

    // A new patient with the name, sex and birth date of a stored one: Save asks; going back
    // stores nothing, saving all the same stores a second patient. Another birth date: no question.
    void duplicatePatientWarned()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        // Stored patient P7 with the name, sex and birth date the new patient copies.
        QVERIFY(d.exec(QStringLiteral("insert into patient_infor (id,name,sex,birth,deleted) values "
                                      "('P7','孙七','1','1970-03-04',0)")));
        QStringList opened; // the name picker offered for the stored name is cancelled
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        // This runner rejects every window, so the name picker is cancelled and the patient stays
        // a new row.
        w.setWindowRunner([&opened](QDialog &dlg) {
            opened << QString::fromLatin1(dlg.metaObject()->className());
            return int(QDialog::Rejected);
        });
        show(w);
        // Each round runs New, the name, sex 1, a birth date set straight on the patient row, and
        // age 56.
        auto fill = [&](const QDate &birth) {
            click(&w, "btnNew");
            type(&w, "DBEdtEhName", QStringLiteral("孙七"));
            QVERIFY(child<platform::widgets::DBLookupCombo>(&w, "DBLCbbEhSex")->applyTypedText(QStringLiteral("1")));
            QVERIFY(sql.FDQryPatient.setValue(QStringLiteral("birth"), birth));
            child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(56);
        };
        fill(QDate(1970, 3, 4));
        QCOMPARE(opened, QStringList{QStringLiteral("TfrmPatientQuery")});
        QCOMPARE(sql.FDQryPatient.state(), Dataset::Insert);
        d.db.dialogs.calls.clear();
        // No to the duplicate question stores nothing. The window keeps composing with the patient
        // still a new row.
        d.db.dialogs.confirmAnswers = {false};
        click(&w, "btnSave");
        QCOMPARE(d.db.dialogs.calls.size(), 1);
        QCOMPARE(d.db.dialogs.calls.first().text, arg(d.lang().Msg_patient_duplicate, QStringLiteral("孙七")));
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QCOMPARE(sql.FDQryPatient.state(), Dataset::Insert);
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_infor")), 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor")), 0);
        // Yes stores a second patient with the same name.
        d.db.dialogs.confirmAnswers = {true};
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_infor where name='孙七'")), 2);

        // The same name and sex with a birth date one year later raise no question and store a
        // third patient.
        fill(QDate(1971, 3, 4));
        d.db.dialogs.calls.clear();
        click(&w, "btnSave");
        QVERIFY(d.db.dialogs.calls.isEmpty());
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_infor where name='孙七'")), 3);
    }

    // The patient window opened from the sheet right after the start shows the stored province,
    // city and county: the lower levels' lists are loaded for the shown patient.
    void patientWindowShowsDivisions()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        // The type_id the division chain is read from.
        const QString divType = QStringLiteral("DD220A60-028B-5539-A9FD-71152DFE688C");
        // The first third-level entry of that type together with its parent and grandparent. It
        // yields three ids, then three values, joined by '|' and split into six below.
        const QString chain =
            d.scalar(QStringLiteral("select d1.id||'|'||d2.id||'|'||d3.id||'|'||d1.data_value||'|'||d2.data_value||'|'||"
                                    "d3.data_value from dic_data d3 join dic_data d2 on d3.p_id=d2.id join dic_data d1 "
                                    "on d2.p_id=d1.id where d3.type_id=? and d3.layer=3 order by d3.data_code limit 1"),
                     {divType})
                .toString();
        const QStringList div = chain.split(QLatin1Char('|'));
        QCOMPARE(div.size(), 6);
        // Stores the three ids on P1 before the window opens.
        QVERIFY(d.exec(QStringLiteral("update patient_infor set admin_div_1=?,admin_div_2=?,admin_div_3=? where id='P1'"),
                       {div[0], div[1], div[2]}));
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        QStringList shown;
        // This runner reads the three division boxes of the patient window while it is open.
        w.setWindowRunner([&shown](QDialog &dlg) {
            for (const char *name : {"DBLCbbEhDiv1", "DBLCbbEhDiv2", "DBLCbbEhDiv3"})
                shown << child<platform::widgets::DBLookupCombo>(&dlg, name)->currentText();
            return int(QDialog::Accepted);
        });
        show(w);
        click(&w, "btnPI");
        // mid(3) leaves the three values, in the same level order as the boxes.
        QCOMPARE(shown, div.mid(3));
        // Opening the patient window leaves the patient query out of edit.
        QVERIFY(!IsEditing(sql.FDQryPatient));
    }

    // Input the window must take or turn away without losing anything.
    void badInput()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        QVERIFY(d.exec(QStringLiteral("update visit_infor set age_type='1'")));
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        show(w);
        // Study number shown before the locate attempts.
        const QString before = w.StatusText(5);

        // A number that is not stored: nothing moves; an empty answer does nothing.
        d.db.dialogs.inputAnswers = {QStringLiteral("99999"), QString()};
        click(&w, "btnLocate");
        click(&w, "btnLocate");
        QCOMPARE(w.StatusText(5), before);
        // A stored study's number is a text, stored as typed.
        type(&w, "DBAdvEdtStudyNum", QStringLiteral("12ab'3"));
        // The typed number is kept with its letters and quote.
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_num")), QStringLiteral("12ab'3"));
        // Quotes, Chinese and a long diagnosis are stored as typed.
        const QString diag = QString(QStringLiteral("诊断'\"%_")).repeated(500);
        child<QPlainTextEdit>(&w, "sDBMmoStudyDiag")->setPlainText(diag);
        type(&w, "DBAdvEdtPhysName", QStringLiteral("O'Neil \"王\""));
        // Ages at and past the ends of the box.
        auto *age = child<QSpinBox>(&w, "DBAdvSEdtAge");
        // The box takes 200, and 0 is stored as 0 rather than NULL.
        age->setValue(200);
        QCOMPARE(sql.FDQryVisit.asInt(QStringLiteral("age")), 200);
        age->setValue(0);
        QCOMPARE(sql.FDQryVisit.asInt(QStringLiteral("age")), 0);
        QVERIFY(!sql.FDQryVisit.isNull(QStringLiteral("age")));
        // -1 is expected to store NULL, and 300 is clamped to 200.
        age->setValue(-1);
        QVERIFY(sql.FDQryVisit.isNull(QStringLiteral("age")));
        age->setValue(300);
        QCOMPARE(age->value(), 200);
        // These edits leave the window editing the stored study.
        QCOMPARE(w.State(), TfrmStudyReport::TState::Editing);

        // The database refuses writes: a clear error, the typed values stay in the window.
        QVERIFY(d.exec(QStringLiteral("PRAGMA query_only=1")));
        click(&w, "btnSave");
        // The failure is shown as an error, with the database's readonly text in the message.
        QVERIFY2(d.db.dialogs.calls.last().icon == platform::DialogService::Icon::Error, qPrintable(d.lastMessage()));
        QVERIFY2(d.lastMessage().contains(QStringLiteral("readonly")), qPrintable(d.lastMessage()));
        // The window keeps editing, and the long diagnosis stays in the study row.
        QCOMPARE(w.State(), TfrmStudyReport::TState::Editing);
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag")), diag);
        // With writes allowed again and the age at 150, Save stores every typed value unchanged.
        QVERIFY(d.exec(QStringLiteral("PRAGMA query_only=0")));
        age->setValue(150);
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        QCOMPARE(d.scalar(QStringLiteral("select study_diag from study_infor where id='S1'")).toString(), diag);
        QCOMPARE(d.scalar(QStringLiteral("select study_num from study_infor where id='S1'")).toString(),
                 QStringLiteral("12ab'3"));
        QCOMPARE(d.scalar(QStringLiteral("select phys_name from visit_infor where id='V1'")).toString(),
                 QStringLiteral("O'Neil \"王\""));
        QCOMPARE(d.count(QStringLiteral("select age from visit_infor where id='V1'")), 150);

        // Closing while a series is being edited asks first.
        QVERIFY(sql.FDQrySeries.setValue(QStringLiteral("series_desc"), QStringLiteral("改")));
        w.reject(); // the scripted answer goes back
        QVERIFY(w.isVisible());
        QCOMPARE(d.db.dialogs.calls.last().kind, QStringLiteral("askSave"));
        QCOMPARE(d.db.dialogs.calls.last().text, d.lang().Msg_edit_confirm_save);
    }

    // The study navigator moves among the shown patient's studies and shows each with its series.
    void studyNavigator()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        // Study S2 of P1 is stored last and marked deleted. The window opens on it with the mark
        // shown.
        QVERIFY(d.exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,create_date,deleted) "
                                      "values ('S2','P1','V1','N2','2024-05-07 10:00:00',1)")));
        QVERIFY(d.exec(QStringLiteral("insert into series_infor (id,study_id,series_num) values ('SE2','S2','01')")));
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        QCOMPARE(w.StatusText(5), QStringLiteral("N2"));
        // isVisibleTo is used because the window is never shown in this case.
        QVERIFY(child<QWidget>(&w, "sPnlDEL")->isVisibleTo(&w));
        auto *nav = child<platform::widgets::DBNavigator>(&w, "sDBNavStudy");
        // Prior moves to N1 with its series SE1 loaded, hides the mark and enables Delete.
        QVERIFY(nav->trigger(platform::widgets::DBNavigator::Prior));
        QCOMPARE(w.StatusText(5), QStringLiteral("N1"));
        QCOMPARE(sql.FDQrySeries.asString(QStringLiteral("id")), QStringLiteral("SE1"));
        QVERIFY(!child<QWidget>(&w, "sPnlDEL")->isVisibleTo(&w));
        QVERIFY(child<QWidget>(&w, "btnDel")->isEnabled());
        // Last returns to S2 with its series SE2 and enables Restore.
        QVERIFY(nav->trigger(platform::widgets::DBNavigator::Last));
        QCOMPARE(sql.FDQrySeries.asString(QStringLiteral("id")), QStringLiteral("SE2"));
        QVERIFY(child<QWidget>(&w, "btnReDel")->isEnabled());
    }

    // A diagnosis typed into the shown study, then a way out of it: every way asks save /
    // discard / go back. Going back keeps the text and the study; Discard leaves the stored
    // study as it was; Save stores the text; both then go where the user asked.
    void leavingAsksForUnsavedChanges_data()
    {
        // Eight ways out times three answers gives 24 rows, named like "new back" or "close save".
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("answer");
        using C = platform::DialogService::SaveChoice;
        for (const char *path : {"new", "first", "navigator", "locate", "pick", "appointment", "copy", "close"})
            for (const C answer : {C::Cancel, C::Discard, C::Save})
                QTest::addRow("%s %s", path,
                              answer == C::Cancel ? "back" : answer == C::Discard ? "discard" : "save")
                    << QString::fromLatin1(path) << int(answer);
    }
    void leavingAsksForUnsavedChanges()
    {
        QFETCH(QString, path);
        QFETCH(int, answer);
        using C = platform::DialogService::SaveChoice;
        // The answer column holds the enum as an int, so it is converted back here.
        const C choice = C(answer);
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData clinic{sql};
        // Two seeded studies. The second brings patient P2 and the study S2 that locate finds by
        // N2.
        clinic.study(QStringLiteral("2024-05-06 10:00:00"));
        clinic.study(QStringLiteral("2024-05-06 11:00:00"));
        // A second study of the first patient, stored last: the window opens on it.
        QVERIFY(d.exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,create_date,"
                                      "deleted) values ('S1b','P1','V1','N1b','2024-05-07 10:00:00','2024-05-07 10:00:00',0)")));
        // S1b gets a series of its own, like every shown study.
        QVERIFY(d.exec(QStringLiteral("insert into series_infor (id,study_id,series_num) values ('SE1b','S1b','01')")));
        // Appointment A2 for P2 today, which the appointment path performs.
        QVERIFY(d.exec(QStringLiteral("insert into patient_app (id,patient_id,parts_id,req_date,num,status) values "
                                      "('A2','P2',(select id from body_parts order by gen_code limit 1),?,1,0)"),
                       {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))}));
        StudyReportPlugins().loadAppointments = [&](const QDate &day) { return loadDay(sql, day); };
        bool copied = false;
        // The copy hook returns true and marks that it ran.
        StudyReportPlugins().copyStudy = [&](TfrmStudyReport &) { return copied = true; };
        Runner runner;
        // The picker is given the second patient's name, so pick lands on P2.
        runner.pickName = QStringLiteral("患者'2");
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        w.setWindowRunner(std::ref(runner));
        show(w);
        // The window opens on S1b, the study stored last.
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("id")), QStringLiteral("S1b"));

        const QString typed = QStringLiteral("chronic gastritis");
        auto *diag = child<QPlainTextEdit>(&w, "sDBMmoStudyDiag");
        diag->setFocus();
        // Typing into the diagnosis and then moving the focus makes the window editing.
        QTest::keyClicks(diag, typed);
        child<QWidget>(&w, "DBAdvEdtPhysName")->setFocus(); // the user moves on
        QCOMPARE(w.State(), TfrmStudyReport::TState::Editing);

        // One save answer, one confirm for the appointment's own question, and the number locate
        // finds.
        d.db.dialogs.saveAnswers = {choice};
        d.db.dialogs.confirmAnswers = {true}; // the appointment's own question
        d.db.dialogs.inputAnswers = {QStringLiteral("N2")};
        // Each path triggers its way out. The navigator reports a move only when the answer is not
        // Cancel.
        if (path == QLatin1String("new"))
            click(&w, "btnNew");
        else if (path == QLatin1String("first"))
            click(&w, "btnFirst");
        else if (path == QLatin1String("navigator"))
            QVERIFY(child<platform::widgets::DBNavigator>(&w, "sDBNavStudy")->trigger(platform::widgets::DBNavigator::Prior) ==
                    (choice != C::Cancel));
        else if (path == QLatin1String("locate"))
            click(&w, "btnLocate");
        else if (path == QLatin1String("pick"))
            w.ChoosePatient();
        else if (path == QLatin1String("appointment"))
            w.PerformAppointment();
        else if (path == QLatin1String("copy"))
            click(&w, "btnCopy");
        else
            click(&w, "btnClose");

        QVERIFY(d.db.dialogs.saveAnswers.isEmpty()); // asked
        // A copy of every call, searched below for the save question among any others.
        const QList<platform::ScriptedDialogService::Call> asked = d.db.dialogs.calls;
        QVERIFY(std::any_of(asked.begin(), asked.end(), [&](const auto &c) {
            return c.kind == QLatin1String("askSave") && c.text == d.lang().Msg_edit_confirm_save;
        }));
        // S1b's diagnosis as stored. The seeded row has none, so its value is an empty string.
        const QString stored = d.scalar(QStringLiteral("select study_diag from study_infor where id='S1b'")).toString();
        // No message may follow the answer, only questions.
        QVERIFY2(d.db.dialogs.messages().isEmpty(), qPrintable(d.db.dialogs.messages().join(QLatin1Char('|'))));
        // Cancel keeps the window, the study, the typed text and the editing state. Nothing is
        // copied or performed.
        if (choice == C::Cancel) {
            QVERIFY(w.isVisible());
            QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("id")), QStringLiteral("S1b"));
            QCOMPARE(w.State(), TfrmStudyReport::TState::Editing);
            QCOMPARE(diag->toPlainText(), typed);
            QVERIFY(!copied);
            QVERIFY(!sql.PatientAppSelected);
            QCOMPARE(stored, QString());
            return;
        }
        // Save stores the typed text; Discard leaves the stored study empty as before.
        QCOMPARE(stored, choice == C::Save ? typed : QString());
        // Gone where the user asked.
        const QString shown = sql.FDQryStudy.isActive() ? sql.FDQryStudy.asString(QStringLiteral("id")) : QString();
        // Each path must land where it leads: the first study, the located S2, a new patient, the
        // picked or appointed P2, the copy, or a closed window.
        if (path == QLatin1String("first") || path == QLatin1String("navigator"))
            QCOMPARE(shown, QStringLiteral("S1"));
        else if (path == QLatin1String("locate"))
            QCOMPARE(shown, QStringLiteral("S2"));
        else if (path == QLatin1String("new"))
            QCOMPARE(sql.FDQryPatient.state(), Dataset::Insert);
        else if (path == QLatin1String("pick") || path == QLatin1String("appointment"))
            QCOMPARE(w.PatientID(), QStringLiteral("P2"));
        else if (path == QLatin1String("copy"))
            QVERIFY(copied);
        else
            QVERIFY(!w.isVisible());
        // The paths that start a new study end composing. The closing and moving paths do not.
        if (path != QLatin1String("close") && path != QLatin1String("first") && path != QLatin1String("navigator") &&
            path != QLatin1String("locate"))
            QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
    }

    // The series panel: the grid shows body-part names; insert adds the next number at the end;
    // a deleted study takes no new series.
    void seriesPanel()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        const QString part = d.scalar(QStringLiteral("select id from body_parts order by gen_code limit 1")).toString();
        const QString partName = d.scalar(QStringLiteral("select name from body_parts where id=?"), {part}).toString();
        // Puts every series on the same body part, so the grid's part column can be checked
        // against its name.
        QVERIFY(d.exec(QStringLiteral("update series_infor set parts_id=?"), {part}));
        // Series 02 and 03 of S1 after the seeded 01.
        QVERIFY(d.exec(QStringLiteral("insert into series_infor (id,study_id,series_num) values ('SE1b','S1','02'),"
                                      "('SE1c','S1','03')")));
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        auto *grid = child<platform::widgets::DBGrid>(&w, "DBGEhSeries");
        // The grid shows the body part's name, not its id.
        QCOMPARE(grid->model()->index(0, grid->columnOf(QStringLiteral("parts_id"))).data().toString(), partName);
        QCOMPARE(child<QLabel>(&w, "tsLblNum")->text(), d.lang().Grd_sortnum);
        // Row 1, the second series, is made current before the insert.
        QVERIFY(sql.FDQrySeries.moveTo(1));
        auto *nav = child<platform::widgets::DBNavigator>(&w, "sDBNavSeries");
        // Insert appends at the end, row 3, not at the current row. The number is the highest, 03,
        // plus one, zero-padded to 04.
        QVERIFY(nav->trigger(platform::widgets::DBNavigator::Insert));
        QCOMPARE(sql.FDQrySeries.currentRow(), 3);
        QCOMPARE(sql.FDQrySeries.asString(QStringLiteral("series_num")), QStringLiteral("04"));
        // Post stores the new series as 04 of S1.
        QVERIFY(nav->trigger(platform::widgets::DBNavigator::Post));
        QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor where study_id='S1' and series_num='04'")), 1);

        d.db.dialogs.confirmAnswers = {true};
        // Once the study is deleted, insert is refused with a message and the grid keeps its 4
        // rows.
        click(&w, "btnDel");
        QVERIFY(!nav->trigger(platform::widgets::DBNavigator::Insert));
        QCOMPARE(d.lastMessage(), d.lang().Msg_studyrpt_has_del);
        QCOMPARE(sql.FDQrySeries.rowCount(), 4);
    }

    // A Save whose commit fails (the disk full at the last moment) stores nothing and leaves the
    // sheet being written as typed; the next Save stores it.
    void failedCommitKeepsTheSheet()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        click(&w, "btnNew");
        type(&w, "DBEdtEhName", QStringLiteral("满盘"));
        QVERIFY(child<platform::widgets::DBLookupCombo>(&w, "DBLCbbEhSex")->applyTypedText(QStringLiteral("1")));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(60);
        // A long text needs new pages: the write-ahead log must grow when the transaction commits.
        const QString diag = QString(QStringLiteral("糜烂")).repeated(60000);
        child<QPlainTextEdit>(&w, "sDBMmoStudyDiag")->setPlainText(diag);
        const QString patient = sql.FDQryPatient.asString(QStringLiteral("id"));
        {
            // The size limit exists only within these braces, so the Save inside fails at commit
            // and the one after runs without it.
            FileSizeLimit full(64 * 1024);
            click(&w, "btnSave");
        }
        // An error is shown, no patient row is stored, and all three rows stay new with the typed
        // name and diagnosis.
        QCOMPARE(d.db.dialogs.calls.last().icon, platform::DialogService::Icon::Error);
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_infor where id=?"), {patient}), 0);
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QCOMPARE(sql.FDQryPatient.state(), Dataset::Insert);
        QCOMPARE(sql.FDQryStudy.state(), Dataset::Insert);
        QCOMPARE(sql.FDQryPatient.asString(QStringLiteral("name")), QStringLiteral("满盘"));
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag")), diag);
        // The next Save stores everything, with the age and the full diagnosis length.
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor s join visit_infor v on v.id=s.visit_id "
                                        "join series_infor se on se.study_id=s.id where s.patient_id=? and v.age=60 "
                                        "and length(s.study_diag)=120000"),
                         {patient}),
                 1);
    }

    // A date typed into a date box reaches the stored row when the tool bar's Save is pressed
    // with the cursor still in the box (a tool button takes no focus, so the box is not left).
    void dateTypedThenToolbarSave_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Birth typed in ISO form; the study date is typed with slashes and without zero padding.
        QTest::newRow("birth date") << "sDBDTedtBirth" << "1986-07-15"
                                    << "select substr(birth,1,10) from patient_infor where id='P1'";
        QTest::newRow("study date") << "sDBDTedtStudyDate" << "2024/5/7"
                                    << "select substr(study_date,1,10) from study_infor where id='S1'";
    }
    void dateTypedThenToolbarSave()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ReportDb d;
        QVERIFY(d.ok);
        fillShownStudy(d);
        TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
        show(w);
        QCOMPARE(d.sql().FDQryStudy.asString(QStringLiteral("id")), QStringLiteral("S1"));
        const QByteArray name = box.toLatin1();
        // typeKeys leaves the focus in the box without committing by leaving it.
        typeKeys(&w, name.constData(), typed);
        auto *date = child<platform::widgets::DBDateBox>(&w, name.constData());
        QVERIFY(date->hasFocus());
        // A mouse click on the tool button, which takes no focus.
        QTest::mouseClick(child<QToolButton>(&w, "btnSave"), Qt::LeftButton);
        QVERIFY(date->hasFocus()); // the box was never left
        QCOMPARE(d.db.dialogs.messages(), QStringList());
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        // The stored day must equal the parser's reading of the typed text.
        QCOMPARE(d.scalar(stored).toString(), DateBoxText(typed));
    }

    // A wheel notch over a drop-down or spin box without the focus scrolls the sheet and changes
    // nothing, on screen or stored; once the box has the focus the wheel turns it as before.
    void wheelOverUnfocusedBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("stored");
        // Each row gives a box and the query that reads its stored value.
        QTest::newRow("study result") << "DBLCbbEhNegative" << "select negative from study_infor where id='S1'";
        QTest::newRow("sex") << "DBLCbbEhSex" << "select sex from patient_infor where id='P1'";
        QTest::newRow("age") << "DBAdvSEdtAge" << "select age from visit_infor where id='V1'";
    }
    void wheelOverUnfocusedBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, stored);
        ReportDb d;
        QVERIFY(d.ok);
        fillShownStudy(d);
        // The study result is set to 01, so its box has a non-empty key to compare.
        QVERIFY(d.exec(QStringLiteral("update study_infor set negative='01' where id='S1'")));
        TDMSQL &sql = d.sql();
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        w.resize(1100, 520); // the sheet scrolls
        show(w);
        const QByteArray name = box.toLatin1();
        QWidget *target = child<QWidget>(&w, name.constData());
        auto *area = child<QAbstractScrollArea>(&w, "scrReport");
        QVERIFY(area->isAncestorOf(target));
        area->verticalScrollBar()->setValue(0);
        // The window size must leave the sheet scrollable, or the scroll check below would prove
        // nothing.
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        // The focus is put on another box, so the target has none.
        child<QWidget>(&w, "DBEdtEhName")->setFocus();
        QVERIFY(!target->hasFocus());
        QCOMPARE(target->focusPolicy(), Qt::StrongFocus); // the wheel gives it no focus
        // The box's shown value: the number of a spin box or the key of a lookup box.
        auto shown = [&] {
            if (auto *spin = qobject_cast<QSpinBox *>(target))
                return QString::number(spin->value());
            return static_cast<platform::widgets::DBLookupCombo *>(target)->keyValue().toString();
        };
        const QString before = shown();
        const QString storedBefore = d.scalar(stored).toString();
        // A non-empty start value makes a change detectable.
        QVERIFY(!before.isEmpty());
        // One notch down (angleDelta -120) at the centre of the box, sent straight to it.
        auto notch = [&] {
            const QPointF at(target->width() / 2.0, target->height() / 2.0);
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
        };
        notch();
        // The value stays and the sheet scrolls down instead.
        QCOMPARE(shown(), before);
        QVERIFY(area->verticalScrollBar()->value() > 0);
        // No row goes into edit, so Save below stores nothing different.
        for (Dataset *ds : {static_cast<Dataset *>(&sql.FDQryPatient), static_cast<Dataset *>(&sql.FDQryVisit),
                            static_cast<Dataset *>(&sql.FDQryStudy)})
            QCOMPARE(ds->state(), Dataset::Browse);
        QTest::mouseClick(child<QToolButton>(&w, "btnSave"), Qt::LeftButton);
        QCOMPARE(d.scalar(stored).toString(), storedBefore);

        // With the focus in the box, the same notch changes its value.
        target->setFocus();
        QVERIFY(target->hasFocus());
        notch();
        QVERIFY(shown() != before);
    }

    void screenshots()
    {
        // The case is skipped unless the environment variable names a folder for the pictures.
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // Two language files times empty and filled times two sizes gives 8 pictures, for example
        // dir/study_empty_1366x768_2052.png.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            for (const bool filled : {false, true}) {
                ReportDb d;
                QVERIFY(d.ok);
                // Loads the language file named by the code from the lang folder under the app
                // path.
                QVERIFY(d.db.ctrl->Lang.LoadLang(d.db.env.appPath() + QStringLiteral("lang/") + language +
                                                 QStringLiteral(".lng")));
                // System name in the language of the picture.
                d.db.ctrl->SysName = language == QLatin1String("2052") ? QStringLiteral("内镜") : QStringLiteral("Endoscopy ");
                if (filled)
                    fillShownStudy(d);
                TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
                w.setWindowTitle(QStringLiteral("检查报告"));
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
                    w.resize(size);
                    // A short wait lets the layout settle at the new size before the grab.
                    QTest::qWait(50);
                    QVERIFY(w.grab().save(QStringLiteral("%1/study_%2_%3x%4_%5.png")
                                              .arg(dir, filled ? QStringLiteral("study") : QStringLiteral("empty"))
                                              .arg(size.width())
                                              .arg(size.height())
                                              .arg(language)));
                }
            }
        }
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every case. The moc include
// provides the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestStudyReport)
#include "tst_studyreport.moc"
