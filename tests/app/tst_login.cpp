/*
 * Tests login: the legacy and salted password hash forms, TDMSQL::LoginVerify lookup by code or
 * logon name and its result codes, and the upgrade of legacy hashes after a successful login. It
 * also covers the first-start prompt for the administrator password and the rule that every answer
 * costs one slow hash. On the window side, it checks the keyboard flow and remember-me settings of
 * Tflogin and TfrmAdminPassword. Each database test opens its own DbFixture, seeds rows with
 * addUser and reads the messages from db.dialogs and db.log() instead of showing real dialogs.
 * Screenshots are taken only when LUMORA_SHOT_DIR names a folder.
 */
#include "app/udmctrl.h"
#include "app/ulogin.h"
#include "app/ulogs.h"
#include "app/upassword.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "platform/os/inifile.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPasswordDigestor>
#include <QTest>

#include <sys/stat.h>

namespace {

// Adds a user with a stored hash as given.
void addUser(TDMSQL &sql, const QString &id, const QString &code, const QString &logon, const QString &stored,
             int system = 0, int disabled = 0)
{
    // Values are bound as parameters; the display name is a fixed prefix followed by the code,
    // which is why U1 later shows as "名101". A failed insert is recorded as a test failure, but
    // QVERIFY only returns from this helper.
    QVERIFY(sql.FDConn.execute(QStringLiteral("insert into user_list (id, code, logon_name, display_name, duty, "
                                              "password, system, disabled) values (?,?,?,?,?,?,?,?)"),
                               {id, code, logon, QStringLiteral("名") + code, QStringLiteral("医师"), stored, system,
                                disabled}));
}

// Reads the stored password column as-is, so tests can see whether a login rewrote the hash.
QString storedHash(TDMSQL &sql, const QString &id)
{
    return sql.FDConn.scalar(QStringLiteral("select password from user_list where id=?"), {id}).toString();
}
} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    void oldHashForm_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hash");
        // The legacy form is upper-case hex.
        QTest::newRow("empty") << "" << "D41D8CD98F00B204E9800998ECF8427E";
        QTest::newRow("abc") << "abc" << "90DAD17FCFF9DC007EECF3757E79146E";
        QTest::newRow("Chinese hashes like ?") << "张三" << LegacyPasswordMD5(QStringLiteral("??"));
        QTest::newRow("accented") << "é1" << LegacyPasswordMD5(QStringLiteral("?1"));
    }
    void oldHashForm()
    {
        QFETCH(QString, password);
        QFETCH(QString, hash);
        // TDMCTRL::PswMD5 must produce exactly the legacy hash, because both are used against
        // stored rows.
        QCOMPARE(TDMCTRL::PswMD5(password), hash);
    }

    void newHashForm()
    {
        const QString h = HashPassword(QStringLiteral("张三 pw"));
        // The salted form is a text record that starts with the scheme name.
        QVERIFY(h.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(h != HashPassword(QStringLiteral("张三 pw"))); // salted
        QVERIFY(VerifyPassword(QStringLiteral("张三 pw"), h).ok);
        QVERIFY(!VerifyPassword(QStringLiteral("李四 pw"), h).ok); // the new form keeps the real characters
        // rehash is set only for the legacy form; a match in the salted form needs no rewrite.
        QVERIFY(!VerifyPassword(QStringLiteral("张三 pw"), h).rehash);
        const PasswordCheck old = VerifyPassword(QStringLiteral("abc"), QStringLiteral("90DAD17FCFF9DC007EECF3757E79146E"));
        QVERIFY(old.ok && old.rehash);
        // Rejected stored values: empty, a salted record whose fields do not decode, random text,
        // and legacy hex in lower case.
        for (const QString &bad : {QString(), QStringLiteral("pbkdf2-sha256$x$y$z"), QStringLiteral("garbage"),
                                   QStringLiteral("900150983cd24fb0d6963f7d28e17f72")})
            QVERIFY(!VerifyPassword(QStringLiteral("abc"), bad).ok);
        // Hashes stored by Qt's own PBKDF2 (as earlier versions made them) still let their users in.
        for (const QString &pw : {QStringLiteral("张三 pw"), QStringLiteral("O'Brien\\%_"), QStringLiteral("")}) {
            // Builds records by hand as "pbkdf2-sha256$iterations$base64 salt$base64 32-byte key";
            // all three counts verify, so the verifier reads the iteration count from the record
            // and does not assume one.
            const QByteArray salt = QByteArrayLiteral("0123456789abcdef");
            for (int iterations : {1, 1000, 120000}) {
                const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pw.toUtf8(), salt,
                                                                          iterations, 32);
                const QString stored = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                                           .arg(iterations)
                                           .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
                QVERIFY2(VerifyPassword(pw, stored).ok, qPrintable(stored));
                // One extra character in the password must fail for every count.
                QVERIFY(!VerifyPassword(pw + QLatin1Char('x'), stored).ok);
            }
        }
    }

    void lookupByCodeOrLogonName()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        addUser(sql, QStringLiteral("U1"), QStringLiteral("101"), QStringLiteral("zhang"), LegacyPasswordMD5(QStringLiteral("p1")));
        // U2's code is U1's... no: U2's code equals U3's logon name; the first row decides.
        addUser(sql, QStringLiteral("U2"), QStringLiteral("dup"), QStringLiteral("li"), HashPassword(QStringLiteral("p2")));
        addUser(sql, QStringLiteral("U3"), QStringLiteral("103"), QStringLiteral("dup"), HashPassword(QStringLiteral("p3")));
        // U4 is disabled (last argument 1); U5's legacy password hashes the same as any two
        // non-ASCII characters.
        addUser(sql, QStringLiteral("U4"), QStringLiteral("104"), QStringLiteral("wang"), LegacyPasswordMD5(QStringLiteral("停用")), 0, 1);
        addUser(sql, QStringLiteral("U5"), QStringLiteral("105"), QStringLiteral("chen"), LegacyPasswordMD5(QStringLiteral("密码")));

        struct Case {
            const char *name, *password;
            TDMSQL::TLoginResult result;
            const char *id;
        } cases[] = {
            {"101", "p1", TDMSQL::TLoginResult::Ok, "U1"},
            {"zhang", "p1", TDMSQL::TLoginResult::Ok, "U1"},
            {"ZHANG", "p1", TDMSQL::TLoginResult::BadCredentials, ""},
            {" zhang", "p1", TDMSQL::TLoginResult::BadCredentials, ""},
            {"zhang", "p2", TDMSQL::TLoginResult::BadCredentials, ""},
            {"dup", "p2", TDMSQL::TLoginResult::Ok, "U2"},
            {"dup", "p3", TDMSQL::TLoginResult::BadCredentials, ""},
            {"' or '1'='1", "p1", TDMSQL::TLoginResult::BadCredentials, ""},
            {"zhang' --", "p1", TDMSQL::TLoginResult::BadCredentials, ""},
            {"wang", "停用", TDMSQL::TLoginResult::Disabled, ""},
            {"wang", "wrong", TDMSQL::TLoginResult::BadCredentials, ""},
            {"chen", "乱码", TDMSQL::TLoginResult::Ok, "U5"}, // the old form hashes both like "??"
            {"admin", "", TDMSQL::TLoginResult::BadCredentials, ""}, // no password yet: nobody gets in
        };
        // A fresh user per case shows that UserID stays empty for every result except Ok.
        for (const Case &c : cases) {
            TDMSQL::TLoginUser user;
            const auto r = sql.LoginVerify(QString::fromUtf8(c.name), QString::fromUtf8(c.password), user);
            QVERIFY2(r == c.result, c.name);
            QCOMPARE(user.UserID, QString::fromUtf8(c.id));
        }
        // Old hashes were stored again in the new form; the new form tells 密码 from 乱码.
        QVERIFY(storedHash(sql, QStringLiteral("U1")).startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(storedHash(sql, QStringLiteral("U5")).startsWith(QStringLiteral("pbkdf2-sha256$")));
        TDMSQL::TLoginUser user;
        QVERIFY(sql.LoginVerify(QStringLiteral("chen"), QStringLiteral("乱码"), user) == TDMSQL::TLoginResult::Ok);
        QVERIFY(sql.LoginVerify(QStringLiteral("chen"), QStringLiteral("密码"), user) ==
                TDMSQL::TLoginResult::BadCredentials);
        // A disabled user's hash is not upgraded: it never logged in.
        QCOMPARE(storedHash(sql, QStringLiteral("U4")), LegacyPasswordMD5(QStringLiteral("停用")));

        // A database error counts as a failed login.
        QVERIFY(sql.FDConn.execute(QStringLiteral("alter table user_list rename to user_list_gone")));
        QVERIFY(sql.LoginVerify(QStringLiteral("101"), QStringLiteral("p1"), user) == TDMSQL::TLoginResult::DatabaseError);
        QVERIFY(db.log().contains(QStringLiteral("SQL execution failed: ")));
    }

    void firstStartAsksForTheAdministratorPassword()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        // A fresh database has a seed administrator without a password; FirstAdminWithoutPassword
        // returns its logon name and writes its id through the pointer.
        QVERIFY(sql.AdminPasswordMissing());
        QString id;
        QCOMPARE(sql.FirstAdminWithoutPassword(&id), QStringLiteral("admin"));
        QCOMPARE(id, seed::AdminId);

        TfrmAdminPassword w(*db.ctrl, QStringLiteral("admin"));
        // An empty new password is refused with a message, and the dialog stays unaccepted.
        w.edtNew()->setText(QString());
        w.accept();
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(db.dialogs.messages().last(), db.ctrl->Lang.Msg_psw_empty);
        w.edtNew()->setText(QStringLiteral("管理员's pw"));
        w.edtConfirm()->setText(QStringLiteral("other"));
        // A mismatch shows a message and clears the confirm box, so it must be typed again.
        w.accept();
        QCOMPARE(db.dialogs.messages().last(), db.ctrl->Lang.Msg_psw_not_match);
        QVERIFY(w.edtConfirm()->text().isEmpty());
        w.edtConfirm()->setText(QStringLiteral("管理员's pw"));
        w.accept();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // The dialog only collects the password; storing it is a separate call with the id found
        // above.
        QVERIFY(sql.SetUserPassword(id, w.password()));
        QVERIFY(!sql.AdminPasswordMissing());
        TDMSQL::TLoginUser user;
        QVERIFY(sql.LoginVerify(QStringLiteral("admin"), QStringLiteral("管理员's pw"), user) == TDMSQL::TLoginResult::Ok);
        QVERIFY(user.Admin);
    }

    // An upgraded database stores the old hash of the empty password: that is no password at all.
    void upgradedEmptyPasswordIsNone_data()
    {
        // Null, empty, and the legacy hash of the empty password in either case all count as no
        // password.
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("null") << QVariant();
        QTest::newRow("empty") << QVariant(QString());
        QTest::newRow("old form of the empty password") << QVariant(LegacyPasswordMD5(QString()));
        QTest::newRow("the same in lower case") << QVariant(LegacyPasswordMD5(QString()).toLower());
    }
    void upgradedEmptyPasswordIsNone()
    {
        QFETCH(QVariant, stored);
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        QVERIFY(sql.FDConn.execute(QStringLiteral("update user_list set password=? where id=?"), {stored, seed::AdminId}));
        // A null stored value becomes an empty string here, so every row also covers an ordinary
        // user.
        addUser(sql, QStringLiteral("U1"), QStringLiteral("101"), QStringLiteral("zhang"), stored.toString());

        // The first start asks for the administrator's password ...
        QVERIFY(sql.AdminPasswordMissing());
        QString id;
        QCOMPARE(sql.FirstAdminWithoutPassword(&id), QStringLiteral("admin"));
        QCOMPARE(id, seed::AdminId);
        // ... and until then nobody gets in with an empty password.
        TDMSQL::TLoginUser user;
        QVERIFY(sql.LoginVerify(QStringLiteral("admin"), QString(), user) == TDMSQL::TLoginResult::BadCredentials);
        QVERIFY(sql.LoginVerify(QStringLiteral("zhang"), QString(), user) == TDMSQL::TLoginResult::BadCredentials);
        QVERIFY(user.UserID.isEmpty());

        // Another administrator with a real password means none is missing.
        addUser(sql, QStringLiteral("A2"), QStringLiteral("900"), QStringLiteral("chief"), HashPassword(QStringLiteral("pw")), 1);
        QVERIFY(!sql.AdminPasswordMissing());
    }

    // An unknown name must not answer sooner than a known one: every answer pays for one slow hash.
    void everyAnswerCostsOneSlowHash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::newRow("unknown name") << "nobody" << "pw" << int(TDMSQL::TLoginResult::BadCredentials);
        QTest::newRow("wrong password") << "zhang" << "bad" << int(TDMSQL::TLoginResult::BadCredentials);
        QTest::newRow("no password yet") << "admin" << "" << int(TDMSQL::TLoginResult::BadCredentials);
        QTest::newRow("old form, wrong password") << "li" << "bad" << int(TDMSQL::TLoginResult::BadCredentials);
        QTest::newRow("disabled") << "wang" << "pw" << int(TDMSQL::TLoginResult::Disabled);
        QTest::newRow("right password") << "zhang" << "pw" << int(TDMSQL::TLoginResult::Ok);
    }
    void everyAnswerCostsOneSlowHash()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, result);
        DbFixture db;
        QVERIFY(db.open());
        addUser(*db.sql, QStringLiteral("U1"), QStringLiteral("101"), QStringLiteral("zhang"), HashPassword(QStringLiteral("pw")));
        addUser(*db.sql, QStringLiteral("U2"), QStringLiteral("102"), QStringLiteral("li"), LegacyPasswordMD5(QStringLiteral("pw")));
        addUser(*db.sql, QStringLiteral("U4"), QStringLiteral("104"), QStringLiteral("wang"), HashPassword(QStringLiteral("pw")), 0, 1);
        // SlowHashCount counts slow hash computations; each case must add exactly one, whether the
        // name is unknown, the password is wrong or legacy, or the account is disabled. The
        // successful case adds no extra hash because its stored form needs no rewrite.
        const quint64 before = SlowHashCount();
        TDMSQL::TLoginUser user;
        QCOMPARE(int(db.sql->LoginVerify(name, password, user)), result);
        QCOMPARE(SlowHashCount() - before, quint64(1));
    }

    void screenshots()
    {
        // Skipped unless the variable names an output folder.
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        ApplyAppLook(*qApp); // as the program looks
        DbFixture db;
        QVERIFY(db.open());
        for (const char *file : {"2052.lng", "1033.lng"}) {
            QVERIFY(db.ctrl->Lang.LoadLang(TestEnv::sourceDir() + QStringLiteral("/resources/lang/") + QLatin1String(file)));
            // The file whose name starts with '2' gives unsuffixed images; the other gets "_en".
            const QString suffix = file[0] == '2' ? QString() : QStringLiteral("_en");
            {
                // The inner scope destroys the login window before the password window opens.
                Tflogin w(*db.ctrl);
                w.edtUser()->setText(QStringLiteral("admin"));
                w.edtPassword()->setText(QStringLiteral("secret"));
                w.show();
                w.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&w));
                w.edtPassword()->setFocus();
                // Return on the password box moves the focus to the button, so the image shows the
                // button's focus mark.
                QTest::keyClick(w.edtPassword(), Qt::Key_Return); // the button shows its focus
                QVERIFY(w.grab().save(dir + QStringLiteral("/login%1.png").arg(suffix)));
            }
            TfrmAdminPassword p(*db.ctrl, QStringLiteral("admin"));
            p.show();
            p.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&p));
            QTest::keyClicks(p.edtNew(), QStringLiteral("pw"));
            QTest::keyClick(p.edtNew(), Qt::Key_Return);
            QTest::keyClicks(p.edtConfirm(), QStringLiteral("pw"));
            QTest::keyClick(p.edtConfirm(), Qt::Key_Return);
            QVERIFY(p.grab().save(dir + QStringLiteral("/adminpassword%1.png").arg(suffix)));
        }
    }

    // Enter walks the boxes to Save as in the login window; it saves only from the button.
    void adminPasswordWindowEnter()
    {
        DbFixture db;
        QVERIFY(db.open());
        TfrmAdminPassword w(*db.ctrl, QStringLiteral("admin"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.edtNew()->setFocus();
        QTest::keyClicks(w.edtNew(), QStringLiteral("s3cret"));
        QTest::keyClick(w.edtNew(), Qt::Key_Return);
        // Return in the first box only moves the focus; it must not compare the boxes yet.
        QVERIFY(db.dialogs.calls.isEmpty()); // no mismatch reported
        QVERIFY(w.isVisible());
        QVERIFY(w.edtConfirm()->hasFocus());
        QTest::keyClicks(w.edtConfirm(), QStringLiteral("s3cret"));
        // Key_Enter, the keypad key, works like Return in the confirm box.
        QTest::keyClick(w.edtConfirm(), Qt::Key_Enter);
        QVERIFY(db.dialogs.calls.isEmpty());
        QVERIFY(w.btnOK()->hasFocus());
        QVERIFY(w.testAttribute(Qt::WA_KeyboardFocusChange)); // the button draws its focus
        // Only Enter on the button accepts the dialog.
        QTest::keyClick(w.btnOK(), Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.password(), QStringLiteral("s3cret"));
    }

    void loginWindow()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMCTRL &ctrl = *db.ctrl;
        addUser(*db.sql, QStringLiteral("U1"), QStringLiteral("101"), QStringLiteral("zhang"), HashPassword(QStringLiteral("pw")));
        addUser(*db.sql, QStringLiteral("U4"), QStringLiteral("104"), QStringLiteral("wang"), HashPassword(QStringLiteral("pw")), 0, 1);
        {
            Tflogin w(ctrl);
            QVERIFY(db.log().contains(QStringLiteral("Login form created, waiting for user")));
            QCOMPARE(w.windowTitle(), ctrl.Lang.Win_logon_cap);
            // Empty name: the fixed message, no lookup.
            w.btnLogon()->click();
            // An empty name gives this fixed text and logs a validation failure but no login
            // attempt.
            QCOMPARE(db.dialogs.messages().last(), QStringLiteral("登录用户名不能为空，请重新输入！"));
            QVERIFY(db.log().contains(QStringLiteral("Login input validation failed: ")));
            QVERIFY(!db.log().contains(QStringLiteral("Login attempt")));

            // Enter moves from name to password to the button; Enter on the button logs in.
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.edtUser()->setFocus();
            QTest::keyClicks(w.edtUser(), QStringLiteral("zhang"));
            QTest::keyClick(w.edtUser(), Qt::Key_Return);
            QVERIFY(w.edtPassword()->hasFocus());
            QTest::keyClicks(w.edtPassword(), QStringLiteral("bad"));
            // Grabbed before the focus arrives, so the comparison below proves the focus changes
            // how the button is drawn.
            const QImage unfocused = w.btnLogon()->grab().toImage();
            QTest::keyClick(w.edtPassword(), Qt::Key_Return);
            QVERIFY(w.btnLogon()->hasFocus());
            // Landing there by Enter shows it: the button is drawn with its focus mark.
            QVERIFY(w.testAttribute(Qt::WA_KeyboardFocusChange));
            QVERIFY(w.btnLogon()->grab().toImage() != unfocused);
            QVERIFY(w.isVisible());
            QTest::keyClick(w.btnLogon(), Qt::Key_Return);
            // A failed login keeps the password text and puts the focus back into it.
            QCOMPARE(db.dialogs.messages().last(), ctrl.Lang.Msg_password_err);
            QVERIFY(db.dialogs.calls.last().icon == platform::DialogService::Icon::Warning);
            QCOMPARE(w.edtPassword()->text(), QStringLiteral("bad"));
            QVERIFY(w.edtPassword()->hasFocus());
            QVERIFY(db.log().contains(QStringLiteral("Login failed (bad username or password), user=zhang")));

            // A disabled account is told why.
            w.edtUser()->setText(QStringLiteral("wang"));
            w.edtPassword()->setText(QStringLiteral("pw"));
            w.btnLogon()->click();
            QCOMPARE(db.dialogs.messages().last(), ctrl.Lang.Msg_user_disabled);
            // A disabled account gets its own message and is not logged on.
            QVERIFY(!ctrl.Logon);

            w.edtUser()->setText(QStringLiteral("zhang"));
            w.edtPassword()->setText(QStringLiteral("pw"));
            w.chkRemember()->setChecked(true);
            w.btnLogon()->click();
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QVERIFY(ctrl.Logon);
            QVERIFY(!ctrl.Admin);
            QCOMPARE(ctrl.UserID, QStringLiteral("U1"));
            QCOMPARE(ctrl.UDisName, QStringLiteral("名101"));
            QVERIFY(db.log().contains(QStringLiteral("Login OK, user=zhang admin=False")));
        }
        // Remembered: the next start shows the box ticked and the name filled in.
        ctrl.ReadSettings();
        QCOMPARE(ctrl.RememberMe, true);
        {
            Tflogin w(ctrl);
            QVERIFY(w.chkRemember()->isChecked());
            QCOMPARE(w.edtUser()->text(), QStringLiteral("zhang"));
            w.chkRemember()->setChecked(false);
            w.edtUser()->setText(QStringLiteral("101"));
            w.edtPassword()->setText(QStringLiteral("pw"));
            // The box is unticked and the user logs in by code, so the next read stores "101" and
            // writes "False" as text.
            w.btnLogon()->click();
        }
        ctrl.ReadSettings();
        QCOMPARE(ctrl.RememberMe, false);
        QCOMPARE(ctrl.LogonName, QStringLiteral("101"));
        QCOMPARE(platform::iniReadString(ctrl.IniFilePath, QStringLiteral("Global"), QStringLiteral("RememberMe"), {}),
                 QStringLiteral("False"));
        Tflogin w(ctrl);
        // With remember-me off, the next window starts with an empty name.
        QVERIFY(!w.chkRemember()->isChecked());
        QVERIFY(w.edtUser()->text().isEmpty());
        // The same login again leaves the settings file alone: a write waits for the disk.
        struct stat before = {}, after = {};
        // A save that writes a new file and renames it over the old one would change the inode; an
        // equal inode shows the file was not replaced.
        QCOMPARE(::stat(QFile::encodeName(ctrl.IniFilePath).constData(), &before), 0);
        w.edtUser()->setText(QStringLiteral("101"));
        w.edtPassword()->setText(QStringLiteral("pw"));
        w.btnLogon()->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(::stat(QFile::encodeName(ctrl.IniFilePath).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
    }
};

// Widgets are created, so the test needs a full application object.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
