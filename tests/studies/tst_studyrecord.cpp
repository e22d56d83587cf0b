// The study record: moving through studies in storage order, finding one by number, the
// diagnosis entries and the count of required fields the study sheet cannot show; on a real
// encrypted database.

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QTest>

using platform::data::Dataset;

class TestStudyRecord : public QObject
{
    Q_OBJECT
    TestLog m_log;
    std::unique_ptr<DbFixture> m_db;

    TDMSQL &sql() { return *m_db->sql; }
    bool exec(const QString &s, const QVariantList &p = {}) { return sql().FDConn.execute(s, p); }
    QVariant scalar(const QString &s, const QVariantList &p = {}) { return sql().FDConn.scalar(s, p); }

    // Stored in this order; create_date runs against it, so storage order and date order differ.
    void storeStudies(const QStringList &ids, const QVariantList &deleted = {})
    {
        for (int i = 0; i < ids.size(); ++i)
            QVERIFY(exec(QStringLiteral("insert into study_infor (id, patient_id, study_num, create_date, deleted) "
                                        "values (?,?,?,?,?)"),
                         {ids[i], QStringLiteral("P-") + ids[i], QStringLiteral("N") + ids[i],
                          QStringLiteral("2025-01-%1 08:00:00").arg(28 - i), deleted.value(i, 0)}));
    }
    // The study sheet shows study SID.
    void show(const QString &SID)
    {
        const QString pid = scalar(QStringLiteral("select patient_id from study_infor where id=?"), {SID}).toString();
        sql().ExeFDQry(sql().FDQryStudy,
                       QStringLiteral("select rowid,* from study_infor si where patient_id=:pid order by si.[create_date]"),
                       {{QStringLiteral("pid"), pid}}, true);
        QVERIFY(sql().FDQryStudy.locate(QStringLiteral("id"), SID));
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<DbFixture>();
        QVERIFY(m_db->open());
    }
    void init()
    {
        for (Dataset *ds : {static_cast<Dataset *>(&sql().FDQryStudy), static_cast<Dataset *>(&sql().FDQryStudyDiag)})
            ds->close();
        for (const char *table : {"study_infor", "study_diag"})
            QVERIFY(exec(QStringLiteral("delete from ") + QLatin1String(table)));
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("from"); // the study shown; "" none
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("to"); // "" nothing found
        QTest::newRow("first") << "" << "first" << "C";
        QTest::newRow("last") << "" << "last" << "B";
        QTest::newRow("next") << "C" << "next" << "A'";
        QTest::newRow("next lands on a deleted study") << "A'" << "next" << "D";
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
        storeStudies({"C", "A'", "D", "B"}, {0, 0, 1, 0});
        if (!from.isEmpty())
            show(from);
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
        QCOMPARE(PID, to.isEmpty() ? QString() : QStringLiteral("P-") + to);
    }

    void navigationOnEmptyTable()
    {
        QString SID = QStringLiteral("old"), PID = QStringLiteral("old");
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
        QTest::addColumn<QString>("found"); // "" leaves SID and PID as they were
        QTest::newRow("found") << true << "NB" << "B";
        QTest::newRow("quote in the number") << true << "NA'" << "A'";
        QTest::newRow("exact, not a prefix") << true << "N" << "";
        QTest::newRow("not there") << true << "' or '1'='1" << "";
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
            QVERIFY(sql().FDQryStudyDiag.append());
            QCOMPARE(sql().FDQryStudyDiag.asString(QStringLiteral("study_id")), QStringLiteral("A"));
            QCOMPARE(sql().FDQryStudyDiag.asInt(QStringLiteral("diag_num")), expected);
            QCOMPARE(sql().FDQryStudyDiag.asString(QStringLiteral("id")).size(), 36);
            QVERIFY(sql().FDQryStudyDiag.setValue(QStringLiteral("diag_id"), QStringLiteral("D")));
            QVERIFY(sql().FDQryStudyDiag.post());
        }
        show(QStringLiteral("B"));
        sql().LoadStudyDiag();
        QCOMPARE(sql().FDQryStudyDiag.rowCount(), 1);
    }
};

QTEST_MAIN(TestStudyRecord)
#include "tst_studyrecord.moc"
