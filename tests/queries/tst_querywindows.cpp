// The saved-query windows driven through their controls with scripted dialogs against a real
// database: the list, the parameter window, the result table's commands and its exports. With
// LUMORA_SHOT_DIR set, pictures of the windows in Chinese and English.

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/report/gridexport.h"
#include "platform/report/previewwindow.h"
#include "platform/report/report.h"
#include "platform/widgets/dbgrid.h"
#include "queries/querytestdata.h"
#include "queries/uquery_export.h"
#include "queries/uquery_list.h"
#include "queries/uquery_param.h"
#include "queries/uquery_table.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace querytest;
namespace rpt = platform::report;

namespace {

// A saved query of ten rows for Locate, and one that writes.
void addTestQueries(ListsDb &db)
{
    // Each of the ten rows is its own literal select of columns c1 and c2, joined with union all
    // further down, so QLOC returns one row per i and needs no table.
    QStringList rows;
    for (int i = 0; i < 10; ++i) {
        QString a = QStringLiteral("a%1").arg(i), b = QStringLiteral("b%1").arg(i);
        // Row 4 carries "Needle" in c2, row 8 "NEEDLE" in c1 and row 6 "only-b" in c2; locate_data
        // depends on exactly these positions and letter cases.
        if (i == 4)
            b = QStringLiteral("Needle");
        if (i == 8)
            a = QStringLiteral("NEEDLE");
        if (i == 6)
            b = QStringLiteral("only-b");
        rows << QStringLiteral("select '%1' c1, '%2' c2").arg(a, b);
    }
    // QLOC is stored with font size 9 and row height 20, the values fontAndRowHeightAreStored
    // expects before it changes them; the result of exec is not checked here.
    db.exec(QStringLiteral("insert into query_list (id, code, name, title, sql_txt, font_name, font_size, row_height) "
                           "values ('QLOC', '901', 'locate', 'Locate', ?, 'DejaVu Sans', 9, 20)"),
            {rows.join(QStringLiteral(" union all "))});
    // QDEL starts out as a plain delete; refusedQueryTellsWhyAndTheNextRuns replaces its sql_txt
    // with each statement it checks.
    db.exec(QStringLiteral("insert into query_list (id, code, name, title, sql_txt) values "
                           "('QDEL', '902', 'writes', 'Writes', 'delete from study_infor')"));
}

// Finds the top-level item whose Qt::UserRole data equals the query id and makes it both current
// and selected, because listViewsAndRefresh shows that OpenSelected returns false once the
// selection is cleared.
void selectQuery(TfrmQueryList &w, const QString &id)
{
    QTreeWidget *list = child<QTreeWidget>(&w, "lvQuery");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == id) {
            list->setCurrentItem(list->topLevelItem(i));
            list->topLevelItem(i)->setSelected(true);
            return;
        }
    // Reached only when no listed item carries the id, for example when queries were inserted
    // after the window loaded its list and no refresh followed.
    QFAIL("query not listed");
}

// Types a value into a row of the parameter window's grid, as leaving its editor does.
void setParam(QWidget *dlg, int row, const QString &value)
{
    // Column 1 of the parameter grid holds the values and column 0 the names, as rowOf reads them;
    // the value goes in through the model's EditRole, bypassing any editor widget.
    auto *grid = child<platform::widgets::DBGrid>(dlg, "grdParam");
    grid->model()->setData(grid->model()->index(row, 1), value, Qt::EditRole);
}

// Reads the grid through GridTableOf, the same table the exports are written from, so the result
// is directly comparable with read-back files: a tab-joined title line, then one tab-joined line
// per row.
QStringList gridRows(platform::widgets::DBGrid *grid)
{
    QStringList out;
    const rpt::GridTable t = GridTableOf(grid, QString());
    out << t.titles.join(QLatin1Char('\t'));
    for (int r = 0; r < t.rowCount; ++r) {
        QStringList cells;
        for (int c = 0; c < t.titles.size(); ++c)
            cells << t.text(r, c);
        out << cells.join(QLatin1Char('\t'));
    }
    return out;
}

// The daily count query of the filled clinic run with its default parameters, as the list
// window leaves it for the table window.
TDMSQL::TQueryRun runDaily(ListsDb &db)
{
    // Fills the clinic data first, so a caller needs only a fresh ListsDb.
    fillClinic(db.sql());
    TDMSQL &sql = db.sql();
    sql.LoadQueryList(DailyId);
    sql.LoadQueryParam();
    // The run status is returned; the rows stay in sql.FDQryQTable, which a TfrmQueryTable built
    // afterwards shows, as rerunReplacesRowsAndLines does.
    return sql.RunQueryTable(sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt"))));
}

} // namespace

