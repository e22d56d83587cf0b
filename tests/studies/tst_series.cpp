// Series of a study: numbering, the rules run on creating and storing, the image list that follows
// the current series, and storing a new study's series; on a real encrypted database.

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QTest>

using platform::DialogService;
using platform::data::Dataset;

namespace {
// Tests the study series logic against a real database opened by DbFixture, driving it through the
// FDQrySeries, FDQryMedia and FDQryStudy datasets and the LoadSeries, LoadMedia, GetPartsName and
// SaveSeriesID calls. Test rows are written straight through SQL helpers, a study is made current
// with showStudy, and its series are loaded before each check. The fixture, its two body parts and
// its scripted dialog recorder are shared by all tests, while init clears every study-related
// table and flag so that each test starts empty. Dialogs are never shown; each is recorded in
// calls() so its icon, caption and text can be compared.
const QString SeriesTable = QStringLiteral("7E88EDDF-C88C-5799-B8A3-E8685F554E7E");
// The apostrophes in PartB and NameB carry a quote character through every query that passes a
// body-part id or name.
const QString PartA = QStringLiteral("BP-A"), PartB = QStringLiteral("BP'B");
const QString NameA = QStringLiteral("食管"), NameB = QStringLiteral("胃'窦");
} // namespace

class TestSeries : public QObject
{
    Q_OBJECT
    TestLog m_log;
    // Created once in initTestCase and kept for the whole run, so data that init does not delete,
    // such as body_parts, is shared by every test.
    std::unique_ptr<DbFixture> m_db;

    TDMSQL &sql() { return *m_db->sql; }
    Dataset &series() { return sql().FDQrySeries; }
    Dataset &media() { return sql().FDQryMedia; }
    bool exec(const QString &s, const QVariantList &p = {}) { return sql().FDConn.execute(s, p); }
    QVariant scalar(const QString &s, const QVariantList &p = {}) { return sql().FDConn.scalar(s, p); }

    // Writes the study row directly with SQL rather than through FDQryStudy; deleted=1 gives the
    // removed study that deletedStudyTakesNoSeries needs.
    QString storeStudy(int deleted = 0)
    {
        const QString id = TDMCTRL::GenGUID();
        exec(QStringLiteral("insert into study_infor (id, patient_id, study_num, study_date, deleted) "
                            "values (?,'P1',?,'2025-03-05 09:00:00',?)"),
             {id, id.left(8), deleted});
        return id;
    }
    // The study report window's current study.
    void showStudy(const QString &id)
    {
        sql().ExeFDQry(sql().FDQryStudy, QStringLiteral("select rowid,* from study_infor si where id=:id"),
                       {{QStringLiteral("id"), id}}, true);
        QCOMPARE(sql().FDQryStudy.rowCount(), 1);
    }
    // An empty part is stored as NULL, not as an empty string, so a "" entry in partsName means a
    // series with no body part.
    QString storeSeries(const QString &studyId, const QString &num, const QString &part = QString())
    {
        const QString id = TDMCTRL::GenGUID();
        exec(QStringLiteral("insert into series_infor (id, study_id, series_num, parts_id) values (?,?,?,?)"),
             {id, studyId, num, part.isEmpty() ? QVariant() : QVariant(part)});
        return id;
    }
    // seriesId is a QVariant so that a null value stores an image that belongs to no series, as in
    // storeAttachesImages.
    QString storeMedia(const QVariant &seriesId, const QString &acquNum)
    {
        const QString id = TDMCTRL::GenGUID();
        exec(QStringLiteral("insert into media_infor (id, series_id, media_type, acqu_num) values (?,?,'P',?)"),
             {id, seriesId, acquNum});
        return id;
    }
    // Reads one field from every row in the dataset's own row order, which is the order that
    // captureOrder and saveSeriesID compare.
    QStringList column(Dataset &ds, const QString &field)
    {
        QStringList values;
        const int c = ds.fieldIndex(field);
        for (int r = 0; r < ds.rowCount(); ++r)
            values << ds.valueAt(r, c).toString();
        return values;
    }
    QList<platform::ScriptedDialogService::Call> &calls() { return m_db->dialogs.calls; }

private slots:
    // The two body parts get codes 001 and 002 and are never deleted by init.
    void initTestCase()
    {
        m_db = std::make_unique<DbFixture>();
        QVERIFY(m_db->open());
        QVERIFY(exec(QStringLiteral("insert into body_parts (id, gen_code, name, stoped) values (?,'001',?,0),(?,'002',?,0)"),
                     {PartA, NameA, PartB, NameB}));
    }
    void init()
    {
        // Closing the datasets before the deletes means no test starts with rows left from an
        // earlier one.
        for (Dataset *ds : {static_cast<Dataset *>(&sql().FDQryStudy), &series(), &media(), static_cast<Dataset *>(&sql().FDQryStudyDiag)})
            ds->close();
        for (const char *table : {"study_infor", "series_infor", "media_infor", "study_diag"})
            QVERIFY(exec(QStringLiteral("delete from ") + QLatin1String(table)));
        // Clears every required flag for series fields; requiredField and saveSeriesIDRefused
        // switch parts_id back on themselves.
        QVERIFY(exec(QStringLiteral("update require_field set required=0 where table_id=?"), {SeriesTable}));
        sql().NotRefreshMedia = false;
        DMCTRL->UserID = QStringLiteral("U1");
        calls().clear();
    }

