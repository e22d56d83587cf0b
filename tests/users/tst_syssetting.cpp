// The settings window and its three pages driven through their controls with scripted dialogs,
// against a real database and a real Lumora.ini. With LUMORA_SHOT_DIR set, pictures of every page
// in Chinese and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "app/umain.h"
#include "db/udmsql.h"
#include "platform/os/inifile.h"
#include "platform/widgets/dbgrid.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"
#include "users/usys_set_input.h"
#include "users/usys_set_sys.h"
#include "users/usys_set_ws.h"
#include "users/usys_setting.h"
#include "users/uuserwindows.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using platform::data::Dataset;

namespace {

// Reads the stored content of one sys_infor row straight from the database, so a test compares
// what was committed rather than what a widget shows.
QString setting(TDMSQL &sql, const char *code)
{
    return sql.FDConn.scalar(QStringLiteral("select content from sys_infor where sys_code=?"), {QString::fromLatin1(code)})
        .toString();
}

// The "(none)" default lets a test tell a key missing from the Workstation section apart from one
// stored as an empty string.
QString iniValue(TDMCTRL &ctrl, const char *key)
{
    return ctrl.ReadIniString(QStringLiteral("Workstation"), QString::fromLatin1(key), QStringLiteral("(none)"));
}

// The type ids of "dev_type" in list order.
QStringList devTypes(TDMSQL &sql)
{
    // workstationSettings relies on this order matching the items of the page's type combo box, so
    // that box index 1 pairs with ids.at(1).
    return sql.LoadWSTypeList().ids;
}

} // namespace

