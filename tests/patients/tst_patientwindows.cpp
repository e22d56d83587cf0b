// The patient register, visit and health-status windows and the patient picker driven through
// their controls, with scripted dialogs, against a real database. With LUMORA_SHOT_DIR set,
// pictures of each window in Chinese and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatient_infor.h"
#include "patients/upatient_qry_inst.h"
#include "patients/upatient_query.h"
#include "patients/upatient_status.h"
#include "patients/upatient_vinfor.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

using platform::data::Dataset;
using platform::widgets::DBLookupCombo;

namespace {

// Each test builds a fresh WindowDb, a ListsDb with fixed hospital names on the controller.
// patient() inserts rows, all born 1980-02-03 and created by the admin, and current() loads one
// into FDQryPatient the way an opening window would before a record-mode window. Windows are
// constructed over the shared TDMSQL datasets, so the tests read the result through those datasets
// and through SQL on the tables. typeInto enters text as a user would and then moves focus on,
// which is when the bound boxes commit their value. kDivType is the dictionary type id used to
// look up administrative division rows by layer and code.
const QString kDivType = QStringLiteral("DD220A60-028B-5539-A9FD-71152DFE688C");

struct WindowDb : ListsDb {
    // Without a working base database nothing else is set and the tests stop at QVERIFY(p.ok).
    WindowDb()
    {
        if (!ok)
            return;
        // Fixed hospital names give every window that shows them the same text in each run.
        db.ctrl->HospitalName = QStringLiteral("市第一医院");
        db.ctrl->HospitalEName = QStringLiteral("First City Hospital");
    }
    // created becomes create_date, which the register's default list filters on, as
    // registerPatient shows with its two patients.
    void patient(const QString &id, const QString &name, const QString &sex, const QString &created)
    {
        QVERIFY(exec(QStringLiteral("insert into patient_infor (id,name,sex,birth,create_date,create_u_id,deleted) "
                                    "values (?,?,?,'1980-02-03',?,?,0)"),
                     {id, name, sex, created, seed::AdminId}));
    }
    // The patient row an opener has loaded.
    void current(const QString &id)
    {
        // Loads exactly the one row, as a caller does before opening a record-mode window or the
        // visit and status windows.
        sql().ExeFDQry(sql().FDQryPatient, QStringLiteral("select * from patient_infor where id=:id"),
                       {{QStringLiteral("id"), id}}, true);
    }
    // QList::value yields an empty QString for index -1, so having no message yet gives an empty
    // string and no crash.
    QString lastMessage() const { return db.dialogs.messages().value(db.dialogs.messages().size() - 1); }
};

// Activating the window, and not only exposing it, is needed because typeInto and the Enter test
// rely on keyboard focus.
void show(QWidget &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Types into a box of a shown window as a user does and leaves it for the next control.
void typeInto(QWidget *w, const char *name, const QString &text, const char *next = "DBAdvEdtAddress")
{
    // For a line edit the box is the edit itself. Drop-downs and spin boxes are searched for the
    // QLineEdit they hold, and the keys go there.
    QWidget *box = child(w, name);
    QLineEdit *edit = qobject_cast<QLineEdit *>(box);
    if (!edit)
        edit = box->findChild<QLineEdit *>(); // the edit inside a drop-down or spin box
    box->setFocus();
    // Focus changes can arrive through the event loop, so the check retries until either the box
    // or its inner edit has focus.
    QTRY_VERIFY(box->hasFocus() || edit->hasFocus());
    // Selecting everything first makes the typed text replace the old value rather than append to
    // it.
    edit->selectAll();
    // Keys one by one where the test's key table has them; other text as the input method gives it.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii) {
        QTest::keyClicks(edit, text);
    } else {
        // del() removes the selection made above, then insert() puts in the whole non-ASCII text
        // at once.
        edit->del();
        edit->insert(text);
    }
    // Moving focus to next is what commits the typed text to the dataset. A caller editing the
    // default target DBAdvEdtAddress must name some other next control.
    QWidget *after = child(w, next);
    after->setFocus();
    QTRY_VERIFY(after->hasFocus());
}

// Same format as the create_date values the tables hold, so a patient created "now" falls in the
// current month.
QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

} // namespace

