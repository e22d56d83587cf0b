// The data rules of description templates and the diagnosis dictionary: codes, keyword
// searches, what the pickers write into a study, the composed diagnosis, two stations storing
// the same code, and the version script that brings the starting set to installed databases;
// on a real encrypted database.

#include "app/udmctrl.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "support/clinic.h"
#include "support/uitest.h"
#include "templates/templatetestdata.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace tpltest;
using platform::data::Dataset;

class TestTemplateData : public QObject
{
    Q_OBJECT
    TestLog m_log;

    // The study S1 of a new patient, loaded as the study window loads it.
    static void loadStudy(TDMSQL &sql, ClinicData &clinic)
    {
        // The study is created by ClinicData for this time; the tests read it back as 'S1'.
        const QString sid = clinic.study(QStringLiteral("2025-03-05 09:00:00"));
        QString num;
        // The patient number "P"+n is built from clinic.n.
        sql.InitStudyReport(num, sid, QStringLiteral("P") + QString::number(clinic.n));
        sql.LoadStudyDiag();
    }

private slots:
    // The next code is the highest of the part's codes plus one, kept to three digits: "009" gives
    // "010", "099" gives "100".
    void descCodes_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("next");
        QTest::newRow("first") << QStringList() << "001";
        QTest::newRow("second") << QStringList{"001"} << "002";
        QTest::newRow("after 009") << QStringList{"001", "009"} << "010";
        QTest::newRow("after 099") << QStringList{"099"} << "100";
    }
    // Codes run within the body part: another part's (here "500") and another type's do not count.
    void descCodes()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, next);
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        QVERIFY(addPart(sql, QStringLiteral("BP2"), kType, QStringLiteral("902")));
        for (const QString &c : codes)
            QVERIFY(addDesc(sql, QStringLiteral("BP1"), c, QStringLiteral("标题") + c));
        // Rows that must not count: BP2 holds "500", and BP1 holds "700" under kOtherType; both
        // are higher than any listed code.
        QVERIFY(addDesc(sql, QStringLiteral("BP2"), QStringLiteral("500"), QStringLiteral("别的")));
        QVERIFY(addDesc(sql, QStringLiteral("BP1"), QStringLiteral("700"), QStringLiteral("别的类型"), QString(), kOtherType));
        // Switch 0 puts the description dictionary in step with the current body part.
        sql.BodyPartScrollSW = 0;
        sql.LoadBodyParts(kType);
        QCOMPARE(sql.FDQryBodyParts.asString(QStringLiteral("id")), QStringLiteral("BP1"));
        Dataset &ds = sql.FDQryDescDic;
        QCOMPARE(ds.rowCount(), codes.size());
        QVERIFY(ds.append());
        QCOMPARE(ds.asString(QStringLiteral("code")), next);
        QCOMPARE(ds.asString(QStringLiteral("parts_id")), QStringLiteral("BP1"));
        QCOMPARE(ds.asString(QStringLiteral("modality")), kType);
        // A new row gets a generated id of 36 characters.
        QCOMPARE(ds.asString(QStringLiteral("id")).size(), 36);
        // The diagnosis mode follows the body part with the library instead.
        ds.cancel();
        QVERIFY(addDiag(sql, QStringLiteral("G1"), QStringLiteral("BP2"), QStringLiteral("077"), QStringLiteral("g"),
                        QStringLiteral("诊断")));
        // Switch 1 puts the diagnosis dictionary in step with the current body part instead;
        // moving to BP2 finds G1 with "077", so the next code is "078".
        sql.BodyPartScrollSW = 1;
        QVERIFY(sql.FDQryBodyParts.locate(QStringLiteral("id"), QStringLiteral("BP2")));
        QCOMPARE(sql.FDQryDiagDic.rowCount(), 1);
        QVERIFY(sql.FDQryDiagDic.append());
        QCOMPARE(sql.FDQryDiagDic.asString(QStringLiteral("code")), QStringLiteral("078"));
        sql.FDQryDiagDic.cancel();
    }

    void keywordSearch_data()
    {
        QTest::addColumn<bool>("words");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("keyType");
        QTest::addColumn<QStringList>("found");
        const QStringList all{"9001", "9002", "9003", "9004", "9005", "9006"};
        // Help codes by index are "a%b" "a_b" "axb" "o'k" "胃y" "ABc", stored as codes 9001 to
        // 9006; "%" finds only "a%b" and not "axb".
        QTest::newRow("percent") << false << "%" << 0 << QStringList{"9001"};
        QTest::newRow("underscore") << false << "_" << 0 << QStringList{"9002"};
        QTest::newRow("quote") << false << "'" << 0 << QStringList{"9004"};
        // No help code holds a backslash, so a literal match finds nothing.
        QTest::newRow("backslash") << false << "\\" << 0 << QStringList();
        QTest::newRow("chinese") << false << "胃" << 0 << QStringList{"9005"};
        QTest::newRow("any case") << false << "abc" << 0 << QStringList{"9006"};
        // keyType 1 matches codes; "00" is inside all six 900x codes, but 9007 belongs to a part
        // of kOtherType and stays out.
        QTest::newRow("middle of a code, this type only") << false << "00" << 1 << all;
        QTest::newRow("nothing typed") << false << "" << 0 << all;
        QTest::newRow("words: percent") << true << "%" << 0 << QStringList{"8001"};
        QTest::newRow("words: underscore") << true << "_" << 0 << QStringList{"8002"};
        // "'" finds only W4 "q'q", which is in class C2, so the search does not keep to one class.
        QTest::newRow("words: quote, any class") << true << "'" << 0 << QStringList{"8004"};
        QTest::newRow("words: code, every class") << true << "800" << 1 << QStringList{"8001", "8002", "8003", "8004"};
    }
    // A keyword is matched literally anywhere in the column: % _ ' and \ find only themselves.
    void keywordSearch()
    {
        QFETCH(bool, words);
        QFETCH(QString, keyword);
        QFETCH(int, keyType);
        QFETCH(QStringList, found);
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        // Emptying both tables first leaves only the rows added here to be found.
        QVERIFY(exec(sql, QStringLiteral("delete from diag_lib")) && exec(sql, QStringLiteral("delete from diag_word")));
        QVERIFY(addPart(sql, QStringLiteral("K1"), kType, QStringLiteral("901")));
        QVERIFY(addPart(sql, QStringLiteral("K2"), kType, QStringLiteral("902")));
        QVERIFY(addPart(sql, QStringLiteral("KX"), kOtherType, QStringLiteral("903")));
        const QStringList helps{"a%b", "a_b", "axb", "o'k", "胃y", "ABc"};
        for (int i = 0; i < helps.size(); ++i)
            QVERIFY(addDiag(sql, QStringLiteral("L%1").arg(i), i % 2 ? QStringLiteral("K2") : QStringLiteral("K1"),
                            QStringLiteral("900%1").arg(i + 1), helps[i], QStringLiteral("诊断") + helps[i]));
        QVERIFY(addDiag(sql, QStringLiteral("LX"), QStringLiteral("KX"), QStringLiteral("9007"), QStringLiteral("a%b'_"),
                        QStringLiteral("别的类型")));
        QVERIFY(addClass(sql, QStringLiteral("C1"), QStringLiteral("801")) && addClass(sql, QStringLiteral("C2"), QStringLiteral("802")));
        QVERIFY(addWord(sql, QStringLiteral("W1"), QStringLiteral("C1"), QStringLiteral("8001"), QStringLiteral("w%1"), QStringLiteral("词一")));
        QVERIFY(addWord(sql, QStringLiteral("W2"), QStringLiteral("C1"), QStringLiteral("8002"), QStringLiteral("w_1"), QStringLiteral("词二")));
        QVERIFY(addWord(sql, QStringLiteral("W3"), QStringLiteral("C2"), QStringLiteral("8003"), QStringLiteral("wx1"), QStringLiteral("词三")));
        QVERIFY(addWord(sql, QStringLiteral("W4"), QStringLiteral("C2"), QStringLiteral("8004"), QStringLiteral("q'q"), QStringLiteral("词四")));
        sql.LoadBodyParts(kType);
        const int n = words ? sql.QueryDiagComnDic(keyword, keyType) : sql.QueryDiagDic(keyword, keyType);
        Dataset &ds = words ? sql.FDQryDiagComnQuery : sql.FDQryDiagQuery;
        QStringList codes;
        for (int r = 0; r < ds.rowCount(); ++r)
            codes << ds.valueAt(r, ds.fieldIndex(words ? QStringLiteral("word_code") : QStringLiteral("diag_code"))).toString();
        QCOMPARE(codes, found);
        QCOMPARE(n, found.size());
        if (!words && !found.isEmpty()) {
            // The last digit of the code gives the index: "9005" gives i = 4, an even index, so
            // the row is L4 under part "部位901".
            const int i = found.first().right(1).toInt() - 1;
            QVERIFY(ds.first());
            QCOMPARE(ds.asString(QStringLiteral("body_name")), i % 2 ? QStringLiteral("部位902") : QStringLiteral("部位901"));
            QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("L%1").arg(i));
        }
    }

    // Replace off appends the template and a line break (no separator before it); replace on,
    // or an empty description, takes the template alone. Each insertion is one use.
    void insertTemplate()
    {
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        ClinicData clinic{sql};
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        QVERIFY(addDesc(sql, QStringLiteral("BP1"), QStringLiteral("001"), QStringLiteral("乙"), QStringLiteral("B")));
        loadStudy(sql, clinic);
        sql.BodyPartScrollSW = 0;
        // With the dictionary closed there is no current template.
        sql.FDQryDescDic.close();
        QVERIFY(!sql.InsertDescTemplate(false)); // no template: nothing changes
        // A refused insertion does not put the study into Edit.
        QCOMPARE(sql.FDQryStudy.state(), Dataset::Browse);
        sql.LoadBodyParts(kType);
        const QString desc = QStringLiteral("study_desc");
        struct Step {
            bool replace;
            QString before, after;
        } steps[] = {
            {false, QString(), QStringLiteral("B")},
            {false, QStringLiteral("A"), QStringLiteral("AB\r\n")},
            {false, QStringLiteral("AB\r\n"), QStringLiteral("AB\r\nB\r\n")},
            {true, QStringLiteral("AB\r\nB\r\n"), QStringLiteral("B")},
        };
        for (const Step &s : steps) {
            QVERIFY(sql.FDQryStudy.setValue(desc, s.before));
            QVERIFY(sql.InsertDescTemplate(s.replace));
            QCOMPARE(sql.FDQryStudy.asString(desc), s.after);
            QCOMPARE(sql.FDQryStudy.state(), Dataset::Edit);
        }
        // Four successful insertions each add one use; the refused one adds none.
        QCOMPARE(scalar(sql, QStringLiteral("select freq from desc_lib where parts_id='BP1'")).toInt(), 4);
        // Only the post writes the study row; until then the value lives in the dataset.
        QVERIFY(sql.FDQryStudy.post());
        QCOMPARE(scalar(sql, QStringLiteral("select study_desc from study_infor where id='S1'")).toString(),
                 QStringLiteral("B"));
    }

    // Entries are numbered 1, 2 ... and stored at once; common words continue the numbers after
    // the entries and the lines already there; a deleted entry leaves its gap.
    void studyDiagnoses()
    {
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        ClinicData clinic{sql};
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        QVERIFY(addDiag(sql, QStringLiteral("GA"), QStringLiteral("BP1"), QStringLiteral("001"), QStringLiteral("a"), QStringLiteral("A")));
        QVERIFY(addDiag(sql, QStringLiteral("GB"), QStringLiteral("BP1"), QStringLiteral("002"), QStringLiteral("b"), QStringLiteral("B")));
        QVERIFY(addClass(sql, QStringLiteral("C1"), QStringLiteral("801")));
        QVERIFY(addWord(sql, QStringLiteral("WD"), QStringLiteral("C1"), QStringLiteral("8001"), QStringLiteral("d"), QStringLiteral("D")));
        loadStudy(sql, clinic);
        QCOMPARE(sql.ComposeStudyDiag(), QString());
        // The second argument decides whether the use is counted: GA added with true ends with
        // freq 1, GB with false stays 0.
        QVERIFY(sql.AddStudyDiag(QStringLiteral("GA"), true));
        QVERIFY(sql.AddStudyDiag(QStringLiteral("GB"), false));
        // An empty id adds no entry and takes no number.
        QVERIFY(!sql.AddStudyDiag(QString(), true));
        QCOMPARE(scalar(sql, QStringLiteral("select group_concat(diag_num||':'||diag_id) from study_diag where study_id='S1'"))
                     .toString(),
                 QStringLiteral("1:GA,2:GB"));
        QCOMPARE(scalar(sql, QStringLiteral("select group_concat(freq) from (select freq from diag_lib where parts_id='BP1' "
                                            "order by code)")).toString(),
                 QStringLiteral("1,0"));
        QVERIFY(sql.AddStudyDiagWord(QStringLiteral("C")));
        QVERIFY(sql.AddStudyDiagWord(QStringLiteral("D"), QStringLiteral("WD")));
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag_comn")), QStringLiteral("3.C\r\n4.D"));
        QCOMPARE(scalar(sql, QStringLiteral("select freq from diag_word where id='WD'")).toInt(), 1);
        QCOMPARE(sql.ComposeStudyDiag(), QStringLiteral("1.A\r\n2.B\r\n3.C\r\n4.D"));
        // Trailing blanks and line breaks go, inner ones stay.
        QVERIFY(sql.FDQryStudy.setValue(QStringLiteral("study_diag_comn"), QStringLiteral("3.C \r\n\r\n 4.D \u3000\r\n\r\n")));
        QCOMPARE(sql.ComposeStudyDiag(), QStringLiteral("1.A\r\n2.B\r\n3.C \r\n\r\n 4.D"));
        QVERIFY(sql.FDQryStudyDiag.locate(QStringLiteral("diag_num"), 1));
        QVERIFY(sql.FDQryStudyDiag.remove());
        // Entry 1 was removed, yet GA gets 3, one past the highest left (2), not the freed 1.
        QVERIFY(sql.AddStudyDiag(QStringLiteral("GA"), false));
        QCOMPARE(scalar(sql, QStringLiteral("select group_concat(diag_num) from (select diag_num from study_diag "
                                            "where study_id='S1' order by diag_num)")).toString(),
                 QStringLiteral("2,3"));
        QVERIFY(sql.FDQryStudy.setValue(QStringLiteral("study_diag_comn"), QString()));
        // Lines follow diag_num, so the re-added A comes after B.
        QCOMPARE(sql.ComposeStudyDiag(), QStringLiteral("2.B\r\n3.A"));
    }

    // Two hundred entries compose in list order, one line each, without a final line break.
    void composeTwoHundred()
    {
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        ClinicData clinic{sql};
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        // All 400 inserts go into one commit; the quote in each content passes unchanged through
        // the bound values.
        QVERIFY(sql.FDConn.beginTransaction());
        for (int i = 1; i <= 200; ++i) {
            QVERIFY(addDiag(sql, QStringLiteral("G%1").arg(i), QStringLiteral("BP1"), QString::number(1000 + i),
                            QStringLiteral("h%1").arg(i), QStringLiteral("诊断'%1").arg(i)));
            QVERIFY(exec(sql, QStringLiteral("insert into study_diag (id,study_id,diag_id,diag_num) values (?,'S1',?,?)"),
                         {QStringLiteral("SD%1").arg(i), QStringLiteral("G%1").arg(i), i}));
        }
        QVERIFY(sql.FDConn.commit());
        loadStudy(sql, clinic);
        const QStringList lines = sql.ComposeStudyDiag().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 200);
        QCOMPARE(lines.first(), QStringLiteral("1.诊断'1"));
        QCOMPARE(lines.last(), QStringLiteral("200.诊断'200"));
        // The word number continues after the 200 entries, at 201.
        QVERIFY(sql.AddStudyDiagWord(QStringLiteral("词")));
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag_comn")), QStringLiteral("201.词"));
    }

    void memoLineCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one") << "3.C" << 1;
        // A final break opens no line: "3.C\r\n" is one line, and a lone "\r\n" is also one.
        QTest::newRow("final break opens no line") << "3.C\r\n" << 1;
        QTest::newRow("two") << "3.C\r\n4.D" << 2;
        // Bare "\n" breaks count like "\r\n".
        QTest::newRow("typed breaks") << "3.C\n4.D\n" << 2;
        // An empty line between two texts counts: "a", "", "b" makes 3.
        QTest::newRow("empty line between") << "a\r\n\r\nb" << 3;
        QTest::newRow("only a break") << "\r\n" << 1;
    }
    void memoLineCount()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QCOMPARE(TDMSQL::MemoLineCount(text), lines);
    }

    // Two stations store the same new code one after the other: the second is refused, shown
    // why, and keeps its row as typed.
    void secondStationRefused()
    {
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &first = db.sql();
        QVERIFY(addPart(first, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        QVERIFY(addClass(first, QStringLiteral("C1"), QStringLiteral("801")));
        QVERIFY(exec(first, QStringLiteral("delete from diag_word")));
        // A second module on the same configuration opens the same database, as a second station
        // does.
        TDMSQL second(first.Config());
        QVERIFY(second.ConnectDB());
        const TLang &lang = db.lang();
        // Both stations append before either posts, so each computes the same next code "001" for
        // its template and its word.
        for (TDMSQL *sql : {&first, &second}) {
            sql->BodyPartScrollSW = 0;
            sql->LoadBodyParts(kType);
            QVERIFY(sql->FDQryDescDic.append());
            sql->FDQryDescDic.setValue(QStringLiteral("title"), sql == &first ? QStringLiteral("一") : QStringLiteral("二"));
            sql->LoadDiagComnDicCls();
            QVERIFY(sql->FDQryDiagDicCls.locate(QStringLiteral("id"), QStringLiteral("C1")));
            QVERIFY(sql->FDQryDiagWord.append());
            sql->FDQryDiagWord.setValue(QStringLiteral("help_code"), sql == &first ? QStringLiteral("y") : QStringLiteral("e"));
        }
        QVERIFY(first.FDQryDescDic.post());
        QVERIFY(first.FDQryDiagWord.post());
        // The refused post shows the in-use message naming the code and leaves the typed row in
        // Insert, so the user can change it.
        QVERIFY(!second.FDQryDescDic.post());
        QCOMPARE(db.db.dialogs.messages().last(), TextInUse(lang, lang.Lbl_desccode, QStringLiteral("001")));
        QCOMPARE(second.FDQryDescDic.state(), Dataset::Insert);
        QVERIFY(!second.FDQryDiagWord.post());
        QCOMPARE(db.db.dialogs.messages().last(), TextInUse(lang, lang.Grd_datacode, QStringLiteral("001")));
        QCOMPARE(second.FDQryDiagWord.state(), Dataset::Insert);
        QCOMPARE(scalar(first, QStringLiteral("select group_concat(title) from desc_lib where parts_id='BP1'")).toString(),
                 QStringLiteral("一"));
        // diag_word was emptied before, so the single row is the first station's word.
        QCOMPARE(scalar(first, QStringLiteral("select count(*) from diag_word where class_id='C1'")).toInt(), 1);
    }

    // An installed database gets the starting set once; a row that would repeat a code, title
    // or help code the user already has is left out, and the user's rows stay as they are.
    void versionScriptOnce()
    {
        DbFixture db;
        QVERIFY(db.open());
        auto counts = [&db] {
            return scalar(*db.sql, QStringLiteral("select (select count(*) from desc_lib)||','||(select count(*) from diag_lib)"
                                                  "||','||(select count(*) from diag_class)||','||(select count(*) from diag_word)"))
                .toString();
        };
        const QString fresh = counts();
        QFile script(TestEnv::sourceDir() + QStringLiteral("/resources/db/version/003_templates.sql"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QStringList ids;
        // Each line that starts by inserting a row with a literal 36-character id gives its table
        // and that id; deleting them takes the script's rows out again.
        const QRegularExpression added(QStringLiteral("^INSERT INTO (\\w+) .* SELECT '([0-9A-F-]{36})'"));
        for (const QString &line : QString::fromUtf8(script.readAll()).split(u'\n')) {
            const auto m = added.match(line);
            if (!m.hasMatch())
                continue;
            QVERIFY(exec(*db.sql, QStringLiteral("delete from %1 where id=?").arg(m.captured(1)), {m.captured(2)}));
            ids << m.captured(2);
        }
        // Guards against a pattern that no longer matches the script, which would let the rest
        // pass with nothing removed.
        QVERIFY(ids.size() > 100);
        // As the station was before: the user has a diagnosis under a code and a template under
        // a title that the script also brings.
        const QString part102 = scalar(*db.sql, QStringLiteral("select id from body_parts where gen_code='102'")).toString();
        const QString part101 = scalar(*db.sql, QStringLiteral("select id from body_parts where gen_code='101'")).toString();
        QVERIFY(addDiag(*db.sql, QStringLiteral("MINE"), part102, QStringLiteral("1001"), QStringLiteral("wd"), QStringLiteral("我的")));
        QVERIFY(addDesc(*db.sql, part101, QStringLiteral("009"), QStringLiteral("脂肪肝"), QStringLiteral("我的描述")));
        // Without its record, migration 3 counts as pending and runs on the next start.
        QVERIFY(exec(*db.sql, QStringLiteral("delete from db_migrations where version=3")));
        QVERIFY(counts() != fresh);
        // The first pass applies the script; the second start must find it recorded and not run it
        // again.
        for (int pass = 0; pass < 2; ++pass) {
            db.sql.reset();
            db.sql = std::make_unique<TDMSQL>(DatabaseConfig(*db.ctrl));
            DMSQL = db.sql.get();
            QVERIFY(StartDatabase(*db.ctrl, *db.sql));
            // As many rows as a new station has: one template and one diagnosis of the script
            // gave way to the user's own.
            QCOMPARE(counts(), fresh);
        }
        // The log line is written once, by the first pass only.
        QCOMPARE(db.log().count(QStringLiteral("Apply pending migration 003: 003_templates.sql")), 1);
        QCOMPARE(scalar(*db.sql, QStringLiteral("select content from diag_lib where code='1001'")).toString(), QStringLiteral("我的"));
        QCOMPARE(scalar(*db.sql, QStringLiteral("select content from desc_lib where parts_id=? and title='脂肪肝'"), {part101})
                     .toString(),
                 QStringLiteral("我的描述"));
        // Each query counts groups that repeat a key; every one must be 0 after the script ran
        // next to the user's rows.
        for (const char *unique : {"select count(*) from (select code from diag_lib group by code having count(*)>1)",
                                   "select count(*) from (select help_code from diag_lib group by help_code having count(*)>1)",
                                   "select count(*) from (select code from diag_word group by code having count(*)>1)",
                                   "select count(*) from (select help_code from diag_word group by help_code having count(*)>1)",
                                   "select count(*) from (select 1 from desc_lib group by parts_id,title having count(*)>1)",
                                   "select count(*) from (select 1 from desc_lib group by parts_id,code having count(*)>1)"})
            QCOMPARE(scalar(*db.sql, QString::fromLatin1(unique)).toInt(), 0);
    }
};

QTEST_MAIN(TestTemplateData)
#include "tst_templatedata.moc"
