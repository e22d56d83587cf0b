// Appointments on a real encrypted database: numbering per day and workstation, refused and
// failed bookings, the day's task list, the days holding bookings and one patient's bookings.

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/data/connection.h"
#include "support/clinic.h"
#include "support/uitest.h"

#include <QSet>
#include <QTest>

using platform::data::Dataset;

namespace {

// Patients P1 (male) and P2 (female), body parts BP1 and BP2.
struct ApptDb : ListsDb {
    ApptDb()
    {
        if (!ok)
            return;
        ok = exec(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values "
                                 "('P1','张''三','1',0),('P2','李四','2',0)")) &&
             exec(QStringLiteral("insert into body_parts (id,name,stoped) values ('BP1','胃',0),('BP2','肠',0)"));
    }
    QString book(const QString &day, const QString &ws = QStringLiteral("WS1"), const QString &pid = QStringLiteral("P1"),
                 const QString &part = QStringLiteral("BP1"), QString *error = nullptr)
    {
        return sql().SavePatientAppt(pid, day, day, ws, part, seed::AdminId, error);
    }
    int rows() { return scalar(QStringLiteral("select count(*) from patient_app")).toInt(); }
};

} // namespace

class TestApptData : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // Each booking as (day, workstation); the numbers they get.
    void numbering_data()
    {
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QStringList>("stations");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("same day counts on") << QStringList{"2025-03-04", "2025-03-04", "2025-03-04"}
                                            << QStringList{"WS1", "WS1", "WS1"} << QStringList{"1", "2", "3"};
        QTest::newRow("next day starts again") << QStringList{"2025-03-04", "2025-03-04", "2025-03-05"}
                                               << QStringList{"WS1", "WS1", "WS1"} << QStringList{"1", "2", "1"};
        QTest::newRow("other workstation counts apart") << QStringList{"2025-03-04", "2025-03-04", "2025-03-04"}
                                                        << QStringList{"WS1", "WS'2", "WS1"} << QStringList{"1", "1", "2"};
        QTest::newRow("29 February") << QStringList{"2024-02-29", "2024-02-29", "2024-03-01"}
                                     << QStringList{"WS1", "WS1", "WS1"} << QStringList{"1", "2", "1"};
        QTest::newRow("31 December into the new year") << QStringList{"2025-12-31", "2025-12-31", "2026-01-01"}
                                                       << QStringList{"WS1", "WS1", "WS1"} << QStringList{"1", "2", "1"};
    }
    void numbering()
    {
        QFETCH(QStringList, days);
        QFETCH(QStringList, stations);
        QFETCH(QStringList, numbers);
        ApptDb db;
        QVERIFY(db.ok);
        QStringList got;
        for (int i = 0; i < days.size(); ++i)
            got << db.book(days[i], stations[i]);
        QCOMPARE(got, numbers);
        // What was stored is what the numbers say, with the creator and a whole-second time.
        for (int i = 0; i < days.size(); ++i)
            QCOMPARE(db.scalar(QStringLiteral("select count(*) from patient_app where req_date=? and ws_id=? and num=? "
                                              "and exp_date=req_date and status=0 and patient_id='P1' and "
                                              "parts_id='BP1' and phys_id=? and create_u_id=? and "
                                              "create_date glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                                              "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'"),
                                {days[i], stations[i], numbers[i].toInt(), seed::AdminId, seed::AdminId})
                         .toInt(),
                     1);
    }

    // Numbers go on from the day's greatest, whoever stored it, and never repeat: bookings in
    // quick succession from this program and from another one on the same file, 500 in one day.
    void numbersNeverRepeat()
    {
        ApptDb db;
        QVERIFY(db.ok);
        const QString day = QStringLiteral("2025-06-01");
        QVERIFY(db.exec(QStringLiteral("insert into patient_app (id,req_date,ws_id,num) values ('OLD',?,'WS1',7)"), {day}));
        QCOMPARE(db.book(day), QStringLiteral("8"));
        platform::data::Connection other;
        QVERIFY(other.open(db.sql().FDConn.path(), db.sql().DatabasePassword(),
                           platform::data::Connection::OpenMode::ReadWrite));
        QVERIFY(other.execute(QStringLiteral("insert into patient_app (id,req_date,ws_id,num) "
                                             "select 'OTHER',req_date,ws_id,max(num)+1 from patient_app where req_date=?"),
                              {day}));
        QCOMPARE(db.book(day), QStringLiteral("10"));
        // A full day: 500 bookings.
        QVERIFY(db.sql().FDConn.beginTransaction());
        for (int n = 11; n < 500; ++n)
            QVERIFY(db.exec(QStringLiteral("insert into patient_app (id,patient_id,req_date,ws_id,parts_id,num) "
                                           "values (?,?,?,'WS1','BP1',?)"),
                            {QStringLiteral("A%1").arg(n), n % 2 ? QStringLiteral("P1") : QStringLiteral("P2"), day, n}));
        QVERIFY(db.sql().FDConn.commit());
        QCOMPARE(db.book(day), QStringLiteral("500"));
        QCOMPARE(db.scalar(QStringLiteral("select count(distinct num) from patient_app where req_date=?"), {day}).toInt(),
                 db.rows());
        // The day's task list: every joined booking, in number order (as numbers: 9 before 10).
        QCOMPARE(db.sql().LoadPatientsAppt(day), QStringLiteral("492"));
        Dataset &list = db.sql().FDQryPatientAppt;
        const int num = list.fieldIndex(QStringLiteral("num"));
        QCOMPARE(list.valueAt(0, num).toInt(), 8);
        QCOMPARE(list.valueAt(1, num).toInt(), 10);
        QCOMPARE(list.valueAt(2, num).toInt(), 11);
        QCOMPARE(list.valueAt(491, num).toInt(), 500);
        QVERIFY(!db.sql().FDConn.inTransaction());
    }

    // A booking that cannot be stored says why, stores nothing and leaves no transaction open;
    // the next one gets the number the failed one would have had.
    void refusedOrFailed_data()
    {
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("error");
        QTest::newRow("no patient") << QString() << QStringLiteral("2025-01-02") << QString() << QStringLiteral("no patient");
        QTest::newRow("30 February") << QStringLiteral("P1") << QStringLiteral("2025-02-30") << QString()
                                     << QStringLiteral("not a date");
        QTest::newRow("user's form of a day") << QStringLiteral("P1") << QStringLiteral("02/01/2025") << QString()
                                              << QStringLiteral("not a date");
        QTest::newRow("insert fails") << QStringLiteral("P1") << QStringLiteral("2025-01-02")
                                      << QStringLiteral("create trigger no_booking before insert on patient_app begin "
                                                        "select raise(abort,'disk says no'); end")
                                      << QStringLiteral("disk says no");
    }
    void refusedOrFailed()
    {
        QFETCH(QString, pid);
        QFETCH(QString, day);
        QFETCH(QString, trigger);
        QFETCH(QString, error);
        ApptDb db;
        QVERIFY(db.ok);
        if (!trigger.isEmpty())
            QVERIFY(db.exec(trigger));
        QString why;
        QCOMPARE(db.book(day, QStringLiteral("WS1"), pid, QStringLiteral("BP1"), &why), QString());
        QVERIFY2(why.contains(error), qPrintable(why));
        QCOMPARE(db.rows(), 0);
        QVERIFY(!db.sql().FDConn.inTransaction());
        QVERIFY(db.db.log().contains(QStringLiteral("Appointment not booked")));
        QVERIFY(db.exec(QStringLiteral("drop trigger if exists no_booking")));
        QCOMPARE(db.book(QStringLiteral("2025-01-02")), QStringLiteral("1"));
    }

    // The task list lists a day's bookings of every workstation and state that have a patient
    // with a known sex and a body part; one patient's bookings need a physician and a body part.
    void lists()
    {
        ApptDb db;
        QVERIFY(db.ok);
        const QString day = QStringLiteral("2025-05-05");
        QCOMPARE(db.book(day, QStringLiteral("WS1"), QStringLiteral("P1")), QStringLiteral("1"));
        QCOMPARE(db.book(day, QStringLiteral("WS2"), QStringLiteral("P2"), QStringLiteral("BP2")), QStringLiteral("1"));
        QCOMPARE(db.book(day, QStringLiteral("WS1"), QStringLiteral("P1"), QStringLiteral("BPX")), QStringLiteral("2"));
        QCOMPARE(db.book(day, QStringLiteral("WS1"), QStringLiteral("PX")), QStringLiteral("3"));
        QCOMPARE(db.book(QStringLiteral("2025-05-06"), QStringLiteral("WS1"), QStringLiteral("P1"), QStringLiteral("BP2")),
                 QStringLiteral("1"));
        QVERIFY(db.exec(QStringLiteral("update patient_app set status=1 where ws_id='WS2'")));
        QCOMPARE(db.sql().LoadPatientsAppt(day), QStringLiteral("2"));
        Dataset &list = db.sql().FDQryPatientAppt;
        QCOMPARE(list.asString(QStringLiteral("name")), QStringLiteral("张'三"));
        QCOMPARE(list.asString(QStringLiteral("sex")), QStringLiteral("男"));
        QCOMPARE(list.asString(QStringLiteral("part")), QStringLiteral("胃"));
        QCOMPARE(list.asString(QStringLiteral("pid")), QStringLiteral("P1"));
        QCOMPARE(list.asString(QStringLiteral("bid")), QStringLiteral("BP1"));
        QVERIFY(list.next());
        QCOMPARE(list.asString(QStringLiteral("name")), QStringLiteral("李四"));
        QCOMPARE(list.asInt(QStringLiteral("status")), 1);
        QCOMPARE(db.sql().LoadPatientsAppt(QStringLiteral("2025-05-07")), QStringLiteral("0"));
        // A body part deleted: its bookings leave both lists.
        QVERIFY(db.exec(QStringLiteral("delete from body_parts where id='BP2'")));
        QCOMPARE(db.sql().LoadPatientsAppt(day), QStringLiteral("1"));

        Dataset &mine = db.sql().FDQryPatientAppAdd;
        db.db.ctrl->WSCODE = QStringLiteral("B'01");
        db.db.ctrl->WSMODEL = QString();
        db.sql().LoadPatientApptAdd(QStringLiteral("P1"));
        QCOMPARE(mine.rowCount(), 1); // BPX has no body part, BP2 was deleted
        QCOMPARE(mine.asString(QStringLiteral("ws_code")), QStringLiteral("B'01"));
        QCOMPARE(mine.asString(QStringLiteral("part_name")), QStringLiteral("胃"));
        QCOMPARE(mine.asString(QStringLiteral("phys_name")), QStringLiteral("系统管理员"));
        QCOMPARE(mine.asString(QStringLiteral("req_date")), day);
        db.db.ctrl->WSCODE.clear();
        db.sql().LoadPatientApptAdd(QStringLiteral("P1"));
        QCOMPARE(mine.asString(QStringLiteral("ws_code")), QStringLiteral("WS1"));
    }

    // The days holding bookings within a range, with their counts.
    void eventDays()
    {
        ApptDb db;
        QVERIFY(db.ok);
        for (const char *day : {"2024-02-29", "2024-02-29", "2024-03-01", "2024-03-31", "2024-04-01", "2024-01-31"})
            QVERIFY(!db.book(QLatin1String(day), QStringLiteral("WS%1").arg(db.rows())).isEmpty());
        const QMap<QDate, int> days = db.sql().LoadPatientsApptEvent(QDate(2024, 2, 1), QDate(2024, 3, 31));
        const QMap<QDate, int> expected{{QDate(2024, 2, 29), 2}, {QDate(2024, 3, 1), 1}, {QDate(2024, 3, 31), 1}};
        QCOMPARE(days, expected);
        QVERIFY(db.sql().LoadPatientsApptEvent(QDate(2030, 1, 1), QDate(2030, 2, 1)).isEmpty());
    }
};

QTEST_MAIN(TestApptData)
#include "tst_apptdata.moc"