    // "01" for the first, then one more at the same width; a new series goes to the end of the
    // list whichever series is current.
    void numbering()
    {
        const QString s = storeStudy();
        // A series numbered 07 in another study must have no effect: the numbers expected below
        // still run from 01 to 10.
        storeSeries(QStringLiteral("other"), QStringLiteral("07"));
        showStudy(s);
        sql().LoadSeries(s);
        QCOMPARE(series().rowCount(), 0);
        QStringList expected;
        for (int i = 1; i <= 10; ++i) {
            // Moving to the second row before the fourth append shows that the new row still lands
            // at the end (row 3) and takes number 04, not one based on the current row.
            if (i == 4)
                QVERIFY(series().moveTo(1));
            QVERIFY2(series().append(), qPrintable(series().lastError()));
            QCOMPARE(series().currentRow(), i - 1);
            // arg(i, 2, 10, '0') gives "01" for i=1 and "10" for i=10, so the tenth series checks
            // that the count moves past 09 at the same two-digit width.
            QCOMPARE(series().asString(QStringLiteral("series_num")), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
            QCOMPARE(series().asString(QStringLiteral("study_id")), s);
            QCOMPARE(series().asString(QStringLiteral("p_phys_id")), QStringLiteral("U1"));
            QCOMPARE(series().asString(QStringLiteral("id")).size(), 36);
            QVERIFY(series().post());
        }
        QCOMPARE(scalar(QStringLiteral("select group_concat(series_num) from (select series_num from series_infor "
                                       "where study_id=? order by series_num)"),
                        {s})
                     .toString(),
                 QStringLiteral("01,02,03,04,05,06,07,08,09,10"));
        // Creating and storing ten series raises no dialog.
        QVERIFY(calls().isEmpty());
    }

    // A series created while no study has an id gets neither; storing the study gives it one.
    void noStudyNoNumber()
    {
        sql().LoadSeries(QString());
        QVERIFY(series().append());
        QVERIFY(series().isNull(QStringLiteral("study_id")));
        QVERIFY(series().isNull(QStringLiteral("series_num")));
        QCOMPARE(series().asString(QStringLiteral("p_phys_id")), QStringLiteral("U1"));
    }

    void deletedStudyTakesNoSeries()
    {
        const QString s = storeStudy(1);
        showStudy(s);
        sql().LoadSeries(s);
        // The refused append leaves no row and no edit state and raises exactly one information
        // dialog with the has-been-deleted text.
        QVERIFY(!series().append());
        QCOMPARE(series().rowCount(), 0);
        QCOMPARE(series().state(), Dataset::Browse);
        QCOMPARE(calls().size(), 1);
        QCOMPARE(calls().first().icon, DialogService::Icon::Information);
        QCOMPARE(calls().first().caption, DMCTRL->Lang.Win_msgbox_cap_info);
        QCOMPARE(calls().first().text, DMCTRL->Lang.Msg_studyrpt_has_del);
        // Restored, it takes one again.
        QVERIFY(sql().FDQryStudy.edit() && sql().FDQryStudy.setValue(QStringLiteral("deleted"), 0) &&
                sql().FDQryStudy.post());
        // After the current study row's deleted value is set back to 0, append succeeds and no
        // further dialog is recorded, so the check follows that field.
        QVERIFY(series().append());
        QCOMPARE(calls().size(), 1);
    }

    // A required field left empty: the message names it, nothing is written, the row stays.
    void requiredField()
    {
        QVERIFY(exec(QStringLiteral("update require_field set required=1 where table_id=? and field='parts_id'"),
                     {SeriesTable}));
        const QString s = storeStudy();
        showStudy(s);
        sql().LoadSeries(s);
        QVERIFY(series().append());
        // The failed post keeps the row in Insert so the missing value can still be entered; the
        // message text is Msg_studyseries_not_save with %s replaced by the body-part field's
        // label.
        QVERIFY(!series().post());
        QCOMPARE(series().state(), Dataset::Insert);
        QCOMPARE(scalar(QStringLiteral("select count(*) from series_infor")).toInt(), 0);
        QCOMPARE(calls().size(), 1);
        QCOMPARE(calls().first().icon, DialogService::Icon::Warning);
        QCOMPARE(calls().first().caption, DMCTRL->Lang.Win_msgbox_cap_info);
        QCOMPARE(calls().first().text, QString(DMCTRL->Lang.Msg_studyseries_not_save).replace(QStringLiteral("%s"),
                                                                                             QStringLiteral("检查部位")));
        QVERIFY(series().setValue(QStringLiteral("parts_id"), PartA));
        QVERIFY(series().post());
        QCOMPARE(scalar(QStringLiteral("select parts_id from series_infor")).toString(), PartA);
    }

    // Every store, of a new row or of a changed one, says who stored it and when.
    void storeStamps()
    {
        const QString s = storeStudy();
        const QString se = storeSeries(s, QStringLiteral("01"));
        // Setting an old date and an OLD operator means both stamps must change when only
        // series_desc is edited and stored.
        QVERIFY(exec(QStringLiteral("update series_infor set series_date='2000-01-01 00:00:00', operator='OLD'")));
        showStudy(s);
        sql().LoadSeries(s);
        DMCTRL->UserID = QStringLiteral("U2");
        QVERIFY(series().setValue(QStringLiteral("series_desc"), QStringLiteral("only the description")));
        QVERIFY(series().post());
        QCOMPARE(scalar(QStringLiteral("select operator from series_infor where id=?"), {se}).toString(), QStringLiteral("U2"));
        const QDateTime stored = QDateTime::fromString(
            scalar(QStringLiteral("select series_date from series_infor where id=?"), {se}).toString(),
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(stored.isValid());
        // The stored date may be today or yesterday.
        QVERIFY(stored.date() >= QDate::currentDate().addDays(-1));
    }

    // Images listed without a series are given the series that is stored.
    void storeAttachesImages()
    {
        const QString s = storeStudy();
        const QString se = storeSeries(s, QStringLiteral("01"));
        storeMedia(se, QStringLiteral("01"));
        // This image has no series in the database, but it belongs to no loaded list, so it must
        // stay unattached.
        const QString elsewhere = storeMedia(QVariant(), QStringLiteral("01"));
        showStudy(s);
        sql().LoadSeries(s);
        // Only the image of series 01 is listed; the one without a series is not.
        QCOMPARE(media().rowCount(), 1);
        // An image taken while no series was current.
        QVERIFY(media().append());
        // The appended image is posted with no series id, standing for a picture taken while no
        // series was current.
        const QString loose = TDMCTRL::GenGUID();
        QVERIFY(media().setValue(QStringLiteral("id"), loose) && media().setValue(QStringLiteral("acqu_num"), "02"));
        QVERIFY(media().post());
        QVERIFY(series().setValue(QStringLiteral("series_desc"), QStringLiteral("x")));
        // Storing the series gives the listed image se; the image outside the list keeps a NULL
        // series, and the media dataset is left in Browse.
        QVERIFY(series().post());
        QCOMPARE(scalar(QStringLiteral("select series_id from media_infor where id=?"), {loose}).toString(), se);
        QVERIFY(scalar(QStringLiteral("select series_id from media_infor where id=?"), {elsewhere}).isNull());
        QCOMPARE(media().state(), Dataset::Browse);
    }

    // The image list follows the current series unless told not to.
    void imagesFollowSeries()
    {
        const QString s = storeStudy();
        const QString se1 = storeSeries(s, QStringLiteral("01")), se2 = storeSeries(s, QStringLiteral("02"));
        for (const char *n : {"01", "02"})
            storeMedia(se1, QLatin1String(n));
        for (const char *n : {"01", "02", "03"})
            storeMedia(se2, QLatin1String(n));
        showStudy(s);
        sql().LoadSeries(s);
        // Loading selects series 01 and its two images; moving to 02 reloads the list with its
        // three.
        QCOMPARE(media().rowCount(), 2);
        QVERIFY(series().next());
        QCOMPARE(media().rowCount(), 3);
        // With NotRefreshMedia set, moving back to series 01 leaves the three images of 02 in
        // place.
        sql().NotRefreshMedia = true;
        QVERIFY(series().prior());
        QCOMPARE(media().rowCount(), 3);
        sql().NotRefreshMedia = false;
        // A study without series shows no images, not the last study's.
        const QString empty = storeStudy();
        showStudy(empty);
        sql().LoadSeries(empty);
        // The media dataset stays open with no rows, rather than closed or still holding the
        // earlier study's images.
        QVERIFY(media().isActive());
        QCOMPARE(media().rowCount(), 0);
    }

    void captureOrder_data()
    {
        QTest::addColumn<QStringList>("stored"); // acquisition numbers in the order the rows were written
        // The listed order is by numeric value: in "past 99" a plain text sort would put "100" and
        // "101" before "99".
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("two digits") << QStringList{"03", "01", "02"} << QStringList{"01", "02", "03"};
        QTest::newRow("past 99") << QStringList{"100", "99", "101", "09", "10"}
                                 << QStringList{"09", "10", "99", "100", "101"};
        QTest::newRow("past 999") << QStringList{"1000", "999", "100"} << QStringList{"100", "999", "1000"};
    }
    void captureOrder()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, listed);
        // The series belongs to a study id that has no row, which shows LoadMedia filters by
        // series alone; the "other" image must not be listed.
        const QString se = storeSeries(QStringLiteral("S"), QStringLiteral("01"));
        storeMedia(QStringLiteral("other"), QStringLiteral("05"));
        for (const QString &n : stored)
            storeMedia(se, n);
        sql().LoadMedia(se);
        QCOMPARE(column(media(), QStringLiteral("acqu_num")), listed);
        // One image by its id, the way the image browser opens the viewer.
        const QString quoted = QStringLiteral("M'1");
        QVERIFY(exec(QStringLiteral("insert into media_infor (id, series_id, acqu_num) values (?,?,'01')"), {quoted, se}));
        sql().LoadMediaFromID(quoted);
        QCOMPARE(column(media(), QStringLiteral("id")), QStringList{quoted});
    }

