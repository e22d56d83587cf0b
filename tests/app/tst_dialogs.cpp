/*
 * Qt Test suite that drives the workstation's small windows as a user would and checks what they
 * show: the progress window, the input box, the about and contact windows, the icon and picture
 * loaders, and Qt's own button and calendar texts under each language. Each test builds its window
 * from a TLang made by testLang, finds child widgets by object name through child<>, and clicks,
 * types or steps through the window's methods before comparing captions, visibility and positions.
 * Modal boxes are driven by a callback given to onNextModal before the blocking call. A
 * ScriptedDialogService records message requests instead of showing them, so tests count and
 * inspect those requests. Tests that change the default locale or the global Log set them back at
 * the end, and the screenshot test runs only when LUMORA_SHOT_DIR names a folder.
 */
#include "app/uabout.h"
#include "app/uicons.h"
#include "app/uinput_box.h"
#include "app/ulang.h"
#include "app/ulogs.h"
#include "app/uprogress.h"
#include "app/uqrcode.h"
#include "app/ustartup.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/eventcalendar.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

using platform::DialogService;
using platform::ScriptedDialogService;

namespace {

// Texts with Chinese and quotes, so that nothing relies on plain ASCII captions.
TLang testLang()
{
    // Only the fields set below differ from a default TLang; every caption a test compares against
    // comes from here, so changing one of these strings changes those expectations.
    TLang lang;
    lang.Win_progress_cap = QStringLiteral("请稍候");
    lang.Msg_inputbox_prompt = QStringLiteral("请输入内容！");
    lang.Win_msgbox_cap_info = QStringLiteral("提示");
    lang.Win_about_cap = QStringLiteral("关于");
    // The double quotes here reach the about window's product label, which about_opensWithoutEula
    // compares unchanged.
    lang.Win_main_cap = QStringLiteral("\"Lumora\" 影像工作站");
    lang.Lbl_version = QStringLiteral("版本：");
    lang.Lbl_eula = QStringLiteral("最终用户许可协议");
    lang.Lbl_copyright = QStringLiteral("版权所有 'Lumora'");
    lang.Btn_cancel = QStringLiteral("关闭");
    lang.Win_qrcode_cap = QStringLiteral("联系我们");
    return lang;
}

// Types text as a user would: keys for ASCII, an input method's commit for anything else.
void type(QLineEdit *edit, const QString &text)
{
    // Each character is sent on its own, so one string can mix key clicks and input-method
    // commits, as in "五5" or "张三 'O\"Neil'".
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClicks(edit, QString(ch));
        } else {
            // Non-ASCII characters arrive as committed input-method text, so the line edit's
            // filtering must also cope with text that never came through key events (the "五5" row
            // expects only "5" to remain).
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(edit, &commit);
        }
    }
}
} // namespace

// Every private slot is one test run by QTEST_MAIN; a slot ending in _data supplies the rows for
// the slot of the same name without the suffix.
class TstDialogs : public QObject
{
    Q_OBJECT

private slots:
    // ---- progress window ----
    void progress_stepSetsCountCaption();
    void progress_stepsStopAtMaximum();
    void progress_sameTitleChangesOnlyDetail();
    void progress_styles_data();
    void progress_styles();
    void progress_waitingNeverShowsCount();
    void progress_userCannotCloseIt();

    // ---- input box ----
    void inputBox_okOnEmptyShowsPromptAndStays();
    void inputBox_result_data();
    void inputBox_result();
    void inputBox_numberModeRejectsLetters_data();
    void inputBox_numberModeRejectsLetters();
    void inputBox_enterPressesOK();
    void appDialogService_usesWorkstationInputBox();

    // ---- about and contact windows ----
    void about_opensWithoutEula();
    void about_showsEula();
    void about_showsTheShippedLicence();

    // ---- Qt's own texts ----
    void standardTextsFollowTheLanguage();
    void qrCode_window();

    // ---- pictures ----
    void icons_lists();
    void pictures_named();

    void screenshots();
};

// ---------------------------------------------------------------------------------------------

