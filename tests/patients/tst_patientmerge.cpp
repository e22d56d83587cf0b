// Patients retired and enabled with the register's Disable button, and two registrations of one
// patient merged from the register through the picker and the merge window, against a real
// database: every moved row, the retired pointer and the audit rows checked; a merge that fails
// half-way moves nothing. With LUMORA_SHOT_DIR set, pictures of the register and the merge window
// in Chinese and English.

#include "app/udmctrl.h"
#include "appointments/upatient_appt_add.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatient_infor.h"
#include "patients/upatient_merge.h"
#include "patients/upatient_qry_inst.h"
#include "patients/upatient_query.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "reports/udmprint.h"
#include "support/clinic.h"
#include "support/uitest.h"

#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using platform::data::Dataset;
using platform::widgets::DBGrid;

namespace {

// Each test builds a fresh MergeDb, which seeds two registrations of one patient and a third
// person on top of the shared ListsDb tables. It then opens the register on P1 and drives it
// through a window runner (setRunner) that sees every dialog the register runs. The runner answers
// the picker by clicking the row whose id is Run::pick and hands the merge window to Run::merge.
// Confirmations are answered ahead of time by queueing booleans in p.db.dialogs.confirmAnswers.
// Row ownership is read back with owners() and compared against expectedOwners(). kStomach is the
// key the booking window's parts box is set to.
const QString kStomach = QStringLiteral("5B44AB2B-E146-5FEE-9D3B-C21C6D0C0F59");

// Two registrations of one patient: P1 (male, 1980) with a visit, a status row, a booking and a
// study; P1B (typed as female, 1981) with two visits, a status row, two bookings and two studies.
// P9 is someone else.
struct MergeDb : ListsDb {
    // The inserts are joined with &&, so seeding stops at the first insert that fails and ok then
    // reports false for the whole fixture.
    MergeDb()
    {
        // The base database did not come up, so nothing is seeded and the tests stop at
        // QVERIFY(p.ok).
        if (!ok)
            return;
        // P1B's birth carries a time part and P1's does not; the merge window and its question
        // still show both as plain dates. S3 is deleted=1, yet the tests expect it to be counted
        // and moved like any other study.
        ok = exec(QStringLiteral(
                 "insert into patient_infor (id,name,sex,birth,deleted,create_date) values "
                 "('P1','王五','1','1980-05-06',0,datetime('now','localtime')),"
                 "('P1B','王五','2','1981-05-06 00:00:00',0,datetime('now','localtime')),"
                 "('P9','赵六','1','1970-01-01',0,datetime('now','localtime'))")) &&
             exec(QStringLiteral("insert into visit_infor (id,patient_id,age) values ('V1','P1',44),('V2','P1B',44),"
                                 "('V3','P1B',45),('V9','P9',50)")) &&
             exec(QStringLiteral("insert into patient_status (id,patient_id) values ('H1','P1'),('H2','P1B'),('H9','P9')")) &&
             exec(QStringLiteral("insert into patient_app (id,patient_id,req_date,exp_date,num,status,ws_id,parts_id,phys_id) "
                                 "values ('A1','P1','2030-01-02','2030-01-02',1,0,'W','X','U'),"
                                 "('A2','P1B','2030-01-02','2030-01-02',2,0,'W','X','U'),"
                                 "('A3','P1B','2024-01-02','2024-01-02',1,1,'W','X','U')")) &&
             exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,request_id,deleted) "
                                 "values ('S1','P1','V1','0001','2024-01-01 09:00:00',null,0),"
                                 "('S2','P1B','V2','0002','2024-01-02 09:00:00','A3',0),"
                                 "('S3','P1B','V3','0003','2024-02-02 09:00:00',null,1),"
                                 "('S9','P9','V9','0009','2024-02-02 09:00:00',null,0)"));
    }
    // QList::value returns an empty QString for index -1, so with no messages yet this yields an
    // empty string instead of failing.
    QString lastMessage() const { return db.dialogs.messages().value(db.dialogs.messages().size() - 1); }
    // Where each row of the four tables stands: "table:id=patient" in a fixed order.
    QStringList owners()
    {
        // Tables are read in the same order expectedOwners lists them, and rows are sorted by id,
        // so two states compare as joined strings.
        QStringList out;
        for (const char *t : {"visit_infor", "patient_status", "patient_app", "study_infor"}) {
            Dataset q(&sql().FDConn);
            // The table name comes from the fixed list above, not from test data, and is put into
            // the SQL text directly.
            q.setSql(QStringLiteral("select id, patient_id from %1 order by id").arg(QLatin1String(t)));
            q.open();
            for (int r = 0; r < q.rowCount(); ++r)
                out << QStringLiteral("%1:%2=%3").arg(QLatin1String(t), q.valueAt(r, 0).toString(), q.valueAt(r, 1).toString());
        }
        return out;
    }
    // ifnull turns an untouched patient into "0/", while a patient retired by merging into P1
    // reads "1/P1".
    QString patientState(const QString &id)
    {
        return scalar(QStringLiteral("select ifnull(retired,0)||'/'||ifnull(merged_to,'') from patient_infor where id=?"), {id})
            .toString();
    }
};

