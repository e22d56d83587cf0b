// The description template and diagnosis windows driven through their controls, with scripted
// dialogs, against a real database: the managers' validation tables, the common words, and both
// pickers on a loaded study. With LUMORA_SHOT_DIR set, pictures of every window in Chinese and
// English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "support/clinic.h"
#include "support/uitest.h"
#include "templates/templatetestdata.h"
#include "templates/udesc_dic_man.h"
#include "templates/udiag_dic_man.h"
#include "templates/udiag_dic_sel.h"
#include "templates/utemplatewindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace tpltest;
using platform::data::Dataset;

namespace {

// The seeded default workstation type and its body part 胃 with its templates and diagnoses.
const QString kStomach = QStringLiteral("7B96DF97-A9DA-581F-9598-EF6FC0E2C1DC");
// A content of 20,000 characters with quotes.
const QString kLong = QString(QStringLiteral("胃'\"窦%_")).repeated(2500);

// Builds the exact refusal text expected for an empty field by putting the field's label in place
// of the "%s" in the language's not-null message, so a test compares whole messages rather than
// fragments.
QString notNull(const TLang &lang, const QString &label) { return QString(lang.Msg_txt_not_null).replace(u"%s"_qs, label); }
// Builds the expected refusal for a repeated value: "%t" takes the field label and "%s" the value,
// so for the label of the code and "001" the message names both the field and the value already
// held.
QString inUse(const TLang &lang, const QString &label, const QString &value)
{
    return QString(lang.Msg_txt_in_use).replace(u"%t"_qs, label).replace(u"%s"_qs, value);
}

// An edit window run by a script instead of exec: fill, save, report how it ended.
struct Script {
    std::function<void(QDialog &)> fill;
    // Runs in place of exec: the result is set to Rejected first, so a window that refuses the
    // save and never accepts reports Rejected, and the fill runs before Save so it can read what
    // the window proposed.
    int operator()(QDialog &d) const
    {
        d.setResult(QDialog::Rejected);
        if (fill)
            fill(d);
        // The returned result is whatever Save left behind, which the manager uses to decide
        // whether the entry was stored.
        click(&d, "btnSave");
        return d.result();
    }
};

// A null text leaves the field as the window made it.
void typeUnlessNull(QWidget *w, const char *name, const QString &text)
{
    // Only a null string leaves the field alone; an empty but non-null string is still typed, so
    // "" in a data row clears what the window proposed, while QString() keeps it.
    if (!text.isNull())
        type(w, name, text);
}

} // namespace