void TstDialogs::progress_stepSetsCountCaption()
{
    const TLang lang = testLang();
    TfrmProgress frm(lang);
    // Arguments used here: style 0 (bar), maximum 3, start position 1; one step gives position 2
    // and the caption becomes the progress caption plus "(2/3)".
    frm.ShowProgress(0, 0, 3, 1);
    QVERIFY(frm.isVisible());
    QVERIFY(!frm.isModal());
    frm.ProgressStepIt();
    QCOMPARE(frm.windowTitle(), QStringLiteral("请稍候(2/3)"));
    QCOMPARE(frm.Position(), 2);
}

void TstDialogs::progress_stepsStopAtMaximum()
{
    const TLang lang = testLang();
    TfrmProgress frm(lang);
    frm.ShowProgress(0, 0, 3, 0);
    // Five steps against a maximum of 3 must stop at 3, not run on to 5.
    for (int i = 0; i < 5; ++i)
        frm.ProgressStepIt();
    QCOMPARE(frm.Position(), 3);
    QCOMPARE(frm.windowTitle(), QStringLiteral("请稍候(3/3)"));

    // A new run starts without the old count in the caption.
    frm.ShowProgress(0, 0, 10, 0);
    QCOMPARE(frm.windowTitle(), lang.Win_progress_cap);
}

void TstDialogs::progress_sameTitleChangesOnlyDetail()
{
    const TLang lang = testLang();
    TfrmProgress frm(lang);
    frm.ShowProgress(0, 0, 3, 0);
    frm.SetProgressCaption(QStringLiteral("正在加载"), QStringLiteral("界面"));
    // lblTitle and lblComment are found by object name, so renaming either widget breaks these
    // lookups.
    auto *title = child<QLabel>(&frm, "lblTitle");
    QVERIFY(title);
    const QString before = title->text();
    frm.SetProgressCaption(QStringLiteral("正在加载"), QStringLiteral("数据库 'db'"));
    // A repeated title leaves the title label's text as it was; only the detail line changes.
    QCOMPARE(title->text(), before);
    QCOMPARE(frm.Comment(), QStringLiteral("数据库 'db'"));
    QCOMPARE(child<QLabel>(&frm, "lblComment")->text(), QStringLiteral("数据库 'db'"));

    // An empty detail clears Comment rather than keeping the previous "数据库 'db'".
    frm.SetProgressCaption(QStringLiteral("另一个"), QString());
    QCOMPARE(frm.Title(), QStringLiteral("另一个"));
    QCOMPARE(frm.Comment(), QString());
}

void TstDialogs::progress_styles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QPoint>("titlePos");
    // Style 0 is the bar layout with the title at (40, 30); any non-zero style, 1 and 255 alike,
    // is the waiting layout with the title moved to (150, 60).
    QTest::newRow("progress") << 0 << false << QPoint(40, 30);
    QTest::newRow("waiting 1") << 1 << true << QPoint(150, 60);
    QTest::newRow("waiting 255") << 255 << true << QPoint(150, 60);
}

void TstDialogs::progress_styles()
{
    QFETCH(int, style);
    QFETCH(bool, waiting);
    QFETCH(QPoint, titlePos);
    const TLang lang = testLang();
    TfrmProgress frm(lang);
    // Switch from the other style first, so that both directions are covered.
    frm.ShowProgress(waiting ? 0 : 1, 0, 3, 0);
    // The cast to quint8 keeps 255 as the largest style value the call can receive.
    frm.ShowProgress(quint8(style), 0, 3, 0);

    auto *bar = child<QProgressBar>(&frm, "pbProgress");
    auto *wait = child<QLabel>(&frm, "imgWait");
    auto *title = child<QLabel>(&frm, "lblTitle");
    auto *comment = child<QLabel>(&frm, "lblComment");
    QVERIFY(bar && wait && title && comment);
    QCOMPARE(frm.WaitingStyle(), waiting);
    QCOMPARE(bar->isVisible(), !waiting);
    QCOMPARE(comment->isVisible(), !waiting);
    QCOMPARE(wait->isVisible(), waiting);
    QCOMPARE(title->pos(), titlePos);
    // In the waiting layout the title sits on the same row the hidden bar occupies.
    if (waiting)
        QCOMPARE(title->y(), bar->y());
    // The waiting picture must keep its 64 by 64 size in both styles, even while hidden.
    QCOMPARE(wait->size(), QSize(64, 64));
    QVERIFY(!wait->pixmap().isNull());
    QCOMPARE(wait->pixmap().size(), QSize(64, 64));
}

