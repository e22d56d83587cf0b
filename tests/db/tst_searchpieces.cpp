// Searches for a text anywhere in a patient's name or a study number answer from the table of
// three-character pieces: the rows found must be exactly those of reading the whole column with
// LIKE, for every kind of key (Chinese, mixed case, digits, the wildcards, quotes, backslashes,
// characters beyond the first plane), after names and numbers change or rows go, on a database
// upgraded from before the pieces existed, and after a restore.

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "db/ulikepattern.h"
#include "db/utrigrams.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QtTest>

using platform::data::Dataset;

namespace {

// Workstation id that the constructor puts in db.ctrl->WSID and that every image takes as its
// machine_id, so the image searches see the images as this workstation's.
const QString kWs = QStringLiteral("WS-HERE");

// Entry i becomes patient P<i>. There are 19 entries, with both an empty and a null name, and
// wildcard, quote and backslash characters stored as plain text.
const QStringList kNames{
    QStringLiteral("张三丰"),         QStringLiteral("张三"),           QStringLiteral("O'Brien"),
    QStringLiteral("o'brien SMITH"),  QStringLiteral("ÄÖÜber"),         QStringLiteral("äöüber"),
    QStringLiteral("𠮷野家花子"),     QStringLiteral("王%五六七"),      QStringLiteral("李_四五六"),
    QStringLiteral("a\\bcd"),         QStringLiteral("ABC_DEF"),        QStringLiteral("abcxdef"),
    QStringLiteral("患者123456"),     QStringLiteral("患者1234567"),    QStringLiteral("aaaa"),
    QStringLiteral(""),               QStringLiteral("ab"),             QString(),
    QStringLiteral("Zhang San Feng 张三丰 the patient with a very long name that goes on and on"),
};
// Entry j becomes the number of study S<j>. With 19 numbers and 19 names, j mod 19 is j, so study
// S<j> belongs to patient P<j>. For example, S12 "1200" belongs to P12 "患者123456".
const QStringList kNumbers{
    QStringLiteral("2026121400001"), QStringLiteral("20261214-0001"), QStringLiteral("ab12_45"),
    QStringLiteral("12345"),         QStringLiteral("120"),           QStringLiteral("1"),
    QStringLiteral("X%Y_Z"),         QStringLiteral("XaYbZ"),         QStringLiteral("N0001"),
    QStringLiteral("n0001a"),        QStringLiteral("2026121400002"), QStringLiteral("张三丰01"),
    QStringLiteral("1200"),          QString(),                       QStringLiteral("0001000"),
    QStringLiteral("ab'cd"),         QStringLiteral("a\\bc"),         QStringLiteral("𠮷野家001"),
    QStringLiteral("0000"),
};
// Keys of three characters or more use the pieces; shorter ones, and those whose runs between
// wildcards are all shorter, read the column.
const QStringList kKeys{
    QStringLiteral("张三丰"),   QStringLiteral("三丰"),       QStringLiteral("张三"),    QStringLiteral("o'b"),
    QStringLiteral("O'B"),      QStringLiteral("BRIEN"),      QStringLiteral("rien s"),  QStringLiteral("ÄÖÜ"),
    QStringLiteral("äöü"),      QStringLiteral("Über"),       QStringLiteral("𠮷野家"),  QStringLiteral("野家花"),
    QStringLiteral("%"),        QStringLiteral("_"),          QStringLiteral("%五六"),   QStringLiteral("_四五"),
    QStringLiteral("王%五"),    QStringLiteral("李_四"),      QStringLiteral("a_c"),     QStringLiteral("abc%def"),
    QStringLiteral("abc_def"),  QStringLiteral("ABC_DEF"),    QStringLiteral("\\"),      QStringLiteral("a\\b"),
    QStringLiteral("\\bc"),     QStringLiteral("2026"),       QStringLiteral("0001"),    QStringLiteral("1214000"),
    QStringLiteral("12_45"),    QStringLiteral("123_5"),      QStringLiteral("120"),     QStringLiteral("1"),
    QStringLiteral("12"),       QStringLiteral("X%Y"),        QStringLiteral("x_y_z"),   QStringLiteral("n0001"),
    QStringLiteral("123456"),   QStringLiteral("aaa"),        QStringLiteral("aaaa"),    QStringLiteral("aaaaa"),
    QStringLiteral("'"),        QStringLiteral("b'c"),        QStringLiteral("very long name"),
    QStringLiteral("000"),      QStringLiteral("0000"),       QStringLiteral("  "),      QStringLiteral("无此人"),
};

// Patients P<i> with the names above; study S<j> with number j of the list, of patient j mod
// the names, each with a visit, a series and an image on this workstation.
struct PiecesDb : ListsDb {
    // Each insert runs only while ok is still true, so the first failure stops the setup and
    // leaves ok false for the test to check.
    PiecesDb()
    {
        // If the base setup failed, the constructor inserts nothing.
        if (!ok)
            return;
        db.ctrl->WSID = kWs;
        // Sex alternates between 1 and 2 through 1 + i % 2.
        for (int i = 0; ok && i < kNames.size(); ++i)
            ok = exec(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values (?,?,?,0)"),
                      {QStringLiteral("P%1").arg(i), kNames.at(i), QStringLiteral("%1").arg(1 + i % 2)});
        for (int j = 0; ok && j < kNumbers.size(); ++j)
            ok = addStudy(QStringLiteral("S%1").arg(j), QStringLiteral("P%1").arg(j % kNames.size()), kNumbers.at(j));
    }
    // Inserts a visit V<id>, the study, a series SE<id> and an image M<id> on kWs. The && chain
    // returns false at the first failed insert and keeps the rows already written. The number is a
    // QVariant so that a null can be passed.
    bool addStudy(const QString &id, const QString &patient, const QVariant &number)
    {
        return exec(QStringLiteral("insert into visit_infor (id,patient_id,age,c_age) values (?,?,40,40)"),
                    {QStringLiteral("V") + id, patient}) &&
               exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,deleted) "
                                   "values (?,?,?,?,'2026-12-14 09:00:00',0)"),
                    {id, patient, QStringLiteral("V") + id, number}) &&
               exec(QStringLiteral("insert into series_infor (id,study_id,series_num) values (?,?,'01')"),
                    {QStringLiteral("SE") + id, id}) &&
               exec(QStringLiteral("insert into media_infor (id,series_id,acqu_num,media_type,file_path,machine_id) "
                                   "values (?,?,'01','P','x.jpg',?)"),
                    {QStringLiteral("M") + id, QStringLiteral("SE") + id, kWs});
    }
    // Runs a statement with 1-based positional binds and collects the first column as text. The
    // list is sorted so that comparisons ignore row order, and duplicates are kept.
    QStringList ids(const QString &sqlText, const QVariantList &params)
    {
        QStringList out;
        auto st = sql().FDConn.prepare(sqlText);
        for (int i = 0; i < params.size(); ++i)
            st.bind(i + 1, params.at(i));
        while (st.step() == platform::data::Statement::Row)
            out << st.value(0).toString();
        out.sort();
        return out;
    }
};

