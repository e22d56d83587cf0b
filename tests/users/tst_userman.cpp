// The user manager, its details and password windows and the permission window driven through
// their controls with scripted dialogs, against a real database; then the accounts log in (or
// are refused) as they were set. With LUMORA_SHOT_DIR set, pictures of the windows in Chinese
// and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "app/upassword.h"
#include "db/udmsql.h"
#include "platform/widgets/dbgrid.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"
#include "users/uuser_auth_edit.h"
#include "users/uuser_infor_edit.h"
#include "users/uuserman.h"
#include "users/uuserpsw.h"
#include "users/uuserwindows.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using platform::data::Dataset;

namespace {

// Types into an edit as a user does, then leaves it.
qlonglong count(TDMSQL &sql, const QString &text, const QVariantList &params = {})
{
    // Runs a single-value query on the fixture's connection and reads the result as a 64-bit
    // integer. The tests use it for count(*) checks and also for reading one row's disabled flag,
    // which is 0 or 1.
    return sql.FDConn.scalar(text, params).toLongLong();
}

// Inserts a user row straight into user_list, without going through the manager window, so each
// test starts from known accounts. display_name is the code prefixed with a fixed character, and
// password is whatever is passed: a HashPassword result, or an empty string when omitted. The
// QVERIFY only returns from this helper, so a failed insert marks the test failed but the caller
// goes on.
void addUser(TDMSQL &sql, const QString &id, const QString &code, const QString &logon, int system = 0,
             int disabled = 0, const QString &password = QString())
{
    QVERIFY(sql.FDConn.execute(QStringLiteral("insert into user_list (id,code,logon_name,display_name,password,system,"
                                              "disabled,create_date) values (?,?,?,?,?,?,?,?)"),
                               {id, code, logon, QStringLiteral("名") + code, password, system, disabled,
                                QStringLiteral("2024-05-06T07:08:09.123")}));
}

// Copies the language string reached through the member pointer and replaces every "%s" with
// value. For example, Msg_txt_not_null filled with Lbl_usercode gives the exact text the details
// window is expected to show for an empty code.
QString text(const TLang &lang, QString TLang::*field, const QString &value = QString())
{
    return QString(lang.*field).replace(QStringLiteral("%s"), value);
}

// The windows the manager opens, answered by a script per window: the details window (fill,
// then Save), the password window (two texts, then OK) and the permission window.
struct Scripts {
    // Called on the details window before Save is pressed. When it is empty the window is saved as
    // it opened, with its suggested code.
    std::function<void(QDialog &)> details;
    // Two entries are consumed per password window, so a test that opens it twice must script
    // four. Fewer than two left stops the whole run.
    QStringList passwords; // pairs: new, confirmation
    // Unlike the other two windows, nothing is pressed after this script runs. The script itself
    // must press Save, or the window is recorded as Rejected.
    std::function<void(QDialog &)> rights;
    // Tests compare this list whole, so its length also proves how many windows opened; an empty
    // list means none did.
    QList<int> results;    // how each window ended, in order

    // Installed on the manager as its dialog runner, so it is called in place of running each
    // window. Its return value is the result the manager acts on. It picks a script by the
    // dialog's objectName.
    int operator()(QDialog &d)
    {
        // Starts every window as Rejected. A window whose button refuses to close it, such as a
        // failed check or a disabled Save, then reports Rejected; only the window's own accept
        // changes this.
        d.setResult(QDialog::Rejected);
        const QString name = d.objectName();
        if (name == QLatin1String("frmUserInfor")) {
            if (details)
                details(d);
            // Save is pressed even without a details script, so "btnNew" with an empty Scripts
            // stores the window's defaults.
            click(&d, "btnSave");
        } else if (name == QLatin1String("frmUserPsw")) {
            // QVERIFY cannot be used here, because it returns without a value from a function that
            // must return int. A missing pair therefore aborts the run outright.
            if (passwords.size() < 2)
                qFatal("no password scripted");
            // takeFirst consumes the entries in order, so each later password window gets the next
            // pair.
            type(&d, "edtNewPsw", passwords.takeFirst());
            type(&d, "edtCfmPsw", passwords.takeFirst());
            click(&d, "btnOK");
        } else if (name == QLatin1String("frmUserAuthor") && rights) {
            rights(d);
        }
        // Read after the buttons were pressed, so it records how the window's own handlers ended
        // it.
        results << d.result();
        return d.result();
    }
};

} // namespace