void TstDialogs::progress_waitingNeverShowsCount()
{
    const TLang lang = testLang();
    TfrmProgress frm(lang);
    frm.ShowProgress(0, 0, 3, 0);
    frm.ProgressStepIt();
    QCOMPARE(frm.windowTitle(), QStringLiteral("请稍候(1/3)"));

    // Switching to waiting style drops the count from the caption; from start 1, two steps still
    // move the hidden bar to 3.
    frm.ShowProgress(1, 0, 3, 1);
    QCOMPARE(frm.windowTitle(), lang.Win_progress_cap);
    frm.ProgressStepIt();
    frm.ProgressStepIt();
    QCOMPARE(frm.windowTitle(), lang.Win_progress_cap);
    // The hidden bar still advances.
    QCOMPARE(frm.Position(), 3);
}

void TstDialogs::progress_userCannotCloseIt()
{
    const TLang lang = testLang();
    TfrmProgress frm(lang);
    // Flags and size are checked before the first show: no close button, no system menu, kept on
    // top, and a fixed size because minimum equals maximum.
    const Qt::WindowFlags flags = frm.windowFlags();
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowSystemMenuHint));
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QCOMPARE(frm.minimumSize(), frm.maximumSize());

    frm.ShowProgress(0, 0, 3, 0);
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    const QRect screen = frm.screen()->availableGeometry();
    // Allows one pixel of difference from the screen centre, so rounding of an odd width still
    // passes.
    QVERIFY(qAbs(frm.frameGeometry().center().x() - screen.center().x()) <= 1);

    // close() returning false means the window rejected the close request; Escape is ignored as
    // well, so it stays visible.
    QVERIFY(!frm.close());
    QTest::keyClick(&frm, Qt::Key_Escape);
    QVERIFY(frm.isVisible());

    // CloseProgress is how the program hides the window; calling it twice must not fail.
    frm.CloseProgress();
    QVERIFY(!frm.isVisible());
    frm.CloseProgress(); // closing a hidden window is harmless
    QVERIFY(!frm.isVisible());
    // A hidden window must come back on the next ShowProgress.
    frm.ShowProgress(1, 0, 1, 0);
    QVERIFY(frm.isVisible());
}

// ---------------------------------------------------------------------------------------------

void TstDialogs::inputBox_okOnEmptyShowsPromptAndStays()
{
    const TLang lang = testLang();
    // The scripted service records each request in calls (kind, icon, caption, text) instead of
    // opening a message box.
    ScriptedDialogService dialogs;
    TfrmInputBox box(lang, dialogs);
    // Arguments: caption, prompt, OK text, Cancel text, initial text and InputMode; true is the
    // text mode that keeps any characters.
    box.Setup(QStringLiteral("标题"), QStringLiteral("请输入检查号"), QStringLiteral("确定"), QStringLiteral("取消"),
              QString(), true);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // OK with an empty edit must raise exactly one information message and leave the box open.
    QTest::mouseClick(child<QPushButton>(&box, "btnOK"), Qt::LeftButton);

    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls[0].kind, QStringLiteral("message"));
    QCOMPARE(dialogs.calls[0].icon, DialogService::Icon::Information);
    QCOMPARE(dialogs.calls[0].caption, lang.Win_msgbox_cap_info);
    QCOMPARE(dialogs.calls[0].text, lang.Msg_inputbox_prompt);
    QVERIFY(box.isVisible());
    // A QDialog that was never accepted still reports Rejected, which shows OK did not close it.
    QCOMPARE(box.result(), int(QDialog::Rejected));

    // With a value the same button closes the box.
    QTest::keyClicks(child<QLineEdit>(&box, "edtInput"), QStringLiteral("x"));
    QTest::mouseClick(child<QPushButton>(&box, "btnOK"), Qt::LeftButton);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));
    // The successful OK adds no message, so the count stays at 1.
    QCOMPARE(dialogs.calls.size(), 1);
}