// Waiting for exposure makes sure the later synthetic mouse clicks land on a mapped window.
void show(QWidget &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// The first column the grid shows: the key fields are hidden.
int firstShownColumn(DBGrid *grid)
{
    // The walk goes in visual order and returns the logical index, so a moved header still yields
    // the leftmost visible cell; if every column is hidden it falls back to column 0.
    QHeaderView *h = grid->horizontalHeader();
    for (int v = 0; v < h->count(); ++v)
        if (!grid->isColumnHidden(h->logicalIndex(v)))
            return h->logicalIndex(v);
    return 0;
}

// Clicks the first row whose field holds value. The click goes on a visible cell because hidden
// key columns have no area on screen. It returns true only if the dataset's current row followed
// the click; no matching row gives false.
bool clickRow(DBGrid *grid, const QString &field, const QString &value)
{
    const Dataset *ds = grid->dataset();
    // Model row r is taken to be dataset row r, so valueAt(r, …) and model()->index(r, …) name the
    // same record.
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        if (ds->valueAt(r, ds->fieldIndex(field)).toString() != value)
            continue;
        const QModelIndex cell = grid->model()->index(r, firstShownColumn(grid));
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        return ds->currentRow() == r;
    }
    return false;
}

// b is the owner of the rows that started with P1B, while P1's and P9's rows are fixed.
// expectedOwners("P1B") is the seeded state and expectedOwners("P1") is the state after merging
// P1B into P1.
QString expectedOwners(const QString &b)
{
    return QStringList{QStringLiteral("visit_infor:V1=P1"),     QStringLiteral("visit_infor:V2=") + b,
                       QStringLiteral("visit_infor:V3=") + b,   QStringLiteral("visit_infor:V9=P9"),
                       QStringLiteral("patient_status:H1=P1"),  QStringLiteral("patient_status:H2=") + b,
                       QStringLiteral("patient_status:H9=P9"),  QStringLiteral("patient_app:A1=P1"),
                       QStringLiteral("patient_app:A2=") + b,   QStringLiteral("patient_app:A3=") + b,
                       QStringLiteral("study_infor:S1=P1"),     QStringLiteral("study_infor:S2=") + b,
                       QStringLiteral("study_infor:S3=") + b,   QStringLiteral("study_infor:S9=P9")}
        .join(QLatin1Char(' '));
}

} // namespace

// TestLog is held as a member so it lives as long as the test object.
class TestPatientMerge : public QObject
{
    Q_OBJECT
    TestLog m_log;

