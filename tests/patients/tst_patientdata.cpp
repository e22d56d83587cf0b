// The patient, visit and health-status datasets with their rules, the month list, the patient
// search and the loads of a patient's rows, on an encrypted database built from the shipped
// scripts.

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QTest>

using platform::data::Dataset;

namespace {

// Type id of the dictionary rows that queryPatient uses as administrative divisions; that test
// renames one of its layer-1 rows to DIVtown so an address search for "DIV" can reach it.
const QString kDivType = QStringLiteral("DD220A60-028B-5539-A9FD-71152DFE688C");

// A database with the lookup lists loaded and a logged-in user; DMList is set while it lives.
struct PatientDb : ListsDb {
    // The ListsDb base sets ok; when setup failed, the list loads are skipped and every test stops
    // at its own QVERIFY(p.ok) instead of working on a half-built database.
    PatientDb()
    {
        if (!ok)
            return;
        // Both patient and visit lists are loaded before any test appends a row, because the tests
        // expect new rows to take their defaults from these lists.
        lists->LoadPatientCbb();
        lists->LoadPatientVisitCbb();
    }
    // Writes a patient straight into the table with SQL, so none of the dataset's rules, defaults
    // or stamps apply and deleted is always 0; the default creation time of 2024-05-10 falls
    // inside May.
    void patient(const QString &id, const QString &name, const QString &sex = QStringLiteral("1"),
                 const QString &created = QStringLiteral("2024-05-10 08:00:00"), const QString &phone = QString(),
                 const QVariant &div1 = QVariant(), const QString &street = QString())
    {
        // The positional placeholders bind in the order id, name, sex, created, phone, div1,
        // street, so the argument list must keep that order.
        QVERIFY(exec(QStringLiteral("insert into patient_infor (id,name,sex,create_date,phone_numer,admin_div_1,"
                                    "st_address,deleted) values (?,?,?,?,?,?,?,0)"),
                     {id, name, sex, created, phone, div1, street}));
    }
    // Opens the patient dataset on one stored patient, as the register does.
    void current(const QString &id)
    {
        // Loads the one row into FDQryPatient, the dataset that the visit and status loads and
        // later setValue/post calls act on.
        sql().ExeFDQry(sql().FDQryPatient, QStringLiteral("select * from patient_infor where id=:id"),
                       {{QStringLiteral("id"), id}}, true);
        // A wrong or missing id fails the test here instead of at a later, less clear step.
        QCOMPARE(sql().FDQryPatient.rowCount(), 1);
    }
};

// Reads one field from each row, in the dataset's row order, as text; an empty dataset gives an
// empty list.
QStringList column(const Dataset &ds, const QString &field)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.valueAt(r, ds.fieldIndex(field)).toString();
    return out;
}

} // namespace