void TstDialogs::inputBox_result_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("messages");
    // button lists object names clicked in order, separated by commas; messages is the number of
    // messages expected. Cancel still returns whatever is in the edit, so "cancel keeps typed
    // text" expects the typed string back.
    QTest::newRow("cancel on empty") << QString() << QString() << "btnCancel" << QString() << 0;
    QTest::newRow("cancel keeps typed text") << QString() << "张三 'O\"Neil'" << "btnCancel"
                                             << "张三 'O\"Neil'" << 0;
    QTest::newRow("ok with initial text") << "2024-001" << QString() << "btnOK" << "2024-001" << 0;
    QTest::newRow("ok with typed text") << QString() << "报告" << "btnOK" << "报告" << 0;
    // OK on empty shows the prompt (one message) and keeps the box open, so the following Cancel
    // click returns an empty string.
    QTest::newRow("ok on empty, then cancel") << QString() << QString() << "btnOK,btnCancel" << QString() << 1;
}

void TstDialogs::inputBox_result()
{
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, expected);
    QFETCH(int, messages);
    const TLang lang = testLang();
    ScriptedDialogService dialogs;
    bool sawBox = false;
    // The callback is registered first because Execute blocks inside the modal loop; it receives
    // the box and must close it, or Execute never returns.
    onNextModal([&](QWidget *w) {
        sawBox = w->inherits("TfrmInputBox");
        QCOMPARE(w->windowTitle(), QStringLiteral("输入"));
        QCOMPARE(child<QLabel>(w, "lblCaption")->text(), QStringLiteral("检查号："));
        QCOMPARE(child<QPushButton>(w, "btnOK")->text(), QStringLiteral("好"));
        QCOMPARE(child<QPushButton>(w, "btnCancel")->text(), QStringLiteral("不"));
        auto *edit = child<QLineEdit>(w, "edtInput");
        // Selecting all first makes typed text replace the initial text; with nothing typed the
        // initial text, as in "2024-001", is returned.
        edit->selectAll();
        if (!typed.isEmpty())
            type(edit, typed);
        for (const QString &b : button.split(QLatin1Char(',')))
            QTest::mouseClick(child<QPushButton>(w, qPrintable(b)), Qt::LeftButton);
    });
    // Execute must pass the caption, prompt and both button texts through to the box, as the
    // callback checks.
    const QString result = TfrmInputBox::Execute(lang, dialogs, nullptr, QStringLiteral("输入"),
                                                 QStringLiteral("检查号："), QStringLiteral("好"),
                                                 QStringLiteral("不"), initial, true);
    // sawBox proves the callback ran at all; without it a box that never opened could still
    // produce the expected empty result.
    QVERIFY(sawBox);
    QCOMPARE(result, expected);
    QCOMPARE(dialogs.messages().size(), messages);
}

void TstDialogs::inputBox_numberModeRejectsLetters_data()
{
    // inputStr false is number mode, which keeps digits only: "-4.5" loses the sign and the point
    // and becomes "45".
    QTest::addColumn<bool>("inputStr");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("numbers: letters dropped") << false << "12ab3" << "123";
    QTest::newRow("numbers: sign and point dropped") << false << "-4.5" << "45";
    QTest::newRow("numbers: Chinese dropped") << false << "五5" << "5";
    QTest::newRow("text: everything kept") << true << "12ab3" << "12ab3";
}

void TstDialogs::inputBox_numberModeRejectsLetters()
{
    QFETCH(bool, inputStr);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const TLang lang = testLang();
    ScriptedDialogService dialogs;
    TfrmInputBox box(lang, dialogs);
    box.Setup(QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("ok"), QStringLiteral("cancel"), QString(),
              inputStr);
    // InputMode reflects the last Setup argument directly.
    QCOMPARE(box.InputMode, inputStr);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    type(child<QLineEdit>(&box, "edtInput"), typed);
    QCOMPARE(box.Text(), expected);
}

void TstDialogs::inputBox_enterPressesOK()
{
    const TLang lang = testLang();
    ScriptedDialogService dialogs;
    TfrmInputBox box(lang, dialogs);
    box.Setup(QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("ok"), QStringLiteral("cancel"),
              QStringLiteral("7"), false);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Return inside the line edit accepts the box just as OK does, returning the initial "7".
    QTest::keyClick(child<QLineEdit>(&box, "edtInput"), Qt::Key_Return);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QCOMPARE(box.Text(), QStringLiteral("7"));
}

