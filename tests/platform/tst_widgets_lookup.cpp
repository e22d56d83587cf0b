// The lookup box: the list shown, the value stored, and the typed-text rule (code, then help
// code, then shown text, each exact and ignoring case; no match changes nothing).

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/widgets/dblookupcombo.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using platform::data::Connection;
using platform::data::Dataset;
using namespace platform::widgets;

class TestWidgetsLookup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Connection m_conn;

private slots:
    void initTestCase()
    {
        QVERIFY(m_conn.open(m_dir.filePath(QStringLiteral("l.db")), QStringLiteral("查找'pw")));
        QVERIFY(m_conn.execute(QStringLiteral(
            "CREATE TABLE dic (id TEXT PRIMARY KEY, data_code TEXT, help_code TEXT, data_value TEXT, p_id TEXT)")));
        QVERIFY(m_conn.execute(QStringLiteral("CREATE TABLE patient (id TEXT PRIMARY KEY, name TEXT, sex TEXT, div1 TEXT)")));
        // "AB" is one item's code and another's help code: the code wins.
        const QList<QStringList> rows = {
            {"S1", "1", "NAN", "男", ""},
            {"S2", "2", "NV", "女", ""},
            {"S3", "AB", "WZ", "未知 \"x\"", ""},
            {"S4", "9", "ab", "O'Neil", ""},
            {"S5", "10", "QT", "nv", ""}, // a text equal to another's help code: help code first
        };
        for (const QStringList &r : rows)
            QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO dic VALUES (?, ?, ?, ?, ?)"),
                                   {r[0], r[1], r[2], r[3], r[4]}));
        QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO patient VALUES ('P1', '张三', '1', NULL)")));
        QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO patient VALUES ('P2', '李四', '2', NULL)")));
    }

    void rule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key"); // empty: no match
        QTest::newRow("code") << QStringLiteral("2") << QStringLiteral("2");
        QTest::newRow("code ignoring case") << QStringLiteral("aB") << QStringLiteral("AB");
        QTest::newRow("code before help code") << QStringLiteral("ab") << QStringLiteral("AB");
        QTest::newRow("help code lower case") << QStringLiteral("nan") << QStringLiteral("1");
        QTest::newRow("help code before text") << QStringLiteral("NV") << QStringLiteral("2");
        QTest::newRow("shown text") << QStringLiteral("女") << QStringLiteral("2");
        QTest::newRow("shown text with quotes") << QStringLiteral("未知 \"X\"") << QStringLiteral("AB");
        QTest::newRow("apostrophe") << QStringLiteral("o'neil") << QStringLiteral("9");
        QTest::newRow("partial is no match") << QStringLiteral("N") << QString();
        QTest::newRow("no match") << QStringLiteral("xyz") << QString();
    }

    void rule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        Dataset list(&m_conn);
        list.setSql(QStringLiteral("select * from dic order by data_code"));
        QVERIFY(list.open());
        const int row = findLookupRow(list, typed, {QStringLiteral("data_code"), QStringLiteral("help_code"),
                                                    QStringLiteral("data_value")});
        QCOMPARE(row < 0 ? QString() : list.valueAt(row, list.fieldIndex(QStringLiteral("data_code"))).toString(), key);
    }

    // Typing and leaving the box stores the match into the bound field; no match restores the
    // shown text and changes nothing; the box follows the current row.
    void boundBoxThroughFocus()
    {
        Dataset list(&m_conn);
        list.setSql(QStringLiteral("select * from dic order by data_code"));
        QVERIFY(list.open());
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from patient order by id"));
        QVERIFY(ds.open());

        QWidget w;
        auto *lay = new QVBoxLayout(&w);
        auto *box = new DBLookupCombo(&w);
        auto *other = new QLineEdit(&w);
        lay->addWidget(box);
        lay->addWidget(other);
        box->setListSource(&list, QStringLiteral("data_code"), QStringLiteral("data_value"),
                           {QStringLiteral("data_code"), QStringLiteral("help_code"), QStringLiteral("data_value")},
                           {QStringLiteral("data_code"), QStringLiteral("help_code")});
        box->setDataField(&ds, QStringLiteral("sex"));
        QSignalSpy keys(box, &DBLookupCombo::keyValueChanged);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));

        QCOMPARE(box->currentText(), QStringLiteral("男"));
        QVERIFY(ds.next());
        QCOMPARE(box->currentText(), QStringLiteral("女"));
        QCOMPARE(keys.count(), 1);
        QCOMPARE(ds.state(), Dataset::Browse);

        // typed help code in lower case, then focus leaves
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("wz"));
        QCOMPARE(ds.state(), Dataset::Edit); // typing starts the edit
        QCOMPARE(box->currentText(), QStringLiteral("wz"));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("AB"));
        QCOMPARE(box->currentText(), QStringLiteral("未知 \"x\""));
        QCOMPARE(keys.count(), 2);
        QCOMPARE(keys.last().first().toString(), QStringLiteral("AB"));

        // no match: unchanged, the stored value is shown again
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("zzz"));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("AB"));
        QCOMPARE(box->currentText(), QStringLiteral("未知 \"x\""));

        QVERIFY(ds.post());
        QCOMPARE(m_conn.scalar(QStringLiteral("SELECT sex FROM patient WHERE id='P2'")).toString(), QStringLiteral("AB"));

        // choosing from the drop-down
        emit box->activated(0);
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("1"));
        QCOMPARE(ds.state(), Dataset::Edit);
        ds.cancel();
        QCOMPARE(box->currentText(), QStringLiteral("未知 \"x\""));
        QCOMPARE(m_conn.scalar(QStringLiteral("SELECT sex FROM patient WHERE id='P2'")).toString(), QStringLiteral("AB"));
    }

    // The drop-down shows the text first, code and help code beside it, whatever order the
    // window names them in; opened from a narrow box it is as wide as its columns, so the user
    // reads what he picks.
    void dropDownShowsTheTextFirst()
    {
        Dataset list(&m_conn);
        list.setSql(QStringLiteral("select * from dic order by id"));
        QVERIFY(list.open());
        QWidget w;
        auto *box = new DBLookupCombo(&w);
        box->setListSource(&list, QStringLiteral("data_code"), QStringLiteral("data_value"),
                           {QStringLiteral("data_code"), QStringLiteral("help_code"), QStringLiteral("data_value")},
                           {QStringLiteral("data_code"), QStringLiteral("help_code")});
        box->setGeometry(10, 10, 48, 24);
        w.resize(300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *view = qobject_cast<QTableView *>(box->view());
        QVERIFY(view);
        const QAbstractItemModel *m = box->model();
        QStringList shown;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!view->isColumnHidden(c))
                shown << m->index(2, c).data().toString();
        QCOMPARE(shown, (QStringList{QStringLiteral("未知 \"x\""), QStringLiteral("AB"), QStringLiteral("WZ")}));
        box->showPopup();
        QTRY_VERIFY(view->isVisible());
        int columns = 0;
        for (int c = 0; c < m->columnCount(); ++c)
            columns += view->columnWidth(c);
        QVERIFY2(view->viewport()->width() >= columns, qPrintable(QString::number(view->viewport()->width())));
        QVERIFY(view->columnWidth(0) >= view->fontMetrics().horizontalAdvance(QStringLiteral("未知 \"x\"")));
        box->hidePopup();

        // Without drop-down columns the list shows the text alone.
        DBLookupCombo plain;
        plain.setListSource(&list, QStringLiteral("data_code"), QStringLiteral("data_value"));
        QCOMPARE(plain.model()->columnCount(), 1);
        QCOMPARE(plain.model()->index(0, 0).data().toString(), QStringLiteral("男"));
    }

    // Leaving a box with text while the record is only browsed stores nothing.
    void browseStateStoresNothing()
    {
        Dataset list(&m_conn);
        list.setSql(QStringLiteral("select * from dic"));
        QVERIFY(list.open());
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from patient where id='P1'"));
        QVERIFY(ds.open());
        DBLookupCombo box;
        box.setListSource(&list, QStringLiteral("data_code"), QStringLiteral("data_value"));
        box.setDataField(&ds, QStringLiteral("sex"));
        box.setEditText(QStringLiteral("女"));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&box, &out);
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("1"));
        QCOMPARE(box.currentText(), QStringLiteral("男"));
    }

    // A key not in the list shows nothing but stays stored; reloading the list (a cascade)
    // shows it once it is there. The drop-down model passes the tester.
    void listReloadKeepsTheValue()
    {
        Dataset list(&m_conn);
        list.setSql(QStringLiteral("select * from dic where data_code=:code"));
        list.setParam(QStringLiteral("code"), QStringLiteral("@"));
        QVERIFY(list.open());
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from patient where id='P1'"));
        QVERIFY(ds.open());
        DBLookupCombo box;
        QAbstractItemModelTester tester(box.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        box.setListSource(&list, QStringLiteral("data_code"), QStringLiteral("data_value"),
                          {QStringLiteral("data_code"), QStringLiteral("help_code"), QStringLiteral("data_value")});
        box.setDataField(&ds, QStringLiteral("sex"));
        box.setEmptyValueText(QStringLiteral("不能为空"));
        QCOMPARE(box.currentText(), QString());
        QCOMPARE(box.keyValue().toString(), QStringLiteral("1"));
        QCOMPARE(box.lineEdit()->placeholderText(), QStringLiteral("不能为空"));
        list.setParam(QStringLiteral("code"), QStringLiteral("1"));
        QVERIFY(list.open());
        QCOMPARE(box.currentText(), QStringLiteral("男"));
        QCOMPARE(box.count(), 1);
        QCOMPARE(ds.state(), Dataset::Browse);

        // an unbound box keeps its own key
        DBLookupCombo plain;
        plain.setListSource(&list, QStringLiteral("id"), QStringLiteral("data_value"));
        QVERIFY(!plain.applyTypedText(QStringLiteral("NAN"))); // no match fields given: shown text only
        QVERIFY(plain.applyTypedText(QStringLiteral("男")));
        QCOMPARE(plain.keyValue().toString(), QStringLiteral("S1"));
        QCOMPARE(plain.currentText(), QStringLiteral("男"));
        QVERIFY(!plain.applyTypedText(QStringLiteral("女"))); // not in this list
        QCOMPARE(plain.keyValue().toString(), QStringLiteral("S1"));
    }
};

QTEST_MAIN(TestWidgetsLookup)
#include "tst_widgets_lookup.moc"