// Each test builds its own ListsDb, so parameter values, fonts and row heights stored by one test
// are not seen by the next; modal windows are answered through onNextModal callbacks registered
// before the click that opens them.
class TestQueryWindows : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void listViewsAndRefresh()
    {
        ListsDb db;
        QVERIFY(db.ok);
        TfrmQueryList w(*db.db.ctrl, db.sql(), *db.lists);
        QTreeWidget *list = child<QTreeWidget>(&w, "lvQuery");
        // The seeded queries come from the database's own scripts; only a lower bound of nine is
        // relied on here.
        const int seeded = list->topLevelItemCount();
        QVERIFY(seeded >= 9);
        QCOMPARE(w.View(), TfrmQueryList::TView::Icon);
        click(&w, "btnReport");
        QCOMPARE(w.View(), TfrmQueryList::TView::Report);
        // The report view shows the tree itself in the stacked widget, while both icon sizes are
        // shown by the separate lvQueryIcons list view.
        QCOMPARE(w.findChild<QStackedWidget *>()->currentWidget(), list);
        click(&w, "btnSmlIcon");
        QCOMPARE(child<QListView>(&w, "lvQueryIcons")->iconSize(), QSize(16, 16));
        click(&w, "btnIcon");
        QCOMPARE(child<QListView>(&w, "lvQueryIcons")->iconSize(), QSize(32, 32));
        // The two queries are inserted after the window loaded its list, so only btnRefresh makes
        // them appear, raising the count by exactly two.
        addTestQueries(db);
        click(&w, "btnRefresh");
        QCOMPARE(list->topLevelItemCount(), seeded + 2);
        // The record count label ends with the new total, whatever text comes before it.
        QVERIFY(child<QLabel>(&w, "lblRecordCount")->text().endsWith(QString::number(seeded + 2)));
        // Open with nothing selected does nothing.
        list->clearSelection();
        QVERIFY(!w.OpenSelected());
    }

    // Open: the parameter window asks, the values are stored, the table shows the rows.
    void openRunsWithParameters()
    {
        ListsDb db;
        QVERIFY(db.ok);
        fillClinic(db.sql());
        TfrmQueryList w(*db.db.ctrl, db.sql(), *db.lists);
        selectQuery(w, DailyId);
        int rows = -1;
        QString paramLine, count;
        // The outer callback answers the parameter window; the inner one is registered before
        // btnQuery is clicked so that it catches the table window that the click opens.
        onNextModal([&](QWidget *dlg) {
            QCOMPARE(dlg->objectName(), QStringLiteral("frmQueryParam"));
            // Row 0 is the begin date, the first entry of the parameter line checked below.
            setParam(dlg, 0, QStringLiteral("2026/03/02"));
            onNextModal([&](QWidget *table) {
                auto *t = qobject_cast<TfrmQueryTable *>(table);
                rows = t->grid()->model()->rowCount();
                paramLine = t->paramLine();
                count = child<QLabel>(table, "lblRecordCount")->text();
                click(table, "btnClose");
            });
            click(dlg, "btnQuery");
        });
        QVERIFY(w.OpenSelected());
        // The unfiltered daily result holds two days, the first being 2026-03-01; starting at
        // 2026/03/02 leaves one row.
        QCOMPARE(rows, 1);
        QVERIFY2(paramLine.contains(QStringLiteral("开始日期=2026/03/02;结束日期=2026/12/31;")), qPrintable(paramLine));
        QVERIFY(count.endsWith(QLatin1Char('1')));
        // The typed begin date replaces the stored defualt_value, so the next opening offers it
        // again.
        QCOMPARE(db.scalar(QStringLiteral("select defualt_value from query_param where query_id=? and param_name='{begin_date}'"),
                           {DailyId}).toString(),
                 QStringLiteral("2026/03/02"));
    }

    void cancelStoresValuesAndRunsNothing()
    {
        ListsDb db;
        QVERIFY(db.ok);
        TfrmQueryList w(*db.db.ctrl, db.sql(), *db.lists);
        selectQuery(w, DailyId);
        QStringList shown;
        onNextModal([&](QWidget *dlg) {
            auto *grid = child<platform::widgets::DBGrid>(dlg, "grdParam");
            // Both value cells are read before anything is edited, so shown holds the seeded
            // defaults as displayed, already turned from @ tokens into dates.
            for (int r = 0; r < 2; ++r)
                shown << grid->model()->index(r, 1).data().toString();
            setParam(dlg, 1, QStringLiteral("2026/05/06"));
            // Cancel still writes the edited end date back (checked below), yet OpenSelected
            // returns false and no statement runs, leaving FDQryQTable inactive.
            click(dlg, "btnCancel");
        });
        QVERIFY(!w.OpenSelected());
        QVERIFY(!db.sql().FDQryQTable.isActive());
        // The seeded dates are this month's first day and today; the one left alone stays so.
        const QDate today = QDate::currentDate();
        QCOMPARE(shown, QStringList({QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy/MM/dd")),
                                     today.toString(QStringLiteral("yyyy/MM/dd"))}));
        const QString stored = QStringLiteral("select defualt_value from query_param where query_id=? and param_name=?");
        QCOMPARE(db.scalar(stored, {DailyId, QStringLiteral("{end_date}")}).toString(), QStringLiteral("2026/05/06"));
        // The untouched begin date keeps its token @month_start rather than the date it was shown
        // as.
        QCOMPARE(db.scalar(stored, {DailyId, QStringLiteral("{begin_date}")}).toString(), QStringLiteral("@month_start"));
    }

    // Each value cell of the parameter window opens its own row's editor, opened by the mouse
    // or the keyboard, in either order; what was typed reaches the query and the table.
    void parameterEditorsThroughTheView_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<bool>("dateFirst");
        QTest::addColumn<bool>("leaveByNameCell");
        // Three flags of two values give eight rows: mouse or keys, which editor is opened first,
        // and whether the last editor is left by clicking a name cell or by pressing Query.
        for (const bool keyboard : {false, true})
            for (const bool dateFirst : {true, false})
                for (const bool byName : {false, true})
                    QTest::addRow("%s, %s first, %s", keyboard ? "keys" : "mouse", dateFirst ? "date" : "dept",
                                  byName ? "leave by a name cell" : "press query")
                        << keyboard << dateFirst << byName;
    }

    void parameterEditorsThroughTheView()
    {
        QFETCH(bool, keyboard);
        QFETCH(bool, dateFirst);
        QFETCH(bool, leaveByNameCell);
        ListsDb db;
        QVERIFY(db.ok);
        fillClinic(db.sql());
        // The 10:00 study of 2026-03-01 was sent by 普外科.
        db.exec(QStringLiteral("update visit_infor set dept_id='453D78E6-2A5F-5097-99DE-3D1EBAECC1C0' where id="
                               "(select visit_id from study_infor where study_date='2026-03-01 10:00:00')"));
        TfrmQueryList w(*db.db.ctrl, db.sql(), *db.lists);
        selectQuery(w, DeptListId);
        int rows = -1;
        QString paramLine;
        QStringList editors;
        onNextModal([&](QWidget *dlg) {
            // A failed check leaves the window: it is closed rather than left waiting.
            struct Closer {
                QWidget *dlg;
                ~Closer()
                {
                    // Runs when the lambda returns, including an early return from a failed
                    // QVERIFY; it rejects only if the dialog is still the active modal widget, so
                    // OpenSelected can return.
                    if (QApplication::activeModalWidget() == dlg)
                        qobject_cast<QDialog *>(dlg)->reject();
                }
            } closer{dlg};
            // Key clicks and focus changes need an active window, so the test waits for activation
            // before touching the grid.
            dlg->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dlg));
            auto *grid = child<platform::widgets::DBGrid>(dlg, "grdParam");
            QAbstractItemModel *m = grid->model();
            // Rows are looked up by their displayed name in column 0 because their order comes
            // from the database; -1 marks a missing name and fails the QVERIFY below.
            auto rowOf = [m](const QString &name) {
                for (int r = 0; r < m->rowCount(); ++r)
                    if (m->index(r, 0).data().toString() == name)
                        return r;
                return -1;
            };
            const int dateRow = rowOf(QStringLiteral("开始日期")), deptRow = rowOf(QStringLiteral("送检科室"));
            const int endRow = rowOf(QStringLiteral("结束日期"));
            QVERIFY(dateRow >= 0 && deptRow >= 0 && endRow >= 0);
            // Returns the editor only if the grid is editing exactly the value cell of that row
            // and has an index widget there; nullptr makes the caller's QVERIFY2 fail.
            auto open = [&](int row) -> QWidget * {
                const QModelIndex cell = m->index(row, 1);
                if (keyboard) {
                    grid->setFocus();
                    QTest::keyClick(grid, Qt::Key_Escape); // an editor left open by moving is closed
                    // The current row is moved one arrow key at a time, as a user would, up or
                    // down to the target row.
                    while (grid->currentIndex().row() < row)
                        QTest::keyClick(grid, Qt::Key_Down);
                    while (grid->currentIndex().row() > row)
                        QTest::keyClick(grid, Qt::Key_Up);
                    // Right moves from the name column into the value column when the cursor is
                    // not already there.
                    if (grid->currentIndex().column() != 1)
                        QTest::keyClick(grid, Qt::Key_Right);
                    // F2 opens the editor only when moving to the cell has not already opened one.
                    if (!grid->isEditing())
                        QTest::keyClick(grid, Qt::Key_F2);
                } else {
                    // A single click on the centre of the value cell is expected to open its
                    // editor without F2.
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
                }
                // Processes pending deleteLater calls so that an editor closed by this step is
                // destroyed before indexWidget is asked for the cell's editor.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QWidget *editor = grid->indexWidget(cell);
                if (!grid->isEditing() || grid->currentIndex() != cell || !editor)
                    return nullptr;
                // The editor's object name is recorded so the order of opening can be compared
                // with gridDateEditor and gridComboEditor below.
                editors << editor->objectName();
                return editor;
            };
            // Digits are typed key by key; Chinese comes from the input method.
            auto typeInto = [](QWidget *editor, const QString &text) {
                // Ctrl+A selects the editor's current text, so what follows replaces the default
                // rather than being appended to it.
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                // Only the first character decides the path: "20260301" is typed key by key, while
                // "普外科" is committed in one input method event.
                if (text.front().unicode() < 0x80) {
                    QTest::keyClicks(editor, text);
                } else {
                    QInputMethodEvent commit;
                    commit.setCommitString(text);
                    QApplication::sendEvent(editor, &commit);
                }
            };
            // The loop runs twice, once per editor, in the order chosen by dateFirst.
            for (const bool date : {dateFirst, !dateFirst}) {
                QWidget *editor = open(date ? dateRow : deptRow);
                QVERIFY2(editor, date ? "no date editor" : "no department editor");
                // The digits 20260301 end up stored as 2026/03/01, as the checks after
                // OpenSelected show.
                typeInto(editor, date ? QStringLiteral("20260301") : QStringLiteral("普外科"));
            }
            // Clicking the end date's name cell moves away from the open editor before Query is
            // pressed; without it, pressing Query itself must carry the open editor's value into
            // the query.
            if (leaveByNameCell)
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(m->index(endRow, 0)).center());
            onNextModal([&](QWidget *table) {
                auto *t = qobject_cast<TfrmQueryTable *>(table);
                rows = t->grid()->model()->rowCount();
                paramLine = t->paramLine();
                click(table, "btnClose");
            });
            QTest::mouseClick(child<QPushButton>(dlg, "btnQuery"), Qt::LeftButton);
        });
        QVERIFY(w.OpenSelected());
        // Editors are expected in the order they were opened, so the list is reversed when the
        // department comes first.
        QStringList expected{QStringLiteral("gridDateEditor"), QStringLiteral("gridComboEditor")};
        if (!dateFirst)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(editors, expected);
        QVERIFY2(paramLine.contains(QStringLiteral("开始日期=2026/03/01;")), qPrintable(paramLine));
        QVERIFY2(paramLine.contains(QStringLiteral("送检科室=普外科;")), qPrintable(paramLine));
        // Only the 10:00 study of 2026-03-01 was assigned to 普外科, so the department query returns
        // one row.
        QCOMPARE(rows, 1);
        QCOMPARE(db.scalar(QStringLiteral("select defualt_value from query_param where query_id=? and param_name='{dept_name}'"),
                           {DeptListId}).toString(),
                 QStringLiteral("普外科"));
        QCOMPARE(db.scalar(QStringLiteral("select defualt_value from query_param where query_id=? and param_name='{begin_date}'"),
                           {DeptListId}).toString(),
                 QStringLiteral("2026/03/01"));
    }

    // A refused saved query tells what it uses; nothing changes and the next query opens.
    void refusedQueryTellsWhyAndTheNextRuns_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("why");
        // The second column is what the refusal message must name in place of %s.
        QTest::newRow("delete") << "delete from study_infor" << "DELETE";
        QTest::newRow("key") << "PRAGMA key='other'" << "PRAGMA key";
        QTest::newRow("kdf_iter") << "PRAGMA kdf_iter=1" << "PRAGMA kdf_iter";
        QTest::newRow("attach") << "attach database '/tmp/lumora-query-attach.db' as x" << "ATTACH";
    }
    void refusedQueryTellsWhyAndTheNextRuns()
    {
        QFETCH(QString, sql);
        QFETCH(QString, why);
        ListsDb db;
        QVERIFY(db.ok);
        fillClinic(db.sql());
        addTestQueries(db);
        // QDEL's stored text becomes the row's statement; the list window reads it on opening, so
        // no refresh is needed.
        QVERIFY(db.exec(QStringLiteral("update query_list set sql_txt=? where id='QDEL'"), {sql}));
        TfrmQueryList w(*db.db.ctrl, db.sql(), *db.lists);
        selectQuery(w, QStringLiteral("QDEL"));
        // A refused query opens no window and OpenSelected returns false.
        QVERIFY(!w.OpenSelected());
        QCOMPARE(db.db.dialogs.messages().last(), QString(db.lang().Msg_query_readonly).replace(QStringLiteral("%s"), why));
        QVERIFY(db.db.dialogs.messages().last().contains(why));
        // study_infor still holds its four rows after the delete was refused.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from study_infor")).toInt(), 4);
        // QLOC has no parameters, so opening it goes straight to the table window, the only modal
        // answered here.
        selectQuery(w, QStringLiteral("QLOC"));
        int rows = -1;
        onNextModal([&](QWidget *table) {
            rows = qobject_cast<TfrmQueryTable *>(table)->grid()->model()->rowCount();
            click(table, "btnClose");
        });
        QVERIFY(w.OpenSelected());
        QCOMPARE(rows, 10);
    }

    // A department name with a quote, typed into the parameter window, finds its study.
    void quotedValueTypedFindsItsRows()
    {
        ListsDb db;
        QVERIFY(db.ok);
        fillClinic(db.sql());
        // The name mixes an ASCII quote, which must be doubled inside the SQL literal, with
        // Chinese quotation marks, which must not be.
        const QString dept = QStringLiteral("O'Brien 诊室“二”");
        QVERIFY(db.exec(QStringLiteral("update req_dept set name=? where id='453D78E6-2A5F-5097-99DE-3D1EBAECC1C0'"), {dept}));
        QVERIFY(db.exec(QStringLiteral("update visit_infor set dept_id='453D78E6-2A5F-5097-99DE-3D1EBAECC1C0' where id="
                                       "(select visit_id from study_infor where study_date='2026-03-01 10:00:00')")));
        TfrmQueryList w(*db.db.ctrl, db.sql(), *db.lists);
        selectQuery(w, DeptListId);
        QStringList numbers;
        onNextModal([&](QWidget *dlg) {
            auto *grid = child<platform::widgets::DBGrid>(dlg, "grdParam");
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                const QString name = grid->model()->index(r, 0).data().toString();
                if (name == QStringLiteral("开始日期"))
                    setParam(dlg, r, QStringLiteral("2026/01/01"));
                else if (name == QStringLiteral("送检科室"))
                    setParam(dlg, r, QStringLiteral("O'Brien 诊室“二"));
            }
            onNextModal([&](QWidget *table) {
                QAbstractItemModel *m = qobject_cast<TfrmQueryTable *>(table)->grid()->model();
                for (int r = 0; r < m->rowCount(); ++r)
                    numbers << m->index(r, 0).data().toString();
                click(table, "btnClose");
            });
            click(dlg, "btnQuery");
        });
        QVERIFY(w.OpenSelected());
        // N2 is the study number of the 10:00 study moved to this department.
        QCOMPARE(numbers, QStringList{QStringLiteral("N2")});
    }

    void rerunReplacesRowsAndLines()
    {
        ListsDb db;
        QVERIFY(db.ok);
        QCOMPARE(runDaily(db), TDMSQL::TQueryRun::Opened);
        TDMSQL &sql = db.sql();
        // The table window shows whatever FDQryQTable already holds; it runs nothing itself.
        TfrmQueryTable t(*db.db.ctrl, sql, *db.lists);
        QCOMPARE(t.grid()->model()->rowCount(), 2);
        // Column properties: titles and alignment from query_col.
        QCOMPARE(t.grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("检查人次"));
        // The alignment role is an integer of flags, so only the right-alignment bit is tested.
        QVERIFY(t.grid()->model()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        // btnQuery in the table window opens the parameter window again; the new run replaces the
        // rows and the parameter line in the same window.
        onNextModal([&](QWidget *dlg) {
            setParam(dlg, 0, QStringLiteral("2026/03/02"));
            click(dlg, "btnQuery");
        });
        click(&t, "btnQuery");
        QCOMPARE(t.grid()->model()->rowCount(), 1);
        QVERIFY(t.paramLine().contains(QStringLiteral("=2026/03/02;")));
        QVERIFY(child<QLabel>(&t, "lblRecordCount")->text().endsWith(QLatin1Char('1')));
    }

    void locate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        // In the second column of row 5 and, in other letter case, the first of row 9.
        QTest::newRow("first column wins") << "needle" << 8;
        QTest::newRow("second column") << "ONLY-B" << 6;
        // When nothing matches, the cursor stays on row 2, where moveTo put it.
        QTest::newRow("not found stays") << "zzz" << 2;
    }
    void locate()
    {
        QFETCH(QString, text);
        QFETCH(int, row);
        ListsDb db;
        QVERIFY(db.ok);
        addTestQueries(db);
        TDMSQL &sql = db.sql();
        sql.LoadQueryList(QStringLiteral("QLOC"));
        sql.LoadQueryParam();
        // QLOC has no parameters, so its text runs without ApplyQueryParams.
        QCOMPARE(sql.RunQueryTable(sql.FDQryQuery.asString(QStringLiteral("sql_txt"))), TDMSQL::TQueryRun::Opened);
        TfrmQueryTable t(*db.db.ctrl, sql, *db.lists);
        // With no parameters, the parameter line ends with the Lbl_no text.
        QVERIFY(t.paramLine().endsWith(db.lang().Lbl_no));
        sql.FDQryQTable.moveTo(2);
        // The queued answer is taken by the text prompt that btnLocate opens.
        db.db.dialogs.inputAnswers << text;
        click(&t, "btnLocate");
        // Both the dataset cursor and the grid's current index must land on the found row.
        QCOMPARE(sql.FDQryQTable.currentRow(), row);
        QCOMPARE(t.grid()->currentIndex().row(), row);
    }

    void fontAndRowHeightAreStored()
    {
        ListsDb db;
        QVERIFY(db.ok);
        addTestQueries(db);
        TDMSQL &sql = db.sql();
        sql.LoadQueryList(QStringLiteral("QLOC"));
        sql.LoadQueryParam();
        sql.RunQueryTable(sql.FDQryQuery.asString(QStringLiteral("sql_txt")));
        TfrmQueryTable t(*db.db.ctrl, sql, *db.lists);
        // titleHeight follows the row_height of 20 stored when QLOC was inserted.
        QCOMPARE(t.titleHeight(), 20);
        QCOMPARE(t.grid()->font().pointSize(), 9);
        // btnFont asks for a font and then a colour; each queued answer is used by one dialog.
        db.db.dialogs.fontAnswers << QFont(QStringLiteral("WenQuanYi Micro Hei"), 14);
        db.db.dialogs.colourAnswers << QColor(255, 0, 0);
        click(&t, "btnFont");
        QCOMPARE(t.grid()->font().pointSize(), 14);
        QCOMPARE(t.grid()->palette().color(QPalette::Text), QColor(255, 0, 0));
        const auto stored = [&](const char *col) {
            return db.scalar(QStringLiteral("select %1 from query_list where id='QLOC'").arg(QLatin1String(col)));
        };
        QCOMPARE(stored("font_name").toString(), QStringLiteral("WenQuanYi Micro Hei"));
        QCOMPARE(stored("font_size").toInt(), 14);
        QCOMPARE(stored("font_color").toInt(), 255); // red in the low byte
        // Row height: a number is applied and stored; "abc" and an emptied box change nothing.
        db.db.dialogs.inputAnswers << QStringLiteral("31");
        click(&t, "btnRowHeight");
        QCOMPARE(t.titleHeight(), 31);
        // The new row height reaches the grid as its default section size as well as titleHeight.
        QCOMPARE(t.grid()->verticalHeader()->defaultSectionSize(), 31);
        QCOMPARE(stored("row_height").toInt(), 31);
        // Each bad answer adds exactly one message box and leaves both the window and the stored
        // row_height at 31.
        for (const QString &bad : {QStringLiteral("abc"), QString()}) {
            const qsizetype before = db.db.dialogs.messages().size();
            db.db.dialogs.inputAnswers << bad;
            click(&t, "btnRowHeight");
            QCOMPARE(db.db.dialogs.messages().size(), before + 1);
            QCOMPARE(t.titleHeight(), 31);
            QCOMPARE(stored("row_height").toInt(), 31);
        }
        // The next opening uses what was stored.
        sql.LoadQueryList(QStringLiteral("QLOC"));
        TfrmQueryTable again(*db.db.ctrl, sql, *db.lists);
        QCOMPARE(again.titleHeight(), 31);
        QCOMPARE(again.grid()->font().pointSize(), 14);
    }

    // A seeded query's result through the export command and every format, read back by other
    // programs: the cells the grid shows.
    void exportSeededResult()
    {
        // The test is skipped, not failed, where python3 is not installed, since the exported
        // files are read back by other programs.
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("python3 missing");
        ListsDb db;
        QVERIFY(db.ok);
        fillClinic(db.sql());
        TDMSQL &sql = db.sql();
        sql.LoadQueryList(DeptListId);
        sql.LoadQueryParam();
        // With its default parameters, the department query returns three rows on the filled
        // clinic.
        sql.RunQueryTable(sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt"))));
        TfrmQueryTable t(*db.db.ctrl, sql, *db.lists);
        QCOMPARE(t.grid()->model()->rowCount(), 3);
        const QStringList expected = gridRows(t.grid());
        // expected[0] is the title line, so expected[1] is the first data row, whose patient name
        // holds a quote.
        QVERIFY(expected[1].contains(QStringLiteral("患者'1")));
        QTemporaryDir dir;
        // The command: the workbook entry, the name given without extension.
        db.db.dialogs.fileAnswers << dir.filePath(QStringLiteral("result"));
        click(&t, "btnExport");
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("result.xlsx"))));
        // After the export the grid has no selected rows.
        QVERIFY(t.grid()->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(readBack(dir.filePath(QStringLiteral("result.xlsx")), QStringLiteral("xlsx"), dir.path())
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 expected);
        // Only the workbook goes through the command; the other formats are written from the same
        // grid table directly.
        const struct {
            rpt::GridFormat format;
            const char *kind;
        } formats[] = {{rpt::GridFormat::Csv, "csv"}, {rpt::GridFormat::Html, "htm"}, {rpt::GridFormat::Rtf, "rtf"},
                       {rpt::GridFormat::Text, "txt"}};
        for (const auto &f : formats) {
            const QString kind = QString::fromLatin1(f.kind);
            const QString file = dir.filePath(QStringLiteral("result.") + kind);
            QString error;
            QVERIFY2(rpt::exportGrid(GridTableOf(t.grid(), QString()), f.format, file, &error), qPrintable(error));
            const QString got = readBack(file, kind, dir.path());
            if (got.isNull() && (kind == QLatin1String("htm") || kind == QLatin1String("rtf")))
                continue; // no LibreOffice here
            QCOMPARE(got.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
        }
        // A folder that does not exist: an error box, nothing written.
        db.db.dialogs.fileAnswers << dir.filePath(QStringLiteral("missing/result"));
        click(&t, "btnExport");
        // Only the first four characters of Msg_export_failed are compared, so whatever the
        // message adds after them does not matter.
        QVERIFY(db.db.dialogs.messages().last().startsWith(db.lang().Msg_export_failed.left(4)));
    }

    void printedPreview()
    {
        ListsDb db;
        QVERIFY(db.ok);
        // UDisName is the name printed after Lbl_maketabpers in the footer.
        db.db.ctrl->UDisName = QStringLiteral("管理员");
        QCOMPARE(runDaily(db), TDMSQL::TQueryRun::Opened);
        TDMSQL &sql = db.sql();
        TfrmQueryTable t(*db.db.ctrl, sql, *db.lists);
        // The two result rows fit on one prepared page, which holds the title, the parameter line,
        // the footer and the cells.
        const auto report = t.PrintedReport();
        QCOMPARE(report->prepared().pages.size(), 1);
        QStringList texts;
        for (const auto &it : report->prepared().pages.first().items)
            texts << it.text.trimmed();
        QVERIFY(texts.contains(QStringLiteral("每日检查量统计表")));
        QVERIFY(texts.contains(t.paramLine()));
        QVERIFY(texts.contains(db.lang().Lbl_maketabpers + QStringLiteral("管理员")));
        // The footer template's %p and %n become the page number and the page count, 1 and 1 here.
        QVERIFY(texts.contains(QString(db.lang().Lbl_footpage).replace(QStringLiteral("%p"), QStringLiteral("1")).replace(QStringLiteral("%n"), QStringLiteral("1"))));
        QVERIFY(texts.contains(QStringLiteral("2026-03-01")));
    }

    // Margins that leave no room for the grid, set in the real page-setup dialog: Preview and
    // Print say why instead of doing nothing; with room again the preview opens.
    void printFailureIsTold()
    {
        ListsDb db;
        QVERIFY(db.ok);
        QCOMPARE(runDaily(db), TDMSQL::TQueryRun::Opened);
        TDMSQL &sql = db.sql();
        TfrmQueryTable t(*db.db.ctrl, sql, *db.lists);
        // The table window must be shown and active before its buttons open the page-setup,
        // preview and print dialogs.
        QVERIFY(showActive(&t));
        // Opens the real page-setup dialog through btnSet, sets both side margins in millimetres
        // and accepts; it returns false if the controls were not found or the left margin did not
        // take the value.
        const auto setMargins = [&](double side) {
            bool set = false;
            onNextModal([&](QWidget *modal) {
                auto *left = modal->findChild<QDoubleSpinBox *>(QStringLiteral("leftMargin"));
                auto *right = modal->findChild<QDoubleSpinBox *>(QStringLiteral("rightMargin"));
                auto *units = modal->findChild<QComboBox *>(QStringLiteral("unitCombo"));
                if (left && right && units) {
                    units->setCurrentIndex(0); // millimetres
                    left->setValue(side);
                    right->setValue(side);
                    set = qAbs(left->value() - side) < 0.01;
                }
                static_cast<QDialog *>(modal)->accept();
            });
            click(&t, "btnSet");
            return set;
        };
        // 100 mm on each side leaves too little width for the grid, so both Preview and Print must
        // refuse.
        QVERIFY(setMargins(100));
        for (const char *button : {"btnPreview", "btnPrint"}) {
            // The dialog call count is taken first, so that each button must add exactly one call,
            // a message with the reason.
            const int calls = int(db.db.dialogs.calls.size());
            bool opened = false;
            QTimer guard; // a preview or print dialog that opens anyway is closed and noted
            // The guard polls every 10 ms for a modal that should not have opened.
            guard.setInterval(10);
            connect(&guard, &QTimer::timeout, [&] {
                if (QWidget *modal = QApplication::activeModalWidget()) {
                    opened = true;
                    static_cast<QDialog *>(modal)->reject();
                }
            });
            guard.start();
            click(&t, button);
            guard.stop();
            QVERIFY2(!opened, button);
            QCOMPARE(db.db.dialogs.calls.size(), calls + 1);
            QCOMPARE(db.db.dialogs.calls.last().kind, QStringLiteral("message"));
            QCOMPARE(db.db.dialogs.calls.last().text,
                     QString(db.lang().Msg_query_print_failed).replace(QStringLiteral("%s"), QStringLiteral("the page leaves no room for the grid")));
        }
        // With 15 mm margins there is room again, and Preview must open a PreviewWindow, which is
        // rejected at once.
        QVERIFY(setMargins(15));
        bool previewed = false;
        onNextModal([&](QWidget *modal) {
            previewed = qobject_cast<platform::report::PreviewWindow *>(modal) != nullptr;
            static_cast<QDialog *>(modal)->reject();
        });
        click(&t, "btnPreview");
        QVERIFY(previewed);
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // Each pass loads the .lng file named by the code from the application's lang folder and
        // saves its own set of pictures with that code in the file names.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            ListsDb db;
            QVERIFY(db.ok);
            QVERIFY(db.db.ctrl->Lang.LoadLang(db.db.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
            db.db.ctrl->UDisName = QStringLiteral("管理员");
            fillClinic(db.sql());
            // Resizes, shows, waits until the window is exposed so grab has something drawn, saves
            // it as name_code.png and hides it again.
            auto shoot = [&](QWidget &w, const QString &name, QSize size) {
                w.resize(size);
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + language + QStringLiteral(".png")));
                w.hide();
            };
            TfrmQueryList list(*db.db.ctrl, db.sql(), *db.lists);
            list.setWindowTitle(QStringLiteral("统计报表"));
            shoot(list, QStringLiteral("querylist_icons"), QSize(1366, 768));
            click(&list, "btnReport");
            shoot(list, QStringLiteral("querylist_details"), QSize(1366, 768));
            TDMSQL &sql = db.sql();
            sql.LoadQueryList(DeptListId);
            sql.LoadQueryParam();
            // The parameter window is built directly from the loaded query rather than opened from
            // the list, so no modal has to be answered.
            TfrmQueryParam param(*db.db.ctrl, sql, *db.lists);
            shoot(param, QStringLiteral("queryparam"), QSize(460, 300));
            // The query runs before the table window is built, because that window only shows the
            // current result.
            sql.RunQueryTable(sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt"))));
            TfrmQueryTable table(*db.db.ctrl, sql, *db.lists);
            shoot(table, QStringLiteral("querytable"), QSize(1366, 768));
            shoot(table, QStringLiteral("querytable_1920"), QSize(1920, 1080));
            const auto report = table.PrintedReport();
            // The first prepared page of the printed report is rendered to an image and saved next
            // to the window pictures.
            QVERIFY(rpt::pageImage(report->prepared().pages.first(), 100)
                        .save(dir + QStringLiteral("/queryprint_") + language + QStringLiteral(".png")));
        }
    }
};

// QTEST_MAIN creates the application object the windows need and runs the private slots in order.
QTEST_MAIN(TestQueryWindows)
#include "tst_querywindows.moc"