void TstDialogs::appDialogService_usesWorkstationInputBox()
{
    const TLang lang = testLang();
    // The call goes through the DialogService base reference, so this tests the service's own
    // implementation of inputBox.
    TAppDialogService service(lang);
    DialogService &dialogs = service;
    bool numberMode = false;
    onNextModal([&](QWidget *w) {
        auto *box = qobject_cast<TfrmInputBox *>(w);
        QVERIFY(box);
        // The service's final argument true must open a box whose InputMode is false, that is
        // number mode; that is why "3a1" comes back as "31".
        numberMode = !box->InputMode;
        auto *edit = child<QLineEdit>(w, "edtInput");
        // Clearing removes the initial "9", so the result holds only the typed digits.
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("3a1"));
        QTest::mouseClick(child<QPushButton>(w, "btnOK"), Qt::LeftButton);
    });
    const QString result = dialogs.inputBox(nullptr, QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("ok"),
                                            QStringLiteral("c"), QStringLiteral("9"), true);
    QVERIFY(numberMode);
    QCOMPARE(result, QStringLiteral("31"));
}

// ---------------------------------------------------------------------------------------------

void TstDialogs::about_opensWithoutEula()
{
    const TLang lang = testLang();
    // An empty temporary folder has no EULA.txt, so the memo must show MissingEulaText; the path
    // is passed with a trailing slash.
    QTemporaryDir dir;
    TfrmAbout frm(lang, dir.path() + QLatin1Char('/'));
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    QCOMPARE(frm.windowTitle(), lang.Win_about_cap);
    QCOMPARE(child<QLabel>(&frm, "lblProduct")->text(), lang.Win_main_cap);
    QCOMPARE(child<QLabel>(&frm, "lblEula")->text(), lang.Lbl_eula);
    QCOMPARE(child<QLabel>(&frm, "lblCopyright")->text(), lang.Lbl_copyright);
    QCOMPARE(child<QPushButton>(&frm, "btnClose")->text(), lang.Btn_cancel);

    const QString version = child<QLabel>(&frm, "lblVersion")->text();
    // The version label must read Lbl_version, the version, a space and a yyyy-MM-dd date in
    // brackets; group 1 must equal LUMORA_VERSION and group 2 must parse as a real date.
    const QRegularExpression form(QStringLiteral("^版本：(.+) \\((\\d{4}-\\d{2}-\\d{2})\\)$"));
    const auto m = form.match(version);
    QVERIFY2(m.hasMatch(), qPrintable(version));
    QCOMPARE(m.captured(1), QStringLiteral(LUMORA_VERSION));
    QVERIFY(QDate::fromString(m.captured(2), QStringLiteral("yyyy-MM-dd")).isValid());

    auto *eula = child<QPlainTextEdit>(&frm, "memEula");
    QVERIFY(eula->isReadOnly());
    QCOMPARE(eula->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(eula->toPlainText(), TfrmAbout::MissingEulaText(lang));

    auto *picture = child<QLabel>(&frm, "imgAbout");
    // The 145 by 335 size matches jpg_about_335 in pictures_named.
    QCOMPARE(picture->pixmap().size(), QSize(145, 335));

    QTest::mouseClick(child<QPushButton>(&frm, "btnClose"), Qt::LeftButton);
    QVERIFY(!frm.isVisible());
}

void TstDialogs::about_showsEula()
{
    const TLang lang = testLang();
    QTemporaryDir dir;
    // Chinese, both kinds of quote and a 200-character tail check that the file is read as UTF-8
    // with every character kept.
    const QString text = QStringLiteral("最终用户许可协议\n第一条 \"引号\" 'single'\n") + QString(200, QLatin1Char('x'));
    QFile f(dir.filePath(QStringLiteral("EULA.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    TfrmAbout frm(lang, dir.path() + QLatin1Char('/'));
    QCOMPARE(child<QPlainTextEdit>(&frm, "memEula")->toPlainText(), text);
}

void TstDialogs::about_showsTheShippedLicence()
{
    // The build puts the licence beside the program, where the window looks for it.
    const QString shipped =
        QString::fromUtf8(TestEnv::readFile((TestEnv::sourceDir() + QStringLiteral("/resources/EULA.txt"))));
    // The shipped file holds both the Chinese and the English licence, and the Chinese program
    // shows all of it.
    QVERIFY(shipped.contains(QStringLiteral("最终用户许可协议")));
    QVERIFY(shipped.contains(QStringLiteral("End-User Licence Agreement")));
    const TLang lang = testLang();
    TfrmAbout frm(lang, (TestEnv::binDir() + QStringLiteral("/")));
    QCOMPARE(child<QPlainTextEdit>(&frm, "memEula")->toPlainText(), shipped);
    // The English program shows the English licence alone.
    TLang en;
    QVERIFY(en.LoadLang(TestEnv::sourceDir() + QStringLiteral("/resources/lang/1033.lng")));
    TfrmAbout english(en, (TestEnv::binDir() + QStringLiteral("/")));
    const QString text = child<QPlainTextEdit>(&english, "memEula")->toPlainText();
    QVERIFY(text.startsWith(QStringLiteral("Lumora Workstation End-User Licence Agreement")));
    // The range covers the CJK unified ideographs, so even one Chinese character in the English
    // window fails.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))));
}

void TstDialogs::standardTextsFollowTheLanguage()
{
    // Message boxes and calendars in the Chinese program speak Chinese.
    QVERIFY(ApplyLangLocale(LangFileLocale(QStringLiteral("2052.lng"))));
    {
        // The box is built after the locale is applied, so its standard buttons take their texts
        // from it; for Ok the test only requires that it is not the English "OK".
        QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("删除吗？"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
        const QString yes = box.button(QMessageBox::Yes)->text();
        const QString no = box.button(QMessageBox::No)->text();
        const QString ok = box.button(QMessageBox::Ok)->text();
        QVERIFY2(yes.contains(QStringLiteral("是")), qPrintable(yes));
        QVERIFY2(no.contains(QStringLiteral("否")), qPrintable(no));
        QVERIFY2(ok != QLatin1String("OK"), qPrintable(ok));
        // Each scope destroys its widgets before the next locale is applied;
        // qt_calendar_monthbutton is the month button inside QCalendarWidget, and page 2024, month
        // 3 must read "三月" here and "March" below.
        platform::widgets::EventCalendar calendar;
        calendar.setCurrentPage(2024, 3);
        auto *month = calendar.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QCOMPARE(month->text(), QStringLiteral("三月"));
    }
    QVERIFY(ApplyLangLocale(LangFileLocale(QStringLiteral("1033.lng"))));
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
        platform::widgets::EventCalendar calendar;
        calendar.setCurrentPage(2024, 3);
        QCOMPARE(calendar.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))->text(),
                 QStringLiteral("March"));
    }
    // Resets the default locale so later tests do not inherit English.
    QLocale::setDefault(QLocale::c());
}

void TstDialogs::qrCode_window()
{
    QTemporaryDir dir;
    // The global Log is replaced by one writing debug lines into the temporary folder, and put
    // back before the file is read.
    TLog *previous = Log;
    TLog log;
    log.SetLogDir(dir.path());
    log.SetMinLevel(llDebug);
    Log = &log;

    const TLang lang = testLang();
    {
        // The inner scope destroys the window before Flush, so everything it logged is in the file
        // being read.
        TfrmQRCode frm(lang, QStringLiteral("https://example.org/group"));
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QCOMPARE(frm.windowTitle(), lang.Win_qrcode_cap);
        QCOMPARE(child<QPushButton>(&frm, "btnClose")->text(), lang.Btn_cancel);
        auto *picture = child<QLabel>(&frm, "imgQRCode");
        QCOMPARE(picture->size(), QSize(420, 584));
        QCOMPARE(picture->pixmap().size(), QSize(420, 584));
    }
    log.Flush();
    Log = previous;
    QFile file(log.CurrentFileName());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log.CurrentFileName()));
    const QString lines = QString::fromUtf8(file.readAll());
    QVERIFY(lines.contains(QStringLiteral("QRCode dialog created")));

    // No address: a notice, not an empty frame and not a code.
    const QImage none = TfrmQRCode::ContactPicture(QString(), lang);
    const QImage code = TfrmQRCode::ContactPicture(QStringLiteral("https://example.org/group"), lang);
    QCOMPARE(none.size(), QSize(420, 584));
    QVERIFY(none != code);
    // Every seventh pixel of the inner area is sampled (49 columns by 50 rows); more than three
    // colours shows the notice was drawn rather than left as a plain frame.
    QSet<QRgb> colours;
    for (int y = 130; y < 480; y += 7)
        for (int x = 40; x < 380; x += 7)
            colours.insert(none.pixel(x, y));
    QVERIFY(colours.size() > 3);
}

