// Bound controls, the date box, character filters, the navigator, Enter navigation and the
// required-field marking, on datasets of an encrypted database.

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbnavigator.h"
#include "platform/widgets/enternavigator.h"
#include "platform/widgets/inputguard.h"
#include "platform/widgets/requiredmarking.h"

#include <QApplication>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using platform::data::Connection;
using platform::data::Dataset;
using namespace platform::widgets;

// Registering CharFilter as a metatype lets it be a QTest data column, which QTest::addColumn and
// QFETCH need.
Q_DECLARE_METATYPE(platform::widgets::CharFilter)

namespace {
// Holds a single quote, double quotes and non-Latin characters, so any path that pasted it into
// SQL text or lost non-Latin characters would fail the comparisons that use it.
const QString kQuoted = QStringLiteral("O'Brien \"张三\"");

// Types any text, Chinese included, one key event per character.
void typeText(QWidget *w, const QString &text)
{
    // Each event has Qt::Key_unknown as its key and the character as its text, so a widget that
    // reads the event text gets it, whatever keyboard key would produce it.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
}

// All tests share one database file in a temporary folder. initTestCase fills it with rows P1 and
// P2, and QtTest runs the slots in the order they are declared. bindingBothWays posts changes to
// P2 that stay in place. The navigator test and pendingTextReachesTheRowFirst delete the rows they
// add, so each later test still sees exactly two rows in id order.
class TestWidgetsControls : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Opened once in initTestCase and used by every test and by stored().
    Connection m_conn;

