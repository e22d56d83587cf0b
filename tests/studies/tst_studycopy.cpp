// The study report window's Copy driven through its option window, against a real encrypted
// database: the rows each option combination makes, saving them, and abandoning them.

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "studies/ustudy_setcopy.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "studies/usearchwindows.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

using platform::data::Dataset;

namespace {

// A stored study with a health status, a visit, three series (one with an image) and two
// diagnosis entries.
struct CopyDb : ListsDb {
    // The deleted argument is stored as S1's deleted flag; refused() passes 1 to reach the
    // deleted-study path. Each insert below is chained with &&, so the first failing statement
    // stops the seeding and leaves ok false, and every test then stops at its QVERIFY(d.ok).
    CopyDb(int deleted = 0)
    {
        // ok comes from ListsDb; if the base fixture did not open, no seeding is attempted and ok
        // stays false.
        if (!ok)
            return;
        db.ctrl->Admin = true;
        // One timestamp serves as the create_date of every seeded row and as S1's study_date,
        // formatted as text in the same layout the database is queried with.
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // All three series take the body part with the lowest gen_code. The series check in copy()
        // reads parts_id only as "is not null", so it expects 1 in that column for each copied
        // series.
        const QString part = scalar(QStringLiteral("select id from body_parts order by gen_code limit 1")).toString();
        // The source S1 has diagnosis entries SD1 (number 1, DL2) and SD2 (number 2, DL1).
        // Numbering therefore runs against diag_id order, so a copy that renumbers by diag_id
        // instead of diag_num gives different rows.
        ok = exec(QStringLiteral("insert into patient_infor (id,name,sex,create_date,deleted) values ('P1','王小红','2',?,0)"),
                  {now}) &&
             exec(QStringLiteral("insert into patient_status (id,patient_id,allergies,genetic_disease,disease_history,"
                                 "disability,smoking,begin_smoke,create_date) values "
                                 "('PS1','P1','青霉素','无','胃炎三年','',1,1998,?)"),
                  {now}) &&
             exec(QStringLiteral("insert into visit_infor (id,patient_id,age_type,age,c_age,size,weight,route,admit_date,"
                                 "state,self_complain,admit_diag,alerts,dept_id,phys_name,phys_phone,inst_resi,admis_num,"
                                 "room_num,bed_num,create_date) values ('V1','P1','1',39,39,165,55,'01','2024-05-06',"
                                 "'良好','腹痛','胃炎','过敏','D1','李医生','138','门诊','1001','12','3',?)"),
                  {now}) &&
             exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,parts,negative,"
                                 "study_desc,study_diag_comn,study_diag,phys_id,create_u_id,create_date,deleted) values "
                                 "('S1','P1','V1','20240506001',?,'胃','1','胃窦充血','1.复查','1.慢性胃炎',?,?,?,?)"),
                  {now, seed::AdminId, seed::AdminId, now, deleted}) &&
             exec(QStringLiteral("insert into series_infor (id,study_id,series_num,parts_id,laterality,patient_pos,"
                                 "anato_orien_type,series_desc) values "
                                 "('SE1','S1','01',?,'L','01','A','一'),('SE2','S1','02',?,'R','02','B','二'),"
                                 "('SE3','S1','03',?,'','03','C','三')"),
                  {part, part, part}) &&
             exec(QStringLiteral("insert into media_infor (id,series_id,media_type,acqu_num) values ('M1','SE1','P','01')")) &&
             exec(QStringLiteral("insert into diag_lib (id,content) values ('DL1','慢性胃炎'),('DL2','胃溃疡')")) &&
             exec(QStringLiteral("insert into study_diag (id,study_id,diag_num,diag_id) values "
                                 "('SD1','S1',1,'DL2'),('SD2','S1',2,'DL1')"));
    }
    // A null or non-numeric scalar converts to 0, so a count query that fails reads as zero rows.
    int count(const QString &s, const QVariantList &p = {}) { return scalar(s, p).toInt(); }
};

