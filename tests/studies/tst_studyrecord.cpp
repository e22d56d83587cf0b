// The study record: preparing, storing, loading and cancelling a study with its patient, visit,
// series and images, moving through studies in storage order, finding one by number, the
// diagnosis entries and the count of required fields the study sheet cannot show; on a real
// encrypted database.

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QScopeGuard>
#include <QTest>

using platform::data::Dataset;

class TestStudyRecord : public QObject
{
    Q_OBJECT
    TestLog m_log;
    // One database serves every test function. init() closes the datasets and empties the tables
    // before each function.
    std::unique_ptr<DbFixture> m_db;

    TDMSQL &sql() { return *m_db->sql; }
    // Both helpers run on the module's own connection, the same one its datasets use.
    bool exec(const QString &s, const QVariantList &p = {}) { return sql().FDConn.execute(s, p); }
    QVariant scalar(const QString &s, const QVariantList &p = {}) { return sql().FDConn.scalar(s, p); }

    // Stored in this order; create_date runs against it, so storage order and date order differ.
    void storeStudies(const QStringList &ids, const QVariantList &deleted = {})
    {
        // Study i gets patient P-<id>, number N<id> and create_date 2025-01-(28−i), so the first
        // study stored is the newest by date. A missing deleted value counts as 0.
        for (int i = 0; i < ids.size(); ++i)
            QVERIFY(exec(QStringLiteral("insert into study_infor (id, patient_id, study_num, create_date, deleted) "
                                        "values (?,?,?,?,?)"),
                         {ids[i], QStringLiteral("P-") + ids[i], QStringLiteral("N") + ids[i],
                          QStringLiteral("2025-01-%1 08:00:00").arg(28 - i), deleted.value(i, 0)}));
    }
    // The study sheet shows study SID.
    void show(const QString &SID)
    {
        // The study's own patient id is looked up so InitStudyReport loads the matching patient.
        // The study number it returns is discarded.
        const QString pid = scalar(QStringLiteral("select patient_id from study_infor where id=?"), {SID}).toString();
        QString SNum;
        sql().InitStudyReport(SNum, SID, pid);
        QCOMPARE(sql().FDQryStudy.asString(QStringLiteral("id")), SID);
    }
    void storePatient(const QString &id)
    {
        QVERIFY(exec(QStringLiteral("insert into patient_infor (id, name, sex, deleted) values (?,?,'1',0)"),
                     {id, QStringLiteral("患者") + id}));
    }
    // Writes a bare row with only id, patient_id and create_date into the named table. It is used
    // for visits and health statuses.
    void storeRow(const char *table, const QString &id, const QString &patient, const QString &created)
    {
        QVERIFY(exec(QStringLiteral("insert into %1 (id, patient_id, create_date) values (?,?,?)").arg(QLatin1String(table)),
                     {id, patient, created}));
    }
    // study_date and create_date both get the same value, and the number is N<id>.
    void storeStudy(const QString &id, const QString &patient, const QString &visit, const QString &created)
    {
        QVERIFY(exec(QStringLiteral("insert into study_infor (id, patient_id, visit_id, study_num, study_date, create_date, "
                                    "deleted) values (?,?,?,?,?,?,0)"),
                     {id, patient, visit, QStringLiteral("N") + id, created, created}));
    }
    // The patient's name and sex are filled only when the patient is new. The visit's age and age
    // type are always filled, because the visit is always new on a prepared study.
    void fillRequired()
    {
        if (sql().FDQryPatient.state() == Dataset::Insert)
            QVERIFY(sql().FDQryPatient.setValue(QStringLiteral("name"), QStringLiteral("新患者")) &&
                    sql().FDQryPatient.setValue(QStringLiteral("sex"), QStringLiteral("2")));
        QVERIFY(sql().FDQryVisit.setValue(QStringLiteral("age"), 40) &&
                sql().FDQryVisit.setValue(QStringLiteral("age_type"), QStringLiteral("1")));
    }
    // The Save of the study sheet: patient, status, visit and study, then the series.
    bool save()
    {
        // Only datasets in Insert or Edit are posted, in this order, and the first refused post
        // stops the save. The series are stored last, once the study row exists.
        for (Dataset *ds : {static_cast<Dataset *>(&sql().FDQryPatient), static_cast<Dataset *>(&sql().FDQryPStatus),
                            static_cast<Dataset *>(&sql().FDQryVisit), static_cast<Dataset *>(&sql().FDQryStudy)})
            if ((ds->state() == Dataset::Insert || ds->state() == Dataset::Edit) && !ds->post())
                return false;
        return sql().SaveSeriesID();
    }
    // This date prefix is what the shipped number rules put before a 4-digit counter, judging by
    // the numbers this test expects.
    QString today() const { return QDate::currentDate().toString(QStringLiteral("yyMMdd")); }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<DbFixture>();
        QVERIFY(m_db->open());
    }
    void init()
    {
        // The datasets are closed before their tables are emptied, so no pending row or stale
        // result carries into the next function.
        for (Dataset *ds : {static_cast<Dataset *>(&sql().FDQryStudy), static_cast<Dataset *>(&sql().FDQryStudyDiag),
                            static_cast<Dataset *>(&sql().FDQryPatient), static_cast<Dataset *>(&sql().FDQryPStatus),
                            static_cast<Dataset *>(&sql().FDQryVisit), static_cast<Dataset *>(&sql().FDQrySeries),
                            static_cast<Dataset *>(&sql().FDQryMedia), static_cast<Dataset *>(&sql().FDQryPatientAppt)})
            ds->close();
        for (const char *table : {"study_infor", "study_diag", "patient_infor", "patient_status", "visit_infor",
                                  "series_infor", "media_infor", "patient_app"})
            QVERIFY(exec(QStringLiteral("delete from ") + QLatin1String(table)));
        // The appointment selection, the current user and the dialog log are reset, so each
        // function starts as user U1 with no appointment chosen.
        sql().PatientAppSelected = false;
        sql().PatientAppID.clear();
        DMCTRL->UserID = QStringLiteral("U1");
        m_db->dialogs.calls.clear();
    }

    // A new patient's study is prepared, captured into, stored, found, reloaded and cancelled
    // through the database module alone.
    void studyRoad()
    {
        TDMList lists(sql());
        DMList = &lists;
        // DMList points at a stack object here, so the guard clears it on every exit path, QVERIFY
        // failures included.
        const auto unset = qScopeGuard([] { DMList = nullptr; });
        // F2 is expected on the new study: it is the default format that is not a template. F3 is
        // also a default but is a template, and F1 is not a default.
        QVERIFY(exec(QStringLiteral("insert into print_fmt (id, code, name, template, machine_id, is_default) "
                                    "values ('F1','01','a',0,?,0),('F2','02','b',0,?,1),('F3','03','c',1,?,1)"),
                     {DMCTRL->WSID, DMCTRL->WSID, DMCTRL->WSID}));
        lists.LoadStudyReportCbb(DMCTRL->WSID);
        storePatient(QStringLiteral("OLD"));
        // An older study is stored for another patient, so a study sits before the new one in
        // storage order. Its number "NOLDS" contains letters and does not affect the counter.
        storeStudy(QStringLiteral("OLDS"), QStringLiteral("OLD"), QString(), QStringLiteral("2024-01-01 08:00:00"));

        // An empty patient id prepares a new patient along with the new visit, study and first
        // series.
        QCOMPARE(sql().LoadStudyReport(QString()), QString());
        Dataset &patient = sql().FDQryPatient, &visit = sql().FDQryVisit, &study = sql().FDQryStudy,
                &series = sql().FDQrySeries, &media = sql().FDQryMedia;
        // All four datasets hold unsaved new rows linked by id: the visit and study carry the new
        // patient's id, and the study carries the visit's id.
        for (Dataset *ds : {&patient, &visit, &study, &series})
            QCOMPARE(ds->state(), Dataset::Insert);
        QCOMPARE(sql().FDQryPStatus.rowCount(), 0);
        const QString pid = patient.asString(QStringLiteral("id")), sid = study.asString(QStringLiteral("id"));
        QCOMPARE(visit.asString(QStringLiteral("patient_id")), pid);
        QCOMPARE(study.asString(QStringLiteral("patient_id")), pid);
        QCOMPARE(study.asString(QStringLiteral("visit_id")), visit.asString(QStringLiteral("id")));
        // The new id is a 36-character GUID.
        QCOMPARE(sid.size(), 36);
        QCOMPARE(study.asString(QStringLiteral("study_num")), today() + QStringLiteral("0001"));
        QCOMPARE(study.asString(QStringLiteral("modality")), DMCTRL->WSTYPEID);
        QCOMPARE(study.asString(QStringLiteral("wsid")), DMCTRL->WSID);
        // The new study's defaults come from the controller and the current user: modality,
        // workstation, result "01", print format and physician.
        QCOMPARE(study.asString(QStringLiteral("negative")), QStringLiteral("01"));
        QCOMPARE(study.asString(QStringLiteral("pt_ft_id")), QStringLiteral("F2"));
        QCOMPARE(study.asString(QStringLiteral("phys_id")), QStringLiteral("U1"));
        QCOMPARE(study.asString(QStringLiteral("create_u_id")), QStringLiteral("U1"));
        QCOMPARE(study.asDateTime(QStringLiteral("study_date")).date(), QDate::currentDate());
        QCOMPARE(study.asInt(QStringLiteral("deleted")), 0);
        QCOMPARE(series.asString(QStringLiteral("study_id")), sid);
        QCOMPARE(series.asString(QStringLiteral("series_num")), QStringLiteral("01"));
        // The media dataset is already open and empty, so images can be appended before anything
        // is stored.
        QVERIFY(media.isActive());
        QCOMPARE(media.rowCount(), 0);
        // A capture goes under the current series before anything is stored.
        const QString seriesId = series.asString(QStringLiteral("id"));
        // The capture is tied to the unsaved series only through series_id.
        QVERIFY(media.append());
        QVERIFY(media.setValue(QStringLiteral("id"), TDMCTRL::GenGUID()) &&
                media.setValue(QStringLiteral("series_id"), seriesId) &&
                media.setValue(QStringLiteral("acqu_num"), QStringLiteral("01")));
        QVERIFY(media.post());

        fillRequired();
        QVERIFY(study.setValue(QStringLiteral("study_desc"), QStringLiteral("所见")));
        // The save writes the study under the provisional number, since no other study took it,
        // with U1 as modifier even on first storing. No dialog is raised.
        QVERIFY(save());
        QCOMPARE(scalar(QStringLiteral("select study_num from study_infor where id=?"), {sid}).toString(),
                 today() + QStringLiteral("0001"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from series_infor where study_id=?"), {sid}).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select modify_u_id from study_infor where id=?"), {sid}).toString(),
                 QStringLiteral("U1"));
        QVERIFY(m_db->dialogs.calls.isEmpty());

        // Found as the last study in storage order, and loaded.
        QString SID, PID;
        // The new study is the last stored, so Last finds it together with its patient.
        sql().FindLastStudyRecord(SID, PID);
        QCOMPARE(SID, sid);
        QCOMPARE(PID, pid);
        QString SNum;
        // InitStudyReport returns the patient's study count as text, here "1", and fills SNum with
        // the loaded study's number.
        QCOMPARE(sql().InitStudyReport(SNum, SID, PID), QStringLiteral("1"));
        QCOMPARE(SNum, today() + QStringLiteral("0001"));
        QCOMPARE(study.asString(QStringLiteral("study_desc")), QStringLiteral("所见"));
        QCOMPARE(patient.asString(QStringLiteral("name")), QStringLiteral("新患者"));
        QCOMPARE(visit.asInt(QStringLiteral("age")), 40);
        QCOMPARE(series.rowCount(), 1);
        QCOMPARE(media.rowCount(), 1);
        // Prior moves back in storage order to the other patient's study.
        sql().FindPriorStudyRecord(SID, PID);
        QCOMPARE(SID, QStringLiteral("OLDS"));

        // Changes made on the sheet are dropped by a cancel.
        QVERIFY(patient.setValue(QStringLiteral("name"), QStringLiteral("改")));
        QVERIFY(visit.setValue(QStringLiteral("age"), 41));
        QVERIFY(study.setValue(QStringLiteral("study_desc"), QStringLiteral("改")));
        QVERIFY(series.setValue(QStringLiteral("series_desc"), QStringLiteral("改")));
        QVERIFY(media.setValue(QStringLiteral("media_desc"), QStringLiteral("改")));
        // The cancel reverts the edits in all five datasets, leaves them in Browse and writes
        // nothing. The description that was changed in the series is null again.
        sql().StudyReportCancel();
        for (Dataset *ds : {&patient, &visit, &study, &series, &media})
            QCOMPARE(ds->state(), Dataset::Browse);
        QCOMPARE(patient.asString(QStringLiteral("name")), QStringLiteral("新患者"));
        QCOMPARE(study.asString(QStringLiteral("study_desc")), QStringLiteral("所见"));
        QVERIFY(series.isNull(QStringLiteral("series_desc")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from study_infor where study_desc='改' or modify_u_id<>'U1'"))
                     .toInt(),
                 0);
    }

    // The number shown while writing is provisional: an abandoned study uses none, and the
    // stored number is the one free when storing, whatever was typed.
    void numberGivenAtStoring()
    {
        // A prepared study gets the first free number, today's 0001.
        sql().LoadStudyReport(QString());
        const QString provisional = sql().FDQryStudy.asString(QStringLiteral("study_num"));
        QCOMPARE(provisional, today() + QStringLiteral("0001"));
        // Cancelling a study that was never stored empties the prepared datasets and stores no
        // patient.
        sql().StudyReportCancel();
        for (Dataset *ds : {static_cast<Dataset *>(&sql().FDQryPatient), static_cast<Dataset *>(&sql().FDQryVisit),
                            static_cast<Dataset *>(&sql().FDQryStudy), static_cast<Dataset *>(&sql().FDQrySeries)}) {
            QCOMPARE(ds->state(), Dataset::Browse);
            QCOMPARE(ds->rowCount(), 0);
        }
        QCOMPARE(scalar(QStringLiteral("select count(*) from patient_infor")).toInt(), 0);
        sql().LoadStudyReport(QString());
        // Because the abandoned study used up no number, the next prepared study is shown the same
        // one.
        QCOMPARE(sql().FDQryStudy.asString(QStringLiteral("study_num")), provisional);
        // Another study takes the number meanwhile; a typed number does not count for a new study.
        QVERIFY(exec(QStringLiteral("insert into study_infor (id, study_num) values ('other',?)"), {provisional}));
        // The typed "123" is replaced on storing. By then another study holds 0001, so 0002 is
        // given.
        QVERIFY(sql().FDQryStudy.setValue(QStringLiteral("study_num"), QStringLiteral("123")));
        fillRequired();
        QVERIFY(save());
        const QString sid = sql().FDQryStudy.asString(QStringLiteral("id"));
        QCOMPARE(scalar(QStringLiteral("select study_num from study_infor where id=?"), {sid}).toString(),
                 today() + QStringLiteral("0002"));
        // A stored study keeps a number edited by hand, as typed.
        QVERIFY(sql().FDQryStudy.setValue(QStringLiteral("study_num"), QStringLiteral("0777")));
        QVERIFY(sql().FDQryStudy.post());
        QCOMPARE(scalar(QStringLiteral("select study_num from study_infor where id=?"), {sid}).toString(),
                 QStringLiteral("0777"));
    }

    // A required study field left empty stops the store with the field named; nothing is written.
    void requiredStudyField()
    {
        storePatient(QStringLiteral("P"));
        // A stored patient is loaded in Browse, so only the visit and study are new.
        sql().LoadStudyReport(QStringLiteral("P"));
        QCOMPARE(sql().FDQryPatient.state(), Dataset::Browse);
        fillRequired();
        // The visit is posted separately so that the study's post is the only one refused.
        QVERIFY(sql().FDQryVisit.post());
        QVERIFY(sql().FDQryStudy.setNull(QStringLiteral("study_date")));
        // The refused post leaves the row in Insert, where it can be corrected and posted again.
        QVERIFY(!sql().FDQryStudy.post());
        QCOMPARE(sql().FDQryStudy.state(), Dataset::Insert);
        QCOMPARE(scalar(QStringLiteral("select count(*) from study_infor")).toInt(), 0);
        // The expected text is the language's not-saved message with %s replaced by the missing
        // field's label.
        const QString text = QString(DMCTRL->Lang.Msg_studyinfo_not_save).replace(QStringLiteral("%s"), QStringLiteral("检查日期"));
        // One warning is shown with the info caption, and PostRefusal holds the same text until a
        // later post succeeds.
        QCOMPARE(m_db->dialogs.calls.size(), 1);
        QCOMPARE(m_db->dialogs.calls.first().icon, platform::DialogService::Icon::Warning);
        QCOMPARE(m_db->dialogs.calls.first().caption, DMCTRL->Lang.Win_msgbox_cap_info);
        QCOMPARE(m_db->dialogs.calls.first().text, text);
        QCOMPARE(sql().PostRefusal, text);
        QVERIFY(sql().FDQryStudy.setValue(QStringLiteral("study_date"), QDateTime::currentDateTime()));
        QVERIFY(sql().FDQryStudy.post());
        QVERIFY(sql().PostRefusal.isEmpty());
    }

    // A changed study records who changed it; its creator and number stay.
    void modifierStamps()
    {
        storePatient(QStringLiteral("P"));
        storeStudy(QStringLiteral("S"), QStringLiteral("P"), QString(), QStringLiteral("2024-01-01 08:00:00"));
        // The creator is set to U0 so the check below can tell it apart from the modifier.
        QVERIFY(exec(QStringLiteral("update study_infor set create_u_id='U0', study_date='2024-01-01 08:00:00'")));
        show(QStringLiteral("S"));
        DMCTRL->UserID = QStringLiteral("U2");
        QVERIFY(sql().FDQryStudy.setValue(QStringLiteral("study_diag"), QStringLiteral("诊断")));
        QVERIFY(sql().FDQryStudy.post());
        // The three columns are joined into one string: modifier U2, creator still U0, number
        // still NS.
        QCOMPARE(scalar(QStringLiteral("select modify_u_id || '/' || create_u_id || '/' || study_num from study_infor")).toString(),
                 QStringLiteral("U2/U0/NS"));
        // modify_date is stored as text in this layout and carries today's date.
        QCOMPARE(QDateTime::fromString(scalar(QStringLiteral("select modify_date from study_infor")).toString(),
                                       QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                     .date(),
                 QDate::currentDate());
    }

    void fromAppointment_data()
    {
        QTest::addColumn<bool>("selected"); // started from the task list
        QTest::addColumn<bool>("refused");  // the study's store is refused once
        // The appointment's status after the store: 1 only when the study came from the task list
        // and was stored, 0 in every other row.
        QTest::addColumn<int>("status");
        QTest::newRow("performed appointment") << true << false << 1;
        QTest::newRow("not from an appointment") << false << false << 0;
        QTest::newRow("refused store leaves it open") << true << true << 0;
    }
    void fromAppointment()
    {
        QFETCH(bool, selected);
        QFETCH(bool, refused);
        QFETCH(int, status);
        storePatient(QStringLiteral("P"));
        QVERIFY(exec(QStringLiteral("insert or ignore into body_parts (id, name) values ('BP','胃')")));
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // The appointment id contains a quote, so both the study's request_id and the status
        // update must handle such ids.
        const QString aid = QStringLiteral("A'1");
        QVERIFY(exec(QStringLiteral("insert into patient_app (id, patient_id, req_date, num, status, parts_id) "
                                    "values (?,'P',?,1,0,'BP')"),
                     {aid, day}));
        // The appointment list is opened for today, so the appointment just stored is its only
        // row.
        sql().FDQryPatientAppt.setParam(QStringLiteral("req_date"), day);
        QVERIFY(sql().OpenFDQry(sql().FDQryPatientAppt));
        QCOMPARE(sql().FDQryPatientAppt.rowCount(), 1);
        sql().PatientAppSelected = selected;
        sql().PatientAppID = aid;
        sql().LoadStudyReport(QStringLiteral("P"));
        fillRequired();
        QVERIFY(sql().FDQryVisit.post());
        // A null study date makes the study's post refuse, so the appointment stays at status 0.
        if (refused) {
            QVERIFY(sql().FDQryStudy.setNull(QStringLiteral("study_date")));
            QVERIFY(!sql().FDQryStudy.post());
        } else {
            QVERIFY(sql().FDQryStudy.post());
            // request_id is set to the appointment id only when the study was started from the
            // task list.
            QCOMPARE(scalar(QStringLiteral("select ifnull(request_id,'') from study_infor")).toString(),
                     selected ? aid : QString());
        }
        QCOMPARE(scalar(QStringLiteral("select status from patient_app")).toInt(), status);
    }

    // Loading a stored study brings its patient's studies, its series and their images, its visit,
    // and the patient's newest health status first.
    void initStudyReport()
    {
        storePatient(QStringLiteral("P"));
        storePatient(QStringLiteral("Q"));
        for (const char *v : {"V1", "V2", "V3"})
            storeRow("visit_infor", QLatin1String(v), QStringLiteral("P"), QStringLiteral("2024-01-01 08:00:00"));
        storeRow("patient_status", QStringLiteral("PS-OLD"), QStringLiteral("P"), QStringLiteral("2023-01-01 08:00:00"));
        storeRow("patient_status", QStringLiteral("PS-NEW"), QStringLiteral("P"), QStringLiteral("2024-06-01 08:00:00"));
        storeRow("patient_status", QStringLiteral("PS-Q"), QStringLiteral("Q"), QStringLiteral("2025-01-01 08:00:00"));
        // Patient P's studies are dated S-A in January, S-B in March and S-C in May. Oldest first,
        // S-B sits at row 1.
        storeStudy(QStringLiteral("S-B"), QStringLiteral("P"), QStringLiteral("V1"), QStringLiteral("2024-03-01 08:00:00"));
        storeStudy(QStringLiteral("S-C"), QStringLiteral("P"), QStringLiteral("V2"), QStringLiteral("2024-05-01 08:00:00"));
        storeStudy(QStringLiteral("S-A"), QStringLiteral("P"), QStringLiteral("V3"), QStringLiteral("2024-01-01 08:00:00"));
        storeStudy(QStringLiteral("S-Q"), QStringLiteral("Q"), QString(), QStringLiteral("2024-01-01 08:00:00"));
        // SE2 is inserted before SE1, so seeing SE1 first checks that series are ordered by number
        // and not by insertion.
        QVERIFY(exec(QStringLiteral("insert into series_infor (id, study_id, series_num) values "
                                    "('SE2','S-B','02'),('SE1','S-B','01'),('SEX','S-C','01')")));
        QVERIFY(exec(QStringLiteral("insert into media_infor (id, series_id, acqu_num) values "
                                    "('M1','SE1','01'),('M2','SE1','02'),('M3','SE2','01')")));
        // The "stale" value must be overwritten with the number of the loaded study.
        QString SNum = QStringLiteral("stale");
        // The id is matched ignoring case.
        QCOMPARE(sql().InitStudyReport(SNum, QStringLiteral("s-b"), QStringLiteral("P")), QStringLiteral("3"));
        QCOMPARE(SNum, QStringLiteral("NS-B"));
        Dataset &study = sql().FDQryStudy;
        QCOMPARE(study.asString(QStringLiteral("id")), QStringLiteral("S-B"));
        QCOMPARE(study.currentRow(), 1); // oldest first
        QVERIFY(study.hasField(QStringLiteral("rowid")));
        // The loaded set is S-B's two series with SE1 current, SE1's two images, S-B's visit V1,
        // and P's two statuses newest first. Q's status and S-C's series are left out.
        QCOMPARE(sql().FDQrySeries.rowCount(), 2);
        QCOMPARE(sql().FDQrySeries.asString(QStringLiteral("id")), QStringLiteral("SE1"));
        QCOMPARE(sql().FDQryMedia.rowCount(), 2);
        QCOMPARE(sql().FDQryVisit.rowCount(), 1);
        QCOMPARE(sql().FDQryVisit.asString(QStringLiteral("id")), QStringLiteral("V1"));
        QCOMPARE(sql().FDQryPStatus.rowCount(), 2);
        QCOMPARE(sql().FDQryPStatus.asString(QStringLiteral("id")), QStringLiteral("PS-NEW"));
        QCOMPARE(sql().FDQryPatient.asString(QStringLiteral("id")), QStringLiteral("P"));
        // The loaded rows are the sheet's to edit.
        QVERIFY(study.setValue(QStringLiteral("study_desc"), QStringLiteral("x")) && study.post());

        // A patient without studies: nothing to show.
        storePatient(QStringLiteral("R"));
        // A patient without studies returns "0" and clears SNum. The series set stays on the study
        // id that was asked for, while visit and patient come up empty.
        QCOMPARE(sql().InitStudyReport(SNum, QStringLiteral("S-B"), QStringLiteral("R")), QStringLiteral("0"));
        QCOMPARE(SNum, QString());
        QCOMPARE(sql().FDQrySeries.rowCount(), 2); // the series of the study asked for
        QCOMPARE(sql().FDQryVisit.rowCount(), 0);
        QCOMPARE(sql().FDQryPatient.rowCount(), 0);
    }

    // A known patient's new study: his rows loaded, a new visit, study and series appended.
    void newStudyOfKnownPatient()
    {
        storePatient(QStringLiteral("P"));
        storeRow("visit_infor", QStringLiteral("V-OLD"), QStringLiteral("P"), QStringLiteral("2023-01-01 08:00:00"));
        storeRow("visit_infor", QStringLiteral("V-NEW"), QStringLiteral("P"), QStringLiteral("2024-01-01 08:00:00"));
        storeRow("patient_status", QStringLiteral("PS"), QStringLiteral("P"), QStringLiteral("2024-01-01 08:00:00"));
        storeStudy(QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("V-NEW"), QStringLiteral("2024-01-01 08:00:00"));
        // A known patient keeps his stored row in Browse, and his newest status is loaded.
        QCOMPARE(sql().LoadStudyReport(QStringLiteral("P")), QString());
        QCOMPARE(sql().FDQryPatient.state(), Dataset::Browse);
        QCOMPARE(sql().FDQryPatient.asString(QStringLiteral("id")), QStringLiteral("P"));
        QCOMPARE(sql().FDQryPStatus.asString(QStringLiteral("id")), QStringLiteral("PS"));
        Dataset &visit = sql().FDQryVisit;
        // The visit set holds the two stored visits, newest first, plus the appended new one,
        // which is current.
        QCOMPARE(visit.rowCount(), 3);
        QCOMPARE(visit.valueAt(0, visit.fieldIndex(QStringLiteral("id"))).toString(), QStringLiteral("V-NEW"));
        QCOMPARE(visit.state(), Dataset::Insert);
        QCOMPARE(visit.asString(QStringLiteral("patient_id")), QStringLiteral("P"));
        // The study set holds only the prepared study; the patient's stored study S is not among
        // its rows.
        QCOMPARE(sql().FDQryStudy.rowCount(), 1);
        QCOMPARE(sql().FDQryStudy.asString(QStringLiteral("visit_id")), visit.asString(QStringLiteral("id")));
        QCOMPARE(sql().FDQryStudy.asString(QStringLiteral("patient_id")), QStringLiteral("P"));
        QCOMPARE(sql().FDQrySeries.rowCount(), 1);
        QCOMPARE(sql().FDQrySeries.state(), Dataset::Insert);
        // A prepared study has no place in storage order yet: next and prior find nothing.
        QString SID = QStringLiteral("x"), PID = QStringLiteral("x");
        sql().FindNextStudyRecord(SID, PID);
        QVERIFY(SID.isEmpty() && PID.isEmpty());
        sql().FindPriorStudyRecord(SID, PID);
        QVERIFY(SID.isEmpty() && PID.isEmpty());
    }

    void navigation_data()
    {
        // Storage order is C, A', D, B with D deleted. Dates run the other way, so these
        // expectations hold only for storage order.
        QTest::addColumn<QString>("from"); // the study shown; "" none
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("to"); // "" nothing found
        QTest::newRow("first") << "" << "first" << "C";
        QTest::newRow("last") << "" << "last" << "B";
        QTest::newRow("next") << "C" << "next" << "A'";
        // A deleted study is not skipped when moving next or prior.
        QTest::newRow("next lands on a deleted study") << "A'" << "next" << "D";
        // Moving past either end, or with no study shown, clears both ids.
        QTest::newRow("next from the last") << "B" << "next" << "";
        QTest::newRow("prior") << "B" << "prior" << "D";
        QTest::newRow("prior from the first") << "C" << "prior" << "";
        QTest::newRow("next with no study shown") << "" << "next" << "";
        QTest::newRow("prior with no study shown") << "" << "prior" << "";
    }
    void navigation()
    {
        QFETCH(QString, from);
        QFETCH(QString, op);
        QFETCH(QString, to);
        // D is the only deleted study.
        storeStudies({"C", "A'", "D", "B"}, {0, 0, 1, 0});
        if (!from.isEmpty())
            show(from);
        // Both ids start as "old" so that a found-nothing result, which clears them, can be told
        // apart.
        QString SID = QStringLiteral("old"), PID = QStringLiteral("old");
        if (op == QLatin1String("first"))
            sql().FindFirstStudyRecord(SID, PID);
        else if (op == QLatin1String("last"))
            sql().FindLastStudyRecord(SID, PID);
        else if (op == QLatin1String("next"))
            sql().FindNextStudyRecord(SID, PID);
        else
            sql().FindPriorStudyRecord(SID, PID);
        QCOMPARE(SID, to);
        // Each found study's patient is P-<id>, as storeStudies sets it.
        QCOMPARE(PID, to.isEmpty() ? QString() : QStringLiteral("P-") + to);
    }

    void navigationOnEmptyTable()
    {
        QString SID = QStringLiteral("old"), PID = QStringLiteral("old");
        // On an empty table, First and Last both clear the ids.
        sql().FindFirstStudyRecord(SID, PID);
        QVERIFY(SID.isEmpty() && PID.isEmpty());
        SID = PID = QStringLiteral("old");
        sql().FindLastStudyRecord(SID, PID);
        QVERIFY(SID.isEmpty() && PID.isEmpty());
    }

    void findByNumber_data()
    {
        QTest::addColumn<bool>("loaded"); // a study is shown
        QTest::addColumn<QString>("number");
        // A miss leaves SID and PID untouched, unlike the navigation functions.
        QTest::addColumn<QString>("found"); // "" leaves SID and PID as they were
        QTest::newRow("found") << true << "NB" << "B";
        QTest::newRow("quote in the number") << true << "NA'" << "A'";
        // The number must match in full: "N" is a prefix of every stored number but finds none.
        QTest::newRow("exact, not a prefix") << true << "N" << "";
        // A number made of quotes and an or-clause is matched as plain text and finds nothing.
        QTest::newRow("not there") << true << "' or '1'='1" << "";
        // With no study shown, even an existing number is not looked up.
        QTest::newRow("no study shown") << false << "NB" << "";
    }
    void findByNumber()
    {
        QFETCH(bool, loaded);
        QFETCH(QString, number);
        QFETCH(QString, found);
        storeStudies({"C", "A'", "B"});
        if (loaded)
            show(QStringLiteral("C"));
        QString SID = QStringLiteral("kept"), PID = QStringLiteral("kept too");
        sql().FindStudyRecord(number, SID, PID);
        QCOMPARE(SID, found.isEmpty() ? QStringLiteral("kept") : found);
        QCOMPARE(PID, found.isEmpty() ? QStringLiteral("kept too") : QStringLiteral("P-") + found);
    }

    void requireCount_data()
    {
        // The counts are per table. For example, in "each table", two of the patient fields, one
        // status field and two visit fields are outside the sheet, which gives 2, 1 and 2.
        QTest::addColumn<QStringList>("required"); // table.field made required on top of the shipped rows
        QTest::addColumn<QStringList>("counts");   // patient, status, visit
        QTest::newRow("as shipped") << QStringList{} << QStringList{"0", "0", "0"};
        QTest::newRow("one patient field out of sight") << QStringList{"patient_infor.id_number"}
                                                        << QStringList{"1", "0", "0"};
        QTest::newRow("fields on the sheet do not count")
            << QStringList{"patient_infor.birth", "patient_status.genetic_disease", "visit_infor.route"}
            << QStringList{"0", "0", "0"};
        QTest::newRow("each table")
            << QStringList{"patient_infor.id_number", "patient_infor.phone_numer", "patient_status.allergies",
                           "visit_infor.weight", "visit_infor.admit_diag"}
            << QStringList{"2", "1", "2"};
        QTest::newRow("series fields are not counted") << QStringList{"series_infor.parts_id"}
                                                       << QStringList{"0", "0", "0"};
    }
    void requireCount()
    {
        QFETCH(QStringList, required);
        QFETCH(QStringList, counts);
        // The flags are changed inside a transaction and rolled back after reading, so the next
        // data row starts again from the shipped required flags.
        QVERIFY(sql().FDConn.beginTransaction());
        for (const QString &f : required)
            QVERIFY(exec(QStringLiteral("update require_field set required=1 where field=? and table_id="
                                        "(select id from require_table where name=?)"),
                         {f.section(QLatin1Char('.'), 1), f.section(QLatin1Char('.'), 0, 0)}));
        QString PInfor, PStatus, PVisit;
        sql().ReadStudyRequireCount(PInfor, PStatus, PVisit);
        QVERIFY(sql().FDConn.rollback());
        QCOMPARE((QStringList{PInfor, PStatus, PVisit}), counts);
    }

    // Diagnosis entries are numbered within their study.
    void diagnosisEntries()
    {
        // Study B already holds an entry numbered 7, so the 1 and 2 given to A's entries below
        // show that numbering runs per study.
        storeStudies({"A", "B"});
        QVERIFY(exec(QStringLiteral("insert into study_diag (id, study_id, diag_num) values ('x','B',7)")));
        // No study shown: nothing is loaded.
        sql().LoadStudyDiag();
        QVERIFY(!sql().FDQryStudyDiag.isActive());
        show(QStringLiteral("A"));
        sql().LoadStudyDiag();
        QVERIFY(sql().FDQryStudyDiag.isActive());
        QCOMPARE(sql().FDQryStudyDiag.rowCount(), 0);
        for (int expected : {1, 2}) {
            // Each appended entry is prefilled with the shown study's id, the next number in that
            // study and a fresh 36-character id.
            QVERIFY(sql().FDQryStudyDiag.append());
            QCOMPARE(sql().FDQryStudyDiag.asString(QStringLiteral("study_id")), QStringLiteral("A"));
            QCOMPARE(sql().FDQryStudyDiag.asInt(QStringLiteral("diag_num")), expected);
            QCOMPARE(sql().FDQryStudyDiag.asString(QStringLiteral("id")).size(), 36);
            QVERIFY(sql().FDQryStudyDiag.setValue(QStringLiteral("diag_id"), QStringLiteral("D")));
            QVERIFY(sql().FDQryStudyDiag.post());
        }
        show(QStringLiteral("B"));
        sql().LoadStudyDiag();
        // Switching to B loads only B's own single entry.
        QCOMPARE(sql().FDQryStudyDiag.rowCount(), 1);
    }
};

QTEST_MAIN(TestStudyRecord)
#include "tst_studyrecord.moc"