// Each slot builds its own ListsDb and seeds its own rows, so no test depends on what another one
// stored or left open.
class TestTemplateWindows : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void descValidation_data()
    {
        // In edit rows the stored template with code 002 on BP1 is typed over; in the other rows a
        // new one is started with New.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        // A refusal of "code:001" expects the in-use message naming the code label and 001,
        // "empty:title" the not-null message naming the title label, and an empty refusal expects
        // the save to go through.
        QTest::addColumn<QString>("refusal"); // "code:" or "title:" and the text in use, "empty:" and the label
        QTest::newRow("code empty") << false << "" << "新" << "empty:code";
        QTest::newRow("title empty") << false << "005" << "" << "empty:title";
        // With both fields empty only one message is expected, the one for the code, so the code
        // is checked before the title.
        QTest::newRow("both empty: code first") << false << "" << "" << "empty:code";
        QTest::newRow("code in use") << false << "001" << "新" << "code:001";
        QTest::newRow("title in use") << false << "005" << "甲" << "title:甲";
        QTest::newRow("code before title") << false << "002" << "甲" << "code:002";
        // Code 003 and title 丙 belong to BP2, so the row shows that repeats are looked for only
        // within the body part being edited.
        QTest::newRow("another part's code and title") << false << "003" << "丙" << "";
        // Quotes and SQL wildcards must be stored as typed and must not match other rows.
        QTest::newRow("quotes and wildcards") << false << "0'5%" << "新'%_\"" << "";
        QTest::newRow("edit unchanged") << true << "002" << "乙" << "";
        QTest::newRow("edit to a code in use") << true << "001" << "乙" << "code:001";
        QTest::newRow("edit to a title in use") << true << "002" << "甲" << "title:甲";
        QTest::newRow("edit to a free title") << true << "002" << "丁" << "";
    }
    void descValidation()
    {
        // Validation of the description template manager: each row types a code and a title,
        // saves, and then checks either the stored row or the single refusal together with the
        // kept edit state.
        QFETCH(bool, edit);
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, refusal);
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        const TLang &lang = db.lang();
        // Two body parts of the same type: BP1 holds templates 001 甲 and 002 乙, and BP2 holds 003
        // 丙.
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        QVERIFY(addPart(sql, QStringLiteral("BP2"), kType, QStringLiteral("902")));
        QVERIFY(addDesc(sql, QStringLiteral("BP1"), QStringLiteral("001"), QStringLiteral("甲")));
        QVERIFY(addDesc(sql, QStringLiteral("BP1"), QStringLiteral("002"), QStringLiteral("乙")));
        QVERIFY(addDesc(sql, QStringLiteral("BP2"), QStringLiteral("003"), QStringLiteral("丙")));
        TfrmDescDicMan w(*db.db.ctrl, sql, kType);
        Dataset &ds = sql.FDQryDescDic;
        // Two rows shows that the window opens on BP1, the part whose templates the rows refer to.
        QCOMPARE(ds.rowCount(), 2);
        if (edit)
            QVERIFY(ds.locate(QStringLiteral("code"), QStringLiteral("002")));
        else
            click(&w, "btnNew");
        type(&w, "edtCode", code);
        type(&w, "edtTitle", title);
        click(&w, "btnSave");
        // The code and title are bound as parameters, so the quotes-and-wildcards row is checked
        // by a literal match.
        const QString stored = QStringLiteral("select count(*) from desc_lib where parts_id='BP1' and code=? and title=?");
        if (refusal.isEmpty()) {
            QCOMPARE(db.db.dialogs.messages(), QStringList());
            QCOMPARE(ds.state(), Dataset::Browse);
            QCOMPARE(scalar(sql, stored, {code, title}).toInt(), 1);
            // A new template makes three rows on BP1; an edit replaces row 002, so the count stays
            // at two.
            QCOMPARE(scalar(sql, QStringLiteral("select count(*) from desc_lib where parts_id='BP1'")).toInt(), edit ? 2 : 3);
            return;
        }
        const QString kind = refusal.section(u':', 0, 0), value = refusal.section(u':', 1);
        // The label comes from either half of the refusal: "empty:title" carries it in the value
        // and "title:甲" in the kind, so both pick the title label and anything else picks the code
        // label.
        const QString label = (kind == u"title" || value == u"title") ? lang.Lbl_desctitle : lang.Lbl_desccode;
        QCOMPARE(db.db.dialogs.messages(), QStringList{kind == u"empty" ? notNull(lang, label) : inUse(lang, label, value)});
        // A refused save leaves the dataset in Edit or Insert, so what the user typed is kept for
        // correcting.
        QCOMPARE(ds.state(), edit ? Dataset::Edit : Dataset::Insert);
        // Closing drops what was typed once the user agrees; nothing was stored.
        db.db.dialogs.confirmAnswers = {true};
        w.reject();
        QCOMPARE(db.db.dialogs.calls.last().text, lang.Msg_edit_confirm_close);
        QCOMPARE(ds.state(), Dataset::Browse);
        // Both rows are concatenated in code order, so a stored insert or a changed title or code
        // would show up in this one string.
        QCOMPARE(scalar(sql, QStringLiteral("select group_concat(code||title) from (select * from desc_lib where "
                                            "parts_id='BP1' order by code)")).toString(),
                 QStringLiteral("001甲,002乙"));
    }

    // New, a long template saved, Delete with its confirmation, and no workstation type.
    void descManager()
    {
        // The description manager's lifecycle: it starts without a workstation type, then a
        // template is created, saved, edited, deleted, and closed with unsaved input.
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        const TLang &lang = db.lang();
        {
            // With an empty workstation type, New only reports that there are no body parts: none
            // are loaded, the template dataset stays closed and its group is disabled.
            TfrmDescDicMan w(*db.db.ctrl, sql, QString());
            click(&w, "btnNew");
            QCOMPARE(db.db.dialogs.messages().last(), lang.Msg_init_bodylist);
            QCOMPARE(sql.FDQryBodyParts.rowCount(), 0);
            QVERIFY(!sql.FDQryDescDic.isActive());
            QVERIFY(!child<QWidget>(&w, "grpDescTitle")->isEnabled());
        }
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        TfrmDescDicMan w(*db.db.ctrl, sql, kType);
        click(&w, "btnNew");
        // The second New must not add another row while one is still being inserted; the count of
        // one proves this.
        click(&w, "btnNew"); // one new row at a time
        QCOMPARE(sql.FDQryDescDic.rowCount(), 1);
        // A body part with no templates gets 001 proposed as its code.
        QCOMPARE(child<QLineEdit>(&w, "edtCode")->text(), QStringLiteral("001"));
        type(&w, "edtTitle", QStringLiteral("长模板"));
        // The 20,000 characters are set directly rather than typed, and the read-back must match
        // in full, quotes and wildcard characters included.
        child<QPlainTextEdit>(&w, "mmoContent")->setPlainText(kLong);
        click(&w, "btnSave");
        QCOMPARE(scalar(sql, QStringLiteral("select content from desc_lib where parts_id='BP1' and code='001'")).toString(), kLong);
        QVERIFY(db.db.log().contains(QStringLiteral("Save description item: 001")));
        // The row just stored is edited again at once: its own title is no repeat.
        type(&w, "edtCode", QStringLiteral("002"));
        click(&w, "btnSave");
        // The only message so far is the earlier no-body-parts notice, so saving the row under
        // code 002 raised no repeat refusal.
        QCOMPARE(db.db.dialogs.messages().size(), 1);
        QCOMPARE(scalar(sql, QStringLiteral("select code from desc_lib where parts_id='BP1'")).toString(), u"002"_qs);
        // The first Delete is answered No and leaves the row; the second is answered Yes and
        // removes it.
        db.db.dialogs.confirmAnswers = {false, true};
        click(&w, "btnDel");
        // The confirmation names the template by its code, 002.
        QCOMPARE(db.db.dialogs.calls.last().text, QString(lang.Msg_desc_confirm_del).replace(u"%s"_qs, u"002"_qs));
        QCOMPARE(scalar(sql, QStringLiteral("select count(*) from desc_lib where parts_id='BP1'")).toInt(), 1);
        click(&w, "btnDel");
        QCOMPARE(scalar(sql, QStringLiteral("select count(*) from desc_lib where parts_id='BP1'")).toInt(), 0);
        QVERIFY(db.db.log().contains(QStringLiteral("Delete description item: 002")));
        // Closing with a row not yet saved asks first: No keeps it as typed, Yes drops it.
        w.show();
        click(&w, "btnNew");
        type(&w, "edtTitle", QStringLiteral("未保存"));
        // Counts the questions so far, so that exactly one more can be expected from the first
        // Close.
        const int asked = int(db.db.dialogs.calls.size());
        // The first Close is answered No and the window stays in Insert with the typed title; the
        // second is answered Yes, which cancels the insert and hides the window.
        db.db.dialogs.confirmAnswers = {false, true};
        click(&w, "btnClose");
        QCOMPARE(db.db.dialogs.calls.size(), asked + 1);
        QCOMPARE(db.db.dialogs.calls.last().text, lang.Msg_edit_confirm_close);
        QVERIFY(w.isVisible());
        QCOMPARE(sql.FDQryDescDic.state(), Dataset::Insert);
        QCOMPARE(child<QLineEdit>(&w, "edtTitle")->text(), QStringLiteral("未保存"));
        click(&w, "btnClose");
        QVERIFY(!w.isVisible());
        QCOMPARE(sql.FDQryDescDic.state(), Dataset::Browse);
        QCOMPARE(scalar(sql, QStringLiteral("select count(*) from desc_lib where parts_id='BP1'")).toInt(), 0);
    }

    // Text typed into a stored template is not dropped by Close without a question: No goes back
    // to it (and Save stores it), Yes discards it; with nothing changed Close asks nothing.
    void descCloseAsks_data()
    {
        // The answer given to the close question: No returns to the edit, Yes drops it.
        QTest::addColumn<bool>("discard");
        QTest::newRow("go back and save") << false;
        QTest::newRow("discard") << true;
    }
    void descCloseAsks()
    {
        // One stored template with content 原文 is opened and "abc" is typed at the end of its
        // content.
        QFETCH(bool, discard);
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        const TLang &lang = db.lang();
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        QVERIFY(addDesc(sql, QStringLiteral("BP1"), QStringLiteral("001"), QStringLiteral("旧"), QStringLiteral("原文")));
        TfrmDescDicMan w(*db.db.ctrl, sql, kType);
        w.show();
        // The window must be exposed before focus and key clicks can reach the memo.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(sql.FDQryDescDic.rowCount(), 1);
        auto *memo = child<QPlainTextEdit>(&w, "mmoContent");
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        // Real key clicks rather than setPlainText, so the change reaches the window the same way
        // a user's typing does.
        QTest::keyClicks(memo, QStringLiteral("abc"));
        db.db.dialogs.confirmAnswers = {discard};
        click(&w, "btnClose");
        // Exactly one question, which shows that Close noticed the typed text.
        QCOMPARE(db.db.dialogs.calls.size(), 1);
        QCOMPARE(db.db.dialogs.calls.last().text, lang.Msg_edit_confirm_close);
        QCOMPARE(w.isVisible(), !discard);
        if (!discard) {
            QCOMPARE(memo->toPlainText(), QStringLiteral("原文abc"));
            click(&w, "btnSave");
            click(&w, "btnClose"); // nothing left to lose: no question
            QCOMPARE(db.db.dialogs.calls.size(), 1);
            QVERIFY(!w.isVisible());
        }
        // The stored content is the original after a discard and the extended text after going
        // back and saving.
        QCOMPARE(scalar(sql, QStringLiteral("select content from desc_lib where parts_id='BP1'")).toString(),
                 discard ? QStringLiteral("原文") : QStringLiteral("原文abc"));
    }

    void diagValidation_data()
    {
        QTest::addColumn<bool>("edit");
        // A null code keeps the code the window proposes for a new entry, or the stored code when
        // editing.
        QTest::addColumn<QString>("code");    // null: as proposed or stored
        QTest::addColumn<QString>("content"); // null: as stored
        QTest::addColumn<QString>("help");    // null: as the content gives it
        QTest::addColumn<QString>("refusal");
        // keep is a null string, which typeUnlessNull skips; the "" in other rows is typed and
        // clears the field.
        const QString keep;
        // The fill also checks that the proposed code is free in diag_lib for every body part, not
        // only the current one.
        QTest::newRow("proposed code free of every part") << false << keep << "新病" << keep << "";
        QTest::newRow("code empty") << false << "" << "新病" << keep << "empty:code";
        QTest::newRow("content empty") << false << "9201" << "" << keep << "empty:content";
        // Typing "" over the help code that the content produced must give the help code's
        // empty-field refusal.
        QTest::newRow("help code emptied") << false << "9201" << "新病" << "" << "empty:help";
        QTest::newRow("help code in use") << false << "9201" << "新病" << "jb" << "help:jb";
        // 001 is already used by OLD on BP2, and the code refusal is the one expected when the
        // help code may also collide, so codes are compared across body parts and checked before
        // help codes.
        QTest::newRow("code before help code") << false << "001" << "旧病" << keep << "code:001";
        QTest::newRow("stored") << false << "9201" << "新'病%_" << keep << "";
        QTest::newRow("edit unchanged") << true << keep << keep << keep << "";
        QTest::newRow("edit to a code in use") << true << "001" << keep << keep << "code:001";
        // Changing the content to OLD's 旧病 is expected to be refused by OLD's help code jb rather
        // than by the content.
        QTest::newRow("edit to a content in use") << true << keep << "旧病" << keep << "help:jb";
    }
    void diagValidation()
    {
        // Diagnosis entries are edited in a separate window run by Script; each row checks the
        // stored help code, or the refusal and an unchanged table.
        QFETCH(bool, edit);
        QFETCH(QString, code);
        QFETCH(QString, content);
        QFETCH(QString, help);
        QFETCH(QString, refusal);
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        const TLang &lang = db.lang();
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        QVERIFY(addPart(sql, QStringLiteral("BP2"), kType, QStringLiteral("902")));
        // OLD sits on BP2 with code 001, help code jb and content 旧病, and is the target of every
        // in-use row.
        QVERIFY(addDiag(sql, QStringLiteral("OLD"), QStringLiteral("BP2"), QStringLiteral("001"), QStringLiteral("jb"), QStringLiteral("旧病")));
        // The body part the window starts on has an entry only when one is edited, so that a new
        // entry's code is not the "001" that another body part already holds.
        if (edit)
            QVERIFY(addDiag(sql, QStringLiteral("MINE"), QStringLiteral("BP1"), QStringLiteral("101"), QStringLiteral("yy"),
                            QStringLiteral("已有")));
        // Snapshot of all codes, help codes and contents, compared after a refusal to show that
        // nothing changed.
        const QString before = scalar(sql, QStringLiteral("select group_concat(code||help_code||content) from diag_lib")).toString();
        TfrmDiagDicMan w(*db.db.ctrl, sql, kType);
        QString proposed;
        // The manager opens its edit window through this runner, so the window is filled and saved
        // without a modal loop.
        w.setEditRunner(Script{[&](QDialog &d) {
            proposed = child<QLineEdit>(&d, "edtCode")->text();
            if (!edit)
                QCOMPARE(scalar(sql, QStringLiteral("select count(*) from diag_lib where code=?"), {proposed}).toInt(), 0);
            typeUnlessNull(&d, "edtCode", code);
            typeUnlessNull(&d, "edtContent", content);
            typeUnlessNull(&d, "edtHelpCode", help);
        }});
        click(&w, edit ? "btnEdit" : "btnNew");
        // Unlike the description manager, the list dataset is back in Browse whether the edit
        // window saved or was refused.
        QCOMPARE(sql.FDQryDiagDic.state(), Dataset::Browse);
        if (refusal.isEmpty()) {
            QCOMPARE(db.db.dialogs.messages(), QStringList());
            // For a new entry the stored help code must equal GetPYCode of the content, under the
            // code typed or, if none was typed, the one proposed.
            if (!edit)
                QCOMPARE(scalar(sql, QStringLiteral("select help_code from diag_lib where parts_id='BP1' and code=? and content=?"),
                                {code.isNull() ? proposed : code, content}).toString(),
                         TDMCTRL::GetPYCode(content));
            return;
        }
        const QString kind = refusal.section(u':', 0, 0), value = refusal.section(u':', 1);
        // "empty:help" and "help:jb" pick the help code label, "empty:content" picks the content
        // label, and "empty:code" and "code:001" fall through to the code label.
        const QString label = kind == u"help" || value == u"help" ? lang.Lbl_helpcode
                              : value == u"content"               ? lang.Lbl_content
                                                                  : lang.Lbl_code;
        QCOMPARE(db.db.dialogs.messages(), QStringList{kind == u"empty" ? notNull(lang, label) : inUse(lang, label, value)});
        // A refused save must leave every diagnosis exactly as in the snapshot.
        QCOMPARE(scalar(sql, QStringLiteral("select group_concat(code||help_code||content) from diag_lib")).toString(), before);
    }

    // Leaving the content box, changed or not, fills the help code from it: a help code typed by
    // hand is filled again when the user goes back through the content. Real focus moves.
    void leavingTheContentFillsTheHelpCode()
    {
        // Uses real focus and keys inside the edit window so that leaving the content box fires
        // the same handler as for a user.
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        const QString content = QStringLiteral("测试诊断");
        const QString help = TDMCTRL::GetPYCode(content);
        bool driven = false;
        TfrmDiagDicMan w(*db.db.ctrl, sql, kType);
        w.setEditRunner(Script{[&](QDialog &d) {
            // The dialog has to be shown and active, otherwise Tab moves no focus and the content
            // box is never left.
            QVERIFY(showActive(&d));
            type(&d, "edtCode", QStringLiteral("9301"));
            auto *helpBox = child<QLineEdit>(&d, "edtHelpCode");
            // Typed key by key, so the content box sees real edits before it loses focus.
            typeKeys(&d, "edtContent", content);
            QVERIFY(leaveByTab(&d, "edtContent"));
            QCOMPARE(helpBox->text(), help);
            typeKeys(&d, "edtHelpCode", QStringLiteral("qq"));
            // Leaving the help code box keeps the hand-typed text, so only leaving the content box
            // rewrites it.
            QVERIFY(leaveByTab(&d, "edtHelpCode"));
            QVERIFY(helpBox->text() != help);
            // The content is left again without any change and the help code is still refilled
            // from it, replacing the hand-typed text.
            QVERIFY(leaveByTab(&d, "edtContent")); // through the content again, unchanged
            QCOMPARE(helpBox->text(), help);
            driven = true;
        }});
        click(&w, "btnNew");
        // Shows that the script ran, since a failure inside it would otherwise go unseen here.
        QVERIFY(driven);
        QCOMPARE(db.db.dialogs.messages(), QStringList());
        // The entry is stored with the help code derived from the content, not with the text typed
        // by hand.
        QCOMPARE(scalar(sql, QStringLiteral("select help_code from diag_lib where content=?"), {content}).toString(), help);
    }

    void wordValidation_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("code");
        // "code" and "help" are put into the word row's cells just as typing into the grid would
        // put them.
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("refusal");
        // With both fields empty the help code's message is the one expected, so the help code is
        // tested after the code.
        QTest::newRow("both empty: the help code reported") << false << "" << "" << "empty:help";
        QTest::newRow("code empty, help code in use") << false << "" << "w1" << "help:w1";
        // 8001 belongs to W1, so the repeat is found among the class's words.
        QTest::newRow("code in use, help code empty") << false << "8001" << "" << "code:8001";
        QTest::newRow("both in use: the help code reported") << false << "8001" << "w1" << "help:w1";
        // Quote and percent in the help code must be stored literally.
        QTest::newRow("stored") << false << "8005" << "x'%" << "";
        QTest::newRow("edit unchanged") << true << "8002" << "w2" << "";
        QTest::newRow("edit to a code in use") << true << "8001" << "w2" << "code:8001";
    }
    // All four tests run and the last one that fails is shown; the row stays as typed.
    void wordValidation()
    {
        // Common word cells are set on the dataset, then Save Word is clicked; a refusal must keep
        // the row in Edit or Insert and leave the table with exactly the two seeded words.
        QFETCH(bool, edit);
        QFETCH(QString, code);
        QFETCH(QString, help);
        QFETCH(QString, refusal);
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        const TLang &lang = db.lang();
        // Removes the seeded words, so that diag_word holds only W1 (8001, w1) and W2 (8002, w2)
        // of class C1.
        QVERIFY(exec(sql, QStringLiteral("delete from diag_word")));
        QVERIFY(addClass(sql, QStringLiteral("C1"), QStringLiteral("000")));
        QVERIFY(addWord(sql, QStringLiteral("W1"), QStringLiteral("C1"), QStringLiteral("8001"), QStringLiteral("w1"), QStringLiteral("一")));
        QVERIFY(addWord(sql, QStringLiteral("W2"), QStringLiteral("C1"), QStringLiteral("8002"), QStringLiteral("w2"), QStringLiteral("二")));
        TfrmDiagDicCommon w(*db.db.ctrl, sql);
        // The common words window opens on its first class, C1, so a new word belongs to C1.
        QCOMPARE(sql.FDQryDiagDicCls.asString(QStringLiteral("id")), QStringLiteral("C1"));
        Dataset &ds = sql.FDQryDiagWord;
        if (edit)
            QVERIFY(ds.locate(QStringLiteral("id"), QStringLiteral("W2")));
        else
            click(&w, "btnNewWord");
        // What typing into the cells does.
        QVERIFY(ds.setValue(QStringLiteral("code"), code));
        QVERIFY(ds.setValue(QStringLiteral("help_code"), help));
        click(&w, "btnSaveWord");
        if (refusal.isEmpty()) {
            QCOMPARE(db.db.dialogs.messages(), QStringList());
            QCOMPARE(ds.state(), Dataset::Browse);
            // Both values are bound, so the quote and percent in "x'%" are matched literally.
            QCOMPARE(scalar(sql, QStringLiteral("select count(*) from diag_word where class_id='C1' and code=? and help_code=?"),
                            {code, help}).toInt(), 1);
            return;
        }
        const QString kind = refusal.section(u':', 0, 0), value = refusal.section(u':', 1);
        // The labels are the grid captions here, not the edit window labels used by the other
        // managers.
        const QString label = kind == u"help" || value == u"help" ? lang.Grd_helpcode : lang.Grd_datacode;
        QCOMPARE(db.db.dialogs.messages(), QStringList{kind == u"empty" ? notNull(lang, label) : inUse(lang, label, value)});
        QCOMPARE(ds.state(), edit ? Dataset::Edit : Dataset::Insert);
        // In code order the table still holds only the two seeded words, so no typed value was
        // written.
        QCOMPARE(scalar(sql, QStringLiteral("select group_concat(code||help_code) from diag_word")).toString(),
                 QStringLiteral("8001w1,8002w2"));
    }

    // Classes, a word typed in its cell, deleting a word; a new word needs a class.
    void commonWords()
    {
        // The common words window starts with no classes and no words; a class is made and
        // renamed, then a word is added, saved and deleted.
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        const TLang &lang = db.lang();
        // Both tables are emptied so that New Word has no class to attach to.
        QVERIFY(exec(sql, QStringLiteral("delete from diag_word")) && exec(sql, QStringLiteral("delete from diag_class")));
        TfrmDiagDicCommon w(*db.db.ctrl, sql);
        click(&w, "btnNewWord");
        // Without a class New Word only reports that a class is needed.
        QCOMPARE(db.db.dialogs.messages().last(), lang.Msg_diagdic_no_commoncls);
        w.setEditRunner(Script{[&](QDialog &d) {
            // The first class gets 001 proposed as its code.
            QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QStringLiteral("001"));
            type(&d, "edtName", QStringLiteral("建议'类"));
        }});
        click(&w, "btnNewCls");
        // The runner is replaced, so the class edit window opened next only renames.
        w.setEditRunner(Script{[&](QDialog &d) { type(&d, "edtName", QStringLiteral("改名")); }});
        click(&w, "btnEditCls");
        // The rename keeps code 001 and replaces the quoted name, and there is one class.
        QCOMPARE(scalar(sql, QStringLiteral("select group_concat(code||name) from diag_class")).toString(), QStringLiteral("001改名"));
        click(&w, "btnNewWord");
        Dataset &words = sql.FDQryDiagWord;
        QCOMPARE(words.state(), Dataset::Insert);
        // The first word in the class also gets 001 proposed.
        QCOMPARE(words.asString(QStringLiteral("code")), QStringLiteral("001"));
        QVERIFY(words.setValue(QStringLiteral("content"), QStringLiteral("建议复查")));
        // Setting the content fills the help code: 建议复查 gives jyfc.
        QCOMPARE(words.asString(QStringLiteral("help_code")), QStringLiteral("jyfc"));
        click(&w, "btnSaveWord");
        QCOMPARE(scalar(sql, QStringLiteral("select count(*) from diag_word where code='001' and help_code='jyfc' and "
                                            "content='建议复查'")).toInt(), 1);
        // First Delete Word answered No and the word stays; the second answered Yes removes it.
        db.db.dialogs.confirmAnswers = {false, true};
        click(&w, "btnDelWord");
        // The question names the word by its code, 001.
        QCOMPARE(db.db.dialogs.calls.last().text, QString(lang.Msg_diagdic_comcls_confirm_del).replace(u"%s"_qs, u"001"_qs));
        QCOMPARE(scalar(sql, QStringLiteral("select count(*) from diag_word")).toInt(), 1);
        click(&w, "btnDelWord");
        QCOMPARE(scalar(sql, QStringLiteral("select count(*) from diag_word")).toInt(), 0);
    }

    // Disable and enable follow the entry; an entry a study uses cannot be deleted.
    void diagManager()
    {
        // The diagnosis manager's disable toggle, its refusal to delete an entry that a study
        // uses, and the common words window opened from it.
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        const TLang &lang = db.lang();
        QVERIFY(addPart(sql, QStringLiteral("BP1"), kType, QStringLiteral("901")));
        // G1 (9001) and G2 (9002) on BP1; G1 is the current row when the window opens, as the
        // first question shows.
        QVERIFY(addDiag(sql, QStringLiteral("G1"), QStringLiteral("BP1"), QStringLiteral("9001"), QStringLiteral("a"), QStringLiteral("甲")));
        QVERIFY(addDiag(sql, QStringLiteral("G2"), QStringLiteral("BP1"), QStringLiteral("9002"), QStringLiteral("b"), QStringLiteral("乙")));
        TfrmDiagDicMan w(*db.db.ctrl, sql, kType);
        auto *toggle = child<QPushButton>(&w, "btnDisable");
        // The toggle's caption follows the current entry's stoped flag: Disable while it is 0,
        // Enable while it is 1.
        QCOMPARE(toggle->text(), lang.Btn_disable);
        db.db.dialogs.confirmAnswers = {true};
        click(&w, "btnDisable");
        QCOMPARE(db.db.dialogs.calls.last().text, QString(lang.Msg_diag_confirm_disable).replace(u"%s"_qs, u"9001"_qs));
        // Disabling writes stoped = 1 to the stored row.
        QCOMPARE(scalar(sql, QStringLiteral("select stoped from diag_lib where id='G1'")).toInt(), 1);
        QCOMPARE(toggle->text(), lang.Btn_enable);
        QVERIFY(db.db.log().contains(QStringLiteral("Disable diagnosis item: 9001")));
        // A disabled entry stays in the manager's list.
        QCOMPARE(sql.FDQryDiagDic.rowCount(), 2); // still listed
        db.db.dialogs.confirmAnswers = {true};
        // The same button now enables: stoped goes back to 0 and the caption back to Disable.
        click(&w, "btnDisable");
        QCOMPARE(scalar(sql, QStringLiteral("select stoped from diag_lib where id='G1'")).toInt(), 0);
        QCOMPARE(toggle->text(), lang.Btn_disable);
        // Used by a study: refused.
        QVERIFY(exec(sql, QStringLiteral("insert into study_diag (id,study_id,diag_id,diag_num) values ('SD1','S9','G1',1)")));
        click(&w, "btnDel");
        // The refusal names G1 by its code, and the later check shows that G1 is still stored.
        QCOMPARE(db.db.dialogs.messages().last(), QString(lang.Msg_diagdic_deny_del).replace(u"%s"_qs, u"9001"_qs));
        // G2 is used by no study, so its Delete goes ahead after the Yes.
        QVERIFY(sql.FDQryDiagDic.locate(QStringLiteral("id"), QStringLiteral("G2")));
        db.db.dialogs.confirmAnswers = {true};
        click(&w, "btnDel");
        QCOMPARE(scalar(sql, QStringLiteral("select group_concat(id) from diag_lib where parts_id='BP1'")).toString(), u"G1"_qs);
        QVERIFY(db.db.log().contains(QStringLiteral("Delete diagnosis item: 9002")));
        // The common words open from here.
        bool opened = false;
        // A plain runner returns Rejected without saving, so the window opened from here is only
        // recorded by its object name.
        w.setEditRunner([&](QDialog &d) {
            opened = d.objectName() == u"frmDiagDicCommon";
            return int(QDialog::Rejected);
        });
        click(&w, "btnCommon");
        QVERIFY(opened);
    }

    // Both pickers over a loaded study whose series examines the stomach.
    void pickersOnStudy()
    {
        // Both pickers run on a study loaded through InitStudyReport, whose series is set to the
        // stomach body part, so they open on that part's seeded templates and diagnoses.
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        TDMCTRL &ctrl = *db.db.ctrl;
        ClinicData clinic{sql};
        const QString sid = clinic.study(QStringLiteral("2025-03-05 09:00:00"));
        // Pointing the study's series at kStomach is what makes the pickers start on that body
        // part.
        QVERIFY(exec(sql, QStringLiteral("update series_infor set parts_id=? where study_id=?"), {kStomach, sid}));
        QString num;
        // Loads the study into FDQryStudy, which the pickers read and write; num receives an
        // output value that is not used here.
        sql.InitStudyReport(num, sid, QStringLiteral("P1"));
        const QString first = scalar(sql, QStringLiteral("select content from desc_lib where parts_id=? order by code"), {kStomach}).toString();
        // With "limit 1,1" the second template in code order is read; the picker's moveTo(1) is
        // expected to select the same row.
        const QString second = scalar(sql, QStringLiteral("select content from desc_lib where parts_id=? order by code limit 1,1"),
                                      {kStomach}).toString();
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        bool ticked = false;
        // RunDescSelect opens the picker modally, so this handler acts on it once it is shown.
        onNextModal([&](QWidget *picker) {
            QCOMPARE(sql.FDQryBodyParts.asString(QStringLiteral("id")), kStomach);
            QVERIFY(sql.FDQryDescDic.moveTo(1));
            // The memo holds the template with "\n" line breaks, so stored "\r\n" pairs are
            // converted before comparing.
            QCOMPARE(child<QPlainTextEdit>(picker, "mmoContent")->toPlainText(), QString(second).replace(u"\r\n"_qs, u"\n"_qs));
            // Replacing is off by default, so Add adds the template to the study's description.
            QVERIFY(!child<QCheckBox>(picker, "sChkCover")->isChecked());
            click(picker, "btnAdd");
        });
        QVERIFY(RunDescSelect(ctrl, sql, nullptr));
        // The study's description now equals the second template.
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_desc")), second);
        onNextModal([&](QWidget *picker) {
            ticked = true;
            // With the cover box ticked, Add replaces the whole description with the first
            // template.
            child<QCheckBox>(picker, "sChkCover")->setChecked(true);
            click(picker, "btnAdd");
        });
        QVERIFY(RunDescSelect(ctrl, sql, nullptr));
        QVERIFY(ticked);
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_desc")), first);
        onNextModal([&](QWidget *picker) { click(picker, "btnCancel"); });
        // Cancel makes RunDescSelect return false.
        QVERIFY(!RunDescSelect(ctrl, sql, nullptr));

        // Built directly rather than as a modal, so its buttons can be clicked from the test.
        TfrmDiagDicSelect picker(ctrl, sql, ctrl.WSTYPEID);
        QCOMPARE(child<QTabWidget>(&picker, "pcDiagLib")->currentIndex(), 0);
        QCOMPARE(sql.FDQryBodyParts.asString(QStringLiteral("id")), kStomach);
        QVERIFY(sql.FDQryDiagDic.first());
        const QString a = sql.FDQryDiagDic.asString(QStringLiteral("content"));
        // The entry's freq is read by content before Add, so the increase of exactly one can be
        // checked.
        const int freqBefore = scalar(sql, QStringLiteral("select freq from diag_lib where content=?"), {a}).toInt();
        click(&picker, "btnDiagAdd");
        QCOMPARE(scalar(sql, QStringLiteral("select freq from diag_lib where content=?"), {a}).toInt(), freqBefore + 1);
        // By keyword: the help code of the seeded 十二指肠球部溃疡, another body part's entry.
        child<QTabWidget>(&picker, "pcDiagLib")->setCurrentIndex(1);
        type(&picker, "edtDiagKeyword", QStringLiteral("sezcqbky"));
        QTest::keyClick(child<QLineEdit>(&picker, "edtDiagKeyword"), Qt::Key_Return);
        QCOMPARE(sql.FDQryDiagQuery.rowCount(), 1);
        click(&picker, "btnDiagAdd");
        auto *studyDiag = child<platform::widgets::DBGrid>(&picker, "grdStudyDiag");
        // The found entry is row 1 of the study's diagnoses, after the one added from the list.
        QCOMPARE(studyDiag->model()->index(1, 1).data().toString(), QStringLiteral("十二指肠球部溃疡"));
        // A common word of the first class, then one found by keyword.
        QVERIFY(sql.FDQryDiagWord.first());
        const QString c = sql.FDQryDiagWord.asString(QStringLiteral("content"));
        click(&picker, "btnWordAdd");
        child<QTabWidget>(&picker, "pcDiagWord")->setCurrentIndex(1);
        type(&picker, "edtWordKeyword", QStringLiteral("jy1nhfc"));
        click(&picker, "btnWordQuery");
        click(&picker, "btnWordAdd");
        // The common words are numbered on from the two diagnoses, as 3 and 4, and joined by
        // "\r\n".
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag_comn")),
                 QStringLiteral("3.") + c + QStringLiteral("\r\n4.建议1年后复查"));
        click(&picker, "btnGenerate");
        // Generate joins the numbered diagnoses and the numbered words, in that order, into
        // study_diag.
        const QString composed = QStringLiteral("1.") + a + QStringLiteral("\r\n2.十二指肠球部溃疡\r\n3.") + c +
                                 QStringLiteral("\r\n4.建议1年后复查");
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag")), composed);
        auto *memo = child<QPlainTextEdit>(&picker, "mmoStudyDiag");
        // The generated text leaves the cursor at its end.
        QVERIFY(memo->textCursor().atEnd());
        // Deleting the first entry asks by its number; the list keeps the gap.
        QVERIFY(sql.FDQryStudyDiag.first());
        db.db.dialogs.confirmAnswers = {true};
        click(&picker, "btnDiagDel");
        QCOMPARE(db.db.dialogs.calls.last().text, QString(db.lang().Msg_studydiag_confirm_del).replace(u"%s"_qs, u"1"_qs));
        // Deleting diagnosis 1 leaves number 2 as it was; the remaining entry is not renumbered.
        QCOMPARE(scalar(sql, QStringLiteral("select group_concat(diag_num) from study_diag where study_id=?"), {sid}).toString(),
                 QStringLiteral("2"));
        click(&picker, "btnWordClear");
        click(&picker, "btnGenerate");
        // After the words are cleared, Generate keeps the stored number, giving "2.十二指肠球部溃疡".
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag")), QStringLiteral("2.十二指肠球部溃疡"));
        click(&picker, "btnClear");
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag")), QString());
        // Clear empties the diagnosis text and leaves the study in Edit, not saved.
        QCOMPARE(sql.FDQryStudy.state(), Dataset::Edit);
    }

    // Through the study window: two templates (replace off, then on), two diagnoses and a common
    // word, Generate, Save, and the study read again.
    void studyWindowScript()
    {
        ListsDb db;
        QVERIFY(db.ok);
        // The study window is opened with the user set as admin.
        db.db.ctrl->Admin = true;
        TDMSQL &sql = db.sql();
        ClinicData clinic{sql};
        const QString sid = clinic.study(QStringLiteral("2025-03-05 09:00:00"));
        QVERIFY(exec(sql, QStringLiteral("update series_infor set parts_id=? where study_id=?"), {kStomach, sid}));
        // A starting description of 所见： shows that Add without replacing keeps what was there
        // before.
        QVERIFY(exec(sql, QStringLiteral("update study_infor set study_desc='所见：' where id=?"), {sid}));
        const auto desc = [&](const char *order) {
            // "limit n,1" picks the template at position n in code order, so "0" and "1" give the
            // first and the second.
            return scalar(sql, QStringLiteral("select content from desc_lib where parts_id=? order by code limit %1,1")
                                   .arg(QLatin1String(order)), {kStomach}).toString();
        };
        const QString t1 = desc("0"), t2 = desc("1");
        // Registers the pickers that the study window's buttons open; the launcher test checks the
        // same registration.
        RegisterTemplateWindows();
        TfrmStudyReport w(*db.db.ctrl, sql, *db.lists);
        // The study window loads the seeded study as its current one.
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("id")), sid);

        onNextModal([&](QWidget *picker) {
            QVERIFY(sql.FDQryDescDic.moveTo(1));
            click(picker, "btnAdd");
        });
        click(&w, "sBBtnEditDesc");
        // Adding keeps the existing text and puts the template after it, followed by "\r\n".
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_desc")), QStringLiteral("所见：") + t2 + QStringLiteral("\r\n"));
        onNextModal([&](QWidget *picker) {
            child<QCheckBox>(picker, "sChkCover")->setChecked(true);
            click(picker, "btnAdd");
        });
        click(&w, "sBBtnEditDesc");
        // The cover box replaces everything, leaving only the first template.
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_desc")), t1);

        QString composed;
        onNextModal([&](QWidget *picker) {
            QStringList contents;
            // Entries at rows 0 and 2 are added, so the numbering does not follow the list's
            // positions.
            for (int row : {0, 2}) {
                QVERIFY(sql.FDQryDiagDic.moveTo(row));
                contents << sql.FDQryDiagDic.asString(QStringLiteral("content"));
                click(picker, "btnDiagAdd");
            }
            QVERIFY(sql.FDQryDiagWord.first());
            contents << sql.FDQryDiagWord.asString(QStringLiteral("content"));
            click(picker, "btnWordAdd");
            click(picker, "btnGenerate");
            // The two diagnoses become 1 and 2 and the first class's first word becomes 3.
            composed = QStringLiteral("1.%1\r\n2.%2\r\n3.%3").arg(contents[0], contents[1], contents[2]);
            click(picker, "btnClose");
        });
        click(&w, "sBBtnDiag");
        QVERIFY(!composed.isEmpty());
        // The study window's memo shows the generated text with "\n" line breaks.
        QCOMPARE(child<QPlainTextEdit>(&w, "sDBMmoStudyDiag")->toPlainText(), QString(composed).replace(u"\r\n"_qs, u"\n"_qs));
        click(&w, "btnSave");
        QCOMPARE(sql.FDQryStudy.state(), Dataset::Browse);

        QString num;
        // Reloads the study from the database, so the comparisons below check stored values, not
        // the open window.
        sql.InitStudyReport(num, sid, QStringLiteral("P1"));
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_desc")), t1);
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag")), composed);
        // section from the third "\r\n" part gives "3." and the word, so study_diag_comn holds
        // only the numbered common word.
        QCOMPARE(sql.FDQryStudy.asString(QStringLiteral("study_diag_comn")), composed.section(u"\r\n"_qs, 2));
        // Only the two diagnoses become study_diag rows; the word does not.
        QCOMPARE(scalar(sql, QStringLiteral("select count(*) from study_diag where study_id=?"), {sid}).toInt(), 2);
        // Each of the two picks raises one template's freq, giving a sum of 2 over the part's
        // templates.
        QCOMPARE(scalar(sql, QStringLiteral("select sum(freq) from desc_lib where parts_id=?"), {kStomach}).toInt(), 2);
    }

    void launcherOpensTheWindows()
    {
        // After registration both launcher buttons must map to factories that build a window, and
        // the study report's picker plugins must be set.
        ListsDb db;
        QVERIFY(db.ok);
        RegisterTemplateWindows();
        for (const char *name : {"btnDescDic", "btnDiagDic"}) {
            const TLauncherFactory factory = LauncherWindow(QString::fromLatin1(name));
            QVERIFY2(factory, name);
            // The unique_ptr takes each built window and deletes it at the end of the loop body.
            std::unique_ptr<QDialog> w(factory(nullptr));
            QVERIFY(w);
        }
        QVERIFY(StudyReportPlugins().descriptionPicker);
        QVERIFY(StudyReportPlugins().diagnosisPicker);
    }

    void editWindowsBindEveryField()
    {
        // Each edit window reports the dataset fields that have no bound control; both lists must
        // be empty.
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        TfrmDiagDicMan w(*db.db.ctrl, sql, db.db.ctrl->WSTYPEID);
        // The diagnosis edit window binds to the current row of FDQryDiagDic, so it is put in Edit
        // before the window is built and cancelled afterwards.
        QVERIFY(sql.FDQryDiagDic.edit());
        QCOMPARE(TfrmDiagDicEdit(*db.db.ctrl, sql).UnboundFields(), QStringList());
        sql.FDQryDiagDic.cancel();
        // The class edit window is built only after the common word classes are loaded.
        sql.LoadDiagComnDicCls();
        QCOMPARE(TfrmDiagDicClsEdit(*db.db.ctrl, sql).UnboundFields(), QStringList());
    }

    void screenshots()
    {
        // Screenshots are taken only when a target directory is given; otherwise the test is
        // skipped.
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // Each language gets its own database and windows, so no captions from the first pass
        // carry over into the second.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            ListsDb db;
            QVERIFY(db.ok);
            TDMCTRL &ctrl = *db.db.ctrl;
            // The language file is loaded before any window is built, so every caption comes from
            // it.
            QVERIFY(ctrl.Lang.LoadLang(db.db.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
            TDMSQL &sql = db.sql();
            auto shoot = [&](QWidget &w, const QString &name, QSize size = QSize()) {
                if (size.isValid())
                    w.resize(size);
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                // The file name is the window name, then "_WxH" when a size is given, then the
                // language: for example diag_select_1366x740_2052.png.
                const QString suffix = size.isValid() ? QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()) : QString();
                QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + suffix + QLatin1Char('_') + language + QStringLiteral(".png")));
            };
            {
                TfrmDescDicMan w(ctrl, sql, ctrl.WSTYPEID);
                w.setWindowTitle(QStringLiteral("描述模板"));
                shoot(w, QStringLiteral("desc_man"));
            }
            {
                TfrmDiagDicMan w(ctrl, sql, ctrl.WSTYPEID);
                // Moves to kStomach so that the manager shows that body part's seeded diagnoses.
                QVERIFY(sql.FDQryBodyParts.locate(QStringLiteral("id"), kStomach));
                shoot(w, QStringLiteral("diag_man"));
                // The edit windows need their datasets in Edit; each is cancelled after its shot
                // so that the next window starts from Browse.
                QVERIFY(sql.FDQryDiagDic.edit());
                TfrmDiagDicEdit e(ctrl, sql);
                shoot(e, QStringLiteral("diag_edit"));
                sql.FDQryDiagDic.cancel();
                TfrmDiagDicCommon c(ctrl, sql);
                shoot(c, QStringLiteral("diag_common"));
                QVERIFY(sql.FDQryDiagDicCls.edit());
                TfrmDiagDicClsEdit ce(ctrl, sql);
                shoot(ce, QStringLiteral("diag_cls_edit"));
                sql.FDQryDiagDicCls.cancel();
            }
            ClinicData clinic{sql};
            const QString sid = clinic.study(QStringLiteral("2025-03-05 09:00:00"));
            QVERIFY(exec(sql, QStringLiteral("update series_infor set parts_id=? where study_id=?"), {kStomach, sid}));
            QString num;
            sql.InitStudyReport(num, sid, QStringLiteral("P1"));
            {
                TfrmDescSelect w(ctrl, sql, ctrl.WSTYPEID);
                shoot(w, QStringLiteral("desc_select"));
            }
            for (const QSize size : {QSize(1366, 740), QSize(1920, 1040)}) {
                TfrmDiagDicSelect w(ctrl, sql, ctrl.WSTYPEID);
                // Only the first window fills the study's diagnoses; the second, at the larger
                // size, finds them stored and shows the same content.
                if (sql.FDQryStudyDiag.isEmpty()) {
                    click(&w, "btnDiagAdd");
                    QVERIFY(sql.FDQryDiagDic.next());
                    click(&w, "btnDiagAdd");
                    click(&w, "btnWordAdd");
                    click(&w, "btnGenerate");
                }
                shoot(w, QStringLiteral("diag_select"), size);
            }
        }
    }
};

// QTEST_MAIN builds the application object and runs every private slot in turn, each *_data table
// first.
QTEST_MAIN(TestTemplateWindows)
#include "tst_templatewindows.moc"
