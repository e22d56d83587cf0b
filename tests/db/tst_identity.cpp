// Codes, repeat checks, required fields, default rows and the removal of an abandoned study's
// captures, on an encrypted database built from the shipped scripts and real files.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using platform::data::Dataset;

namespace {

// Test fixture: starts the application context, installs the database scripts, builds a TDMSQL
// from the context's configuration, publishes it through the global DMSQL and starts the database.
// The scripts are installed before the TDMSQL is built and started, so the tables the tests use
// already exist when StartDatabase runs.
struct Db {
    ContextFixture fx;
    std::unique_ptr<TDMSQL> sql;
    Db()
    {
        fx.start();
        fx.env.installDbScripts();
        sql = std::make_unique<TDMSQL>(DatabaseConfig(*fx.ctrl));
        // Published before StartDatabase, so any code that reaches the module through the global
        // DMSQL sees this instance.
        DMSQL = sql.get();
        StartDatabase(*fx.ctrl, *sql);
    }
    ~Db()
    {
        // Clears the global only while it still points at this instance, so it never resets a
        // pointer that a later fixture set.
        if (DMSQL == sql.get())
            DMSQL = nullptr;
    }
    // Returns the connection's success flag. Setup lines that ignore it only show a failed insert
    // through a later assertion.
    bool exec(const QString &s, const QVariantList &params = {}) { return sql->FDConn.execute(s, params); }
    QVariant scalar(const QString &s, const QVariantList &params = {}) { return sql->FDConn.scalar(s, params); }
    // Tests append relative paths to this folder with no separator of their own.
    QString img() const { return DMCTRL->LocalIMG; }

    // A media row with a real file under the image folder (when content is given).
    QString media(const QString &seriesId, const QString &filePath, const QByteArray &content = "jpeg bytes")
    {
        // acqu_num is the current row count plus one, zero-padded to at least two digits. For
        // example, with three media rows the new row gets "04", so ordering by acqu_num as text
        // follows the order of insertion while counts stay below 100.
        const QString id = TDMCTRL::GenGUID();
        exec(QStringLiteral("insert into media_infor (id, series_id, media_type, file_path, acqu_num) values (?,?,'P',?,?)"),
             {id, seriesId, filePath, QStringLiteral("%1").arg(scalar("select count(*) from media_infor").toInt() + 1, 2, 10, QLatin1Char('0'))});
        // A null QByteArray makes a row whose file does not exist. The default content is never
        // null, so by default a real file is written.
        if (!content.isNull()) {
            // Stored paths use backslashes. They are turned into forward slashes only to reach the
            // file on disk, and the row keeps the backslash form.
            const QString path = img() + QString(filePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Creates the subfolder first, because writing the file needs its parent to exist.
            QDir().mkpath(QFileInfo(path).absolutePath());
            TestEnv::writeFile(path, content);
        }
        return id;
    }
    QString series(const QString &studyId, const QString &num)
    {
        const QString id = TDMCTRL::GenGUID();
        exec(QStringLiteral("insert into series_infor (id, study_id, series_num) values (?,?,?)"), {id, studyId, num});
        return id;
    }
    void diag(const QString &studyId, int num)
    {
        // Each entry gets a fresh random diag_id. Only the study and the position matter to these
        // tests.
        exec(QStringLiteral("insert into study_diag (id, study_id, diag_num, diag_id) values (?,?,?,?)"),
             {TDMCTRL::GenGUID(), studyId, num, TDMCTRL::GenGUID()});
    }
    int count(const QString &table, const QString &where, const QVariantList &params = {})
    {
        // The table name and the condition are pasted into the SQL text, and only params are
        // bound. Callers pass fixed literals here.
        return scalar(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where ") + where, params).toInt();
    }
    // The study report window's sheet: its series, the first series' images, its diagnoses.
    void openStudy(const QString &studyId)
    {
        // Opens the series list by its study parameter and then the images of whichever series row
        // is current after opening. That row is the first one, "01" when series are numbered.
        sql->FDQrySeries.setParam(QStringLiteral("study_id"), studyId);
        // QVERIFY inside a helper returns only from the helper. A failure is recorded, but the
        // calling test goes on.
        QVERIFY2(sql->FDQrySeries.open(), qPrintable(sql->FDQrySeries.lastError()));
        sql->ExeFDQry(sql->FDQryMedia, QStringLiteral("select * from media_infor where series_id=:s order by acqu_num"),
                      {{QStringLiteral("s"), sql->FDQrySeries.asString(QStringLiteral("id"))}}, true);
        QVERIFY(sql->FDQryMedia.isActive());
        sql->ExeFDQry(sql->FDQryStudyDiag, QStringLiteral("select * from study_diag where study_id=:s"),
                      {{QStringLiteral("s"), studyId}}, true);
        QVERIFY(sql->FDQryStudyDiag.isActive());
    }
};

// A class id with a quote and non-ASCII letters. It only matches if values reach the database
// bound as data and not pasted into SQL text.
const QString QuotedClass = QStringLiteral("类'A");

} // namespace

class TestIdentity : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    void namedDatasets()
    {
        Db db;
        QVERIFY(db.sql->DBReady);
        // Every named dataset must run on the module's single connection, FDConn.
        for (Dataset *ds : {static_cast<Dataset *>(&db.sql->FDQrySeries), static_cast<Dataset *>(&db.sql->FDQryMedia),
                            static_cast<Dataset *>(&db.sql->FDQryStudyDiag), static_cast<Dataset *>(&db.sql->FDQryTable),
                            static_cast<Dataset *>(&db.sql->FDQryColumn)})
            QCOMPARE(ds->connection(), &db.sql->FDConn);
        QCOMPARE(db.sql->FDQrySeries.objectName(), QStringLiteral("FDQrySeries"));
        // The series list is an editable list of series_infor keyed by its study parameter.
        const QString s1 = db.series(QStringLiteral("S'1"), QStringLiteral("02"));
        db.series(QStringLiteral("S'1"), QStringLiteral("01"));
        db.series(QStringLiteral("other"), QStringLiteral("01"));
        db.sql->FDQrySeries.setParam(QStringLiteral("study_id"), QStringLiteral("S'1"));
        QVERIFY(db.sql->FDQrySeries.open());
        QCOMPARE(db.sql->FDQrySeries.rowCount(), 2);
        QCOMPARE(db.sql->FDQrySeries.asString(QStringLiteral("series_num")), QStringLiteral("01"));
        // A non-empty update table makes the list editable, and edits are written back to
        // series_infor.
        QCOMPARE(db.sql->FDQrySeries.updateTable(), QStringLiteral("series_infor"));
        QVERIFY(db.sql->FDQrySeries.locate(QStringLiteral("id"), s1));
    }

