// Bookings cancelled, moved, changed and lapsing, driven through the appointment calendar and the
// study report window's task list against a real database; the rows and audit records checked
// afterwards, and the saved query that counts bookings. With LUMORA_SHOT_DIR set, pictures of the
// calendar and the change windows in Chinese and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "appointments/uappt_change.h"
#include "appointments/upatient_appt.h"
#include "appointments/upatient_appt_add.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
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
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using platform::data::Dataset;
using platform::widgets::DBGrid;
using platform::widgets::DBLookupCombo;

namespace {

// Day format used both in the rows written and in the values they are compared with.
const QString kDay = QStringLiteral("yyyy-MM-dd");
// A body part of the workstation type the station starts with.
const QString kStomach = QStringLiteral("5B44AB2B-E146-5FEE-9D3B-C21C6D0C0F59");

// ListsDb plus two patients, P1 and P2, and a workstation code and model. Setup runs only while ok
// is true, and each test checks ok first.
struct WindowDb : ListsDb {
    WindowDb()
    {
        if (!ok)
            return;
        ok = exec(QStringLiteral("insert into patient_infor (id,name,sex,deleted,create_date) values "
                                 "('P1','张三','1',0,datetime('now','localtime')),"
                                 "('P2','李四','2',0,datetime('now','localtime'))"));
        db.ctrl->WSCODE = QStringLiteral("B01");
        db.ctrl->WSMODEL = QStringLiteral("GI");
    }
    // Inserts one booking for kStomach, the admin physician and the current WSID. An invalid exp
    // makes the expiry the booking day, and status defaults to 0.
    void booked(const QString &id, const QString &pid, const QDate &day, int num, const QDate &exp = QDate(),
                int status = 0)
    {
        QVERIFY(exec(QStringLiteral("insert into patient_app (id,patient_id,req_date,exp_date,num,status,ws_id,parts_id,"
                                    "phys_id) values (?,?,?,?,?,?,?,?,?)"),
                     {id, pid, day.toString(kDay), (exp.isValid() ? exp : day).toString(kDay), num, status, db.ctrl->WSID,
                      kStomach, seed::AdminId}));
    }
    // value() returns an empty string when no message was recorded, since the index is then -1.
    QString lastMessage() const { return db.dialogs.messages().value(db.dialogs.messages().size() - 1); }
    // The caller's where clause is appended to a count over patient_app, and params are bound to
    // its placeholders.
    int count(const QString &where, const QVariantList &params = {})
    {
        return scalar(QStringLiteral("select count(*) from patient_app where ") + where, params).toInt();
    }
};

void show(QWidget &w)
{
    w.show();
    // The wait for exposure lets later mouse clicks reach the widget.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// The first column the grid shows: the key fields are hidden.
int firstShownColumn(DBGrid *grid)
{
    // Walks columns in visual order and returns the logical index of the first one not hidden; 0
    // when all are hidden.
    QHeaderView *h = grid->horizontalHeader();
    for (int v = 0; v < h->count(); ++v)
        if (!grid->isColumnHidden(h->logicalIndex(v)))
            return h->logicalIndex(v);
    return 0;
}

// Clicks the row of the grid whose field holds value; false when no row does.
bool clickRow(DBGrid *grid, const QString &field, const QVariant &value)
{
    // The click goes to a visible column, because a hidden column's cell has no usable rectangle.
    const int column = firstShownColumn(grid);
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        const QModelIndex cell = grid->model()->index(r, column);
        // Compared as strings, so an int key and its text form match.
        if (grid->dataset()->valueAt(r, grid->dataset()->fieldIndex(field)).toString() != value.toString())
            continue;
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        // Only the first matching row is tried; the result is true only if the click made it the
        // dataset's current row.
        return grid->dataset()->currentRow() == r;
    }
    return false;
}

// The grid's text in field of the row whose key field holds key.
QString shownIn(DBGrid *grid, const QString &keyField, const QString &key, const QString &field)
{
    // Returns the model's display text, which for status is the localized word rather than the
    // stored number; "<no row>" makes a failed compare readable.
    const Dataset *ds = grid->dataset();
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (ds->valueAt(r, ds->fieldIndex(keyField)).toString() == key)
            return grid->model()->index(r, grid->columnOf(field)).data().toString();
    return QStringLiteral("<no row>");
}

} // namespace

