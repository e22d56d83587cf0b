// Datasets on a real encrypted file, against the cases the study windows depend on.

#include "platform/data/connection.h"
#include "platform/data/dataset.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using platform::data::Connection;
using platform::data::Dataset;

namespace {

// A key with both quote kinds. Every Db file is opened with it.
const QString Password = QStringLiteral("QarnelTest'\"1987");

// The known rows the tests rely on. P1 has a NULL memo, P2 an empty one and P3 'x'. Study S1 holds
// series SE1 to SE3; SE1 has media M1 and M2, SE2 has M3, and SE3 has none.
const char *const Schema[] = {
    "CREATE TABLE patient_infor (id TEXT PRIMARY KEY NOT NULL, name TEXT, sex TEXT, memo TEXT, deleted INTEGER DEFAULT 0)",
    "CREATE TABLE study_infor (id TEXT PRIMARY KEY NOT NULL, patient_id TEXT, study_num TEXT, parts TEXT, deleted INTEGER DEFAULT 0)",
    "CREATE TABLE series_infor (id TEXT PRIMARY KEY NOT NULL, study_id TEXT, series_num TEXT, parts_id TEXT, series_desc TEXT, series_date TEXT, operator TEXT)",
    "CREATE TABLE media_infor (id TEXT PRIMARY KEY NOT NULL, series_id TEXT, acqu_num TEXT, icon_image BLOB, print_selected INTEGER DEFAULT 0)",
    "INSERT INTO patient_infor (id, name, sex, memo) VALUES ('P1', '王芳', '2', NULL), ('P2', 'O''Brien', '1', ''), ('P3', 'Anna', '2', 'x')",
    "INSERT INTO study_infor (id, patient_id, study_num) VALUES ('S1', 'P1', '0001'), ('S2', 'P2', '0002')",
    "INSERT INTO series_infor (id, study_id, series_num, parts_id) VALUES ('SE1', 'S1', '01', 'B1'), ('SE2', 'S1', '02', 'B2'), ('SE3', 'S1', '03', 'B3')",
    "INSERT INTO media_infor (id, series_id, acqu_num) VALUES ('M1', 'SE1', '01'), ('M2', 'SE1', '02'), ('M3', 'SE2', '01')",
};

// Gives each test one encrypted database in its own temporary folder, filled from Schema. Any
// failure stops the whole run through qFatal.
class Db
{
public:
    Db()
    {
        // dir is declared before path and conn, and members are built in declaration order, so the
        // folder already exists here.
        path = dir.filePath(QStringLiteral("data.db"));
        if (!conn.open(path, Password))
            qFatal("cannot open: %s", qPrintable(conn.lastError()));
        // Each Schema entry is run as one statement on its own.
        for (const char *sql : Schema) {
            if (!conn.execute(QString::fromUtf8(sql)))
                qFatal("schema: %s", qPrintable(conn.lastError()));
        }
    }
    // Builds the SQL by joining text. For example, count("series_infor", "series_desc=?", {x})
    // runs SELECT count(*) FROM series_infor WHERE series_desc=? with x bound. Only params are
    // bound; table and where go in as text.
    int count(const QString &table, const QString &where = QString(), const QVariantList &params = {})
    {
        return conn.scalar(QStringLiteral("SELECT count(*) FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where), params).toInt();
    }
    // Runs any query that returns one value; the tests use it to read back what the dataset
    // stored.
    QVariant get(const QString &sql, const QVariantList &params = {}) { return conn.scalar(sql, params); }

    // Declared first, so it is destroyed last: the connection closes before the temporary folder
    // and its file are removed.
    QTemporaryDir dir;
    QString path;
    Connection conn;
};

// Reads one field of every visible row by index through valueAt, instead of moving the current row
// with the navigation methods whose rules the tests count.
QStringList column(Dataset &ds, const QString &field)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.valueAt(r, ds.fieldIndex(field)).toString();
    return out;
}

} // namespace

// Each slot builds its own Db and Dataset, so no test depends on what another one stored.
class TestDataset : public QObject
{
    Q_OBJECT

private slots:
    void opensAndWalksRows()
    {
        Db db;
        Dataset ds(&db.conn);
        // Line breaks inside the SQL do not stop the dataset from finding its table.
        ds.setSql(QStringLiteral("SELECT *\nFROM patient_infor\nORDER BY id"));
        QCOMPARE(ds.state(), Dataset::Inactive);
        QVERIFY2(ds.open(), qPrintable(ds.lastError()));
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(ds.rowCount(), 3);
        // Field names match regardless of case, and an unknown name gives -1.
        QCOMPARE(ds.fieldIndex(QStringLiteral("NAME")), 1);
        QCOMPARE(ds.fieldIndex(QStringLiteral("nope")), -1);
        QCOMPARE(ds.updateTable(), QStringLiteral("patient_infor"));
        QCOMPARE(ds.currentRow(), 0);
        // bof() is true on the first row right after opening.
        QVERIFY(ds.bof());
        QCOMPARE(ds.asString(QStringLiteral("Name")), QStringLiteral("王芳"));
        QCOMPARE(ds.asInt(QStringLiteral("sex")), 2);

        QStringList ids;
        // eof() turns true only when next() finds no further row, or after last(). It is not true
        // merely because the final row is current, which is why this loop still reads P3.
        for (ds.first(); !ds.eof(); ds.next())
            ids << ds.asString(QStringLiteral("id"));
        QCOMPARE(ids, (QStringList{"P1", "P2", "P3"}));
        // The failed next() leaves the last row current.
        QCOMPARE(ds.currentRow(), 2);
        QVERIFY(!ds.next());
        QVERIFY(ds.prior());
        QCOMPARE(ds.currentRow(), 1);
        QVERIFY(ds.first());
        // prior() on the first row fails and sets bof() again.
        QVERIFY(!ds.prior());
        QVERIFY(ds.bof());
        // last() sets eof() at once, unlike walking to the last row with next().
        QVERIFY(ds.last());
        QVERIFY(ds.eof());
        QVERIFY(ds.moveTo(1));
        // An index past the end is refused, and the current row stays 1.
        QVERIFY(!ds.moveTo(7));
        QCOMPARE(ds.currentRow(), 1);

        // Closing empties the rows and returns to Inactive; moves fail after that.
        ds.close();
        QCOMPARE(ds.state(), Dataset::Inactive);
        QCOMPARE(ds.rowCount(), 0);
        QVERIFY(!ds.next());
    }

    void paramsExecuteAndErrors()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("SELECT * FROM series_infor WHERE study_id=:study_id ORDER BY series_num"));
        // Parameter names match regardless of case and with or without the colon. STUDY_ID,
        // :study_id and study_id all set the one parameter, as params().size() of 1 confirms.
        ds.setParam(QStringLiteral("STUDY_ID"), QStringLiteral("S1"));
        QVERIFY(ds.open());
        QCOMPARE(ds.rowCount(), 3);
        // The value is bound, so text shaped like a condition only matches a study with exactly
        // that id, and there is none.
        ds.setParam(QStringLiteral(":study_id"), QStringLiteral("S1' OR '1'='1"));
        QVERIFY(ds.open());
        QCOMPARE(ds.rowCount(), 0);
        QCOMPARE(ds.params().size(), 1);
        // A null parameter makes the condition study_id = NULL, which matches no row.
        ds.setParam(QStringLiteral("study_id"), QVariant()); // empty id: no series
        QVERIFY(ds.open());
        QCOMPARE(ds.rowCount(), 0);
        // With no rows there is no current row (-1), and bof() and eof() are both true.
        QCOMPARE(ds.currentRow(), -1);
        QVERIFY(ds.bof() && ds.eof());