// Answers the option window.
void answerOptions(bool status, bool visit, bool studyOnly, bool copy = true)
{
    // The handler is queued before the click that opens the option window, and it runs on that
    // window.
    onNextModal([=](QWidget *o) {
        // Before the handler changes anything, it checks the window's defaults: both copy boxes
        // off and the series option on. Every row of copy_data therefore starts from the same
        // state.
        QCOMPARE(o->objectName(), QStringLiteral("frmStudySetCopy"));
        QVERIFY(!child<QCheckBox>(o, "chkCopyStatus")->isChecked());
        QVERIFY(!child<QCheckBox>(o, "chkCopyVisit")->isChecked());
        QVERIFY(child<QRadioButton>(o, "rbStudySeries")->isChecked());
        child<QCheckBox>(o, "chkCopyStatus")->setChecked(status);
        child<QCheckBox>(o, "chkCopyVisit")->setChecked(visit);
        // Only the chosen radio button is set. Checking one auto-exclusive button in the window
        // unchecks its sibling.
        child<QRadioButton>(o, studyOnly ? "rbStudyOnly" : "rbStudySeries")->setChecked(true);
        // When copy is false the handler presses Cancel instead; refused() uses this to check that
        // nothing is copied.
        click(o, copy ? "btnCopy" : "btnCancel");
    });
}