// ---------------------------------------------------------------------------------------------

void TstDialogs::icons_lists()
{
    const QList<QPixmap> small = LoadIconList16();
    const QList<QPixmap> large = LoadIconList32();
    // The counts and the positions of names such as index 27 pin the order the program indexes
    // icons by.
    QCOMPARE(small.size(), 22);
    QCOMPARE(large.size(), 53);
    QCOMPARE(IconNames16().first(), QStringLiteral("ico_local_16"));
    QCOMPARE(IconNames16().last(), QStringLiteral("ico_report_16"));
    QCOMPARE(IconNames32().at(27), QStringLiteral("ico_user_delete_32"));
    QCOMPARE(IconNames32().last(), QStringLiteral("ico_copy_32"));
    for (int i = 0; i < small.size(); ++i) {
        QVERIFY2(!small[i].isNull(), qPrintable(IconNames16()[i]));
        QCOMPARE(small[i].size(), QSize(16, 16));
    }
    QSet<qint64> distinct;
    for (int i = 0; i < large.size(); ++i) {
        QVERIFY2(!large[i].isNull(), qPrintable(IconNames32()[i]));
        QCOMPARE(large[i].size(), QSize(32, 32));
        distinct.insert(large[i].cacheKey());
        // A real picture: some opaque pixels, and more than one colour.
        const QImage img = large[i].toImage();
        QSet<QRgb> colours;
        // Only pixels with alpha above 128 count, so a transparent icon or one of a single colour
        // fails.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(img.pixel(x, y)) > 128)
                    colours.insert(img.pixel(x, y));
        QVERIFY2(colours.size() > 2, qPrintable(IconNames32()[i]));
    }
    // 53 distinct names against 53 icons means no name appears twice.
    QCOMPARE(QSet<QString>(IconNames32().begin(), IconNames32().end()).size(), 53);
}

