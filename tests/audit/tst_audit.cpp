// The audit trail on a real encrypted database: rows written with the changes they record and
// undone with them, the chain check against tampered rows, backup and restore, and the audit
// window driven through its controls. With LUMORA_SHOT_DIR set, pictures of the window in
// Chinese and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "app/upassword.h"
#include "audit/uaudit_log.h"
#include "audit/uauditwindows.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbgrid.h"
#include "studies/ustudyreport.h"
#include "support/clinic.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using platform::data::Dataset;

namespace {

// Runs the audit tests against a fixture that opens a real database and logs in as the
// administrator, with every check read back through SQL on the audit_log table. The appends go
// through the TDMSQL audit calls, Dataset posts, logins, the study window, backup and restore and
// the launcher-opened audit window, and are then checked through VerifyAuditChain. Several tests
// install the trigger held here, which aborts every insert into audit_log, to show that the change
// an audit row records fails with it. Tests that tamper first drop the update and delete guard
// triggers, since those otherwise refuse such SQL.
const QString kRefuseAudit = QStringLiteral(
    "CREATE TRIGGER test_refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit disk full'); END");

// Fixture that takes its database from ListsDb and acts as the administrator at workstation WS-A;
// ok stays false when setup failed, and every test checks it before going on.
struct AuditDb : ListsDb {
    AuditDb()
    {
        // When the base setup failed there is no controller to set up, so the constructor stops
        // here.
        if (!ok)
            return;
        // These values are what the audit rows carry: appendOnlyAndChained finds ws_id WS-A on
        // every row, and the audit window requires Admin to open.
        db.ctrl->Admin = true;
        db.ctrl->UDisName = QStringLiteral("系统管理员");
        db.ctrl->WSID = QStringLiteral("WS-A");
    }
    // Reads the first column of a one-value query as an int, for count(*) checks.
    int count(const QString &s, const QVariantList &params = {}) { return scalar(s, params).toInt(); }
    int auditRows(const QString &action = QString())
    {
        // An empty action counts every row of the log; otherwise only rows of that action.
        return action.isEmpty() ? count(QStringLiteral("select count(*) from audit_log"))
                                : count(QStringLiteral("select count(*) from audit_log where action=?"), {action});
    }
    // The newest audit row's detail as JSON.
    QJsonObject lastDetail(const QString &action)
    {
        // Takes the detail of the highest seq for that action; if the detail does not parse as a
        // JSON object, the result is an empty object and later field lookups come back empty.
        return QJsonDocument::fromJson(
                   scalar(QStringLiteral("select detail from audit_log where action=? order by seq desc limit 1"), {action})
                       .toString()
                       .toUtf8())
            .object();
    }
    // The last message the dialog service showed; with no messages, QList::value gives an empty
    // string rather than failing.
    QString lastMessage() const { return db.dialogs.messages().value(db.dialogs.messages().size() - 1); }
};

} // namespace