    // The register on P1 with a runner that picks the row of pick in the picker and hands the
    // merge window to merge.
    struct Run {
        // Object names of every dialog the register ran, in order, so a test can tell whether the
        // merge window was reached after the picker.
        QStringList opened;
        QString pick = QStringLiteral("P1B");
        // Left empty, the merge window is only shown and its current result returned, so no merge
        // happens.
        std::function<void(QDialog &)> merge;
    };
    // The lambda captures run by reference; run must stay alive as long as w may still open a
    // dialog.
    static void setRunner(TfrmPatientInfor &w, Run &run)
    {
        // Each dialog is shown before it is scripted so that clicks and grid geometry work. The
        // value returned is the dialog's own result once the script has acted on it.
        w.setWindowRunner([&run](QDialog &d) {
            run.opened << d.objectName();
            d.show();
            // The picker is checked for the shown patient's name first; a mismatch rejects it, so
            // the merge window is never opened and run.opened exposes the fault.
            if (qobject_cast<TfrmPatientQuery *>(&d)) {
                // The picker comes up on the shown patient's name.
                if (child<QLineEdit>(&d, "sEdtName")->text() != QStringLiteral("王五"))
                    return int(QDialog::Rejected);
                if (!clickRow(child<DBGrid>(&d, "sDBGrdPatient"), QStringLiteral("id"), run.pick))
                    return int(QDialog::Rejected);
                click(&d, "sBBtnOK");
            } else if (run.merge) {
                run.merge(d);
            }
            return d.result();
        });
    }

private slots:
    // The whole merge: P1B's visits, status row, bookings and studies move to P1, which stays;
    // P1B is retired naming P1; each difference of sex and birth was confirmed; both patients'
    // audit trails hold the merge with every moved row; the register shows P1 afterwards.
    void mergeMovesEveryRow()
    {
        MergeDb p;
        QVERIFY(p.ok);
        const TLang &lang = p.lang();
        TfrmPatientInfor w(*p.db.ctrl, p.sql(), *p.lists);
        show(w);
        Run run;
        QStringList shown;
        // The labels record side A's name and side B's sex, birth and counts. B's studies read 2
        // because the deleted S3 is counted with S2.
        run.merge = [&](QDialog &d) {
            for (const char *name : {"tsLblNameA", "tsLblSexB", "tsLblBirthB", "tsLblVisitsA", "tsLblVisitsB",
                                     "tsLblBookingsB", "tsLblStudiesB"})
                shown << child<QLabel>(&d, name)->text();
            QVERIFY(child<QRadioButton>(&d, "rbKeepA")->isChecked());
            // The user stops at the first difference: nothing happens, the window stays.
            p.db.dialogs.confirmAnswers << false;
            click(&d, "sBBtnMerge");
            QVERIFY(d.isVisible());
            QCOMPARE(p.owners().join(QLatin1Char(' ')), expectedOwners(QStringLiteral("P1B")));
            // Three answers for the second click: sex differs, birth differs, and the merge
            // confirmation.
            p.db.dialogs.confirmAnswers << true << true << true;
            click(&d, "sBBtnMerge");
        };
        setRunner(w, run);
        QVERIFY(clickRow(child<DBGrid>(&w, "DBGEhPatient"), QStringLiteral("id"), QStringLiteral("P1")));
        click(&w, "btnMerge");
        QCOMPARE(run.opened, (QStringList{QStringLiteral("frmPatientQuery"), QStringLiteral("frmPatientMerge")}));
        // P1B's sex code 2 shows as 女 and its stored "1981-05-06 00:00:00" shows as 1981-05-06.
        // Visits A=1 (V1) and B=2 (V2, V3); bookings B=2 (A2, A3); studies B=2 (S2, S3).
        QCOMPARE(shown, (QStringList{QStringLiteral("王五"), QStringLiteral("女"), QStringLiteral("1981-05-06"),
                                     QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2")}));
        // Sex asked first, then birth, then the merge itself.
        const QList<platform::ScriptedDialogService::Call> &calls = p.db.dialogs.calls;
        QStringList asked;
        for (const auto &c : calls)
            if (c.kind == QLatin1String("confirm"))
                asked << c.text;
        // Four confirms in all: the refused one at index 0 from the first click, then indexes 1–3
        // from the second click in the order sex, birth, merge.
        QCOMPARE(asked.size(), 4);
        // The pair is written A first, then B: P1 is male (男) and P1B female (女).
        QCOMPARE(asked.at(1), QString(lang.Msg_merge_sex_differs).replace(QStringLiteral("%s"), QStringLiteral("男 / 女")));
        QCOMPARE(asked.at(2), QString(lang.Msg_merge_birth_differs)
                                  .replace(QStringLiteral("%s"), QStringLiteral("1980-05-06 / 1981-05-06")));
        QCOMPARE(asked.at(3), QString(lang.Msg_merge_confirm)
                                  .replace(QStringLiteral("%s"), QStringLiteral("王五"))
                                  .replace(QStringLiteral("%t"), QStringLiteral("王五")));

        QCOMPARE(p.owners().join(QLatin1Char(' ')), expectedOwners(QStringLiteral("P1")));
        QCOMPARE(p.patientState(QStringLiteral("P1B")), QStringLiteral("1/P1"));
        QCOMPARE(p.patientState(QStringLiteral("P1")), QStringLiteral("0/"));
        // Counts follow the table order visits 2, status 1 (H2), bookings 2, studies 2, joined by
        // two spaces.
        QCOMPARE(p.lastMessage(), QString(lang.Msg_merge_done)
                                      .replace(QStringLiteral("%s"), lang.Lbl_mergevisits + QStringLiteral("2  ") +
                                                                         lang.Lbl_mergestatus + QStringLiteral("1  ") +
                                                                         lang.Lbl_mergebookings + QStringLiteral("2  ") +
                                                                         lang.Lbl_mergestudies + QStringLiteral("2")));
        // Both the kept and the retired patient get a merge audit row, and each lists the kept and
        // merged ids and every moved row id, S3 included.
        for (const char *who : {"P1", "P1B"}) {
            const QString detail = p.scalar(QStringLiteral("select detail from audit_log where action='merge' and patient_id=?"),
                                            {QLatin1String(who)})
                                       .toString();
            for (const char *id : {"\"kept\":\"P1\"", "\"merged\":\"P1B\"", "\"V2\"", "\"V3\"", "\"H2\"", "\"A2\"", "\"A3\"",
                                   "\"S2\"", "\"S3\""})
                QVERIFY2(detail.contains(QLatin1String(id)), qPrintable(detail));
        }
        // The audit chain must still verify after the merge rows are appended.
        QVERIFY(p.sql().VerifyAuditChain().ok());
        QVERIFY(p.db.log().contains(QStringLiteral("Patients merged: P1B into P1 (visits=2, status=1, bookings=2, studies=2)")));
        // After the merge the register's current patient row is the kept registration.
        QCOMPARE(p.sql().FDQryPatient.asString(QStringLiteral("id")), QStringLiteral("P1"));

        // The retired registration is offered no more: not in the picker, so no second merge.
        QCOMPARE(p.sql().QueryPatient(QStringLiteral("王五"), {}, {}, {}, {}), QStringLiteral("1"));
        // Enabling it again is refused: its records are with P1.
        QVERIFY(clickRow(child<DBGrid>(&w, "DBGEhPatient"), QStringLiteral("id"), QStringLiteral("P1B")));
        // P1B is retired, so the stop button now reads as Enable, and merging from a retired
        // registration is disabled.
        QCOMPARE(child<QToolButton>(&w, "btnStop")->text(), lang.Btn_enable);
        QVERIFY(!child<QToolButton>(&w, "btnMerge")->isEnabled());
        click(&w, "btnStop");
        QCOMPARE(p.lastMessage(), QString(lang.Msg_patient_merged_into).replace(QStringLiteral("%s"), QStringLiteral("王五")));
        // The refusal leaves P1B retired and still pointing at P1.
        QCOMPARE(p.patientState(QStringLiteral("P1B")), QStringLiteral("1/P1"));
    }

    // Keeping the second registration instead; and picking the shown patient itself is refused.
    void mergeKeepsTheChosenOne()
    {
        MergeDb p;
        QVERIFY(p.ok);
        TfrmPatientInfor w(*p.db.ctrl, p.sql(), *p.lists);
        show(w);
        Run run;
        // Picking P1 while P1 is shown must be refused before the merge window opens.
        run.pick = QStringLiteral("P1");
        setRunner(w, run);
        QVERIFY(clickRow(child<DBGrid>(&w, "DBGEhPatient"), QStringLiteral("id"), QStringLiteral("P1")));
        click(&w, "btnMerge");
        QCOMPARE(p.lastMessage(), p.lang().Msg_merge_same);
        QCOMPARE(run.opened, QStringList{QStringLiteral("frmPatientQuery")});

        run.pick = QStringLiteral("P1B");
        run.merge = [&](QDialog &d) {
            // rbKeepB makes the shown patient's counterpart the survivor, so rows move the other
            // way.
            child<QRadioButton>(&d, "rbKeepB")->click();
            p.db.dialogs.confirmAnswers << true << true << true;
            click(&d, "sBBtnMerge");
        };
        click(&w, "btnMerge");
        const QStringList owners = p.owners();
        // P1B already owned 7 rows (V2, V3, H2, A2, A3, S2, S3) and gains P1's 4 (V1, H1, A1, S1),
        // giving 11. The $ anchor stops "=P1" from also counting "=P1B".
        QCOMPARE(owners.filter(QRegularExpression(QStringLiteral("=P1B$"))).size(), 11);
        QCOMPARE(owners.filter(QRegularExpression(QStringLiteral("=P1$"))).size(), 0);
        // The patient given up is P1, now retired and pointing at P1B.
        QCOMPARE(p.patientState(QStringLiteral("P1")), QStringLiteral("1/P1B"));
        QCOMPARE(p.sql().FDQryPatient.asString(QStringLiteral("id")), QStringLiteral("P1B"));
    }

    // The merge fails on its last table (a study that may not move): the visits, status rows and
    // bookings it moved before go back, the other patient stays active, no audit row is written
    // and the user is told why.
    void mergeFailingHalfWayMovesNothing()
    {
        MergeDb p;
        QVERIFY(p.ok);
        const TLang &lang = p.lang();
        // The trigger aborts only the update that moves S3. Studies are the last table moved, so
        // the visits, status rows and bookings have already changed inside the merge when it
        // fires.
        QVERIFY(p.exec(QStringLiteral("create trigger no_study_move before update of patient_id on study_infor "
                                      "when old.id='S3' begin select raise(abort,'study locked'); end")));
        TfrmPatientInfor w(*p.db.ctrl, p.sql(), *p.lists);
        show(w);
        Run run;
        run.merge = [&](QDialog &d) {
            p.db.dialogs.confirmAnswers << true << true << true;
            click(&d, "sBBtnMerge");
            // After a failed merge the window stays open so the user can read the error.
            QVERIFY(d.isVisible());
        };
        setRunner(w, run);
        QVERIFY(clickRow(child<DBGrid>(&w, "DBGEhPatient"), QStringLiteral("id"), QStringLiteral("P1")));
        // Counted before the merge so the check below proves no audit row was added, whatever the
        // seed held.
        const int auditRows = p.scalar(QStringLiteral("select count(*) from audit_log")).toInt();
        click(&w, "btnMerge");
        // The message carries SQLite's raise() text "study locked" in place of %s.
        QCOMPARE(p.lastMessage(), QString(lang.Msg_save_failed).replace(QStringLiteral("%s"), QStringLiteral("study locked")));
        QCOMPARE(p.db.dialogs.calls.last().icon, platform::DialogService::Icon::Error);
        QCOMPARE(p.owners().join(QLatin1Char(' ')), expectedOwners(QStringLiteral("P1B")));
        QCOMPARE(p.patientState(QStringLiteral("P1B")), QStringLiteral("0/"));
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from audit_log")).toInt(), auditRows);
        // The failed merge must not leave the connection inside an open transaction.
        QVERIFY(!p.sql().FDConn.inTransaction());
    }

    // Disable retires the shown patient after asking: the picker, the calendar's search and a new
    // booking leave them out, while their stored study is still found and printed; Enable brings
    // them back.
    void retireAndEnable()
    {
        MergeDb p;
        QVERIFY(p.ok);
        const TLang &lang = p.lang();
        TfrmPatientInfor w(*p.db.ctrl, p.sql(), *p.lists);
        show(w);
        auto *stop = child<QToolButton>(&w, "btnStop");
        auto *mark = child<QLabel>(&w, "sLblRetired");
        QVERIFY(clickRow(child<DBGrid>(&w, "DBGEhPatient"), QStringLiteral("id"), QStringLiteral("P9")));
        QVERIFY(stop->isEnabled());
        QCOMPARE(stop->text(), lang.Btn_disable);
        QVERIFY(mark->isHidden());

        // No answer is queued, and the unchanged "0/" below shows the confirm came back refused.
        click(&w, "btnStop"); // asked, and the user says no
        QCOMPARE(p.db.dialogs.calls.last().text,
                 QString(lang.Msg_patient_retire_confirm).replace(QStringLiteral("%s"), QStringLiteral("赵六")));
        QCOMPARE(p.patientState(QStringLiteral("P9")), QStringLiteral("0/"));
        p.db.dialogs.confirmAnswers << true;
        click(&w, "btnStop");
        QCOMPARE(p.patientState(QStringLiteral("P9")), QStringLiteral("1/"));
        // Retiring stamps the current user, the seeded admin, as the last modifier.
        QCOMPARE(p.scalar(QStringLiteral("select modify_u_id from patient_infor where id='P9'")).toString(), seed::AdminId);
        QCOMPARE(stop->text(), lang.Btn_enable);
        QVERIFY(!mark->isHidden());
        // Retiring writes exactly one update audit row for P9 that mentions retired.
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from audit_log where action='update' and patient_id='P9' "
                                         "and detail like '%retired%'")).toInt(),
                 1);

        // Not offered for new work.
        QCOMPARE(p.sql().QueryPatient(QStringLiteral("赵"), {}, {}, {}, {}), QStringLiteral("0"));
        QVERIFY(p.sql().FindSamePatient(QStringLiteral("赵六"), QStringLiteral("1"), QDate(1970, 1, 1), QString()).isEmpty());
        // The register refuses to open a booking for a retired patient.
        click(&w, "btnAppoint");
        QCOMPARE(p.lastMessage(), lang.Msg_patient_retired);
        {
            // The booking window is opened directly on P9, bypassing the register, to show that
            // Add refuses by itself too. No booking row may be written.
            TfrmPatientApptAdd e(*p.db.ctrl, p.sql(), *p.lists);
            e.PID = QStringLiteral("P9");
            show(e);
            QVERIFY(child<platform::widgets::DBLookupCombo>(&e, "DBLCbbEhParts")->setKeyValue(kStomach));
            click(&e, "sBBtnAdd");
            QCOMPARE(p.lastMessage(), lang.Msg_patient_retired);
            QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_app where patient_id='P9'")).toInt(), 0);
        }

        // Still found and printed.
        QVERIFY(p.exec(QStringLiteral("insert into series_infor (id,study_id,series_num) values ('SE9','S9','01')")));
        QCOMPARE(p.sql().SearchStudy(QStringLiteral("赵六"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}), QStringLiteral("1"));
        TDMPrint print(p.sql(), *p.db.ctrl);
        // DMPrint is a global that printing code reaches. The scope guard clears it on every exit,
        // including a failed QVERIFY, so it never points at the destroyed local.
        DMPrint = &print;
        const auto unset = qScopeGuard([] { DMPrint = nullptr; });
        p.sql().GenRptPrintFmtList(p.db.ctrl->WSID);
        // The study is given the first non-template print format and the admin as physician and
        // creator before printing.
        QVERIFY(p.exec(QStringLiteral("update study_infor set pt_ft_id=(select id from print_fmt where template=0 limit 1),"
                                      "phys_id=?,create_u_id=? where id='S9'"), {seed::AdminId, seed::AdminId}));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("s9.pdf"));
        // The callback supplies the file path to save to; on success the same path comes back,
        // otherwise PrepareError explains the failure.
        QVERIFY2(print.StudySaveAsPdf(QStringLiteral("0009"), [&](const QString &) { return pdf; }) == pdf,
                 qPrintable(print.PrepareError));
        // The PDF text is only checked where pdftotext is on the PATH; elsewhere a successful save
        // is all that is tested.
        if (const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext")); !pdftotext.isEmpty()) {
            QProcess run;
            run.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
            QVERIFY(run.waitForFinished(120000));
            const QString text = QString::fromUtf8(run.readAllStandardOutput());
            QVERIFY2(text.contains(QStringLiteral("赵六")) && text.contains(QStringLiteral("0009")), qPrintable(text));
        }