// Sorted text values of one field over all rows of the dataset. An inactive dataset yields an
// empty list.
QStringList column(const Dataset &ds, const char *field)
{
    QStringList out;
    if (ds.isActive())
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.valueAt(r, ds.fieldIndex(QString::fromLatin1(field))).toString();
    out.sort();
    return out;
}

// Every search over every key against the plain LIKE over the whole column. The study and image
// searches take % and _ as wildcards; the patient search takes them literally.
void compareAll(PiecesDb &p, const char *when)
{
    // Counts the keys whose pattern gives at least one three-character piece.
    int throughPieces = 0;
    for (const QString &key : kKeys) {
        // The key wrapped for a match anywhere: "三丰" becomes "%三丰%".
        const QString anywhere = QLatin1Char('%') + key + QLatin1Char('%');
        const QString where = QStringLiteral("%1, key %2").arg(QLatin1String(when), key);
        // True when some run between wildcards is three characters or longer. "%12_45%" splits
        // into "12" and "45", gives no piece and so reads the column. "%1214000%" gives pieces.
        const bool pieces = !trigrams::piecesOf(trigrams::literalRuns(anywhere)).isEmpty();
        throughPieces += pieces ? 1 : 0;

        p.sql().SearchStudy(key, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
        QVERIFY2(p.sql().FDQryStudySearch.isActive(), qPrintable(where + QLatin1Char(' ') + p.sql().FDQryStudySearch.lastError()));
        // The generated SQL names the name piece table exactly when pieces exist, which proves the
        // path that was taken and not only the rows.
        QCOMPARE(p.sql().FDQryStudySearch.sql().contains(QLatin1String("patient_name_gram")), pieces);
        // Plain LIKE with no escape, so % and _ in the key act as wildcards. ifnull turns a null
        // study number into '' so that it lines up with the dataset's text.
        QVERIFY2(column(p.sql().FDQryStudySearch, "study_num") ==
                     p.ids(QStringLiteral("select ifnull(si.study_num,'') from study_infor si join patient_infor pi "
                                          "on pi.id=si.patient_id where pi.name like ?"),
                           {anywhere}),
                 qPrintable(where + QStringLiteral(": study search by name")));

        // Mode 0 searches the images by patient name.
        p.sql().SearchMedia(0, key);
        QVERIFY2(column(p.sql().FDQryMediaSearch, "id") ==
                     p.ids(QStringLiteral("select mi.id from media_infor mi join series_infor se on se.id=mi.series_id "
                                          "join study_infor si on si.id=se.study_id join patient_infor pi "
                                          "on pi.id=si.patient_id where pi.name like ?"),
                           {anywhere}),
                 qPrintable(where + QStringLiteral(": image search by name")));

        // Mode 1 searches by study number, through the study number piece table when the key has
        // pieces.
        p.sql().SearchMedia(1, key);
        QCOMPARE(p.sql().FDQryMediaSearch.sql().contains(QLatin1String("study_num_gram")), pieces);
        QVERIFY2(column(p.sql().FDQryMediaSearch, "id") ==
                     p.ids(QStringLiteral("select mi.id from media_infor mi join series_infor se on se.id=mi.series_id "
                                          "join study_infor si on si.id=se.study_id join patient_infor pi on pi.id=si.patient_id "
                                          "where si.study_num like ?"),
                           {anywhere}),
                 qPrintable(where + QStringLiteral(": image search by study number")));

        // The patient search takes the key literally, so the expected query escapes it with
        // containsPattern and a backslash. Key "%" matches only "王%五六七".
        p.sql().QueryPatient(key, {}, {}, {}, {});
        QVERIFY2(column(p.sql().FDQryPQuery, "id") ==
                     p.ids(QStringLiteral("select id from patient_infor where name like ? escape '\\'"),
                           {containsPattern(key)}),
                 qPrintable(where + QStringLiteral(": patient search")));
    }
    // Guards against the piece path never being used. More than 20 of the keys must go through it.
    QVERIFY(throughPieces > 20);
}

// The pieces and the counts of those that some row holds.
QStringList pieceRows(PiecesDb &p, const trigrams::Index &index)
{
    // index.grams names the piece table, and its count table adds "_count". Only counts above zero
    // are listed, so a piece whose rows all left, but whose count row remains at zero, matches a
    // build that never made it.
    const QString grams = QLatin1String(index.grams);
    return p.ids(QStringLiteral("select gram || '/' || rid from %1").arg(grams), {}) +
           p.ids(QStringLiteral("select gram || '#' || n from %1_count where n > 0").arg(grams), {});
}

} // namespace