// The query runs on the module's own connection, so it sees whatever the copy has already written
// there. It returns one string per row with the cells joined by '|'. For example, series SE3 with
// an empty laterality reads "03|1||03|C|…".
QStringList rows(TDMSQL &sql, const QString &text)
{
    Dataset ds(&sql.FDConn);
    ds.setSql(text);
    QStringList out;
    // If the query fails to open, the error text is returned as the only element. The QCOMPARE
    // that follows then prints the error instead of an empty list.
    if (!ds.open())
        return {ds.lastError()};
    for (int r = 0; r < ds.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ds.fieldCount(); ++c)
            cells << ds.valueAt(r, c).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestStudyCopy : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // The search windows are registered before every test function, because the report window
    // looks them up.
    void init() { RegisterSearchWindows(); }
    // The report plugins are reset to a default-constructed set after each test, so no plugin
    // state carries into the next one.
    void cleanup() { StudyReportPlugins() = TStudyReportPlugins(); }

    // Each row gives the three choices made in the option window, whether the copy is then saved
    // or abandoned, and the tail of the log line Copy writes. In that line, "study" is True
    // exactly when only the study is copied, without series.
    void copy_data()
    {
        QTest::addColumn<bool>("status");
        QTest::addColumn<bool>("visit");
        QTest::addColumn<bool>("studyOnly");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("study only, abandoned") << false << false << true << false
                                               << "status=False visit=False study=True";
        QTest::newRow("status and study only, saved") << true << false << true << true
                                                      << "status=True visit=False study=True";
        QTest::newRow("status, visit, series, saved") << true << true << false << true
                                                      << "status=True visit=True study=False";
        QTest::newRow("status, visit, series, abandoned") << true << true << false << false
                                                          << "status=True visit=True study=False";
    }
    // Drives one full copy through the report window and checks three things. First, the rows the
    // copy prepares in each dataset. Second, which of those rows are already written to the table
    // at copy time. Third, what Save or closing without saving leaves in the database.
    void copy()
    {
        QFETCH(bool, status);
        QFETCH(bool, visit);
        QFETCH(bool, studyOnly);
        QFETCH(bool, save);
        QFETCH(QString, logLine);
        CopyDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        // The window is built over the fixture's controller, SQL module and lists. On show it
        // loads S1, the only stored study.
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        w.show();
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("id")), QStringLiteral("S1"));
        // The diagnosis picker was used on the shown study: its list holds the source's entries.
        sql.LoadStudyDiag();
        QCOMPARE(sql.FDQryStudyDiag.rowCount(), 2);

        // The answers must be queued before btnCopy is clicked, because the click opens the option
        // window.
        answerOptions(status, visit, studyOnly);
        click(&w, "btnCopy");
        // After a copy the window is composing a new study and is not browsing the source.
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QVERIFY(d.db.log().contains(QStringLiteral("Copy report content: ") + logLine));

        // The new study has a fresh id and is still unsaved (Insert state). Its diagnosis entries,
        // however, are already in study_diag under the new id, numbered 1 → DL2 and 2 → DL1,
        // following the source's diag_num order.
        const QString newStudy = sql.FDQryStudy.asString(QStringLiteral("id"));
        QVERIFY(newStudy != QLatin1String("S1"));
        QCOMPARE(sql.FDQryStudy.state(), Dataset::Insert);
        // Each content field is compared with the value stored for S1, read straight from the
        // table rather than from the window.
        for (const char *c : {"parts", "negative", "study_desc", "study_diag_comn", "study_diag"})
            QCOMPARE(sql.FDQryStudy.asString(QString::fromLatin1(c)),
                     d.scalar(QStringLiteral("select %1 from study_infor where id='S1'").arg(QLatin1String(c))).toString());
        // The study number is not carried over; the copy receives a number of its own.
        QVERIFY(sql.FDQryStudy.asString(QStringLiteral("study_num")) != QLatin1String("20240506001"));
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("patient_id")), QStringLiteral("P1"));
        // Diagnosis entries are stored at once, numbered again in the source's order.
        QCOMPARE(rows(sql, QStringLiteral("select diag_num, diag_id from study_diag where study_id='%1' order by diag_num")
                               .arg(newStudy)),
                 QStringList({"1|DL2", "2|DL1"}));

        // When status is copied, the status dataset holds an unsaved new row with the source's
        // allergy, history and smoking values. Otherwise it stays in Browse on the patient's
        // existing row.
        QCOMPARE(sql.FDQryPStatus.state(), status ? Dataset::Insert : Dataset::Browse);
        if (status)
            QCOMPARE(QStringList({sql.FDQryPStatus.asString("allergies"), sql.FDQryPStatus.asString("disease_history"),
                                  sql.FDQryPStatus.asString("smoking"), sql.FDQryPStatus.asString("begin_smoke")}),
                     QStringList({"青霉素", "胃炎三年", "1", "1998"}));
        // The visit follows the same pattern: a new row when visit is copied, otherwise the stored
        // V1.
        QCOMPARE(sql.FDQryVisit.state(), visit ? Dataset::Insert : Dataset::Browse);
        const QString visitId = sql.FDQryVisit.asString(QStringLiteral("id"));
        // The visit id differs from V1 exactly when the visit was copied.
        QCOMPARE(visitId != QLatin1String("V1"), visit);
        // The new study points at whichever visit row is current, either the copied one or V1.
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("visit_id")), visitId);
        if (visit)
            QCOMPARE(QStringList({sql.FDQryVisit.asString("admis_num"), sql.FDQryVisit.asString("self_complain"),
                                  sql.FDQryVisit.asString("dept_id"), sql.FDQryVisit.asString("c_age")}),
                     QStringList({"1001", "腹痛", "D1", "39"}));

        // Rows are read back from the table in series_num order. Laterality, position, orientation
        // and description are kept as text, and parts_id is reduced to 0 or 1.
        const QString seriesSql =
            QStringLiteral("select series_num,parts_id is not null,laterality,patient_pos,anato_orien_type,series_desc "
                           "from series_infor where study_id='%1' order by series_num");
        // With the study-only option, no series rows are written at copy time.
        if (studyOnly) {
            // One empty series, not yet stored.
            QCOMPARE(sql.FDQrySeries.rowCount(), 1);
            QCOMPARE(sql.FDQrySeries.state(), Dataset::Insert);
            // The single new series is numbered 01 and carries no body part.
            QCOMPARE(sql.FDQrySeries.asString(QStringLiteral("series_num")), QStringLiteral("01"));
            QVERIFY(sql.FDQrySeries.asString(QStringLiteral("parts_id")).isEmpty());
        } else {
            // With the series option, all three series are written under the new study at copy
            // time, each keeping the source's values, SE3's empty laterality included.
            QCOMPARE(rows(sql, seriesSql.arg(newStudy)),
                     QStringList({"01|1|L|01|A|一", "02|1|R|02|B|二", "03|1||03|C|三"}));
        }
        // Neither option copies images: no media row hangs under any series of the new study.
        QCOMPARE(d.count(QStringLiteral("select count(*) from media_infor m join series_infor s on s.id=m.series_id "
                                        "where s.study_id=?"),
                         {newStudy}),
                 0);

        if (save) {
            if (studyOnly) // the empty series needs its body part to be stored
                sql.FDQrySeries.setValue(QStringLiteral("parts_id"),
                                         d.scalar(QStringLiteral("select parts_id from series_infor where id='SE1'")));
            // Saving stores the study with the visit chosen above. The store count then follows
            // the options: one series for study-only and three otherwise, plus one extra status
            // row or visit row for each copied part.
            click(&w, "btnSave");
            QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
            QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor where id=? and visit_id=? and "
                                            "study_desc='胃窦充血'"),
                             {newStudy, visitId}),
                     1);
            QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor where study_id=?"), {newStudy}),
                     studyOnly ? 1 : 3);
            QCOMPARE(d.count(QStringLiteral("select count(*) from patient_status where patient_id='P1'")), status ? 2 : 1);
            QCOMPARE(d.count(QStringLiteral("select count(*) from visit_infor where patient_id='P1'")), visit ? 2 : 1);
        } else {
            // A true answer is queued for the next confirmation, so closing the window goes ahead
            // and drops the copy.
            d.db.dialogs.confirmAnswers << true;
            w.reject();
            // Every table is back to its seeded counts. This includes the series and diagnosis
            // rows the copy had already written, so abandoning removes stored rows as well as
            // unsaved ones.
            QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor")), 1);
            QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor where study_id<>'S1'")), 0);
            QCOMPARE(d.count(QStringLiteral("select count(*) from study_diag where study_id<>'S1'")), 0);
            QCOMPARE(d.count(QStringLiteral("select count(*) from patient_status")), 1);
            QCOMPARE(d.count(QStringLiteral("select count(*) from visit_infor")), 1);
        }
        // The source stays whole.
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_diag where study_id='S1'")), 2);
        // S1's three series and the single seeded image are untouched in every row.
        QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor where study_id='S1'")), 3);
        QCOMPARE(d.count(QStringLiteral("select count(*) from media_infor")), 1);
    }

    // New after the diagnosis picker loaded the shown study's entries, then closing without
    // saving: the new study goes, the shown study's entries stay.
    void abandonedNewStudyKeepsShownEntries()
    {
        // A fresh database is built for this test alone, so the counts below see only its rows.
        CopyDb d;
        QVERIFY(d.ok);
        TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
        w.show();
        // The shown study's two entries are loaded into the diagnosis dataset before New is
        // pressed.
        d.sql().LoadStudyDiag();
        QCOMPARE(d.sql().FDQryStudyDiag.rowCount(), 2);
        // New starts composing an empty study while the diagnosis dataset still holds S1's
        // entries.
        click(&w, "btnNew");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        d.db.dialogs.confirmAnswers << true;
        w.reject();
        // Dropping the new study must not take the entries that were loaded for S1 with it.
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_diag where study_id='S1'")), 2);
    }

    // A step that cannot store its rows takes the whole copy back: the user is told which step
    // failed, the window stays on the source study, and no row of the copy is left stored.
    void failedStepKeepsNothing_data()
    {
        // The trigger text is placed after "create trigger refuse". The first row aborts the
        // insert of the copy of SE2, the second series. The second row aborts the diagnosis entry
        // for DL1, which is the source's entry number 2. In both cases earlier rows of the same
        // step have already been written.
        QTest::addColumn<QString>("trigger");
        // The step column names a TLang member; the test maps it to that member's text further
        // down.
        QTest::addColumn<QString>("step"); // the TLang text naming the step
        QTest::newRow("second series") << "before insert on series_infor when new.series_desc='二'"
                                       << "Lbl_copystudyaseries";
        QTest::newRow("second diagnosis entry") << "before insert on study_diag when new.diag_id='DL1'"
                                                << "Win_studysetcopy_cap";
    }
    void failedStepKeepsNothing()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, step);
        CopyDb d;
        QVERIFY(d.ok);
        // raise(abort, …) makes SQLite fail the insert the trigger guards, and only that insert.
        QVERIFY(d.exec(QStringLiteral("create trigger refuse %1 begin select raise(abort,'disk says no'); end").arg(trigger)));
        TDMSQL &sql = d.sql();
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        w.show();
        // Status, visit and series are all chosen, so every step runs and the failure comes after
        // the status and visit rows were prepared.
        answerOptions(true, true, false);
        click(&w, "btnCopy");

        const TLang &lang = d.lang();
        // The step name is looked up in the loaded language, so the check holds in any language
        // file.
        const QString name = step == QLatin1String("Lbl_copystudyaseries") ? lang.Lbl_copystudyaseries : lang.Win_studysetcopy_cap;
        // Exactly one message is shown, and it is the copy-failure text built for that step alone.
        QCOMPARE(d.db.dialogs.messages(), QStringList{CopyFailedText(lang, {name})});
        QVERIFY(d.db.dialogs.messages().first().contains(name));
        // The window falls back to browsing S1. All four datasets are back in Browse, and the
        // series dataset holds S1's three series again.
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("id")), QStringLiteral("S1"));
        for (Dataset *ds : {static_cast<Dataset *>(&sql.FDQryPStatus), static_cast<Dataset *>(&sql.FDQryVisit),
                            static_cast<Dataset *>(&sql.FDQryStudy), static_cast<Dataset *>(&sql.FDQrySeries)})
            QCOMPARE(ds->state(), Dataset::Browse);
        QCOMPARE(sql.FDQrySeries.rowCount(), 3);
        // No series, diagnosis, study, status or visit row of the copy remains. The connection is
        // also out of any transaction, so nothing is left waiting to be committed.
        QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor where study_id<>'S1'")), 0);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_diag where study_id<>'S1'")), 0);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor")), 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_status")), 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from visit_infor")), 1);
        QVERIFY(!sql.FDConn.inTransaction());

        // Closing asks nothing: there is nothing to drop.
        w.reject();
        // The only dialog raised in the whole test is the failure message, so closing asked for no
        // confirmation.
        QCOMPARE(d.db.dialogs.calls.size(), 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_diag where study_id='S1'")), 2);
        QCOMPARE(d.count(QStringLiteral("select count(*) from series_infor where study_id='S1'")), 3);
    }

    // Cancel in the option window copies nothing; a deleted study is not copied at all.
    void refused()
    {
        // Each pass builds its own database, so the deleted flag on S1 is the only difference
        // between the passes.
        for (const int deleted : {0, 1}) {
            CopyDb d(deleted);
            QVERIFY(d.ok);
            TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
            w.show();
            // A deleted study is refused before the option window opens, so answers are queued
            // only for the live study. Queued answers would otherwise be left unused.
            if (!deleted)
                answerOptions(true, true, false, false);
            click(&w, "btnCopy");
            QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
            QCOMPARE(d.sql().FDQryStudy.asString(QStringLiteral("id")), QStringLiteral("S1"));
            // The live study's Cancel shows nothing. The deleted study shows only the
            // has-been-deleted message.
            QCOMPARE(d.db.dialogs.messages(),
                     deleted ? QStringList{d.lang().Msg_studyrpt_has_del} : QStringList());
            // In neither case does Copy write its log line.
            QVERIFY(!d.db.log().contains(QStringLiteral("Copy report content")));
        }
    }

    void screenshots()
    {
        // Screenshots are taken only when the environment names a directory to hold them.
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // Each pass starts its own context and loads the language file of that name from the
        // application's lang directory.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            ContextFixture c;
            QVERIFY(c.start());
            QVERIFY(c.ctrl->Lang.LoadLang(c.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
            TfrmStudySetCopy o(*c.ctrl);
            o.show();
            // The window must be exposed before grab(), or the saved image may not show its
            // painted contents.
            QVERIFY(QTest::qWaitForWindowExposed(&o));
            // The image is saved as copy_<language>.png in the given directory.
            QVERIFY(o.grab().save(QStringLiteral("%1/copy_%2.png").arg(dir, language)));
        }
    }
};

QTEST_MAIN(TestStudyCopy)
#include "tst_studycopy.moc"