        // Enabled again: offered again.
        click(&w, "btnStop");
        QCOMPARE(p.patientState(QStringLiteral("P9")), QStringLiteral("0/"));
        QCOMPARE(stop->text(), lang.Btn_disable);
        QVERIFY(mark->isHidden());
        QCOMPARE(p.sql().QueryPatient(QStringLiteral("赵"), {}, {}, {}, {}), QStringLiteral("1"));
    }

    void screenshots()
    {
        // Pictures are only taken on request; otherwise the test is skipped and not failed.
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // Each code names a .lng file under lang/ and is also the suffix of each picture's file
        // name.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            MergeDb p;
            QVERIFY(p.ok);
            QVERIFY(p.db.ctrl->Lang.LoadLang(p.db.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
            // P9 is retired so that its register picture shows the retired mark.
            QVERIFY(p.exec(QStringLiteral("update patient_infor set retired=1 where id='P9'")));
            auto shoot = [&](QWidget &w, const QString &name) {
                show(w);
                QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + language + QStringLiteral(".png")));
            };
            TfrmPatientInfor w(*p.db.ctrl, p.sql(), *p.lists);
            // A fixed size keeps the pictures comparable between runs and languages.
            w.resize(1366, 708);
            show(w);
            QVERIFY(clickRow(child<DBGrid>(&w, "DBGEhPatient"), QStringLiteral("id"), QStringLiteral("P9")));
            shoot(w, QStringLiteral("patient_register_retired"));
            // The merge window is built directly on P1 and P1B without going through the picker.
            TfrmPatientMerge m(*p.db.ctrl, p.sql(), QStringLiteral("P1"), QStringLiteral("P1B"));
            shoot(m, QStringLiteral("patient_merge"));
        }
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot in order.
QTEST_MAIN(TestPatientMerge)
#include "tst_patientmerge.moc"