class TestPatientWindows : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    // Register mode: the month's patients, New with defaults, a refused and a stored Save, typed
    // codes in the lookup boxes, the military boxes and the division cascade, filtered boxes.
    void registerPatient()
    {
        WindowDb p;
        QVERIFY(p.ok);
        TDMSQL &sql = p.sql();
        const TLang &lang = p.lang();
        // NOW is created now and OLD on the 15th of last month; the register opens on this month
        // only, so just NOW is listed.
        p.patient(QStringLiteral("NOW"), QStringLiteral("本月"), QStringLiteral("1"), now());
        p.patient(QStringLiteral("OLD"), QStringLiteral("上月"), QStringLiteral("1"),
                  QDate::currentDate().addMonths(-1).toString(QStringLiteral("yyyy-MM-15 10:00:00")));
        // Codes 05 and 02 become the default military rank and branch, and fill in once an ID type
        // enables those boxes.
        for (const auto &[dic, code] : {std::pair{"military", "05"}, std::pair{"branch", "02"}})
            QVERIFY(p.exec(QStringLiteral("update dic_data set is_default=1 where data_code=? and type_id="
                                          "(select id from dic_type where dic_sys_name=?)"),
                           {QString::fromLatin1(code), QString::fromLatin1(dic)}));
        TfrmPatientInfor w(*p.db.ctrl, sql, *p.lists);
        // An empty list means every data control found a field to bind to; the names are printed
        // if not.
        QVERIFY2(w.UnboundControls().isEmpty(), qPrintable(w.UnboundControls().join(QLatin1Char(' '))));
        show(w);
        Dataset &ds = sql.FDQryPatient;
        QCOMPARE(ds.rowCount(), 1);
        QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("NOW"));
        auto *grid = child<platform::widgets::DBGrid>(&w, "DBGEhPatient");
        // The grid shows the stored sex code 1 through its lookup as 男.
        QCOMPARE(grid->model()->index(0, grid->columnOf(QStringLiteral("sex"))).data().toString(), QStringLiteral("男"));
        QCOMPARE(child<QLabel>(&w, "tsLblName")->text(), QStringLiteral("姓名"));
        QVERIFY(child<QLabel>(&w, "tsLblName")->property("required").toBool());
        QCOMPARE(child<QLineEdit>(&w, "DBAdvEdtName")->placeholderText(), lang.Grd_notnull);
        QCOMPARE(child<QComboBox>(&w, "AdvDBCbbCreator")->currentText(), QStringLiteral("系统管理员"));
        // The default ID type leaves the military boxes disabled.
        QVERIFY(!child<QWidget>(&w, "DBLCbbEhMilitary")->isEnabled());
        // Disable retires the stored patient shown (its road is tested with the merge).
        QVERIFY(child<QWidget>(&w, "btnStop")->isEnabled());

        click(&w, "btnNew");
        // New appends a second row in Insert state, with ID type 01 as its default.
        QCOMPARE(ds.state(), Dataset::Insert);
        QCOMPARE(ds.rowCount(), 2);
        QCOMPARE(ds.asString(QStringLiteral("id_type_id")), QStringLiteral("01"));
        click(&w, "btnNew"); // already adding: nothing
        QCOMPARE(ds.rowCount(), 2);
        // Save with no name is refused, naming the required 姓名, and the row stays in Insert.
        click(&w, "btnSave");
        QCOMPARE(p.lastMessage(), QString(lang.Msg_patientinfo_not_save).replace(QStringLiteral("%s"), QStringLiteral("姓名")));
        QCOMPARE(ds.state(), Dataset::Insert);

        // The quote, percent and underscore must reach the table unchanged; the count query below
        // checks that.
        typeInto(&w, "DBAdvEdtName", QStringLiteral("O'Brien 王%_"));
        // The help code is matched without regard to case, so "n2" selects sex code 2.
        typeInto(&w, "DBLCbbEhSex", QStringLiteral("n2")); // help code, lower case
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("2"));
        typeInto(&w, "DBLCbbEhSex", QStringLiteral("男")); // the text
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("1"));
        // Text that matches neither a code nor a name leaves the previous value and the shown text
        // as they were.
        typeInto(&w, "DBLCbbEhSex", QStringLiteral("zzz")); // nothing: kept
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("1"));
        QCOMPARE(child<QComboBox>(&w, "DBLCbbEhSex")->currentText(), QStringLiteral("男"));
        // ID type 04 enables the military boxes and fills them with the defaults set above (05 and
        // 02).
        typeInto(&w, "DBLCbbEhIDType", QStringLiteral("04"));
        QVERIFY(child<QWidget>(&w, "DBLCbbEhMilitary")->isEnabled());
        QCOMPARE(ds.asString(QStringLiteral("military_rank")), QStringLiteral("05"));
        QCOMPARE(ds.asString(QStringLiteral("branch_service")), QStringLiteral("02"));
        // The help code JMSFZ selects ID type 01 and disables the boxes again, but the rank
        // already filled stays in the row.
        typeInto(&w, "DBLCbbEhIDType", QStringLiteral("JMSFZ"));
        QCOMPARE(ds.asString(QStringLiteral("id_type_id")), QStringLiteral("01"));
        QVERIFY(!child<QWidget>(&w, "DBLCbbEhBranch")->isEnabled());
        QCOMPARE(ds.asString(QStringLiteral("military_rank")), QStringLiteral("05"));
        // Division 1 lists its children in division 2; a level-2 value already held stays.
        ds.setValue(QStringLiteral("admin_div_2"), QStringLiteral("KEPT"));
        const QString div1 = p.scalar(QStringLiteral("select id from dic_data where type_id=? and layer=1 and "
                                                     "data_code='11'"), {kDivType}).toString();
        typeInto(&w, "DBLCbbEhDiv1", QStringLiteral("11"));
        QCOMPARE(ds.asString(QStringLiteral("admin_div_1")), div1);
        // The division 2 list is filled and holds exactly division 1's layer-2 children.
        QVERIFY(!p.lists->FDQryDiv2.isEmpty());
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from dic_data where p_id=? and layer=2"), {div1}).toInt(),
                 p.lists->FDQryDiv2.rowCount());
        QCOMPARE(ds.asString(QStringLiteral("admin_div_2")), QStringLiteral("KEPT"));
        // Boxes keep out what cannot belong in them.
        typeInto(&w, "DBAdvEdtIDNum", QStringLiteral("11010a51990x0307-1234567"));
        QCOMPARE(ds.asString(QStringLiteral("id_number")), QStringLiteral("1101051990X0307123"));
        // A telephone number is a text: stored as typed.
        typeInto(&w, "DBAdvEdtPhone", QStringLiteral("010-6512 3456"));
        QCOMPARE(ds.asString(QStringLiteral("phone_numer")), QStringLiteral("010-6512 3456"));
        // A birth date typed with dots is a date; a day that does not exist is put back; one in
        // the future is refused at Save.
        typeInto(&w, "sDBDTedtBirth", QStringLiteral("1990.03.07"));
        QCOMPARE(ds.asString(QStringLiteral("birth")), QStringLiteral("1990-03-07"));
        // 31 February does not exist, so the box puts back the earlier 1990-03-07.
        typeInto(&w, "sDBDTedtBirth", QStringLiteral("31.02.2024"));
        QCOMPARE(ds.asString(QStringLiteral("birth")), QStringLiteral("1990-03-07"));
        // The box takes a future date; only Save refuses it, and the message names it as
        // yyyy-MM-dd.
        const QString future = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy/M/d"));
        typeInto(&w, "sDBDTedtBirth", future);
        click(&w, "btnSave");
        QVERIFY(p.lastMessage().contains(QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(p.lastMessage(), QString(lang.Msg_patient_birth_future)
                                      .replace(QStringLiteral("%s"), QDate::currentDate().addDays(1).toString(
                                                                         QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(ds.state(), Dataset::Insert);
        typeInto(&w, "sDBDTedtBirth", QStringLiteral("1990/3/7"));
        // 1000 copies of a 3-character text with a quote make 3000 characters, and the query below
        // expects all of them stored.
        child<platform::widgets::DBMemo>(&w, "sDBMmoComments")->setPlainText(QString(QStringLiteral("备注'")).repeated(1000));
        click(&w, "btnSave");
        QCOMPARE(ds.state(), Dataset::Browse);
        const QString id = ds.asString(QStringLiteral("id"));
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_infor where id=? and name=? and sex='1' and "
                                         "birth='1990-03-07' and length(comments)=3000 and create_u_id=?"),
                          {id, QStringLiteral("O'Brien 王%_"), seed::AdminId}).toInt(), 1);
        // The log names the saved id but never the patient's name.
        QVERIFY(p.db.log().contains(QStringLiteral("Save patient: ID=%1").arg(id)));
        QVERIFY(!p.db.log().contains(QStringLiteral("O'Brien")));
        // Enter moves on from a box.
        child<QWidget>(&w, "DBAdvEdtName")->setFocus();
        // Return in a box moves focus to the next control, here the sex drop-down or its inner
        // edit.
        QTest::keyClick(child<QWidget>(&w, "DBAdvEdtName"), Qt::Key_Return);
        QTRY_VERIFY(child<QComboBox>(&w, "DBLCbbEhSex")->hasFocus() || child<QComboBox>(&w, "DBLCbbEhSex")->lineEdit()->hasFocus());
    }

    // A new patient with the name, sex and birth date of a stored one: Save asks; going back
    // keeps the row being written, saving all the same stores it.
    void registerWarnsOfSamePatient()
    {
        WindowDb p;
        QVERIFY(p.ok);
        // Same name, sex 1 and the fixed birth date as the new row below, so Save finds a match.
        p.patient(QStringLiteral("S"), QStringLiteral("周八"), QStringLiteral("1"), now()); // born 1980-02-03
        TfrmPatientInfor w(*p.db.ctrl, p.sql(), *p.lists);
        show(w);
        Dataset &ds = p.sql().FDQryPatient;
        click(&w, "btnNew");
        typeInto(&w, "DBAdvEdtName", QStringLiteral("周八"));
        typeInto(&w, "DBLCbbEhSex", QStringLiteral("男"));
        typeInto(&w, "sDBDTedtBirth", QStringLiteral("1980-02-03"));
        // Earlier dialogs are cleared so the size check counts only what this Save asks.
        p.db.dialogs.calls.clear();
        // Answering no keeps the row in Insert and writes nothing, so only the stored 周八 exists.
        p.db.dialogs.confirmAnswers = {false};
        click(&w, "btnSave");
        QCOMPARE(p.db.dialogs.calls.size(), 1);
        QCOMPARE(p.db.dialogs.calls.first().kind, QStringLiteral("confirm"));
        QCOMPARE(p.db.dialogs.calls.first().text,
                 QString(p.lang().Msg_patient_duplicate).replace(QStringLiteral("%s"), QStringLiteral("周八")));
        QCOMPARE(ds.state(), Dataset::Insert);
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_infor where name='周八'")).toInt(), 1);
        p.db.dialogs.confirmAnswers = {true};
        click(&w, "btnSave");
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_infor where name='周八'")).toInt(), 2);
        // Editing a stored patient is no new patient: no question.
        p.db.dialogs.calls.clear();
        // DBAdvEdtName is named as next because the default target is the address box itself.
        typeInto(&w, "DBAdvEdtAddress", QStringLiteral("北街1号"), "DBAdvEdtName");
        click(&w, "btnSave");
        QVERIFY(p.db.dialogs.calls.isEmpty());
    }

    // Status and visit open for a stored patient only; the visit window gets the sex code.
    void registerOpensWindows()
    {
        WindowDb p;
        QVERIFY(p.ok);
        p.patient(QStringLiteral("W"), QStringLiteral("女患者"), QStringLiteral("2"), now());
        TfrmPatientInfor w(*p.db.ctrl, p.sql(), *p.lists);
        QStringList opened;
        // The runner only records the sex values the windows got and accepts them without showing
        // anything.
        w.setWindowRunner([&](QDialog &d) {
            if (auto *v = qobject_cast<TfrmVisitInfor *>(&d))
                opened << v->PSex_Code + v->PSex;
            if (auto *s = qobject_cast<TfrmPatientStatus *>(&d))
                opened << s->PSex;
            return int(QDialog::Accepted);
        });
        // An unsaved change to the patient makes the visit window refuse to open with
        // Msg_quit_edit_status.
        p.sql().FDQryPatient.setValue(QStringLiteral("name"), QStringLiteral("改名"));
        click(&w, "btnVisit");
        QCOMPARE(p.lastMessage(), p.lang().Msg_quit_edit_status);
        QVERIFY(opened.isEmpty());
        click(&w, "btnSave");
        click(&w, "btnVisit");
        click(&w, "btnStatus");
        // The visit window gets the code followed by the text ("2女"), the status window only the
        // text.
        QCOMPARE(opened, (QStringList{QStringLiteral("2女"), QStringLiteral("女")}));
        // With no current patient the visit window does not open, so the list stays at two.
        p.sql().FDQryPatient.close();
        click(&w, "btnVisit");
        QCOMPARE(opened.size(), 2);
    }

    // Record mode edits the opener's patient, hides the list and the other windows' buttons, and
    // leaves the patient open.
    void recordPatient()
    {
        WindowDb p;
        QVERIFY(p.ok);
        // Created in 2001, far outside the register's month, so the row shown can only be the one
        // current() loaded.
        p.patient(QStringLiteral("R"), QStringLiteral("记录"), QStringLiteral("1"), QStringLiteral("2001-01-01 08:00:00"));
        p.current(QStringLiteral("R"));
        {
            TfrmPatientInfor w(*p.db.ctrl, p.sql(), *p.lists, TfrmPatientInfor::RecordMode);
            QVERIFY(w.UnboundControls().isEmpty());
            QCOMPARE(w.windowTitle(), p.lang().Lbl_patientinforfrm);
            for (const char *hidden : {"tsGrpBoxPatients", "btnAppoint", "btnStatus", "btnVisit", "sepRecord"})
                QVERIFY2(child(&w, hidden)->isHidden(), hidden);
            // Record mode keeps the opener's single row instead of loading the month's list.
            QCOMPARE(p.sql().FDQryPatient.rowCount(), 1);
            QCOMPARE(child<QLineEdit>(&w, "DBAdvEdtName")->text(), QStringLiteral("记录"));
            p.sql().FDQryPatient.setValue(QStringLiteral("st_address"), QStringLiteral("长安街"));
            click(&w, "btnSave");
            QCOMPARE(child<QComboBox>(&w, "AdvDBCbbModify")->currentText(), QStringLiteral("系统管理员"));
        }
        // The window is gone at the end of the block, yet the patient dataset stays open for the
        // caller.
        QVERIFY(p.sql().FDQryPatient.isActive());
        QCOMPARE(p.scalar(QStringLiteral("select st_address from patient_infor where id='R'")).toString(),
                 QStringLiteral("长安街"));
    }

    void visitWindow_data()
    {
        QTest::addColumn<QString>("sex");
        QTest::addColumn<bool>("female");
        QTest::newRow("female") << QStringLiteral("2") << true;
        QTest::newRow("male") << QStringLiteral("1") << false;
    }
    void visitWindow()
    {
        QFETCH(QString, sex);
        QFETCH(bool, female);
        WindowDb p;
        QVERIFY(p.ok);
        p.patient(QStringLiteral("P"), QStringLiteral("就诊"), sex, now());
        QVERIFY(p.exec(QStringLiteral("insert into visit_infor (id,patient_id,age,age_type,create_date) values "
                                      "('V0','P',3,'1','2020-01-01 00:00:00')")));
        p.current(QStringLiteral("P"));
        // The name label below shows the loaded patient's name, not the "某" passed here.
        TfrmVisitInfor w(*p.db.ctrl, p.sql(), *p.lists, TfrmVisitInfor::NormalMode, QStringLiteral("某"), sex);
        QVERIFY2(w.UnboundControls().isEmpty(), qPrintable(w.UnboundControls().join(QLatin1Char(' '))));
        show(w);
        Dataset &v = p.sql().FDQryVisit;
        QCOMPARE(v.rowCount(), 1);
        QCOMPARE(child<QLabel>(&w, "tsLblPName")->text(), p.lang().Lbl_pname + QStringLiteral("就诊"));
        QCOMPARE(child<QLabel>(&w, "tsLblAge")->text(), QStringLiteral("年龄"));
        // Pregnancy and the last menstrual date are enabled only when the sex code is 2.
        QCOMPARE(child<QWidget>(&w, "DBLCbbEhPregnancy")->isEnabled(), female);
        QCOMPARE(child<QWidget>(&w, "sDBDTedtLMDate")->isEnabled(), female);
        click(&w, "btnNew");
        QCOMPARE(v.state(), Dataset::Insert);
        // A new visit starts with pregnancy 99 for a woman and empty for a man.
        QCOMPARE(v.asString(QStringLiteral("pregnancy")), female ? QStringLiteral("99") : QString());
        auto *age = child<QSpinBox>(&w, "DBAdvSEdtAge");
        // The spin box shows the required-field placeholder while the age is null.
        QCOMPARE(age->text(), p.lang().Grd_notnull); // no age yet, and it is required
        click(&w, "btnSave");
        QCOMPARE(p.lastMessage(), QString(p.lang().Msg_visitinfo_not_save).replace(QStringLiteral("%s"), QStringLiteral("年龄")));
        // 0 is stored as a real age, not as null.
        typeInto(&w, "DBAdvSEdtAge", QStringLiteral("0"), "DBAdvEdtState"); // a newborn's age is 0
        QCOMPARE(v.value(QStringLiteral("age")).toInt(), 0);
        QVERIFY(!v.isNull(QStringLiteral("age")));
        // Stepping below 0 turns the age back to null instead of a negative number.
        age->stepDown();
        QVERIFY(v.isNull(QStringLiteral("age")));
        typeInto(&w, "DBAdvSEdtAge", QStringLiteral("18"), "DBAdvEdtState");
        // "y" selects age type 2. The query below then expects c_age 1.5, that is 18 months
        // counted as 1.5 years, and route defaults to 01.
        typeInto(&w, "DBLCbbEhAgeType", QStringLiteral("y"), "DBAdvEdtState"); // help code of months
        typeInto(&w, "DBAdvEdtPhysName", QStringLiteral("李'医生"), "DBAdvEdtState");
        click(&w, "btnSave");
        QCOMPARE(v.state(), Dataset::Browse);
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from visit_infor where patient_id='P' and age=18 and "
                                         "age_type='2' and c_age=1.5 and phys_name=? and route='01'"),
                          {QStringLiteral("李'医生")}).toInt(), 1);
        // Without a current patient New adds nothing.
        p.sql().FDQryPatient.close();
        click(&w, "btnNew");
        QCOMPARE(v.rowCount(), 2);
        QCOMPARE(v.state(), Dataset::Browse);
    }

    // Record mode shows what the opener loaded, without New and Save.
    void visitAndStatusRecordMode()
    {
        WindowDb p;
        QVERIFY(p.ok);
        p.patient(QStringLiteral("P"), QStringLiteral("甲"), QStringLiteral("1"), now());
        QVERIFY(p.exec(QStringLiteral("insert into visit_infor (id,patient_id) values ('V1','P'),('V2','P')")));
        QVERIFY(p.exec(QStringLiteral("insert into patient_status (id,patient_id) values ('S1','P'),('S2','P')")));
        p.current(QStringLiteral("P"));
        // The opener loads only V2 and S1; record mode must keep these single rows rather than
        // reload the patient's history.
        p.sql().ExeFDQry(p.sql().FDQryVisit, QStringLiteral("select * from visit_infor where id='V2'"), true);
        p.sql().ExeFDQry(p.sql().FDQryPStatus, QStringLiteral("select * from patient_status where id='S1'"), true);
        TfrmVisitInfor v(*p.db.ctrl, p.sql(), *p.lists, TfrmVisitInfor::RecordMode, QString(), QStringLiteral("1"));
        TfrmPatientStatus s(*p.db.ctrl, p.sql(), *p.lists, TfrmPatientStatus::RecordMode, QString());
        // Both record-mode windows hide New, Save and the separator.
        for (QWidget *w : {static_cast<QWidget *>(&v), static_cast<QWidget *>(&s)})
            for (const char *hidden : {"btnNew", "btnSave", "sepRecord"})
                QVERIFY2(child(w, hidden)->isHidden(), hidden);
        QCOMPARE(p.sql().FDQryVisit.rowCount(), 1);
        QCOMPARE(p.sql().FDQryPStatus.rowCount(), 1);
        QCOMPARE(p.sql().FDQryPStatus.asString(QStringLiteral("id")), QStringLiteral("S1"));
    }

    // New and Save on the status history: the year box follows smoking while editing only.
    void statusWindow()
    {
        WindowDb p;
        QVERIFY(p.ok);
        p.patient(QStringLiteral("P"), QStringLiteral("吸烟者"), QStringLiteral("1"), now());
        p.current(QStringLiteral("P"));
        TfrmPatientStatus w(*p.db.ctrl, p.sql(), *p.lists, TfrmPatientStatus::NormalMode, QStringLiteral("男"));
        QVERIFY2(w.UnboundControls().isEmpty(), qPrintable(w.UnboundControls().join(QLatin1Char(' '))));
        show(w);
        Dataset &s = p.sql().FDQryPStatus;
        QCOMPARE(child<QLabel>(&w, "tsLblAllergs")->text(), QStringLiteral("过敏史"));
        auto *year = child<QSpinBox>(&w, "DBAdvSEdtSmkBeginYear");
        auto *smoking = child<QCheckBox>(&w, "sDBChkSmoking");
        auto *btnNew = child<QWidget>(&w, "btnNew");
        auto *btnSave = child<QWidget>(&w, "btnSave");
        // Outside editing the start year is disabled.
        QVERIFY(btnNew->isEnabled() && btnSave->isEnabled() && !year->isEnabled());
        for (int round = 0; round < 2; ++round) {
            click(&w, "btnNew");
            QVERIFY(!btnNew->isEnabled() && btnSave->isEnabled());
            // A new row starts with start year 1900, disabled until smoking is ticked.
            QCOMPARE(year->value(), 1900);
            QVERIFY(!year->isEnabled());
            smoking->click();
            QVERIFY(year->isEnabled());
            year->setValue(1990 + round);
            // 750 copies of a 4-character text make 3000 characters of allergies.
            child<QPlainTextEdit>(&w, "sDBMmoAllergs")->setPlainText(QString(QStringLiteral("花粉'%")).repeated(750));
            click(&w, "btnSave");
            // After Save only New is enabled and the year box is locked again.
            QVERIFY(btnNew->isEnabled() && !btnSave->isEnabled() && !year->isEnabled());
            QCOMPARE(s.state(), Dataset::Browse);
        }
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_status where patient_id='P' and smoking=1 and "
                                         "begin_smoke in (1990,1991) and length(allergies)=3000")).toInt(), 2);
        QVERIFY(p.db.log().contains(QStringLiteral("Save patient status, patient_id=P")));
        // A required field left empty: refused, editing off, and on again after a change.
        QVERIFY(p.exec(QStringLiteral("update require_field set required=1 where field='disability'")));
        click(&w, "btnNew");
        click(&w, "btnSave");
        QCOMPARE(p.lastMessage(),
                 QString(p.lang().Msg_patientstatus_not_save).replace(QStringLiteral("%s"), QStringLiteral("残疾情况")));
        QCOMPARE(s.state(), Dataset::Insert);
        // The refused Save disables the button until a field changes.
        QVERIFY(!btnSave->isEnabled());
        child<QPlainTextEdit>(&w, "sDBMmoDisability")->setPlainText(QStringLiteral("无"));
        QVERIFY(btnSave->isEnabled());
        click(&w, "btnSave");
        QCOMPARE(s.state(), Dataset::Browse);
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_status where patient_id='P'")).toInt(), 3);
        // Not editing: ticking leaves the year alone, and New waits for the changed row.
        QVERIFY(!smoking->isChecked());
        smoking->click();
        QVERIFY(smoking->isChecked());
        QVERIFY(!year->isEnabled());
        // The ticked box left a change on the row, and New adds nothing while it is pending.
        click(&w, "btnNew");
        QCOMPARE(s.rowCount(), 3);
    }

    void picker_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("found") << QStringLiteral("三") << QStringLiteral("1") << QStringLiteral("P3");
        // "%" must be matched literally, so only 百分% is found, not all three patients.
        QTest::newRow("percent literally") << QStringLiteral("%") << QStringLiteral("1") << QStringLiteral("PP");
        QTest::newRow("not found") << QStringLiteral("无此人") << QStringLiteral("0") << QString();
    }
    void picker()
    {
        QFETCH(QString, name);
        QFETCH(QString, count);
        QFETCH(QString, chosen);
        WindowDb p;
        QVERIFY(p.ok);
        p.patient(QStringLiteral("P3"), QStringLiteral("张三"), QStringLiteral("1"), now());
        p.patient(QStringLiteral("PP"), QStringLiteral("百分%"), QStringLiteral("2"), now());
        p.patient(QStringLiteral("P4"), QStringLiteral("李四"), QStringLiteral("1"), now());
        TfrmPatientQuery w(*p.db.ctrl, p.sql());
        // PName is set before show because the picker searches on it as it opens.
        w.PName = name;
        w.show();
        QCOMPARE(w.size(), QSize(549, 459));
        QCOMPARE(w.frame()->countText(), count);
        QCOMPARE(child<QLineEdit>(&w, "sEdtName")->text(), name);
        // OK with a hit accepts and hides with the first row's id. With no rows it sets Rejected
        // and the window stays open.
        click(&w, "sBBtnOK");
        QCOMPARE(w.PID, chosen);
        QCOMPARE(w.result(), chosen.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
        QCOMPARE(w.isVisible(), chosen.isEmpty());
        if (chosen.isEmpty()) {
            // Searching from the boxes; Cancel closes the results.
            child<QLineEdit>(&w, "sEdtPhone")->clear();
            click(&w, "sBBtnQuery");
            QCOMPARE(w.frame()->countText(), QStringLiteral("0"));
            child<QLineEdit>(&w, "sEdtName")->clear();
            click(&w, "sBBtnQuery");
            QCOMPARE(w.frame()->countText(), QStringLiteral("3"));
            click(&w, "sBBtnCancel");
            QVERIFY(w.PID.isEmpty());
        }
        // Whether closed by OK or by Cancel, the picker leaves its result dataset closed.
        QVERIFY(!p.sql().FDQryPQuery.isActive());
    }

    void launcher()
    {
        WindowDb p;
        QVERIFY(p.ok);
        // Registers the windows by button name; the factory for btnPInfor builds the register with
        // its patient list open.
        RegisterLauncherWindows();
        const TLauncherFactory factory = LauncherWindow(QStringLiteral("btnPInfor"));
        QVERIFY(factory);
        std::unique_ptr<QDialog> w(factory(nullptr));
        QVERIFY(qobject_cast<TfrmPatientInfor *>(w.get()));
        QVERIFY(p.sql().FDQryPatient.isActive());
        w.reset();
        // Destroying the register closes the shared patient dataset.
        QVERIFY(!p.sql().FDQryPatient.isActive()); // the register closes its list
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            WindowDb p;
            QVERIFY(p.ok);
            QVERIFY(p.db.ctrl->Lang.LoadLang(p.db.env.appPath() + QStringLiteral("lang/") + language +
                                             QStringLiteral(".lng")));
            TDMSQL &sql = p.sql();
            p.patient(QStringLiteral("A"), QStringLiteral("王小明"), QStringLiteral("1"), now());
            p.patient(QStringLiteral("B"), QStringLiteral("李红"), QStringLiteral("2"), now());
            // The update has no where clause, so both patients get the same phone, ID number,
            // division and address.
            QVERIFY(p.exec(QStringLiteral("update patient_infor set phone_numer='13800001234', id_number="
                                          "'11010519900307123X', admin_div_1=(select id from dic_data where "
                                          "type_id=? and layer=1 and data_code='11'), st_address='长安街1号'"),
                           {kDivType}));
            // The visit and the status row belong to B, which is the patient the register is
            // positioned on below.
            QVERIFY(p.exec(QStringLiteral("insert into visit_infor (id,patient_id,age,age_type,route,create_date,"
                                          "create_u_id) values ('V','B',34,'1','01',?,?)"), {now(), seed::AdminId}));
            QVERIFY(p.exec(QStringLiteral("insert into patient_status (id,patient_id,allergies,smoking,begin_smoke,"
                                          "create_date,create_u_id) values ('S','B','青霉素',0,1900,?,?)"),
                           {now(), seed::AdminId}));
            auto shoot = [&](QWidget &w, const QString &name) {
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + language +
                                      QStringLiteral(".png")));
            };
            {
                TfrmPatientInfor w(*p.db.ctrl, sql, *p.lists);
                w.setWindowTitle(QStringLiteral("患者登记"));
                // Moving to B makes the sex box show B's sex, and that text is passed on to the
                // visit and status windows.
                QVERIFY(sql.FDQryPatient.locate(QStringLiteral("id"), QStringLiteral("B")));
                shoot(w, QStringLiteral("patient_register"));
                TfrmVisitInfor v(*p.db.ctrl, sql, *p.lists, TfrmVisitInfor::NormalMode,
                                 child<QComboBox>(&w, "DBLCbbEhSex")->currentText(), QStringLiteral("2"));
                shoot(v, QStringLiteral("patient_visit"));
                TfrmPatientStatus s(*p.db.ctrl, sql, *p.lists, TfrmPatientStatus::NormalMode,
                                    child<QComboBox>(&w, "DBLCbbEhSex")->currentText());
                shoot(s, QStringLiteral("patient_status"));
            }
            {
                // Record mode shows whatever current() loaded, here patient A.
                p.current(QStringLiteral("A"));
                TfrmPatientInfor w(*p.db.ctrl, sql, *p.lists, TfrmPatientInfor::RecordMode);
                shoot(w, QStringLiteral("patient_record"));
            }
            {
                TfrmPatientQuery q(*p.db.ctrl, sql);
                // The picker searches on PName when shown, so its picture holds the 李 hits.
                q.PName = QStringLiteral("李");
                shoot(q, QStringLiteral("patient_picker"));
            }
        }
    }
};

QTEST_MAIN(TestPatientWindows)
#include "tst_patientwindows.moc"
