// The program in English: chosen on the login window or on the command line, kept in the
// settings, and no Chinese left in the program's own texts of the windows a user goes through.

#include "app/udmctrl.h"
#include "app/ulogin.h"
#include "app/umain.h"
#include "app/ustartup.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/os/inifile.h"
#include "platform/report/previewwindow.h"
#include "reports/udmprint.h"
#include "reports/ureportwindows.h"
#include "studies/ustudyreport.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"
#include "app/uappstate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

namespace rpt = platform::report;

namespace {

const QRegularExpression kChinese(QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]"));

// A date in another form than yyyy-mm-dd: "14 Dec 2026", "12/14/26", "2026/12/14", "2026年".
const QRegularExpression kOtherDate(QStringLiteral(
    "\\b\\d{1,2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \\d{2,4}\\b|"
    "\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \\d{1,2},? \\d{4}\\b|"
    "\\b\\d{1,2}[/.]\\d{1,2}[/.]\\d{2,4}\\b|\\b\\d{4}/\\d{1,2}/\\d{1,2}\\b|\\d{4}\\s*年"));

struct Shown {
    QString where, text;
};

// A widget that shows stored values (patient data, dictionary entries): its text is data.
bool showsData(const QWidget *w)
{
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return cls.contains(QLatin1String("::DB")) || w->objectName() == QLatin1String("cbbLanguage");
}

QString nameOf(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

// The program's own texts of every visible widget of the window: its title, labels, buttons,
// group titles, placeholders, header sections, tab texts and the items of lists that hold no data.
QList<Shown> ownTexts(QWidget *window)
{
    QList<Shown> out;
    out.append({nameOf(window) + QStringLiteral(" title"), window->windowTitle()});
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto *h = qobject_cast<QHeaderView *>(w)) {
            if (h->orientation() == Qt::Horizontal && h->model())
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i))
                        out.append({nameOf(h->parentWidget()) + QStringLiteral(" header"),
                                    h->model()->headerData(i, Qt::Horizontal).toString()});
            continue;
        }
        if (showsData(w))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            out.append({nameOf(w), l->text()});
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            out.append({nameOf(w), b->text()});
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            out.append({nameOf(w) + QStringLiteral(" placeholder"), e->placeholderText()});
        else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
            out.append({nameOf(w) + QStringLiteral(" placeholder"), p->placeholderText()});
        else if (auto *t = qobject_cast<QTextEdit *>(w))
            out.append({nameOf(w) + QStringLiteral(" placeholder"), t->placeholderText()});
        else if (auto *c = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < c->count(); ++i)
                out.append({nameOf(w) + QStringLiteral(" item"), c->itemText(i)});
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                out.append({nameOf(w) + QStringLiteral(" tab"), tabs->tabText(i)});
        } else if (auto *list = qobject_cast<QListWidget *>(w)) {
            for (int i = 0; i < list->count(); ++i)
                out.append({nameOf(w) + QStringLiteral(" item"), list->item(i)->text()});
        }
        if (auto *g = qobject_cast<QGroupBox *>(w))
            out.append({nameOf(w) + QStringLiteral(" title"), g->title()});
    }
    return out;
}

// Every text of the window that has Chinese in it, one per line.
QString chineseIn(QWidget *window)
{
    QStringList found;
    for (const Shown &s : ownTexts(window))
        if (s.text.contains(kChinese))
            found << s.where + QStringLiteral(": ") + s.text;
    return found.join(QLatin1Char('\n'));
}

// Every shown text of the window, data included, that writes a date another way.
QString otherDatesIn(QWidget *window)
{
    QStringList texts;
    for (const Shown &s : ownTexts(window))
        texts << s.text;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            texts << l->text();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            texts << e->text();
        else if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model())
            for (int r = 0; r < v->model()->rowCount(); ++r)
                for (int c = 0; c < v->model()->columnCount(); ++c)
                    texts << v->model()->index(r, c).data().toString();
    }
    QStringList found;
    for (const QString &t : std::as_const(texts))
        if (t.contains(kOtherDate))
            found << t;
    return found.join(QLatin1Char('\n'));
}

void shoot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(dir + QLatin1Char('/') + name);
}