        // Setting new SQL closes the dataset, so it is no longer active.
        ds.setSql(QStringLiteral("UPDATE series_infor SET series_desc=:d WHERE study_id=:study_id"));
        QVERIFY(!ds.isActive());
        ds.setParam(QStringLiteral("d"), QStringLiteral("左侧 'L'"));
        ds.setParam(QStringLiteral("study_id"), QStringLiteral("S1"));
        // open() only runs queries. Statements that return no rows go through execute(), as the
        // error text says.
        QVERIFY(!ds.open()); // not a query
        QVERIFY(ds.lastError().contains(QStringLiteral("execute")));
        QVERIFY2(ds.execute(), qPrintable(ds.lastError()));
        // All three series of S1 were updated.
        QCOMPARE(ds.rowsAffected(), 3);
        QCOMPARE(db.count(QStringLiteral("series_infor"), QStringLiteral("series_desc=?"), {QStringLiteral("左侧 'L'")}), 3);

        ds.setSql(QStringLiteral("SELECT * FROM no_such_table"));
        // A failing query leaves the dataset Inactive, with SQLite's message naming the missing
        // table.
        QVERIFY(!ds.open());
        QVERIFY(ds.lastError().contains(QStringLiteral("no_such_table")));
        QCOMPARE(ds.state(), Dataset::Inactive);
    }

    void nullAndEmptyTextStayApart()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        QVERIFY(ds.open());
        // P1's NULL memo reads as an invalid QVariant, not as an empty string.
        QVERIFY(ds.isNull(QStringLiteral("memo")));
        QVERIFY(!ds.value(QStringLiteral("memo")).isValid());
        QVERIFY(ds.next());
        QVERIFY(!ds.isNull(QStringLiteral("memo")));
        // P2's empty memo is a valid QString holding nothing, so NULL and empty text stay distinct
        // when read.
        QCOMPARE(ds.value(QStringLiteral("memo")).toString(), QString());
        QCOMPARE(ds.value(QStringLiteral("memo")).typeId(), QMetaType::QString);

        // swap them through the dataset and read the stored types back
        QVERIFY(ds.first());
        // QString("") is empty but not null, so this stores empty text rather than NULL.
        QVERIFY(ds.setValue(QStringLiteral("memo"), QString(""))); // browse goes into edit
        QCOMPARE(ds.state(), Dataset::Edit);
        QVERIFY(ds.post());
        QVERIFY(ds.next());
        // setNull on P2 also goes into Edit; the post then writes NULL.
        QVERIFY(ds.setNull(QStringLiteral("memo")));
        QVERIFY(ds.post());
        // typeof shows the swap reached the file: P1 now holds text, and P2 holds null.
        QCOMPARE(db.get(QStringLiteral("SELECT typeof(memo) FROM patient_infor WHERE id='P1'")).toString(), QStringLiteral("text"));
        QCOMPARE(db.get(QStringLiteral("SELECT typeof(memo) FROM patient_infor WHERE id='P2'")).toString(), QStringLiteral("null"));
        // Reopening reads the stored values again: P1 is not null, and P2 is.
        QVERIFY(ds.open());
        QVERIFY(!ds.isNull(QStringLiteral("memo")));
        QVERIFY(ds.next());
        QVERIFY(ds.isNull(QStringLiteral("memo")));
    }

    // A value replaced as loaded is shown and compared with, and written only when a user
    // changes that field; another field's edit leaves it stored as it was.
    void loadedValueIsNotWritten()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        QVERIFY(ds.open());
        // The column index of memo, used by the index-based calls below.
        const int memo = ds.fieldIndex(QStringLiteral("memo"));
        QSignalSpy changed(&ds, &Dataset::fieldChanged);
        // Replaces row 1's loaded memo (P2, stored as empty text) without entering Edit. One
        // fieldChanged is sent, and the state stays Browse.
        QVERIFY(ds.setLoadedValue(1, memo, QStringLiteral("shown")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(ds.valueAt(1, memo).toString(), QStringLiteral("shown"));
        QVERIFY(ds.moveTo(1));
        QVERIFY(ds.setValue(QStringLiteral("name"), QStringLiteral("renamed")));
        // Refused while a row is being edited.
        QVERIFY(!ds.setLoadedValue(1, memo, QStringLiteral("not while editing")));
        QVERIFY(ds.post());
        // Posting the name change leaves memo as it was stored, the empty text, not the value
        // shown.
        QCOMPARE(db.get(QStringLiteral("SELECT memo FROM patient_infor WHERE id='P2'")).toString(), QString());
        QCOMPARE(db.get(QStringLiteral("SELECT name FROM patient_infor WHERE id='P2'")).toString(), QStringLiteral("renamed"));
        // The value already shown counts as no change, so this post writes nothing to memo.
        QVERIFY(ds.setValue(QStringLiteral("memo"), QStringLiteral("shown"))); // the same: nothing to write
        QVERIFY(ds.post());
        QCOMPARE(db.get(QStringLiteral("SELECT memo FROM patient_infor WHERE id='P2'")).toString(), QString());
        // A value different from the shown one is a real change and is written.
        QVERIFY(ds.setValue(QStringLiteral("memo"), QStringLiteral("typed")));
        QVERIFY(ds.post());
        QCOMPARE(db.get(QStringLiteral("SELECT memo FROM patient_infor WHERE id='P2'")).toString(), QStringLiteral("typed"));
    }

    void textSurvivesStoringAndFinding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and Chinese") << QStringLiteral("O'Brien \"张三\"");
        QTest::newRow("sql injection") << QStringLiteral("x'); DROP TABLE patient_infor; --");
        // Placeholder-like characters inside a value must stay text and not be taken as
        // parameters.
        QTest::newRow("parameter marks") << QStringLiteral(":id ? @name $v");
        QTest::newRow("only quotes") << QStringLiteral("''''");
        QTest::newRow("newlines and tabs") << QStringLiteral("第一行\r\n\t第二行");
        // Characters outside the Basic Multilingual Plane take two UTF-16 units in a QString and
        // must survive the round trip whole.
        QTest::newRow("outside the BMP") << QStringLiteral("𠀀 😀");
    }
    void textSurvivesStoringAndFinding()
    {
        QFETCH(QString, text);
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        QVERIFY(ds.open());
        // append() adds an empty row in Insert; the three setValue calls fill it before the post
        // writes it.
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("P9")));
        QVERIFY(ds.setValue(QStringLiteral("name"), text));
        QVERIFY(ds.setValue(QStringLiteral("memo"), text));
        QVERIFY2(ds.post(), qPrintable(ds.lastError()));
        QCOMPARE(db.get(QStringLiteral("SELECT name FROM patient_infor WHERE id='P9'")).toString(), text);
        // The three seeded rows plus the new one.
        QCOMPARE(db.count(QStringLiteral("patient_infor")), 4);

        QVERIFY(ds.open());
        // locate() finds the row by its exact text and makes it current.
        QVERIFY(ds.locate(QStringLiteral("name"), text));
        QCOMPARE(ds.asString(QStringLiteral("memo")), text);
        QString quoted = text;
        // The filter is an expression written as text, so quotes inside the value are doubled
        // before the value is put between quotes. For example, O'Brien becomes O''Brien.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        QVERIFY2(ds.setFilter(QStringLiteral("name='") + quoted + QStringLiteral("' and memo='") + quoted + QLatin1Char('\'')),
                 qPrintable(ds.lastError()));
        // Both conditions hold only for the new row, so one row stays visible and becomes current.
        QVERIFY(ds.setFiltered(true));
        QCOMPARE(ds.rowCount(), 1);
        QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("P9"));

        // editing it again keeps it whole
        QVERIFY(ds.setValue(QStringLiteral("memo"), text + text));
        // Setting a value on the filtered current row put it in Edit; the doubled text is written
        // in full.
        QVERIFY(ds.post());
        QCOMPARE(db.get(QStringLiteral("SELECT memo FROM patient_infor WHERE id='P9'")).toString(), text + text);
    }

    void blobs()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from media_infor order by id"));
        QVERIFY(ds.open());
        // The 18 bytes are given with an explicit length, so the embedded zero bytes stay in the
        // array instead of ending it.
        QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\x00", 18);
        // Written to M1, the row that is current after opening.
        QVERIFY(ds.setValue(QStringLiteral("icon_image"), png));
        QVERIFY(ds.post());
        QVERIFY(ds.next());
        // QByteArray("") is empty but not null, so M2 gets a zero-length blob while M3 stays NULL.
        QVERIFY(ds.setValue(QStringLiteral("icon_image"), QByteArray("")));
        QVERIFY(ds.post());
        QCOMPARE(db.get(QStringLiteral("SELECT typeof(icon_image) FROM media_infor WHERE id='M2'")).toString(), QStringLiteral("blob"));
        QCOMPARE(db.get(QStringLiteral("SELECT typeof(icon_image) FROM media_infor WHERE id='M3'")).toString(), QStringLiteral("null"));
        QVERIFY(ds.open());
        QCOMPARE(ds.asBytes(QStringLiteral("icon_image")), png);
        // Blobs come back as QByteArray values, not as strings.
        QCOMPARE(ds.value(QStringLiteral("icon_image")).typeId(), QMetaType::QByteArray);
        QVERIFY(ds.next());
        QVERIFY(!ds.isNull(QStringLiteral("icon_image")));
        // M2's blob is present but empty, unlike M3's NULL below.
        QCOMPARE(ds.asBytes(QStringLiteral("icon_image")).size(), 0);
        QVERIFY(ds.next());
        QVERIFY(ds.isNull(QStringLiteral("icon_image")));
    }

    void refusedPostKeepsTheRowAndWritesNothing()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        int afterPost = 0;
        // The after-insert rule gives each new row the id P7. The before-post rule refuses a row
        // without a name and otherwise stamps memo before the write.
        ds.setAfterInsert([](Dataset &d) { d.setValue(QStringLiteral("id"), QStringLiteral("P7")); });
        ds.setBeforePost([](Dataset &d) {
            if (d.asString(QStringLiteral("name")).isEmpty()) {
                // A rule refuses by setting the error and returning false; the dataset then
                // reports that text through lastError().
                d.setLastError(QStringLiteral("name is required"));
                return false;
            }
            d.setValue(QStringLiteral("memo"), QStringLiteral("stamped"));
            return true;
        });
        ds.setAfterPost([&afterPost](Dataset &) { ++afterPost; });
        QVERIFY(ds.open());
        QVERIFY(ds.append());
        QCOMPARE(ds.state(), Dataset::Insert);
        // The new row is added after the three loaded ones, at index 3.
        QCOMPARE(ds.currentRow(), 3);
        // Refused, because the new row has no name yet.
        QVERIFY(!ds.post());
        QCOMPARE(ds.lastError(), QStringLiteral("name is required"));
        QCOMPARE(ds.state(), Dataset::Insert);
        // The refused row stays in the dataset (4 rows) while the table still has 3, and the
        // after-post rule did not run.
        QCOMPARE(ds.rowCount(), 4);
        QCOMPARE(db.count(QStringLiteral("patient_infor")), 3);
        QCOMPARE(afterPost, 0);

        // moving away posts first; refused, the row stays where it is
        QVERIFY(!ds.first());
        // Each of these moves first tries to post the new row. The refusal stops the move and
        // leaves the row current and in Insert.
        QVERIFY(!ds.moveTo(0));
        QVERIFY(!ds.append());
        QCOMPARE(ds.currentRow(), 3);
        QCOMPARE(ds.state(), Dataset::Insert);
        QCOMPARE(db.count(QStringLiteral("patient_infor")), 3);

        QVERIFY(ds.setValue(QStringLiteral("name"), QStringLiteral("李四")));
        // With a name set, the post succeeds on the way to the first row, and the before-post
        // rule's memo is written with it.
        QVERIFY(ds.first()); // now the post goes through on the way
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(afterPost, 1);
        QCOMPARE(db.get(QStringLiteral("SELECT memo FROM patient_infor WHERE id='P7'")).toString(), QStringLiteral("stamped"));
        // the table's default came back into the row
        QVERIFY(ds.last());
        // After the insert, the row holds the table's default for deleted, 0, though nothing set
        // it.
        QCOMPARE(ds.value(QStringLiteral("deleted")).toInt(), 0);
        QVERIFY(!ds.isNull(QStringLiteral("deleted")));
    }

    void movingPostsAChangedRowFirst()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        bool refuse = false;
        // A switch for the before-post rule, so the test can refuse posts at will.
        ds.setBeforePost([&refuse](Dataset &) { return !refuse; });
        QVERIFY(ds.open());
        QVERIFY(ds.edit());
        // The name changes on P1, and next() posts it before moving, as the read from the file
        // confirms.
        QVERIFY(ds.setValue(QStringLiteral("name"), QStringLiteral("王芳芳")));
        QVERIFY(ds.next());
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(db.get(QStringLiteral("SELECT name FROM patient_infor WHERE id='P1'")).toString(), QStringLiteral("王芳芳"));

        refuse = true;
        QVERIFY(ds.setValue(QStringLiteral("sex"), QStringLiteral("2")));
        // oldValue gives the value as loaded, before this edit.
        QCOMPARE(ds.oldValue(QStringLiteral("sex")).toString(), QStringLiteral("1"));
        // With posts refused, neither a move nor a locate leaves row 1. The row stays in Edit, and
        // the file still holds '1'.
        QVERIFY(!ds.next());
        QVERIFY(!ds.locate(QStringLiteral("id"), QStringLiteral("P3")));
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(ds.state(), Dataset::Edit);
        QCOMPARE(db.get(QStringLiteral("SELECT sex FROM patient_infor WHERE id='P2'")).toString(), QStringLiteral("1"));
        // cancel() drops the change and returns to Browse with the loaded value.
        ds.cancel();
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("1"));
        QCOMPARE(ds.state(), Dataset::Browse);

        // an untouched edit or append is dropped, not written
        refuse = false;
        // An edit() with no change, then an append(). The untouched edit is dropped, and first()
        // drops the untouched new row, so neither the row count nor the table count grows.
        QVERIFY(ds.edit());
        QVERIFY(ds.append());
        QVERIFY(ds.first());
        QCOMPARE(ds.rowCount(), 3);
        QCOMPARE(db.count(QStringLiteral("patient_infor")), 3);
        // only the changed column is written
        QVERIFY(db.conn.execute(QStringLiteral("UPDATE patient_infor SET memo='other' WHERE id='P1'")));
        // memo was changed in the file behind the dataset's back just before this. The post below
        // must not write the dataset's older memo over it.
        QVERIFY(ds.setValue(QStringLiteral("sex"), QStringLiteral("1")));
        QVERIFY(ds.post());
        // P1 now reads 'other1': memo comes from the direct update and sex from the post, so the
        // post wrote only sex.
        QCOMPARE(db.get(QStringLiteral("SELECT memo || sex FROM patient_infor WHERE id='P1'")).toString(), QStringLiteral("other1"));
    }

    void masterDetailFollowsTheCurrentSeries()
    {
        Db db;
        // series drives media: series' after-scroll rule reloads media for the current series id.
        Dataset series(&db.conn), media(&db.conn);
        series.setObjectName(QStringLiteral("FDQrySeries"));
        series.setSql(QStringLiteral("SELECT *\nFROM series_infor\nWHERE study_id=:study_id\nORDER BY series_num"));
        media.setSql(QStringLiteral("select * from media_infor where series_id=:sid order by acqu_num"));
        bool notRefreshMedia = false;
        int loads = 0;
        // Each reload is counted; the flag lets the test move through series without reloading
        // media.
        series.setAfterScroll([&](Dataset &s) {
            if (notRefreshMedia)
                return;
            ++loads;
            media.setParam(QStringLiteral("sid"), s.value(QStringLiteral("id")));
            media.open();
        });
        // New series are numbered from the row count, which already includes the new row. With 3
        // rows the id is SE-NEW-3, and series_num is "03", padded to two digits with '0'.
        series.setAfterInsert([](Dataset &s) {
            s.setValue(QStringLiteral("id"), QStringLiteral("SE-NEW-%1").arg(s.rowCount()));
            s.setValue(QStringLiteral("series_num"), QStringLiteral("%1").arg(s.rowCount(), 2, 10, QLatin1Char('0')));
        });
        series.setParam(QStringLiteral("study_id"), QStringLiteral("S1"));
        // Opening makes SE1 current and loads its media once.
        QVERIFY(series.open());
        QCOMPARE(loads, 1);
        QCOMPARE(column(media, QStringLiteral("id")), (QStringList{"M1", "M2"}));
        QVERIFY(series.next());
        QCOMPARE(column(media, QStringLiteral("id")), (QStringList{"M3"}));
        // SE3 has no media.
        QVERIFY(series.next());
        QCOMPARE(media.rowCount(), 0);
        QVERIFY(!series.next()); // no move, no reload
        QCOMPARE(loads, 3);

        // With the flag set, the move to SE1 does not reload, so media still shows SE3's empty
        // set.
        notRefreshMedia = true;
        QVERIFY(series.first());
        QCOMPARE(media.rowCount(), 0);
        notRefreshMedia = false;

        // a walk with controls disabled: the views hear once at the end, the rule follows every
        // row (the flag is what holds the reload back)
        QSignalSpy moved(&series, &Dataset::currentRowChanged);
        QSignalSpy reset(&series, &Dataset::rowsReset);
        const int before = loads;
        // Two disables nest and need two enables; until then no per-row signals go out.
        series.disableControls();
        series.disableControls();
        QStringList nums;
        // Walks SE1 to SE3 while the views are held back; the rule still runs on each move.
        for (series.first(); !series.eof(); series.next())
            nums << series.asString(QStringLiteral("series_num"));
        // The first enable only lowers the count, so no currentRowChanged has been sent yet.
        series.enableControls();
        QCOMPARE(loads, before + 2); // it started on the first row
        QCOMPARE(moved.count(), 0);
        // The second enable ends the hold. One rowsReset and one currentRowChanged report the
        // whole walk, and no extra reload happens.
        series.enableControls();
        QCOMPARE(nums, (QStringList{"01", "02", "03"}));
        QCOMPARE(loads, before + 2);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(moved.count(), 1);
        // media still holds SE3's rows, which are none, from the last move.
        QCOMPARE(column(media, QStringLiteral("id")), QStringList());

        // the linking walk of a save: rows without a study get it, a pending new row is stored on the way
        QVERIFY(db.conn.execute(QStringLiteral("UPDATE series_infor SET study_id=NULL WHERE id='SE3'")));
        // With SE3's study cleared in the file, the refresh loads only SE1 and SE2.
        QVERIFY(series.refresh());
        QCOMPARE(series.rowCount(), 2);
        // SE3 is put back in the file but not reloaded, so the dataset still has two rows.
        QVERIFY(db.conn.execute(QStringLiteral("UPDATE series_infor SET study_id='S1' WHERE id='SE3'")));
        // The new row becomes current, and the after-scroll rule loads media for it.
        QVERIFY(series.append());
        QCOMPARE(media.rowCount(), 0); // the new series has no media
        notRefreshMedia = true;
        // first() stores the pending new row on the way. The loop then gives S1 to each row whose
        // study is null, which here is only the new one.
        QVERIFY(series.first());
        for (; !series.eof(); series.next()) {
            if (series.isNull(QStringLiteral("study_id"))) {
                QVERIFY(series.setValue(QStringLiteral("study_id"), QStringLiteral("S1")));
                QVERIFY(series.post());
            }
        }
        notRefreshMedia = false;
        QVERIFY(series.first());
        // SE1, SE2, SE3 and the new series now belong to S1.
        QCOMPARE(db.count(QStringLiteral("series_infor"), QStringLiteral("study_id='S1'")), 4);
        QCOMPARE(db.get(QStringLiteral("SELECT series_num FROM series_infor WHERE id='SE-NEW-3'")).toString(), QStringLiteral("03"));
        // With the flag cleared, the move to SE1 reloads its media.
        QCOMPARE(column(media, QStringLiteral("id")), (QStringList{"M1", "M2"}));
    }

    void appendCancelAndDeleteKeepASensibleRow()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from series_infor where study_id=:s order by series_num"));
        int scrolls = 0;
        // Counts every after-scroll call.
        ds.setAfterScroll([&scrolls](Dataset &) { ++scrolls; });
        // No study has the id 'none', so the dataset opens empty.
        ds.setParam(QStringLiteral("s"), QStringLiteral("none"));
        QVERIFY(ds.open());
        QCOMPARE(ds.rowCount(), 0);

        // cancel of an append on an empty set
        QVERIFY(ds.append());
        // An append on an empty set makes the new row current at index 0.
        QCOMPARE(ds.rowCount(), 1);
        QCOMPARE(ds.currentRow(), 0);
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("X")));
        scrolls = 0;
        // Cancelling the only row leaves no current row, and the rule runs once for that change.
        ds.cancel();
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(ds.rowCount(), 0);
        QCOMPARE(ds.currentRow(), -1);
        QVERIFY(ds.bof() && ds.eof());
        QCOMPARE(scrolls, 1);
        // With no current row, a field reads as null.
        QVERIFY(ds.value(QStringLiteral("id")).isNull());
        // There is nothing to remove in an empty set.
        QVERIFY(!ds.remove());
        // edit on an empty set adds a row, as typing into a bound box does
        QVERIFY(ds.edit());
        // The dataset is empty, so edit() goes into Insert instead of Edit.
        QCOMPARE(ds.state(), Dataset::Insert);
        QVERIFY(ds.remove()); // removing an unstored row is a cancel
        QCOMPARE(ds.rowCount(), 0);
        // The unstored row was dropped, and the table keeps its three series.
        QCOMPARE(db.count(QStringLiteral("series_infor")), 3);

        ds.setParam(QStringLiteral("s"), QStringLiteral("S1"));
        QVERIFY(ds.open());
        QVERIFY(ds.moveTo(1));
        QVERIFY(ds.append());
        ds.cancel();
        QCOMPARE(ds.currentRow(), 1); // back where it was
        QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("SE2"));

        // edit then cancel restores every field
        QVERIFY(ds.setValue(QStringLiteral("parts_id"), QStringLiteral("ZZ")));
        // The first setValue put SE2 into Edit; cancel restores both changed fields.
        QVERIFY(ds.setValue(QStringLiteral("series_desc"), QStringLiteral("d")));
        ds.cancel();
        QCOMPARE(ds.asString(QStringLiteral("parts_id")), QStringLiteral("B2"));
        QVERIFY(ds.isNull(QStringLiteral("series_desc")));

        bool allowDelete = false;
        int deleted = 0;
        // The before-delete rule refuses until allowDelete is set; the after-delete rule counts
        // removals.
        ds.setBeforeDelete([&allowDelete](Dataset &) { return allowDelete; });
        ds.setAfterDelete([&deleted](Dataset &) { ++deleted; });
        QVERIFY(ds.last());
        // A refused remove keeps all three rows.
        QVERIFY(!ds.remove());
        QCOMPARE(ds.rowCount(), 3);
        allowDelete = true;
        // Traced: [SE1, SE2, SE3] with SE3 removed at index 2 leaves [SE1, SE2], with index 1
        // current.
        QVERIFY(ds.remove()); // the last row: the new last becomes current
        QCOMPARE(ds.rowCount(), 2);
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("SE2"));
        QVERIFY(ds.first());
        // Traced: [SE1, SE2] with SE1 removed at index 0 leaves SE2 current at index 0.
        QVERIFY(ds.remove()); // the first row: the next one moves up
        QCOMPARE(ds.currentRow(), 0);
        QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("SE2"));
        // Removing the only row leaves no current row.
        QVERIFY(ds.remove());
        QCOMPARE(ds.currentRow(), -1);
        QVERIFY(ds.bof() && ds.eof());
        QCOMPARE(deleted, 3);
        QCOMPARE(db.count(QStringLiteral("series_infor")), 0);

        // a row deleted behind the dataset's back is reported, not silently re-created
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("N1")));
        QVERIFY(ds.post());
        // Deletes every row directly in the file, behind the dataset.
        QVERIFY(db.conn.execute(QStringLiteral("DELETE FROM series_infor")));
        QVERIFY(ds.setValue(QStringLiteral("series_desc"), QStringLiteral("x")));
        // The post is refused with a message containing "no longer". The row stays in Edit, and
        // nothing is inserted in its place.
        QVERIFY(!ds.post());
        QVERIFY(ds.lastError().contains(QStringLiteral("no longer")));
        QCOMPARE(ds.state(), Dataset::Edit);
        QCOMPARE(db.count(QStringLiteral("series_infor")), 0);
    }

    void beforeInsertMayRefuse()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from series_infor"));
        int inserted = 0;
        // The before-insert rule refuses every append with its own message.
        ds.setBeforeInsert([](Dataset &d) {
            d.setLastError(QStringLiteral("the study is deleted"));
            return false;
        });
        ds.setAfterInsert([&inserted](Dataset &) { ++inserted; });
        QVERIFY(ds.open());
        // The refusal adds no row, keeps Browse and skips the after-insert rule.
        QVERIFY(!ds.append());
        QCOMPARE(ds.lastError(), QStringLiteral("the study is deleted"));
        QCOMPARE(ds.rowCount(), 3);
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(inserted, 0);
    }

    void filterOnLoadedRows_data()
    {
        // filter is the expression, and ids are the ids expected, in order.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("one field") << "sex='2'" << QStringList{"P1", "P3"};
        QTest::newRow("and") << "sex='2' and name='Anna'" << QStringList{"P3"};
        QTest::newRow("doubled quote") << "name='O''Brien'" << QStringList{"P2"};
        QTest::newRow("chinese") << "name = '王芳'" << QStringList{"P1"};
        // Square brackets around a field name are accepted, and or/and follow the brackets.
        // deleted is 0 for every seeded row, from the table default.
        QTest::newRow("or with brackets") << "([sex]='1' or name='Anna') and deleted=0" << QStringList{"P2", "P3"};
        // An unquoted number compares equal to the text '2' stored in sex.
        QTest::newRow("number against text") << "sex=2" << QStringList{"P1", "P3"};
        QTest::newRow("not equal") << "sex<>'2'" << QStringList{"P2"};
        // Only P1's memo is NULL; P2's empty text does not count as null.
        QTest::newRow("null") << "memo is null" << QStringList{"P1"};
        QTest::newRow("empty is not null") << "memo=''" << QStringList{"P2"};
        // No row is expected: 'an%' does not match 'Anna' under these filter settings.
        QTest::newRow("like") << "name like 'an%'" << QStringList{};
        QTest::newRow("field case") << "NAME='Anna'" << QStringList{"P3"};
        QTest::newRow("nothing") << "id='none'" << QStringList{};
    }
    void filterOnLoadedRows()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, ids);
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        QVERIFY(ds.open());
        // The filter is switched on while the last row is current.
        QVERIFY(ds.last());
        QVERIFY2(ds.setFilter(filter), qPrintable(ds.lastError()));
        QVERIFY2(ds.setFiltered(true), qPrintable(ds.lastError()));
        QCOMPARE(ds.rowCount(), ids.size());
        QStringList seen;
        for (ds.first(); !ds.eof(); ds.next())
            seen << ds.asString(QStringLiteral("id"));
        // Walking with first/next and reading by index give the same rows, so both see only the
        // visible ones.
        QCOMPARE(seen, ids);
        QCOMPARE(column(ds, QStringLiteral("id")), ids);
        // Turning the filter off shows all three rows again.
        QVERIFY(ds.setFiltered(false));
        QCOMPARE(ds.rowCount(), 3);
    }

    void filterKeepsWorkingWhileEditing()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        QVERIFY(ds.open());
        QVERIFY(ds.setFilter(QStringLiteral("sex='2'")));
        QVERIFY(ds.setFiltered(true));
        // Under sex='2' the visible rows are P1 and P3, and last() makes P3 current.
        QVERIFY(ds.last());
        QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("P3"));
        QVERIFY(ds.setFiltered(false)); // the current row stays current
        QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("P3"));
        // Unfiltered, P3 sits at its full-set index 2.
        QCOMPARE(ds.currentRow(), 2);
        QVERIFY(ds.setFiltered(true));
        // a row added while filtered is visible and stored
        QVERIFY(ds.append());
        // P4, with sex '1', does not match the filter but stays visible after the post. The
        // filtered count is therefore 3: P1, P3 and P4.
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("P4")));
        QVERIFY(ds.setValue(QStringLiteral("sex"), QStringLiteral("1")));
        QVERIFY(ds.post());
        QCOMPARE(ds.rowCount(), 3);
        QVERIFY(ds.first());
        // Removes P1, the first visible row.
        QVERIFY(ds.remove());
        QCOMPARE(column(ds, QStringLiteral("id")), (QStringList{"P3", "P4"}));
        QVERIFY(ds.setFiltered(false));
        // The full set confirms that P1 is gone.
        QCOMPARE(column(ds, QStringLiteral("id")), (QStringList{"P2", "P3", "P4"}));

        // a bad filter is refused and the rows stay as they were
        QVERIFY(!ds.setFilter(QStringLiteral("name='unclosed")));
        QVERIFY(ds.lastError().contains(QStringLiteral("unclosed")));
        // An unknown field passes setFilter and is refused only when the filter is switched on.
        // The dataset then stays unfiltered with all three rows.
        QVERIFY(ds.setFilter(QStringLiteral("nosuchfield='1'")));
        QVERIFY(!ds.setFiltered(true));
        QVERIFY(ds.lastError().contains(QStringLiteral("nosuchfield")));
        QVERIFY(!ds.isFiltered());
        QCOMPARE(ds.rowCount(), 3);
    }

    void locate_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QVariantList>("values");
        // options holds Dataset locate flags as an int, turned back into LocateOptions in the
        // test.
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("id");
        QTest::newRow("exact") << QStringList{"name"} << QVariantList{"Anna"} << 0 << "P3";
        // Without the CaseInsensitive flag, matching is case-sensitive.
        QTest::newRow("case differs") << QStringList{"name"} << QVariantList{"anna"} << 0 << "";
        QTest::newRow("case ignored") << QStringList{"name"} << QVariantList{"ANNA"} << int(Dataset::CaseInsensitive) << "P3";
        // PartialKey matches values that start with the given text, so O'B finds O'Brien.
        QTest::newRow("partial") << QStringList{"name"} << QVariantList{"O'B"} << int(Dataset::PartialKey) << "P2";
        QTest::newRow("two fields") << QStringList{"sex", "memo"} << QVariantList{"2", "x"} << 0 << "P3";
        // A null QVariant finds the NULL memo, while empty text finds only the empty one.
        QTest::newRow("null") << QStringList{"memo"} << QVariantList{QVariant()} << 0 << "P1";
        QTest::newRow("empty text is not null") << QStringList{"memo"} << QVariantList{""} << 0 << "P2";
        // The int 1 matches P2's sex, stored as the text '1'.
        QTest::newRow("number and text") << QStringList{"deleted", "sex"} << QVariantList{0, 1} << 0 << "P2";
    }
    void locate()
    {
        QFETCH(QStringList, fields);
        QFETCH(QVariantList, values);
        QFETCH(int, options);
        QFETCH(QString, id);
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        QVERIFY(ds.open());
        // The search starts on P2, so a failed search can be seen to leave the current row where
        // it was.
        QVERIFY(ds.moveTo(1));
        const bool found = ds.locate(fields, values, Dataset::LocateOptions(options));
        QCOMPARE(found, !id.isEmpty());
        // An empty expected id means not found, and the current row must then still be P2.
        QCOMPARE(ds.asString(QStringLiteral("id")), id.isEmpty() ? QStringLiteral("P2") : id);
    }

    void rowidIsReadOnly()
    {
        Db db;
        Dataset ds(&db.conn);
        // A leading rowid column is allowed, and the table is still found.
        ds.setSql(QStringLiteral("select rowid,* from patient_infor order by rowid"));
        QVERIFY(ds.open());
        QCOMPARE(ds.updateTable(), QStringLiteral("patient_infor"));
        QCOMPARE(ds.fieldName(0), QStringLiteral("rowid"));
        // rowid is read-only and not stored.
        QVERIFY(ds.isFieldReadOnly(0));
        QVERIFY(!ds.isFieldStored(0));
        QCOMPARE(ds.value(QStringLiteral("rowid")).toLongLong(), 1);
        // Setting it is refused whatever the case of the name, with a read-only message, and the
        // row stays in Browse.
        QVERIFY(!ds.setValue(QStringLiteral("ROWID"), 99));
        QVERIFY(ds.lastError().contains(QStringLiteral("read-only")));
        QCOMPARE(ds.state(), Dataset::Browse);
        QVERIFY(ds.setValue(QStringLiteral("name"), QStringLiteral("改名")));
        QVERIFY(ds.post());
        QCOMPARE(db.get(QStringLiteral("SELECT name FROM patient_infor WHERE rowid=1")).toString(), QStringLiteral("改名"));
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("P5")));
        QVERIFY(ds.post());
        // After the insert, the new row holds the rowid SQLite assigned to it.
        QCOMPARE(ds.value(QStringLiteral("rowid")).toLongLong(),
                 db.get(QStringLiteral("SELECT rowid FROM patient_infor WHERE id='P5'")).toLongLong());
    }

    void updateTableInference_data()
    {
        // sql is the query; table is the inferred update table, or empty when none is inferred.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::newRow("select star") << "select * from dic_type Where hide=0" << "dic_type";
        QTest::newRow("lines") << "SELECT *\r\nFROM series_infor\r\nWHERE study_id=:study_id\r\nORDER BY series_num" << "series_infor";
        // An alias, alias.* and bracketed column names still name one table.
        QTest::newRow("alias star") << "SELECT bp.* FROM body_parts bp WHERE bp.[modality]=:modality AND bp.[stoped]=0" << "body_parts";
        QTest::newRow("as alias") << "select t.* from [user_auth] as t order by 1" << "user_auth";
        QTest::newRow("rowid first") << "select rowid,* from media_infor limit 5" << "media_infor";
        QTest::newRow("no tail") << "select * from query_param" << "query_param";
        // Joins, explicit column lists, extra expressions, subqueries, unions and group by all
        // give no update table.
        QTest::newRow("join") << "select a.* from study_infor a join patient_infor p on p.id=a.patient_id" << "";
        QTest::newRow("comma join") << "select * from study_infor si, patient_infor pi where si.patient_id=pi.id" << "";
        QTest::newRow("left join") << "select si.* from study_infor si left outer join visit_infor v on v.id=si.patient_id" << "";
        QTest::newRow("columns") << "select id, name from patient_infor" << "";
        QTest::newRow("star and expression") << "select *, 1 as x from patient_infor" << "";
        QTest::newRow("subquery") << "select * from (select * from patient_infor)" << "";
        QTest::newRow("union") << "select * from a where 1 union all select * from b" << "";
        QTest::newRow("group") << "select * from a group by id" << "";
    }
    void updateTableInference()
    {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        // Built with no connection; setConnection below attaches one after the tables exist.
        Dataset ds;
        ds.setSql(sql);
        // inference runs when rows are loaded: give it a database holding every table named
        Db db;
        // Creates the extra tables the queries name, all with one shared column set that covers
        // the columns used, so that every query can be prepared.
        for (const char *t : {"dic_type", "body_parts", "user_auth", "query_param", "visit_infor", "a", "b"})
            QVERIFY(db.conn.execute(QStringLiteral("CREATE TABLE %1 (id TEXT, hide INTEGER, modality TEXT, stoped INTEGER, visit_id TEXT)").arg(QLatin1String(t))));
        ds.setConnection(&db.conn);
        QVERIFY2(ds.open(), qPrintable(ds.lastError()));
        QCOMPARE(ds.updateTable(), table);
        // With no inferred table, the dataset is read-only.
        QCOMPARE(ds.isReadOnly(), table.isEmpty());
    }

    void joinedQueryIsReadOnly()
    {
        Db db;
        Dataset ds(&db.conn);
        // A join with an extra column from another table gives no update table.
        ds.setSql(QStringLiteral("select s.*, p.name as pname from study_infor s left join patient_infor p on p.id=s.patient_id order by s.id"));
        QVERIFY(ds.open());
        QVERIFY(ds.isReadOnly());
        QVERIFY(!ds.canModify());
        // Every editing call is refused with a read-only message, and the state stays Browse.
        QVERIFY(!ds.edit());
        QVERIFY(ds.lastError().contains(QStringLiteral("read-only")));
        QVERIFY(!ds.setValue(QStringLiteral("parts"), QStringLiteral("x")));
        QVERIFY(!ds.append());
        QVERIFY(!ds.remove());
        QVERIFY(!ds.post());
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(db.count(QStringLiteral("study_infor")), 2);

        // with an update table named, only that table's columns are written
        ds.setUpdateTable(QStringLiteral("study_infor"));
        // Naming the table by hand allows edits, and only that table's own columns are stored.
        QVERIFY(ds.canModify());
        QVERIFY(ds.isFieldStored(ds.fieldIndex(QStringLiteral("parts"))));
        QVERIFY(!ds.isFieldStored(ds.fieldIndex(QStringLiteral("pname"))));
        QVERIFY(ds.setValue(QStringLiteral("parts"), QStringLiteral("胸部,腹部")));
        // The joined name can be changed in the row but is not written: patient P1's name stays as
        // it was.
        QVERIFY(ds.setValue(QStringLiteral("pname"), QStringLiteral("shown only")));
        QVERIFY2(ds.post(), qPrintable(ds.lastError()));
        QCOMPARE(db.get(QStringLiteral("SELECT parts FROM study_infor WHERE id='S1'")).toString(), QStringLiteral("胸部,腹部"));
        QCOMPARE(db.get(QStringLiteral("SELECT name FROM patient_infor WHERE id='P1'")).toString(), QStringLiteral("王芳"));
        // setReadOnly refuses edits again, even with the update table named.
        ds.setReadOnly(true);
        QVERIFY(!ds.edit());
    }

    void postJoinsTheCallersTransaction()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor"));
        QVERIFY(ds.open());
        // The transaction is begun on the connection, not by the dataset.
        QVERIFY(db.conn.beginTransaction());
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("T1")));
        // The post and the remove below run inside the caller's transaction instead of committing
        // on their own.
        QVERIFY(ds.post());
        QVERIFY(ds.first());
        QVERIFY(ds.remove());
        QVERIFY(db.conn.rollback());
        // After the rollback, T1 is gone and the removed row is back: one of the two ids in all.
        QCOMPARE(db.count(QStringLiteral("patient_infor"), QStringLiteral("id IN ('T1','P1')")), 1);

        // outside a transaction each post is durable at once
        QVERIFY(ds.append());
        // No transaction is open now, so this post goes to the file on its own.
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("T2")));
        QVERIFY(ds.post());
        // A second connection sees T2 at once, so the post was committed.
        Connection other;
        QVERIFY(other.open(db.path, Password));
        QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM patient_infor WHERE id='T2'")).toInt(), 1);

        // a failing post (duplicate key) leaves the row in insert with SQLite's reason
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("P2")));
        // The duplicate key makes the insert fail; the row stays in Insert with the UNIQUE
        // message.
        QVERIFY(!ds.post());
        QVERIFY(ds.lastError().contains(QStringLiteral("UNIQUE")));
        QCOMPARE(ds.state(), Dataset::Insert);
    }

    void closingOrReloadingDiscardsWithoutRules_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("inserting");
        // Five ways to leave the rows, each tried with a new row and with an edited one, give ten
        // data rows.
        for (const char *how : {"close", "setSql", "open", "refresh", "execute"}) {
            QTest::addRow("%s a new row", how) << QString::fromLatin1(how) << true;
            QTest::addRow("%s an edited row", how) << QString::fromLatin1(how) << false;
        }
    }
    void closingOrReloadingDiscardsWithoutRules()
    {
        QFETCH(QString, how);
        QFETCH(bool, inserting);
        Db db;
        Dataset ds(&db.conn);
        const QString sql = QStringLiteral("select * from patient_infor order by id");
        ds.setSql(sql);
        int rules = 0;
        // Both rules count their calls; neither may run when rows are discarded by closing or
        // reloading.
        ds.setBeforePost([&rules](Dataset &) { return ++rules, true; });
        ds.setAfterCancel([&rules](Dataset &) { ++rules; });
        QVERIFY(ds.open());
        QVERIFY(ds.moveTo(1));
        // For a new row, the test appends after P2 and gives it an id; in either case the name
        // then changes.
        if (inserting) {
            QVERIFY(ds.append());
            QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("P9")));
        }
        QVERIFY(ds.setValue(QStringLiteral("name"), QStringLiteral("未存")));

        if (how == QLatin1String("close")) {
            ds.close();
        } else if (how == QLatin1String("setSql")) {
            ds.setSql(sql);
        } else if (how == QLatin1String("open")) {
            QVERIFY(ds.open());
        } else if (how == QLatin1String("refresh")) {
            QVERIFY(ds.refresh());
            // Refresh returns to P2, the row that was current before any append.
            QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("P2")); // back on the row it left
        } else {
            // Replacing the SQL and running a statement also drops the pending change; the update
            // writes only deleted=0.
            ds.setSql(QStringLiteral("update patient_infor set deleted=0"));
            QVERIFY(ds.execute());
        }
        QCOMPARE(rules, 0);
        // Whichever way was used, the dataset ends in Browse if still active, otherwise Inactive,
        // and is no longer editing.
        QCOMPARE(ds.state(), ds.isActive() ? Dataset::Browse : Dataset::Inactive);
        // Neither P9 nor the changed name reached the file.
        QCOMPARE(db.count(QStringLiteral("patient_infor")), 3);
        QCOMPARE(db.count(QStringLiteral("patient_infor"), QStringLiteral("name=?"), {QStringLiteral("未存")}), 0);
        ds.setSql(sql);
        QVERIFY(ds.open());
        QCOMPARE(column(ds, QStringLiteral("name")), (QStringList{"王芳", "O'Brien", "Anna"}));
    }

    // A filter change may move the current row, so it posts a changed row first, as a move does.
    void filterChangeWhileEditingPostsFirst()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        bool refuse = true;
        // Posts start out refused, so the filter change must be refused too.
        ds.setBeforePost([&refuse](Dataset &) { return !refuse; });
        QVERIFY(ds.open());
        QVERIFY(ds.setFilter(QStringLiteral("sex='2'")));
        // Changes P1's memo, which puts it in Edit.
        QVERIFY(ds.setValue(QStringLiteral("memo"), QStringLiteral("m")));
        // Switching the filter on first tries to post P1. Because that is refused, the filter
        // stays off and all three rows stay.
        QVERIFY(!ds.setFiltered(true)); // refused: nothing changes
        QVERIFY(!ds.isFiltered());
        QCOMPARE(ds.rowCount(), 3);
        QCOMPARE(ds.state(), Dataset::Edit);
        refuse = false;
        // Once allowed, the post writes memo, and the filter leaves P1 and P3.
        QVERIFY(ds.setFiltered(true));
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(db.get(QStringLiteral("SELECT memo FROM patient_infor WHERE id='P1'")).toString(), QStringLiteral("m"));
        QCOMPARE(column(ds, QStringLiteral("id")), (QStringList{"P1", "P3"}));

        refuse = true;
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("P4")));
        // With the new row's post refused, neither a new filter text nor switching the filter off
        // is accepted; the old text and state stay.
        QVERIFY(!ds.setFilter(QStringLiteral("sex='1'")));
        QCOMPARE(ds.filter(), QStringLiteral("sex='2'"));
        QVERIFY(!ds.setFiltered(false));
        QVERIFY(ds.isFiltered());
        // Changing case sensitivity leaves the new row in Insert and the counts as they were: 3
        // rows shown and 3 in the file.
        ds.setFilterCaseInsensitive(true);
        QCOMPARE(ds.state(), Dataset::Insert);
        QCOMPARE(ds.rowCount(), 3);
        QCOMPARE(db.count(QStringLiteral("patient_infor")), 3);
        // an untouched new row is dropped on the way, as a move drops it
        ds.cancel();
        // A fresh, untouched new row. The filter change drops it instead of posting it, which
        // leaves P2 alone and 3 rows in the file.
        QVERIFY(ds.append());
        QVERIFY(ds.setFilter(QStringLiteral("sex='1'")));
        QCOMPARE(column(ds, QStringLiteral("id")), (QStringList{"P2"}));
        QCOMPARE(db.count(QStringLiteral("patient_infor")), 3);
    }

    // The after-scroll rule runs exactly when the current row becomes another one, also while
    // the views are held back; the views hear of a walk once, at its end.
    void afterScrollFollowsTheCurrentRow()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from series_infor where study_id=:s order by series_num"));
        QStringList seen;
        // Records each call: the current id, or "-" when no row is current. A new row without an
        // id records "".
        ds.setAfterScroll([&seen](Dataset &d) {
            seen << (d.currentRow() < 0 ? QStringLiteral("-") : d.asString(QStringLiteral("id")));
        });
        // Returns what was recorded since the last call and clears it.
        auto took = [&seen] {
            const QStringList out = seen;
            seen.clear();
            return out;
        };
        ds.setParam(QStringLiteral("s"), QStringLiteral("none"));
        QVERIFY(ds.open());
        QCOMPARE(took(), QStringList()); // no rows: no current row to follow
        ds.setParam(QStringLiteral("s"), QStringLiteral("S1"));
        QVERIFY(ds.open());
        QCOMPARE(took(), QStringList{"SE1"});

        // Only real changes count: next to SE2, first to SE1, and locate to SE3. Repeating first,
        // moveTo(0) and locate of SE1 while SE1 is current, and the failed next, add nothing.
        QVERIFY(ds.next());
        QVERIFY(ds.first());
        QVERIFY(ds.first());
        QVERIFY(ds.moveTo(0));
        QVERIFY(ds.locate(QStringLiteral("id"), QStringLiteral("SE1")));
        QVERIFY(ds.locate(QStringLiteral("id"), QStringLiteral("SE3")));
        QVERIFY(!ds.next());
        QCOMPARE(took(), (QStringList{"SE2", "SE1", "SE3"}));

        QVERIFY(ds.setValue(QStringLiteral("series_desc"), QStringLiteral("d")));
        // Posting keeps SE3 current, and cancel in Browse changes nothing, so there is no call.
        QVERIFY(ds.post()); // the same row stays current
        ds.cancel();
        QCOMPARE(took(), QStringList());
        // Traced: append makes an empty row current (""), cancel returns to SE3, append again
        // (""), and prior() posts SE4, then moves to SE3.
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("SE4")));
        ds.cancel();
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("SE4")));
        QVERIFY(ds.prior()); // posts on the way
        QCOMPARE(took(), (QStringList{"", "SE3", "", "SE3"}));
        // next goes to SE4; removing it, the last row, makes SE3 current again.
        QVERIFY(ds.next());
        QVERIFY(ds.remove());
        QCOMPARE(took(), (QStringList{"SE4", "SE3"}));

        // a walk with the views held back: the rule follows it, the views hear once at the end
        QSignalSpy moved(&ds, &Dataset::currentRowChanged);
        QSignalSpy reset(&ds, &Dataset::rowsReset);
        ds.disableControls();
        ds.disableControls();
        // From SE3, the walk goes to SE1, SE2 and SE3, and each move is recorded while the views
        // are held back.
        for (ds.first(); !ds.eof(); ds.next()) {
        }
        ds.enableControls();
        QCOMPARE(took(), (QStringList{"SE1", "SE2", "SE3"}));
        QCOMPARE(moved.count(), 0);
        // After the second enable, the views get one currentRowChanged and one rowsReset, and the
        // rule is not run again.
        ds.enableControls();
        QCOMPARE(took(), QStringList());
        QCOMPARE(moved.count(), 1);
        QCOMPARE(reset.count(), 1);

        // a reload keeps its row; when that row is gone another one becomes current
        QVERIFY(ds.refresh());
        // A refresh that finds the current row again does not call the rule.
        QCOMPARE(took(), QStringList());
        QVERIFY(db.conn.execute(QStringLiteral("DELETE FROM series_infor WHERE id='SE3'")));
        // SE3 is gone from the file, so after the refresh SE1 becomes current.
        QVERIFY(ds.refresh());
        QCOMPARE(took(), QStringList{"SE1"});
        QVERIFY(db.conn.execute(QStringLiteral("DELETE FROM series_infor")));
        // With no rows left, the rule is called with no current row.
        QVERIFY(ds.refresh());
        QCOMPARE(took(), QStringList{"-"});

        // a filter that hides the current row moves it; one that keeps it does not
        QVERIFY(db.conn.execute(QStringLiteral("INSERT INTO series_infor (id, study_id, series_num, parts_id) VALUES "
                                               "('A', 'S1', '01', 'B1'), ('B', 'S1', '02', 'B2')")));
        // The refresh loads A and B and makes A current.
        QVERIFY(ds.refresh());
        QVERIFY(ds.setFilter(QStringLiteral("parts_id='B2'")));
        // The filter on B2 hides A, so B becomes current; switching it off keeps B.
        QVERIFY(ds.setFiltered(true));
        QVERIFY(ds.setFiltered(false));
        QVERIFY(ds.setFilter(QStringLiteral("parts_id='none'")));
        // A filter that matches nothing leaves no current row, recorded as "-"; switching it off
        // makes A current.
        QVERIFY(ds.setFiltered(true));
        QVERIFY(ds.setFiltered(false));
        QCOMPARE(took(), (QStringList{"A", "B", "-", "A"}));
        // Closing does not call the rule.
        ds.close();
        QCOMPARE(took(), QStringList());
    }

    // Rules belong to the database module: a second rule of a kind is refused loudly instead of
    // silently replacing the first; clearing one first is allowed.
    void hooksAreNotReplacedSilently_data()
    {
        QTest::addColumn<int>("hook");
        // One data row for each of the ten setters, picked by index in the switch below.
        for (int i = 0; i < 10; ++i)
            QTest::addRow("%d", i) << i;
    }
    void hooksAreNotReplacedSilently()
    {
        QFETCH(int, hook);
        Dataset ds;
        auto set = [&ds, hook](bool on) {
            // With on false, both are default-constructed empty callables, which clear the rule.
            const Dataset::Guard g = on ? Dataset::Guard([](Dataset &) { return true; }) : Dataset::Guard();
            const Dataset::Handler h = on ? Dataset::Handler([](Dataset &) {}) : Dataset::Handler();
            switch (hook) {
            case 0: ds.setBeforeInsert(g); break;
            case 1: ds.setAfterInsert(h); break;
            case 2: ds.setBeforeEdit(g); break;
            case 3: ds.setBeforePost(g); break;
            case 4: ds.setAfterPost(h); break;
            case 5: ds.setAfterCancel(h); break;
            case 6: ds.setBeforeDelete(g); break;
            case 7: ds.setAfterDelete(h); break;
            case 8: ds.setAfterOpen(h); break;
            // Every index past 8 goes to the after-scroll setter.
            default: ds.setAfterScroll(h); break;
            }
        };
        set(false); // clearing what is not set is fine
        set(true);
        // Setting a second rule of the same kind throws std::logic_error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, set(true));
        set(false);
        set(true);
    }

    void refusedReplacementKeepsTheFirstRule()
    {
        Db db;
        Dataset ds(&db.conn);
        // The object name is set so that the refusal message can name the dataset.
        ds.setObjectName(QStringLiteral("FDQrySeries"));
        ds.setSql(QStringLiteral("select * from series_infor order by series_num"));
        QStringList ran;
        ds.setAfterScroll([&ran](Dataset &) { ran << QStringLiteral("rule"); });
        try {
            ds.setAfterScroll([&ran](Dataset &) { ran << QStringLiteral("window"); });
            QFAIL("replaced silently");
        } catch (const std::logic_error &e) {
            // The exception text names the dataset by its object name.
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("FDQrySeries")), e.what());
        }
        QVERIFY(ds.open());
        // Only the first rule ran when open made the first row current.
        QCOMPARE(ran, QStringList{"rule"});
    }

    void signalsFollowTheRows()
    {
        Db db;
        Dataset ds(&db.conn);
        ds.setSql(QStringLiteral("select * from patient_infor order by id"));
        // Spies on the signals views listen to, to count what each step sends.
        QSignalSpy state(&ds, &Dataset::stateChanged);
        QSignalSpy current(&ds, &Dataset::currentRowChanged);
        QSignalSpy field(&ds, &Dataset::fieldChanged);
        QSignalSpy appended(&ds, &Dataset::rowAppended);
        QSignalSpy removed(&ds, &Dataset::rowRemoved);
        QSignalSpy reset(&ds, &Dataset::rowsReset);
        QVERIFY(ds.open());
        // open sends one rowsReset and one stateChanged, for Inactive to Browse.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(state.count(), 1);
        QVERIFY(ds.next());
        // currentRowChanged carries the new row index.
        QCOMPARE(current.last().at(0).toInt(), 1);
        QVERIFY(ds.setValue(QStringLiteral("memo"), QStringLiteral("m")));
        QCOMPARE(field.count(), 1);
        // fieldChanged carries the row and the column; this first setValue also changes the state
        // to Edit.
        QCOMPARE(field.last().at(0).toInt(), 1);
        QCOMPARE(field.last().at(1).toInt(), ds.fieldIndex(QStringLiteral("memo")));
        QCOMPARE(state.last().at(0).value<Dataset::State>(), Dataset::Edit);
        QVERIFY(ds.append());
        QCOMPARE(state.last().at(0).value<Dataset::State>(), Dataset::Insert);
        // append sends rowAppended and moves the state to Insert.
        QCOMPARE(appended.count(), 1);
        ds.cancel();
        // cancel removes the new row with rowRemoved and returns to row 1, which currentRowChanged
        // reports again.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(current.last().at(0).toInt(), 1);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication and runs every TestDataset slot.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