    // ---- next codes

    void incCode_data()
    {
        // Every code row is stored under QuotedClass. A study asking about another class sees none
        // of them.
        QTest::addColumn<QStringList>("codes"); // under the quoted class; "<null>" stores NULL
        QTest::addColumn<QString>("classId");   // the class asked about
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("error");
        const QString q = QuotedClass;
        // With no usable code the result starts at "01", and stored NULL codes are ignored the
        // same way.
        QTest::newRow("empty table") << QStringList{} << q << "01" << false;
        QTest::newRow("only null codes") << QStringList{"<null>"} << q << "01" << false;
        // The next number must fit the width of the greatest code. For example, 99 + 1 = 100 needs
        // three digits, where "99" has two, so the result is empty rather than a wider code.
        QTest::newRow("99 overflows") << QStringList{"01", "99"} << q << "" << false;
        // "0099" is the greatest code, and 99 + 1 = 100 is padded back to four digits, giving
        // "0100".
        QTest::newRow("0099 keeps width") << QStringList{"0099", "0042"} << q << "0100" << false;
        QTest::newRow("9 overflows") << QStringList{"9"} << q << "" << false;
        QTest::newRow("0009") << QStringList{"0009"} << q << "0010" << false;
        // The numeric tail decides the greatest code, not the order of insertion. For example,
        // A0012 beats A0010 and A0009, so the next code is A0013.
        QTest::newRow("A0012") << QStringList{"A0009", "A0012", "A0010"} << q << "A0013" << false;
        QTest::newRow("A1B2 digit in prefix") << QStringList{"A1B2"} << q << "A113" << false;
        // "099" has three digits, so 100 still fits and no overflow occurs.
        QTest::newRow("099") << QStringList{"099"} << q << "100" << false;
        QTest::newRow("5") << QStringList{"5"} << q << "6" << false;
        // A prefix holding a quote and non-ASCII letters is kept exactly as it stands, and only
        // its number is raised.
        QTest::newRow("Chinese prefix") << QStringList{"甲'07"} << q << "甲'08" << false;
        // Adding one to the largest 64-bit value gives an empty result, not a thrown error.
        QTest::newRow("largest 64-bit value") << QStringList{"9223372036854775807"} << q << "" << false;
        // A code with no digits, or with more digits than a 64-bit integer can hold, throws
        // EConvertError instead of returning.
        QTest::newRow("ABC has no number") << QStringList{"ABC"} << q << "" << true;
        QTest::newRow("too many digits") << QStringList{"123456789012345678901"} << q << "" << true;
        // The class text is bound as a value, so it matches no row: the stored "05" is not counted
        // and the answer is "01".
        QTest::newRow("condition value is not SQL") << QStringList{"05"} << "x' or '1'='1" << "01" << false;
    }