void TstDialogs::pictures_named()
{
    const QList<QPair<QString, QSize>> named = {
        {QStringLiteral("png_wait_64"), QSize(64, 64)},
        {QStringLiteral("jpg_about_335"), QSize(145, 335)},
        {QStringLiteral("png_logon_240_150"), QSize(240, 150)},
        {QStringLiteral("png_app_logo_32"), QSize(32, 32)},
        {QStringLiteral("png_admin_48"), QSize(48, 48)},
        {QStringLiteral("png_user_48"), QSize(48, 48)},
    };
    for (const auto &[name, size] : named)
        QCOMPARE(LoadPicture(name).size(), size);
    QVERIFY(!LoadPicture(QStringLiteral("png_welcome_bar")).isNull());
    // Each of these 16 launcher names must have a square picture at 24 and at 32 pixels, named
    // like "png_btnStudy_24".
    for (const char *button : {"btnStudy", "btnPInfor", "btnAppoint", "btnStatRpt", "btnSearch", "btnMedia",
                               "btnDataDic", "btnUserMan", "btnReqDept", "btnSysParam", "btnDBMan", "btnCapSet",
                               "btnRepDesign", "btnBodyList", "btnDescDic", "btnDiagDic"}) {
        for (int size : {24, 32})
            QCOMPARE(LoadPicture(QStringLiteral("png_%1_%2").arg(QLatin1String(button)).arg(size)).size(),
                     QSize(size, size));
    }
    QVERIFY(LoadPicture(QStringLiteral("png_no_such_picture")).isNull());
    // A name that reaches into another folder through ".." must give a null picture, like an
    // unknown name.
    QVERIFY(LoadPicture(QStringLiteral("../icons/16/ico_local_16")).isNull());
}

// ---------------------------------------------------------------------------------------------