class TestApptChanges : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // The calendar's whole road: two bookings made, one moved to tomorrow (it takes tomorrow's
    // next number, today's number is not given again), one cancelled with its reason, the moved one
    // changed; performed or closed bookings refused before any window opens.
    void calendarBooksMovesCancelsChanges()
    {
        WindowDb p;
        QVERIFY(p.ok);
        const TLang &lang = p.lang();
        const QDate today = QDate::currentDate(), tomorrow = today.addDays(1);
        // T1 takes number 1 tomorrow, so a booking moved there gets number 2.
        p.booked(QStringLiteral("T1"), QStringLiteral("P2"), tomorrow, 1);
        // A second active body part of the station's modality, first by gen_code, used when the
        // booking's part is changed.
        const QString other = p.scalar(QStringLiteral("select id from body_parts where modality=? and stoped=0 "
                                                      "and id<>? order by gen_code limit 1"),
                                       {p.db.ctrl->WSTYPEID, kStomach})
                                  .toString();
        QVERIFY(!other.isEmpty());

        TfrmPatientAppt w(*p.db.ctrl, p.sql(), *p.lists);
        std::function<void(QDialog &)> drive;
        QStringList opened;
        // Replaces exec() for the window's dialogs: each is recorded, shown and driven, then its
        // result is returned, so no nested modal loop is needed.
        w.setWindowRunner([&](QDialog &d) {
            opened << d.objectName();
            d.show();
            if (drive)
                drive(d);
            return d.result();
        });
        show(w);
        auto *grid = child<DBGrid>(&w, "DBGEhPA");
        auto *header = child<QLabel>(&w, "sPnlApptInfor");

        // Two bookings for today through the editor.
        drive = [](QDialog &d) {
            QVERIFY(child<DBLookupCombo>(&d, "DBLCbbEhParts")->setKeyValue(kStomach));
            click(&d, "sBBtnAdd");
        };
        // Each patient is searched by name and booked through the editor driven above.
        for (const QString &name : {QStringLiteral("张三"), QStringLiteral("李四")}) {
            type(&w, "sEdtName", name);
            click(&w, "sBBtnQuery");
            click(&w, "btnAppAdd");
        }
        QCOMPARE(p.count(QStringLiteral("req_date=? and status=0"), {today.toString(kDay)}), 2);
        const QString first = p.scalar(QStringLiteral("select id from patient_app where patient_id='P1'")).toString();
        const QString second = p.scalar(QStringLiteral("select id from patient_app where patient_id='P2' and req_date=?"),
                                        {today.toString(kDay)})
                                   .toString();

        // Moved: a day before today is refused, the same day too; tomorrow gives number 2 there.
        QVERIFY(clickRow(grid, QStringLiteral("aid"), first));
        drive = [&](QDialog &d) {
            auto *cal = child<QCalendarWidget>(&d, "sMCApptDate");
            // The move window starts on tomorrow and allows no day before today.
            QCOMPARE(cal->selectedDate(), tomorrow);
            QCOMPARE(cal->minimumDate(), today);
            // Choosing the booking's own day gives Msg_appt_day_past and the window stays open.
            cal->setSelectedDate(today);
            click(&d, "sBBtnOK");
            QCOMPARE(p.lastMessage(), lang.Msg_appt_day_past);
            QVERIFY(d.isVisible());
            cal->setSelectedDate(tomorrow);
            click(&d, "sBBtnOK");
        };
        click(&w, "btnApptMove");
        QCOMPARE(opened.last(), QStringLiteral("frmApptChange"));
        // "%s" becomes tomorrow's date and "%t" becomes 2, the number after T1's 1.
        QCOMPARE(p.lastMessage(), QString(lang.Msg_appt_moved)
                                      .replace(QStringLiteral("%s"), tomorrow.toString(kDay))
                                      .replace(QStringLiteral("%t"), QStringLiteral("2")));
        const QString moved = p.scalar(QStringLiteral("select moved_to from patient_app where id=?"), {first}).toString();
        QVERIFY(!moved.isEmpty());
        // The old row stays on today with status 3 and number 1; the new row, found through
        // moved_to, waits on tomorrow with number 2 and copies part, physician and station.
        QCOMPARE(p.count(QStringLiteral("id=? and status=3 and num=1 and req_date=?"), {first, today.toString(kDay)}), 1);
        QCOMPARE(p.count(QStringLiteral("id=? and status=0 and num=2 and patient_id='P1' and req_date=? and exp_date=? "
                                        "and parts_id=? and phys_id=? and ws_id=?"),
                         {moved, tomorrow.toString(kDay), tomorrow.toString(kDay), kStomach, seed::AdminId,
                          p.db.ctrl->WSID}),
                 1);
        // The day's list shows the old booking as moved; the header still counts today's rows.
        QCOMPARE(shownIn(grid, QStringLiteral("aid"), first, QStringLiteral("status")), lang.Grdlst_moved);
        // The header still counts 2 because the moved row stays in today's list.
        QCOMPARE(header->text(), today.toString(kDay) + QStringLiteral("    ") + lang.Lbl_apptamt + QStringLiteral("2"));
        // The audit entries about the move for P1, in group_concat order: an update of the old row
        // and an insert of the new one.
        QCOMPARE(p.scalar(QStringLiteral("select group_concat(action) from audit_log where patient_id='P1' and detail like ? "
                                         "and (detail like '%moved_to%' or detail like '%moved_from%')"),
                          {QStringLiteral("%") + first + QStringLiteral("%")})
                     .toString(),
                 QStringLiteral("update,insert"));

        // Today's number 1 is not given again: the next booking of today is number 3.
        drive = [](QDialog &d) {
            QVERIFY(child<DBLookupCombo>(&d, "DBLCbbEhParts")->setKeyValue(kStomach));
            click(&d, "sBBtnAdd");
        };
        click(&w, "btnAppAdd");
        // The message shows 3: numbers 1 and 2 of today are both taken, although number 1 has
        // moved away.
        QCOMPARE(p.lastMessage(), QString(lang.Msg_pappadd_success).replace(QStringLiteral("%s"), QStringLiteral("3")));

        // Cancelled: a reason is asked for, then kept.
        QVERIFY(clickRow(grid, QStringLiteral("aid"), second));
        drive = [&](QDialog &d) {
            click(&d, "sBBtnOK");
            // OK with an empty reason is refused with TextNotNull for the reason label, and the
            // reason is then typed.
            QCOMPARE(p.lastMessage(), TextNotNull(lang, QString(lang.Lbl_cancelreason).remove(QChar(0xFF1A)).remove(QLatin1Char(':')).trimmed()));
            type(&d, "sEdtReason", QStringLiteral("患者出差"));
            click(&d, "sBBtnOK");
        };
        click(&w, "btnApptCancel");
        // Status 2, the reason kept, and the number unchanged.
        QCOMPARE(p.count(QStringLiteral("id=? and status=2 and reason='患者出差' and num=2"), {second}), 1);
        QCOMPARE(shownIn(grid, QStringLiteral("aid"), second, QStringLiteral("status")), lang.Grdlst_cancelled);
        QCOMPARE(shownIn(grid, QStringLiteral("aid"), second, QStringLiteral("reason")), QStringLiteral("患者出差"));

        // Closed bookings are refused at once, with no window.
        const int windows = opened.size();
        for (const char *button : {"btnApptCancel", "btnApptMove", "btnApptChange"}) {
            QVERIFY(clickRow(grid, QStringLiteral("aid"), second));
            click(&w, button);
            QCOMPARE(p.lastMessage(), lang.Msg_appt_closed);
        }
        QCOMPARE(opened.size(), windows);

        // Changed on its new day: the expiry before the day is refused, then part, physician, expiry.
        child<platform::widgets::EventCalendar>(&w, "PlannerCalePA")->setSelectedDate(tomorrow);
        QVERIFY(clickRow(grid, QStringLiteral("aid"), moved));
        // A second user gives the physician list another choice, U2.
        QVERIFY(p.exec(QStringLiteral("insert into user_list (id,logon_name,display_name,disabled) values "
                                      "('U2','wang','王医生',0)")));
        drive = [&](QDialog &d) {
            // The change window opens with the booking's current part and physician.
            QCOMPARE(child<DBLookupCombo>(&d, "DBLCbbEhParts")->keyValue().toString(), kStomach);
            auto *phys = child<QComboBox>(&d, "DBCbbEhPhys");
            QCOMPARE(phys->currentData().toString(), seed::AdminId);
            // An expiry of today lies before tomorrow's booking day and is refused.
            type(&d, "sDateEdtExp", today.toString(kDay));
            click(&d, "sBBtnOK");
            QCOMPARE(p.lastMessage(), lang.Msg_appt_exp_before_day);
            type(&d, "sDateEdtExp", tomorrow.addDays(3).toString(kDay));
            QVERIFY(child<DBLookupCombo>(&d, "DBLCbbEhParts")->setKeyValue(other));
            phys->setCurrentIndex(phys->findData(QStringLiteral("U2")));
            click(&d, "sBBtnOK");
        };
        click(&w, "btnApptChange");
        // Part, physician and expiry changed; status and number unchanged.
        QCOMPARE(p.count(QStringLiteral("id=? and exp_date=? and parts_id=? and phys_id='U2' and status=0 and num=2"),
                         {moved, tomorrow.addDays(3).toString(kDay), other}),
                 1);
        // Exactly one audit update for this booking names both the new physician and parts_id.
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from audit_log where action='update' and detail like ? "
                                         "and detail like '%\"phys_id\":\"U2\"%' and detail like '%parts_id%'"),
                          {QStringLiteral("%") + moved + QStringLiteral("%")})
                     .toInt(),
                 1);

        // A performed booking, or one a study was stored from, is neither cancelled nor moved.
        p.booked(QStringLiteral("DONE"), QStringLiteral("P2"), tomorrow, 7, QDate(), 1);
        p.booked(QStringLiteral("USED"), QStringLiteral("P2"), tomorrow, 8);
        QVERIFY(p.exec(QStringLiteral("insert into study_infor (id,patient_id,request_id,study_num,deleted) values "
                                      "('S1','P2','USED','0001',0)")));
        // Switching away and back reloads tomorrow's list so the two new rows show.
        child<platform::widgets::EventCalendar>(&w, "PlannerCalePA")->setSelectedDate(today);
        child<platform::widgets::EventCalendar>(&w, "PlannerCalePA")->setSelectedDate(tomorrow);
        QVERIFY(clickRow(grid, QStringLiteral("aid"), QStringLiteral("DONE")));
        click(&w, "btnApptCancel");
        QCOMPARE(p.lastMessage(), lang.Msg_appt_has_study);
        QVERIFY(clickRow(grid, QStringLiteral("aid"), QStringLiteral("USED")));
        // For USED the refusal is checked after its move window's OK.
        drive = [](QDialog &d) { click(&d, "sBBtnOK"); };
        click(&w, "btnApptMove");
        QCOMPARE(p.lastMessage(), lang.Msg_appt_has_study);
        QCOMPARE(p.count(QStringLiteral("id in ('DONE','USED') and moved_to is null and reason is null and status in (0,1)")),
                 2);
        // Tomorrow holds T1, the moved booking, DONE and USED.
        QCOMPARE(p.count(QStringLiteral("req_date=?"), {tomorrow.toString(kDay)}), 4);
    }

    // A booking past its expiry is shown as lapsed in the calendar and the patient's bookings, is
    // not offered in the study window's task list, and the booking statistics count it apart
    // from the waiting, performed and cancelled ones (moved ones count on their new day).
    void lapsedBookings()
    {
        WindowDb p;
        QVERIFY(p.ok);
        const TLang &lang = p.lang();
        const QDate today = QDate::currentDate(), past = today.addDays(-3);
        // GONE expired before today, so it has lapsed; LATE expires today and still waits. DONE,
        // STOP and AWAY have statuses 1, 2 and 3.
        p.booked(QStringLiteral("GONE"), QStringLiteral("P1"), past, 1, past.addDays(1));
        p.booked(QStringLiteral("LATE"), QStringLiteral("P2"), past, 2, today);
        p.booked(QStringLiteral("DONE"), QStringLiteral("P2"), past, 3, past, 1);
        p.booked(QStringLiteral("STOP"), QStringLiteral("P2"), past, 4, past, 2);
        p.booked(QStringLiteral("AWAY"), QStringLiteral("P2"), past, 5, past, 3);
        // An older row's expiry in another form.
        p.booked(QStringLiteral("SLSH"), QStringLiteral("P1"), past, 6);
        // The expiry is rewritten with slashes and must still read as lapsed.
        QVERIFY(p.exec(QStringLiteral("update patient_app set exp_date=? where id='SLSH'"),
                       {past.addDays(1).toString(QStringLiteral("yyyy/MM/dd"))}));

        TfrmPatientAppt w(*p.db.ctrl, p.sql(), *p.lists);
        show(w);
        child<platform::widgets::EventCalendar>(&w, "PlannerCalePA")->setSelectedDate(past);
        auto *grid = child<DBGrid>(&w, "DBGEhPA");
        // All six bookings of that day are listed, whatever their state.
        QCOMPARE(grid->model()->rowCount(), 6);
        const struct {
            const char *id;
            const QString &text;
        } shown[] = {{"GONE", lang.Grdlst_lapsed},   {"LATE", lang.Grdlst_unprocess}, {"DONE", lang.Grdlst_processed},
                     {"STOP", lang.Grdlst_cancelled}, {"AWAY", lang.Grdlst_moved},     {"SLSH", lang.Grdlst_lapsed}};
        for (const auto &s : shown)
            QCOMPARE(shownIn(grid, QStringLiteral("aid"), QString::fromLatin1(s.id), QStringLiteral("status")), s.text);

        // The patient's bookings in the editor say the same.
        TfrmPatientApptAdd e(*p.db.ctrl, p.sql(), *p.lists);
        e.PID = QStringLiteral("P1");
        show(e);
        auto *mine = child<DBGrid>(&e, "sDBGrdPAppt");
        QCOMPARE(shownIn(mine, QStringLiteral("aid"), QStringLiteral("GONE"), QStringLiteral("status")), lang.Grdlst_lapsed);
        e.close();

        // The task list offers the waiting and the performed booking only.
        RegisterLauncherWindows();
        // Only LATE, which waits and has not expired, and DONE are offered; the lapsed, cancelled
        // and moved bookings are left out.
        QCOMPARE(StudyReportPlugins().loadAppointments(past), 2);
        QStringList offered;
        for (int r = 0; r < p.sql().FDQryPatientAppt.rowCount(); ++r)
            offered << p.sql().FDQryPatientAppt.valueAt(r, p.sql().FDQryPatientAppt.fieldIndex(QStringLiteral("aid"))).toString();
        QCOMPARE(offered, (QStringList{QStringLiteral("LATE"), QStringLiteral("DONE")}));

        // A lapsed booking given a later expiry waits again.
        child<platform::widgets::EventCalendar>(&w, "PlannerCalePA")->setSelectedDate(today);
        child<platform::widgets::EventCalendar>(&w, "PlannerCalePA")->setSelectedDate(past);
        QVERIFY(clickRow(grid, QStringLiteral("aid"), QStringLiteral("GONE")));
        w.setWindowRunner([&](QDialog &d) {
            d.show();
            type(&d, "sDateEdtExp", today.addDays(2).toString(kDay));
            click(&d, "sBBtnOK");
            return d.result();
        });
        click(&w, "btnApptChange");
        QCOMPARE(shownIn(grid, QStringLiteral("aid"), QStringLiteral("GONE"), QStringLiteral("status")), lang.Grdlst_unprocess);
        // GONE's expiry is put back to the past so the statistics count it as lapsed again.
        QVERIFY(p.exec(QStringLiteral("update patient_app set exp_date=? where id='GONE'"), {past.toString(kDay)}));

        // The booking statistics as a user runs them: booked, performed, waiting, lapsed, cancelled, rate.
        const QString sql = p.scalar(QStringLiteral("select sql_txt from query_list where code='007'")).toString();
        const QString from = past.toString(QStringLiteral("yyyy/MM/dd"));
        QCOMPARE(p.sql().RunQueryTable(TDMSQL::ApplyQueryParams(
                     sql, {{QStringLiteral("{begin_date}"), from}, {QStringLiteral("{end_date}"), from}})),
                 TDMSQL::TQueryRun::Opened);
        const Dataset &t = p.sql().FDQryQTable;
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.fieldCount(), 7);
        QVariantList row;
        // Column 0 is skipped; the other six are read as numbers.
        for (int c = 1; c < t.fieldCount(); ++c)
            row << t.valueAt(0, c).toDouble();
        // Booked 5 counts every row except the moved AWAY. Performed is 1 (DONE), waiting 1
        // (LATE), lapsed 2 (GONE, SLSH) and cancelled 1 (STOP), then 25 for the rate.
        QCOMPARE(row, (QVariantList{5.0, 1.0, 1.0, 2.0, 1.0, 25.0}));
        // Seven column definitions for the query, matching the seven fields it returned.
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from query_col where query_id=(select id from query_list "
                                         "where code='007')")).toInt(),
                 7);
    }

    // In the study window the task list's booking menu moves a booking of the day, which leaves
    // the list; the booking being performed there is refused.
    void taskListMenu()
    {
        WindowDb p;
        QVERIFY(p.ok);
        p.db.ctrl->Admin = true;
        const TLang &lang = p.lang();
        const QDate today = QDate::currentDate();
        p.booked(QStringLiteral("A1"), QStringLiteral("P1"), today, 1);
        p.booked(QStringLiteral("A2"), QStringLiteral("P2"), today, 2);
        RegisterLauncherWindows();
        TfrmStudyReport w(*p.db.ctrl, p.sql(), *p.lists);
        show(w);
        // Status field 1 shows today's two bookings.
        QCOMPARE(w.StatusText(1), QStringLiteral("2"));
        auto *grid = child<DBGrid>(&w, "DBGEhPA");
        auto *button = child<QToolButton>(&w, "sBBtnApptMenu");
        QCOMPARE(button->text(), lang.Btn_apptmanage);
        // aboutToShow is emitted before the action is looked up by name, so the menu is prepared
        // as it would be when opened by a user.
        const auto trigger = [&](const char *action) {
            QMenu *menu = button->menu();
            emit menu->aboutToShow();
            child<QAction>(menu, action)->trigger();
        };

        QVERIFY(clickRow(grid, QStringLiteral("aid"), QStringLiteral("A2")));
        // Answers the move window with a day five days ahead.
        onNextModal([&](QWidget *d) {
            child<QCalendarWidget>(d, "sMCApptDate")->setSelectedDate(today.addDays(5));
            click(d, "sBBtnOK");
        });
        trigger("actApptMove");
        QCOMPARE(p.count(QStringLiteral("id='A2' and status=3")), 1);
        // Nothing was booked that day, so the moved booking gets number 1 there.
        QCOMPARE(p.count(QStringLiteral("patient_id='P2' and status=0 and num=1 and req_date=?"),
                         {today.addDays(5).toString(kDay)}),
                 1);
        // The moved booking leaves the day's task list, and the count follows.
        QCOMPARE(w.StatusText(1), QStringLiteral("1"));
        QCOMPARE(grid->model()->rowCount(), 1);

        // The booking whose study is being made counts as performed.
        QVERIFY(clickRow(grid, QStringLiteral("aid"), QStringLiteral("A1")));
        // Queued answer for the confirmation PerformAppointment asks for.
        p.db.dialogs.confirmAnswers << true;
        w.PerformAppointment();
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QVERIFY(clickRow(grid, QStringLiteral("aid"), QStringLiteral("A1")));
        // A1's study is being composed, so cancelling is refused and the row keeps status 0.
        trigger("actApptCancel");
        QCOMPARE(p.lastMessage(), lang.Msg_appt_has_study);
        QCOMPARE(p.count(QStringLiteral("id='A1' and status=0")), 1);
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // Each language gets a fresh database and loads its own .lng file before any window is
        // made.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            WindowDb p;
            QVERIFY(p.ok);
            QVERIFY(p.db.ctrl->Lang.LoadLang(p.db.env.appPath() + QStringLiteral("lang/") + language +
                                             QStringLiteral(".lng")));
            const QDate today = QDate::currentDate();
            // One booking for each state the calendar shows: waiting, performed, cancelled with a
            // reason, moved, and lapsed through yesterday's expiry.
            p.booked(QStringLiteral("A1"), QStringLiteral("P1"), today, 1);
            p.booked(QStringLiteral("A2"), QStringLiteral("P2"), today, 2, today, 1);
            p.booked(QStringLiteral("A3"), QStringLiteral("P2"), today, 3, today, 2);
            p.booked(QStringLiteral("A4"), QStringLiteral("P1"), today, 4, today, 3);
            p.booked(QStringLiteral("A5"), QStringLiteral("P2"), today, 5, today.addDays(-1));
            QVERIFY(p.exec(QStringLiteral("update patient_app set reason='患者出差' where id='A3'")));
            // Saves each picture as name_language.png in the folder from LUMORA_SHOT_DIR.
            auto shoot = [&](QWidget &w, const QString &name) {
                show(w);
                QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + language + QStringLiteral(".png")));
            };
            TfrmPatientAppt w(*p.db.ctrl, p.sql(), *p.lists);
            // A fixed size makes the pictures of both languages the same size.
            w.resize(1366, 708);
            shoot(w, QStringLiteral("appt_calendar_states"));
            QVERIFY(clickRow(child<DBGrid>(&w, "DBGEhPA"), QStringLiteral("aid"), QStringLiteral("A1")));
            // One change window per mode for A1, named by the mode's integer value.
            for (const auto mode : {TfrmApptChange::CancelMode, TfrmApptChange::MoveMode, TfrmApptChange::ChangeMode}) {
                TfrmApptChange d(*p.db.ctrl, p.sql(), *p.lists, mode, CurrentAppt(p.sql()), &w);
                shoot(d, QStringLiteral("appt_change_%1").arg(int(mode)));
            }
            RegisterLauncherWindows();
            TfrmStudyReport s(*p.db.ctrl, p.sql(), *p.lists);
            s.resize(1366, 708);
            shoot(s, QStringLiteral("study_tasklist"));
        }
    }
};

QTEST_MAIN(TestApptChanges)
#include "tst_apptchanges.moc"
