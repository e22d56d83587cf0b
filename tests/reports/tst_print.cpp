// The print module on a real encrypted database: the shipped masters, this workstation's copies,
// preparing a study's report (datasets, variables, pictures, bad studies and bad templates),
// exports of every master read back by poppler, the report-format window and the study
// window's entries.

#include "app/udmctrl.h"
#include "app/ulang.h"
#include "app/ulauncher.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/report/exports.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dbgrid.h"
#include "reports/udmprint.h"
#include "reports/ureport_design.h"
#include "reports/ureportwindows.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "support/bigpictures.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace rpt = platform::report;
using platform::data::Dataset;

namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(180000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A filled database with the print module, a study N1 with a physician, a series with coded
// values and images marked for printing.
struct PrintDb : ListsDb {
    std::unique_ptr<TDMPrint> print;
    QTemporaryDir images;
    QList<rpt::Report *> previewed;
    PrintDb()
    {
        if (!ok)
            return;
        db.ctrl->WSID = QStringLiteral("WS-A");
        db.ctrl->LocalIMG = images.path() + QLatin1Char('/');
        db.ctrl->HospitalName = QStringLiteral("St. Mary's 人民医院");
        db.ctrl->SysName = QStringLiteral("电子胃镜");
        print = std::make_unique<TDMPrint>(sql(), *db.ctrl);
        DMPrint = print.get();
        print->SetViewers({[this](rpt::Report &r, QWidget *) { previewed << &r; }, {}, {}});
    }
    ~PrintDb()
    {
        if (DMPrint == print.get())
            DMPrint = nullptr;
    }
    QString dicText(const char *sysName, QString *code)
    {
        Dataset q(&sql().FDConn);
        q.setSql(QStringLiteral("select dd.data_code,dd.data_value from dic_data dd,dic_type dt where dt.id=dd.type_id "
                                "and dt.dic_sys_name=:n order by dd.data_code limit 1"));
        q.setParam(QStringLiteral("n"), QLatin1String(sysName));
        q.open();
        *code = q.asString(QStringLiteral("data_code"));
        return q.asString(QStringLiteral("data_value"));
    }
    // A study with its physician and creator, pictures files written for the marked images.
    QString study(int pictures)
    {
        ClinicData c{sql()};
        const QString id = c.study(QStringLiteral("2024-12-13 09:30:00"), QVariant(), 0, true, pictures);
        exec(QStringLiteral("update study_infor set phys_id=?,create_u_id=?,study_desc=?,study_diag=? where id=?"),
             {seed::AdminId, seed::AdminId, QStringLiteral("胃窦黏膜光滑"), QStringLiteral("慢性浅表性胃炎"), id});
        QDir().mkpath(images.filePath(QStringLiteral("2024-12")));
        for (int i = 0; i < pictures; ++i) {
            const QString rel = QStringLiteral("2024-12\\img%1.jpg").arg(i);
            QImage img(1920, 1080, QImage::Format_RGB32);
            img.fill(QColor(40 * i, 120, 200));
            img.save(images.filePath(QStringLiteral("2024-12/img%1.jpg").arg(i)), "JPEG", 95);
            exec(QStringLiteral("update media_infor set file_path=?,print_selected=1 where id=?"),
                 {rel, QStringLiteral("M%1_%2").arg(c.n).arg(i)});
        }
        return id;
    }
    // Study N1 with two marked pictures, laid out by this workstation's two-picture copy.
    bool twoPictureStudy()
    {
        study(2);
        sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        const QString two = scalar(QStringLiteral("select id from print_fmt where template=0 and code='03'")).toString();
        return !two.isEmpty() && exec(QStringLiteral("update study_infor set pt_ft_id=?"), {two});
    }
    QVariant cell(const char *dataset, const char *field)
    {
        const rpt::DataTable *t = print->frxReport.data().dataset(QString::fromUtf8(dataset));
        if (!t || t->rows.isEmpty())
            return QStringLiteral("<no row>");
        return t->rows.first().value(t->fieldIndex(QString::fromUtf8(field)));
    }
};

QString tool(const char *name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void mastersShipWithTheDatabase()
    {
        PrintDb t;
        QVERIFY(t.ok);
        Dataset q(&t.sql().FDConn);
        q.setSql(QStringLiteral("select * from print_fmt where template=1 order by code"));
        QVERIFY(q.open());
        QCOMPARE(q.rowCount(), 4);
        QList<int> amounts;
        for (bool more = q.first(); more; more = q.next()) {
            QString error;
            const auto tmpl = rpt::ReportTemplate::fromJson(q.asBytes(QStringLiteral("format")), &error);
            QVERIFY2(tmpl, qPrintable(error));
            int pictures = 0;
            for (const auto &band : tmpl->pages.first().bands)
                for (const auto &o : band.objects)
                    pictures += o.kind == rpt::ReportObject::Kind::Picture;
            QCOMPARE(pictures, q.asInt(QStringLiteral("pic_amt")));
            amounts << pictures;
            QImage picture;
            QVERIFY(picture.loadFromData(q.asBytes(QStringLiteral("picture"))));
            QVERIFY(picture.height() > picture.width()); // an A4 portrait page
        }
        QCOMPARE(amounts, (QList<int>{0, 1, 2, 4}));
    }

    void copiesAreMadeOncePerWorkstation()
    {
        PrintDb t;
        QVERIFY(t.ok);
        QVERIFY(!t.sql().LoadRptPrintFmtList(QStringLiteral("WS-A")));
        QCOMPARE(t.sql().GenRptPrintFmtList(QStringLiteral("WS-A")), 4);
        QCOMPARE(t.sql().GenRptPrintFmtList(QStringLiteral("WS-A")), 0);
        QVERIFY(t.sql().LoadRptPrintFmtList(QStringLiteral("WS-A")));
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from print_fmt where template=0 and machine_id='WS-A' "
                                         "and temp_id in (select id from print_fmt where template=1)"))
                     .toInt(),
                 4);
        // The first copy is the workstation's default: a new study starts with a layout.
        QCOMPARE(t.scalar(QStringLiteral("select group_concat(code) from print_fmt where template=0 and machine_id='WS-A' "
                                         "and is_default=1")).toString(),
                 QStringLiteral("01"));
        QCOMPARE(t.scalar(QStringLiteral("select group_concat(code) from print_fmt where template=0 and "
                                         "machine_id='WS-A' and format=(select format from print_fmt m where "
                                         "m.id=print_fmt.temp_id)")).toString(),
                 QStringLiteral("01,02,03,04"));
        // The study window's list loading makes another workstation's copies, once.
        t.lists->LoadStudyReportCbb(QStringLiteral("WS-B"));
        QCOMPARE(t.lists->FDQryPrintFmt.rowCount(), 4);
        QCOMPARE(t.lists->CbbDefaultItem.PrintFmt,
                 t.scalar(QStringLiteral("select id from print_fmt where template=0 and machine_id='WS-B' and code='01'")).toString());
        t.lists->LoadStudyReportCbb(QStringLiteral("WS-B"));
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from print_fmt where template=0")).toInt(), 8);
    }

    void preparingFillsDatasetsAndVariables()
    {
        PrintDb t;
        QVERIFY(t.ok);
        const QString id = t.study(5);
        QString lateralityCode, posCode, aotCode;
        const QString laterality = t.dicText("laterality", &lateralityCode);
        const QString position = t.dicText("patient_pos", &posCode);
        const QString orientation = t.dicText("anato_orien_type", &aotCode);
        QVERIFY(!position.isEmpty() && !orientation.isEmpty() && position != orientation);
        t.exec(QStringLiteral("update series_infor set laterality=?,patient_pos=?,anato_orien_type=? where study_id=?"),
               {lateralityCode, posCode, aotCode, id});
        t.exec(QStringLiteral("insert into patient_status (id,patient_id,allergies,create_date) values "
                              "('PS1','P1','青霉素','2024-01-01 00:00:00'),('PS2','P1','无','2024-06-01 00:00:00')"));
        QVERIFY(t.print->StudyPreview(QStringLiteral("N1")));
        QCOMPARE(t.previewed.size(), 1);
        QCOMPARE(t.cell("检查信息", "检查号").toString(), QStringLiteral("N1"));
        QCOMPARE(t.cell("检查信息", "检查提示").toString(), QStringLiteral("慢性浅表性胃炎"));
        QCOMPARE(t.cell("患者信息", "姓名").toString(), QStringLiteral("患者'1"));
        QCOMPARE(t.cell("患者病史", "过敏史").toString(), QStringLiteral("无")); // the newest record
        QCOMPARE(t.cell("就诊信息", "年龄").toInt(), 40);
        QCOMPARE(t.cell("序列信息", "部位偏侧").toString(), laterality);
        QCOMPARE(t.cell("序列信息", "患者朝向").toString(), position);
        QCOMPARE(t.cell("序列信息", "解剖定位类型").toString(), orientation);
        // A quote in the hospital name arrives unchanged; five marked images give four variables.
        const rpt::ReportData &d = t.print->frxReport.data();
        rpt::EvalContext ctx{&d, {}, 1, QStringLiteral("1")};
        QCOMPARE(rpt::expandText(QStringLiteral("[HName]|[RptName]"), ctx),
                 QStringLiteral("St. Mary's 人民医院|电子胃镜") + t.lang().Lbl_report);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(rpt::evaluate(QStringLiteral("ImgPath%1").arg(i), ctx),
                     std::optional<QString>(QDir(t.images.path()).filePath(QStringLiteral("2024-12/img%1.jpg").arg(i))));
        QVERIFY(!d.variable(QStringLiteral("ImgPath4")));
        QVERIFY(t.db.log().contains(QStringLiteral("Preview report, study_num=N1")));
        // The template is the study's copy: the first one when it names none.
        QCOMPARE(t.print->frxReport.fileName(), QStringLiteral("文字报告"));
    }

    void badStudiesOpenNothing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("number");
        QTest::newRow("no such study") << QString() << "N404";
        QTest::newRow("physician deleted") << "update study_infor set phys_id='GONE'" << "N1";
        QTest::newRow("creator deleted") << "update study_infor set create_u_id='GONE'" << "N1";
    }

    void badStudiesOpenNothing()
    {
        QFETCH(QString, sql);
        QFETCH(QString, number);
        PrintDb t;
        QVERIFY(t.ok);
        t.study(0);
        if (!sql.isEmpty())
            QVERIFY(t.exec(sql));
        QVERIFY(!t.print->StudyPreview(number));
        QVERIFY(!t.print->StudyPrint(number));
        QVERIFY(!t.print->StudyDesign(number));
        QVERIFY(t.print->StudySaveAsPdf(number, t.images.path()).isEmpty());
        QVERIFY(t.previewed.isEmpty());
        const QString log = t.db.log();
        QVERIFY(log.contains(QStringLiteral("Preview failed, data not prepared, study_num=") + number));
        QVERIFY(log.contains(QStringLiteral("Report designer failed, data not prepared, study_num=") + number));
        QVERIFY(!log.contains(QStringLiteral("Preview report, study_num=")));
    }

    // A copy whose stored format is damaged makes no report at all: preview, print and PDF stop
    // with a message naming the format, and nothing of the format used before is reused.
    void damagedFormatMakesNoReport()
    {
        PrintDb t;
        QVERIFY(t.ok);
        t.study(1);
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        // The one-picture copy first, so that the engine holds its template.
        const QString one = t.scalar(QStringLiteral("select id from print_fmt where template=0 and code='02'")).toString();
        t.print->LocateStudyFormat(one);
        QVERIFY(t.print->StudyPreview(QStringLiteral("N1")));
        const QByteArray good = t.scalar(QStringLiteral("select format from print_fmt where id=?"), {one}).toByteArray();
        QByteArray noise(300, 0);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 73 + 19) % 256);
        const auto replaced = [&](const char *pattern, const char *with) {
            return QString::fromUtf8(good).replace(QRegularExpression(QLatin1String(pattern)), QLatin1String(with)).toUtf8();
        };
        const QList<QPair<const char *, QByteArray>> variants{
            {"empty", QByteArray()},
            {"cut short", good.left(good.size() / 2)},
            {"random bytes", noise},
            {"negative height", replaced("\"height\":\\s*[0-9.]+", "\"height\": -5")},
            {"font size 0", replaced("\"size\":\\s*[0-9.]+", "\"size\": 0")},
        };
        QTemporaryDir folder;
        for (const auto &[name, format] : variants) {
            QVERIFY2(format != good, name);
            QVERIFY(t.exec(QStringLiteral("update print_fmt set format=? where id=?"), {format, one}));
            t.lists->FDQryPrintFmt.close();
            t.print->LocateStudyFormat(one);
            const int previewed = int(t.previewed.size());
            QVERIFY2(!t.print->StudyPreview(QStringLiteral("N1")), name);
            QCOMPARE(t.previewed.size(), previewed);
            QVERIFY2(t.print->PrepareError.startsWith(t.lang().Msg_rpt_format_unreadable.left(5)) &&
                         t.print->PrepareError.contains(QStringLiteral("单图报告")),
                     qPrintable(t.print->PrepareError));
            QVERIFY(t.print->frxReport.reportTemplate().pages.isEmpty() ||
                    t.print->frxReport.saveTemplate() != good); // nothing of the earlier layout
            QVERIFY(!t.print->StudyPrint(QStringLiteral("N1")));
            QVERIFY(t.print->StudySaveAsPdf(QStringLiteral("N1"), folder.path()).isEmpty());
            QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        }
        QVERIFY(t.db.log().contains(QStringLiteral("Report format not readable, 单图报告: the template is not readable JSON")));

        // The study window's Preview says it.
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterReportWindows();
        QVERIFY(t.exec(QStringLiteral("update study_infor set pt_ft_id=?"), {one}));
        TfrmStudyReport w(*t.db.ctrl, t.sql(), *t.lists);
        w.show();
        const int calls = int(t.db.dialogs.calls.size());
        click(&w, "btnPreview");
        QCOMPARE(t.db.dialogs.calls.size(), calls + 1);
        QVERIFY(t.db.dialogs.calls.last().text.contains(QStringLiteral("单图报告")));
        StudyReportPlugins() = TStudyReportPlugins();
    }

    void everyMasterExportsAndReads()
    {
        const QString pdftotext = tool("pdftotext"), pdfimages = tool("pdfimages"), soffice = tool("soffice");
        if (pdftotext.isEmpty() || pdfimages.isEmpty() || soffice.isEmpty())
            QSKIP("poppler-utils or LibreOffice missing (scripts/setup.sh installs them)");
        PrintDb t;
        QVERIFY(t.ok);
        t.study(4);
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        QTemporaryDir out;
        QStringList officeFiles;
        const int pictures[] = {0, 1, 2, 4};
        for (int m = 0; m < 4; ++m) {
            const QString copy = t.scalar(QStringLiteral("select id from print_fmt where template=0 and code=?"),
                                          {QStringLiteral("0%1").arg(m + 1)}).toString();
            t.print->LocateStudyFormat(copy);
            const QString pdf = t.print->StudySaveAsPdf(QStringLiteral("N1"), out.path());
            QVERIFY2(!pdf.isEmpty(), qPrintable(t.print->PrepareError));
            const QString txt = run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
            QVERIFY2(txt.contains(QStringLiteral("患者'1")) && txt.contains(QStringLiteral("慢性浅表性胃炎")) &&
                         txt.contains(QStringLiteral("St. Mary's 人民医院")),
                     qPrintable(txt));
            // Every picture, stored at 300 dpi of its printed size (the 1080p frames are finer).
            const QString list = run(pdfimages, {QStringLiteral("-list"), pdf});
            int stored = 0;
            for (const QString &line : list.split(QLatin1Char('\n'))) {
                const QStringList c = line.simplified().split(QLatin1Char(' '));
                if (c.size() < 14 || c[2] != QLatin1String("image"))
                    continue;
                ++stored;
                QVERIFY2(c[3].toInt() < 1920 && qAbs(c[12].toInt() - 300) <= 1, qPrintable(line));
            }
            QCOMPARE(stored, pictures[m]);
            const rpt::PreparedReport &rep = t.print->frxReport.prepared();
            for (auto format : {rpt::ExportFormat::Html, rpt::ExportFormat::Rtf, rpt::ExportFormat::Xlsx,
                                rpt::ExportFormat::Png}) {
                const QString path = out.filePath(QStringLiteral("m%1.").arg(m + 1) + rpt::exportSuffix(format));
                const rpt::ExportResult e = rpt::exportReport(rep, format, path);
                QVERIFY2(e.ok, qPrintable(e.error));
                if (format == rpt::ExportFormat::Html || format == rpt::ExportFormat::Rtf)
                    officeFiles << path;
                if (format == rpt::ExportFormat::Png && qEnvironmentVariableIsSet("LUMORA_SHOTS"))
                    QFile::copy(path, qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/master%1_page.png").arg(m + 1));
            }
            // The same report with the program in English, for a look by eye.
            if (qEnvironmentVariableIsSet("LUMORA_SHOTS")) {
                TLang english;
                QVERIFY(english.LoadLang(TestEnv::sourceDir() + QStringLiteral("/resources/lang/1033.lng")));
                std::swap(english, t.db.ctrl->Lang);
                t.db.ctrl->HospitalName = QStringLiteral("St. Mary's Hospital");
                QVERIFY(t.print->PrepareReport(t.lists->FDQryPrintFmt, QStringLiteral("N1")));
                rpt::exportReport(t.print->frxReport.prepared(), rpt::ExportFormat::Png,
                                  qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/master%1_page_en.png").arg(m + 1));
                std::swap(english, t.db.ctrl->Lang);
                t.db.ctrl->HospitalName = QStringLiteral("St. Mary's 人民医院");
            }
        }
        // LibreOffice opens every HTML and RTF export; poppler reads back what it printed.
        QProcess office;
        office.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + out.filePath(QStringLiteral("lo")),
                                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                          QStringLiteral("--outdir"), out.filePath(QStringLiteral("office"))} + officeFiles);
        QVERIFY(office.waitForFinished(300000));
        for (const QString &f : officeFiles) {
            const QString pdf = out.filePath(QStringLiteral("office/") + QFileInfo(f).completeBaseName() + QStringLiteral(".pdf"));
            const QString txt = run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
            QVERIFY2(txt.contains(QStringLiteral("患者'1")) && txt.contains(QStringLiteral("慢性浅表性胃炎")),
                     qPrintable(f + QStringLiteral(": ") + txt));
        }
    }

    void reportFormatWindow()
    {
        PrintDb t;
        QVERIFY(t.ok);
        TfrmReportDesign w(*t.db.ctrl, t.sql(), *t.print);
        w.resize(1366, 768);
        w.show();
        // Opening made this workstation's copies, and shows the first one's picture.
        QCOMPARE(t.sql().FDQryRptFmt.rowCount(), 4);
        QVERIFY(!w.findChild<QLabel *>(QStringLiteral("imgPrintFmt"))->pixmap().isNull());
        auto *def = w.findChild<QPushButton *>(QStringLiteral("btnDefault"));
        QVERIFY(def->isEnabled());
        t.sql().FDQryRptFmt.moveTo(2);
        t.db.dialogs.confirmAnswers << false << true;
        def->click(); // No: the first copy stays the default
        QCOMPARE(t.scalar(QStringLiteral("select group_concat(code) from print_fmt where is_default=1")).toString(),
                 QStringLiteral("01"));
        def->click();
        QCOMPARE(t.db.dialogs.calls.last().text, QString(t.lang().Msg_setdefault_confirm).replace(QStringLiteral("%s"), QStringLiteral("双图报告")));
        QCOMPARE(t.scalar(QStringLiteral("select group_concat(name) from print_fmt where is_default=1")).toString(),
                 QStringLiteral("双图报告"));
        if (qEnvironmentVariableIsSet("LUMORA_SHOTS"))
            w.grab().save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/report_format_window.png"));
        // Design with a number that does not exist opens nothing.
        w.findChild<QLineEdit *>(QStringLiteral("edtStudyNum"))->setText(QStringLiteral("N404"));
        w.findChild<QPushButton *>(QStringLiteral("btnDesign"))->click();
        QVERIFY(t.db.log().contains(QStringLiteral("Open report designer, study_num=N404")));
        QVERIFY(t.db.log().contains(QStringLiteral("Report designer failed, data not prepared, study_num=N404")));
        // ... and says so.
        QCOMPARE(t.db.dialogs.messages().last(), FormatOr(t.lang().Msg_rpt_study_not_found, {QStringLiteral("N404")}));
    }

    void previewCaptionsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("zoomIn");
        QTest::addColumn<QString>("firstPage");
        QTest::newRow("Chinese") << "2052.lng" << "放大" << "第 1 页";
        QTest::newRow("English") << "1033.lng" << "Zoom In" << "Page 1";
    }

    // Every caption of the preview comes from the language file; none is left in the engine's
    // own English.
    void previewCaptionsFollowTheLanguage()
    {
        QFETCH(QString, file);
        QFETCH(QString, zoomIn);
        QFETCH(QString, firstPage);
        TLang lang;
        QVERIFY(lang.LoadLang(TestEnv::sourceDir() + QStringLiteral("/resources/lang/") + file));
        QSet<QString> texts;
        for (const TLangEntry &e : TLang::Entries())
            texts << lang.byName(QString::fromLatin1(e.field));
        // The shown study's report on the four-picture master.
        PrintDb t;
        QVERIFY(t.ok);
        t.study(4);
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        t.print->LocateStudyFormat(
            t.scalar(QStringLiteral("select id from print_fmt where template=0 and code='04'")).toString());
        t.db.ctrl->Lang = lang; // the report's name takes the language's word for report
        QVERIFY(t.print->PrepareReport(t.lists->FDQryPrintFmt, QStringLiteral("N1")));
        rpt::Report &r = t.print->frxReport;
        platform::ScriptedDialogService dialogs;
        rpt::PreviewWindow w(r, dialogs, nullptr, ReportPreviewTexts(lang));
        QCOMPARE(w.findChild<QAction *>(QStringLiteral("actZoomIn"))->text(), zoomIn);
        QCOMPARE(w.findChild<QListWidget *>(QStringLiteral("lstOutline"))->item(0)->text(), firstPage);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblPages"))->text(), QString(lang.Lbl_ofpages).replace(QStringLiteral("%s"), QString::number(w.pageCount())));
        QStringList captions;
        for (QAction *a : w.findChildren<QAction *>())
            if (!a->objectName().startsWith(QStringLiteral("actExport")) && !a->text().isEmpty()) // format names
                captions << a->text();
        for (QToolButton *b : w.findChildren<QToolButton *>())
            if (!b->text().isEmpty())
                captions << b->text();
        auto *zoom = w.findChild<QComboBox *>(QStringLiteral("cbbZoom"));
        for (int i = 0; i < zoom->count(); ++i)
            if (!zoom->itemText(i).endsWith(QLatin1Char('%')))
                captions << zoom->itemText(i);
        captions << w.findChild<QLineEdit *>(QStringLiteral("edtFind"))->placeholderText();
        QVERIFY(captions.size() > 15);
        for (const QString &c : std::as_const(captions))
            QVERIFY2(texts.contains(c), qPrintable(c + QStringLiteral(" is not from ") + file));
        // A message too.
        w.findChild<QLineEdit *>(QStringLiteral("edtFind"))->setText(QStringLiteral("幽门螺杆菌"));
        w.findChild<QAction *>(QStringLiteral("actFind"))->trigger();
        QCOMPARE(dialogs.messages().last(),
                 QString(lang.Msg_txt_not_found).replace(QStringLiteral("%s"), QStringLiteral("幽门螺杆菌")));
        if (qEnvironmentVariableIsSet("LUMORA_SHOTS")) {
            w.show();
            for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
                w.resize(size);
                w.fitPageWidth();
                w.grab().save(qEnvironmentVariable("LUMORA_SHOTS") +
                              QStringLiteral("/preview_%1_%2.png").arg(file.left(4)).arg(size.width()));
            }
        }
    }

    // The study window's Preview opens the real preview on the shown study with the layout the
    // window shows for it.
    void studyWindowPreviewsTheShownStudy()
    {
        PrintDb t;
        QVERIFY(t.ok);
        QVERIFY(t.twoPictureStudy());
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterReportWindows();
        QVERIFY(LauncherWindow(QStringLiteral("btnRepDesign")));
        TfrmStudyReport w(*t.db.ctrl, t.sql(), *t.lists);
        w.show();
        QCOMPARE(t.sql().FDQryStudy.asString(QStringLiteral("study_num")), QStringLiteral("N1"));
        QString title;
        int pictures = 0;
        onNextModal([&](QWidget *modal) {
            auto *preview = qobject_cast<rpt::PreviewWindow *>(modal);
            if (!preview)
                return;
            title = preview->windowTitle();
            for (const auto &it : t.print->frxReport.prepared().pages.first().items)
                pictures += it.kind == rpt::PreparedItem::Kind::Picture && !it.image.isNull();
            if (qEnvironmentVariableIsSet("LUMORA_SHOTS")) {
                preview->resize(1366, 768);
                preview->fitPageWidth();
                preview->grab().save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/preview_study.png"));
            }
            preview->reject();
        });
        click(&w, "btnPreview");
        QCOMPARE(title, QStringLiteral("双图报告"));
        QCOMPARE(pictures, 2);
        QVERIFY(t.db.log().contains(QStringLiteral("Preview report, study_num=N1")));

        // Save as PDF under Print: the folder is asked for once, then remembered.
        QTemporaryDir folder;
        t.db.dialogs.fileAnswers << folder.path();
        auto *savePdf = w.findChild<QAction *>(QStringLiteral("actSavePdf"));
        QVERIFY(savePdf);
        savePdf->trigger();
        const QString pdf = folder.filePath(QStringLiteral("N1_双图报告.pdf"));
        QVERIFY(QFileInfo(pdf).size() > 0);
        QVERIFY(QFile::remove(pdf));
        const int asked = int(t.db.dialogs.calls.size());
        savePdf->trigger();
        QVERIFY(QFileInfo::exists(pdf));
        QCOMPARE(t.db.dialogs.calls.size(), asked + 1); // the message saying where, no folder choice
        QCOMPARE(t.db.dialogs.calls.last().text, QDir::toNativeSeparators(pdf));
        StudyReportPlugins() = TStudyReportPlugins();
    }

    // A marked picture whose file is gone or is not a picture: the preview names both before
    // anything is printed, printing straight away tells it first, and the frames print the
    // missing-picture text (read back from the PDF).
    void missingPicturesAreTold()
    {
        PrintDb t;
        QVERIFY(t.ok);
        QVERIFY(t.twoPictureStudy());
        const QString gone = t.images.filePath(QStringLiteral("2024-12/img0.jpg"));
        const QString broken = t.images.filePath(QStringLiteral("2024-12/img1.jpg"));
        QVERIFY(QFile::remove(gone));
        {
            QFile f(broken);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("not a picture");
        }
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterReportWindows();
        TfrmStudyReport w(*t.db.ctrl, t.sql(), *t.lists);
        w.show();
        const QString missingText = t.lang().Lbl_imagemissing;
        QVERIFY(!missingText.isEmpty());
        QString shown;
        bool visible = false;
        QStringList frames;
        onNextModal([&](QWidget *modal) {
            auto *preview = qobject_cast<rpt::PreviewWindow *>(modal);
            if (!preview)
                return;
            auto *label = preview->findChild<QLabel *>(QStringLiteral("lblMissingPictures"));
            visible = label && label->isVisibleTo(preview);
            shown = label ? label->text() : QString();
            for (const auto &it : t.print->frxReport.prepared().pages.first().items)
                if (it.kind == rpt::PreparedItem::Kind::Picture)
                    frames << it.text;
            if (qEnvironmentVariableIsSet("LUMORA_SHOTS")) {
                preview->resize(1366, 768);
                preview->fitPageWidth();
                preview->grab().save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/preview_missing.png"));
            }
            preview->reject();
        });
        click(&w, "btnPreview");
        QVERIFY(visible);
        // Each with its reason.
        QVERIFY2(shown.contains(QDir::toNativeSeparators(gone) + QStringLiteral(" (the file does not exist)")) &&
                     shown.contains(QDir::toNativeSeparators(broken) + QStringLiteral(" (Not a picture that can be read")),
                 qPrintable(shown));
        QCOMPARE(frames, QStringList({missingText, missingText}));

        // Printed without a preview: told before the print dialog, which is cancelled here.
        const int before = int(t.db.dialogs.calls.size());
        bool printAsked = false;
        onNextModal([&](QWidget *modal) {
            printAsked = true;
            static_cast<QDialog *>(modal)->reject();
        });
        QVERIFY(t.print->StudyPrint(QStringLiteral("N1"), &w));
        QVERIFY(printAsked);
        QVERIFY(t.db.dialogs.calls.size() > before);
        const auto &told = t.db.dialogs.calls.at(before);
        QCOMPARE(told.kind, QStringLiteral("message"));
        QVERIFY2(told.text.contains(QDir::toNativeSeparators(gone)), qPrintable(told.text));

        // A report with every picture readable tells nothing.
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(gone, "JPEG") && img.save(broken, "JPEG"));
        visible = true;
        onNextModal([&](QWidget *modal) {
            if (auto *preview = qobject_cast<rpt::PreviewWindow *>(modal)) {
                visible = preview->findChild<QLabel *>(QStringLiteral("lblMissingPictures"))->isVisibleTo(preview);
                preview->reject();
            }
        });
        QVERIFY(t.print->StudyPreview(QStringLiteral("N1"), &w));
        QVERIFY(!visible);
        QVERIFY(t.print->frxReport.missingPictures().isEmpty());

        // The PDF says it in the frames, and saving it says which pictures were left out and why:
        // one gone, one too large to read.
        QVERIFY(QFile::remove(gone));
        {
            QFile f(broken);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(testpictures::blackPng(40000, 40000));
        }
        const QString pdftotext = tool("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("poppler-utils missing (scripts/setup.sh installs them)");
        QTemporaryDir folder;
        t.db.dialogs.fileAnswers << folder.path();
        w.findChild<QAction *>(QStringLiteral("actSavePdf"))->trigger();
        const QString pdf = folder.filePath(QStringLiteral("N1_双图报告.pdf"));
        QVERIFY(QFileInfo::exists(pdf));
        const auto &saved = t.db.dialogs.calls.last();
        QCOMPARE(saved.caption, t.lang().Win_msgbox_cap_warning);
        QVERIFY2(saved.text.startsWith(QDir::toNativeSeparators(pdf) + QLatin1Char('\n')) &&
                     saved.text.contains(QDir::toNativeSeparators(gone) + QStringLiteral(" (the file does not exist)")) &&
                     saved.text.contains(QDir::toNativeSeparators(broken) +
                                         QStringLiteral(" (The picture is 40000 x 40000 pixels (1600 megapixels): pictures "
                                                        "over 100 megapixels are not read)")),
                 qPrintable(saved.text));
        QVERIFY(t.db.log().contains(QStringLiteral("Pictures left out of the PDF, study_num=N1")));
        const QString text = run(pdftotext, {pdf, QStringLiteral("-")});
        QCOMPARE(text.count(missingText), 2);
        StudyReportPlugins() = TStudyReportPlugins();
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
