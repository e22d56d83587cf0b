// Study numbers and the study count, on an encrypted database built from the shipped scripts.

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QTest>

class TestStudyNum : public QObject
{
    Q_OBJECT
    TestLog m_log;
    // One database serves every test function. It is opened once in initTestCase, and study rows
    // are cleared before each function.
    std::unique_ptr<DbFixture> m_db;

    TDMSQL &sql() { return *m_db->sql; }
    // Only an existing sys_infor row is changed. A rule whose row is missing stays missing, which
    // is the case numbersWithoutRuleRows relies on.
    void setRule(const char *code, const QString &content)
    {
        QVERIFY(sql().FDConn.execute(QStringLiteral("update sys_infor set content=? where sys_code=?"),
                                     {content, QString::fromLatin1(code)}));
    }
    // Each stored study gets a fresh GUID and only its number and deleted flag; all other columns
    // stay empty.
    void storeStudies(const QStringList &numbers, int deleted = 0)
    {
        for (const QString &n : numbers)
            QVERIFY(sql().FDConn.execute(QStringLiteral("insert into study_infor (id, study_num, deleted) values (?,?,?)"),
                                         {TDMCTRL::GenGUID(), n, deleted}));
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<DbFixture>();
        QVERIFY(m_db->open());
    }
    // Studies are deleted before every data row, so stored numbers never leak from one row into
    // the next. The rule rows persist, but each genStudyNum row sets all three.
    void init() { QVERIFY(sql().FDConn.execute(QStringLiteral("delete from study_infor"))); }