    // Reads the column straight from the table rather than through a Dataset, so it shows what a
    // post actually wrote. The column name is put into the SQL text and the id is bound as a
    // parameter.
    QVariant stored(const QString &column, const QString &id)
    {
        return m_conn.scalar(QStringLiteral("SELECT %1 FROM person WHERE id=?").arg(column), {id});
    }

private slots:
    // Runs once before any test; if a QVERIFY here fails, none of the test slots run.
    void initTestCase()
    {
        installInputGuard(); // as the application object does
        QVERIFY(m_conn.open(m_dir.filePath(QStringLiteral("w.db")), QStringLiteral("控件'pw")));
        // Dates and the smoking code are TEXT while age and flag are INTEGER, so the controls must
        // convert between their own value types and these storage types.
        QVERIFY(m_conn.execute(QStringLiteral(
            "CREATE TABLE person (id TEXT PRIMARY KEY, name TEXT, birth TEXT, age INTEGER, smoking TEXT, "
            "flag INTEGER, id_number TEXT, comments TEXT, create_date TEXT)")));
        // P1 has every column filled, a leap-day birth and a memo with a line break; the name and
        // memo are bound through the ? markers.
        QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO person VALUES ('P1', ?, '1980-02-29', 44, '1', 1, "
                                              "'11010519800229123X', ?, '2024-05-06 08:09:10')"),
                               {kQuoted, QStringLiteral("第一行\n第二行")}));
        // P2 leaves birth, age, id_number, comments and create_date NULL, so the tests can check
        // how each control shows a missing value.
        QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO person VALUES ('P2', '李四', NULL, NULL, '0', 0, NULL, NULL, NULL)")));
    }

    // Every control shows the current row, follows moves and field changes, and a user's change
    // puts the dataset into edit and reaches the database on post.
    void bindingBothWays()
    {
        // The window is declared after the dataset, so it is destroyed first and its bound
        // controls never outlive the dataset.
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from person order by id"));
        QVERIFY(ds.open());
        QWidget w;
        auto *name = new DBEdit(&w);
        auto *memo = new DBMemo(&w);
        auto *age = new DBSpinBox(&w);
        age->setRange(0, 150);
        auto *smoking = new DBCheckBox(&w);
        // Maps checked and unchecked to the TEXT codes '1' and '0'. flag gets no mapping and is
        // checked against INTEGER 1 and 0 below.
        smoking->setValues(QStringLiteral("1"), QStringLiteral("0"));
        auto *flag = new DBCheckBox(&w);
        auto *birth = new DBDateBox(&w);
        auto *created = new DBText(&w);
        name->setDataField(&ds, QStringLiteral("name"));
        memo->setDataField(&ds, QStringLiteral("comments"));
        age->setDataField(&ds, QStringLiteral("age"));
        smoking->setDataField(&ds, QStringLiteral("smoking"));
        // The upper-case name still binds to column flag, as the checks on flag below show.
        flag->setDataField(&ds, QStringLiteral("FLAG"));
        birth->setDataField(&ds, QStringLiteral("birth"));
        created->setDataField(&ds, QStringLiteral("create_date"));

        // The query orders by id, so the controls first show P1.
        QCOMPARE(name->text(), kQuoted);
        QCOMPARE(memo->toPlainText(), QStringLiteral("第一行\n第二行"));
        QCOMPARE(age->value(), 44);
        QVERIFY(smoking->isChecked());
        QVERIFY(flag->isChecked());
        QCOMPARE(birth->date(), QDate(1980, 2, 29));
        QCOMPARE(created->text(), QStringLiteral("2024-05-06 08:09:10"));
        QCOMPARE(ds.state(), Dataset::Browse); // showing changes nothing

        // On P2 the NULL columns must show as empty text, unchecked boxes and an invalid date, not
        // as a default value.
        QVERIFY(ds.next());
        QCOMPARE(name->text(), QStringLiteral("李四"));
        QCOMPARE(memo->toPlainText(), QString());
        QVERIFY(!smoking->isChecked());
        QVERIFY(!flag->isChecked());
        // A NULL birth gives an invalid date and an empty text, not today or a minimum date.
        QVERIFY(!birth->date().isValid());
        QCOMPARE(birth->text(), QString());
        QCOMPARE(ds.state(), Dataset::Browse);

        // the user types at the end: edit state, the value is in the row at once
        name->end(false);
        QTest::keyClicks(name, QStringLiteral("'s"));
        // The dataset enters Edit on the first keystroke, before the control loses focus.
        QCOMPARE(ds.state(), Dataset::Edit);
        QCOMPARE(ds.asString(QStringLiteral("name")), QStringLiteral("李四's"));
        // typing in the middle keeps the cursor where it is
        name->setCursorPosition(1);
        QTest::keyClicks(name, QStringLiteral("ab"));
        QCOMPARE(name->text(), QStringLiteral("李ab四's"));
        QCOMPARE(name->cursorPosition(), 3);
        // Two backspaces remove ab again, so the name is back to 李四's before the post.
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClick(name, Qt::Key_Backspace);
        memo->setFocus();
        typeText(memo, QStringLiteral("备注 \"x\""));
        // Both boxes were unchecked on P2, so one click each should store '1' and 1.
        smoking->click();
        flag->click();
        // A change made through setValue also reaches the row; the stored age below is 7.
        age->setValue(7);
        birth->setFocus();
        // Until the edit is committed the box keeps the text as typed; only the commit rewrites it
        // as yyyy-MM-dd.
        QTest::keyClicks(birth, QStringLiteral("2001/2/3"));
        QCOMPARE(birth->text(), QStringLiteral("2001/2/3")); // kept while typing
        // editingFinished is a signal, and invoking it emits it directly. This commits the date
        // without needing a real loss of focus.
        QVERIFY(QMetaObject::invokeMethod(birth, "editingFinished"));
        QCOMPARE(birth->text(), QStringLiteral("2001-02-03"));
        // One post writes every field changed above; each is then read back from the table.
        QVERIFY(ds.post());
        QCOMPARE(stored(QStringLiteral("name"), QStringLiteral("P2")).toString(), QStringLiteral("李四's"));
        QCOMPARE(stored(QStringLiteral("comments"), QStringLiteral("P2")).toString(), QStringLiteral("备注 \"x\""));
        QCOMPARE(stored(QStringLiteral("smoking"), QStringLiteral("P2")).toString(), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("flag"), QStringLiteral("P2")).toInt(), 1);
        QCOMPARE(stored(QStringLiteral("age"), QStringLiteral("P2")).toInt(), 7);
        QCOMPARE(stored(QStringLiteral("birth"), QStringLiteral("P2")).toString(), QStringLiteral("2001-02-03"));

        // the dataset sets a field: the control follows; cancel restores the control
        QVERIFY(ds.setValue(QStringLiteral("name"), QStringLiteral("王五")));
        QCOMPARE(name->text(), QStringLiteral("王五"));
        ds.cancel();
        QCOMPARE(name->text(), QStringLiteral("李四's"));

        // emptying a box stores NULL, not an empty text
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        QVERIFY(ds.isNull(QStringLiteral("name")));
        ds.cancel();

        // reopening and closing
        QVERIFY(ds.first());
        QCOMPARE(name->text(), kQuoted);
        // Closing the dataset empties the controls, and the date box goes back to an invalid date.
        ds.close();
        QCOMPARE(name->text(), QString());
        QVERIFY(!birth->date().isValid());
    }

    // A window binds its controls from a table and learns which rows failed.
    void bindingFromATable()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from person order by id"));
        QVERIFY(ds.open());
        QWidget w;
        auto *layout = new QVBoxLayout(&w);
        // The object names are the keys that the table passed to bindFields uses to find the
        // controls.
        layout->addWidget(named<DBEdit>("edtName", &w));
        layout->addWidget(named<DBDateBox>("dtBirth", &w));
        layout->addWidget(named<DBCheckBox>("chkFlag", &w));
        layout->addWidget(named<DBMemo>("memComments", &w));
        layout->addWidget(named<QLabel>("lblPlain", &w));
        auto *inner = named<QWidget>("pnlInner", &w);
        layout->addWidget(inner);
        (new QVBoxLayout(inner))->addWidget(named<DBSpinBox>("spnAge", inner));

        // Each pair maps an object name to a field. The returned list names every pair that could
        // not be bound, and the valid pairs are bound anyway.
        const QStringList unbound = bindFields(&w, &ds,
                                               {{"edtName", "name"},
                                                {"dtBirth", "birth"},
                                                {"chkFlag", "flag"},
                                                {"memComments", "no_such_field"},
                                                {"spnAge", "age"},
                                                {"lblPlain", "name"},
                                                {"edtMissing", "name"}});
        // In table order: memComments names a field the query lacks, lblPlain is a QLabel and not
        // a bound control, and edtMissing is not on the window.
        QCOMPARE(unbound, QStringList({QStringLiteral("memComments"), QStringLiteral("lblPlain"),
                                       QStringLiteral("edtMissing")}));
        QCOMPARE(w.findChild<DBEdit *>(QStringLiteral("edtName"))->text(), kQuoted);
        QCOMPARE(w.findChild<DBDateBox *>(QStringLiteral("dtBirth"))->date(), QDate(1980, 2, 29));
        QVERIFY(w.findChild<DBCheckBox *>(QStringLiteral("chkFlag"))->isChecked());
        QCOMPARE(w.findChild<DBSpinBox *>(QStringLiteral("spnAge"))->value(), 44);
        // field() returns the field name the control was bound with.
        QCOMPARE(w.findChild<DBEdit *>(QStringLiteral("edtName"))->field(), QStringLiteral("name"));
    }

    // A dataset that cannot be written keeps its values; the control shows them again.
    void readOnlyDatasetRefusesTyping()
    {
        Dataset ds(&m_conn);
        // The self-join and the computed column give a query that the dataset marks read-only, as
        // the next check asserts.
        ds.setSql(QStringLiteral("select p.*, 1 as one from person p join person q on q.id = p.id order by p.id"));
        QVERIFY(ds.open());
        QVERIFY(ds.isReadOnly());
        DBEdit name;
        name.setDataField(&ds, QStringLiteral("name"));
        // The keystroke is refused: the dataset stays in Browse and the box shows the row's value
        // again.
        QTest::keyClicks(&name, QStringLiteral("x"));
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(name.text(), kQuoted);
        DBCheckBox box;
        box.setDataField(&ds, QStringLiteral("flag"));
        QVERIFY(box.isChecked());
        // The click is undone, so the box stays checked as the row says.
        box.click();
        QVERIFY(box.isChecked());
    }

    // A refused post keeps the row in edit and the typed text in the control.
    void refusedPostKeepsTheText()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from person order by id"));
        QVERIFY(ds.open());
        // Refuses any post while the name is NULL.
        ds.setBeforePost([](Dataset &d) { return !d.isNull(QStringLiteral("name")); });
        DBEdit name;
        name.setDataField(&ds, QStringLiteral("name"));
        // Deleting the whole name sets the field to NULL, which the hook above refuses.
        name.selectAll();
        QTest::keyClick(&name, Qt::Key_Delete);
        QVERIFY(!ds.post());
        QCOMPARE(ds.state(), Dataset::Edit);
        // After the refusal the box keeps the empty text the user left; it is not reloaded from
        // the old value.
        QCOMPARE(name.text(), QString());
        // Moving to another row posts first. The refused post keeps the cursor on row 0.
        QVERIFY(!ds.next()); // moving posts first, which is refused
        QCOMPARE(ds.currentRow(), 0);
        // Only cancel restores the original name in the row and in the box.
        ds.cancel();
        QCOMPARE(name.text(), kQuoted);
    }

    void charFilters_data()
    {
        QTest::addColumn<CharFilter>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Digits keeps only 0–9: "1a3-5 中9" loses the letter, the dash, the space and the Chinese
        // character, leaving 1359.
        QTest::newRow("digits") << CharFilter::Digits << QStringLiteral("1a3-5 中9") << QStringLiteral("1359");
        // u is upper-cased to U and x is dropped, so u01xU9 becomes U01U9.
        QTest::newRow("digits and U") << CharFilter::DigitsAndU << QStringLiteral("u01xU9") << QStringLiteral("U01U9");
        // x and X both end up as X, and the space and y are dropped, leaving 11010X9X.
        QTest::newRow("digits and x") << CharFilter::DigitsAndX << QStringLiteral("11010x y9X")
                                      << QStringLiteral("11010X9X");
        // Lower-case letters are upper-cased, and é, the quote, the dash and the space are
        // dropped, so the result is AB12CD.
        QTest::newRow("digits and letters") << CharFilter::DigitsAndLetters << QStringLiteral("ab-12 Cd'é")
                                            << QStringLiteral("AB12CD");
        // With no filter every character passes unchanged, the quote and Chinese included.
        QTest::newRow("none") << CharFilter::None << QStringLiteral("a'b 中") << QStringLiteral("a'b 中");
    }

    // Typed and pasted text keeps only the allowed characters, letters upper-cased, and the
    // bound field gets exactly what is shown.
    void charFilters()
    {
        QFETCH(CharFilter, filter);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Dataset ds(&m_conn);
        // P2's id_number is NULL, so the edit starts empty and shows only what was typed.
        ds.setSql(QStringLiteral("select * from person where id='P2'"));
        QVERIFY(ds.open());
        DBEdit edit;
        edit.setDataField(&ds, QStringLiteral("id_number"));
        edit.setCharFilter(filter);
        // A placeholder must count neither as text nor as a field value; the two comparisons below
        // would fail if it did.
        edit.setPlaceholderText(QStringLiteral("输入个人身份识别号码"));
        typeText(&edit, typed);
        QCOMPARE(edit.text(), shown);
        // The field gets the filtered text, exactly what the box shows.
        QCOMPARE(ds.asString(QStringLiteral("id_number")), shown);
        // Cancel leaves P2 unchanged for the next data row.
        ds.cancel();

        // paste into a plain line edit with the same filter
        QLineEdit plain;
        // The free setCharFilter applies the same filter to any QLineEdit.
        setCharFilter(&plain, filter);
        // insert() puts in the whole string at once, as a paste does, so the filter must handle
        // text of several characters, not only single keystrokes.
        plain.insert(typed);
        QCOMPARE(plain.text(), shown);
    }

    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        // Year, month and day may be split by -, / or ., joined as eight digits, or marked 年月日.
        // Single-digit month and day are accepted, and a trailing time is ignored.
        QTest::newRow("iso") << QStringLiteral("2024-05-06") << QDate(2024, 5, 6);
        QTest::newRow("slashes") << QStringLiteral("2024/5/6") << QDate(2024, 5, 6);
        QTest::newRow("dots") << QStringLiteral("2024.05.06") << QDate(2024, 5, 6);
        QTest::newRow("compact") << QStringLiteral("20240506") << QDate(2024, 5, 6);
        QTest::newRow("chinese") << QStringLiteral("2024年5月6日") << QDate(2024, 5, 6);
        QTest::newRow("with time") << QStringLiteral("2024-05-06 10:11:12") << QDate(2024, 5, 6);
        QTest::newRow("leap day") << QStringLiteral("2024-02-29") << QDate(2024, 2, 29);
        // 2023 has no February 29, so parsing gives an invalid date instead of rolling over to
        // March 1.
        QTest::newRow("no such day") << QStringLiteral("2023-02-29") << QDate();
        // Text that holds no numeric date gives an invalid date, as the empty string below does.
        QTest::newRow("words") << QStringLiteral("明天") << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }

    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        // parseDate is static, so no widget or dataset is needed for these cases.
        QCOMPARE(DateBox::parseDate(typed), date);
    }

    // The date box may be empty; text that is no date goes back to the last date.
    void dateBoxCommitRules()
    {
        DateBox box;
        // Counts dateChanged emissions. It is created before setDate, and the count of 0 below
        // shows that neither the programmatic setDate nor the reverted text emitted.
        QSignalSpy changed(&box, &DateBox::dateChanged);
        box.setDate(QDate(2020, 1, 2));
        QCOMPARE(box.text(), QStringLiteral("2020-01-02"));
        // Text that is no date is thrown away on commit; the box shows the last date again and
        // emits nothing.
        box.setText(QStringLiteral("not a date"));
        QVERIFY(QMetaObject::invokeMethod(&box, "editingFinished"));
        QCOMPARE(box.date(), QDate(2020, 1, 2));
        QCOMPARE(box.text(), QStringLiteral("2020-01-02"));
        QCOMPARE(changed.count(), 0);
        // With empty allowed, which is what the header comment says the box starts with, clearing
        // and committing gives an invalid date and one dateChanged.
        box.clear();
        QVERIFY(QMetaObject::invokeMethod(&box, "editingFinished"));
        QVERIFY(!box.date().isValid());
        QCOMPARE(changed.count(), 1);
        // Turning off empty on an empty box fills in today's date at once, before any commit.
        box.setAllowEmpty(false);
        QCOMPARE(box.date(), QDate::currentDate());
        // Once empty is not allowed, a cleared box commits to today's date again.
        box.clear();
        QVERIFY(QMetaObject::invokeMethod(&box, "editingFinished"));
        QCOMPARE(box.date(), QDate::currentDate());

        // the drop-down calendar picks a day
        box.showCalendar();
        QVERIFY(box.calendar());
        // Emitting clicked stands for the user picking a day; the box takes that date.
        emit box.calendar()->clicked(QDate(2021, 12, 31));
        QCOMPARE(box.date(), QDate(2021, 12, 31));

        // bound: emptying stores NULL
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from person where id='P1'"));
        QVERIFY(ds.open());
        DBDateBox bound;
        // Bound to P1's leap-day birth; clearing and committing puts the dataset into Edit with
        // birth set to NULL.
        bound.setDataField(&ds, QStringLiteral("birth"));
        bound.clear();
        QVERIFY(QMetaObject::invokeMethod(&bound, "editingFinished"));
        QCOMPARE(ds.state(), Dataset::Edit);
        QVERIFY(ds.isNull(QStringLiteral("birth")));
        // Cancel restores the row, and the box shows 1980-02-29 again.
        ds.cancel();
        QCOMPARE(bound.date(), QDate(1980, 2, 29));
    }

    // What is typed into the focused control reaches its field before a tool button (which takes
    // no focus) or a shortcut acts, while the focus stays in the control.
    void pendingTextReachesTheRowFirst_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        // Each control gets one row per trigger. The Enter rows follow the loop.
        for (const char *trigger : {"tool button", "shortcut"}) {
            const QString t = QString::fromLatin1(trigger);
            // The date is typed with slashes and must be stored as yyyy-MM-dd.
            QTest::addRow("date box, %s", trigger) << "date" << t << "1990/3/4" << "birth" << "1990-03-04";
            QTest::addRow("line edit, %s", trigger) << "edit" << t << kQuoted << "name" << kQuoted;
            QTest::addRow("memo, %s", trigger) << "memo" << t << "新的备注" << "comments" << "新的备注";
            // The lookup lists code 0 with text 不吸烟. Typing the text or the code must both store
            // the code '0'.
            QTest::addRow("lookup box, %s", trigger) << "lookup" << t << "不吸烟" << "smoking" << "0";
            QTest::addRow("lookup box by code, %s", trigger) << "lookup" << t << "0" << "smoking" << "0";
            QTest::addRow("spin box, %s", trigger) << "spin" << t << "57" << "age" << "57";
        }
        // Enter presses the window's default button without leaving the box
        QTest::newRow("date box, Enter") << "date" << "Enter" << "19900304" << "birth" << "1990-03-04";
        QTest::newRow("line edit, Enter") << "edit" << "Enter" << kQuoted << "name" << kQuoted;
        QTest::newRow("spin box, Enter") << "spin" << "Enter" << "61" << "age" << "61";
    }
    void pendingTextReachesTheRowFirst()
    {
        QFETCH(QString, control);
        QFETCH(QString, trigger);
        QFETCH(QString, typed);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        // The function runs once per data row. The counter gives each row its own id (K1, K2, …),
        // so a row left behind by one run cannot clash with the primary key in the next.
        static int serial = 0;
        const QString id = QStringLiteral("K%1").arg(++serial);
        // Every stored value differs from the expected ones (1980 versus 1990, 30 versus 57 or 61,
        // '1' versus '0'), so a post that missed the typed text fails the last comparison.
        QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO person (id,name,birth,age,smoking,comments) "
                                              "VALUES (?,'旧名','1980-01-01',30,'1','旧备注')"),
                               {id}));
        // the other tests walk the table's two rows
        const auto drop = qScopeGuard([&] { m_conn.execute(QStringLiteral("DELETE FROM person WHERE id=?"), {id}); });
        Dataset ds(&m_conn);
        // The :id parameter must be set before open, so the dataset holds only this test's row.
        ds.setSql(QStringLiteral("select * from person where id=:id"));
        ds.setParam(QStringLiteral("id"), id);
        QVERIFY(ds.open());
        Dataset list(&m_conn);
        // Two-row list of code and text that the lookup box chooses from.
        list.setSql(QStringLiteral("select '0' as code, '不吸烟' as text union all select '1', '吸烟'"));
        QVERIFY(list.open());

        // A QDialog presses its default push button when Return is pressed, which the Enter rows
        // rely on.
        QDialog w;
        auto *lay = new QVBoxLayout(&w);
        auto *first = new QLineEdit(&w);
        auto *date = new DBDateBox(&w);
        auto *edit = new DBEdit(&w);
        auto *memo = new DBMemo(&w);
        auto *lookup = new DBLookupCombo(&w);
        lookup->setListSource(&list, QStringLiteral("code"), QStringLiteral("text"), {}, {QStringLiteral("code")});
        auto *spin = new DBSpinBox(&w);
        spin->setRange(0, 150);
        // Only the control named by the data row is bound; the others stay unbound on the window.
        const QHash<QString, QWidget *> controls{
            {QStringLiteral("date"), date}, {QStringLiteral("edit"), edit}, {QStringLiteral("memo"), memo},
            {QStringLiteral("lookup"), lookup}, {QStringLiteral("spin"), spin}};
        // bindField returns false when the control cannot be bound to the column, which fails the
        // test here.
        QVERIFY(bindField(controls.value(control), &ds, column));
        // A QToolButton has Qt::TabFocus by default, so clicking it leaves the focus in the
        // typed-into control. Losing focus can't be what carries the text to the row.
        auto *save = new QToolButton(&w);
        save->setText(QStringLiteral("保存"));
        int posted = 0;
        // All three triggers share this lambda. Expecting exactly 1 means the trigger fired once
        // and the post succeeded.
        auto post = [&] { posted += ds.post() ? 1 : 0; };
        connect(save, &QToolButton::clicked, this, post);
        auto *saveKey = new QAction(&w);
        // An action added to the window has a window-wide shortcut by default, so Ctrl+S works
        // while a child control has the focus.
        saveKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        w.addAction(saveKey);
        connect(saveKey, &QAction::triggered, this, post);
        auto *ok = new QPushButton(QStringLiteral("确定"), &w);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, post);
        for (QWidget *c : std::initializer_list<QWidget *>{first, date, edit, memo, lookup, spin, save, ok})
            lay->addWidget(c);
        // The window must be shown and active before focus, shortcuts and the default button work.
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));

        QWidget *typeInto = controls.value(control);
        // Combos and spin boxes hand their keys to an inner QLineEdit, so the keys and the focus
        // checks go to that editor. Other controls take the keys themselves.
        if (auto *combo = qobject_cast<QComboBox *>(typeInto))
            typeInto = combo->lineEdit();
        else if (auto *box = qobject_cast<QAbstractSpinBox *>(typeInto))
            typeInto = box->findChild<QLineEdit *>();
        typeInto->setFocus();
        QTRY_VERIFY(typeInto->hasFocus());
        // Ctrl+A selects the old value, so the typed text replaces it. Without it, the name would
        // become 旧名 followed by the typed text.
        QTest::keyClick(typeInto, Qt::Key_A, Qt::ControlModifier); // select all: typing replaces
        typeText(typeInto, typed);
        if (trigger == u"tool button")
            QTest::mouseClick(save, Qt::LeftButton);
        else if (trigger == u"shortcut")
            QTest::keyClick(typeInto, Qt::Key_S, Qt::ControlModifier);
        else
            QTest::keyClick(typeInto, Qt::Key_Return);
        QCOMPARE(posted, 1);
        // The control kept the focus throughout, so the text cannot have reached the row through a
        // focus-out.
        QVERIFY(typeInto->hasFocus()); // the control was never left
        // A successful post puts the dataset back in Browse.
        QCOMPARE(ds.state(), Dataset::Browse);
        // The value is compared as text, so the integer age 57 reads back as "57".
        QCOMPARE(stored(column, id).toString(), expected);
    }

    // Leaving a line edit is told every time, changed or not (editingFinished needs a change),
    // and on Enter; a menu popping up over the box is no leaving.
    void leftOnEveryLeave()
    {
        QWidget w;
        auto *lay = new QVBoxLayout(&w);
        auto *edit = new DBEdit(&w);
        auto *other = new QLineEdit(&w);
        lay->addWidget(edit);
        lay->addWidget(other);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // left is the edit's own signal; the QLineEdit editingFinished spy shows where the two
        // signals differ.
        QSignalSpy left(edit, &DBEdit::left);
        QSignalSpy finished(edit, &QLineEdit::editingFinished);

        // A changed text and Tab fire both signals once.
        edit->setFocus();
        typeText(edit, QStringLiteral("甲"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(left.count(), 1);
        QCOMPARE(finished.count(), 1);
        edit->setFocus();
        // Leaving without a change still fires left, but editingFinished stays at 1.
        QTest::keyClick(edit, Qt::Key_Tab); // unchanged
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(left.count(), 2);
        QCOMPARE(finished.count(), 1);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // The counts are checked without waiting, so left must be emitted while the focus change
        // is being handled.
        other->setFocus(Qt::MouseFocusReason);
        QCOMPARE(left.count(), 3);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Return counts as leaving, even though the focus stays in the box.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(left.count(), 4);

        QMenu menu;
        menu.addAction(QStringLiteral("项"));
        // The menu takes the focus when it pops up over the edit, yet left must stay at 4.
        menu.popup(edit->mapToGlobal(QPoint(0, edit->height())));
        QTRY_VERIFY(menu.isVisible());
        menu.close();
        QCOMPARE(left.count(), 4);
    }

    // Drop-downs, spin and date boxes take the wheel only with the focus; without it the wheel
    // scrolls the area around them.
    void wheelTurnsOnlyAFocusedBox_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *k : {"lookup box", "combo box", "spin box", "date edit"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void wheelTurnsOnlyAFocusedBox()
    {
        QFETCH(QString, kind);
        Dataset list(&m_conn);
        // Three items, with the selection in the middle, so one notch in either direction would
        // change the shown text.
        list.setSql(QStringLiteral("select '0' as code, '不吸烟' as text union all select '1', '吸烟' union all select '2', '已戒'"));
        QVERIFY(list.open());
        // The sheet gets 2000 pixels of spacing inside a 300×200 area, so the area has room to
        // scroll down.
        QScrollArea area;
        auto *sheet = new QWidget;
        auto *lay = new QVBoxLayout(sheet);
        auto *other = new QLineEdit(sheet);
        QWidget *box = nullptr;
        if (kind == u"lookup box") {
            auto *c = new DBLookupCombo(sheet);
            c->setListSource(&list, QStringLiteral("code"), QStringLiteral("text"));
            // Selects code 1, the middle item.
            c->setKeyValue(QStringLiteral("1"));
            box = c;
        } else if (kind == u"combo box") {
            auto *c = new QComboBox(sheet);
            c->addItems({QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体")});
            c->setCurrentIndex(1);
            box = c;
        } else if (kind == u"spin box") {
            auto *c = new QSpinBox(sheet);
            // 9 is inside QSpinBox's default range of 0 to 99, so a step either way changes the
            // value.
            c->setValue(9);
            box = c;
        } else {
            box = new QDateEdit(QDate(2024, 5, 6), sheet);
        }
        // Combos are compared by their current text, and spin boxes and the date edit by their
        // text.
        auto value = [box] {
            if (auto *c = qobject_cast<QComboBox *>(box))
                return c->currentText();
            return static_cast<QAbstractSpinBox *>(box)->text();
        };
        lay->addWidget(other);
        lay->addWidget(box);
        lay->addSpacing(2000);
        area.setWidget(sheet);
        area.resize(300, 200);
        area.show();
        QApplication::setActiveWindow(&area);
        QVERIFY(QTest::qWaitForWindowActive(&area));
        // The plain edit keeps the focus, so the box receives the wheel without having the focus.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        // Qt::WheelFocus would let the wheel give the box the focus; Qt::StrongFocus does not.
        QCOMPARE(box->focusPolicy(), Qt::StrongFocus); // the wheel does not give it the focus

        const QString before = value();
        // An angle delta of (0, -120) is one standard notch downward, sent to the centre of the
        // box.
        auto notch = [box] {
            const QPointF at(box->width() / 2.0, box->height() / 2.0);
            QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &wheel);
        };
        notch();
        QCOMPARE(value(), before);
        // The box ignored the notch, and the area scrolled down from its starting position of 0.
        QVERIFY(area.verticalScrollBar()->value() > 0);

        // With the focus, the same notch changes the box's value.
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        notch();
        QVERIFY(value() != before);
    }

    // The navigator's buttons follow the dataset's position and state and act on it.
    void navigator()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from person order by id"));
        // The navigator is bound before the dataset opens, so while it is closed even Next and
        // Insert are off.
        DBNavigator nav;
        nav.setDataset(&ds);
        auto enabled = [&](DBNavigator::Button b) { return nav.button(b)->isEnabled(); };
        QVERIFY(!enabled(DBNavigator::Next) && !enabled(DBNavigator::Insert));
        QVERIFY(ds.open());
        // Open on the first row: First and Prior are off, and moving forward and Insert are on.
        QVERIFY(!enabled(DBNavigator::First) && !enabled(DBNavigator::Prior));
        QVERIFY(enabled(DBNavigator::Next) && enabled(DBNavigator::Last) && enabled(DBNavigator::Insert));
        // In Browse nothing is pending, so Post and Cancel are off.
        QVERIFY(!enabled(DBNavigator::Post) && !enabled(DBNavigator::Cancel));
        // There are two rows, numbered from zero, so Last goes to row 1 and then turns Next off.
        nav.button(DBNavigator::Last)->click();
        QCOMPARE(ds.currentRow(), 1);
        QVERIFY(!enabled(DBNavigator::Next) && enabled(DBNavigator::Prior));

        // With the cursor on the last row (1), the inserted row is row 2.
        nav.button(DBNavigator::Insert)->click();
        QCOMPARE(ds.state(), Dataset::Insert);
        QCOMPARE(ds.currentRow(), 2);
        QVERIFY(enabled(DBNavigator::Post) && enabled(DBNavigator::Cancel));
        // While a row is being inserted, Insert, Delete and Refresh are off, leaving only Post and
        // Cancel to end the insert.
        QVERIFY(!enabled(DBNavigator::Insert) && !enabled(DBNavigator::Delete) && !enabled(DBNavigator::Refresh));
        // id is the primary key, so it must be set before the post.
        QVERIFY(ds.setValue(QStringLiteral("id"), QStringLiteral("P3")));
        QVERIFY(ds.setValue(QStringLiteral("name"), kQuoted));
        nav.button(DBNavigator::Post)->click();
        QCOMPARE(ds.state(), Dataset::Browse);
        QCOMPARE(stored(QStringLiteral("name"), QStringLiteral("P3")).toString(), kQuoted);

        // a refused delete (the window's confirmation said No) removes nothing
        int asked = 0;
        // The hook gets the pressed button, and returning false stops the action. Here only Delete
        // is stopped, and each request is counted.
        nav.setBeforeAction([&](DBNavigator::Button b) {
            if (b == DBNavigator::Delete)
                ++asked;
            return b != DBNavigator::Delete;
        });
        nav.button(DBNavigator::Delete)->click();
        QCOMPARE(asked, 1);
        // The stopped delete leaves the three rows P1, P2 and P3.
        QCOMPARE(ds.rowCount(), 3);
        // With no hook, Delete acts at once on the current row, P3.
        nav.setBeforeAction(nullptr);
        nav.button(DBNavigator::Delete)->click();
        QCOMPARE(ds.rowCount(), 2);
        // With no matching row, scalar gives an invalid QVariant, which shows that P3 is gone from
        // the table.
        QVERIFY(!m_conn.scalar(QStringLiteral("SELECT id FROM person WHERE id='P3'")).isValid());

        // isHidden is checked rather than isVisible because the navigator is never shown, and
        // isVisible would be false for every button.
        nav.setVisibleButtons(DBNavigator::MoveButtons);
        QVERIFY(nav.button(DBNavigator::Insert)->isHidden());
        QVERIFY(!nav.button(DBNavigator::First)->isHidden());
    }

    // Enter moves on in boxes, is swallowed, and in a memo only while it is empty (when asked).
    void enterMovesToTheNextControl()
    {
        QWidget w;
        auto *lay = new QVBoxLayout(&w);
        auto *a = new QLineEdit(&w);
        auto *combo = new DBLookupCombo(&w);
        auto *date = new DateBox(&w);
        auto *spin = new QSpinBox(&w);
        auto *memo = new QPlainTextEdit(&w);
        auto *memo2 = new QPlainTextEdit(&w);
        auto *search = new QLineEdit(&w);
        auto *button = new QPushButton(QStringLiteral("确定"), &w);
        for (QWidget *c : std::initializer_list<QWidget *>{a, combo, date, spin, memo, memo2, search, button})
            lay->addWidget(c);
        // Enter navigation is installed once on the window and covers its child controls.
        auto *nav = EnterNavigator::install(&w);
        // Only memo moves on while empty; memo2 keeps the plain newline behaviour.
        nav->setMemoMode(memo, EnterNavigator::MemoMode::MoveWhenEmpty);
        // The search edit is skipped, so its own returnPressed gets the Enter.
        nav->exclude(search);
        int searched = 0;
        connect(search, &QLineEdit::returnPressed, this, [&] { ++searched; });
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));

        a->setFocus();
        QTRY_VERIFY(a->hasFocus());
        // The key goes to whichever widget has the focus, as a real keypress would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(combo));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(date));
        // Keypad Enter moves on just as Return does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(spin));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(memo));
        // The Enter on the empty memo moves on and inserts nothing. The 有内容\n check below confirms
        // this, with only one newline.
        QTest::keyClick(memo, Qt::Key_Return); // empty: moves on
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(memo2));
        QTest::keyClick(memo2, Qt::Key_Return); // a plain memo keeps its new line
        QCOMPARE(memo2->toPlainText(), QStringLiteral("\n"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(memo2));

        memo->setFocus();
        typeText(memo, QStringLiteral("有内容"));
        // The memo now holds text, so Enter adds a line break and the focus stays.
        QTest::keyClick(memo, Qt::Key_Return); // not empty: new line
        QCOMPARE(memo->toPlainText(), QStringLiteral("有内容\n"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(memo));

        search->setFocus();
        // The excluded edit gets returnPressed once and keeps the focus.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(searched, 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(search));

        QCOMPARE(a->text(), QString()); // Enter was swallowed, nothing typed
    }

    // Labels captioned from the rows, black or red; placeholders on required inputs only; names
    // not on the window are reported.
    void requiredMarking()
    {
        QWidget w;
        // The labels start as ?, so the captions set from the rows visibly replace the text.
        auto *lblName = new QLabel(QStringLiteral("?"), &w);
        lblName->setObjectName(QStringLiteral("tsLblName"));
        auto *lblPhone = new QLabel(QStringLiteral("?"), &w);
        lblPhone->setObjectName(QStringLiteral("tsLblPhone"));
        auto *name = new DBEdit(&w);
        name->setObjectName(QStringLiteral("DBAdvEdtName"));
        auto *phone = new DBEdit(&w);
        phone->setObjectName(QStringLiteral("DBAdvEdtPhone"));
        // A placeholder set beforehand must survive on an input that isn't required.
        phone->setPlaceholderText(QStringLiteral("输入11位电话号码"));
        auto *sex = new DBLookupCombo(&w);
        sex->setObjectName(QStringLiteral("DBLCbbEhSex"));
        auto *birth = new DBDateBox(&w);
        birth->setObjectName(QStringLiteral("sDBDTedtBirth"));

        // Each row gives a caption, an object name, a kind text and a true/false flag. The checks
        // below show that the flag chooses a red caption and the placeholder.
        const QList<RequiredControl> rows = {
            {QStringLiteral("姓名"), QStringLiteral("tsLblName"), QStringLiteral("lbl"), true},
            {QStringLiteral("电话 \"手机\""), QStringLiteral("tsLblPhone"), QStringLiteral("lbl"), false},
            {QStringLiteral("姓名"), QStringLiteral("DBAdvEdtName"), QStringLiteral("edt"), true},
            {QStringLiteral("电话"), QStringLiteral("DBAdvEdtPhone"), QStringLiteral("edt"), false},
            {QStringLiteral("性别"), QStringLiteral("DBLCbbEhSex"), QStringLiteral("cbb"), true},
            {QStringLiteral("出生日期"), QStringLiteral("sDBDTedtBirth"), QStringLiteral("dtp"), true},
            {QStringLiteral("不存在"), QStringLiteral("tsLblGone"), QStringLiteral("lbl"), true},
        };
        // The third argument is the placeholder for flagged inputs. The result lists the names
        // that are not on the window, here only tsLblGone.
        const QStringList missing = MarkRequiredControls(&w, rows, QStringLiteral("不能为空"));
        QCOMPARE(missing, QStringList{QStringLiteral("tsLblGone")});
        QCOMPARE(lblName->text(), QStringLiteral("姓名"));
        // Captions are used as given, quotes included.
        QCOMPARE(lblPhone->text(), QStringLiteral("电话 \"手机\""));
        // Polishing applies any style sheet first, so the palette read next reflects the marking.
        lblName->ensurePolished();
        lblPhone->ensurePolished();
        // A flagged label is dark red (0xd0, 0, 0); an unflagged one is black.
        QCOMPARE(lblName->palette().color(QPalette::WindowText), QColor(0xd0, 0, 0));
        QCOMPARE(lblPhone->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(name->placeholderText(), QStringLiteral("不能为空"));
        QCOMPARE(phone->placeholderText(), QStringLiteral("输入11位电话号码")); // not required: kept
        // The lookup box shows the placeholder as its empty-value text, and the date box as its
        // placeholder.
        QCOMPARE(sex->emptyValueText(), QStringLiteral("不能为空"));
        QCOMPARE(birth->placeholderText(), QStringLiteral("不能为空"));

        // labels only (no placeholder given)
        DBEdit other;
        QLabel lbl;
        lbl.setObjectName(QStringLiteral("tsLblX"));
        other.setObjectName(QStringLiteral("edtX"));
        QWidget w2;
        lbl.setParent(&w2);
        other.setParent(&w2);
        // With an empty placeholder argument, labels still get captions but the flagged edit gets
        // no placeholder.
        MarkRequiredControls(&w2, {{QStringLiteral("过敏史"), QStringLiteral("tsLblX"), QStringLiteral("lbl"), true},
                                   {QStringLiteral("过敏史"), QStringLiteral("edtX"), QStringLiteral("edt"), true}},
                             QString());
        QCOMPARE(lbl.text(), QStringLiteral("过敏史"));
        QCOMPARE(other.placeholderText(), QString());
        // These stack objects are detached from w2 before the scope ends. w2 is declared last and
        // destroyed first, and would otherwise delete them while they still live on the stack.
        lbl.setParent(nullptr);
        other.setParent(nullptr);
    }
};

// QTEST_MAIN creates the application object and runs the private slots. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWidgetsControls)
#include "tst_widgets_controls.moc"
