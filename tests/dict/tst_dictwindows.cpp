// The dictionary, body part and department windows driven through their controls, with
// scripted dialogs, against a real database. With LUMORA_SHOT_DIR set, pictures of every window
// in Chinese and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/dicttestdata.h"
#include "dict/ubodylist.h"
#include "dict/udatadic.h"
#include "dict/udatadic_edit.h"
#include "dict/udatadicimport.h"
#include "dict/udictwindows.h"
#include "dict/ureqdept.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace dicttest;
using platform::data::Dataset;

namespace {

// Modality the body part window is opened for in these tests. Its list starts empty, since the
// seeded body parts belong to other modalities, so the codes and names met below are those of
// other modalities.
const QString kModality = QStringLiteral("MOD-TEST");
// A long text with quotes and Chinese, for every box.
const QString kLong = QString(QStringLiteral("长'\"文本")).repeated(500);

// An edit window run by a script instead of exec: fill, save, report how it ended.
struct Script {
    // Runs against the open edit dialog before Save is pressed. When it is empty, the dialog is
    // saved exactly as the window opened it.
    std::function<void(QDialog &)> fill;
    // The result is set to Rejected before anything else. A Save that refuses with a message then
    // leaves it Rejected, and the window sees a refused save just like a cancelled dialog. Only a
    // Save that accepts the dialog changes the returned value.
    int operator()(QDialog &d) const
    {
        d.setResult(QDialog::Rejected);
        if (fill)
            fill(d);
        click(&d, "btnSave");
        return d.result();
    }
};

} // namespace

