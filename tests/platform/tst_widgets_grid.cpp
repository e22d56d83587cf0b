// The data grid: current row kept in step with the dataset both ways, ticked rows, pick-list
// texts, check-box columns, in-place editors, walks with suspended updates; its model under the
// item model tester.

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/widgets/dbgrid.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using platform::data::Connection;
using platform::data::Dataset;
using platform::data::DatasetModel;
using platform::data::PickList;
using namespace platform::widgets;

class TestWidgetsGrid : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Connection m_conn;

    void reset()
    {
        QVERIFY(m_conn.execute(QStringLiteral("DELETE FROM users")));
        const QStringList names = {QStringLiteral("张三"), QStringLiteral("O'Brien"), QStringLiteral("李\"四\""),
                                   QStringLiteral("王五"), QStringLiteral("赵六")};
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO users VALUES (?, ?, ?, ?, ?, ?)"),
                                   {QStringLiteral("U%1").arg(i + 1), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                    names[i], i % 2, i == 3 ? 1 : 0, QStringLiteral("2024-05-0%1").arg(i + 1)}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_conn.open(m_dir.filePath(QStringLiteral("g.db")), QStringLiteral("表格'pw")));
        QVERIFY(m_conn.execute(QStringLiteral("CREATE TABLE users (id TEXT PRIMARY KEY, code TEXT, display_name TEXT, "
                                              "system INTEGER, disabled INTEGER, exp_date TEXT)")));
    }

    void init() { reset(); }

    // Moving the dataset selects its row in the grid; choosing a row in the grid moves the
    // dataset; a refused post keeps both where they were.
    void selectionFollowsBothWays()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from users order by code"));
        DBGrid grid;
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setColumns({{QStringLiteral("code"), QStringLiteral("编号"), 60, Qt::AlignCenter},
                         {QStringLiteral("display_name"), QStringLiteral("显示名"), 120},
                         {QStringLiteral("system"), QStringLiteral("类型")}});
        grid.setDataset(&ds);
        QVERIFY(ds.open());
        grid.resize(400, 300);
        grid.show();
        QCOMPARE(grid.model()->columnCount(), 3);
        QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("显示名"));
        QCOMPARE(grid.horizontalHeader()->sectionSize(0), 60);
        QCOMPARE(grid.model()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
        QCOMPARE(grid.currentIndex().row(), 0);

        QVERIFY(ds.moveTo(3));
        QCOMPARE(grid.currentIndex().row(), 3);
        QCOMPARE(grid.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(grid.selectionModel()->selectedRows().first().row(), 3);

        grid.setCurrentIndex(grid.model()->index(1, 1));
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(ds.asString(QStringLiteral("display_name")), QStringLiteral("O'Brien"));

        // keyboard
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(ds.currentRow(), 2);

        // a refused post: the grid goes back to the row being edited
        ds.setBeforePost([](Dataset &) { return false; });
        QVERIFY(ds.setValue(QStringLiteral("display_name"), QStringLiteral("改")));
        grid.setCurrentIndex(grid.model()->index(4, 0));
        QCOMPARE(ds.currentRow(), 2);
        QTRY_COMPARE(grid.currentIndex().row(), 2);
        ds.setBeforePost(nullptr);
        ds.cancel();

        // reopening keeps the columns and selects the current row
        QVERIFY(ds.refresh());
        QCOMPARE(grid.horizontalHeader()->sectionSize(0), 60);
        QCOMPARE(grid.currentIndex().row(), ds.currentRow());

        // a double click reports its row
        QSignalSpy dbl(&grid, &DBGrid::rowDoubleClicked);
        const QRect cell = grid.visualRect(grid.model()->index(4, 1));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(dbl.first().first().toInt(), 4);
        QCOMPARE(ds.currentRow(), 4);
        QCOMPARE(ds.state(), Dataset::Browse); // read-only grid: no editor
        QVERIFY(!grid.isEditing());
    }

    // Stored values shown as texts; appended entries; unknown keys show nothing; the key stays.
    void pickListDisplay()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from users order by code"));
        QVERIFY(ds.open());
        DBGrid grid;
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setDataset(&ds);
        PickList kinds;
        kinds.append(QStringLiteral("操作员"), 0);
        grid.setPickList(QStringLiteral("system"), kinds);
        const int col = grid.columnOf(QStringLiteral("system"));
        const QModelIndex admin = grid.model()->index(1, col);
        QCOMPARE(grid.model()->index(0, col).data().toString(), QStringLiteral("操作员"));
        QCOMPARE(admin.data().toString(), QString()); // 1 not in the list yet
        grid.appendPickItem(QStringLiteral("system"), QStringLiteral("管理员"), 1);
        QCOMPARE(admin.data().toString(), QStringLiteral("管理员"));
        QCOMPARE(admin.data(Qt::EditRole).toInt(), 1);
        QCOMPARE(grid.pickList(QStringLiteral("system")).texts.size(), 2);

        // texts without keys store themselves
        PickList plain;
        plain.append(QStringLiteral("a"));
        plain.append(QStringLiteral("b"), QStringLiteral("B"));
        QCOMPARE(plain.keys, (QStringList{"a", "B"}));
        QCOMPARE(plain.textFor(QStringLiteral("a")), QStringLiteral("a"));
        QCOMPARE(plain.indexOfKey(QVariant()), -1);

        // a formatted column
        grid.datasetModel()->setFormatter(QStringLiteral("exp_date"), [](const QVariant &v) {
            return v.toString().replace(QLatin1Char('-'), QLatin1Char('/'));
        });
        QCOMPARE(grid.model()->index(0, grid.columnOf(QStringLiteral("exp_date"))).data().toString(),
                 QStringLiteral("2024/05/01"));
        QCOMPARE(ds.state(), Dataset::Browse);
    }

    // Ticked rows are independent of the current row; Select all and Clear; a click on the
    // first cell's box ticks it even in a read-only grid; ticks follow their rows' keys through
    // removals, appends and reloads.
    void multiSelectWithCheckBoxes()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from users order by code"));
        QVERIFY(ds.open());
        DBGrid grid;
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setColumns({{QStringLiteral("code")}, {QStringLiteral("display_name")}});
        grid.setDataset(&ds);
        grid.setMultiSelect(true);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        // tick the rows whose "disabled" is 0, as a permission window does on opening
        grid.beginUpdate();
        for (ds.first(); !ds.eof(); ds.next())
            grid.setRowChecked(ds.currentRow(), ds.asInt(QStringLiteral("disabled")) == 0);
        ds.first();
        grid.endUpdate();
        QCOMPARE(grid.checkedRows(), (QList<int>{0, 1, 2, 4}));
        QCOMPARE(grid.currentIndex().row(), 0);
        QCOMPARE(grid.model()->index(3, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        // a real click on row 3's box
        QStyleOptionViewItem opt;
        opt.initFrom(grid.viewport());
        opt.rect = grid.visualRect(grid.model()->index(3, 0));
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = grid.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &grid);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box.center());
        QVERIFY(grid.isRowChecked(3));
        QCOMPARE(ds.currentRow(), 0); // a tick does not move the current row
        QCOMPARE(ds.state(), Dataset::Browse); // a tick is not an edit

        grid.uncheckAll();
        QVERIFY(grid.checkedRows().isEmpty());
        grid.checkAll();
        QCOMPARE(grid.checkedRows().size(), 5);

        // ticks move with appended and removed rows
        QVERIFY(ds.moveTo(1));
        QVERIFY(ds.remove());
        QCOMPARE(grid.checkedRows().size(), 4);
        QVERIFY(ds.append());
        QVERIFY(!grid.isRowChecked(4));
        QCOMPARE(grid.currentIndex().row(), 4);
        ds.cancel(); // the grid's own move off the dropped row must not touch the dataset
        QCOMPARE(ds.rowCount(), 4);
        QCOMPARE(ds.currentRow(), 1); // back where the append started
        QCOMPARE(grid.currentIndex().row(), 1);
        QVERIFY(ds.refresh());
        QCOMPARE(grid.checkedRows().size(), 4);
        QVERIFY(ds.setFilter(QStringLiteral("code>'03'")));
        QVERIFY(ds.setFiltered(true));
        QCOMPARE(grid.checkedRows(), (QList<int>{0, 1}));
        grid.uncheckAll();
        QVERIFY(ds.setFiltered(false));
        QVERIFY(grid.checkedRows().isEmpty());

        // a query without "id": ticks by the named key
        Dataset perms(&m_conn);
        perms.setSql(QStringLiteral("select code as c_id, display_name from users order by code"));
        QVERIFY(perms.open());
        DBGrid g2;
        g2.setDataset(&perms);
        g2.setMultiSelect(true, QStringLiteral("c_id"));
        g2.setRowChecked(2, true);
        QVERIFY(perms.refresh());
        QCOMPARE(g2.checkedRows(), QList<int>{2});
    }

    // A check-box column shows and stores 1/0 when the grid is editable; a read-only grid shows
    // the boxes but does not change them.
    void checkBoxColumn()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from users order by code"));
        QVERIFY(ds.open());
        DBGrid grid;
        grid.setColumns({{QStringLiteral("code"), QString(), -1, Qt::AlignLeft, true}, {QStringLiteral("disabled")}});
        grid.setDataset(&ds);
        grid.setCheckBoxColumn(QStringLiteral("disabled"));
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QModelIndex cell = grid.model()->index(3, 1);
        QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(cell.data(Qt::DisplayRole), QVariant());
        QVERIFY(!(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable)); // read-only column

        QStyleOptionViewItem opt;
        opt.initFrom(grid.viewport());
        opt.rect = grid.visualRect(grid.model()->index(2, 1));
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QPoint box = grid.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &grid).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(ds.state(), Dataset::Browse); // read-only grid
        QCOMPARE(grid.model()->index(2, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        grid.setGridReadOnly(false);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(ds.currentRow(), 2);
        QCOMPARE(ds.state(), Dataset::Edit);
        QCOMPARE(ds.asInt(QStringLiteral("disabled")), 1);
        QVERIFY(ds.next()); // moving posts, as database grids do
        QCOMPARE(m_conn.scalar(QStringLiteral("SELECT disabled FROM users WHERE code='03'")).toInt(), 1);
    }

    // In-place editors: a pick list chooses a text and stores its key; a drop-down with typing
    // stores the text; the date editor stores its masked text, empty as NULL.
    void inPlaceEditors()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from users order by code"));
        QVERIFY(ds.open());
        DBGrid grid;
        grid.setColumns({{QStringLiteral("code")}, {QStringLiteral("system")}, {QStringLiteral("display_name")},
                         {QStringLiteral("exp_date")}});
        grid.setDataset(&ds);
        grid.setGridReadOnly(false);
        PickList kinds;
        kinds.append(QStringLiteral("操作员"), 0);
        kinds.append(QStringLiteral("管理员"), 1);
        grid.setPickList(QStringLiteral("system"), kinds);
        grid.setComboEditor(QStringLiteral("display_name"), {QStringLiteral("甲"), QStringLiteral("乙 'q'")});
        grid.setDateMaskEditor(QStringLiteral("exp_date"));
        grid.resize(500, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        QVERIFY(grid.editField(QStringLiteral("system")));
        auto *pick = grid.findChild<QComboBox *>(QStringLiteral("gridPickEditor"));
        QVERIFY(pick);
        QCOMPARE(pick->currentText(), QStringLiteral("操作员"));
        pick->setCurrentIndex(1);
        grid.setCurrentIndex(grid.model()->index(0, grid.columnOf(QStringLiteral("display_name")))); // commits
        QCOMPARE(ds.asInt(QStringLiteral("system")), 1);
        QCOMPARE(ds.state(), Dataset::Edit);

        QVERIFY(grid.editField(QStringLiteral("display_name")));
        auto *combo = grid.findChild<QComboBox *>(QStringLiteral("gridComboEditor"));
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), QStringLiteral("张三"));
        QCOMPARE(combo->lineEdit()->selectedText(), QStringLiteral("张三"));
        combo->setEditText(QStringLiteral("乙 'q'"));
        grid.setCurrentIndex(grid.model()->index(0, grid.columnOf(QStringLiteral("exp_date"))));
        QCOMPARE(ds.asString(QStringLiteral("display_name")), QStringLiteral("乙 'q'"));

        QVERIFY(grid.editField(QStringLiteral("exp_date")));
        auto *date = grid.findChild<QLineEdit *>(QStringLiteral("gridDateEditor"));
        QVERIFY(date);
        QCOMPARE(date->text(), QStringLiteral("2024/05/01"));
        date->clear();
        QTest::keyClicks(date, QStringLiteral("20240607"));
        grid.setCurrentIndex(grid.model()->index(0, 0));
        QCOMPARE(ds.asString(QStringLiteral("exp_date")), QStringLiteral("2024/06/07"));
        QVERIFY(ds.post());
        QCOMPARE(m_conn.scalar(QStringLiteral("SELECT exp_date FROM users WHERE code='01'")).toString(),
                 QStringLiteral("2024/06/07"));

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old editor
        QVERIFY(grid.editField(QStringLiteral("exp_date")));
        date = grid.findChild<QLineEdit *>(QStringLiteral("gridDateEditor"));
        date->clear();
        grid.setCurrentIndex(grid.model()->index(0, 0));
        QVERIFY(ds.isNull(QStringLiteral("exp_date")));
        ds.cancel();

        // an unchanged value does not start an edit
        QVERIFY(grid.editField(QStringLiteral("display_name")));
        grid.setCurrentIndex(grid.model()->index(0, 0));
        QCOMPARE(ds.state(), Dataset::Browse);
    }

    // A walk with updates suspended: one reset at the end, the grid on the dataset's row.
    void walkWithSuspendedUpdates()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from users order by code"));
        QVERIFY(ds.open());
        DBGrid grid;
        grid.setDataset(&ds);
        QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(grid.model(), &QAbstractItemModel::dataChanged);
        grid.beginUpdate();
        grid.beginUpdate(); // nested
        for (ds.first(); !ds.eof(); ds.next()) {
            QVERIFY(ds.setValue(QStringLiteral("disabled"), 0));
            QVERIFY(ds.post());
        }
        QVERIFY(ds.moveTo(2));
        grid.endUpdate();
        QCOMPARE(resets.count(), 0);
        grid.endUpdate();
        QCOMPARE(resets.count(), 1);
        for (const QList<QVariant> &c : changes) // only the current-row mark moved
            QCOMPARE(c.at(2).value<QList<int>>(), QList<int>{DatasetModel::CurrentRowRole});
        QCOMPARE(grid.currentIndex().row(), 2);
        QCOMPARE(m_conn.scalar(QStringLiteral("SELECT count(*) FROM users WHERE disabled=0")).toInt(), 5);
    }
};

QTEST_MAIN(TestWidgetsGrid)
#include "tst_widgets_grid.moc"
