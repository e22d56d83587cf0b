// The dictionary data operations, the import file reader and the lookup lists, on a real
// encrypted database built from the shipped scripts.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/dicttestdata.h"
#include "dict/udicimport.h"
#include "dict/udictui.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QTreeWidget>
#include <QDir>
#include <QStringEncoder>
#include <QTest>

using namespace dicttest;
using platform::data::Dataset;

// Lets QTest::addColumn and QFETCH carry the status enum in data rows.
Q_DECLARE_METATYPE(TDicImportFile::Status)

class TestDictData : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    // The rows pin the splitter's rules: an unquoted field ends at a blank as well as at a comma,
    // so "01,Two Words,TW," gives five fields. A trailing comma yields a last empty field. Quotes
    // keep blanks and commas, and a doubled quote stands for one quote. A NUL stops reading
    // altogether.
    void splitFields_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("blank ends an unquoted field")
            << "01,Two Words,TW," << QStringList{"01", "Two", "Words", "TW", ""};
        QTest::newRow("quoted keeps blanks") << "01,\"Two Words\",TW," << QStringList{"01", "Two Words", "TW", ""};
        QTest::newRow("comma and doubled quote inside quotes")
            << "01,\"a,b\"\"c\",H,S" << QStringList{"01", "a,b\"c", "H", "S"};
        QTest::newRow("leading blanks skipped") << "  01 , x,y,z" << QStringList{"01", "x", "y", "z"};
        QTest::newRow("empty middle fields") << "01,,y," << QStringList{"01", "", "y", ""};
        QTest::newRow("Chinese") << "01,北京市,BJS,110000" << QStringList{"01", "北京市", "BJS", "110000"};
        QTest::newRow("unclosed quote takes the rest") << "01,\"ab,c" << QStringList{"01", "ab,c"};
        QTest::newRow("NUL ends the text") << QStringLiteral("01,a") + QChar(0) + QStringLiteral(",b,c")
                                           << QStringList{"01", "a"};
        // An empty line gives no fields at all, not one empty field; the reader's blank-line
        // refusal below relies on this.
        QTest::newRow("empty line") << "" << QStringList{};
    }
    void splitFields()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        // The splitter is a free function, so these rows need no database.
        QCOMPARE(SplitDelimitedText(line), fields);
    }

    // Each encoding, chosen by its byte order mark (without one: UTF-8 when the bytes are valid
    // UTF-8, GBK otherwise), reads the same rows.
    void importFileEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The first row mixes a quoted comma with doubled quotes, and the third has a blank in an
        // unquoted value that splits it. The lines end in CRLF, CRLF, then a lone LF, so both
        // endings are read.
        const QString text = QStringLiteral("01,\"北京, \"\"市\"\"\",BJS,\r\n02,天津,TJ,120000\r\n03,Two Words,TW,\n");
        QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE), gbk("GBK");
        QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFE") + QByteArray(le.encode(text));
        QTest::newRow("UTF-16BE") << QByteArray("\xFE\xFF") + QByteArray(be.encode(text));
        // No mark here: these bytes are not valid UTF-8, so the reader falls back to GBK.
        QTest::newRow("GBK") << QByteArray(gbk.encode(text));
        // Valid UTF-8 without a mark must not be taken as GBK.
        QTest::newRow("UTF-8 without its mark") << text.toUtf8();
    }
    void importFileEncodings()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("字典.csv"));
        // The file name itself is Chinese, so the path is opened with its Unicode name.
        QVERIFY(TestEnv::writeFile(path, bytes));
        const TDicImportFile f = ReadDicImportFile(path);
        QCOMPARE(f.status, TDicImportFile::Status::Ok);
        QCOMPARE(f.rows.size(), 3);
        // The empty fourth field stays as an empty string, so every row keeps four fields.
        QCOMPARE(f.rows[0], (QStringList{"01", "北京, \"市\"", "BJS", ""}));
        QCOMPARE(f.rows[1], (QStringList{"02", "天津", "TJ", "120000"}));
        QCOMPARE(f.rows[2], (QStringList{"03", "Two", "Words", "TW"})); // fifth field ignored
    }

    void importFileRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TDicImportFile::Status>("status");
        QTest::addColumn<int>("badLine");
        // An empty path and an absent file both give Missing, with badLine 0 because no line was
        // read.
        QTest::newRow("empty path") << "" << QByteArray() << TDicImportFile::Status::Missing << 0;
        QTest::newRow("missing") << "none.csv" << QByteArray() << TDicImportFile::Status::Missing << 0;
        // A directory exists but cannot be read as a file, so it gives Unreadable rather than
        // Missing.
        QTest::newRow("directory") << "dir" << QByteArray() << TDicImportFile::Status::Unreadable << 0;
        // "03,c,C" has only three fields. badLine counts from 1, so it is 3, and even the two good
        // lines before it are not returned.
        QTest::newRow("short third line") << "short.csv" << QByteArray("01,a,A,\n02,b,B,x\n03,c,C\n04,d,D,\n")
                                          << TDicImportFile::Status::ShortLine << 3;
        QTest::newRow("blank line inside") << "blank.csv" << QByteArray("01,a,A,\r\n\r\n02,b,B,\r\n")
                                           << TDicImportFile::Status::ShortLine << 2;
        // 37 shares no factor with 256, so i*37+11 runs through every byte value, NUL and control
        // bytes included. The reader refuses this as Unreadable instead of guessing an encoding.
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 37 + 11) % 256));
        QTest::newRow("binary") << "pic.bin" << binary << TDicImportFile::Status::Unreadable << 0;
        // 0xC3 must be followed by a continuation byte and "(" is not one. Once a UTF-8 mark is
        // present, the reader refuses the file instead of falling back to GBK.
        QTest::newRow("invalid UTF-8 after its mark") << "bad8.csv" << QByteArray("\xEF\xBB\xBF" "01,\xC3" "(,A,\n")
                                                      << TDicImportFile::Status::Unreadable << 0;
    }
    void importFileRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(TDicImportFile::Status, status);
        QFETCH(int, badLine);
        QTemporaryDir dir;
        QString path;
        // "dir" becomes a real directory at the path. An empty name leaves the path empty. A name
        // with no bytes is never written, so that file is missing.
        if (name == QLatin1String("dir")) {
            path = dir.filePath(name);
            QVERIFY(QDir().mkpath(path));
        } else if (!name.isEmpty()) {
            path = dir.filePath(name);
            if (!bytes.isEmpty())
                QVERIFY(TestEnv::writeFile(path, bytes));
        }
        const TDicImportFile f = ReadDicImportFile(path);
        QCOMPARE(f.status, status);
        QCOMPARE(f.badLine, badLine);
        // A refusal never returns the rows read before the bad line.
        QVERIFY(f.rows.isEmpty());
    }

    // A failure half-way through leaves the dictionary as it was, old items included.
    void importIsOneTransaction()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const QString type = addType(sql, QStringLiteral("TL1"), QStringLiteral("t_list"));
        addItem(sql, QStringLiteral("OLD1"), type, QVariant(), 1, QStringLiteral("01"), QStringLiteral("旧"));
        // The trigger aborts any insert whose data_code is 'bad', which makes the import fail at a
        // chosen row.
        QVERIFY(sql.FDConn.execute(QStringLiteral("create trigger refuse_bad before insert on dic_data "
                                                  "when new.data_code='bad' begin select raise(abort,'bad code'); end")));
        QList<QStringList> rows;
        for (int i = 0; i < 50; ++i)
            rows << QStringList{QString::number(i), QStringLiteral("值%1").arg(i), QStringLiteral("Z%1").arg(i), QString()};
        // The bad row goes in at index 30, so rows 0 to 29 are inserted before the failure.
        rows.insert(30, {QStringLiteral("bad"), QStringLiteral("x"), QStringLiteral("X"), QString()});
        int steps = 0;
        // The import puts rows at layer 1 with no parent; true clears the type's existing items
        // first. The progress callback runs once per inserted row, so it reaches 30 and not 31.
        const auto r = sql.ImportDicData({type, QString(), 1, false}, rows, true, [&steps](int) { ++steps; });
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains(QStringLiteral("bad code")));
        QCOMPARE(steps, 30);
        // OLD1 survives even though the import began by clearing, so the clear and the 30 inserts
        // were rolled back together.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where type_id=?"), {type}), 1);
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where id='OLD1'")), 1);
        // No transaction is left open, so later statements on the connection are not swallowed by
        // a dangling one.
        QVERIFY(!sql.FDConn.inTransaction());

        rows.removeAt(30);
        // The same import without the bad row succeeds. Its count of 50 (not 51) shows that the
        // clear removed OLD1.
        const auto ok = sql.ImportDicData({type, QString(), 1, false}, rows, true);
        QVERIFY(ok.ok);
        QCOMPARE(ok.rows, 50);
        // Each imported row becomes a root list item: no parent, the target's layer, a leaf, and
        // not a default.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where type_id=? and p_id is null and layer=1 "
                                           "and leaf=1 and is_default=0 and deleted=0"), {type}), 50);
        // An empty standard value is stored as nothing; a quoted value keeps its comma.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where type_id=? and st_value is null"), {type}), 50);
    }

    // Clearing before an import into a tree removes only the target node's own children.
    void importIntoTreeClearsOnlyTheNode()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const QString type = addType(sql, QStringLiteral("TT1"), QStringLiteral("t_tree"), 1);
        // Node A is added with leaf 0 because it has a child; B keeps the default leaf 1.
        addItem(sql, QStringLiteral("A"), type, type, 1, QStringLiteral("01"), QStringLiteral("甲"), 0, 0);
        addItem(sql, QStringLiteral("B"), type, type, 1, QStringLiteral("02"), QStringLiteral("乙"));
        addItem(sql, QStringLiteral("A1"), type, QStringLiteral("A"), 2, QStringLiteral("0101"), QStringLiteral("甲一"));
        addItem(sql, QStringLiteral("B1"), type, QStringLiteral("B"), 2, QStringLiteral("0201"), QStringLiteral("乙一"));
        // The target is node B at layer 2 with clearing. Only B1 goes; A1 under A and both roots
        // stay. The fourth field of the row becomes st_value.
        const auto r = sql.ImportDicData({type, QStringLiteral("B"), 2, true},
                                         {{QStringLiteral("0202"), QStringLiteral("乙二"), QStringLiteral("YE"), QStringLiteral("s")}},
                                         true);
        QVERIFY(r.ok);
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where id in ('A','B','A1')")), 3);
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where id='B1'")), 0);
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where p_id='B' and layer=2 and st_value='s'")), 1);
        // B was added as a leaf, and importing children under it sets leaf to 0.
        QCOMPARE(count(sql, QStringLiteral("select leaf from dic_data where id='B'")), 0);
    }

    void treeOfTwoLevels()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const QString type = addType(sql, QStringLiteral("TT2"), QStringLiteral("t_tree2"), 1);
        addItem(sql, QStringLiteral("A"), type, type, 1, QStringLiteral("01"), QStringLiteral("甲"), 0, 0);
        addItem(sql, QStringLiteral("A2"), type, QStringLiteral("A"), 2, QStringLiteral("0102"), QStringLiteral("甲二"));
        // A2 is added before A1 with a larger code, so the child order checked below comes from
        // the codes, not from insertion.
        addItem(sql, QStringLiteral("A1"), type, QStringLiteral("A"), 2, QStringLiteral("0101"), QStringLiteral("甲一"), 0, 0);
        addItem(sql, QStringLiteral("A11"), type, QStringLiteral("A1"), 3, QStringLiteral("010101"), QStringLiteral("深"));
        // C has an empty code, and its text is then its value alone, without the bracketed code.
        addItem(sql, QStringLiteral("C"), type, type, 1, QString(), QStringLiteral("无码"));
        // Returns the root nodes with their children, down to the second level only.
        const QList<TDMSQL::TDicNode> nodes = sql.LoadDicTree(type);
        QCOMPARE(nodes.size(), 2);
        QCOMPARE(nodes[0].text(), QStringLiteral("[01]甲"));
        QCOMPARE(nodes[1].text(), QStringLiteral("无码"));
        QCOMPARE(nodes[0].children.size(), 2);
        QCOMPARE(nodes[0].children[0].id, QStringLiteral("A1")); // ordered by code
        QVERIFY(nodes[0].children[0].children.isEmpty());       // the third level is not in the tree
        // ...but its items are reachable through their parent.
        sql.LoadDicDataList(true, QStringLiteral("A1"));
        QCOMPARE(sql.FDQryddlist.rowCount(), 1);
        QCOMPARE(sql.FDQryddlist.asString(QStringLiteral("data_value")), QStringLiteral("深"));
    }

    // The current type decides the item pane: a list by type, a tree by its first level.
    void typeScrollLoadsItems()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        sql.LoadDicType();
        // Moving to another row of FDQryddt reloads FDQryddlist. The sex list type shows its 4
        // items; admin_div is a tree and shows its 34 first-level items.
        QVERIFY(sql.FDQryddt.locate(QStringLiteral("dic_sys_name"), QStringLiteral("sex")));
        QCOMPARE(sql.FDQryddlist.rowCount(), 4);
        QVERIFY(sql.FDQryddt.locate(QStringLiteral("dic_sys_name"), QStringLiteral("admin_div")));
        QCOMPARE(sql.FDQryddlist.rowCount(), 34);
        QCOMPARE(sql.FDQryddlist.asInt(QStringLiteral("layer")), 1);
        // A stored item with a parent gets it; the parent stops being a leaf.
        const QString province = sql.FDQryddlist.asString(QStringLiteral("id"));
        sql.LoadDicDataList(true, province);
        const int cities = sql.FDQryddlist.rowCount();
        // append leaves FDQryddlist inserting. SaveDicData then stores the pending row with the
        // given id, type and parent; the query below checks that layer and leaf come from the next
        // two arguments.
        QVERIFY(sql.FDQryddlist.append());
        sql.FDQryddlist.setValue(QStringLiteral("data_code"), QStringLiteral("9999"));
        sql.FDQryddlist.setValue(QStringLiteral("data_value"), QStringLiteral("新市'\"区"));
        QVERIFY(sql.SaveDicData(QStringLiteral("NEWCITY"), kDivType, province, 2, 1, 0));
        sql.LoadDicDataList(true, province);
        QCOMPARE(sql.FDQryddlist.rowCount(), cities + 1);
        // The literal '新市''"区' matches the stored 新市'"区. The quote and double quote went in bound,
        // unchanged.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where id='NEWCITY' and layer=2 and leaf=1 "
                                           "and p_id=? and data_value='新市''\"区'"), {province}), 1);
        // A list item is stored without a parent.
        QVERIFY(sql.FDQryddt.locate(QStringLiteral("dic_sys_name"), QStringLiteral("sex")));
        QVERIFY(sql.FDQryddlist.append());
        sql.FDQryddlist.setValue(QStringLiteral("data_code"), QStringLiteral("7"));
        QVERIFY(sql.SaveDicData(QStringLiteral("NEWSEX"), kSexType, QString(), 1, 1, 0));
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where id='NEWSEX' and p_id is null")), 1);
        // The previous save ended the insert, and with no pending append SaveDicData returns
        // false.
        QVERIFY(!sql.SaveDicData(QStringLiteral("NOTINSERTING"), kSexType, QString(), 1, 1, 0));
    }

    void deletionTests()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        // The patient holds sex '2' and admin_div_2 'CITY', the visit holds dept D1, and the
        // series holds body part BP1. These are the references that block deletion.
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into patient_infor (id,name,sex,admin_div_2) values "
                                                  "('P1','张三','2','CITY')")));
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into visit_infor (id,patient_id,dept_id) values ('V1','P1','D1')")));
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into series_infor (id,study_id,parts_id) values ('S1','X','BP1')")));
        // key_type 1 (sex) is found by code; the tree is tested per level.
        QVERIFY(!sql.DeleteDicItemAllow(0, kSexType, 1, QStringLiteral("2")));
        QVERIFY(sql.DeleteDicItemAllow(0, kSexType, 1, QStringLiteral("1")));
        // Level 2 is checked against admin_div_2, where CITY is used, so it is refused. At level 3
        // no patient holds CITY, so it is allowed.
        QVERIFY(!sql.DeleteDicItemAllow(1, kDivType, 2, QStringLiteral("CITY")));
        QVERIFY(sql.DeleteDicItemAllow(1, kDivType, 3, QStringLiteral("CITY")));
        // DeleteDataAllow takes a key name and a value: D1 is used by visit V1, while D2 is used
        // nowhere.
        QVERIFY(!sql.DeleteDataAllow(QStringLiteral("dept_id"), QStringLiteral("D1")));
        QVERIFY(sql.DeleteDataAllow(QStringLiteral("dept_id"), QStringLiteral("D2")));
        QVERIFY(!sql.DeleteDataAllow(QStringLiteral("parts_id"), QStringLiteral("BP1")));
        QVERIFY(sql.DeleteDataAllow(QStringLiteral("parts_id"), QStringLiteral("BP2")));
        // For data_type the value is a dictionary type, allowed only when no item has that type.
        QVERIFY(!sql.DeleteDataAllow(QStringLiteral("data_type"), kSexType)); // it has items
        QVERIFY(sql.DeleteDataAllow(QStringLiteral("data_type"), QStringLiteral("EMPTY")));
        // A key with no known references is always allowed.
        QVERIFY(sql.DeleteDataAllow(QStringLiteral("no_such_key"), QStringLiteral("x")));
        // Values with quotes are compared, not spliced.
        QVERIFY(sql.DeleteDataAllow(QStringLiteral("dept_id"), QStringLiteral("D1' or '1'='1")));
        // A reference that cannot be checked keeps the row.
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into dic_related values ('dept_id',1,'no_table','x')")));
        // D2 was allowed above; the added dic_related row pointing at a missing table alone turns
        // the answer to refused.
        QVERIFY(!sql.DeleteDataAllow(QStringLiteral("dept_id"), QStringLiteral("D2")));
    }

    void bodyPartRules()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        Dataset &bp = sql.FDQryBodyParts;
        QStringList followed;
        // Slots 0 and 1 take the callbacks run when the current body part changes; the list
        // records which one ran, and for which row.
        sql.SetBodyPartFollower(0, [&] { followed << QStringLiteral("desc:") + bp.asString(QStringLiteral("name")); });
        sql.SetBodyPartFollower(1, [&] { followed << QStringLiteral("diag:") + bp.asString(QStringLiteral("name")); });
        // A fresh database has no body parts for this modality, so the dataset opens active but
        // empty.
        sql.LoadBodyParts(QStringLiteral("MOD-A"));
        QVERIFY(bp.isActive());
        QCOMPARE(bp.rowCount(), 0);
        // Codes are unique over every type: a type's first code follows the largest of all.
        const int largest = sql.FDConn.scalar(QStringLiteral("select max(cast(gen_code as integer)) from body_parts")).toInt();
        QVERIFY(largest > 1);
        // code(n) pads largest+n to three digits: with a largest of 12, code(1) is "013".
        const auto code = [largest](int n) { return QStringLiteral("%1").arg(largest + n, 3, 10, QLatin1Char('0')); };
        // Each post fills gen_code, the loaded modality and a 36-character id; the test sets only
        // the name.
        for (const char *name : {"胃", "肠"}) {
            QVERIFY(bp.append());
            bp.setValue(QStringLiteral("name"), QString::fromUtf8(name));
            QVERIFY(bp.post());
        }
        bp.first();
        QCOMPARE(bp.asString(QStringLiteral("gen_code")), code(1));
        QCOMPARE(bp.asString(QStringLiteral("modality")), QStringLiteral("MOD-A"));
        const QString id = bp.asString(QStringLiteral("id"));
        QCOMPARE(id.size(), 36);
        bp.last();
        QCOMPARE(bp.asString(QStringLiteral("gen_code")), code(2));
        // Another modality's first code is not one MOD-A holds; editing keeps id and modality.
        sql.BodyPartScrollSW = 1;
        // MOD-B's first new code is code(3), continuing after MOD-A's two. cancel then drops the
        // row, so nothing is stored.
        sql.LoadBodyParts(QStringLiteral("MOD-B"));
        QVERIFY(bp.append());
        QCOMPARE(bp.asString(QStringLiteral("gen_code")), code(3));
        bp.cancel();
        sql.BodyPartScrollSW = 0;
        // Editing and posting must keep the id and modality the row already has; the count below
        // checks both with the new name.
        sql.LoadBodyParts(QStringLiteral("MOD-A"));
        QVERIFY(bp.edit());
        bp.setValue(QStringLiteral("name"), QStringLiteral("胃部"));
        QVERIFY(bp.post());
        QCOMPARE(count(sql, QStringLiteral("select count(*) from body_parts where id=? and modality='MOD-A' and "
                                           "name='胃部'"), {id}),
                 1);
        // The mode decides what follows the current body part.
        followed.clear();
        sql.BodyPartScrollSW = 1;
        // In mode 1, loading MOD-A runs only follower 1, once, for the first row 胃部.
        sql.LoadBodyParts(QStringLiteral("MOD-A"));
        QCOMPARE(followed, QStringList{QStringLiteral("diag:胃部")});
        sql.BodyPartScrollSW = 0;
        // In mode 0, moving to the next row runs follower 0 for that row.
        QVERIFY(bp.next());
        QCOMPARE(followed.last(), QStringLiteral("desc:肠"));
        // Disabled body parts are not listed.
        QVERIFY(sql.FDConn.execute(QStringLiteral("update body_parts set stoped=1 where id=?"), {id}));
        // The disabled row is filtered out, so two rows become one.
        sql.LoadBodyParts(QStringLiteral("MOD-A"));
        QCOMPARE(bp.rowCount(), 1);
    }

    void departmentRules()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        // With req_dept emptied, LoadDeptList returns the row count, 0.
        QVERIFY(sql.FDConn.execute(QStringLiteral("delete from req_dept")));
        QCOMPARE(sql.LoadDeptList(), 0);
        Dataset &d = sql.FDQryDept;
        // Each post gets the next two-digit gen_code from an empty table ("01", then "02"),
        // disabled 0 and a 36-character id.
        for (const char *name : {"内科", "外科"}) {
            QVERIFY(d.append());
            d.setValue(QStringLiteral("name"), QString::fromUtf8(name));
            QVERIFY(d.post());
        }
        QCOMPARE(count(sql, QStringLiteral("select count(*) from req_dept where gen_code in ('01','02') and disabled=0 "
                                           "and length(id)=36")),
                 2);
        QCOMPARE(sql.LoadDeptList(), 2);
    }

    void listsAndDefaults()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TDMList lists(sql);
        // No default: stays empty. Two defaults: the first in list order wins.
        QVERIFY(sql.FDConn.execute(QStringLiteral("update dic_data set is_default=0 where type_id=?"), {kSexType}));
        lists.LoadSex();
        QCOMPARE(lists.FDQrySex.rowCount(), 4);
        QCOMPARE(lists.CbbDefaultItem.Sex, QString());
        QVERIFY(sql.FDConn.execute(QStringLiteral("update dic_data set is_default=1 where type_id=? and data_code in ('2','9')"),
                                   {kSexType}));
        lists.LoadSex();
        // find gives the first row whose is_default is 1. With codes '2' and '9' both marked, the
        // default is column 1 of that earlier row.
        const int first = lists.FDQrySex.find({QStringLiteral("is_default")}, {1});
        QCOMPARE(lists.CbbDefaultItem.Sex, lists.FDQrySex.valueAt(first, 1).toString());
        // Division 2 follows division 1; division 3 keeps its rows until division 2 changes.
        lists.LoadPatientCbb();
        // Division 1 lists the 34 first-level items of the division tree.
        QCOMPARE(lists.FDQryDiv1.rowCount(), 34);
        const QString prov = lists.FDQryDiv1.valueAt(0, 0).toString();
        lists.LoadAdminDiv2(prov);
        QVERIFY(lists.FDQryDiv2.rowCount() > 0);
        const QString city = lists.FDQryDiv2.valueAt(0, 0).toString();
        lists.LoadAdminDiv3(city);
        const int counties = lists.FDQryDiv3.rowCount();
        QVERIFY(counties > 0);
        // Switching to the second province refills division 2 but leaves division 3 with the
        // counties loaded for the first city.
        lists.LoadAdminDiv2(lists.FDQryDiv1.valueAt(1, 0).toString());
        QCOMPARE(lists.FDQryDiv3.rowCount(), counties);
        // A city marked default is remembered by its id.
        QVERIFY(sql.FDConn.execute(QStringLiteral("update dic_data set is_default=1 where id=?"), {city}));
        // Reloading division 2 for the first province picks up the default city as its id.
        lists.LoadAdminDiv2(prov);
        QCOMPARE(lists.CbbDefaultItem.Div2, city);
        // Disabled departments and body parts leave the lists.
        QVERIFY(sql.FDConn.execute(QStringLiteral("update req_dept set disabled=1 where gen_code='01'")));
        lists.LoadStudyReportCbb(QStringLiteral("WS1"));
        // Disabling the department with code '01' removes exactly one row from the list. Body
        // parts are counted with stoped=0 only.
        QCOMPARE(lists.FDQryDept.rowCount(), int(count(sql, QStringLiteral("select count(*) from req_dept")) - 1));
        QCOMPARE(lists.FDQryBodyParts.rowCount(),
                 int(count(sql, QStringLiteral("select count(*) from body_parts where stoped=0"))));
        QVERIFY(lists.FDQryPhys.isActive() && lists.FDQryPrintFmt.isActive());
        // The workstation type id selects body parts for that workstation type, and at least one
        // exists.
        lists.LoadBodyParts(QStringLiteral("F708652A-4DB0-4709-BF14-25F2B57E28A7"));
        QVERIFY(lists.FDQryBodyParts.rowCount() > 0);
        // A failing load leaves its list closed and empty and keeps the default.
        const QString sexDefault = lists.CbbDefaultItem.Sex;
        // With dic_type renamed, the sex query fails. The list is closed, the earlier default is
        // kept, and the failure is written to the log.
        QVERIFY(sql.FDConn.execute(QStringLiteral("alter table dic_type rename to dic_type_gone")));
        lists.LoadSex();
        QVERIFY(!lists.FDQrySex.isActive());
        QCOMPARE(lists.CbbDefaultItem.Sex, sexDefault);
        QVERIFY(db.log().contains(QStringLiteral("SQL execution failed: ")));
    }

    // Lookup boxes of a small form show the lists and stay bound when the lists reload.
    void listsFillLookupBoxes()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TDMList lists(sql);
        lists.LoadPatientCbb();
        lists.LoadPatientVisitCbb();
        Dataset patient(&sql.FDConn);
        patient.setSql(QStringLiteral("select * from patient_infor"));
        QVERIFY(patient.open());
        QVERIFY(patient.append());
        // Each box binds a patient column to a list, keyed on the given column and always showing
        // data_value.
        struct Box {
            const char *field;
            Dataset *list;
            const char *key;
        } boxes[] = {{"sex", &lists.FDQrySex, "data_code"},   {"nation", &lists.FDQryNation, "data_code"},
                     {"admin_div_1", &lists.FDQryDiv1, "id"}, {"occ_id", &lists.FDQryOcc, "data_code"},
                     {"contry_id", &lists.FDQryContry, "data_code"}};
        QWidget form;
        for (const Box &b : boxes) {
            auto *box = new platform::widgets::DBLookupCombo(&form);
            box->setDataField(&patient, QString::fromLatin1(b.field));
            box->setListSource(b.list, QString::fromLatin1(b.key), QStringLiteral("data_value"));
            QVERIFY(b.list->rowCount() > 0);
            QCOMPARE(box->count(), b.list->rowCount());
            // Row 1's key is picked. setKeyValue must write it into the patient's new row and show
            // that row's data_value.
            const QVariant key = b.list->valueAt(1, b.list->fieldIndex(QString::fromLatin1(b.key)));
            QVERIFY(box->setKeyValue(key));
            QCOMPARE(patient.value(QString::fromLatin1(b.field)).toString(), key.toString());
            QCOMPARE(box->currentText(), b.list->valueAt(1, b.list->fieldIndex(QStringLiteral("data_value"))).toString());
        }
        // A new sex entry shows in the bound box after the list reloads.
        auto *sexBox = form.findChildren<platform::widgets::DBLookupCombo *>().first();
        addItem(sql, QStringLiteral("SEXX"), kSexType, QVariant(), 1, QStringLiteral("8"), QStringLiteral("其他"));
        lists.LoadSex();
        // The four sex items plus the new one make 5, and the box was never rebound.
        QCOMPARE(sexBox->count(), 5);
        QVERIFY(sexBox->setKeyValue(QStringLiteral("8")));
        QCOMPARE(sexBox->currentText(), QStringLiteral("其他"));
    }

    void plainFillers()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TDMList lists(sql);
        // Default position, none marked, no default column, and no row at all.
        TPickItems sex = lists.FillFromSQL(
            QStringLiteral("select data_code,data_value,(data_code='2') d from dic_data where type_id='%1' order by data_code")
                .arg(kSexType),
            QStringLiteral("data_value"), QStringLiteral("data_code"), QStringLiteral("d"));
        QCOMPARE(sex.texts.size(), 4);
        QCOMPARE(sex.keys.value(sex.defaultIndex).toString(), QStringLiteral("2"));
        // A default column whose rows are all false gives -1, while with no default column the
        // first row counts as the default.
        QCOMPARE(lists.FillFromSQL(QStringLiteral("select 'a' n, 0 d"), QStringLiteral("n"), QString(), QStringLiteral("d"))
                     .defaultIndex,
                 -1);
        QCOMPARE(lists.FillFromSQL(QStringLiteral("select 'a' n"), QStringLiteral("n")).defaultIndex, 0);
        QComboBox box;
        box.addItem(QStringLiteral("kept"));
        const TPickItems none = lists.FillFromSQL(QStringLiteral("select 'a' n where 0"), QStringLiteral("n"));
        QCOMPARE(none.defaultIndex, -1);
        // An empty result leaves the combo box as it was, "kept" included.
        FillComboBox(&box, none);
        QCOMPARE(box.count(), 1);
        // Users, the workstation, the parameter list (reading statements only).
        FillComboBox(&box, lists.LoadOperateList());
        // Operators are appended after "kept", so the count is one more than the users.
        QCOMPARE(box.count(), 1 + int(count(sql, QStringLiteral("select count(*) from user_list"))));
        box.clear();
        // LoadWSList makes one item from the name, with the id as its data.
        FillComboBox(&box, TDMList::LoadWSList(QStringLiteral("一号工作站"), QStringLiteral("WS-1")));
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.currentData().toString(), QStringLiteral("WS-1"));
        QCOMPARE(lists.LoadQueryParam(QStringLiteral("select data_value name from dic_data where type_id='%1'").arg(kSexType))
                     .texts.size(),
                 4);
        const qlonglong users = count(sql, QStringLiteral("select count(*) from user_list"));
        // LoadQueryParam runs only reading statements. A delete returns no items and the user
        // count is unchanged.
        QVERIFY(lists.LoadQueryParam(QStringLiteral("delete from user_list")).texts.isEmpty());
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list")), users);
        // Grid pick lists are appended to.
        platform::widgets::DBGrid grid;
        grid.setDataset(&sql.FDQryBodyParts);
        // Loading a modality with no body parts still gives the grid an open dataset to set
        // columns on.
        sql.LoadBodyParts(QStringLiteral("X"));
        grid.setColumns({{QStringLiteral("gen_code")}, {QStringLiteral("sex")}});
        FillGridPickList(&grid, 1, lists.PKListSex());
        // Each fill appends, so the 4 sex items filled twice make 8.
        FillGridPickList(&grid, 1, lists.PKListSex());
        QCOMPARE(grid.pickList(QStringLiteral("sex")).texts.size(), 8);
        QCOMPARE(grid.pickList(QStringLiteral("sex")).textFor(QStringLiteral("1")), QStringLiteral("男"));
        // The body-part pick list counts every row, stopped ones included.
        QCOMPARE(lists.PKListBodyPart().texts.size(), int(count(sql, QStringLiteral("select count(*) from body_parts"))));
        QVERIFY(!lists.PKListLaterality().texts.isEmpty());
        QTreeWidget view;
        FillQueryListView(&view, lists.LoadQueryList());
        // One top-level item is added per query_list row.
        QCOMPARE(view.topLevelItemCount(), int(count(sql, QStringLiteral("select count(*) from query_list"))));
    }
};

QTEST_MAIN(TestDictData)
#include "tst_dictdata.moc"