// Each slot makes its own DbFixture and builds on the stack the window or page it drives, then
// reads the results back through the fixture's database, Lumora.ini and scripted dialogs.
class TestSysSetting : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    // Each press makes a fresh page from what is stored; unsaved edits of the page left are gone.
    void pagesStartFresh()
    {
        DbFixture db;
        QVERIFY(db.open());
        TfrmSysSetting w(*db.ctrl, *db.sql);
        // A QPointer so the test can see whether the system page was destroyed when another page
        // was chosen; a raw pointer would dangle instead of turning null.
        QPointer<QFrame> sys = w.currentPage();
        QVERIFY(qobject_cast<TfraSysSetSys *>(sys));
        QCOMPARE(child<QLineEdit>(sys, "edtHName")->text(), setting(*db.sql, "hospital_name"));
        // An edit that is never saved; the later check shows it does not survive a page switch.
        type(sys, "edtHName", QStringLiteral("未保存"));
        click(&w, "btnWSParam");
        // Null here means the old page was deleted, not just hidden behind the workstation page.
        QVERIFY(!sys);
        QVERIFY(qobject_cast<TfraSysSetWS *>(w.currentPage()));
        click(&w, "btnFrmInput");
        QVERIFY(qobject_cast<TfraSysSetInput *>(w.currentPage()));
        click(&w, "btnSysParam");
        // The rebuilt system page shows the stored name again, not the unsaved "未保存".
        QCOMPARE(child<QLineEdit>(w.currentPage(), "edtHName")->text(), setting(*db.sql, "hospital_name"));
        // One page lives at a time.
        QCOMPARE(w.findChildren<TfraSysSetSys *>().size() + w.findChildren<TfraSysSetWS *>().size() +
                     w.findChildren<TfraSysSetInput *>().size(),
                 1);
    }

    // The system page stores what it shows: texts as typed, the rule boxes as "1" or "0"; a
    // stored rule value other than "1" shows unticked; a setting without its row is not created.
    void systemSettings()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        // 'true' is not "1", so the date box must show unticked, and saving then writes "0".
        QVERIFY(sql.FDConn.execute(QStringLiteral("update sys_infor set content='true' where sys_code='snum_rule_date'")));
        // With this row gone the contact box shows empty, and the save must not insert a new row
        // for it.
        QVERIFY(sql.FDConn.execute(QStringLiteral("delete from sys_infor where sys_code='dept_contact'")));
        TfraSysSetSys page(*db.ctrl, sql);
        QVERIFY(!child<QCheckBox>(&page, "chkDate")->isChecked());
        QCOMPARE(child<QLineEdit>(&page, "edtHContact")->text(), QString());
        // Both quote characters are in the name so that a save which does not pass the text
        // unchanged would show here.
        const QString name = QStringLiteral("第一'人民\"医院");
        type(&page, "edtHName", name);
        // The padding is kept as typed on this page; the workstation page trims instead.
        type(&page, "edtHEName", QStringLiteral("  First People's Hospital  "));
        type(&page, "edtHContact", QStringLiteral("010-1234"));
        // The line break must reach the database as it is.
        child<QPlainTextEdit>(&page, "memAdvert")->setPlainText(QStringLiteral("两行\n附言"));
        child<QCheckBox>(&page, "chkWSNum")->setChecked(true);
        type(&page, "edtNumLen", QStringLiteral("6"));
        click(&page, "btnSave");
        QVERIFY(db.dialogs.calls.isEmpty()); // no message on success
        QCOMPARE(setting(sql, "hospital_name"), name);
        QCOMPARE(setting(sql, "hospital_en_name"), QStringLiteral("  First People's Hospital  "));
        QCOMPARE(setting(sql, "advert"), QStringLiteral("两行\n附言"));
        // The box came up unticked from 'true' and was left alone, so the save writes "0".
        QCOMPARE(setting(sql, "snum_rule_date"), QStringLiteral("0"));
        QCOMPARE(setting(sql, "snum_rule_ws"), QStringLiteral("1"));
        QCOMPARE(setting(sql, "snum_rule_len"), QStringLiteral("6"));
        QCOMPARE(sql.FDConn.scalar(QStringLiteral("select count(*) from sys_infor where sys_code='dept_contact'")).toInt(), 0);
        // A second page reading the same rows shows that what was saved is what is loaded.
        TfraSysSetSys again(*db.ctrl, sql);
        QCOMPARE(child<QLineEdit>(&again, "edtHName")->text(), name);
        QVERIFY(child<QCheckBox>(&again, "chkWSNum")->isChecked());
    }

    // The counter length box takes digits only; a length outside 1 to 11 is refused with a
    // message and nothing is stored.
    void counterLength_data()
    {
        // What is typed into the length box, what the box then holds, and whether Save stores it.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("stored");
        // Letters are refused as typed, so the box stays empty and an empty length is refused on
        // save.
        QTest::newRow("letters") << "abc" << "" << false;
        // The minus sign is dropped, leaving "1", the lowest length accepted.
        QTest::newRow("minus one") << "-1" << "1" << true;
        // Fits the box but is above the upper limit of 11.
        QTest::newRow("ninety-nine") << "99" << "99" << false;
        // Below the lower limit of 1.
        QTest::newRow("zero") << "0" << "0" << false;
        // The upper limit itself, stored.
        QTest::newRow("eleven") << "11" << "11" << true;
        // One above the upper limit.
        QTest::newRow("twelve") << "12" << "12" << false;
    }
    void counterLength()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, stored);
        DbFixture db;
        QVERIFY(db.open());
        TfraSysSetSys page(*db.ctrl, *db.sql);
        type(&page, "edtHName", QStringLiteral("新名称"));
        type(&page, "edtNumLen", typed);
        // Checks the box's text after the digit filter, before any save.
        QCOMPARE(child<QLineEdit>(&page, "edtNumLen")->text(), shown);
        click(&page, "btnSave");
        if (stored) {
            QVERIFY(db.dialogs.calls.isEmpty());
            QCOMPARE(setting(*db.sql, "snum_rule_len"), shown);
        } else {
            // A refused length gives exactly one message: the range message.
            QCOMPARE(db.dialogs.messages(), QStringList{db.ctrl->Lang.Msg_numlen_range});
            // "4" is the length the fixture database holds, left unchanged.
            QCOMPARE(setting(*db.sql, "snum_rule_len"), QStringLiteral("4"));
            // The whole save is refused, so the valid new name is not stored either, while the
            // page keeps it for another try.
            QVERIFY(setting(*db.sql, "hospital_name") != QStringLiteral("新名称"));
            QCOMPARE(child<QLineEdit>(&page, "edtHName")->text(), QStringLiteral("新名称"));
        }
    }

    // The sample number is made by the stored rules; typed but unsaved rules do not count.
    void sampleNumber()
    {
        DbFixture db;
        QVERIFY(db.open());
        TfraSysSetSys page(*db.ctrl, *db.sql);
        // With no study yet, all three rule controls can be changed.
        for (const char *name : {"chkDate", "chkWSNum", "edtNumLen"})
            QVERIFY2(child<QWidget>(&page, name)->isEnabled(), name);
        QVERIFY(child<QLineEdit>(&page, "edtSample")->isReadOnly());
        // The date part of the number as yyMMdd; on 6 May 2024 it is "240506".
        const QString today = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
        click(&page, "btnGetNum");
        // Stored rules are date on, workstation off, length 4: for 6 May 2024 that gives
        // "2405060001".
        QCOMPARE(child<QLineEdit>(&page, "edtSample")->text(), today + QStringLiteral("0001"));
        child<QCheckBox>(&page, "chkDate")->setChecked(false);
        type(&page, "edtNumLen", QStringLiteral("6"));
        click(&page, "btnGetNum");
        // The unticked date box and the length 6 are not saved yet, so the number is the same as
        // before.
        QCOMPARE(child<QLineEdit>(&page, "edtSample")->text(), today + QStringLiteral("0001"));
        click(&page, "btnSave");
        click(&page, "btnGetNum");
        // After the save, date is off and length is 6: just the counter padded to six digits.
        QCOMPARE(child<QLineEdit>(&page, "edtSample")->text(), QStringLiteral("000001"));
    }

    // Once a study exists (even a deleted one) the rules cannot change; the hospital texts still can.
    void rulesLockOnceAStudyExists()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        ClinicData clinic{sql};
        // A single study is enough to lock the number rules.
        clinic.study(QStringLiteral("2024-05-06 08:00:00"), QVariant(), 1);
        TfraSysSetSys page(*db.ctrl, sql);
        // QVERIFY2 passes the control's name, so a failure says which control was still enabled.
        for (const char *name : {"chkDate", "chkWSNum", "edtNumLen"})
            QVERIFY2(!child<QWidget>(&page, name)->isEnabled(), name);
        QVERIFY(child<QWidget>(&page, "edtHName")->isEnabled());
        type(&page, "edtHName", QStringLiteral("新医院"));
        click(&page, "btnSave");
        QCOMPARE(setting(sql, "hospital_name"), QStringLiteral("新医院"));
        // The rule rows keep the fixture's values after a save that did change the name.
        QCOMPARE(setting(sql, "snum_rule_date"), QStringLiteral("1"));
        QCOMPARE(setting(sql, "snum_rule_ws"), QStringLiteral("0"));
        QCOMPARE(setting(sql, "snum_rule_len"), QStringLiteral("4"));
    }

    // Locked rules are shown as stored and nothing of them is written by Save, whatever text
    // they hold.
    void lockedRulesStayAsStored_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("ws");
        QTest::addColumn<QString>("len");
        // Stored texts the page itself could not produce, to show a locked rule is neither parsed
        // nor rewritten.
        QTest::newRow("three digits") << "1" << "0" << "011";
        QTest::newRow("texts other than 0 and 1") << "2" << "yes" << "6";
        QTest::newRow("letters and spaces") << "0" << "1" << " 5a";
    }
    void lockedRulesStayAsStored()
    {
        QFETCH(QString, date);
        QFETCH(QString, ws);
        QFETCH(QString, len);
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        // Writes the three rule texts of the row straight into sys_infor before the page is made.
        for (const auto &[code, value] : {std::pair{"snum_rule_date", date}, std::pair{"snum_rule_ws", ws},
                                          std::pair{"snum_rule_len", len}})
            QVERIFY(sql.FDConn.execute(QStringLiteral("update sys_infor set content=? where sys_code=?"),
                                       {value, QString::fromLatin1(code)}));
        // The study locks the rules, so the page must show them and leave them alone.
        ClinicData{sql}.study(QStringLiteral("2024-05-06 08:00:00"));
        TfraSysSetSys page(*db.ctrl, sql);
        // The length box shows the stored text as it is, even letters and spaces that could not be
        // typed into it.
        QCOMPARE(child<QLineEdit>(&page, "edtNumLen")->text(), len);
        type(&page, "edtHName", QStringLiteral("新医院"));
        click(&page, "btnSave");
        // No range message, even for " 5a", since locked rules are not checked on save.
        QVERIFY(db.dialogs.calls.isEmpty());
        QCOMPARE(setting(sql, "hospital_name"), QStringLiteral("新医院"));
        QCOMPARE(setting(sql, "snum_rule_date"), date);
        QCOMPARE(setting(sql, "snum_rule_ws"), ws);
        QCOMPARE(setting(sql, "snum_rule_len"), len);
    }

    // A database that cannot be written: a clear error, nothing half stored, and the pages keep
    // what was typed so that a second try can store it.
    void readOnlyDatabase()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        TfraSysSetSys page(*db.ctrl, sql);
        type(&page, "edtHName", QStringLiteral("新名称"));
        type(&page, "edtNumLen", QStringLiteral("5"));
        TfraSysSetInput input(*db.ctrl, sql);
        // FDQryColumn is the TDMSQL dataset the input page edits, so the test can edit through it
        // directly.
        Dataset &fields = sql.FDQryColumn;
        // A field that is not yet required, so setting it to 1 is a real change.
        QVERIFY(fields.locate(QStringLiteral("required"), 0));
        const QString fieldId = fields.asString(QStringLiteral("id"));
        // Leaves the dataset with a pending edit that only the input page's save will write.
        QVERIFY(fields.setValue(QStringLiteral("required"), 1));

        QVERIFY(sql.FDConn.execute(QStringLiteral("PRAGMA query_only=1")));
        click(&page, "btnSave");
        click(&input, "btnSave");
        // The part of the failure message before its %s; each error must start with it and carry
        // more text after it.
        const QString prefix = QString(lang.Msg_save_failed).section(QStringLiteral("%s"), 0, 0);
        // One error per page, one for each save.
        QCOMPARE(db.dialogs.messages().size(), 2);
        for (const auto &call : db.dialogs.calls) {
            QCOMPARE(call.caption, lang.Win_msgbox_cap_error);
            QVERIFY2(call.text.startsWith(prefix) && call.text.size() > prefix.size(), qPrintable(call.text));
        }
        QCOMPARE(child<QLineEdit>(&page, "edtHName")->text(), QStringLiteral("新名称"));
        // After the failed save the dataset is still in Edit with the change kept, so it is not
        // lost.
        QCOMPARE(fields.state(), Dataset::Edit);
        QCOMPARE(fields.asInt(QStringLiteral("required")), 1);

        // Writes work again; checking now shows the failed save left nothing behind.
        QVERIFY(sql.FDConn.execute(QStringLiteral("PRAGMA query_only=0")));
        // Neither the name nor the length was stored, though both saves ran.
        QCOMPARE(setting(sql, "hospital_name"), QStringLiteral("XX市人民医院"));
        QCOMPARE(setting(sql, "snum_rule_len"), QStringLiteral("4"));
        // The second try on the same pages stores what was typed before.
        click(&page, "btnSave");
        click(&input, "btnSave");
        QCOMPARE(setting(sql, "hospital_name"), QStringLiteral("新名称"));
        QCOMPARE(setting(sql, "snum_rule_len"), QStringLiteral("5"));
        QCOMPARE(sql.FDConn.scalar(QStringLiteral("select required from require_field where id=?"), {fieldId}).toInt(), 1);
    }

    // Input settings: the tables, the fields of the chosen one, the required box the only cell
    // that edits; moving to another field or another table stores a change.
    void inputSettings()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TfraSysSetInput page(*db.ctrl, sql);
        Dataset &tables = sql.FDQryTable;
        Dataset &fields = sql.FDQryColumn;
        // The fixture has five tables, and the first row is patient_infor.
        QCOMPARE(tables.rowCount(), 5);
        QCOMPARE(tables.asString(QStringLiteral("name")), QStringLiteral("patient_infor"));
        // Counts a table's fields in the database, to show the field list holds only those of the
        // chosen table.
        auto fieldsOf = [&](const QString &tableId) {
            return sql.FDConn.scalar(QStringLiteral("select count(*) from require_field where table_id=?"), {tableId}).toInt();
        };
        QCOMPARE(fields.rowCount(), fieldsOf(tables.asString(QStringLiteral("id"))));
        platform::widgets::DBGrid *grid = page.fieldGrid();
        // Model indexes of the first row, found by column name rather than by position.
        const QModelIndex sort = grid->model()->index(0, grid->columnOf(QStringLiteral("sort")));
        const QModelIndex name = grid->model()->index(0, grid->columnOf(QStringLiteral("name")));
        const QModelIndex required = grid->model()->index(0, grid->columnOf(QStringLiteral("required")));
        // Sort and name are read-only; required is the one checkable cell.
        QVERIFY(!(grid->model()->flags(sort) & Qt::ItemIsEditable));
        QVERIFY(!(grid->model()->flags(name) & Qt::ItemIsEditable));
        QVERIFY(grid->model()->flags(required) & Qt::ItemIsUserCheckable);

        // A changed box is stored by the next move within the list, and by a move to another table.
        QVERIFY(fields.first());
        const QString first = fields.asString(QStringLiteral("id"));
        const int was = fields.asInt(QStringLiteral("required"));
        // Toggles the box through the grid's model, the way a click would.
        QVERIFY(grid->model()->setData(required, was ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
        // Moving to the next row is what writes the change of the row left.
        QVERIFY(fields.next());
        auto stored = [&](const QString &id) {
            return sql.FDConn.scalar(QStringLiteral("select required from require_field where id=?"), {id}).toInt();
        };
        // The stored value is the opposite of what it was before.
        QCOMPARE(stored(first), 1 - was);
        const QString second = fields.asString(QStringLiteral("id"));
        // Here the change is made through the dataset, so the move that follows is what must store
        // it.
        QVERIFY(fields.setValue(QStringLiteral("required"), 1 - fields.asInt(QStringLiteral("required"))));
        const int wanted = fields.asInt(QStringLiteral("required"));
        // Moving to another table stores the pending field change before the list is reloaded.
        QVERIFY(tables.next());
        QCOMPARE(stored(second), wanted);
        // The field list now follows the new table: the same count, and the current field belongs
        // to it.
        QCOMPARE(fields.rowCount(), fieldsOf(tables.asString(QStringLiteral("id"))));
        QVERIFY(sql.FDConn.scalar(QStringLiteral("select count(*) from require_field where table_id=? and id=?"),
                                  {tables.asString(QStringLiteral("id")), fields.asString(QStringLiteral("id"))})
                    .toInt() == 1);
        // The save button stores the change of the row shown.
        QVERIFY(fields.setValue(QStringLiteral("required"), 1));
        const QString third = fields.asString(QStringLiteral("id"));
        click(&page, "btnSave");
        // Browse after the save means the pending edit was written, not just dropped.
        QCOMPARE(fields.state(), Dataset::Browse);
        QCOMPARE(stored(third), 1);
    }

    // The workstation page: the type in Lumora.ini that the list lacks selects nothing and a
    // save asks for one; values are stored trimmed, in the file and the context.
    void workstationSettings()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMCTRL &ctrl = *db.ctrl;
        const QStringList types = devTypes(*db.sql);
        QVERIFY(types.size() >= 2);
        // An id that is not in the list; ReadSettings loads it into the context before the page is
        // made.
        QVERIFY(ctrl.SaveIniValue(QStringLiteral("Workstation"), QStringLiteral("WSTYPEID"), QStringLiteral("NOT-A-TYPE")));
        ctrl.ReadSettings();
        TfraSysSetWS page(ctrl, *db.sql);
        auto *box = child<QComboBox>(&page, "cbbWSType");
        // No item matches the stored id, so nothing is selected.
        QCOMPARE(box->currentIndex(), -1);
        // The box holds exactly the listed types.
        QCOMPARE(box->count(), types.size());
        QVERIFY(box->itemText(0).startsWith(QLatin1Char('(')));
        QVERIFY(!box->isEditable());
        QCOMPARE(child<QLineEdit>(&page, "edtWSID")->text(), ctrl.WSID);
        QVERIFY(child<QLineEdit>(&page, "edtWSID")->isReadOnly());
        // Padded on both sides, to check the trimming on save.
        type(&page, "edtWSNum", QStringLiteral(" 05 "));
        click(&page, "btnSave");
        // A save with no type chosen asks for one and writes nothing to the file.
        QCOMPARE(db.dialogs.messages(), QStringList{ctrl.Lang.Msg_init_wstype});
        QCOMPARE(iniValue(ctrl, "WSTYPEID"), QStringLiteral("NOT-A-TYPE"));

        // Picks the second listed type, whose id is then types.at(1).
        box->setCurrentIndex(1);
        type(&page, "edtWSRoom", QStringLiteral("\t内镜'二室  "));
        type(&page, "edtDevModel", QStringLiteral("  EVIS X1"));
        click(&page, "btnSave");
        QCOMPARE(db.dialogs.messages().last(), ctrl.Lang.Msg_ws_param_save_success);
        // " 05 " was stored as "05".
        QCOMPARE(iniValue(ctrl, "WSCODE"), QStringLiteral("05"));
        QCOMPARE(iniValue(ctrl, "WSTYPEID"), types.at(1));
        QCOMPARE(iniValue(ctrl, "WSROOM"), QStringLiteral("内镜'二室"));
        QCOMPARE(iniValue(ctrl, "WSMODEL"), QStringLiteral("EVIS X1"));
        // The context takes the trimmed value as well as the file.
        QCOMPARE(ctrl.WSROOM, QStringLiteral("内镜'二室"));
        TfraSysSetWS again(ctrl, *db.sql);
        // A new page selects the stored type again.
        QCOMPARE(child<QComboBox>(&again, "cbbWSType")->currentIndex(), 1);
    }

    // A configuration file that cannot be written: the error's own text in an error box, a log
    // line naming what was being done; the context has the new values for this run.
    void workstationSaveFails()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMCTRL &ctrl = *db.ctrl;
        TfraSysSetWS page(ctrl, *db.sql);
        type(&page, "edtWSNum", QStringLiteral("07"));
        // Putting a folder where the ini file should be makes writing it fail.
        QVERIFY(QFile::remove(ctrl.IniFilePath));
        QVERIFY(QDir().mkpath(ctrl.IniFilePath)); // a folder where the file should be
        // A type is chosen so the save gets past the type check and reaches the file write.
        child<QComboBox>(&page, "cbbWSType")->setCurrentIndex(0);
        click(&page, "btnSave");
        const auto &call = db.dialogs.calls.last();
        // The failure is shown as an error, with the error's own text, which must not be empty.
        QCOMPARE(call.icon, platform::DialogService::Icon::Error);
        QCOMPARE(call.caption, ctrl.Lang.Win_msgbox_cap_error);
        QVERIFY(!call.text.isEmpty());
        // The log names the step that failed.
        QVERIFY(db.log().contains(QStringLiteral("save workstation params")));
        // The context already holds the new code for this run although the file was not written.
        QCOMPARE(ctrl.WSCODE, QStringLiteral("07"));
        QCOMPARE(child<QLineEdit>(&page, "edtWSNum")->text(), QStringLiteral("07"));
    }

    // Through the main window: the launcher opens the settings, and after it closes the main
    // window shows the workstation values saved there.
    void mainWindowShowsSavedWorkstation()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMCTRL &ctrl = *db.ctrl;
        // The main window is built as a logged-on admin.
        ctrl.Logon = true;
        ctrl.Admin = true;
        // Registers the user windows that the launcher opens.
        RegisterUserWindows();
        Tfmain w(ctrl, *db.sql);
        // The type name shown before the settings change it.
        QCOMPARE(child<QLabel>(&w, "ssbPanel7")->text(), QStringLiteral("消化内镜"));
        bool saved = false;
        // Runs on the next modal to open; it closes the modal in every case, whether or not it is
        // the settings window.
        onNextModal([&](QWidget *modal) {
            auto *settings = qobject_cast<TfrmSysSetting *>(modal);
            if (settings) {
                click(settings, "btnWSParam");
                QWidget *page = settings->currentPage();
                auto *types = child<QComboBox>(page, "cbbWSType");
                // The type is found by part of its shown text, not by index.
                types->setCurrentIndex(types->findText(QStringLiteral("膀胱镜"), Qt::MatchContains));
                QVERIFY(types->currentIndex() >= 0);
                type(page, "edtWSNum", QStringLiteral("12"));
                type(page, "edtWSRoom", QStringLiteral("二号检查室"));
                type(page, "edtDevModel", QStringLiteral("CV-290"));
                click(page, "btnSave");
                saved = true;
            }
            modal->close();
        });
        // Opens the settings window the way its launcher button would.
        w.LaunchFunction(w.LauncherButton(QStringLiteral("btnSysParam")));
        // Shows the callback found the settings window and reached its save.
        QVERIFY(saved);
        // The main window shows the saved number, room and model once the settings window has
        // closed.
        QCOMPARE(child<QLabel>(&w, "lblWSNum")->text(), QStringLiteral("12"));
        QCOMPARE(child<QLabel>(&w, "ssbPanel5")->text(), QStringLiteral("二号检查室"));
        QCOMPARE(child<QLabel>(&w, "ssbPanel9")->text(), QStringLiteral("CV-290"));
        // The type counts at once: its name in the status bar and for the windows opened next.
        QCOMPARE(child<QLabel>(&w, "ssbPanel7")->text(), QStringLiteral("膀胱镜"));
        QCOMPARE(ctrl.SysName, QStringLiteral("膀胱镜"));
        // The database parameters looked up by the new type id give the same name.
        QCOMPARE(db.sql->ResolveDBParam(ctrl.WSTYPEID).SysName, QStringLiteral("膀胱镜"));
    }

    void screenshots()
    {
        // Without this folder there is nowhere to save pictures, so the test is skipped.
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            DbFixture db;
            QVERIFY(db.open());
            // Loads each language file from the app's lang folder before the window is made, so
            // every text on the pages uses it.
            QVERIFY(db.ctrl->Lang.LoadLang(db.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
            TfrmSysSetting w(*db.ctrl, *db.sql);
            w.setWindowTitle(db.ctrl->Lang.Win_main_cap);
            w.show();
            // Waits until the window is on screen so the grab holds its drawn contents.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            for (const char *button : {"btnSysParam", "btnWSParam", "btnFrmInput"}) {
                click(&w, button);
                // One picture per page and language, named after the button pressed and the
                // language.
                QVERIFY(w.grab().save(dir + QStringLiteral("/syssetting_%1_%2.png").arg(QLatin1String(button), language)));
            }
        }
    }
};

// QTEST_MAIN makes the main function that runs every private slot of TestSysSetting.
QTEST_MAIN(TestSysSetting)
#include "tst_syssetting.moc"