// Each private slot is one test, run in order by QTEST_MAIN. Every test opens its own DbFixture,
// so rows added in one test are not seen by the next.
class TestDictWindows : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    // Dictionary types: the proposed code, duplicate system names, the system dictionary refusals,
    // and disabling and deleting a user dictionary after confirmation.
    void dictionaryTypes()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        Tfrmdatadic w(*db.ctrl, sql);
        Dataset &types = sql.FDQryddt;
        const int before = types.rowCount();
        // The proposed code is the row count plus one. For example, 25 seeded types make edtCode
        // show "26".
        QVERIFY(before > 20);
        // New: the next code is proposed; a repeated system name is refused and the row stays.
        w.setEditRunner(Script{[&](QDialog &d) {
            QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QString::number(before + 1));
            type(&d, "edtSysName", QStringLiteral("sex"));
            type(&d, "edtName", QStringLiteral("新字典"));
        }});
        click(&w, "btnNewDic");
        // "sex" is the system name of a seeded dictionary. The refusal text is Msg_txt_in_use with
        // the system-name column label and the repeated value put in.
        QCOMPARE(db.dialogs.messages().last(), TextInUseFor(lang, lang.Grd_sysname, QStringLiteral("sex")));
        QCOMPARE(types.rowCount(), before);
        w.setEditRunner(Script{[&](QDialog &d) {
            type(&d, "edtSysName", QStringLiteral("my_dic'\"字典"));
            type(&d, "edtName", kLong);
        }});
        click(&w, "btnNewDic");
        // The saved row must carry the quote-laden name and the full 2500-character kLong. It must
        // also have the default flags and a 36-character id, which is the length of a textual UUID
        // with hyphens.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_type where dic_sys_name=? and dic_name=? and hide=0 "
                                           "and dic_sys=0 and dic_struct=0 and length(id)=36"),
                       {QStringLiteral("my_dic'\"字典"), kLong}),
                 1);
        // Only the start of the log line is matched. The name is kLong, which begins with 长'.
        QVERIFY(db.log().contains(QStringLiteral("Add dictionary type: 长'")));
        // Editing without changes saves; a system dictionary is neither disabled nor deleted.
        w.setEditRunner(Script{});
        click(&w, "btnEditDic");
        // After a save the types dataset must be back in Browse and no longer left in edit state.
        QCOMPARE(types.state(), Dataset::Browse);
        // "route" is a system dictionary that has items. Deleting it is therefore refused by the
        // in-use check before the system check is reached.
        QVERIFY(types.locate(QStringLiteral("dic_sys_name"), QStringLiteral("route")));
        click(&w, "btnDisableDic");
        QCOMPARE(db.dialogs.messages().last(), lang.Msg_sys_dic_deny_disable);
        click(&w, "btnDelDic");
        QCOMPARE(db.dialogs.messages().last(), lang.Msg_data_use_deny_del); // it has items
        // SYSX is a system dictionary with no items, so the system rule alone refuses its
        // deletion. LoadDicType reloads the dataset so that locate can find the new row.
        addType(sql, QStringLiteral("SYSX"), QStringLiteral("sys_empty"), 0, 0, 1);
        sql.LoadDicType();
        QVERIFY(types.locate(QStringLiteral("id"), QStringLiteral("SYSX")));
        click(&w, "btnDelDic");
        QCOMPARE(db.dialogs.messages().last(), lang.Msg_sys_dic_deny_del);
        // A user dictionary: disabled after Yes, deleted after Yes.
        QVERIFY(types.locate(QStringLiteral("dic_sys_name"), QStringLiteral("my_dic'\"字典")));
        // confirmAnswers is consumed in order, one answer per confirm dialog.
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDisableDic");
        // Count trace: before, plus my_dic, plus SYSX, minus the now hidden my_dic, gives before +
        // 1. Disabling hides the row from the list rather than removing it from the table.
        QCOMPARE(types.rowCount(), before + 1); // the system one added above stays
        QVERIFY(!types.locate(QStringLiteral("dic_sys_name"), QStringLiteral("my_dic'\"字典")));
        // This query returns the hide flag itself. A result of 1 means the row is still in
        // dic_type and marked hidden.
        QCOMPARE(count(sql, QStringLiteral("select hide from dic_type where dic_name=?"), {kLong}), 1);
        addType(sql, QStringLiteral("USRX"), QStringLiteral("user_empty"));
        sql.LoadDicType();
        QVERIFY(types.locate(QStringLiteral("id"), QStringLiteral("USRX")));
        // The first No must leave USRX in place. The second click gets Yes and deletes it.
        db.dialogs.confirmAnswers = {false, true};
        click(&w, "btnDelDic");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_type where id='USRX'")), 1);
        click(&w, "btnDelDic");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_type where id='USRX'")), 0);
    }

    // List dictionary items: code proposal, help code filling, duplicate codes, the default flag,
    // and in-use and system refusals on delete.
    void dictionaryItems()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        const QString t = addType(sql, QStringLiteral("TL"), QStringLiteral("t_list"), 0, 1);
        // I1 starts as the default item. btnDefault later moves the flag to I2, and the count of
        // defaults in the type stays 1.
        addItem(sql, QStringLiteral("I1"), t, QVariant(), 1, QStringLiteral("01"), QStringLiteral("一"), 1);
        addItem(sql, QStringLiteral("I2"), t, QVariant(), 1, QStringLiteral("02"), QStringLiteral("二"));
        Tfrmdatadic w(*db.ctrl, sql);
        QVERIFY(sql.FDQryddt.locate(QStringLiteral("id"), t));
        // A list dictionary hides the tree and shows its items in the grid alone.
        QVERIFY(w.tree()->isHidden());
        Dataset &items = sql.FDQryddlist;
        QCOMPARE(items.rowCount(), 2);
        // New item: next code; leaving the value fills the help code (even over a typed one);
        // a code used by another item of the dictionary is refused.
        w.setEditRunner(Script{[&](QDialog &d) {
            // The next code follows the largest existing one at the same width. After 01 and 02 it
            // proposes 03.
            QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QStringLiteral("03"));
            QCOMPARE(child<QLineEdit>(&d, "edtParent")->text(), QStringLiteral("字典 t_list"));
            type(&d, "edtHelpCode", QStringLiteral("typed"));
            type(&d, "edtValue", QStringLiteral("北京'市"));
            // Leaving the value box replaces the typed help code with the initials of 北京市, which
            // are BJS. The apostrophe adds nothing to them.
            QCOMPARE(child<QLineEdit>(&d, "edtHelpCode")->text(), QStringLiteral("BJS"));
            // The refusal names 02. The letter in 0a2 therefore does not reach the code that is
            // checked against the other items.
            type(&d, "edtCode", QStringLiteral("0a2"));
        }});
        click(&w, "btnNewItem");
        QCOMPARE(db.dialogs.messages().last(), TextInUseFor(lang, lang.Grd_datacode, QStringLiteral("02")));
        QCOMPARE(items.rowCount(), 2);
        w.setEditRunner(Script{[&](QDialog &d) {
            type(&d, "edtValue", kLong);
            type(&d, "edtStValue", kLong);
        }});
        click(&w, "btnNewItem");
        // An item of a list dictionary is stored with no parent, at layer 1, and as a leaf.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where type_id=? and data_code='03' and "
                                           "data_value=? and st_value=? and p_id is null and layer=1 and leaf=1"),
                       {t, kLong, kLong}),
                 1);
        // Editing without changing the code saves.
        QVERIFY(items.locate(QStringLiteral("id"), QStringLiteral("I2")));
        // The code is left as it was. The duplicate check must not count the item being edited
        // against itself.
        w.setEditRunner(Script{[&](QDialog &d) { type(&d, "edtStValue", QStringLiteral("标准")); }});
        click(&w, "btnEditItem");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where id='I2' and st_value='标准'")), 1);
        // Default on one item clears its siblings only.
        addItem(sql, QStringLiteral("OTHER"), QStringLiteral("elsewhere"), QVariant(), 1, QStringLiteral("01"),
                QStringLiteral("x"), 1);
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDefault");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where is_default=1 and type_id=?"), {t}), 1);
        QCOMPARE(count(sql, QStringLiteral("select is_default from dic_data where id='I2'")), 1);
        QCOMPARE(count(sql, QStringLiteral("select is_default from dic_data where id='OTHER'")), 1);
        // Delete: in use by code (key_type 1) refused; free after Yes.
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into dic_related values (?,1,'patient_infor','nation')"), {t}));
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into patient_infor (id,nation) values ('P1','01')")));
        QVERIFY(items.locate(QStringLiteral("id"), QStringLiteral("I1")));
        click(&w, "btnDelItem");
        QCOMPARE(db.dialogs.messages().last(), lang.Msg_data_use_deny_del);
        // I2's code 02 is not used by any patient, so after Yes it is deleted.
        QVERIFY(items.locate(QStringLiteral("id"), QStringLiteral("I2")));
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDelItem");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where id='I2'")), 0);
        // A system dictionary's items can be added but not deleted.
        QVERIFY(sql.FDQryddt.locate(QStringLiteral("dic_sys_name"), QStringLiteral("sex")));
        click(&w, "btnDelItem");
        QCOMPARE(db.dialogs.messages().last(), lang.Msg_sys_dic_deny_del);
    }

    // Tree dictionaries: node building from the seeded divisions, the leaf refusal, and adding an
    // item under the chosen node.
    void treeDictionary()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        Tfrmdatadic w(*db.ctrl, sql);
        QVERIFY(sql.FDQryddt.locate(QStringLiteral("id"), kDivType));
        QTreeWidget *tree = w.tree();
        QVERIFY(!tree->isHidden());
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *root = tree->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("行政区划"));
        // The 34 provinces sit under the one root node. Without a chosen node, the grid shows the
        // same 34 items.
        QCOMPARE(root->childCount(), 34);
        QTreeWidgetItem *bj = root->child(0);
        QCOMPARE(bj->text(0), QStringLiteral("[11]北京市"));
        QVERIFY(bj->childCount() > 0);
        QCOMPARE(bj->child(0)->childCount(), 0); // counties are not nodes
        QCOMPARE(sql.FDQryddlist.rowCount(), 34);
        // A province's cities; it has children, so it cannot be deleted.
        QVERIFY(sql.FDQryddlist.locate(QStringLiteral("data_code"), QStringLiteral("11")));
        // The trailing 1 gives a dictionary shown as a tree. UA hangs from the type id at layer 1,
        // and UA1 hangs from UA at layer 2.
        addType(sql, QStringLiteral("UT"), QStringLiteral("user_tree"), 1);
        addItem(sql, QStringLiteral("UA"), QStringLiteral("UT"), QStringLiteral("UT"), 1, QStringLiteral("01"),
                QStringLiteral("甲"), 0, 0);
        addItem(sql, QStringLiteral("UA1"), QStringLiteral("UT"), QStringLiteral("UA"), 2, QStringLiteral("01"),
                QStringLiteral("甲一"));
        sql.LoadDicType();
        QVERIFY(sql.FDQryddt.locate(QStringLiteral("id"), QStringLiteral("UT")));
        QCOMPARE(w.tree()->topLevelItem(0)->childCount(), 1);
        QVERIFY(sql.FDQryddlist.locate(QStringLiteral("id"), QStringLiteral("UA")));
        click(&w, "btnDelItem");
        // UA still has UA1 below it. Deletion is refused with the leaf message before any
        // confirmation is asked.
        QCOMPARE(db.dialogs.messages().last(), lang.Msg_leaf_dic_deny_del);
        // Under the chosen node: code within its siblings, layer below it, a node at once.
        QTreeWidgetItem *ua = w.tree()->topLevelItem(0)->child(0);
        // Choosing a node narrows the grid to that node's children. Here only UA1 is left.
        w.tree()->setCurrentItem(ua);
        QCOMPARE(sql.FDQryddlist.rowCount(), 1);
        w.setEditRunner(Script{[&](QDialog &d) {
            QCOMPARE(child<QLineEdit>(&d, "edtParent")->text(), QStringLiteral("[01]甲"));
            // The code is counted among UA's children only. With 01 taken, it proposes 02.
            QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QStringLiteral("02"));
            type(&d, "edtValue", QStringLiteral("甲二"));
        }});
        click(&w, "btnNewItem");
        // The new item becomes a node under ua at once, without reloading the tree.
        QCOMPARE(ua->childCount(), 2);
        QCOMPARE(ua->child(1)->text(0), QStringLiteral("[02]甲二"));
        // JE is made from the initials of 甲二. The layer is one below UA's layer of 1.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where p_id='UA' and layer=2 and type_id='UT' "
                                           "and data_value='甲二' and help_code='JE'")),
                 1);
    }

    // The import window: the refusals with their messages, then a good file in one go.
    void importWindow()
    {
        // The import window on its own: each refusal with its message, then a GBK file imported
        // with the old items cleared.
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        const QString t = addType(sql, QStringLiteral("TI"), QStringLiteral("t_imp"));
        addItem(sql, QStringLiteral("OLD"), t, QVariant(), 1, QStringLiteral("01"), QStringLiteral("旧"));
        Tfrmdatadic w(*db.ctrl, sql);
        QVERIFY(sql.FDQryddt.locate(QStringLiteral("id"), t));
        QTemporaryDir dir;
        const QString shortFile = dir.filePath(QStringLiteral("short.csv"));
        // The third line has only two fields. The import is refused with Msg_import_line_short,
        // with 3 put in as the line number.
        QVERIFY(TestEnv::writeFile(shortFile, QByteArray("01,a,A,\n02,b,B,\n03,c\n")));
        const QString good = dir.filePath(QStringLiteral("good.csv"));
        QStringEncoder gbk("GBK");
        // The file is encoded in GBK with CRLF line ends. Its first value is quoted and holds a
        // comma and doubled quotes.
        QVERIFY(TestEnv::writeFile(good, gbk.encode(QStringLiteral("11,\"天津, \"\"市\"\"\",TJS,\r\n12,Two Words,TW,\r\n"))));
        // One refused attempt per case: the path, the clearing choice, the confirm answers, and
        // the first message expected (empty when none is shown).
        struct Case {
            QString path;
            bool clear;
            QList<bool> answers;
            QString message;
        } cases[] = {
            {QString(), false, {}, lang.Msg_filepath_null},
            {dir.filePath(QStringLiteral("none.csv")), false, {}, lang.Msg_file_not_exist},
            {dir.path(), false, {}, lang.Msg_file_format_error},
            {shortFile, true, {true}, FormatOr(lang.Msg_import_line_short, {3})},
            {good, true, {false}, QString()}, // No to clearing stops
        };
        for (const Case &c : cases) {
            // Clearing the recorded calls makes messages().value(0) this case's first message.
            // value(0) gives an empty string when no message was shown, which matches the last
            // case.
            db.dialogs.calls.clear();
            db.dialogs.confirmAnswers = c.answers;
            TfrmDataDicImport imp(*db.ctrl, sql, {t, QString(), 1, false}, QStringLiteral("t_imp"));
            child<QLineEdit>(&imp, "edtFilePath")->setText(c.path);
            child<QRadioButton>(&imp, c.clear ? "rbClearOld" : "rbAddNew")->setChecked(true);
            // btnImportClick returns false for every refusal. The check after it confirms that the
            // single old item is untouched.
            QVERIFY(!imp.btnImportClick());
            QCOMPARE(db.dialogs.messages().value(0), c.message);
            QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where type_id=?"), {t}), 1);
        }
        // A validation failure is logged with the refusal text. The missing-file case supplies
        // this one.
        QVERIFY(db.log().contains(QStringLiteral("Dictionary import validation failed: ") + lang.Msg_file_not_exist));
        // Browse fills the path; Yes to clearing replaces the old items.
        db.dialogs.fileAnswers = {good};
        db.dialogs.confirmAnswers = {true};
        TfrmDataDicImport imp(*db.ctrl, sql, {t, QString(), 1, false}, QStringLiteral("t_imp"));
        click(&imp, "btnSelect");
        child<QRadioButton>(&imp, "rbClearOld")->setChecked(true);
        QVERIFY(imp.btnImportClick());
        // The progress bar ends at the number of rows imported, which is two.
        QCOMPARE(child<QProgressBar>(&imp, "pbImport")->value(), 2);
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where type_id=?"), {t}), 2);
        // The quoted field loses its quotes and turns doubled quotes into single ones. The empty
        // fourth field is stored as null.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where type_id=? and data_value='天津, \"市\"' "
                                           "and help_code='TJS' and st_value is null"), {t}),
                 1);
        // The unquoted "Two Words" line yields Two, Words and TW in three columns. A space outside
        // quotes therefore also separates fields.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where data_value='Two' and help_code='Words' "
                                           "and st_value='TW'")),
                 1);
        QCOMPARE(sql.FDQryddlist.rowCount(), 2); // the shown list was refreshed
        QVERIFY(db.log().contains(QStringLiteral("Dictionary import start: file=") + good + QStringLiteral(" clear_old=True")));
        QVERIFY(db.log().contains(QStringLiteral("Dictionary import done, 2 rows")));
    }

    // Through the dictionary window as a user does it: a UTF-8 file without a byte order mark
    // is previewed as it will be stored, imported, and the new items are shown at once, in a
    // list dictionary and under a tree's node.
    void importPreviewedAndShown()
    {
        // Importing through the dictionary window's own Import button: the path is typed, the
        // preview is read, and the grid is checked for the new rows in a list and under a tree
        // node.
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const QString list = addType(sql, QStringLiteral("TL"), QStringLiteral("t_list"));
        addItem(sql, QStringLiteral("OLD"), list, QVariant(), 1, QStringLiteral("01"), QStringLiteral("旧"));
        const QString tree = addType(sql, QStringLiteral("TT"), QStringLiteral("t_tree"), 1);
        addItem(sql, QStringLiteral("N1"), tree, tree, 1, QStringLiteral("01"), QStringLiteral("华北"));
        sql.LoadDicType();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("区划.csv"));
        QString text;
        for (int i = 0; i < 7; ++i)
            text += QStringLiteral("%1,\"北京'%1, \"\"市\"\"\",BJ%1,1100%1\n").arg(i + 11);
        QVERIFY(TestEnv::writeFile(file, text.toUtf8()));
        Tfrmdatadic w(*db.ctrl, sql);
        // The window must be shown and active so that real key and focus events reach its boxes.
        QVERIFY(showActive(&w));
        auto *grid = child<platform::widgets::DBGrid>(&w, "grdItem");
        for (const QString &type : {list, tree}) {
            QVERIFY(sql.FDQryddt.locate(QStringLiteral("id"), type));
            if (type == tree) {
                // For the tree dictionary, N1 is chosen so that the imported rows go under it.
                QTreeWidgetItem *node = w.tree()->topLevelItem(0)->child(0);
                QVERIFY(node);
                w.tree()->setCurrentItem(node);
            }
            const int before = grid->model()->rowCount();
            QStringList previewed;
            bool left = false;
            // The import window is modal. The script is hooked on the next modal dialog, and
            // anything else that opens is ignored.
            onNextModal([&](QWidget *modal) {
                auto *imp = qobject_cast<TfrmDataDicImport *>(modal);
                if (!imp)
                    return;
                showActive(imp); // keys and Tab go to the window that has the focus
                typeKeys(imp, "edtFilePath", file);
                // Leaving the path box by Tab loads the preview. `left` records whether the focus
                // really moved.
                left = leaveByTab(imp, "edtFilePath");
                auto *preview = child<QTableWidget>(imp, "tblPreview");
                for (int r = 0; r < preview->rowCount(); ++r)
                    for (int c = 0; c < preview->columnCount(); ++c)
                        previewed << preview->item(r, c)->text();
                click(imp, "btnImport");
            });
            click(&w, "btnImport");
            QVERIFY(left);
            // The preview shows at most five rows, so 5 × 4 cells are read although the file has 7
            // lines.
            QCOMPARE(previewed.size(), 5 * 4); // the first five rows
            // The preview shows the first value as it will be stored, with the quotes undone.
            QCOMPARE(previewed.mid(0, 4), (QStringList{"11", "北京'11, \"市\"", "BJ11", "110011"}));
            // The grid grows by all seven rows as soon as the modal closes, without the window
            // being reopened.
            QCOMPARE(grid->model()->rowCount(), before + 7);
            QStringList shown;
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                for (int c = 0; c < grid->model()->columnCount(); ++c)
                    shown << grid->model()->index(r, c).data().toString();
            QVERIFY2(shown.contains(QStringLiteral("北京'17, \"市\"")), qPrintable(shown.join(QLatin1Char('|'))));
        }
        // In LIKE, '' is the escaped apostrophe and _ matches the single digit of codes 11 to 17.
        // Only the tree import is under N1 at layer 2.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from dic_data where p_id='N1' and layer=2 and data_value like '北京''1_, \"市\"'")), 7);
        QCOMPARE(w.tree()->topLevelItem(0)->child(0)->childCount(), 7);
    }

    // Body parts of one modality: code proposal across all modalities, required and unique fields,
    // the legend picture, editing, and the delete refusal.
    void bodyParts()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TDMList lists(sql);
        const TLang &lang = db.ctrl->Lang;
        TfrmBodyList w(*db.ctrl, sql, lists, kModality);
        Dataset &bp = sql.FDQryBodyParts;
        QCOMPARE(bp.rowCount(), 0);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("legend.png"));
        QImage pic(40, 30, QImage::Format_RGB32);
        pic.fill(Qt::red);
        QVERIFY(pic.save(png));
        const QString notPicture = dir.filePath(QStringLiteral("legend.txt"));
        QVERIFY(TestEnv::writeFile(notPicture, "text"));
        // The first Load click receives the text file and is refused. The second receives the PNG.
        db.dialogs.fileAnswers = {notPicture, png};
        w.setEditRunner(Script{[&](QDialog &d) {
            // The first of a modality is not "001", which the seeded parts of another one use, but
            // the code after the largest of every type.
            const QString proposed = child<QLineEdit>(&d, "edtCode")->text();
            // The expected code is the largest gen_code of every modality plus one, padded to
            // three digits. For example, a largest code of 12 gives "013".
            QCOMPARE(proposed, sql.FDConn.scalar(QStringLiteral("select printf('%03d', max(cast(gen_code as integer)) + 1) "
                                                                "from body_parts")).toString());
            QCOMPARE(count(sql, QStringLiteral("select count(*) from body_parts where gen_code=?"), {proposed}), 0);
            // Save with an empty name is refused by the not-null check, and the dialog stays open.
            click(&d, "btnSave");
            QCOMPARE(db.dialogs.messages().last(), TextNotNullFor(lang, lang.Lbl_name));
            type(&d, "edtName", QStringLiteral("胃窦"));
            // Codes are unique across modalities. 001 belongs to a seeded part of another modality
            // and is refused.
            type(&d, "edtCode", QStringLiteral("001"));
            click(&d, "btnSave");
            QCOMPARE(db.dialogs.messages().last(), TextInUseFor(lang, lang.Lbl_code, QStringLiteral("001")));
            type(&d, "edtCode", QStringLiteral("901"));
            // Body part help codes are lower case here, unlike dictionary items, which are stored
            // in upper case.
            QCOMPARE(child<QLineEdit>(&d, "edtHelpCode")->text(), QStringLiteral("wd"));
            type(&d, "edtPrice", QStringLiteral("120.5"));
            auto *sex = child<platform::widgets::DBLookupCombo>(&d, "cbbSex");
            // Typing the help code into the lookup picks 男. The row below expects sex '1'.
            QVERIFY(sex->applyTypedText(QStringLiteral("N"))); // help code of 男
            click(&d, "btnLoad");
            QCOMPARE(db.dialogs.messages().last(), lang.Msg_file_format_error);
            // The second Load loads the PNG. The stored legend must be non-empty.
            click(&d, "btnLoad");
        }});
        click(&w, "btnNew");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from body_parts where modality=? and gen_code='901' and "
                                           "name='胃窦' and help_code='wd' and sex='1' and price='120.5' and "
                                           "length(legend)>0 and stoped=0"),
                       {kModality}),
                 1);
        // A part that is enabled shows the Disable caption on the button.
        QCOMPARE(child<QPushButton>(&w, "btnDisable")->text(), lang.Btn_disable);
        // The code of another modality's body part is refused, and so is a name in use.
        w.setEditRunner(Script{[&](QDialog &d) {
            // Code proposal now counts the 901 just saved and proposes 902.
            QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QStringLiteral("902"));
            type(&d, "edtName", QStringLiteral("胃窦"));
        }});
        click(&w, "btnNew");
        QCOMPARE(db.dialogs.messages().last(), TextInUseFor(lang, lang.Lbl_name, QStringLiteral("胃窦")));
        QCOMPARE(bp.rowCount(), 1);
        w.setEditRunner(Script{[&](QDialog &d) {
            // The odd code is free, so checking reaches the name. 上消化道 is already used by the
            // seeded parts.
            type(&d, "edtCode", QStringLiteral("001'\"长"));
            type(&d, "edtName", QStringLiteral("上消化道"));
        }});
        click(&w, "btnNew");
        QCOMPARE(db.dialogs.messages().last(), TextInUseFor(lang, lang.Lbl_name, QStringLiteral("上消化道")));
        // Leaving the name empty empties the help code; the code is reported first.
        w.setEditRunner(Script{[&](QDialog &d) {
            // Both boxes are emptied. The code is checked before the name, so only the code's
            // not-null message is shown.
            type(&d, "edtCode", QString());
            type(&d, "edtName", QString());
        }});
        click(&w, "btnNew");
        QCOMPARE(db.dialogs.messages().last(), TextNotNullFor(lang, lang.Lbl_code));
        // Editing keeps the id; clearing the picture empties it; long texts are kept whole.
        const QString id = bp.asString(QStringLiteral("id"));
        w.setEditRunner(Script{[&](QDialog &d) {
            // btnClear empties the picture. The row must then hold a null legend.
            click(&d, "btnClear");
            type(&d, "edtName", kLong);
        }});
        click(&w, "btnEdit");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from body_parts where id=? and name=? and legend is null"),
                       {id, kLong}),
                 1);
        // Referenced: refused; free: deleted after Yes.
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into patient_app (id,parts_id) values ('A1',?)"), {id}));
        click(&w, "btnDel");
        // The refusal puts the part's name, here kLong, into Msg_bodypart_deny_del in place of %s.
        QCOMPARE(db.dialogs.messages().last(), QString(lang.Msg_bodypart_deny_del).replace(QStringLiteral("%s"), kLong));
        QVERIFY(sql.FDConn.execute(QStringLiteral("delete from patient_app")));
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDel");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from body_parts where id=?"), {id}), 0);
    }

    // Requesting departments: code and help code proposal, the help code refusal, the
    // enable/disable toggle with the filter, and the in-use refusal on delete.
    void departments()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        // The table is emptied first so that the proposed codes start at 01.
        QVERIFY(sql.FDConn.execute(QStringLiteral("delete from req_dept")));
        TfrmReqDeptMan w(*db.ctrl, sql);
        Dataset &d = sql.FDQryDept;
        for (const char *name : {"消化内科", "普外科"}) {
            w.setEditRunner(Script{[&](QDialog &dlg) { type(&dlg, "edtName", QString::fromUtf8(name)); }});
            click(&w, "btnNew");
        }
        // Codes are given in order as 01 and 02. Help codes are the lower-case initials of each
        // name.
        QCOMPARE(sql.FDConn.scalar(QStringLiteral("select group_concat(gen_code||':'||help_code) from (select * from req_dept order by gen_code)")).toString(),
                 QStringLiteral("01:xhnk,02:pwk"));
        QVERIFY(db.log().contains(QStringLiteral("Add department: 普外科")));
        // A repeated help code is refused; editing without changes saves.
        w.setEditRunner(Script{[&](QDialog &dlg) {
            type(&dlg, "edtName", QStringLiteral("胃肠外科'\""));
            type(&dlg, "edtHelpCode", QStringLiteral("pwk"));
        }});
        click(&w, "btnNew");
        // A help code already used by 普外科 is refused, and the row count stays at 2.
        QCOMPARE(db.dialogs.messages().last(), TextInUseFor(lang, lang.Grd_helpcode, QStringLiteral("pwk")));
        QCOMPARE(d.rowCount(), 2);
        w.setEditRunner(Script{});
        click(&w, "btnEdit");
        QCOMPARE(d.state(), Dataset::Browse);
        // Disable, with the button and the filter following.
        QVERIFY(d.locate(QStringLiteral("name"), QStringLiteral("消化内科")));
        // Filter index 1 hides disabled departments: after disabling, the count drops from 2 to 1.
        // Index 2 later lists the disabled one.
        child<QComboBox>(&w, "cbbFilter")->setCurrentIndex(1);
        click(&w, "btnFilter");
        QCOMPARE(d.rowCount(), 2);
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDisable");
        QCOMPARE(count(sql, QStringLiteral("select disabled from req_dept where name='消化内科'")), 1);
        QCOMPARE(d.rowCount(), 1); // hidden by the filter
        QVERIFY(db.log().contains(QStringLiteral("Disable department: 消化内科")));
        child<QComboBox>(&w, "cbbFilter")->setCurrentIndex(2);
        click(&w, "btnFilter");
        QCOMPARE(d.rowCount(), 1);
        // For a disabled department, the same button offers Enable.
        QCOMPARE(child<QPushButton>(&w, "btnDisable")->text(), lang.Btn_enable);
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDisable");
        // The last recorded call is the confirmation. Its text puts the department name into
        // Msg_dept_confirm_enable.
        QCOMPARE(db.dialogs.calls.last().text, QString(lang.Msg_dept_confirm_enable).replace(QStringLiteral("%s"), QStringLiteral("消化内科")));
        QCOMPARE(count(sql, QStringLiteral("select disabled from req_dept where name='消化内科'")), 0);
        // In use by a visit: refused; free: deleted after Yes.
        child<QComboBox>(&w, "cbbFilter")->setCurrentIndex(0);
        click(&w, "btnFilter");
        QVERIFY(d.locate(QStringLiteral("name"), QStringLiteral("消化内科")));
        // The visit references the department's id. Deleting it is refused with its name in
        // Msg_dept_deny_del.
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into visit_infor (id,dept_id) values ('V1',?)"),
                                   {d.asString(QStringLiteral("id"))}));
        click(&w, "btnDel");
        QCOMPARE(db.dialogs.messages().last(), QString(lang.Msg_dept_deny_del).replace(QStringLiteral("%s"), QStringLiteral("消化内科")));
        QVERIFY(d.locate(QStringLiteral("name"), QStringLiteral("普外科")));
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDel");
        // Only 普外科 is removed, so one department remains.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from req_dept")), 1);
    }

    // The help code follows the name each time the name box is left, changed or not: a help code
    // typed by hand is filled again when the user goes back through the name. Real focus moves
    // in the shown edit window.
    void leavingTheNameFillsTheHelpCode_data()
    {
        // The editor chosen, the objectName of its name box, and the name typed into it.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("nameBox");
        QTest::addColumn<QString>("name");
        QTest::newRow("department") << "department" << "edtName" << "眼耳鼻测试科";
        QTest::newRow("body part") << "body part" << "edtName" << "测试部位甲";
        QTest::newRow("dictionary item") << "item" << "edtValue" << "测试值乙";
    }
    void leavingTheNameFillsTheHelpCode()
    {
        QFETCH(QString, editor);
        QFETCH(QString, nameBox);
        QFETCH(QString, name);
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TDMList lists(sql);
        const QByteArray box = nameBox.toLatin1();
        // The expected help code is computed with the same GetPYCode. Dictionary items store it in
        // upper case.
        const QString help = editor == u"item" ? TDMCTRL::GetPYCode(name).toUpper() : TDMCTRL::GetPYCode(name);
        QVERIFY(!help.isEmpty());
        bool driven = false;
        Script script{[&](QDialog &d) {
            QVERIFY(showActive(&d));
            if (editor == u"body part")
                type(&d, "edtCode", QStringLiteral("951"));
            auto *helpBox = child<QLineEdit>(&d, "edtHelpCode");
            typeKeys(&d, box.constData(), name);
            // leaveByTab reports whether focus really left the box. The help code is filled on
            // leaving, not on each key.
            QVERIFY(leaveByTab(&d, box.constData()));
            QCOMPARE(helpBox->text(), help);
            typeKeys(&d, "edtHelpCode", QStringLiteral("QQ"));
            QVERIFY(leaveByTab(&d, "edtHelpCode"));
            // Leaving the help code box itself keeps the QQ typed by hand.
            QVERIFY(helpBox->text() != help);
            // Passing through the unchanged name box again still refills the help code and drops
            // QQ.
            QVERIFY(leaveByTab(&d, box.constData())); // through the name again, unchanged
            QCOMPARE(helpBox->text(), help);
            driven = true;
        }};
        QString stored;
        if (editor == u"department") {
            TfrmReqDeptMan w(*db.ctrl, sql);
            w.setEditRunner(script);
            click(&w, "btnNew");
            stored = sql.FDConn.scalar(QStringLiteral("select help_code from req_dept where name=?"), {name}).toString();
        } else if (editor == u"body part") {
            TfrmBodyList w(*db.ctrl, sql, lists, kModality);
            w.setEditRunner(script);
            click(&w, "btnNew");
            stored = sql.FDConn.scalar(QStringLiteral("select help_code from body_parts where name=?"), {name}).toString();
        } else {
            const QString t = addType(sql, QStringLiteral("TL"), QStringLiteral("t_list"), 0, 1);
            Tfrmdatadic w(*db.ctrl, sql);
            QVERIFY(sql.FDQryddt.locate(QStringLiteral("id"), t));
            w.setEditRunner(script);
            click(&w, "btnNewItem");
            stored = sql.FDConn.scalar(QStringLiteral("select help_code from dic_data where data_value=?"), {name}).toString();
        }
        QVERIFY(driven);
        // No message may be shown. Any refusal would mean the save never stored the row that is
        // checked next.
        QVERIFY2(db.dialogs.messages().isEmpty(), qPrintable(db.dialogs.messages().join(u'\n')));
        QCOMPARE(stored, help);
    }

    // Each edit window must bind all the fields it expects. The dataset is put into edit first,
    // since the windows are built on the current edit row, and it is cancelled afterwards so the
    // next one starts from Browse.
    void editWindowsBindEveryField()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TDMList lists(sql);
        sql.LoadDicType();
        QVERIFY(sql.FDQryddt.edit());
        QCOMPARE(Tfrmdatadic_type_edit(*db.ctrl, sql).UnboundFields(), QStringList());
        sql.FDQryddt.cancel();
        QVERIFY(sql.FDQryddlist.edit());
        QCOMPARE(Tfrmdatadic_edit(*db.ctrl, sql, kSexType, QString()).UnboundFields(), QStringList());
        sql.FDQryddlist.cancel();
        sql.LoadBodyParts(db.ctrl->WSTYPEID);
        QCOMPARE(TfrmBodyLstEdit(*db.ctrl, sql, lists).UnboundFields(), QStringList());
        sql.LoadDeptList();
        QCOMPARE(TfrmDeptInfor(*db.ctrl, sql).UnboundFields(), QStringList());
    }

    // DMList points at a local list only while the factories run. It is cleared before the list
    // goes out of scope.
    void launcherOpensTheWindows()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMList lists(*db.sql);
        DMList = &lists;
        RegisterDictWindows();
        for (const char *name : {"btnDataDic", "btnBodyList", "btnReqDept"}) {
            // Each button name must be registered by RegisterDictWindows, and its factory must
            // build a window with no parent.
            const TLauncherFactory factory = LauncherWindow(QString::fromLatin1(name));
            QVERIFY2(factory, name);
            std::unique_ptr<QDialog> w(factory(nullptr));
            QVERIFY(w);
        }
        DMList = nullptr;
    }

    // Pictures are taken only when LUMORA_SHOT_DIR is set. Files are named window_language.png,
    // once for each of the two language files.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            DbFixture db;
            QVERIFY(db.open());
            QVERIFY(db.ctrl->Lang.LoadLang(db.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
            TDMSQL &sql = *db.sql;
            TDMList lists(sql);
            auto shoot = [&](QWidget &w, const QString &name) {
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + language + QStringLiteral(".png")));
            };
            {
                Tfrmdatadic w(*db.ctrl, sql);
                w.setWindowTitle(db.ctrl->Lang.Win_main_cap);
                shoot(w, QStringLiteral("datadic_list"));
                QVERIFY(sql.FDQryddt.locate(QStringLiteral("id"), kDivType));
                w.tree()->topLevelItem(0)->child(0)->setExpanded(true);
                shoot(w, QStringLiteral("datadic_tree"));
                // The type and item edit windows are built on a dataset in edit. The edit is
                // cancelled after each shot so that no change is saved.
                QVERIFY(sql.FDQryddt.edit());
                Tfrmdatadic_type_edit te(*db.ctrl, sql);
                shoot(te, QStringLiteral("datadic_type_edit"));
                sql.FDQryddt.cancel();
                QVERIFY(sql.FDQryddlist.edit());
                Tfrmdatadic_edit ie(*db.ctrl, sql, kDivType, QStringLiteral("行政区划"));
                shoot(ie, QStringLiteral("datadic_item_edit"));
                sql.FDQryddlist.cancel();
                TfrmDataDicImport imp(*db.ctrl, sql, {kDivType, kDivType, 1, true}, QStringLiteral("行政区划->[11]北京市"));
                QTemporaryDir files;
                const QString sample = files.filePath(QStringLiteral("区划.csv"));
                QVERIFY(TestEnv::writeFile(sample, QStringLiteral("0101,东城区,DCQ,110101\n0102,\"西城区, 中心\",XCQ,110102\n"
                                                                  "0105,朝阳区,CYQ,\n").toUtf8()));
                child<QLineEdit>(&imp, "edtFilePath")->setText(sample);
                // The path is set without focus, so editingFinished is emitted by hand to fill the
                // preview before the shot.
                emit child<QLineEdit>(&imp, "edtFilePath")->editingFinished();
                shoot(imp, QStringLiteral("datadic_import"));
            }
            {
                TfrmBodyList w(*db.ctrl, sql, lists, db.ctrl->WSTYPEID);
                shoot(w, QStringLiteral("bodylist"));
                QVERIFY(sql.FDQryBodyParts.edit());
                QImage pic(160, 120, QImage::Format_RGB32);
                pic.fill(QColor(0xd0, 0x80, 0x70));
                QByteArray bytes;
                QBuffer buf(&bytes);
                pic.save(&buf, "PNG");
                // The PNG bytes are placed only in the edit buffer for the picture. They are
                // discarded by cancel after the shot.
                sql.FDQryBodyParts.setValue(QStringLiteral("legend"), bytes);
                TfrmBodyLstEdit e(*db.ctrl, sql, lists);
                shoot(e, QStringLiteral("bodylist_edit"));
                sql.FDQryBodyParts.cancel();
            }
            {
                TfrmReqDeptMan w(*db.ctrl, sql);
                shoot(w, QStringLiteral("reqdept"));
                QVERIFY(sql.FDQryDept.edit());
                TfrmDeptInfor e(*db.ctrl, sql);
                shoot(e, QStringLiteral("reqdept_edit"));
                sql.FDQryDept.cancel();
            }
        }
    }

private:
    // Puts the label in place of %t and the value in place of %s in Msg_txt_in_use. This builds
    // the exact refusal text the windows show for a value already in use.
    static QString TextInUseFor(const TLang &lang, const QString &label, const QString &value)
    {
        return QString(lang.Msg_txt_in_use).replace(QStringLiteral("%t"), label).replace(QStringLiteral("%s"), value);
    }
    // Builds the not-null refusal by putting the field label in place of %s.
    static QString TextNotNullFor(const TLang &lang, const QString &label)
    {
        return QString(lang.Msg_txt_not_null).replace(QStringLiteral("%s"), label);
    }
};

QTEST_MAIN(TestDictWindows)
#include "tst_dictwindows.moc"