    void incCode()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, classId);
        QFETCH(QString, expected);
        QFETCH(bool, error);
        Db db;
        for (const QString &c : codes)
            QVERIFY(db.exec(QStringLiteral("insert into diag_word (id, class_id, code) values (?,?,?)"),
                            {TDMCTRL::GenGUID(), QuotedClass, c == QLatin1String("<null>") ? QVariant() : QVariant(c)}));
        // A larger code of another class must not count.
        QVERIFY(db.exec(QStringLiteral("insert into diag_word (id, class_id, code) values (?,?,'ZZ900')"),
                        {TDMCTRL::GenGUID(), QStringLiteral("other")}));
        const QString filter = QStringLiteral("class_id=:class_id");
        const QVariantMap params{{QStringLiteral("class_id"), classId}};
        // In the error rows the call must throw. QFAIL catches the case where it returns normally,
        // and the message must name both the problem and table.column.
        if (error) {
            try {
                db.sql->GetINCCode(QStringLiteral("diag_word"), QStringLiteral("code"), filter, params);
                QFAIL("no error");
            } catch (const TDMSQL::EConvertError &e) {
                const QString text = QString::fromUtf8(e.what());
                QVERIFY2(text.contains(QStringLiteral("not a valid integer value")), qPrintable(text));
                QVERIFY2(text.contains(QStringLiteral("diag_word.code")), qPrintable(text));
            }
            // Stops here so the result comparison below is not reached after an expected throw.
            return;
        }
        QCOMPARE(db.sql->GetINCCode(QStringLiteral("diag_word"), QStringLiteral("code"), filter, params), expected);
    }

    void incCodeWithoutCondition()
    {
        Db db;
        db.exec(QStringLiteral("delete from diag_class"));
        // With the table emptied and no condition given, the default first code is "01".
        QCOMPARE(db.sql->GetINCCode(QStringLiteral("diag_class"), QStringLiteral("code")), QStringLiteral("01"));
        db.exec(QStringLiteral("insert into diag_class (id, code) values ('a','001'),('b','002')"));
        // The greatest code "002" keeps its three-digit width, so the next code is "003".
        QCOMPARE(db.sql->GetINCCode(QStringLiteral("diag_class"), QStringLiteral("code")), QStringLiteral("003"));
        // An integer column: the diagnosis positions of a study.
        db.diag(QStringLiteral("st"), 1);
        db.diag(QStringLiteral("st"), 2);
        // The same call works on an integer column. Positions 1 and 2 give "3", since 3 still fits
        // in one digit.
        QCOMPARE(db.sql->GetINCCode(QStringLiteral("study_diag"), QStringLiteral("diag_num"), QStringLiteral("study_id=:s"),
                                    {{QStringLiteral("s"), QStringLiteral("st")}}),
                 QStringLiteral("3"));
        // A broken condition is logged and reads as no row.
        QCOMPARE(db.sql->GetINCCode(QStringLiteral("diag_class"), QStringLiteral("code"), QStringLiteral("no_such=1")),
                 QStringLiteral("01"));
        QVERIFY(db.fx.log().contains(QStringLiteral("SQL execution failed: ")));
    }

    void nextDiagNum_data()
    {
        QTest::addColumn<QVariantList>("nums"); // of the study S'1
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QVariantList{} << 1;
        QTest::newRow("first") << QVariantList{1} << 2;
        QTest::newRow("nine to ten") << QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9} << 10;
        QTest::newRow("ten to eleven") << QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 11;
        // The greatest position counts, not the last one stored. With 10 and 2 the next is 11.
        QTest::newRow("greatest, not last, after a deletion") << QVariantList{10, 2} << 11;
        // Positions stored as text are still compared as numbers. A text maximum of "9" would
        // wrongly give 10 instead of 11.
        QTest::newRow("numbers given as text") << QVariantList{"9", "10"} << 11;
        // A NULL position is ignored, so the study counts as having none.
        QTest::newRow("only a null position") << QVariantList{QVariant()} << 1;
    }
    void nextDiagNum()
    {
        QFETCH(QVariantList, nums);
        QFETCH(int, expected);
        Db db;
        const QString study = QStringLiteral("S'1");
        for (const QVariant &n : nums)
            QVERIFY(db.exec(QStringLiteral("insert into study_diag (id, study_id, diag_num) values (?,?,?)"),
                            {TDMCTRL::GenGUID(), study, n}));
        // Position 40 belongs to another study and must not raise S'1's next number.
        db.diag(QStringLiteral("other"), 40); // another study's entries do not count
        QCOMPARE(db.sql->NextDiagNum(study), expected);
        // A quoted study id is bound as a value and matches nothing, so the answer is the first
        // position, 1.
        QCOMPARE(db.sql->NextDiagNum(QStringLiteral("x' or '1'='1")), 1);
    }

    // ---- repeats

    void codeRepeat_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typeId");
        QTest::addColumn<bool>("repeat");
        // The stored rows are T1 with O'Brien and T'2 with 甲'01. With no filter, O'Brien is found
        // under any type.
        QTest::newRow("quote in code") << "O'Brien" << "" << "" << true;
        // With the filter, O'Brien under T'2 is not found, because it is stored only under T1.
        QTest::newRow("quote in code, other type") << "O'Brien" << "type_id=:type_id" << "T'2" << false;
        QTest::newRow("quote in code and type") << "甲'01" << "type_id=:type_id" << "T'2" << true;
        QTest::newRow("filter value is not SQL") << "甲'01" << "type_id=:type_id" << "x' or '1'='1" << false;
        QTest::newRow("code is not SQL") << "x' or '1'='1" << "" << "" << false;
        // The match is case-sensitive, so o'brien is not a repeat of O'Brien.
        QTest::newRow("case counts") << "o'brien" << "" << "" << false;
        // If the caller's filter were not kept apart, "data_code=? and type_id=? or type_id='T1'"
        // would match the T1 row and report a repeat. The false result shows the or stays inside
        // the filter.
        QTest::newRow("or stays inside the condition") << "新'99" << "type_id=:type_id or type_id='T1'" << "T'2" << false;
        QTest::newRow("new code") << "新'99" << "" << "" << false;
    }

    void codeRepeat()
    {
        QFETCH(QString, code);
        QFETCH(QString, filter);
        QFETCH(QString, typeId);
        QFETCH(bool, repeat);
        Db db;
        db.exec(QStringLiteral("insert into dic_data (id, type_id, data_code) values (?,?,?)"),
                {TDMCTRL::GenGUID(), QStringLiteral("T1"), QStringLiteral("O'Brien")});
        db.exec(QStringLiteral("insert into dic_data (id, type_id, data_code) values (?,?,?)"),
                {TDMCTRL::GenGUID(), QStringLiteral("T'2"), QStringLiteral("甲'01")});
        QVariantMap params;
        // The parameter is bound only when a filter names it. Rows with no filter pass an empty
        // map.
        if (!filter.isEmpty())
            params.insert(QStringLiteral("type_id"), typeId);
        QCOMPARE(db.sql->CheckCodeRepeat(QStringLiteral("dic_data"), QStringLiteral("data_code"), code, filter, params), repeat);
    }

    // ---- required fields

    void dataNull_data()
    {
        // The row being stored: name, sex, phone_numer (an invalid QVariant is NULL).
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("sex");
        QTest::addColumn<QVariant>("phone");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("label");
        const QVariant null;
        const QString t = QStringLiteral("patient_infor");
        QTest::newRow("all filled") << QVariant("张三") << QVariant("1") << QVariant("12") << t << "";
        QTest::newRow("first in sort order wins") << QVariant("") << QVariant("") << QVariant("") << t << "性'别";
        QTest::newRow("name empty") << QVariant("") << QVariant("1") << QVariant("12") << t << "姓名";
        QTest::newRow("name null") << null << QVariant("1") << QVariant("12") << t << "姓名";
        QTest::newRow("spaces count as filled") << QVariant("   ") << QVariant("1") << QVariant("12") << t << "";
        QTest::newRow("optional field empty") << QVariant("x") << QVariant("2") << QVariant("") << t << "";
        QTest::newRow("no configuration for the table") << null << null << null << "visit_infor" << "";
        QTest::newRow("table name is not SQL") << null << null << null << "x' or '1'='1" << "";
    }

    void dataNull()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, sex);
        QFETCH(QVariant, phone);
        QFETCH(QString, table);
        QFETCH(QString, label);
        Db db;
        // Both settings tables are emptied so only the four fields below decide the result.
        db.exec(QStringLiteral("delete from require_field"));
        db.exec(QStringLiteral("delete from require_table"));
        db.exec(QStringLiteral("insert into require_table (id, name, display, sort) values ('T','patient_infor','患者',1)"));
        // The required fields are name (sort 2), sex (sort 1) and no_such_column (sort 4). Phone
        // is optional at sort 3. Fields are checked in sort order, so sex is reported before name.
        db.exec(QStringLiteral("insert into require_field (id, table_id, field, name, required, sort) values "
                               "('F1','T','name','姓名',1,2),('F2','T','sex','性''别',1,1),"
                               "('F3','T','phone_numer','电话',0,3),('F4','T','no_such_column','无',1,4)"));
        // The appended row is never posted. CheckDataNull reads the pending values of the
        // dataset's current row.
        Dataset ds(&db.sql->FDConn);
        ds.setSql(QStringLiteral("select * from patient_infor"));
        QVERIFY(ds.open());
        QVERIFY(ds.append());
        ds.setValue(QStringLiteral("id"), TDMCTRL::GenGUID());
        ds.setValue(QStringLiteral("name"), name);
        ds.setValue(QStringLiteral("sex"), sex);
        ds.setValue(QStringLiteral("phone_numer"), phone);
        QCOMPARE(db.sql->CheckDataNull(ds, table), label);
        // The missing column is reached only when every real required field passed. It is logged
        // rather than reported as an empty field.
        if (label.isEmpty() && table == QLatin1String("patient_infor"))
            QVERIFY(db.fx.log().contains(QStringLiteral("Required field no_such_column is not a column of patient_infor")));
    }

    void dataNullWithShippedSettings()
    {
        // The seeded settings make a patient's name required.
        Db db;
        Dataset ds(&db.sql->FDConn);
        ds.setSql(QStringLiteral("select * from patient_infor"));
        QVERIFY(ds.open());
        QVERIFY(ds.append());
        // On a fresh row the seeded settings report the name field's label first.
        QCOMPARE(db.sql->CheckDataNull(ds, QStringLiteral("patient_infor")), QStringLiteral("姓名"));
        ds.setValue(QStringLiteral("name"), QStringLiteral("李四"));
        ds.setValue(QStringLiteral("sex"), QStringLiteral("1"));
        const QString next = db.sql->CheckDataNull(ds, QStringLiteral("patient_infor"));
        // After name and sex are filled, the check may stop at another seeded field or pass. The
        // test only requires that name is no longer the one reported.
        QVERIFY(next != QStringLiteral("姓名"));
    }

    void requireCtrlList()
    {
        Db db;
        db.exec(QStringLiteral("insert into require_table (id, name, sort) values ('T','t',99)"));
        db.exec(QStringLiteral("insert into require_field (id, table_id, field, name, required, sort) values "
                               "('F1','T','a','甲',1,2),('F2','T','b','乙''s',0,1)"));
        // A form name with a doubled quote is stored as frm'Test. The frmOther row must not appear
        // in the list for frm'Test.
        db.exec(QStringLiteral("insert into require_ctrl (field_id, form, control, ctrl_type) values "
                               "('F1','frm''Test','lblA','lbl'),('F1','frm''Test','edtA','edt'),"
                               "('F2','frm''Test','lblB','lbl'),('F2','frm''Test','cbbB','cbb'),"
                               "('F1','frmOther','lblX','lbl')"));
        const QList<TDMSQL::TRequireCtrl> list = db.sql->LoadRequireCtrlList(QStringLiteral("frm'Test"));
        QStringList got;
        for (const TDMSQL::TRequireCtrl &c : list)
            got << QStringLiteral("%1/%2/%3/%4").arg(c.ctrl_type, c.control, c.name).arg(c.required);
        QCOMPARE(got, (QStringList{"cbb/cbbB/乙's/0", "edt/edtA/甲/1", "lbl/lblB/乙's/0", "lbl/lblA/甲/1"}));
        // The list is read from FDQrytmpA, which stays open on its first row after the call.
        QCOMPARE(db.sql->FDQrytmpA.rowCount(), 4); // the rows stay open for the caller
        QCOMPARE(db.sql->FDQrytmpA.asString(QStringLiteral("control")), QStringLiteral("cbbB"));
        // A quoted form name is bound as a value and returns no controls.
        QVERIFY(db.sql->LoadRequireCtrlList(QStringLiteral("x' or '1'='1")).isEmpty());
        // The shipped settings mark the patient window's name label as required.
        bool nameLabel = false;
        for (const TDMSQL::TRequireCtrl &c : db.sql->LoadRequireCtrlList(QStringLiteral("frmPatientInfor")))
            nameLabel |= c.control == QLatin1String("tsLblName") && c.ctrl_type == QLatin1String("lbl") && c.required;
        QVERIFY(nameLabel);
    }

    void requireList()
    {
        Db db;
        db.sql->LoadRequireList();
        QVERIFY(db.sql->FDQryTable.isActive());
        // FDQryTable holds every row of require_table, and at least five rows are seeded by the
        // shipped scripts.
        QCOMPARE(db.sql->FDQryTable.rowCount(), db.scalar("select count(*) from require_table").toInt());
        QVERIFY(db.sql->FDQryTable.rowCount() >= 5);
        int last = -1;
        // first() and next() return false once past the last row, which ends the walk. Equal sort
        // values are allowed.
        for (bool more = db.sql->FDQryTable.first(); more; more = db.sql->FDQryTable.next()) {
            QVERIFY(db.sql->FDQryTable.asInt(QStringLiteral("sort")) >= last);
            last = db.sql->FDQryTable.asInt(QStringLiteral("sort"));
        }
    }

    // ---- default row

    void recordDefault_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("expected");
        // The rows the after-scroll rule saw during the walk. It fires only when the current row
        // actually changes.
        QTest::addColumn<QList<int>>("scrolled"); // the rows the after-scroll rule saw
        // One row at row 0: the walk never leaves row 0, so the rule never fires.
        QTest::newRow("one row") << QList<int>{0} << 0 << QList<int>{1} << QList<int>{};
        QTest::newRow("moves the mark") << QList<int>{1, 0, 0} << 2 << QList<int>{0, 0, 1} << QList<int>{0, 1, 2};
        // Every row is marked. The walk visits rows 0 to 3 and then returns to the current row 1,
        // giving 0,1,2,3,1. Only row 1 keeps its mark.
        QTest::newRow("several marked") << QList<int>{1, 1, 1, 1} << 1 << QList<int>{0, 1, 0, 0} << QList<int>{0, 1, 2, 3, 1};
        QTest::newRow("already the default") << QList<int>{0, 1} << 1 << QList<int>{0, 1} << QList<int>{0, 1};
    }

    void recordDefault()
    {
        QFETCH(QList<int>, flags);
        QFETCH(int, current);
        QFETCH(QList<int>, expected);
        QFETCH(QList<int>, scrolled);
        Db db;
        // The table is emptied first, so the flags below are the only rows.
        QVERIFY(db.exec(QStringLiteral("delete from print_fmt"))); // the shipped masters are not these rows
        for (int i = 0; i < flags.size(); ++i)
            db.exec(QStringLiteral("insert into print_fmt (id, code, name, is_default) values (?,?,?,?)"),
                    {TDMCTRL::GenGUID(), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("格式'%1").arg(i), flags[i]});
        Dataset ds(&db.sql->FDConn);
        ds.setSql(QStringLiteral("select * from print_fmt order by code"));
        QVERIFY(ds.open());
        QList<int> rows;
        ds.setAfterScroll([&](Dataset &d) { rows << d.currentRow(); });
        QSignalSpy moved(&ds, &Dataset::currentRowChanged);
        // Rows and signals from this setup move are cleared below, so only the ones
        // SetRecordDefault causes are checked.
        QVERIFY(ds.moveTo(current));
        rows.clear();
        moved.clear();
        QVERIFY(db.sql->SetRecordDefault(ds, QStringLiteral("is_default")));
        // The dataset ends on the row it started from, in Browse state, with no edit left pending.
        QCOMPARE(ds.currentRow(), current);
        QCOMPARE(ds.state(), Dataset::Browse);
        // the rule follows the walk; the views hear of it once, at its end
        QCOMPARE(rows, scrolled);
        // Exactly one currentRowChanged is expected in every row of data, even the one-row case
        // where the row never moved.
        QCOMPARE(moved.count(), 1);
        QList<int> stored;
        // Reads the flags back through another query, so the stored values are checked and not
        // just the dataset's cache.
        db.sql->ExeFDQry(db.sql->FDQrytmpB, QStringLiteral("select is_default from print_fmt order by code"), true);
        for (bool more = db.sql->FDQrytmpB.first(); more; more = db.sql->FDQrytmpB.next())
            stored << db.sql->FDQrytmpB.asInt(QStringLiteral("is_default"));
        QCOMPARE(stored, expected);
        // The dataset's own cached values must agree with what was stored.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(ds.valueAt(i, ds.fieldIndex(QStringLiteral("is_default"))).toInt(), expected[i]);
    }

    void recordDefaultRefused()
    {
        // The second row refuses its store after the first already lost its mark.
        Db db;
        QVERIFY(db.exec(QStringLiteral("delete from print_fmt"))); // the shipped masters are not these rows
        db.exec(QStringLiteral("insert into print_fmt (id, code, is_default) values ('a','01',1),('b','02',0),('c','03',0)"));
        Dataset ds(&db.sql->FDConn);
        ds.setSql(QStringLiteral("select * from print_fmt order by code"));
        QVERIFY(ds.open());
        // The current row is c, row 2. The walk clears a's mark and then reaches b, whose store
        // the rule refuses.
        QVERIFY(ds.last());
        ds.setBeforePost([](Dataset &d) { return d.asString(QStringLiteral("id")) != QLatin1String("b"); });
        // A refused store makes the call return false. It leaves Browse state and row 2 restored,
        // with no transaction left open.
        QVERIFY(!db.sql->SetRecordDefault(ds, QStringLiteral("is_default")));
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(ds.currentRow(), 2);
        QVERIFY(!db.sql->FDConn.inTransaction());
        // The stored default is kept, in the file and in the list.
        QCOMPARE(db.scalar("select group_concat(is_default) from (select is_default from print_fmt order by code)").toString(),
                 QStringLiteral("1,0,0"));
        QCOMPARE(ds.valueAt(0, ds.fieldIndex(QStringLiteral("is_default"))).toInt(), 1);
        Dataset empty(&db.sql->FDConn);
        // A dataset that was never opened has no rows, and the call returns false.
        QVERIFY(!db.sql->SetRecordDefault(empty, QStringLiteral("is_default")));
    }

    void upLevelLeaf()
    {
        Db db;
        db.exec(QStringLiteral("insert into dic_data (id, leaf) values ('P''1',1),('P2',1)"));
        // A quoted id is bound as a value and matches neither row, so both keep leaf=1.
        db.sql->UpdateUpLvLeaf(QStringLiteral("x' or '1'='1"));
        QCOMPARE(db.count("dic_data", "id in ('P''1','P2') and leaf=1"), 2);
        // Only P'1 is changed to leaf=0, and P2 is left as it was.
        db.sql->UpdateUpLvLeaf(QStringLiteral("P'1"));
        QCOMPARE(db.scalar("select leaf from dic_data where id='P''1'").toInt(), 0);
        QCOMPARE(db.scalar("select leaf from dic_data where id='P2'").toInt(), 1);
    }

    // ---- an abandoned study

    void tempRecordSavedSeries()
    {
        Db db;
        const QString study = QStringLiteral("ST'1");
        const QString s1 = db.series(study, QStringLiteral("01"));
        const QString s2 = db.series(study, QStringLiteral("02"));
        const QString s3 = db.series(study, QStringLiteral("03")); // no images
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            // The first two images belong to series 01 and the third to series 02. Lower-case
            // GUIDs keep the file names unique between runs.
            files << QStringLiteral("2024-05\\%1.jpg").arg(TDMCTRL::GenGUID().toLower());
            db.media(i < 2 ? s1 : s2, files.last());
        }
        files << QStringLiteral("2024-06\\图像'1.png");
        db.media(s2, files.last());
        // A row whose file is already gone must not stop the other rows and files from being
        // removed.
        db.media(s2, QStringLiteral("2024-06\\gone.jpg"), QByteArray()); // its file is already missing
        db.diag(study, 1);
        db.diag(study, 2);
        // Another study's rows and files stay.
        const QString keep = db.series(QStringLiteral("ST2"), QStringLiteral("01"));
        db.media(keep, QStringLiteral("2024-05\\keep.jpg"));
        db.diag(QStringLiteral("ST2"), 1);

        db.openStudy(study);
        QCOMPARE(db.sql->FDQrySeries.rowCount(), 3);
        // Only the first series' images are open, which are the two of series 01.
        QCOMPARE(db.sql->FDQryMedia.rowCount(), 2);
        // The module reloads the images on scrolling unless told not to; its rule is replaced by
        // one that counts the reloads it would make.
        int reloads = 0;
        // The existing rule is cleared before the counting rule is set in its place.
        db.sql->FDQrySeries.setAfterScroll(nullptr);
        db.sql->FDQrySeries.setAfterScroll([&](Dataset &) {
            // DelTempRecord walks the series list. It must hold NotRefreshMedia set during the
            // walk, so every scroll is skipped, and reset it afterwards.
            if (!db.sql->NotRefreshMedia)
                ++reloads;
        });
        // An unsaved edit is pending when DelTempRecord runs. The study is removed all the same.
        QVERIFY(db.sql->FDQrySeries.edit());
        db.sql->FDQrySeries.setValue(QStringLiteral("series_desc"), QStringLiteral("unsaved"));

        db.sql->DelTempRecord();

        QCOMPARE(reloads, 0);
        QVERIFY(!db.sql->NotRefreshMedia);
        QCOMPARE(db.count("series_infor", "study_id=?", {study}), 0);
        // Series 03 had no images, so its id is counted too and must not leave rows behind.
        QCOMPARE(db.count("media_infor", "series_id in (?,?,?)", {s1, s2, s3}), 0);
        QCOMPARE(db.count("study_diag", "study_id=?", {study}), 0);
        for (const QString &f : files)
            QVERIFY2(!QFile::exists(db.img() + QString(f).replace(QLatin1Char('\\'), QLatin1Char('/'))), qPrintable(f));
        // Only the files are deleted. The subfolder that held them remains.
        QVERIFY(QDir(db.img() + QStringLiteral("2024-05")).exists());
        // The open lists are emptied as well as the stored rows.
        QCOMPARE(db.sql->FDQrySeries.rowCount(), 0);
        QCOMPARE(db.sql->FDQryStudyDiag.rowCount(), 0);
        // The other study's series, image row, file and diagnosis must all survive.
        QCOMPARE(db.count("series_infor", "id=?", {keep}), 1);
        QCOMPARE(db.count("media_infor", "series_id=?", {keep}), 1);
        QCOMPARE(db.count("study_diag", "study_id='ST2'"), 1);
        QVERIFY(QFile::exists(db.img() + QStringLiteral("2024-05/keep.jpg")));
    }

    void tempRecordInsertingSeries()
    {
        Db db;
        const QString study = QStringLiteral("ST3");
        const QString saved = db.series(study, QStringLiteral("01"));
        db.media(saved, QStringLiteral("2024-05\\saved.jpg"));
        db.openStudy(study);
        // A new series is being created and has two images; a third is still being added.
        QVERIFY(db.sql->FDQrySeries.append());
        const QString fresh = TDMCTRL::GenGUID();
        db.sql->FDQrySeries.setValue(QStringLiteral("id"), fresh);
        db.sql->FDQrySeries.setValue(QStringLiteral("study_id"), study);
        db.media(fresh, QStringLiteral("2024-05\\new1.jpg"));
        db.media(fresh, QStringLiteral("2024-05\\new2.jpg"));
        db.sql->ExeFDQry(db.sql->FDQryMedia, QStringLiteral("select * from media_infor where series_id=:s order by acqu_num"),
                         {{QStringLiteral("s"), fresh}}, true);
        QCOMPARE(db.sql->FDQryMedia.rowCount(), 2);
        TestEnv::writeFile(db.img() + QStringLiteral("2024-05/new3.jpg"), "x");
        // The third image has a file on disk but no stored row. Only its pending row in FDQryMedia
        // points to it.
        QVERIFY(db.sql->FDQryMedia.append());
        db.sql->FDQryMedia.setValue(QStringLiteral("id"), TDMCTRL::GenGUID());
        db.sql->FDQryMedia.setValue(QStringLiteral("file_path"), QStringLiteral("2024-05\\new3.jpg"));

        db.sql->DelTempRecord();

        // The pending insert is cancelled, leaving the series list in Browse state.
        QCOMPARE(db.sql->FDQrySeries.state(), Dataset::Browse);
        QCOMPARE(db.count("series_infor", "id in (?,?)", {saved, fresh}), 0);
        // Media rows were stored only for the saved and the new series, so none may remain.
        QCOMPARE(db.scalar("select count(*) from media_infor").toInt(), 0);
        // All four files go, including new3.jpg, which was known only from the unposted image row.
        for (const char *f : {"saved.jpg", "new1.jpg", "new2.jpg", "new3.jpg"})
            QVERIFY2(!QFile::exists(db.img() + QStringLiteral("2024-05/") + QLatin1String(f)), f);
    }

    void tempRecordOutsideFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("parent folders") << "dotdot";
        QTest::newRow("parent folders after a month") << "month-dotdot";
        QTest::newRow("absolute path") << "absolute";
        QTest::newRow("drive letter") << "drive";
        QTest::newRow("link to a file outside") << "file-link";
        QTest::newRow("linked folder") << "folder-link";
    }

    void tempRecordOutsideFiles()
    {
        QFETCH(QString, kind);
        Db db;
        QTemporaryDir outside;
        const QString victim = outside.filePath(QStringLiteral("victim.txt"));
        QVERIFY(TestEnv::writeFile(victim, "keep me"));
        // The image folder sits two levels below the fixture root.
        const QString beside = QDir(db.img() + QStringLiteral("../..")).absoluteFilePath(QStringLiteral("x"));
        QVERIFY(TestEnv::writeFile(beside, "keep me too"));
        QString stored;
        QString guarded = victim;
        if (kind == QLatin1String("dotdot")) {
            // Starting from the image folder, ..\..\x resolves to beside.
            stored = QStringLiteral("..\\..\\x");
            guarded = beside;
        } else if (kind == QLatin1String("month-dotdot")) {
            // The subfolder's .. leads back to the image folder, and two more .. reach beside.
            stored = QStringLiteral("2024-05\\..\\..\\..\\x");
            guarded = beside;
        } else if (kind == QLatin1String("absolute")) {
            stored = victim;
        } else if (kind == QLatin1String("drive")) {
            // A path on another drive lies outside the image folder. Only the log line is checked
            // for it, along with the victim file.
            stored = QStringLiteral("C:\\Windows\\x.jpg");
        } else if (kind == QLatin1String("file-link")) {
            QDir().mkpath(db.img() + QStringLiteral("2024-05"));
            // The link lies inside the image folder, but the file it points to is outside.
            QVERIFY(QFile::link(victim, db.img() + QStringLiteral("2024-05/link.jpg")));
            stored = QStringLiteral("2024-05\\link.jpg");
        } else {
            // The subfolder itself is a link to the outside folder, so 2024-07\victim.txt reaches
            // the victim file.
            QVERIFY(QFile::link(outside.path(), db.img() + QStringLiteral("2024-07")));
            stored = QStringLiteral("2024-07\\victim.txt");
        }
        const QString study = QStringLiteral("ST4");
        const QString s = db.series(study, QStringLiteral("01"));
        // No content is written for the stored path, so the test itself never creates a file
        // outside the image folder.
        db.media(s, stored, QByteArray());
        // An ordinary image of the same series is still deleted, so a refused path does not stop
        // the rest.
        db.media(s, QStringLiteral("2024-05\\inside.jpg"));
        db.openStudy(study);

        db.sql->DelTempRecord();

        QVERIFY(QFile::exists(guarded));
        // Comparing seven bytes covers both guarded files, since "keep me too" also starts with
        // "keep me".
        QCOMPARE(TestEnv::readFile(guarded).left(7), QByteArray("keep me"));
        QVERIFY(QFile::exists(beside));
        QVERIFY(!QFile::exists(db.img() + QStringLiteral("2024-05/inside.jpg")));
        QCOMPARE(db.count("media_infor", "series_id=?", {s}), 0);
        QCOMPARE(db.count("series_infor", "study_id=?", {study}), 0);
        // The refused path is logged exactly as it was stored, before any resolution.
        QVERIFY(db.fx.log().contains(QStringLiteral("Media file outside the image folder, not deleted: ") + stored));
    }

    void tempRecordNothingOpen()
    {
        Db db;
        // Called with no series list open, it must run without error and leave NotRefreshMedia
        // clear.
        db.sql->DelTempRecord(); // a study with no list open: nothing to do, nothing breaks
        QVERIFY(!db.sql->NotRefreshMedia);
        db.openStudy(QStringLiteral("none"));
        // An open but empty study has nothing to remove, and the list stays empty.
        db.sql->DelTempRecord();
        QCOMPARE(db.sql->FDQrySeries.rowCount(), 0);
    }
};

// Creates the application object and runs each private slot as a test, feeding every name_data
// slot's rows to the slot of that name.
QTEST_MAIN(TestIdentity)
#include "tst_identity.moc"