// The English program on a database whose data a user typed in ASCII (the dictionaries and the
// seed's names are data too: the ones these windows show get ASCII values).
struct EnglishDb : ListsDb {
    std::unique_ptr<TDMPrint> print;
    QList<rpt::Report *> previewed;
    explicit EnglishDb(const QString &language = QStringLiteral("1033.lng"))
    {
        if (!ok)
            return;
        ok = db.ctrl->SwitchLanguage(language);
        db.sql->SetCaptionLanguage(LangFileLocale(db.ctrl->Language));
        db.ctrl->Logon = db.ctrl->Admin = true;
        db.ctrl->UDisName = QStringLiteral("Dr Grey");
        db.ctrl->UDuty = QStringLiteral("Physician");
        db.ctrl->WSCODE = QStringLiteral("01");
        db.ctrl->WSROOM = QStringLiteral("Room 2");
        db.ctrl->WSMODEL = QStringLiteral("XR-2200");
        db.ctrl->WSID = QStringLiteral("WS-A");
        db.ctrl->HospitalName = QStringLiteral("First City Hospital");
        db.ctrl->HospitalEName = QStringLiteral("First City Hospital");
        exec(QStringLiteral("update user_list set display_name='Administrator',duty='Administrator'"));
        exec(QStringLiteral("update dic_data set data_value='Gastroscope' where id=?"), {db.ctrl->WSTYPEID});
        exec(QStringLiteral("update sys_infor set content='First City Hospital' where sys_code in "
                            "('hospital_name','hospital_en_name')"));
        exec(QStringLiteral("update sys_infor set content='For the clinician.' where sys_code='advert'"));
        exec(QStringLiteral("update body_parts set name='Stomach ' || gen_code"));
        exec(QStringLiteral("update dic_data set data_value='Male' where data_code='1' and "
                            "type_id=(select id from dic_type where dic_sys_name='sex')"));
        print = std::make_unique<TDMPrint>(sql(), *db.ctrl);
        DMPrint = print.get();
        print->SetViewers({[this](rpt::Report &r, QWidget *) { previewed << &r; }, {}, {}});
    }
    ~EnglishDb()
    {
        if (DMPrint == print.get())
            DMPrint = nullptr;
    }
    // Study N1 of patient "Alice Brown" with a series, stored today.
    void study()
    {
        ClinicData c{sql()};
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        c.study(now, QVariant(), 0, true, 0);
        exec(QStringLiteral("update patient_infor set name='Alice Brown',birth='1980-02-03'"));
        exec(QStringLiteral("update study_infor set phys_id=?,create_u_id=?,create_date=?,study_desc='Smooth mucosa.',"
                            "study_diag='Normal.'"),
             {seed::AdminId, seed::AdminId, now});
        exec(QStringLiteral("update series_infor set parts_id=(select id from body_parts order by gen_code limit 1)"));
    }
};

} // namespace

