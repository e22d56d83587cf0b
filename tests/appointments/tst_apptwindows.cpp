// The appointment calendar and editor driven through their controls, with scripted dialogs,
// against a real database; the editor opened from the patient register; the launcher entry.
// With LUMORA_SHOT_DIR set, pictures of both windows in Chinese and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "appointments/upatient_appt.h"
#include "appointments/upatient_appt_add.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "patients/upatient_infor.h"
#include "patients/upatient_qry_inst.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/eventcalendar.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "support/clinic.h"
#include "support/uitest.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

using platform::data::Dataset;
using platform::widgets::DBLookupCombo;

namespace {

const QString kDay = QStringLiteral("yyyy-MM-dd");
// A body part of the workstation type the station starts with.
const QString kStomach = QStringLiteral("5B44AB2B-E146-5FEE-9D3B-C21C6D0C0F59");

struct WindowDb : ListsDb {
    WindowDb()
    {
        if (!ok)
            return;
        // Registered now: the patient register lists this month's patients.
        ok = exec(QStringLiteral("insert into patient_infor (id,name,sex,deleted,create_date) values "
                                 "('P1','张''三','1',0,datetime('now','localtime')),"
                                 "('P2','李四','2',0,datetime('now','localtime'))"));
        db.ctrl->WSCODE = QStringLiteral("B01");
        db.ctrl->WSMODEL = QStringLiteral("GI");
    }
    void booked(const QString &id, const QString &pid, const QDate &day, int num, const QString &exp = QString())
    {
        QVERIFY(exec(QStringLiteral("insert into patient_app (id,patient_id,req_date,exp_date,num,status,ws_id,parts_id,"
                                    "phys_id) values (?,?,?,?,?,0,?,?,?)"),
                     {id, pid, day.toString(kDay), exp.isEmpty() ? day.toString(kDay) : exp, num, db.ctrl->WSID, kStomach,
                      seed::AdminId}));
    }
    QString lastMessage() const { return db.dialogs.messages().value(db.dialogs.messages().size() - 1); }
};

void show(QWidget &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

} // namespace

class TestApptWindows : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // The editor's lists and defaults, the expiry following the day, the refusals, a failed
    // store and a booking.
    void editor()
    {
        WindowDb p;
        QVERIFY(p.ok);
        const TLang &lang = p.lang();
        p.booked(QStringLiteral("OLD"), QStringLiteral("P1"), QDate(2025, 3, 4), 1, QStringLiteral("2025/3/4"));
        p.booked(QStringLiteral("NEW"), QStringLiteral("P1"), QDate(2025, 3, 5), 1);
        QVERIFY(p.exec(QStringLiteral("insert into body_parts (id,modality,name,stoped) values ('STOP',?,'停用',1)"),
                       {p.db.ctrl->WSTYPEID}));
        TfrmPatientApptAdd w(*p.db.ctrl, p.sql(), *p.lists);
        w.PID = QStringLiteral("P1");
        w.PName = QStringLiteral("张'三");
        w.PSex = QStringLiteral("男");
        show(w);
        QCOMPARE(w.windowTitle(), lang.Win_apptadd_cap);
        QCOMPARE(child<QLabel>(&w, "tsLblName")->text(), w.PName);
        QCOMPARE(child<QLabel>(&w, "tsLblSex")->text(), w.PSex);
        QVERIFY(!child<QLabel>(&w, "AdvPicPatientAppt")->pixmap().isNull());
        auto *ws = child<QComboBox>(&w, "DBCbbEhWs");
        QCOMPARE(ws->count(), 1);
        QCOMPARE(ws->currentText(), QStringLiteral("B01-GI"));
        QCOMPARE(ws->currentData().toString(), p.db.ctrl->WSID);
        QCOMPARE(child<QComboBox>(&w, "DBCbbEhPhys")->currentData().toString(), seed::AdminId);
        auto *parts = child<DBLookupCombo>(&w, "DBLCbbEhParts");
        QCOMPARE(parts->listSource()->rowCount(),
                 p.scalar(QStringLiteral("select count(*) from body_parts where modality=? and stoped=0"),
                          {p.db.ctrl->WSTYPEID}).toInt());
        QVERIFY(!parts->listSource()->locate(QStringLiteral("id"), QStringLiteral("STOP")));
        QVERIFY(parts->keyValue().toString().isEmpty());
        // The patient's bookings, expiry in the user's form (an older row's text as it stands).
        auto *grid = child<platform::widgets::DBGrid>(&w, "sDBGrdPAppt");
        QCOMPARE(grid->model()->rowCount(), 2);
        const int exp = grid->columnOf(QStringLiteral("exp_date"));
        QCOMPARE(grid->model()->index(0, exp).data().toString(), QStringLiteral("2025/3/4"));
        QCOMPARE(grid->model()->index(1, exp).data().toString(), QStringLiteral("2025-03-05"));
        QCOMPARE(grid->model()->index(1, grid->columnOf(QStringLiteral("ws_code"))).data().toString(),
                 QStringLiteral("B01-GI"));
        // Never performed and past its expiry: lapsed.
        QCOMPARE(grid->model()->index(1, grid->columnOf(QStringLiteral("status"))).data().toString(),
                 lang.Grdlst_lapsed);

        // The expiry follows the booked day, then moves on its own.
        auto *expiry = child<platform::widgets::DateBox>(&w, "sDateEdtExp");
        QCOMPARE(expiry->date(), QDate::currentDate());
        child<QCalendarWidget>(&w, "sMCApptDate")->setSelectedDate(QDate(2028, 2, 29));
        QCOMPARE(expiry->date(), QDate(2028, 2, 29));
        type(&w, "sDateEdtExp", QStringLiteral("2028-03-05"));
        QCOMPARE(expiry->date(), QDate(2028, 3, 5));

        // Refused: no body part, then no physician; nothing stored, the window stays.
        click(&w, "sBBtnAdd");
        QCOMPARE(p.lastMessage(), TextNotNull(lang, lang.Lbl_bodypart));
        QVERIFY(parts->setKeyValue(kStomach));
        auto *phys = child<QComboBox>(&w, "DBCbbEhPhys");
        phys->setCurrentIndex(-1);
        click(&w, "sBBtnAdd");
        QCOMPARE(p.lastMessage(), TextNotNull(lang, lang.Lbl_physictor));
        phys->setCurrentIndex(phys->findData(seed::AdminId));
        // A store that fails says so and books nothing.
        QVERIFY(p.exec(QStringLiteral("create trigger no_booking before insert on patient_app begin "
                                      "select raise(abort,'disk says no'); end")));
        click(&w, "sBBtnAdd");
        QCOMPARE(p.lastMessage(), QString(lang.Msg_save_failed).replace(QStringLiteral("%s"), QStringLiteral("disk says no")));
        QCOMPARE(p.db.dialogs.calls.last().icon, platform::DialogService::Icon::Error);
        QVERIFY(w.isVisible());
        QVERIFY(w.BookedNum().isEmpty());
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_app")).toInt(), 2);

        QVERIFY(p.exec(QStringLiteral("drop trigger no_booking")));
        click(&w, "sBBtnAdd");
        QCOMPARE(p.lastMessage(), QString(lang.Msg_pappadd_success).replace(QStringLiteral("%s"), QStringLiteral("1")));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_app where patient_id='P1' and "
                                         "req_date='2028-02-29' and exp_date='2028-03-05' and num=1 and ws_id=? and "
                                         "parts_id=? and phys_id=? and status=0"),
                          {p.db.ctrl->WSID, kStomach, seed::AdminId}).toInt(),
                 1);
        QVERIFY(p.db.log().contains(QStringLiteral("Appointment booked: patient=P1 day=2028-02-29 num=1")));
    }

    // The calendar: today's bookings and the marked days on show, a chosen day, New without and
    // with a patient found, and back on today after the editor.
    void calendar()
    {
        WindowDb p;
        QVERIFY(p.ok);
        const TLang &lang = p.lang();
        const QDate today = QDate::currentDate(), tomorrow = today.addDays(1);
        p.booked(QStringLiteral("A1"), QStringLiteral("P1"), today, 1);
        p.booked(QStringLiteral("A2"), QStringLiteral("P2"), today, 2);
        p.booked(QStringLiteral("A3"), QStringLiteral("P2"), tomorrow, 1);
        p.booked(QStringLiteral("A4"), QStringLiteral("P2"), today.addMonths(3), 1);
        TfrmPatientAppt w(*p.db.ctrl, p.sql(), *p.lists);
        QStringList opened;
        w.setWindowRunner([&](QDialog &d) {
            auto *e = qobject_cast<TfrmPatientApptAdd *>(&d);
            opened << e->PID + QLatin1Char('/') + e->PName + QLatin1Char('/') + e->PSex;
            d.show();
            child<QCalendarWidget>(&d, "sMCApptDate")->setSelectedDate(tomorrow);
            child<DBLookupCombo>(&d, "DBLCbbEhParts")->setKeyValue(kStomach);
            click(&d, "sBBtnAdd");
            return d.result();
        });
        show(w);
        auto *header = child<QLabel>(&w, "sPnlApptInfor");
        QCOMPARE(header->text(), today.toString(kDay) + QStringLiteral("   ") + lang.Lbl_apptamt + QStringLiteral("2"));
        QCOMPARE(child<platform::widgets::DBGrid>(&w, "DBGEhPA")->model()->rowCount(), 2);
        auto *cal = child<platform::widgets::EventCalendar>(&w, "PlannerCalePA");
        QCOMPARE(cal->selectedDate(), today);
        QCOMPARE(cal->hint(today), lang.Lbl_apptamt + QStringLiteral("2"));
        QCOMPARE(cal->hint(tomorrow), lang.Lbl_apptamt + QStringLiteral("1"));
        QVERIFY(!cal->hasEvent(today.addMonths(3))); // months not shown are not read
        cal->setCurrentPage(today.addMonths(3).year(), today.addMonths(3).month());
        QVERIFY(cal->hasEvent(today.addMonths(3)));

        cal->setSelectedDate(tomorrow);
        QCOMPARE(header->text(), tomorrow.toString(kDay) + QStringLiteral("    ") + lang.Lbl_apptamt + QStringLiteral("1"));
        QCOMPARE(p.sql().FDQryPatientAppt.asString(QStringLiteral("aid")), QStringLiteral("A3"));

        click(&w, "btnAppAdd"); // nobody searched
        QCOMPARE(p.lastMessage(), lang.Msg_patientappt_nopatnt);
        type(&w, "sEdtName", QStringLiteral("无此人"));
        click(&w, "sBBtnQuery");
        click(&w, "btnAppAdd"); // nobody found
        QCOMPARE(p.db.dialogs.messages().size(), 2);
        QVERIFY(opened.isEmpty());
        type(&w, "sEdtName", QStringLiteral("张"));
        click(&w, "sBBtnQuery");
        click(&w, "btnAppAdd");
        QCOMPARE(opened, QStringList{QStringLiteral("P1/张'三/男")});
        QCOMPARE(p.lastMessage(), QString(lang.Msg_pappadd_success).replace(QStringLiteral("%s"), QStringLiteral("2")));
        // Back on today; tomorrow's circle counts the new booking.
        QCOMPARE(header->text(), today.toString(kDay) + QStringLiteral("   ") + lang.Lbl_apptamt + QStringLiteral("2"));
        QCOMPARE(cal->selectedDate(), today);
        QCOMPARE(cal->hint(tomorrow), lang.Lbl_apptamt + QStringLiteral("2"));
        QVERIFY(p.sql().FDQryPQuery.isActive());
    }

    // The patient register books its stored patient; the launcher opens the calendar, which
    // closes its search results; the study window's task list loads through the entry.
    void openers()
    {
        WindowDb p;
        QVERIFY(p.ok);
        {
            TfrmPatientInfor w(*p.db.ctrl, p.sql(), *p.lists);
            QVERIFY(p.sql().FDQryPatient.locate(QStringLiteral("id"), QStringLiteral("P2")));
            QStringList opened;
            w.setWindowRunner([&](QDialog &d) {
                if (auto *e = qobject_cast<TfrmPatientApptAdd *>(&d))
                    opened << e->PID + QLatin1Char('/') + e->PName + QLatin1Char('/') + e->PSex;
                return int(QDialog::Rejected);
            });
            QVERIFY(child<QWidget>(&w, "btnAppoint")->isEnabled());
            p.sql().FDQryPatient.setValue(QStringLiteral("name"), QStringLiteral("改名"));
            click(&w, "btnAppoint"); // not stored yet
            QCOMPARE(p.lastMessage(), p.lang().Msg_quit_edit_status);
            click(&w, "btnSave");
            click(&w, "btnAppoint");
            QCOMPARE(opened, QStringList{QStringLiteral("P2/改名/女")});
        }
        RegisterLauncherWindows();
        const TLauncherFactory factory = LauncherWindow(QStringLiteral("btnAppoint"));
        QVERIFY(factory);
        std::unique_ptr<QDialog> w(factory(nullptr));
        QVERIFY(qobject_cast<TfrmPatientAppt *>(w.get()));
        click(w.get(), "sBBtnQuery");
        QVERIFY(p.sql().FDQryPQuery.isActive());
        w.reset();
        QVERIFY(!p.sql().FDQryPQuery.isActive());

        // A day to come: the task list offers no booking that has lapsed.
        const QDate ahead = QDate::currentDate().addYears(1);
        p.booked(QStringLiteral("A1"), QStringLiteral("P1"), ahead, 1);
        QVERIFY(StudyReportPlugins().loadAppointments);
        QCOMPARE(StudyReportPlugins().loadAppointments(ahead), 1);
        QCOMPARE(p.sql().FDQryPatientAppt.asString(QStringLiteral("aid")), QStringLiteral("A1"));
    }

    // Through the real study window: two patients booked for today (the shown one with the
    // appointment button, the other from the calendar), the first performed and saved.
    void performedInStudyWindow()
    {
        WindowDb p;
        QVERIFY(p.ok);
        p.db.ctrl->Admin = true;
        QVERIFY(p.exec(QStringLiteral("insert into visit_infor (id,patient_id,age,age_type) values ('V1','P1',40,'1')")));
        QVERIFY(p.exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,create_date,"
                                      "deleted) values ('S1','P1','V1','0001','2025-01-01 08:00:00','2025-01-01 08:00:00',0)")));
        RegisterLauncherWindows();
        TfrmStudyReport w(*p.db.ctrl, p.sql(), *p.lists);
        w.btnAppointCaption = QStringLiteral("患者预约");
        show(w);
        QCOMPARE(w.PatientID(), QStringLiteral("P1"));
        auto book = [](QWidget *editor) {
            QVERIFY(child<DBLookupCombo>(editor, "DBLCbbEhParts")->setKeyValue(kStomach));
            click(editor, "sBBtnAdd");
        };
        QString shown;
        onNextModal([&](QWidget *editor) {
            shown = child<QLabel>(editor, "tsLblName")->text() + child<QLabel>(editor, "tsLblSex")->text();
            book(editor);
        });
        click(&w, "btnApptPerfrm");
        QCOMPARE(shown, QStringLiteral("张'三男"));
        QCOMPARE(w.StatusText(1), QStringLiteral("1"));
        QString caption;
        onNextModal([&](QWidget *calendar) {
            caption = calendar->windowTitle();
            type(calendar, "sEdtName", QStringLiteral("李四"));
            click(calendar, "sBBtnQuery");
            onNextModal(book);
            click(calendar, "btnAppAdd");
            click(calendar, "btnClose");
        });
        click(&w, "btnAppoint");
        QCOMPARE(caption, QStringLiteral("患者预约"));
        QCOMPARE(w.StatusText(1), QStringLiteral("2"));

        Dataset &tasks = p.sql().FDQryPatientAppt;
        QVERIFY(tasks.first());
        QCOMPARE(tasks.asString(QStringLiteral("pid")), QStringLiteral("P1"));
        const QString aid = tasks.asString(QStringLiteral("aid"));
        p.db.dialogs.confirmAnswers << true;
        w.PerformAppointment();
        QCOMPARE(p.db.dialogs.calls.last().text,
                 QString(p.lang().Msg_process_app_confirm).replace(QStringLiteral("%s"), QStringLiteral("1-张'三-上消化道")));
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(41);
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        QCOMPARE(p.scalar(QStringLiteral("select status from patient_app where id=?"), {aid}).toInt(), 1);
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_app where status=0 and patient_id='P2'")).toInt(), 1);
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from study_infor s join series_infor se on se.study_id=s.id "
                                         "where s.request_id=? and s.patient_id='P1' and se.parts_id=?"),
                          {aid, kStomach}).toInt(),
                 1);
        QVERIFY(tasks.locate(QStringLiteral("aid"), aid));
        QCOMPARE(tasks.asInt(QStringLiteral("status")), 1);
        QVERIFY(!p.sql().PatientAppSelected);
    }

    // Performing an appointment for a patient registered at the desk today takes the visit typed
    // there; a visit that a study already uses (or one of another day) is not taken again.
    void performTakesTodaysVisit()
    {
        WindowDb p;
        QVERIFY(p.ok);
        p.db.ctrl->Admin = true;
        const QDate today = QDate::currentDate();
        QVERIFY(p.exec(QStringLiteral(
            "insert into visit_infor (id,patient_id,age,age_type,admis_num,create_date,deleted) values "
            "('VOLD','P2',29,'1','OLD',datetime('now','localtime','-1 day'),0),"
            "('VT','P2',30,'1','A-17',datetime('now','localtime'),0),"
            "('VU','P1',40,'1','B-1',datetime('now','localtime'),0)")));
        QVERIFY(p.exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,create_date,"
                                      "deleted) values ('SU','P1','VU','0001',datetime('now','localtime'),"
                                      "datetime('now','localtime'),1)")));
        p.booked(QStringLiteral("A1"), QStringLiteral("P1"), today, 1);
        p.booked(QStringLiteral("A2"), QStringLiteral("P2"), today, 2);
        RegisterLauncherWindows();
        TfrmStudyReport w(*p.db.ctrl, p.sql(), *p.lists);
        show(w);
        Dataset &tasks = p.sql().FDQryPatientAppt;
        const auto perform = [&](const QString &aid) {
            QVERIFY(tasks.locate(QStringLiteral("aid"), aid));
            p.db.dialogs.confirmAnswers << true;
            w.PerformAppointment();
            QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        };
        const QString visitOf = QStringLiteral("select visit_id from study_infor where request_id=?");
        const QString visits = QStringLiteral("select count(*) from visit_infor where patient_id=?");

        perform(QStringLiteral("A2"));
        QCOMPARE(child<QSpinBox>(&w, "DBAdvSEdtAge")->value(), 30);
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        QCOMPARE(p.scalar(visitOf, {QStringLiteral("A2")}).toString(), QStringLiteral("VT"));
        QCOMPARE(p.scalar(visits, {QStringLiteral("P2")}).toInt(), 2);
        QCOMPARE(p.scalar(QStringLiteral("select admis_num from visit_infor where id='VT'")).toString(), QStringLiteral("A-17"));

        // The visit of P1 today holds a (deleted) study: the new study gets a visit of its own.
        perform(QStringLiteral("A1"));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(41);
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        const QString own = p.scalar(visitOf, {QStringLiteral("A1")}).toString();
        QVERIFY(!own.isEmpty() && own != QLatin1String("VU"));
        QCOMPARE(p.scalar(visits, {QStringLiteral("P1")}).toInt(), 2);
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from study_infor where visit_id='VU'")).toInt(), 1);

        // A second appointment of P2 today: VT is used now, so a new visit is added.
        p.booked(QStringLiteral("A3"), QStringLiteral("P2"), today, 3);
        w.LoadTaskList();
        perform(QStringLiteral("A3"));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(30);
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        const QString third = p.scalar(visitOf, {QStringLiteral("A3")}).toString();
        QVERIFY(!third.isEmpty() && third != QLatin1String("VT") && third != QLatin1String("VOLD"));
        QCOMPARE(p.scalar(visits, {QStringLiteral("P2")}).toInt(), 3);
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
            const QDate today = QDate::currentDate();
            int n = 0;
            for (int d : {0, 0, 0, 2, 5, 9, 9, 16}) {
                ++n;
                p.booked(QStringLiteral("A%1").arg(n), n % 2 ? QStringLiteral("P1") : QStringLiteral("P2"),
                         today.addDays(d), n);
            }
            auto shoot = [&](QWidget &w, const QString &name) {
                show(w);
                QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + language + QStringLiteral(".png")));
            };
            for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
                TfrmPatientAppt w(*p.db.ctrl, p.sql(), *p.lists);
                w.setWindowTitle(QStringLiteral("患者预约"));
                w.resize(size - QSize(0, 60));
                show(w);
                type(&w, "sEdtName", QStringLiteral("李"));
                click(&w, "sBBtnQuery");
                shoot(w, QStringLiteral("appt_calendar_%1").arg(size.width()));
            }
            TfrmPatientApptAdd e(*p.db.ctrl, p.sql(), *p.lists);
            e.PID = QStringLiteral("P1");
            e.PName = QStringLiteral("张'三");
            e.PSex = QStringLiteral("男");
            shoot(e, QStringLiteral("appt_editor"));
        }
    }
};

QTEST_MAIN(TestApptWindows)
#include "tst_apptwindows.moc"