    void partsName_data()
    {
        QTest::addColumn<QStringList>("parts"); // body part of series 01, 02, ...; "" for none
        QTest::addColumn<QString>("expected");
        // A study with no series yields an empty string.
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("series order, not body-part order") << QStringList{PartB, PartA} << NameB + "," + NameA;
        // Series without a body part are skipped and leave no empty entries between commas.
        QTest::newRow("series without a body part left out") << QStringList{"", PartA, ""} << NameA;
        // A repeated body part is listed once for each series.
        QTest::newRow("one part twice") << QStringList{PartA, PartA} << NameA + "," + NameA;
    }
    void partsName()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        const QString s = storeStudy();
        // Written out of order: the summary follows the series numbers.
        for (int i = parts.size() - 1; i >= 0; --i)
            storeSeries(s, QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), parts.at(i));
        // Another study's series with PartB must not appear in this study's summary.
        storeSeries(storeStudy(), QStringLiteral("01"), PartB);
        QCOMPARE(sql().GetPartsName(s), expected);
    }

    // Saving a new study: its series get its id, the study its body-part summary, and the first
    // series becomes current with its images.
    void saveSeriesID()
    {
        const QString s = storeStudy();
        // The series are created while no study is loaded, so they get no study_id and no number;
        // the numbers are set by hand.
        sql().LoadSeries(QString());
        QVERIFY(series().append());
        QVERIFY(series().setValue(QStringLiteral("series_num"), "01") && series().setValue(QStringLiteral("parts_id"), PartB));
        const QString first = series().asString(QStringLiteral("id"));
        // The image is stored directly under the first series' id, which exists before that series
        // is written.
        storeMedia(first, QStringLiteral("01"));
        QVERIFY(series().append()); // stores the first on the way
        QVERIFY(series().setValue(QStringLiteral("series_num"), "02") && series().setValue(QStringLiteral("parts_id"), PartA));
        QCOMPARE(series().currentRow(), 1);
        showStudy(s);
        // SaveSeriesID gives both series the study's id, writes the summary in series order (NameB
        // then NameA), returns the study and series datasets to Browse, makes row 0 current with
        // its image, and leaves NotRefreshMedia false.
        QVERIFY(sql().SaveSeriesID());
        QCOMPARE(scalar(QStringLiteral("select count(*) from series_infor where study_id=?"), {s}).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("select parts from study_infor where id=?"), {s}).toString(), NameB + "," + NameA);
        QCOMPARE(sql().FDQryStudy.state(), Dataset::Browse);
        QCOMPARE(series().state(), Dataset::Browse);
        QCOMPARE(series().currentRow(), 0);
        QCOMPARE(column(media(), QStringLiteral("series_id")), QStringList{first});
        QVERIFY(!sql().NotRefreshMedia);
        // Saved again with the first series current, the images are still loaded.
        media().close();
        QVERIFY(sql().SaveSeriesID());
        QCOMPARE(column(media(), QStringLiteral("series_id")), QStringList{first});
    }

    // A series refused by its rule stops the save there: the study's summary is not written.
    void saveSeriesIDRefused()
    {
        QVERIFY(exec(QStringLiteral("update require_field set required=1 where table_id=? and field='parts_id'"),
                     {SeriesTable}));
        const QString s = storeStudy();
        showStudy(s);
        sql().LoadSeries(s);
        QVERIFY(series().append());
        QVERIFY(series().setValue(QStringLiteral("series_desc"), QStringLiteral("no body part")));
        // The refused save returns false, leaves the series in Insert with one dialog recorded,
        // writes no series row and no study summary, and still leaves NotRefreshMedia false.
        QVERIFY(!sql().SaveSeriesID());
        QVERIFY(!sql().NotRefreshMedia);
        QCOMPARE(series().state(), Dataset::Insert);
        QCOMPARE(calls().size(), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from series_infor")).toInt(), 0);
        QVERIFY(scalar(QStringLiteral("select parts from study_infor where id=?"), {s}).isNull());
    }
};

QTEST_MAIN(TestSeries)
#include "tst_series.moc"