class TestEnglish : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void cleanup() { ApplyLangLocale(LangFileLocale(QStringLiteral("2052.lng"))); }

    // The login window offers the installed languages; choosing one re-captions the window at
    // once and keeps the choice for the next start.
    void loginChoosesTheLanguage()
    {
        ContextFixture f;
        QVERIFY(f.start());
        QCOMPARE(f.ctrl->Language, QStringLiteral("2052.lng"));
        Tflogin w(*f.ctrl);
        QVERIFY(showActive(&w));
        auto *combo = child<QComboBox>(&w, "cbbLanguage");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentData().toString(), QStringLiteral("2052.lng"));
        QCOMPARE(combo->currentText(), QStringLiteral("中文"));
        QVERIFY(!chineseIn(&w).isEmpty());
        shoot(w, QStringLiteral("login_2052.png"));

        // The user picks English with the keyboard.
        combo->setFocus();
        QTest::keyClick(combo, combo->findData(QStringLiteral("1033.lng")) > 0 ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(combo->currentData().toString(), QStringLiteral("1033.lng"));
        QCOMPARE(f.ctrl->Language, QStringLiteral("1033.lng"));
        QCOMPARE(w.windowTitle(), f.ctrl->Lang.Win_logon_cap);
        QCOMPARE(child<QAbstractButton>(&w, "btnLogon")->text(), QStringLiteral("Log In"));
        QVERIFY2(chineseIn(&w).isEmpty(), qPrintable(chineseIn(&w)));
        QCOMPARE(platform::iniReadString(f.env.iniPath(), QStringLiteral("Global"), QStringLiteral("Language"), QString()),
                 QStringLiteral("1033.lng"));
        // The window made room for the longer texts.
        w.layout()->activate();
        for (const QLabel *l : w.findChildren<QLabel *>())
            QVERIFY2(l->width() >= l->fontMetrics().horizontalAdvance(l->text()), qPrintable(l->text()));
        shoot(w, QStringLiteral("login_1033.png"));

        // The empty-login message is English too.
        child<QLineEdit>(&w, "edtUName")->clear();
        click(&w, "btnLogon");
        QCOMPARE(f.dialogs.messages().last(), f.ctrl->Lang.Msg_uname_empty);
        QVERIFY(!f.dialogs.messages().last().contains(kChinese));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::newRow("en") << QStringList{QStringLiteral("lumora"), QStringLiteral("--language"), QStringLiteral("en")}
                            << "1033.lng";
        QTest::newRow("zh") << QStringList{QStringLiteral("lumora"), QStringLiteral("--language=zh")} << "2052.lng";
        QTest::newRow("file") << QStringList{QStringLiteral("lumora"), QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                             QStringLiteral("--language"), QStringLiteral("/elsewhere/1033.lng")}
                              << "1033.lng";
        QTest::newRow("id") << QStringList{QStringLiteral("lumora"), QStringLiteral("--language"), QStringLiteral("1033")}
                            << "1033.lng";
    }

    // "--language" starts the program in that language and keeps it in Lumora.ini.
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        ContextFixture f;
        // A start in the other language before.
        const QString other = file == QLatin1String("1033.lng") ? QStringLiteral("2052.lng") : QStringLiteral("1033.lng");
        QVERIFY(platform::iniWriteString(f.env.iniPath(), QStringLiteral("Global"), QStringLiteral("Language"), other));
        TDMCTRL::Options options = CommandLineOptions(args);
        options.appPath = f.env.appPath();
        options.dialogs = &f.dialogs;
        options.drives = &f.drives;
        options.showProgress = false;
        f.ctrl = std::make_unique<TDMCTRL>(options);
        DMCTRL = f.ctrl.get();
        QVERIFY(f.ctrl->DataModuleCreate());
        QCOMPARE(f.ctrl->Language, file);
        QCOMPARE(f.ctrl->Lang.Btn_logon, file == QLatin1String("1033.lng") ? QStringLiteral("Log In") : QStringLiteral("登录"));
        // Kept for the next start without the option.
        QCOMPARE(platform::iniReadString(f.env.iniPath(), QStringLiteral("Global"), QStringLiteral("Language"), QString()), file);
    }

    // A language file that is not there stops the start as a missing configured one does, and
    // is not kept.
    void commandLineMissingFile()
    {
        ContextFixture f;
        TDMCTRL::Options options = CommandLineOptions({QStringLiteral("lumora"), QStringLiteral("--language"), QStringLiteral("fr")});
        QCOMPARE(options.language, QStringLiteral("fr"));
        options.appPath = f.env.appPath();
        options.dialogs = &f.dialogs;
        options.drives = &f.drives;
        options.showProgress = false;
        f.ctrl = std::make_unique<TDMCTRL>(options);
        DMCTRL = f.ctrl.get();
        f.ctrl->DataModuleCreate();
        QVERIFY(AppTerminateRequested());
        AppResetTerminate();
        QVERIFY(f.dialogs.messages().last().startsWith(QStringLiteral("Language file is missing")));
        QCOMPARE(platform::iniReadString(f.env.iniPath(), QStringLiteral("Global"), QStringLiteral("Language"), QStringLiteral("none")),
                 QStringLiteral("none"));
    }

    // A user's way through the English program: the main window, the study window on a study and
    // the report preview show no Chinese in their own texts, and dates as yyyy-mm-dd.
    void englishRun()
    {
        EnglishDb d;
        QVERIFY(d.ok);
        d.study();

        Tfmain main(*d.db.ctrl, d.sql());
        main.setWindowState(Qt::WindowNoState);
        main.resize(1366, 698);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(d.sql().FDQryWorkReport.rowCount(), 1);
        QVERIFY2(chineseIn(&main).isEmpty(), qPrintable(chineseIn(&main)));
        QVERIFY2(otherDatesIn(&main).isEmpty(), qPrintable(otherDatesIn(&main)));
        // The launcher captions come from the function dictionary, in English.
        QCOMPARE(main.LauncherButton(QStringLiteral("btnStudy"))->text(), QStringLiteral("Study Report"));
        shoot(main, QStringLiteral("english_main.png"));

        {
            TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
            w.resize(1366, 738);
            QVERIFY(showActive(&w));
            QVERIFY(w.OpenStudyNumber(QStringLiteral("N1")));
            QTest::qWait(50);
            QVERIFY2(chineseIn(&w).isEmpty(), qPrintable(chineseIn(&w)));
            QVERIFY2(otherDatesIn(&w).isEmpty(), qPrintable(otherDatesIn(&w)));
            shoot(w, QStringLiteral("english_study.png"));
            w.reject();
        }

        // The report of the study on this workstation's first layout, previewed.
        d.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        d.print->LocateStudyFormat(
            d.scalar(QStringLiteral("select id from print_fmt where template=0 order by code limit 1")).toString());
        QVERIFY(d.print->PrepareReport(d.lists->FDQryPrintFmt, QStringLiteral("N1")));
        QStringList printed;
        for (const rpt::PreparedPage &p : d.print->frxReport.prepared().pages)
            for (const rpt::PreparedItem &i : p.items)
                printed << i.text;
        const QString report = printed.join(QLatin1Char('\n'));
        QVERIFY2(report.contains(QStringLiteral("Name: Alice Brown")), qPrintable(report));
        QVERIFY2(!report.contains(kChinese), qPrintable(report));
        platform::ScriptedDialogService dialogs;
        rpt::PreviewWindow preview(d.print->frxReport, dialogs, nullptr, ReportPreviewTexts(d.lang()));
        preview.resize(1366, 738);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY2(chineseIn(&preview).isEmpty(), qPrintable(chineseIn(&preview)));
        shoot(preview, QStringLiteral("english_preview.png"));
    }

    // The stored layout keeps its Chinese labels: only what is shown is English.
    void storedCaptionsStay()
    {
        EnglishDb d;
        QVERIFY(d.ok);
        QCOMPARE(d.scalar(QStringLiteral("select data_value from dic_data where st_value='btnStudy'")).toString(),
                 QStringLiteral("检查报告"));
        QCOMPARE(d.sql().CaptionText(QStringLiteral("检查报告")), QStringLiteral("Study Report"));
        QCOMPARE(d.sql().CaptionText(QStringLiteral("My own caption")), QStringLiteral("My own caption"));
        QCOMPARE(d.sql().ReportLabelText(QStringLiteral("姓名：[患者信息.\"姓名\"]")), QStringLiteral("Name: [患者信息.\"姓名\"]"));
        // A field alone is no label.
        QCOMPARE(d.sql().ReportLabelText(QStringLiteral("[检查信息.\"检查号\"]：")), QStringLiteral("[检查信息.\"检查号\"]："));
        // In Chinese nothing is replaced.
        d.sql().SetCaptionLanguage(LangFileLocale(QStringLiteral("2052.lng")));
        QCOMPARE(d.sql().CaptionText(QStringLiteral("检查报告")), QStringLiteral("检查报告"));
        QCOMPARE(d.sql().ReportLabelText(QStringLiteral("姓名：x")), QStringLiteral("姓名：x"));
    }

    // Dates in the Chinese program follow the same form; no English word is left in the
    // placeholder of the live view, the list of pictures or the message box buttons.
    void chineseRun()
    {
        EnglishDb d(QStringLiteral("2052.lng"));
        QVERIFY(d.ok);
        d.study();
        Tfmain main(*d.db.ctrl, d.sql());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY2(otherDatesIn(&main).isEmpty(), qPrintable(otherDatesIn(&main)));
        QCOMPARE(main.LauncherButton(QStringLiteral("btnStudy"))->text(), QStringLiteral("检查报告"));
        shoot(main, QStringLiteral("chinese_main.png"));
        QCOMPARE(MediaTypeText(d.lang(), QStringLiteral("P")), QStringLiteral("图像"));
        QCOMPARE(CompMethodText(d.lang(), QStringLiteral("Joint Photographic Experts Group")), QStringLiteral("JPEG 图像"));
        QCOMPARE(CompMethodText(d.lang(), QStringLiteral("Something else")), QStringLiteral("Something else"));
        TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
        w.resize(1366, 738);
        QVERIFY(showActive(&w));
        QVERIFY(w.OpenStudyNumber(QStringLiteral("N1")));
        QVERIFY2(otherDatesIn(&w).isEmpty(), qPrintable(otherDatesIn(&w)));
        shoot(w, QStringLiteral("chinese_study.png"));
        w.reject();
    }
};

QTEST_MAIN(TestEnglish)
#include "tst_english.moc"