// Each slot opens its own DbFixture and manager window instead of sharing members. The scripted
// runner decides how every window the manager opens is answered.
class TestUserMan : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    // A new account with a password logs in by code and logon name; one saved without a
    // password cannot log in until a password is set.
    void newUsersLogIn()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TfrmUserMan w(*db.ctrl, sql);
        // The label is Lbl_usercount followed by the number of listed accounts. A freshly opened
        // fixture lists one account, so the expected text ends in "1".
        QCOMPARE(child<QLabel>(&w, "lblCount")->text(), db.ctrl->Lang.Lbl_usercount + QStringLiteral("1"));
        Scripts s;
        s.details = [&](QDialog &d) {
            // Checks that the details window reports no unbound fields before anything is typed.
            QVERIFY(static_cast<TfrmUserInfor &>(d).UnboundFields().isEmpty());
            QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QStringLiteral("002")); // after the seed's 001
            QVERIFY(!child<QWidget>(&d, "btnPassword")->isHidden());
            QVERIFY(child<QWidget>(&d, "txtCreateDate")->isHidden());
            // A new account cannot be made an administrator from this window; the box stays
            // disabled.
            QVERIFY(!child<QCheckBox>(&d, "chkAdmin")->isEnabled());
            type(&d, "edtCode", QStringLiteral("0a3-U"));
            // Typing "0a3-U" leaves "03U": the letter a and the dash are dropped, while digits and
            // U are kept.
            QCOMPARE(child<QLineEdit>(&d, "edtCode")->text(), QStringLiteral("03U")); // digits and U only
            type(&d, "edtCode", QStringLiteral("002"));
            // The two name boxes make the display and logon names, over anything typed there.
            type(&d, "edtDisName", QStringLiteral("typed"));
            type(&d, "edtFirstName", QStringLiteral("张"));
            type(&d, "edtLastName", QStringLiteral("三"));
            // The first and last name boxes overwrite "typed" in the display name box. Here 张 and
            // 三 give 张三, and the logon name comes out as zs.
            QCOMPARE(child<QLineEdit>(&d, "edtDisName")->text(), QStringLiteral("张三"));
            QCOMPARE(child<QLineEdit>(&d, "edtLogName")->text(), QStringLiteral("zs"));
            // The apostrophe in the duty checks that it is stored as typed. The count query below
            // passes it as a bound parameter for the same reason.
            type(&d, "edtDuty", QStringLiteral("主任'医师"));
            // The password window opens from inside the details window through the same runner.
            // Its result is therefore recorded before the details window's own, giving two entries
            // in results.
            click(&d, "btnPassword");
        };
        s.passwords = {QStringLiteral("密码 pw"), QStringLiteral("密码 pw")};
        // std::ref makes the manager call this very object. A copy would leave s.results and
        // s.passwords here untouched, and the checks on them would see nothing.
        w.setDialogRunner(std::ref(s));
        click(&w, "btnNew");
        QCOMPARE(s.results, (QList<int>{QDialog::Accepted, QDialog::Accepted}));
        // Also checks the stored values the user never typed. The id is 36 characters long, and
        // create_date has a space between date and time, not the "T" form addUser writes.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where code='002' and display_name='张三' and "
                                           "logon_name='zs' and first_name='张' and last_name='三' and duty=? and "
                                           "system=0 and disabled=0 and length(id)=36 and "
                                           "create_date like '____-__-__ __:__:__'"),
                       {QStringLiteral("主任'医师")}),
                 1);
        QVERIFY(db.log().contains(QStringLiteral("Add user: zs")));
        // The typed password must never appear in the log, in any form that contains it.
        QVERIFY(!db.log().contains(QStringLiteral("密码")));
        // The new account logs in both by its logon name and by its code.
        for (const QString &name : {QStringLiteral("zs"), QStringLiteral("002")})
            QVERIFY2(db.ctrl->LoginVerify(name, QStringLiteral("密码 pw")), qPrintable(name));
        QVERIFY(!db.ctrl->LoginVerify(QStringLiteral("zs"), QStringLiteral("?? pw")));

        // Without the password button: nothing stored, and no typed password matches.
        s = Scripts{};
        s.details = [&](QDialog &d) {
            type(&d, "edtFirstName", QStringLiteral("李"));
            type(&d, "edtLastName", QStringLiteral("四"));
        };
        click(&w, "btnNew");
        // The next code, 003, is suggested, and the password column is empty or null because the
        // password button was never pressed.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where code='003' and logon_name='ls' and "
                                           "ifnull(password,'')=''")),
                 1);
        // An account saved without a password does not log in, even with an empty password.
        QVERIFY(!db.ctrl->LoginVerify(QStringLiteral("ls"), QString()));
        // A cancelled details window stores nothing.
        const int rows = sql.FDQryUser.rowCount();
        // Answers the details window as cancelled without touching it. The row count and Browse
        // state below show the appended record was cancelled rather than left pending.
        w.setDialogRunner([](QDialog &) { return int(QDialog::Rejected); });
        click(&w, "btnNew");
        QCOMPARE(sql.FDQryUser.rowCount(), rows);
        QCOMPARE(sql.FDQryUser.state(), Dataset::Browse);
        // One account from the fixture plus zs and ls; the cancelled one added nothing.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list")), 3);
    }

    // Leaving a name box, changed or not, makes the display and logon names again: going back
    // through the unchanged first name replaces a logon name typed by hand. Real focus moves.
    void leavingANameBoxMakesTheNames()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TfrmUserMan w(*db.ctrl, sql);
        Scripts s;
        bool driven = false;
        s.details = [&](QDialog &d) {
            // The window must really be shown and active. Otherwise leaveByTab cannot move focus,
            // and no focus-out would reach the name boxes.
            QVERIFY(showActive(&d));
            typeKeys(&d, "edtFirstName", QStringLiteral("王"));
            QVERIFY(leaveByTab(&d, "edtFirstName"));
            typeKeys(&d, "edtLastName", QStringLiteral("五"));
            QVERIFY(leaveByTab(&d, "edtLastName"));
            QCOMPARE(child<QLineEdit>(&d, "edtLogName")->text(), QStringLiteral("ww"));
            typeKeys(&d, "edtLogName", QStringLiteral("wang5"));
            // A logon name typed by hand survives leaving its own box.
            QVERIFY(leaveByTab(&d, "edtLogName"));
            QCOMPARE(child<QLineEdit>(&d, "edtLogName")->text(), QStringLiteral("wang5"));
            // Leaving the first name box again, with its text unchanged, rebuilds both names. This
            // overwrites "wang5" with ww.
            QVERIFY(leaveByTab(&d, "edtFirstName"));
            QCOMPARE(child<QLineEdit>(&d, "edtLogName")->text(), QStringLiteral("ww"));
            QCOMPARE(child<QLineEdit>(&d, "edtDisName")->text(), QStringLiteral("王五"));
            driven = true;
        };
        w.setDialogRunner(std::ref(s));
        click(&w, "btnNew");
        // Proves the script ran at all. A QVERIFY failing inside the lambda only returns from the
        // lambda.
        QVERIFY(driven);
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where logon_name='ww' and display_name='王五'")), 1);
    }

    // Empty boxes first, in the window's order, then repeats: the code before the logon name;
    // an edited row is tested only for the values that changed.
    void detailsValidation_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("logon");
        // In "code_used:01", the part before the colon picks the expected message and the part
        // after fills its "%s".
        QTest::addColumn<QString>("refusal"); // "field:value", or empty when stored
        QTest::newRow("empty code") << false << "" << "" << "" << "code:";
        QTest::newRow("empty display name") << false << "09" << "" << "" << "display:";
        QTest::newRow("empty logon name") << false << "09" << "某" << "" << "logon:";
        // Both 01 and zs belong to account A. Only the code message is expected, because the code
        // is checked first and the window stops at the first failure.
        QTest::newRow("taken code before logon") << false << "01" << "某" << "zs" << "code_used:01";
        QTest::newRow("taken logon name") << false << "09" << "某" << "ls" << "logon_used:ls";
        // Quotes of both kinds and Chinese text in names and logon are stored unchanged.
        QTest::newRow("quotes and Chinese") << false << "U9" << "O'Brien \"张\"" << "o'b\"张" << "";
        // Account A keeps its own code and logon name when edited. A row's own values do not count
        // as taken.
        QTest::newRow("edit unchanged") << true << "01" << "名01" << "zs" << "";
        QTest::newRow("edit to another's logon") << true << "01" << "名01" << "ls" << "logon_used:ls";
        QTest::newRow("edit to another's code") << true << "02" << "名01" << "zs" << "code_used:02";
    }
    void detailsValidation()
    {
        QFETCH(bool, edit);
        QFETCH(QString, code);
        QFETCH(QString, display);
        QFETCH(QString, logon);
        QFETCH(QString, refusal);
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        addUser(sql, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("zs"));
        addUser(sql, QStringLiteral("B"), QStringLiteral("02"), QStringLiteral("ls"));
        TfrmUserMan w(*db.ctrl, sql);
        // The current row decides which account "btnEdit" opens. "btnNew" does not use it.
        QVERIFY(sql.FDQryUser.locate(QStringLiteral("id"), QStringLiteral("A")));
        Scripts s;
        s.details = [&](QDialog &d) {
            type(&d, "edtCode", code);
            type(&d, "edtDisName", display);
            type(&d, "edtLogName", logon);
        };
        w.setDialogRunner(std::ref(s));
        click(&w, edit ? "btnEdit" : "btnNew");

        // section splits the refusal at the first colon. For "code:" the field is "code" and the
        // value is empty.
        const QString field = refusal.section(QLatin1Char(':'), 0, 0);
        const QString value = refusal.section(QLatin1Char(':'), 1);
        // Msg_txt_in_use carries two placeholders: "%t" for the field label and "%s" for the value
        // already in use.
        const QHash<QString, QString> expected{
            {QStringLiteral("code"), text(lang, &TLang::Msg_txt_not_null, lang.Lbl_usercode)},
            {QStringLiteral("display"), text(lang, &TLang::Msg_txt_not_null, lang.Grd_disname)},
            {QStringLiteral("logon"), text(lang, &TLang::Msg_txt_not_null, lang.Grd_logname)},
            {QStringLiteral("code_used"),
             QString(lang.Msg_txt_in_use).replace(QStringLiteral("%t"), lang.Lbl_usercode).replace(QStringLiteral("%s"), value)},
            {QStringLiteral("logon_used"),
             QString(lang.Msg_txt_in_use).replace(QStringLiteral("%t"), lang.Grd_logname).replace(QStringLiteral("%s"), value)}};
        // Counts rows matching all three typed values. In "edit unchanged", account A itself is
        // the single match.
        const qlonglong stored = count(sql, QStringLiteral("select count(*) from user_list where code=? and display_name=? "
                                                           "and logon_name=?"),
                                       {code, display, logon});
        if (refusal.isEmpty()) {
            QCOMPARE(s.results, QList<int>{QDialog::Accepted});
            QCOMPARE(stored, 1);
            QVERIFY(db.dialogs.messages().isEmpty());
        } else {
            // Save refused to close the window, so it kept the Rejected it started with.
            QCOMPARE(s.results, QList<int>{QDialog::Rejected}); // the window stayed open
            // Exactly one message, the one for the first failing check.
            QCOMPARE(db.dialogs.messages(), QStringList{expected.value(field)});
            // The fixture's account plus A and B: nothing was added, even for rows that pressed
            // "btnNew".
            QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list")), 3);
            // A keeps its code and logon name, including in the edit rows that tried to change
            // them.
            QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where id='A' and code='01' and "
                                               "logon_name='zs'")),
                     1);
        }
        // Whether saved or refused, the dataset is back in Browse, with the insert or edit either
        // posted or cancelled.
        QCOMPARE(sql.FDQryUser.state(), Dataset::Browse);
    }

    // The password window, from the reset button: what it accepts is what logs in afterwards.
    void passwords_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("refusal"); // empty when stored
        // A single space is accepted as a password and logs in, so nothing is trimmed before
        // storing or checking.
        QTest::newRow("one space") << " " << " " << "";
        // Three characters repeated 333 times make 999, and "y" brings the length to 1000. The
        // apostrophe is included in the stored text.
        QTest::newRow("1000 characters") << QString(QStringLiteral("长'x")).repeated(333) + QStringLiteral("y")
                                         << QString(QStringLiteral("长'x")).repeated(333) + QStringLiteral("y") << "";
        // This refusal is compared as a literal text with an empty caption. The empty-password
        // refusal is instead looked up by its language key.
        QTest::newRow("mismatch") << "abc" << "abd" << QStringLiteral("提示2");
        QTest::newRow("empty") << "" << "" << "Msg_psw_empty";
    }
    void passwords()
    {
        QFETCH(QString, typed);
        QFETCH(QString, confirmed);
        QFETCH(QString, refusal);
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        // A starts with the password "old", so the test can prove it is replaced, or kept after a
        // refusal.
        addUser(sql, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("zs"), 0, 0, HashPassword(QStringLiteral("old")));
        TfrmUserMan w(*db.ctrl, sql);
        QVERIFY(sql.FDQryUser.locate(QStringLiteral("id"), QStringLiteral("A")));
        Scripts s;
        s.passwords = {typed, confirmed};
        w.setDialogRunner(std::ref(s));
        // "btnReset" changes the password of the current row's account, A here.
        click(&w, "btnReset");
        if (refusal.isEmpty()) {
            QCOMPARE(s.results, QList<int>{QDialog::Accepted});
            QVERIFY(db.ctrl->LoginVerify(QStringLiteral("zs"), typed));
            QVERIFY(!db.ctrl->LoginVerify(QStringLiteral("zs"), QStringLiteral("old")));
            QVERIFY(db.log().contains(QStringLiteral("Change user password: zs")));
            QVERIFY(!db.log().contains(QStringLiteral("长'x")));
            // The log holds neither the typed text nor the string pbkdf2.
            QVERIFY(!db.log().contains(QStringLiteral("pbkdf2")));
        } else {
            QCOMPARE(s.results, QList<int>{QDialog::Rejected});
            // Only the most recent dialog call is checked, the refusal shown while the password
            // window stayed open.
            const auto &call = db.dialogs.calls.last();
            if (refusal == QStringLiteral("提示2")) {
                QCOMPARE(call.caption, QString());
                QCOMPARE(call.text, refusal);
            } else {
                QCOMPARE(call.text, db.ctrl->Lang.byName(refusal));
            }
            // A refused window leaves the old password working.
            QVERIFY(db.ctrl->LoginVerify(QStringLiteral("zs"), QStringLiteral("old")));
        }
    }

    // Disable and enable follow the confirmation; the button follows the current row; a
    // disabled account cannot log in.
    void enableAndDisable()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        // A is enabled with password p; B is disabled and has no password.
        addUser(sql, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("zs"), 0, 0, HashPassword(QStringLiteral("p")));
        addUser(sql, QStringLiteral("B"), QStringLiteral("02"), QStringLiteral("ls"), 0, 1);
        TfrmUserMan w(*db.ctrl, sql);
        auto *toggle = child<QAbstractButton>(&w, "btnDisable");
        Dataset &ds = sql.FDQryUser;
        // The toggle's text follows the current row: Btn_enable on the disabled B, Btn_disable on
        // A.
        QVERIFY(ds.locate(QStringLiteral("id"), QStringLiteral("B")));
        QCOMPARE(toggle->text(), lang.Btn_enable);
        QVERIFY(ds.locate(QStringLiteral("id"), QStringLiteral("A")));
        QCOMPARE(toggle->text(), lang.Btn_disable);

        // Confirmations are answered in order. The first press is declined and leaves A enabled;
        // the second is accepted.
        db.dialogs.confirmAnswers = {false, true};
        click(&w, "btnDisable");
        QCOMPARE(count(sql, QStringLiteral("select disabled from user_list where id='A'")), 0);
        click(&w, "btnDisable");
        // The confirmation names the account by its code, 01.
        QCOMPARE(db.dialogs.calls.last().text, text(lang, &TLang::Msg_user_confirm_disable, QStringLiteral("01")));
        QCOMPARE(count(sql, QStringLiteral("select disabled from user_list where id='A'")), 1);
        QCOMPARE(toggle->text(), lang.Btn_enable);
        QVERIFY(db.log().contains(QStringLiteral("Disable user: zs")));
        bool disabled = false;
        // The third argument reports that the refusal came from the account being disabled, not
        // from the password.
        QVERIFY(!db.ctrl->LoginVerify(QStringLiteral("zs"), QStringLiteral("p"), &disabled));
        QVERIFY(disabled);

        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDisable");
        // Enabling asks for a confirmation too, with its own message.
        QCOMPARE(db.dialogs.calls.last().text, text(lang, &TLang::Msg_user_confirm_enable, QStringLiteral("01")));
        QCOMPARE(count(sql, QStringLiteral("select disabled from user_list where id='A'")), 0);
        QCOMPARE(toggle->text(), lang.Btn_disable);
        QVERIFY(db.ctrl->LoginVerify(QStringLiteral("zs"), QStringLiteral("p")));
    }

    // Administrators: their details can only be looked at, their password can be reset; the last
    // enabled one can be neither disabled nor deleted, and says so; a disabled one can be enabled.
    void administrators()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        TfrmUserMan w(*db.ctrl, sql);
        Dataset &ds = sql.FDQryUser;
        QVERIFY(ds.locate(QStringLiteral("id"), seed::AdminId));
        // The grid shows the system column as the language's administrator text, not as the stored
        // number.
        QCOMPARE(w.grid()->model()->index(ds.currentRow(), w.grid()->columnOf(QStringLiteral("system"))).data().toString(),
                 lang.Grdlst_admin);
        Scripts s;
        s.details = [&](QDialog &d) {
            // Every edit, the administrator box and Save are disabled, so an administrator's
            // details cannot be changed here.
            for (const char *name : {"edtCode", "edtFirstName", "edtLastName", "edtDisName", "edtLogName", "edtDuty",
                                     "chkAdmin", "btnSave"})
                QVERIFY2(!child<QWidget>(&d, name)->isEnabled(), name);
            QVERIFY(child<QWidget>(&d, "btnPassword")->isHidden());
            // The creation date shows for an existing account but not for a new one.
            QVERIFY(!child<QWidget>(&d, "txtCreateDate")->isHidden());
        };
        s.passwords = {QStringLiteral("管理员 1"), QStringLiteral("管理员 1")};
        w.setDialogRunner(std::ref(s));
        click(&w, "btnEdit");
        // With Save disabled, the script's pressing of Save leaves the window Rejected, and the
        // dataset is back in Browse.
        QCOMPARE(s.results, QList<int>{QDialog::Rejected});
        QCOMPARE(ds.state(), Dataset::Browse);
        // The administrator's password can still be reset. The scripted pair is consumed here,
        // since the details window never opened the password window.
        click(&w, "btnReset");
        QVERIFY(db.ctrl->LoginVerify(QStringLiteral("admin"), QStringLiteral("管理员 1")));
        // Logging in as admin sets the controller's Admin flag.
        QVERIFY(db.ctrl->Admin);

        click(&w, "btnDisable");
        click(&w, "btnDel");
        // Disabling and deleting the only enabled administrator are both refused with the same
        // message.
        QCOMPARE(db.dialogs.messages(), (QStringList{lang.Msg_last_admin_deny, lang.Msg_last_admin_deny}));
        // With a second enabled administrator the general refusals apply; a disabled one may be
        // enabled again, since it could not log in otherwise.
        addUser(sql, QStringLiteral("ADM2"), QStringLiteral("009"), QStringLiteral("admin2"), 1, 1);
        // The row was inserted behind the dataset's back, so the list must be reloaded before
        // locate can find it.
        sql.LoadUserList();
        QVERIFY(ds.locate(QStringLiteral("id"), QStringLiteral("ADM2")));
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDisable");
        // A disabled administrator can be enabled again after confirming.
        QCOMPARE(count(sql, QStringLiteral("select disabled from user_list where id='ADM2'")), 0);
        // Clears earlier calls so messages() below lists only the next two refusals.
        db.dialogs.calls.clear();
        click(&w, "btnDisable");
        click(&w, "btnDel");
        // With two enabled administrators, the refusals are the general ones for disabling and for
        // deleting a system administrator.
        QCOMPARE(db.dialogs.messages(), (QStringList{lang.Msg_sys_admin_deny_disable, lang.Msg_sys_admin_deny_del}));
        // Both refused presses left two enabled administrators.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where system=1 and disabled=0")), 2);
    }

    // Deleting removes the rights first; a referenced account is kept and the user told why.
    void deleteUsers()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        addUser(sql, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("zs"), 0, 0, HashPassword(QStringLiteral("p")));
        addUser(sql, QStringLiteral("B"), QStringLiteral("02"), QStringLiteral("ls"));
        // Grants A one right for each dic_data row of the function type whose p_id is not the type
        // id itself. Each right's id is "R" followed by the dic_data id.
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into user_auth (id,uid,func_id,allow) "
                                                  "select 'R'||id, 'A', id, 1 from dic_data where type_id=? and p_id<>?"),
                                   {seed::FuncTypeId, seed::FuncTypeId}));
        // More than ten rights, so the deletion below must remove many rows, not just one.
        QVERIFY(count(sql, QStringLiteral("select count(*) from user_auth where uid='A'")) > 10);
        // A study row refers to B as physician, which keeps B from being deleted.
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into study_infor (id,phys_id,deleted) values ('S1','B',0)")));
        TfrmUserMan w(*db.ctrl, sql);
        Dataset &ds = sql.FDQryUser;

        QVERIFY(ds.locate(QStringLiteral("id"), QStringLiteral("B")));
        click(&w, "btnDel");
        // The refusal names B by its code, 02.
        QCOMPARE(db.dialogs.messages(), QStringList{text(lang, &TLang::Msg_user_deny_del, QStringLiteral("02"))});
        // One call in all, the refusal itself: no confirmation came first.
        QCOMPARE(db.dialogs.calls.size(), 1); // not even asked

        QVERIFY(ds.locate(QStringLiteral("id"), QStringLiteral("A")));
        // The first confirmation is declined, and A stays.
        db.dialogs.confirmAnswers = {false, true};
        click(&w, "btnDel");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where id='A'")), 1);
        click(&w, "btnDel");
        QCOMPARE(db.dialogs.calls.last().text, text(lang, &TLang::Msg_user_confirm_del, QStringLiteral("01")));
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where id='A'")), 0);
        // A's rights go with the account.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_auth where uid='A'")), 0);
        // The deleted account is gone from the list too, not only from the table.
        QVERIFY(!ds.locate(QStringLiteral("id"), QStringLiteral("A")));
        QVERIFY(!db.ctrl->LoginVerify(QStringLiteral("zs"), QStringLiteral("p")));
    }

    // When a stored rights row cannot be deleted, the account stays with all its rights.
    void deleteIsAllOrNothing()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        addUser(sql, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("zs"));
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into user_auth (id,uid,func_id,allow) values ('R1','A','F',1)")));
        // Aborts any delete on user_list. The rights rows are deleted before the account row, so
        // they must come back when the account delete fails.
        QVERIFY(sql.FDConn.execute(QStringLiteral("create trigger keep before delete on user_list "
                                                  "begin select raise(abort,'user rows are kept'); end")));
        TfrmUserMan w(*db.ctrl, sql);
        QVERIFY(sql.FDQryUser.locate(QStringLiteral("id"), QStringLiteral("A")));
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDel");
        // The message carries the database's own error text from the trigger.
        QVERIFY(db.dialogs.messages().last().contains(QStringLiteral("user rows are kept")));
        // The right deleted before the failing step is still there, so both deletes were undone
        // together.
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_auth where uid='A'")), 1);
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where id='A'")), 1);
    }

    // A commit that fails (here a deferred reference the database checks only at commit) keeps
    // the account and its rights, and the list keeps showing it, with the failure told.
    void failedCommitKeepsAccountListed()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        addUser(sql, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("zs"));
        addUser(sql, QStringLiteral("B"), QStringLiteral("02"), QStringLiteral("ls"));
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into user_auth (id,uid,func_id,allow) values ('R1','A','F',1)")));
        // Turns reference checks on for this connection. The deferred reference to A in keeper is
        // then checked only when the deletion commits.
        QVERIFY(sql.FDConn.execute(QStringLiteral("pragma foreign_keys=on")));
        QVERIFY(sql.FDConn.execute(QStringLiteral("create table keeper (uid text references user_list(id) "
                                                  "deferrable initially deferred)")));
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into keeper values ('A')")));
        TfrmUserMan w(*db.ctrl, sql);
        Dataset &ds = sql.FDQryUser;
        QVERIFY(ds.locate(QStringLiteral("id"), QStringLiteral("A")));
        const int listed = ds.rowCount();
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDel");
        // The failure is told as a plain message, after the confirmation was answered.
        QCOMPARE(db.dialogs.calls.last().kind, QStringLiteral("message"));
        QVERIFY2(db.dialogs.messages().last().contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive),
                 qPrintable(db.dialogs.messages().last()));
        // No transaction is left open after the failed commit.
        QVERIFY(!sql.FDConn.inTransaction());
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where id='A'")), 1);
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_auth where uid='A'")), 1);
        // The list keeps its length, and the current row is still A.
        QCOMPARE(ds.rowCount(), listed);
        QCOMPARE(ds.asString(QStringLiteral("id")), QStringLiteral("A"));
        QCOMPARE(ds.state(), Dataset::Browse);
        QVERIFY(!db.log().contains(QStringLiteral("Delete user: zs")));
        // The failure is logged, and the success line is not.
        QVERIFY(db.log().contains(QStringLiteral("Delete user failed")));

        // Once the reference is gone the same press deletes it.
        QVERIFY(sql.FDConn.execute(QStringLiteral("delete from keeper")));
        db.dialogs.confirmAnswers = {true};
        click(&w, "btnDel");
        QCOMPARE(count(sql, QStringLiteral("select count(*) from user_list where id='A'")), 0);
        QCOMPARE(ds.rowCount(), listed - 1);
    }

    // An account deleted by another run while the list shows it: every action says so and
    // reloads the list; the deleted account's rights are gone at its next button press.
    void userDeletedElsewhere_data()
    {
        QTest::addColumn<QString>("button");
        // One data row per button that acts on the current account.
        for (const char *b : {"btnEdit", "btnReset", "btnDisable", "btnDel", "btnAuthor"})
            QTest::newRow(b) << QString::fromLatin1(b);
    }
    void userDeletedElsewhere()
    {
        QFETCH(QString, button);
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        addUser(sql, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("zs"), 0, 0, HashPassword(QStringLiteral("p")));
        // Gives A the single right whose dic_data st_value is btnUserMan.
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into user_auth (id,uid,func_id,allow) select 'R1','A',id,1 "
                                                  "from dic_data where st_value='btnUserMan'")));
        // Logging in as A makes it the controller's UserID, so the right checks below are about
        // the deleted account itself.
        QVERIFY(db.ctrl->LoginVerify(QStringLiteral("zs"), QStringLiteral("p")));
        QVERIFY(sql.GetFuncAuthorize(db.ctrl->UserID, QStringLiteral("btnUserMan")));
        TfrmUserMan w(*db.ctrl, sql);
        QVERIFY(sql.FDQryUser.locate(QStringLiteral("id"), QStringLiteral("A")));

        // A second connection to the same database file deletes A and its rights while the window
        // still lists A.
        platform::data::Connection other;
        QVERIFY(other.open(sql.Config().DatabaseFile, sql.Config().Password));
        QVERIFY(other.execute(QStringLiteral("delete from user_auth where uid='A'")));
        QVERIFY(other.execute(QStringLiteral("delete from user_list where id='A'")));
        other.close();

        Scripts s;
        w.setDialogRunner(std::ref(s));
        // A yes is supplied in case the pressed button asks for confirmation before finding the
        // account gone.
        db.dialogs.confirmAnswers = {true};
        click(&w, button.toLatin1().constData());
        // Every button shows the same Msg_user_not_exist message.
        QCOMPARE(db.dialogs.messages(), QStringList{db.ctrl->Lang.Msg_user_not_exist});
        QVERIFY(s.results.isEmpty()); // no window opened
        // After reloading, only the fixture's own account is listed.
        QCOMPARE(sql.FDQryUser.rowCount(), 1);
        QCOMPARE(sql.FDQryUser.state(), Dataset::Browse);
        // The right check no longer finds the deleted account's right, and it cannot log in.
        QVERIFY(!sql.GetFuncAuthorize(db.ctrl->UserID, QStringLiteral("btnUserMan")));
        QVERIFY(!db.ctrl->LoginVerify(QStringLiteral("zs"), QStringLiteral("p")));
    }

    // Rights granted in the permission window for the chosen account are what the checks see.
    void rightsForTheChosenUser()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        addUser(sql, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("zs"));
        addUser(sql, QStringLiteral("B"), QStringLiteral("02"), QStringLiteral("ls"));
        TfrmUserMan w(*db.ctrl, sql);
        QVERIFY(sql.FDQryUser.locate(QStringLiteral("id"), QStringLiteral("B")));
        Scripts s;
        s.rights = [&](QDialog &d) {
            auto &author = static_cast<TfrmUserAuthor &>(d);
            // Finds the permission row with c_code 0202. The checks below expect it to be the
            // btnUserMan right.
            QVERIFY(sql.FDQryuabrow.locate(QStringLiteral("c_code"), QStringLiteral("0202")));
            // Ticks that row in the permission grid for account B, the current row.
            author.grid()->setRowChecked(sql.FDQryuabrow.currentRow(), true);
            click(&d, "btnSave");
        };
        w.setDialogRunner(std::ref(s));
        click(&w, "btnAuthor");
        QCOMPARE(s.results, QList<int>{QDialog::Accepted});
        // B gets only the ticked right: btnSysParam stays refused, and A gains nothing.
        QVERIFY(sql.GetFuncAuthorize(QStringLiteral("B"), QStringLiteral("btnUserMan")));
        QVERIFY(!sql.GetFuncAuthorize(QStringLiteral("B"), QStringLiteral("btnSysParam")));
        QVERIFY(!sql.GetFuncAuthorize(QStringLiteral("A"), QStringLiteral("btnUserMan")));
        // After the permission window closes, the list's current row is still B.
        QCOMPARE(sql.FDQryUser.asString(QStringLiteral("id")), QStringLiteral("B"));
    }

    // The grid's texts, and the launcher buttons open the windows.
    void gridAndLauncher()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        const TLang &lang = db.ctrl->Lang;
        // A is an operator (system 0) and disabled, so both flag columns show their language
        // texts.
        addUser(sql, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("zs"), 0, 1);
        TfrmUserMan w(*db.ctrl, sql);
        QVERIFY(sql.FDQryUser.locate(QStringLiteral("id"), QStringLiteral("A")));
        const int row = sql.FDQryUser.currentRow();
        QAbstractItemModel *m = w.grid()->model();
        auto cell = [&](const char *field) {
            return m->index(row, w.grid()->columnOf(QString::fromLatin1(field))).data().toString();
        };
        QCOMPARE(cell("system"), lang.Grdlst_operator);
        QCOMPARE(cell("disabled"), lang.Grdlst_disable);
        // The creation date shows without the "T" and without milliseconds.
        QCOMPARE(cell("create_date"), QStringLiteral("2024-05-06 07:08:09"));
        // Column index 6 is the seventh and last column.
        QCOMPARE(w.grid()->columnOf(QStringLiteral("create_date")), 6); // the last of the seven
        // The details window reads the current record, so it is put into edit first and cancelled
        // after.
        QVERIFY(sql.FDQryUser.edit());
        {
            // The scope closes the window before the record is cancelled.
            TfrmUserInfor details(*db.ctrl, sql, false);
            QCOMPARE(child<QLabel>(&details, "txtCreateDate")->text(), QStringLiteral("2024-05-06 07:08:09"));
        }
        sql.FDQryUser.cancel();

        // The launcher finds windows only after registration. Each factory builds a parentless
        // dialog, owned here by unique_ptr.
        RegisterUserWindows();
        for (const char *name : {"btnUserMan", "btnSysParam"}) {
            const TLauncherFactory factory = LauncherWindow(QString::fromLatin1(name));
            QVERIFY2(factory, name);
            std::unique_ptr<QDialog> dlg(factory(nullptr));
            QVERIFY(dlg);
        }
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        // Without a target directory the pictures are skipped.
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // One pass per language file, each with a fresh database.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            DbFixture db;
            QVERIFY(db.open());
            // Loads lang/<language>.lng under the application path over the fixture's default
            // texts.
            QVERIFY(db.ctrl->Lang.LoadLang(db.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
            TDMSQL &sql = *db.sql;
            addUser(sql, QStringLiteral("A"), QStringLiteral("002"), QStringLiteral("zs"), 0, 0);
            addUser(sql, QStringLiteral("B"), QStringLiteral("003"), QStringLiteral("ls"), 0, 1);
            // Shows the widget, waits until it is drawn, and saves it as <name>_<language>.png in
            // the target directory.
            auto shoot = [&](QWidget &w, const QString &name) {
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + language + QStringLiteral(".png")));
            };
            TfrmUserMan w(*db.ctrl, sql);
            w.setWindowTitle(db.ctrl->Lang.Win_main_cap);
            // The list is shot with the disabled account B as the current row.
            QVERIFY(sql.FDQryUser.locate(QStringLiteral("id"), QStringLiteral("B")));
            shoot(w, QStringLiteral("userman"));
            QVERIFY(sql.FDQryUser.locate(QStringLiteral("id"), QStringLiteral("A")));
            // The edit picture needs the record in edit; it is cancelled once the window closes.
            QVERIFY(sql.FDQryUser.edit());
            {
                TfrmUserInfor e(*db.ctrl, sql, false, &w);
                shoot(e, QStringLiteral("userinfor_edit"));
            }
            sql.FDQryUser.cancel();
            // The new-account picture uses an appended record with the code 004 filled in.
            QVERIFY(sql.FDQryUser.append());
            sql.FDQryUser.setValue(QStringLiteral("code"), QStringLiteral("004"));
            {
                TfrmUserInfor e(*db.ctrl, sql, false, &w);
                shoot(e, QStringLiteral("userinfor_new"));
            }
            sql.FDQryUser.cancel();
            TfrmUserPsw p(*db.ctrl, &w);
            // The password window is shot with text in its new-password box.
            child<QLineEdit>(&p, "edtNewPsw")->setText(QStringLiteral("secret"));
            shoot(p, QStringLiteral("userpsw"));
        }
    }
};

QTEST_MAIN(TestUserMan)
#include "tst_userman.moc"