class TestSearchPieces : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // Each row gives a pattern, an escape character (empty means none) and the pieces expected, in
    // order.
    void piecesOfPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("escape");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("digits") << "%12345%" << "" << QStringList{"123", "234", "345"};
        // Only ASCII letters are folded, so Ä keeps its case.
        QTest::newRow("case folded, ASCII only") << "%AbÄ%" << "" << QStringList{"abÄ"};
        // "aaaa" gives "aaa" twice, and it is listed once.
        QTest::newRow("repeated piece once") << "%aaaa%" << "" << QStringList{"aaa"};
        // The runs are "ab", "cd" and "efg", and only "efg" is three characters long.
        QTest::newRow("wildcards split runs") << "%ab_cd%efg%" << "" << QStringList{"efg"};
        // The escaped % and _ join their neighbours into one run, "a%b_c", which gives three
        // pieces.
        QTest::newRow("escaped wildcards are plain") << "%a\\%b\\_c%" << "\\" << QStringList{"a%b", "%b_", "b_c"};
        QTest::newRow("escaped backslash") << "%a\\\\b%" << "\\" << QStringList{"a\\b"};
        // The surrogate pair counts as one character, so four UTF-16 units give one piece.
        QTest::newRow("beyond the first plane") << "%𠮷野家%" << "" << QStringList{"𠮷野家"};
        QTest::newRow("too short") << "%ab%" << "" << QStringList{};
    }
    void piecesOfPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, escape);
        QFETCH(QStringList, pieces);
        // An empty escape column passes a null QChar, meaning no escape character.
        QCOMPARE(trigrams::piecesOf(trigrams::literalRuns(pattern, escape.isEmpty() ? QChar() : escape.at(0))), pieces);
    }

    void sameRowsAsReadingTheColumn()
    {
        PiecesDb p;
        QVERIFY(p.ok);
        compareAll(p, "as stored");
        // Stops after a failure as stored, so the changed state is not checked on top of it.
        if (QTest::currentTestFailed())
            return;

        // Renamed, renumbered, emptied, deleted, added.
        QVERIFY(p.exec(QStringLiteral("update patient_infor set name='Brienne 张三丰' where id='P1'")));
        // A null name must leave no pieces behind.
        QVERIFY(p.exec(QStringLiteral("update patient_infor set name=NULL where id='P0'")));
        // "ab" is too short for any piece, so P3's old pieces must all go.
        QVERIFY(p.exec(QStringLiteral("update patient_infor set name='ab' where id='P3'")));
        QVERIFY(p.exec(QStringLiteral("update study_infor set study_num='9999' where id='S3'")));
        QVERIFY(p.exec(QStringLiteral("update study_infor set study_num=NULL where id='S0'")));
        // Gives a number to every study whose number is null at this point, S0 among them after
        // the line before.
        QVERIFY(p.exec(QStringLiteral("update study_infor set study_num='1214000' where study_num is null")));
        // P2's study stays, but the joins in compareAll drop it from every expected list.
        QVERIFY(p.exec(QStringLiteral("delete from patient_infor where id='P2'")));
        QVERIFY(p.exec(QStringLiteral("delete from study_infor where id='S10'")));
        // The doubled quote stores a single quote, making a name with Chinese, a quote and Latin
        // letters together.
        QVERIFY(p.exec(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values ('PN','张三丰O''B',1,0)")));
        QVERIFY(p.addStudy(QStringLiteral("SN"), QStringLiteral("PN"), QStringLiteral("20261214-abc")));
        compareAll(p, "after changes");

        // The triggers left what a build from the rows makes, pieces and counts.
        for (const trigrams::Index *index : trigrams::all()) {
            const QStringList kept = pieceRows(p, *index);
            for (const QString &statement : trigrams::rebuildSql(*index))
                QVERIFY2(p.sql().FDConn.execute(statement), qPrintable(p.sql().FDConn.lastError()));
            QCOMPARE(pieceRows(p, *index), kept);
        }
    }

    // A database from before the pieces: the upgrade builds them for the rows it holds.
    void upgradeBuildsThePieces()
    {
        PiecesDb p;
        QVERIFY(p.ok);
        // Taken before the drop, this is what the upgrade must reproduce.
        QStringList expected[2];
        for (int i = 0; i < 2; ++i)
            expected[i] = pieceRows(p, *trigrams::all().at(size_t(i)));
        // Drops the three triggers of each piece table, then both piece tables and their count
        // tables.
        for (const char *name : {"study_num_gram", "patient_name_gram"})
            for (const char *what : {"insert", "delete", "update"})
                QVERIFY(p.exec(QStringLiteral("drop trigger %1_%2").arg(QLatin1String(name), QLatin1String(what))));
        for (const char *table : {"study_num_gram", "patient_name_gram", "study_num_gram_count", "patient_name_gram_count"})
            QVERIFY(p.exec(QStringLiteral("drop table ") + QLatin1String(table)));
        // Removing these migration records makes those scripts pending again for
        // ApplyPendingMigrations.
        QVERIFY(p.exec(QStringLiteral("delete from db_migrations where version >= 10")));
        // The upgrade tells how far it is, statement by statement, up to the whole script.
        QList<QPair<int, int>> steps;
        // The callback captures steps by reference. It is cleared right after the upgrade so that
        // no later migration calls into this local.
        p.sql().MigrationProgress = [&](int done, int total) { steps << qMakePair(done, total); };
        QVERIFY(p.sql().ApplyPendingMigrations());
        p.sql().MigrationProgress = nullptr;
        // Each script from 0 to its whole; every later script is pending too.
        QVERIFY(steps.size() > 10);
        QCOMPARE(steps.first().first, 0);
        QCOMPARE(steps.last().first, steps.last().second);
        // Progress never goes back, except where a new script starts at 0 right after the previous
        // one reached its total.
        for (int i = 1; i < steps.size(); ++i)
            QVERIFY(steps.at(i).first >= steps.at(i - 1).first ||
                    (steps.at(i).first == 0 && steps.at(i - 1).first == steps.at(i - 1).second));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(pieceRows(p, *trigrams::all().at(size_t(i))), expected[i]);
        compareAll(p, "upgraded");
        // The triggers are there again.
        QVERIFY(p.exec(QStringLiteral("update patient_infor set name='新名字甲乙' where id='P4'")));
        compareAll(p, "upgraded, then renamed");
    }

    // A restore empties and refills the tables with new rowids: the pieces follow.
    void restoreRebuildsThePieces()
    {
        PiecesDb p;
        QVERIFY(p.ok);
        // The backup group whose code is '01'.
        const QStringList groups{p.scalar(QStringLiteral("select id from backup_item where code='01'")).toString()};
        const QString file = p.db.env.root() + QStringLiteral("/pieces.bak");
        QVERIFY(p.sql().BackupDB(groups, file).ok);
        // Changed after the backup: the restore brings back the old names and numbers.
        QVERIFY(p.exec(QStringLiteral("delete from patient_infor where id in ('P0','P1')")));
        QVERIFY(p.exec(QStringLiteral("update study_infor set study_num='777777' where id='S1'")));
        QVERIFY(p.exec(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values ('PX','只在备份之后',1,0)")));
        const TDMSQL::TDBManResult r = p.sql().RecoveryDB(groups, file);
        QVERIFY2(r.ok, qPrintable(r.Message));
        // Three triggers for each of the two piece tables.
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from sqlite_master where type='trigger' and name like '%_gram_%'")).toInt(), 6);
        // "只在备" is a piece only of PX's name, and PX was added after the backup, so the rebuilt
        // index must not hold it.
        QCOMPARE(p.scalar(QStringLiteral("select count(*) from patient_name_gram where gram='只在备'")).toInt(), 0);
        compareAll(p, "restored");
        // A change after the restore checks that the triggers work on the rows with their new
        // rowids.
        QVERIFY(p.exec(QStringLiteral("update study_infor set study_num='555000555' where id='S2'")));
        compareAll(p, "restored, then renumbered");
    }
};

QTEST_MAIN(TestSearchPieces)
#include "tst_searchpieces.moc"