    // ruleDate and ruleWS turn the date prefix and the workstation code on. ruleLen is the counter
    // width. For example, date on, code "01" and length 4 on 5 March 2025 give "250305" + "01" +
    // "0001".
    void genStudyNum_data()
    {
        QTest::addColumn<QString>("ruleDate");
        QTest::addColumn<QString>("ruleWS");
        QTest::addColumn<QString>("ruleLen");
        QTest::addColumn<QString>("wsCode");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");
        const QDate mar5(2025, 3, 5);
        QTest::newRow("date and workstation, first of the day")
            << "1" << "1" << "4" << "01" << mar5 << QStringList{} << "250305010001";
        QTest::newRow("date and workstation, second")
            << "1" << "1" << "4" << "01" << mar5 << QStringList{"250305010001"} << "250305010002";
        QTest::newRow("yesterday's numbers do not count")
            << "1" << "1" << "4" << "01" << mar5 << QStringList{"250304010007"} << "250305010001";
        // With the date off and the code "01", "020009" belongs to workstation 02, so the counter
        // for 01 starts over at 0001.
        QTest::newRow("other workstation's numbers do not count")
            << "0" << "1" << "4" << "01" << mar5 << QStringList{"020009"} << "010001";
        QTest::newRow("both off, first") << "0" << "0" << "6" << "01" << mar5 << QStringList{} << "000001";
        QTest::newRow("both off, second") << "0" << "0" << "6" << "01" << mar5 << QStringList{"000001"} << "000002";
        // The next counter follows the greatest stored number, 000007, and not the last one
        // stored, 000003.
        QTest::newRow("greatest, not newest")
            << "0" << "0" << "6" << "01" << mar5 << QStringList{"000007", "000003"} << "000008";
        // Values other than "1", such as "true" and "2", leave the rule off. Both rules being off
        // here leaves the bare 4-digit counter.
        QTest::newRow("only \"1\" turns a rule on") << "true" << "2" << "4" << "01" << mar5 << QStringList{} << "0001";
        // With the workstation rule on but an empty code, nothing is inserted between the date and
        // the counter.
        QTest::newRow("workstation on with an empty code") << "1" << "1" << "4" << "" << mar5 << QStringList{}
                                                          << "2503050001";
        // The counter never grows wider while the date can carry.
        QTest::newRow("day's last counter carries into the date")
            << "1" << "0" << "3" << "01" << mar5 << QStringList{"250305998", "250305999"} << "250306000";
        // The whole number is incremented, so at width 3, "250305999" plus one moves into the next
        // day's prefix as "250306000".
        QTest::newRow("carry of 1 January, length 4")
            << "1" << "0" << "4" << "01" << QDate(2025, 1, 1) << QStringList{"2501019999"} << "2501020000";
        QTest::newRow("a carried number is not given twice")
            << "1" << "0" << "3" << "01" << mar5 << QStringList{"250305999", "250306000"} << "250306001";
        QTest::newRow("next day continues from the carried number")
            << "1" << "0" << "3" << "01" << QDate(2025, 3, 6) << QStringList{"250306000"} << "250306001";
        // Bad lengths.
        QTest::newRow("length 0") << "0" << "0" << "0" << "01" << mar5 << QStringList{} << "1";
        QTest::newRow("length 1") << "0" << "0" << "1" << "01" << mar5 << QStringList{} << "1";
        QTest::newRow("length 11") << "0" << "0" << "11" << "01" << mar5 << QStringList{} << "00000000001";
        QTest::newRow("length 12 stops at 11") << "0" << "0" << "12" << "01" << mar5 << QStringList{} << "00000000001";
        // A negative length also comes out one digit wide. A length that is not a number falls
        // back to 4 and is logged, and an empty one falls back to 4 as well.
        QTest::newRow("length -3") << "1" << "0" << "-3" << "01" << mar5 << QStringList{} << "2503051";
        QTest::newRow("length abc counts as 4") << "1" << "0" << "abc" << "01" << mar5 << QStringList{} << "2503050001";
        QTest::newRow("length empty counts as 4") << "0" << "0" << "" << "01" << mar5 << QStringList{} << "0001";
        // All nines with nothing to carry into: the counter grows a digit wider and goes on.
        QTest::newRow("length 1 after 9") << "0" << "0" << "1" << "01" << mar5 << QStringList{"9"} << "10";
        // Stored numbers are compared as numbers: among "9", "10" and "8" the greatest is 10, so
        // the next is 11. Text order would have picked "9".
        QTest::newRow("after the widening, numeric order")
            << "0" << "0" << "1" << "01" << mar5 << QStringList{"9", "10", "8"} << "11";
        QTest::newRow("both off, all nines") << "0" << "0" << "6" << "01" << mar5 << QStringList{"999999"} << "1000000";
        // Stored numbers containing letters are not counted, so only "0003" counts here.
        QTest::newRow("numbers typed with letters are passed over")
            << "0" << "0" << "4" << "01" << mar5 << QStringList{"ABC", "0003", "X9"} << "0004";
        // Workstation codes with letters keep their place; the counter counts on after them.
        QTest::newRow("letter code, first") << "0" << "1" << "4" << "A1" << mar5 << QStringList{} << "A10001";
        QTest::newRow("letter code, second") << "0" << "1" << "4" << "A1" << mar5 << QStringList{"A10009"} << "A10010";
        QTest::newRow("letter code with the date")
            << "1" << "1" << "4" << "A1" << mar5 << QStringList{"250305A10009"} << "250305A10010";
        // When the code is letters, the date cannot take a carry, so "9999" widens to "10000"
        // instead.
        QTest::newRow("letter code, last counter widens")
            << "1" << "1" << "4" << "A1" << mar5 << QStringList{"250305A19999"} << "250305A110000";
        // The code match is case-sensitive: "A10004" does not count for code "a1".
        QTest::newRow("letter code is case-sensitive")
            << "0" << "1" << "4" << "a1" << mar5 << QStringList{"A10004"} << "a10001";
        // The code's quote and its '_' and '%' are matched literally: "XA_%99" does not count for
        // code "X'_%", so the next after "X'_%07" is "X'_%08".
        QTest::newRow("code with a quote and a wildcard")
            << "0" << "1" << "2" << "X'_%" << mar5 << QStringList{"X'_%07", "XA_%99"} << "X'_%08";
    }
    void genStudyNum()
    {
        QFETCH(QString, ruleDate);
        QFETCH(QString, ruleWS);
        QFETCH(QString, ruleLen);
        QFETCH(QString, wsCode);
        QFETCH(QDate, today);
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        setRule("snum_rule_date", ruleDate);
        setRule("snum_rule_ws", ruleWS);
        setRule("snum_rule_len", ruleLen);
        // The workstation code is read from the global controller, so it is set there for each
        // row.
        DMCTRL->WSCODE = wsCode;
        storeStudies(stored);
        QCOMPARE(sql().GenStudyNum(today), expected);
        // Asking again hands out the same number: nothing is reserved until a study holds it.
        QCOMPARE(sql().GenStudyNum(today), expected);
        // Only a non-numeric length writes this log line.
        if (ruleLen == QLatin1String("abc"))
            QVERIFY(m_db->log().contains(QStringLiteral("Study number length 'abc' is not a whole number")));
    }

    void numbersWithoutRuleRows()
    {
        // The rule rows stay deleted for the functions that run after this one. None of those
        // functions reads them.
        QVERIFY(sql().FDConn.execute(QStringLiteral("delete from sys_infor where sys_code like 'snum_rule_%'")));
        // With no rule rows, the date and workstation parts are off and the width is 4.
        QCOMPARE(sql().GenStudyNum(QDate(2025, 3, 5)), QStringLiteral("0001"));
    }

    void studyCount()
    {
        // The count includes deleted studies: two live studies plus one deleted study give 3.
        QCOMPARE(sql().StudyCount(), 0);
        storeStudies({QStringLiteral("1"), QStringLiteral("2")});
        storeStudies({QStringLiteral("3")}, 1);
        QCOMPARE(sql().StudyCount(), 3);
    }
};

QTEST_MAIN(TestStudyNum)
#include "tst_studynum.moc"