// Renders each window to PNG files for a person to look at: set LUMORA_SHOT_DIR to a folder.
void TstDialogs::screenshots()
{
    // Without the variable the test is skipped, so normal runs write no files.
    const QString out = qEnvironmentVariable("LUMORA_SHOT_DIR");
    if (out.isEmpty())
        QSKIP("LUMORA_SHOT_DIR not set");
    ApplyAppLook(*qApp); // as the program looks
    QDir().mkpath(out);
    TLang lang;
    QVERIFY(lang.LoadLang((TestEnv::sourceDir() + QStringLiteral("/resources/lang/2052.lng"))));
    // A failing QVERIFY inside the lambda returns only from the lambda, so later shots are still
    // attempted.
    const auto shoot = [&](QWidget &w, const QString &name) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.grab().save(out + QLatin1Char('/') + name));
    };
    {
        TfrmProgress frm(lang);
        frm.ShowProgress(0, 0, 3, 0);
        frm.SetProgressCaption(lang.Lbl_loadprogram, lang.Lbl_loadprgdb);
        frm.ProgressStepIt();
        shoot(frm, QStringLiteral("progress.png"));
        // The same window is switched to waiting style, so the second shot shows the change made
        // in place.
        frm.ShowProgress(1, 0, 3, 0);
        shoot(frm, QStringLiteral("progress_waiting.png"));
    }
    {
        ScriptedDialogService dialogs;
        TfrmInputBox box(lang, dialogs);
        box.Setup(lang.Win_main_cap, lang.Msg_input_studynum_below, lang.Btn_ok2, lang.Btn_cancel2,
                  QStringLiteral("2024"), false);
        shoot(box, QStringLiteral("inputbox.png"));
    }
    {
        // The about window looks for its licence in the folder it is given; a second window on a
        // temporary folder shows a long repeated EULA.
        TfrmAbout frm(lang, (TestEnv::sourceDir() + QStringLiteral("/")));
        shoot(frm, QStringLiteral("about.png"));
        QTemporaryDir dir;
        QFile eula(dir.filePath(QStringLiteral("EULA.txt")));
        QVERIFY(eula.open(QIODevice::WriteOnly));
        eula.write(QStringLiteral("最终用户许可协议\n\n请在使用本软件前仔细阅读本协议。").repeated(8).toUtf8());
        eula.close();
        TfrmAbout withEula(lang, dir.path() + QLatin1Char('/'));
        shoot(withEula, QStringLiteral("about_eula.png"));
    }
    {
        TfrmAbout shipped(lang, (TestEnv::binDir() + QStringLiteral("/")));
        shoot(shipped, QStringLiteral("about_shipped.png"));
    }
    // Qt's own texts in each language: a confirmation and a calendar.
    for (const char *file : {"2052.lng", "1033.lng"}) {
        TLang l;
        QVERIFY(l.LoadLang((TestEnv::sourceDir() + QStringLiteral("/resources/lang/")) + QLatin1String(file)));
        ApplyLangLocale(LangFileLocale(QLatin1String(file)));
        // The first four characters, "2052" or "1033", tell the file names apart.
        const QString suffix = QLatin1String(file).left(4);
        QMessageBox box(QMessageBox::Question, l.Win_msgbox_cap_info, l.Msg_edit_confirm_close,
                        QMessageBox::Yes | QMessageBox::No);
        shoot(box, QStringLiteral("msgbox_%1.png").arg(suffix));
        QMessageBox info(QMessageBox::Information, l.Win_msgbox_cap_info, l.Msg_inputbox_prompt, QMessageBox::Ok);
        shoot(info, QStringLiteral("msgbox_ok_%1.png").arg(suffix));
        platform::widgets::EventCalendar calendar;
        calendar.resize(320, 240);
        shoot(calendar, QStringLiteral("calendar_%1.png").arg(suffix));
    }
    QLocale::setDefault(QLocale::c());
    {
        TfrmQRCode frm(lang, QStringLiteral("https://example.org/contact"));
        shoot(frm, QStringLiteral("qrcode.png"));
        // An empty address gives the notice picture instead of a code.
        TfrmQRCode none(lang, QString());
        shoot(none, QStringLiteral("qrcode_none.png"));
    }
}

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