// Each slot builds its own AuditDb, so no test sees audit rows written by another.
class TestAudit : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // Rows cannot be changed or deleted through SQL; each one chains to the one before.
    void appendOnlyAndChained()
    {
        AuditDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        // Two appends, one with an empty detail, so the chain loop below covers both.
        QVERIFY(sql.Audit(QStringLiteral("open"), QStringLiteral("P1"), QStringLiteral("S1"), QStringLiteral("{}")));
        QVERIFY(sql.Audit(QStringLiteral("print"), QStringLiteral("P1"), QStringLiteral("S1"), QString()));
        // Both the update and the delete are refused by the log's own guards, and the error text
        // tells which guard fired.
        QVERIFY(!sql.FDConn.execute(QStringLiteral("update audit_log set detail='x'")));
        QVERIFY(sql.FDConn.lastError().contains(QStringLiteral("cannot be changed")));
        QVERIFY(!sql.FDConn.execute(QStringLiteral("delete from audit_log")));
        QVERIFY(sql.FDConn.lastError().contains(QStringLiteral("cannot be deleted")));
        QCOMPARE(d.auditRows(), 2);
        // Each row's hash is over the previous row's hash and its own fields.
        platform::data::Statement q = sql.FDConn.prepare(QStringLiteral(
            "select seq,log_time,user_id,user_name,ws_id,action,patient_id,study_id,detail,hash from audit_log order by seq"));
        // The first row hashes against an empty previous hash.
        QString prev;
        while (q.step() == platform::data::Statement::Row) {
            const auto t = [&q](int c) { return q.value(c).toString(); };
            // Columns in select order: 0 seq, 1 log_time, 2 user_id, 3 user_name, 4 ws_id, 5
            // action, 6 patient_id, 7 study_id, 8 detail, 9 hash. The stored hash must equal
            // AuditHash over the prior hash and these nine fields.
            QCOMPARE(t(9), TDMSQL::AuditHash(prev, q.value(0).toLongLong(), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8)));
            QCOMPARE(t(2), seed::AdminId);
            QCOMPARE(t(4), QStringLiteral("WS-A"));
            prev = t(9);
        }
        // Called twice: once for the verdict and once for the row count it walked.
        QVERIFY(sql.VerifyAuditChain().ok());
        QCOMPARE(sql.VerifyAuditChain().Rows, 2);
    }

    // A row altered, deleted or moved (by a tool outside the program that dropped the guards) is
    // found, and the first broken row named.
    void chainFindsTampering_data()
    {
        // Each row gives the SQL that tampers, the seq the check must name (-1 when none is
        // broken) and the reason, carried as an int.
        QTest::addColumn<QStringList>("tamper");
        QTest::addColumn<qint64>("broken");
        QTest::addColumn<int>("why");
        using W = TDMSQL::TAuditCheck::TWhy;
        QTest::newRow("intact") << QStringList() << qint64(-1) << int(W::None);
        QTest::newRow("altered detail") << QStringList{QStringLiteral("update audit_log set detail='{}' where seq=3")}
                                        << qint64(3) << int(W::Altered);
        QTest::newRow("altered user") << QStringList{QStringLiteral("update audit_log set user_name='someone' where seq=5")}
                                      << qint64(5) << int(W::Altered);
        // With seq 2 gone, row 3 is the first whose predecessor is not where the chain expects, so
        // it is reported as Missing rather than Altered.
        QTest::newRow("deleted") << QStringList{QStringLiteral("delete from audit_log where seq=2")} << qint64(3)
                                 << int(W::Missing);
        // Removing row 1 breaks the chain at row 2, the first row still there.
        QTest::newRow("deleted first") << QStringList{QStringLiteral("delete from audit_log where seq=1")} << qint64(2)
                                       << int(W::Missing);
        // Rows 2 and 4 swap places whole, hashes and all.
        QTest::newRow("reordered") << QStringList{QStringLiteral("update audit_log set seq=-2 where seq=2"),
                                                  QStringLiteral("update audit_log set seq=2 where seq=4"),
                                                  QStringLiteral("update audit_log set seq=4 where seq=-2")}
                                   << qint64(2) << int(W::Altered);
        // A deleted row renumbered away: every later row moves up one.
        QTest::newRow("deleted and renumbered")
            << QStringList{QStringLiteral("delete from audit_log where seq=3"),
                           QStringLiteral("update audit_log set seq=seq+100 where seq>3"),
                           QStringLiteral("update audit_log set seq=seq-101 where seq>100")}
            << qint64(3) << int(W::Altered);
    }
    void chainFindsTampering()
    {
        QFETCH(QStringList, tamper);
        QFETCH(qint64, broken);
        QFETCH(int, why);
        AuditDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        // Six rows, seq 1 to 6, each with a different detail so that no two hashes match.
        for (int i = 1; i <= 6; ++i)
            QVERIFY(sql.Audit(QStringLiteral("open"), QStringLiteral("P%1").arg(i), QString(), QStringLiteral("{\"n\":%1}").arg(i)));
        // The guards must go first, or the tamper statements fail and the QVERIFY2 below reports
        // the database error.
        QVERIFY(sql.FDConn.execute(QStringLiteral("drop trigger audit_log_no_update")));
        QVERIFY(sql.FDConn.execute(QStringLiteral("drop trigger audit_log_no_delete")));
        for (const QString &s : tamper)
            QVERIFY2(sql.FDConn.execute(s), qPrintable(sql.FDConn.lastError()));
        const TDMSQL::TAuditCheck r = sql.VerifyAuditChain();
        QCOMPARE(r.BrokenSeq, broken);
        QCOMPARE(int(r.Why), why);
    }

    // Dataset writes of patients, studies and rights record their changed fields with old and
    // new values; a failed audit write undoes the change and fails the store.
    void changesRecordedInTheirTransaction()
    {
        AuditDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        const QString sid = ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        QString number;
        // Opening the report writes exactly one open row, keyed by patient and study.
        sql.InitStudyReport(number, sid, QStringLiteral("P1"));
        QCOMPARE(d.auditRows(QStringLiteral("open")), 1);
        QCOMPARE(d.scalar(QStringLiteral("select patient_id||'/'||study_id from audit_log where action='open'")).toString(),
                 QStringLiteral("P1/") + sid);

        Dataset &patient = sql.FDQryPatient;
        const QString before = patient.asString(QStringLiteral("name"));
        // The detail of the update records the table and, per changed field, a pair of old and new
        // value.
        QVERIFY(patient.setValue(QStringLiteral("name"), QStringLiteral("李四")) && patient.post());
        const QJsonObject change = d.lastDetail(QStringLiteral("update"));
        QCOMPARE(change.value(QStringLiteral("table")).toString(), QStringLiteral("patient_infor"));
        const QJsonArray name = change.value(QStringLiteral("changes")).toObject().value(QStringLiteral("name")).toArray();
        QCOMPARE(name.at(0).toString(), before);
        QCOMPARE(name.at(1).toString(), QStringLiteral("李四"));
        QCOMPARE(d.scalar(QStringLiteral("select patient_id from audit_log where action='update' order by seq desc limit 1"))
                     .toString(),
                 QStringLiteral("P1"));

        // Marking the study deleted is a deletion of that study.
        QVERIFY(sql.FDQryStudy.setValue(QStringLiteral("deleted"), 1) && sql.FDQryStudy.post());
        QCOMPARE(d.scalar(QStringLiteral("select study_id from audit_log where action='delete'")).toString(), sid);

        // The audit write fails: the change is not stored, the row stays in edit, the error says why.
        QVERIFY(sql.FDConn.execute(kRefuseAudit));
        const int rows = d.auditRows();
        QVERIFY(patient.setValue(QStringLiteral("name"), QStringLiteral("王五")));
        QVERIFY(!patient.post());
        QVERIFY(patient.lastError().contains(QStringLiteral("audit disk full")));
        // The post failed but the dataset stays in Edit with the typed name, so the same change
        // can be posted again later.
        QCOMPARE(patient.state(), Dataset::Edit);
        QCOMPARE(d.scalar(QStringLiteral("select name from patient_infor where id='P1'")).toString(), QStringLiteral("李四"));
        // Inside a caller's transaction the records wait for its commit, which they then fail:
        // nothing of the transaction is stored.
        QVERIFY(sql.FDConn.beginTransaction());
        QVERIFY(sql.FDConn.execute(QStringLiteral("update visit_infor set bed_num='9' where id='V1'")));
        QVERIFY(patient.post());
        QVERIFY(!sql.FDConn.commit());
        QVERIFY(sql.FDConn.lastError().contains(QStringLiteral("audit disk full")));
        QVERIFY(sql.FDConn.rollback());
        QVERIFY(d.scalar(QStringLiteral("select ifnull(bed_num,'') from visit_infor where id='V1'")).toString() != QStringLiteral("9"));
        QCOMPARE(d.scalar(QStringLiteral("select name from patient_infor where id='P1'")).toString(), QStringLiteral("李四"));
        // Sets the pending name again so that it can be posted once audit writes are allowed.
        QVERIFY(patient.setValue(QStringLiteral("name"), QStringLiteral("王五")));
        // A password change fails with its record.
        QVERIFY(!sql.SetUserPassword(seed::AdminId, QStringLiteral("neu")));
        QVERIFY(!VerifyPassword(QStringLiteral("neu"), d.scalar(QStringLiteral("select password from user_list where id=?"),
                                                                {seed::AdminId})
                                                          .toString())
                     .ok);
        QCOMPARE(d.auditRows(), rows);

        QVERIFY(sql.FDConn.execute(QStringLiteral("drop trigger test_refuse_audit")));
        // With the trigger gone the earlier name change goes through.
        QVERIFY(patient.post());
        // The writes of one transaction make one row per patient, each change in it.
        const int before2 = d.auditRows();
        QVERIFY(sql.FDConn.beginTransaction());
        QVERIFY(patient.setValue(QStringLiteral("name"), QStringLiteral("赵六")) && patient.post());
        Dataset visit(&sql.FDConn);
        visit.setSql(QStringLiteral("select * from visit_infor where id='V1'"));
        QVERIFY(visit.open() && visit.setValue(QStringLiteral("bed_num"), QStringLiteral("12")) && visit.post());
        QVERIFY(sql.FDConn.commit());
        QCOMPARE(d.auditRows(), before2 + 1);
        const QString merged = d.scalar(QStringLiteral("select detail from audit_log order by seq desc limit 1")).toString();
        const QString shown = AuditDetailText(merged);
        // AuditDetailText puts each table and row key first, then field: old → new, with entries
        // joined by " | " and ∅ for an empty old value. Here: patient_infor P1; name: 王五 → 赵六 |
        // visit_infor V1; bed_num: ∅ → 12.
        QVERIFY2(shown.startsWith(QStringLiteral("patient_infor P1; ")) && shown.contains(QStringLiteral("name: 王五 → 赵六 | ")) &&
                     shown.contains(QStringLiteral("visit_infor V1; bed_num: ∅ → 12")),
                 qPrintable(shown));
        // The merged row is an update, and it takes its patient from the patient table's change.
        QCOMPARE(d.scalar(QStringLiteral("select action||patient_id from audit_log order by seq desc limit 1")).toString(),
                 QStringLiteral("updateP1"));
        QVERIFY(sql.SetUserPassword(seed::AdminId, QStringLiteral("neu")));
        // The record of a password change never holds the password or its hash.
        const QString hash = d.scalar(QStringLiteral("select password from user_list where id=?"), {seed::AdminId}).toString();
        const QString detail =
            d.scalar(QStringLiteral("select detail from audit_log where action='password' order by seq desc limit 1")).toString();
        QVERIFY(detail.contains(seed::AdminId));
        QVERIFY(!detail.contains(hash) && !detail.contains(QStringLiteral("neu")));
        QVERIFY(sql.VerifyAuditChain().ok());
    }

    // Logins and refused logins are recorded with the account they were tried on.
    void logins()
    {
        AuditDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        QVERIFY(sql.SetUserPassword(seed::AdminId, QStringLiteral("geheim")));
        TDMSQL::TLoginUser user;
        // A wrong password on a real account and an unknown name both return BadCredentials; the
        // audit rows below tell them apart.
        QCOMPARE(sql.LoginVerify(QStringLiteral("admin"), QStringLiteral("falsch"), user), TDMSQL::TLoginResult::BadCredentials);
        QCOMPARE(sql.LoginVerify(QStringLiteral("nobody"), QStringLiteral("x"), user), TDMSQL::TLoginResult::BadCredentials);
        QCOMPARE(sql.LoginVerify(QStringLiteral("admin"), QStringLiteral("geheim"), user), TDMSQL::TLoginResult::Ok);
        QCOMPARE(d.count(QStringLiteral("select count(*) from audit_log where action='login_failed' and user_id=?"),
                         {seed::AdminId}),
                 1);
        // For an unknown name there is no user_id, so the row keeps the typed name in user_name.
        QCOMPARE(d.count(QStringLiteral("select count(*) from audit_log where action='login_failed' and user_id is null "
                                        "and user_name='nobody'")),
                 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from audit_log where action='login' and user_id=?"), {seed::AdminId}), 1);
        // No detail anywhere contains the wrong password that was tried.
        QVERIFY(!d.scalar(QStringLiteral("select group_concat(detail) from audit_log")).toString().contains(QStringLiteral("falsch")));
        // Without its record the login does not happen.
        QVERIFY(sql.FDConn.execute(kRefuseAudit));
        // The right password is refused as a database error once the login row cannot be written.
        QCOMPARE(sql.LoginVerify(QStringLiteral("admin"), QStringLiteral("geheim"), user), TDMSQL::TLoginResult::DatabaseError);
    }

    // The study window's Save records every row it stores in its transaction; a failed audit
    // write leaves nothing of the Save stored and the sheet as typed.
    void studySaveThroughTheWindow()
    {
        AuditDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        QVERIFY(showActive(&w));
        click(&w, "btnNew");
        type(&w, "DBEdtEhName", QStringLiteral("赵六"));
        QVERIFY(child<platform::widgets::DBLookupCombo>(&w, "DBLCbbEhSex")->applyTypedText(QStringLiteral("1")));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(52);
        // Read before saving, so the later checks can look for the new patient's rows by id.
        const QString pid = sql.FDQryPatient.asString(QStringLiteral("id"));
        QVERIFY(sql.FDConn.execute(kRefuseAudit));
        // Save with audit writes refused: an error dialog, no patient, visit or study row, and the
        // window still composing with the typed name.
        click(&w, "btnSave");
        QCOMPARE(d.db.dialogs.calls.last().icon, platform::DialogService::Icon::Error);
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_infor where id=?"), {pid}), 0);
        QCOMPARE(d.count(QStringLiteral("select count(*) from visit_infor where patient_id=?"), {pid}), 0);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor where patient_id=?"), {pid}), 0);
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QCOMPARE(sql.FDQryPatient.asString(QStringLiteral("name")), QStringLiteral("赵六"));

        QVERIFY(sql.FDConn.execute(QStringLiteral("drop trigger test_refuse_audit")));
        click(&w, "btnSave");
        // The second Save succeeds and the window switches to browsing the stored study.
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        const QString sid = sql.FDQryStudy.asString(QStringLiteral("id"));
        QStringList tables;
        // The LIKE pattern looks for "table":"name" in the detail text of this patient's rows;
        // each of the four tables must turn up at least once.
        for (const char *t : {"patient_infor", "visit_infor", "study_infor", "series_infor"})
            if (d.count(QStringLiteral("select count(*) from audit_log where patient_id=? and detail like ?"),
                        {pid, QStringLiteral("%\"table\":\"%1\"%").arg(QLatin1String(t))}) > 0)
                tables << QLatin1String(t);
        QCOMPARE(tables, QStringList({"patient_infor", "visit_infor", "study_infor", "series_infor"}));
        // At least two rows name the new study, showing that its rows carry the study id as well.
        QVERIFY(d.count(QStringLiteral("select count(*) from audit_log where study_id=?"), {sid}) >= 2);
        QVERIFY(sql.VerifyAuditChain().ok());
        w.done(0);
    }

    // The backup carries the audit rows; a restore leaves the local rows as they are and adds
    // one row saying what it restored.
    void backupAndRestore()
    {
        AuditDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        ClinicData{sql}.study(QStringLiteral("2024-05-06 10:00:00"));
        QVERIFY(sql.Audit(QStringLiteral("open"), QStringLiteral("P1"), QString(), QString()));
        QStringList groups;
        {
            platform::data::Statement q = sql.FDConn.prepare(QStringLiteral("select id from backup_item order by code"));
            while (q.step() == platform::data::Statement::Row)
                groups << q.value(0).toString();
        }
        // The group holding audit_log must be among them, or the backup would not carry the log.
        QVERIFY(groups.contains(d.scalar(QStringLiteral("select item_id from backup_detail where table_name='audit_log'")).toString()));
        QTemporaryDir dir;
        const QString bak = dir.filePath(QStringLiteral("all.bak"));
        QVERIFY(sql.BackupDB(groups, bak).ok);
        {
            platform::data::Connection file;
            QVERIFY(file.open(bak, sql.BackupPassword, platform::data::Connection::OpenMode::ReadOnly));
            // The backup file holds the open row and the backup row, so the backup is recorded
            // before the file is written.
            QCOMPARE(file.scalar(QStringLiteral("select count(*) from audit_log")).toInt(), 2); // open, backup
            QCOMPARE(file.scalar(QStringLiteral("select action from audit_log where seq=2")).toString(), QStringLiteral("backup"));
        }
        // Newer than the backup: these stay.
        QVERIFY(sql.Audit(QStringLiteral("print"), QStringLiteral("P1"), QString(), QString()));
        QVERIFY(d.exec(QStringLiteral("update patient_infor set name='changed' where id='P1'")));
        const TDMSQL::TDBManResult r = sql.RecoveryDB(groups, bak);
        QVERIFY2(r.ok, qPrintable(r.Message));
        // The patient name returns to the backed-up value, while the audit log is not replaced.
        QCOMPARE(d.scalar(QStringLiteral("select name from patient_infor where id='P1'")).toString(), QStringLiteral("患者'1"));
        // Four rows: open, backup, print, restore. The local rows keep their seq, so the print row
        // stays at 3.
        QCOMPARE(d.auditRows(), 4);
        QCOMPARE(d.scalar(QStringLiteral("select action from audit_log where seq=3")).toString(), QStringLiteral("print"));
        const QJsonObject restored = d.lastDetail(QStringLiteral("restore"));
        // The restore row counts the two audit rows in the backup and lists the tables restored,
        // without audit_log.
        QCOMPARE(restored.value(QStringLiteral("backup_audit_rows")).toInt(), 2);
        QVERIFY(restored.value(QStringLiteral("tables")).toArray().contains(QStringLiteral("patient_infor")));
        QVERIFY(!restored.value(QStringLiteral("tables")).toArray().contains(QStringLiteral("audit_log")));
        QVERIFY(sql.VerifyAuditChain().ok());
    }

    // The launcher opens the window for the administrator only; it filters, checks the chain and
    // exports what it shows.
    void windowScriptedRun()
    {
        AuditDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        // Registers the audit window so that the launcher can open it through the btnAuditLog
        // entry.
        RegisterAuditWindows();
        ClinicData clinic{sql};
        const QString s1 = clinic.study(QStringLiteral("2024-05-06 10:00:00"));
        const QString s2 = clinic.study(QStringLiteral("2024-05-07 10:00:00"));
        QString number;
        // Two open rows, one per patient; number ends up as the second study's number, which the
        // print row then names.
        sql.InitStudyReport(number, s1, QStringLiteral("P1"));
        sql.InitStudyReport(number, s2, QStringLiteral("P2"));
        QVERIFY(sql.AuditStudyNum(QStringLiteral("print"), number, QString()));

        d.db.ctrl->Admin = false;
        // A non-administrator gets no window, only the admin-only message.
        QVERIFY(!LauncherWindow(QStringLiteral("btnAuditLog"))(nullptr));
        QCOMPARE(d.lastMessage(), d.lang().Msg_audit_admin_only);
        d.db.ctrl->Admin = true;
        std::unique_ptr<QDialog> opened(LauncherWindow(QStringLiteral("btnAuditLog"))(nullptr));
        auto *w = qobject_cast<TfrmAuditLog *>(opened.get());
        QVERIFY(w);
        QVERIFY(showActive(w));
        Dataset &rows = sql.FDQryAudit;
        // Three rows unfiltered: two opens and the print, with the newest first.
        QCOMPARE(rows.rowCount(), 3);
        QCOMPARE(rows.asString(QStringLiteral("action")), QStringLiteral("print")); // newest first
        QCOMPARE(w->grid()->model()->index(0, 3).data().toString(), d.lang().Lbl_auditact_print);
        // The row label's %s is replaced by the row count.
        QCOMPARE(child<QLabel>(w, "lblRows")->text(), QString(d.lang().Lbl_auditrows).replace(QStringLiteral("%s"), QStringLiteral("3")));

        // By patient name, by action, by user; the dates cover whole days.
        type(w, "edtPatient", QStringLiteral("患者'2"));
        click(w, "btnQuery");
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.asString(QStringLiteral("study_num")), number);
        auto *action = child<QComboBox>(w, "cbbAction");
        // The action filter stays set, so the user filter below counts only the two open rows of
        // admin.
        action->setCurrentIndex(action->findData(QStringLiteral("open")));
        click(w, "btnQuery");
        QCOMPARE(rows.rowCount(), 1);
        type(w, "edtPatient", QString());
        type(w, "edtUser", QStringLiteral("admin"));
        click(w, "btnQuery");
        QCOMPARE(rows.rowCount(), 2);
        type(w, "edtUser", QStringLiteral("nobody"));
        click(w, "btnQuery");
        QCOMPARE(rows.rowCount(), 0);
        type(w, "edtUser", QString());
        // A range starting tomorrow finds nothing. A range of today to today finds all three once
        // the action filter is cleared, so the To date takes in the whole day.
        child<platform::widgets::DateBox>(w, "edtFrom")->setDate(QDate::currentDate().addDays(1));
        child<platform::widgets::DateBox>(w, "edtTo")->setDate(QDate::currentDate().addDays(2));
        click(w, "btnQuery");
        QCOMPARE(rows.rowCount(), 0);
        child<platform::widgets::DateBox>(w, "edtFrom")->setDate(QDate::currentDate());
        child<platform::widgets::DateBox>(w, "edtTo")->setDate(QDate::currentDate());
        action->setCurrentIndex(0);
        click(w, "btnQuery");
        QCOMPARE(rows.rowCount(), 3);

        // Export: a workbook and a CSV file, each recorded.
        QTemporaryDir dir;
        // The first save answer has no extension and produces audit.xlsx; the second produces the
        // CSV.
        d.db.dialogs.fileAnswers = {dir.filePath(QStringLiteral("audit")), dir.filePath(QStringLiteral("audit.csv"))};
        click(w, "btnExport");
        click(w, "btnExport");
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("audit.xlsx"))).size() > 0);
        const QString csv = QString::fromUtf8(TestEnv::readFile(dir.filePath(QStringLiteral("audit.csv"))));
        QVERIFY(csv.contains(d.lang().Grd_auditdetail));
        QVERIFY(csv.contains(number));
        // The CSV has the three rows shown, of which two are opens, and its header includes the
        // detail column.
        QCOMPARE(csv.count(d.lang().Lbl_auditact_open), 2);
        QCOMPARE(d.auditRows(QStringLiteral("export")), 2);

        // The chain check, intact and after a row was altered behind the program's back.
        click(w, "btnVerify");
        // Five rows now: the three earlier ones plus the two export rows.
        QCOMPARE(d.lastMessage(), QString(d.lang().Msg_audit_chain_ok).replace(QStringLiteral("%s"), QStringLiteral("5")));
        QVERIFY(sql.FDConn.execute(QStringLiteral("drop trigger audit_log_no_update")));
        // With the update guard gone, one field of row 2 is changed, and the check names seq 2 in
        // a warning.
        QVERIFY(sql.FDConn.execute(QStringLiteral("update audit_log set patient_id='P9' where seq=2")));
        click(w, "btnVerify");
        QCOMPARE(d.db.dialogs.calls.last().icon, platform::DialogService::Icon::Warning);
        QCOMPARE(d.lastMessage(), QString(d.lang().Msg_audit_chain_altered).replace(QStringLiteral("%s"), QStringLiteral("2")));
    }

    void screenshots()
    {
        // Skipped unless a directory for the pictures is given.
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // One pass per language file, each with its own database and the file loaded by that code.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            AuditDb d;
            QVERIFY(d.ok);
            QVERIFY(d.db.ctrl->Lang.LoadLang(d.db.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
            TDMSQL &sql = d.sql();
            ClinicData clinic{sql};
            const QString sid = clinic.study(QStringLiteral("2024-05-06 10:00:00"));
            QString number;
            sql.InitStudyReport(number, sid, QStringLiteral("P1"));
            // Gives the window an update row, a print row and, on the next lines, a refused login
            // to show.
            QVERIFY(sql.FDQryPatient.setValue(QStringLiteral("name"), QStringLiteral("李四")) && sql.FDQryPatient.post());
            QVERIFY(sql.AuditStudyNum(QStringLiteral("print"), number, QString()));
            TDMSQL::TLoginUser user;
            sql.LoginVerify(QStringLiteral("admin"), QStringLiteral("x"), user);
            TfrmAuditLog w(*d.db.ctrl, sql);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // A short wait after exposure before the window is grabbed into a PNG named after the
            // language code.
            QTest::qWait(50);
            QVERIFY(w.grab().save(QStringLiteral("%1/audit_%2.png").arg(dir, language)));
        }
    }
};

// Runs every private slot of TestAudit in order, with the data rows of chainFindsTampering each
// run as its own case.
QTEST_MAIN(TestAudit)
#include "tst_audit.moc"
