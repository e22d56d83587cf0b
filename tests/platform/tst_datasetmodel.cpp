// The grid model over a dataset, checked by QAbstractItemModelTester while the dataset changes.

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using platform::data::Connection;
using platform::data::Dataset;
using platform::data::DatasetModel;

class TestDatasetModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // One connection to a database file in the temporary directory is shared by both slots, so
    // rows added, edited or removed by the first slot are still in dic when the second one runs.
    Connection m_conn;

private slots:
    void initTestCase()
    {
        // The password holds a non-ASCII character and a single quote, so opening checks that such
        // a key is passed through intact.
        QVERIFY(m_conn.open(m_dir.filePath(QStringLiteral("m.db")), QStringLiteral("模型'pw")));
        QVERIFY(m_conn.execute(QStringLiteral("CREATE TABLE dic (id TEXT PRIMARY KEY, code TEXT, name TEXT, icon BLOB)")));
        QVERIFY(m_conn.execute(QStringLiteral("CREATE TABLE other (id TEXT PRIMARY KEY, label TEXT)")));
        // Codes are zero-padded to two digits, "01" to "05", so ordering by code and the later
        // filter code<'03' compare as text in numeric order.
        for (int i = 1; i <= 5; ++i)
            QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO dic (id, code, name) VALUES (?, ?, ?)"),
                                   {QStringLiteral("D%1").arg(i), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')),
                                    QStringLiteral("名称%1").arg(i)}));
        // Only D1 gets a row in other, so the left join in the second slot has a label for one dic
        // row and NULL for the rest.
        QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO other VALUES ('D1', 'L1')")));
    }

    void followsTheDatasetUnderTheTester()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select rowid,* from dic order by code"));
        DatasetModel model(&ds);
        // The tester watches every signal the model emits while the dataset below changes, so a
        // broken begin/end pairing or a bad index fails the slot, not only the explicit checks.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(ds.open());
        QCOMPARE(model.rowCount(), 5);
        // The rowid plus the four columns of dic, so column 2 is code and column 3 is name.
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("code"));
        QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("名称2"));
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable)); // rowid
        QVERIFY(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);
        // CurrentRowRole is true on the dataset's current row, which is row 0 right after open.
        QVERIFY(model.data(model.index(0, 0), DatasetModel::CurrentRowRole).toBool());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(ds.append());
        QCOMPARE(model.rowCount(), 6);
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("D9")));
        QVERIFY(ds.setValue(QStringLiteral("name"), QStringLiteral("O'Brien \"张三\"")));
        // Each setValue is seen by the model as a changed cell, so two calls give at least two
        // dataChanged signals.
        QVERIFY(changed.count() >= 2);
        QCOMPARE(model.data(model.index(5, 3)).toString(), QStringLiteral("O'Brien \"张三\""));
        QVERIFY(ds.post());
        // After post the row shows the rowid the database gave it.
        QVERIFY(model.data(model.index(5, 0)).toLongLong() > 0); // rowid filled in
        QVERIFY(ds.append());
        // Cancelling an appended row takes it away again, so the count falls back to 6.
        ds.cancel();
        QCOMPARE(model.rowCount(), 6);

        // an edit through the model moves the dataset to the row first
        QVERIFY(model.setData(model.index(2, 3), QStringLiteral("改")));
        QCOMPARE(ds.currentRow(), 2);
        QCOMPARE(ds.state(), Dataset::Edit);
        // The rowid column refuses edits through the model as it refuses the editable flag.
        QVERIFY(!model.setData(model.index(2, 0), 5)); // rowid
        // Editing another row while row 2 is in Edit posts row 2 first, which the query on the
        // table below shows, and then moves to row 3.
        QVERIFY(model.setData(model.index(3, 3), QStringLiteral("also")));
        QCOMPARE(m_conn.scalar(QStringLiteral("SELECT name FROM dic WHERE code='03'")).toString(), QStringLiteral("改"));
        QVERIFY(ds.post());
        // CurrentRowRole follows the move: row 3 is current now and row 2 no longer is.
        QVERIFY(model.data(model.index(3, 0), DatasetModel::CurrentRowRole).toBool());
        QVERIFY(!model.data(model.index(2, 0), DatasetModel::CurrentRowRole).toBool());

        QVERIFY(ds.last());
        QVERIFY(ds.remove());
        QCOMPARE(model.rowCount(), 5);

        // Only the rows with codes "01" and "02" pass, so two rows are left.
        QVERIFY(ds.setFilter(QStringLiteral("code<'03'")));
        QVERIFY(ds.setFiltered(true));
        QCOMPARE(model.rowCount(), 2);
        // With controls disabled the model is not told of each step while the cursor walks the
        // rows and the filter is switched off; the count of 5 is checked only after
        // enableControls.
        ds.disableControls();
        for (ds.first(); !ds.eof(); ds.next()) {
        }
        QVERIFY(ds.setFiltered(false));
        ds.enableControls();
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(ds.refresh());
        QCOMPARE(model.rowCount(), 5);
        ds.close();
        // Closing leaves the model with neither rows nor columns.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }

    void columnsTitlesAndReadOnlyQueries()
    {
        Dataset ds(&m_conn);
        // A join of dic and other: until an update table is named the dataset is read-only.
        ds.setSql(QStringLiteral("select d.*, o.label from dic d left join other o on o.id=d.id order by d.code"));
        DatasetModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataset(&ds);
        // Names match case-insensitively and are kept in the dataset's spelling; "missing" is not
        // a field and is dropped, leaving name, code and icon.
        model.setColumns({QStringLiteral("NAME"), QStringLiteral("code"), QStringLiteral("missing"), QStringLiteral("icon")});
        // A title replaces the field name as header text for that column only; code keeps its
        // name.
        model.setTitle(QStringLiteral("name"), QStringLiteral("名称"));
        QVERIFY(ds.open());
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.columns(), (QStringList{"name", "code", "icon"}));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("code"));
        QCOMPARE(model.modelColumn(QStringLiteral("CODE")), 1);
        // fieldColumn maps a model column back to the dataset's field index.
        QCOMPARE(model.fieldColumn(0), ds.fieldIndex(QStringLiteral("name")));
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable)); // a join is read-only
        QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("x")));
        // A NULL blob reads as an invalid value, not as an empty byte array.
        QVERIFY(!model.data(model.index(0, 2), Qt::EditRole).isValid()); // NULL blob
        // The blob holds a zero byte, so reading it back checks it is not cut short there.
        QVERIFY(m_conn.execute(QStringLiteral("UPDATE dic SET icon=? WHERE id='D1'"), {QByteArray("\x01\x00", 2)}));
        QVERIFY(ds.refresh());
        QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).toByteArray(), QByteArray("\x01\x00", 2));

        // Naming dic as the update table makes columns of dic editable even inside the join.
        ds.setUpdateTable(QStringLiteral("dic"));
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
        model.setColumns({QStringLiteral("label")});
        // label comes from other, not dic, so its column stays read-only.
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable)); // not a column of dic
    }
};

QTEST_GUILESS_MAIN(TestDatasetModel)
#include "tst_datasetmodel.moc"