class TestPatientData : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    // Only the separators and zero padding change, so "2024/5/6" becomes "2024-05-06".
    // "31.02.2024" becomes "31-02-2024", which keeps the day-first order and the impossible date.
    // Text that is not a date is only trimmed, and blank input gives a null string.
    void normalizeDateText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normal");
        QTest::newRow("slashes") << QStringLiteral("2024/5/6") << QStringLiteral("2024-05-06");
        QTest::newRow("dots, blanks") << QStringLiteral(" 2024.05.06 ") << QStringLiteral("2024-05-06");
        QTest::newRow("digits only") << QStringLiteral("20240506") << QStringLiteral("2024-05-06");
        QTest::newRow("no such day") << QStringLiteral("31.02.2024") << QStringLiteral("31-02-2024");
        QTest::newRow("future") << QStringLiteral("2999/12/31") << QStringLiteral("2999-12-31");
        QTest::newRow("no date") << QStringLiteral(" x'y ") << QStringLiteral("x'y");
        QTest::newRow("empty") << QStringLiteral("  ") << QString();
    }
    void normalizeDateText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normal);
        QCOMPARE(TDMSQL::NormalizeDateText(typed), normal);
    }

    // A new patient carries an id, the lists' defaults and its creator; an empty required field
    // refuses the store with the field's label; stores stamp creation and modification.
    void patientRules()
    {
        // A new patient takes the list defaults that are set before append; the first store is
        // refused, the second inserts, and the third updates.
        PatientDb p;
        QVERIFY(p.ok);
        TDMSQL &sql = p.sql();
        TDMList::TCbbDefaultItem &d = p.lists->CbbDefaultItem;
        // These defaults are set before append() so the new row picks them up; Military and Branch
        // are read only later, by LoadMiliDefault.
        d.Sex = QStringLiteral("2");
        d.Military = QStringLiteral("05");
        d.Branch = QStringLiteral("02");
        QCOMPARE(d.IDType, QStringLiteral("01")); // from the seed data
        // The dataset has to be opened with a month range before append() can add a row to it.
        sql.LoadPatientInfo(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
        Dataset &ds = sql.FDQryPatient;
        QVERIFY(ds.isActive());
        QVERIFY(ds.append());
        // The new id is 36 characters long, the length of a hyphenated UUID.
        QCOMPARE(ds.asString(QStringLiteral("id")).size(), 36);
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("2"));
        QCOMPARE(ds.asString(QStringLiteral("id_type_id")), QStringLiteral("01"));
        QCOMPARE(ds.asString(QStringLiteral("admin_div_1")), d.Div1);
        QCOMPARE(ds.asString(QStringLiteral("create_u_id")), seed::AdminId);
        QCOMPARE(ds.asInt(QStringLiteral("deleted")), 0);
        // The military fields stay empty on append and are filled only when LoadMiliDefault copies
        // the current defaults into the current row.
        QVERIFY(ds.isNull(QStringLiteral("military_rank")));
        sql.LoadMiliDefault();
        QCOMPARE(ds.asString(QStringLiteral("military_rank")), QStringLiteral("05"));
        QCOMPARE(ds.asString(QStringLiteral("branch_service")), QStringLiteral("02"));

        // The name is still empty, so the store is refused. The warning uses
        // Msg_patientinfo_not_save with %s replaced by the name field's label.
        QVERIFY(!ds.post());
        QCOMPARE(p.db.dialogs.calls.last().icon, platform::DialogService::Icon::Warning);
        QCOMPARE(p.db.dialogs.calls.last().caption, p.lang().Win_msgbox_cap_info);
        QCOMPARE(p.db.dialogs.messages().last(),
                 QString(p.lang().Msg_patientinfo_not_save).replace(QStringLiteral("%s"), QStringLiteral("姓名")));
        // PostRefusal holds the same text as the dialog, so callers can tell a rule refusal from a
        // database failure.
        QCOMPARE(sql.PostRefusal, p.db.dialogs.messages().last());
        // After a refusal the row stays in Insert and nothing reaches the table, so the user can
        // finish typing and store again.
        QCOMPARE(ds.state(), Dataset::Insert);
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_infor")).toInt(), 0);

        // 600 repeats of five characters make 3000 characters that include a quote, a percent sign
        // and an underscore, to show long text with SQL-special characters is stored exactly as
        // typed.
        const QString memo = QString(QStringLiteral("备注'%_")).repeated(600);
        ds.setValue(QStringLiteral("name"), QStringLiteral("O'Brien 张"));
        ds.setValue(QStringLiteral("comments"), memo);
        // The reference time is moved one second back so a stamp taken within the same second
        // still compares as >=.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY2(ds.post(), qPrintable(ds.lastError()));
        const QString id = ds.asString(QStringLiteral("id"));
        QCOMPARE(p.scalar(QStringLiteral("select comments from patient_infor where id=? and name=?"),
                          {id, QStringLiteral("O'Brien 张")}).toString(), memo);
        QVERIFY(ds.asDateTime(QStringLiteral("create_date")) >= before);
        // The first store is an insert, so only the creation stamps are set; modify_u_id is filled
        // by the update below.
        QVERIFY(ds.isNull(QStringLiteral("modify_u_id")));
        ds.setValue(QStringLiteral("phone_numer"), QStringLiteral("13800000000"));
        QVERIFY(ds.post());
        QCOMPARE(p.scalar(QStringLiteral("select modify_u_id from patient_infor where id=?"), {id}).toString(),
                 seed::AdminId);
        QVERIFY(ds.asDateTime(QStringLiteral("modify_date")) >= before);
        // Only the whole stored name counts as a match; the prefix "O'Brien" alone is not found.
        QVERIFY(sql.CheckPatientName(QStringLiteral("O'Brien 张")));
        QVERIFY(!sql.CheckPatientName(QStringLiteral("O'Brien")));
    }

    // A patient deleted elsewhere while shown here: the store fails with a message and the typed
    // value stays in the row.
    void patientGoneElsewhere()
    {
        // The row is deleted behind the dataset's back, so the update that post() issues finds
        // nothing to change.
        PatientDb p;
        QVERIFY(p.ok);
        p.patient(QStringLiteral("P1"), QStringLiteral("甲"));
        p.current(QStringLiteral("P1"));
        Dataset &ds = p.sql().FDQryPatient;
        ds.setValue(QStringLiteral("name"), QStringLiteral("乙"));
        QVERIFY(p.exec(QStringLiteral("delete from patient_infor where id='P1'")));
        QVERIFY(!ds.post());
        // The error text names the missing id, which lets the window show which patient is gone.
        QVERIFY(ds.lastError().contains(QStringLiteral("P1")));
        QVERIFY(p.sql().PostRefusal.isEmpty()); // a failure for the window to show, not a refusal
        // The dataset stays in Edit with the typed name, so nothing the user entered is lost when
        // the store fails.
        QCOMPARE(ds.state(), Dataset::Edit);
        QCOMPARE(ds.asString(QStringLiteral("name")), QStringLiteral("乙"));
    }

    // Rows sit one second on either side of the month's bounds. Only FIRST (May 1 00:00:00) and
    // LAST (May 31 23:59:59) may load, in that order.
    void monthList()
    {
        PatientDb p;
        QVERIFY(p.ok);
        p.patient(QStringLiteral("LAST"), QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("2024-05-31 23:59:59"));
        p.patient(QStringLiteral("NEXT"), QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("2024-06-01 00:00:00"));
        p.patient(QStringLiteral("FIRST"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2024-05-01 00:00:00"));
        p.patient(QStringLiteral("BEFORE"), QStringLiteral("z"), QStringLiteral("1"), QStringLiteral("2024-04-30 23:59:59"));
        // The bounds are given in slash and dotted forms with a blank, so the range only works if
        // both are normalized before the query runs.
        p.sql().LoadPatientInfo(QStringLiteral("2024/5/1"), QStringLiteral(" 2024.05.31"));
        QCOMPARE(column(p.sql().FDQryPatient, QStringLiteral("id")), (QStringList{QStringLiteral("FIRST"), QStringLiteral("LAST")}));
    }

    void queryPatient_data()
    {
        // Each row gives the five search boxes in the order QueryPatient takes them, plus the
        // sorted ids it must find.
        QTest::addColumn<QStringList>("boxes"); // name, phone, identity, insurance, address
        QTest::addColumn<QStringList>("found");
        const QString e;
        QTest::newRow("all empty: every patient with a sex of the dictionary")
            << QStringList{e, e, e, e, e} << QStringList{"P1", "P2", "P3", "P4", "P5"};
        QTest::newRow("middle of a name") << QStringList{"三", e, e, e, e} << QStringList{"P1"};
        QTest::newRow("percent literally") << QStringList{"%", e, e, e, e} << QStringList{"P2"};
        QTest::newRow("underscore literally") << QStringList{"_", e, e, e, e} << QStringList{"P3"};
        QTest::newRow("quote, any case") << QStringList{"o'b", e, e, e, e} << QStringList{"P4"};
        QTest::newRow("backslash literally") << QStringList{"\\", e, e, e, e} << QStringList{"P5"};
        QTest::newRow("phone fragment") << QStringList{e, "0001", e, e, e} << QStringList{"P1"};
        QTest::newRow("name and phone") << QStringList{"王", "0002", e, e, e} << QStringList{"P2"};
        // P1 and P3 both point at the renamed division, so "DIV" matches them through the
        // division's value; P3's street does not contain "DIV".
        QTest::newRow("town of a division") << QStringList{e, e, e, e, "DIV"} << QStringList{"P1", "P3"};
        QTest::newRow("street") << QStringList{e, e, e, e, "长安街"} << QStringList{"P3"};
        QTest::newRow("nothing") << QStringList{"无此人", e, e, e, e} << QStringList{};
    }
    void queryPatient()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, found);
        PatientDb p;
        QVERIFY(p.ok);
        // One layer-1 division row is renamed to DIVtown, so an address search for "DIV" can only
        // match it through that division.
        const QString div = p.scalar(QStringLiteral("select id from dic_data where type_id=? and layer=1 limit 1"),
                                     {kDivType}).toString();
        QVERIFY(p.exec(QStringLiteral("update dic_data set data_value='DIVtown' where id=?"), {div}));
        p.patient(QStringLiteral("P1"), QStringLiteral("张三丰"), QStringLiteral("1"), QStringLiteral("2024-01-01"),
                  QStringLiteral("13900010001"), div);
        p.patient(QStringLiteral("P2"), QStringLiteral("王%五"), QStringLiteral("2"), QStringLiteral("2024-01-01"),
                  QStringLiteral("13900020002"));
        p.patient(QStringLiteral("P3"), QStringLiteral("李_四"), QStringLiteral("1"), QStringLiteral("2024-01-01"),
                  QString(), div, QStringLiteral("长安街1号"));
        p.patient(QStringLiteral("P4"), QStringLiteral("O'Brien"), QStringLiteral("9"));
        p.patient(QStringLiteral("P5"), QStringLiteral("a\\b"), QStringLiteral("0"));
        p.patient(QStringLiteral("NOSEX"), QStringLiteral("张三%_'\\"), QStringLiteral("X"));
        // QueryPatient returns the number of matches as text and fills FDQryPQuery with the rows.
        const QString n = p.sql().QueryPatient(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]);
        QCOMPARE(n, QString::number(found.size()));
        QStringList ids = column(p.sql().FDQryPQuery, QStringLiteral("id"));
        // The ids are sorted before comparing because the test does not fix the result order.
        ids.sort();
        QCOMPARE(ids, found);
        // P1 has no street, so its address column can come only from the division, which shows
        // that the address is built from the division's value.
        if (found == QStringList{"P1"} && boxes[4] == QLatin1String("DIV"))
            QCOMPARE(p.sql().FDQryPQuery.asString(QStringLiteral("address")), QStringLiteral("DIVtown"));
    }

    void visitAge_data()
    {
        QTest::addColumn<QVariant>("age");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QVariant>("cAge");
        // Months divide by 12 (18 → 1.5) and days by 365 (73 → 0.2); years are kept as they are.
        // An unknown unit or a missing age leaves the stored c_age of 7.
        QTest::newRow("months") << QVariant(18) << QStringLiteral("2") << QVariant(1.5);
        QTest::newRow("days") << QVariant(73) << QStringLiteral("3") << QVariant(0.2);
        QTest::newRow("years") << QVariant(40) << QStringLiteral("1") << QVariant(40.0);
        QTest::newRow("other unit keeps it") << QVariant(5) << QStringLiteral("9") << QVariant(7.0);
        QTest::newRow("no age keeps it") << QVariant() << QStringLiteral("1") << QVariant(7.0);
    }
    // A visit stored through the dataset: c_age from age and unit, creator stamps, and the
    // patient's link; an existing c_age stays when it cannot be computed.
    void visitAge()
    {
        QFETCH(QVariant, age);
        QFETCH(QString, unit);
        QFETCH(QVariant, cAge);
        PatientDb p;
        QVERIFY(p.ok);
        // The age is only required in the shipped setting; this checks the computation alone.
        QVERIFY(p.exec(QStringLiteral("update require_field set required=0 where field='age'")));
        p.patient(QStringLiteral("P1"), QStringLiteral("甲"));
        p.current(QStringLiteral("P1"));
        // The visit starts with c_age 7, so the cases that cannot compute an age show that the old
        // value survives the update.
        QVERIFY(p.exec(QStringLiteral("insert into visit_infor (id,patient_id,age,age_type,c_age) values "
                                      "('V1','P1',1,'1',7)")));
        // This loads only the visits of the patient currently open in FDQryPatient, which is why
        // current() runs first.
        p.sql().LoadPatientVisit();
        Dataset &v = p.sql().FDQryVisit;
        QCOMPARE(v.rowCount(), 1);
        v.setValue(QStringLiteral("age"), age);
        v.setValue(QStringLiteral("age_type"), unit);
        QVERIFY2(v.post(), qPrintable(v.lastError()));
        // Both sides are compared as doubles, so an integer 40 and 40.0 count as equal.
        QCOMPARE(p.scalar(QStringLiteral("select c_age from visit_infor where id='V1'")).toDouble(), cAge.toDouble());
        QCOMPARE(p.scalar(QStringLiteral("select modify_u_id from visit_infor where id='V1'")).toString(), seed::AdminId);
    }

    void newVisit_data()
    {
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("pregnancy");
        // Only a female patient's new visit gets the pregnancy default "99"; for any other sex it
        // stays empty.
        QTest::newRow("female") << QStringLiteral("2") << QStringLiteral("99");
        QTest::newRow("male") << QStringLiteral("1") << QString();
        QTest::newRow("unknown") << QStringLiteral("0") << QString();
    }
    void newVisit()
    {
        QFETCH(QString, sex);
        QFETCH(QString, pregnancy);
        PatientDb p;
        QVERIFY(p.ok);
        p.patient(QStringLiteral("P1"), QStringLiteral("甲"), sex);
        p.patient(QStringLiteral("P2"), QStringLiteral("乙"), sex);
        // A visit of another patient must not appear in P1's list, as the zero row count below
        // shows.
        QVERIFY(p.exec(QStringLiteral("insert into visit_infor (id,patient_id,age) values ('OTHER','P2',3)")));
        p.current(QStringLiteral("P1"));
        TDMSQL &sql = p.sql();
        sql.LoadPatientVisit();
        Dataset &v = sql.FDQryVisit;
        QVERIFY(v.isActive());
        QCOMPARE(v.rowCount(), 0);
        // append() links the visit to the open patient and fills the default age unit "1" and
        // route "01".
        QVERIFY(v.append());
        QCOMPARE(v.asString(QStringLiteral("patient_id")), QStringLiteral("P1"));
        QCOMPARE(v.asString(QStringLiteral("age_type")), QStringLiteral("1"));
        QCOMPARE(v.asString(QStringLiteral("route")), QStringLiteral("01"));
        QCOMPARE(v.asString(QStringLiteral("pregnancy")), pregnancy);
        // The age is required in the shipped setting.
        QVERIFY(!v.post());
        QCOMPARE(p.db.dialogs.messages().last(),
                 QString(p.lang().Msg_visitinfo_not_save).replace(QStringLiteral("%s"), QStringLiteral("年龄")));
        QCOMPARE(v.state(), Dataset::Insert);
        // With the default unit "1", an age of 30 gives c_age 30, which the count below checks
        // together with the creation stamps.
        v.setValue(QStringLiteral("age"), 30);
        QVERIFY2(v.post(), qPrintable(v.lastError()));
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from visit_infor where patient_id='P1' and c_age=30 and "
                                         "create_u_id=? and create_date is not null and deleted=0"),
                          {seed::AdminId}).toInt(), 1);
    }

    // Two New-and-Save rounds give two rows of the patient's history, each with the year 1900.
    void statusRows()
    {
        PatientDb p;
        QVERIFY(p.ok);
        TDMSQL &sql = p.sql();
        p.patient(QStringLiteral("P1"), QStringLiteral("甲"));
        p.patient(QStringLiteral("P2"), QStringLiteral("乙"));
        // A status row of another patient must not be loaded for P1.
        QVERIFY(p.exec(QStringLiteral("insert into patient_status (id,patient_id) values ('OTHER','P2')")));
        p.current(QStringLiteral("P1"));
        sql.LoadPatientStatus();
        Dataset &s = sql.FDQryPStatus;
        QVERIFY(s.isActive());
        QCOMPARE(s.rowCount(), 0);
        // Each round adds a row that starts with begin_smoke 1900 and a creation time set at
        // append, then stores it with text that holds a quote and a percent sign.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(s.append());
            QCOMPARE(s.asInt(QStringLiteral("begin_smoke")), 1900);
            QVERIFY(s.asDateTime(QStringLiteral("create_date")).isValid());
            s.setValue(QStringLiteral("allergies"), QStringLiteral("青霉素'%"));
            QVERIFY2(s.post(), qPrintable(s.lastError()));
        }
        // Reloading reads back both stored rows. modify_u_id stays null because each store was an
        // insert.
        sql.LoadPatientStatus();
        QCOMPARE(s.rowCount(), 2);
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_status where patient_id='P1' and "
                                         "begin_smoke=1900 and create_u_id=? and modify_u_id is null"),
                          {seed::AdminId}).toInt(), 2);
        // A required field left empty refuses the store.
        QVERIFY(p.exec(QStringLiteral("update require_field set required=1 where field='disability'")));
        s.setValue(QStringLiteral("smoking"), 1);
        QVERIFY(!s.post());
        QCOMPARE(p.db.dialogs.messages().last(),
                 QString(p.lang().Msg_patientstatus_not_save).replace(QStringLiteral("%s"), QStringLiteral("残疾情况")));
        // After a refusal the row stays in Edit with the typed value, just like a refused insert
        // stays in Insert.
        QCOMPARE(s.state(), Dataset::Edit);
    }
};

// QTEST_MAIN runs each private slot as a test, and each *_data slot feeds its rows to the slot of
// the same name.
QTEST_MAIN(TestPatientData)
#include "tst_patientdata.moc"
