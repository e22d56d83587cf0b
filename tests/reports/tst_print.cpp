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
#include <QPlainTextEdit>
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

// Starts the program, waits up to three minutes (180000 ms) for it to end and returns what it
// wrote to standard output, decoded as UTF-8; the exit code and standard error are not looked at,
// so a tool that fails shows up as missing text in the caller's checks.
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
    // Does nothing more when the base fixture failed to set up, so each test checks ok before
    // touching print. Otherwise it fixes this workstation's identity and picture root, then builds
    // the print module on the fixture's connection and controller.
    PrintDb()
    {
        if (!ok)
            return;
        db.ctrl->WSID = QStringLiteral("WS-A");
        // The trailing slash matters: pictures are stored relative to this root, so a stored path
        // is appended to it.
        db.ctrl->LocalIMG = images.path() + QLatin1Char('/');
        // The hospital name carries an apostrophe and Chinese text, so a quote or non-Latin
        // character lost on the way into the report shows up in the datasets and in the PDF text.
        db.ctrl->HospitalName = QStringLiteral("St. Mary's 人民医院");
        db.ctrl->SysName = QStringLiteral("电子胃镜");
        print = std::make_unique<TDMPrint>(sql(), *db.ctrl);
        // The module is also published through the DMPrint pointer; the destructor clears it
        // again.
        DMPrint = print.get();
        // The first viewer only records the prepared report instead of opening a window, so
        // StudyPreview can run headless and a test can count how often a preview was reached.
        print->SetViewers({[this](rpt::Report &r, QWidget *) { previewed << &r; }, {}, {}});
    }
    ~PrintDb()
    {
        // Cleared only while it still points at this fixture's module, so a pointer installed by
        // someone else is left alone.
        if (DMPrint == print.get())
            DMPrint = nullptr;
    }
    // Returns the value text of the dictionary entry with the lowest code among those of the given
    // dictionary type, and writes that entry's code through the pointer, which must not be null. A
    // test stores the code on a record and expects the report to show the text.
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
        // The ClinicData helper inserts the study; its n is reused below to build the marked media
        // ids, so picture i of this study has the id "M<n>_<i>".
        ClinicData c{sql()};
        const QString id = c.study(QStringLiteral("2024-12-13 09:30:00"), QVariant(), 0, true, pictures);
        // The physician and creator both point at the seeded admin, because preparing a report
        // needs both; the description and diagnosis are the texts the tests later look for.
        exec(QStringLiteral("update study_infor set phys_id=?,create_u_id=?,study_desc=?,study_diag=? where id=?"),
             {seed::AdminId, seed::AdminId, QStringLiteral("胃窦黏膜光滑"), QStringLiteral("慢性浅表性胃炎"), id});
        QDir().mkpath(images.filePath(QStringLiteral("2024-12")));
        for (int i = 0; i < pictures; ++i) {
            // The stored path uses a backslash while the file is written with a forward slash;
            // tests expect the prepared report to resolve it to the file under the picture root.
            const QString rel = QStringLiteral("2024-12\\img%1.jpg").arg(i);
            // Each picture is a full 1080p frame in one flat colour whose red channel is 40 times
            // its index, so picture 2 is (80, 120, 200) and a rendered page shows which picture
            // sits in which frame.
            QImage img(1920, 1080, QImage::Format_RGB32);
            img.fill(QColor(40 * i, 120, 200));
            img.save(images.filePath(QStringLiteral("2024-12/img%1.jpg").arg(i)), "JPEG", 95);
            // Marking a media row for printing and giving it the relative path is what makes the
            // picture count as a report picture.
            exec(QStringLiteral("update media_infor set file_path=?,print_selected=1 where id=?"),
                 {rel, QStringLiteral("M%1_%2").arg(c.n).arg(i)});
        }
        return id;
    }
    // Study N1 with two marked pictures, laid out by this workstation's two-picture copy.
    bool twoPictureStudy()
    {
        // Copies are made after the study exists; code 03 is the two-picture master, because the
        // masters in code order hold 0, 1, 2 and 4 pictures.
        study(2);
        sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        const QString two = scalar(QStringLiteral("select id from print_fmt where template=0 and code='03'")).toString();
        // Returns false when no such copy exists or the update fails. The update has no where
        // clause, so every study is pointed at this copy.
        return !two.isEmpty() && exec(QStringLiteral("update study_infor set pt_ft_id=?"), {two});
    }
    // Saves study number's report as PDF at path, as if the user chose it.
    QString savePdf(const QString &number, const QString &path)
    {
        // The callback replaces the save dialog: whatever name is proposed, the given path is
        // used. Failure is read from an empty result.
        return print->StudySaveAsPdf(number, [path](const QString &) { return path; });
    }
    // Reads one field of the first row of a dataset from the last prepared report. A missing or
    // empty dataset gives the text "<no row>", so a failing comparison shows why instead of an
    // empty value.
    QVariant cell(const char *dataset, const char *field)
    {
        const rpt::DataTable *t = print->frxReport.data().dataset(QString::fromUtf8(dataset));
        if (!t || t->rows.isEmpty())
            return QStringLiteral("<no row>");
        return t->rows.first().value(t->fieldIndex(QString::fromUtf8(field)));
    }
};

// Full path of a program found on the search path, or empty when it is not installed; tests that
// need it skip on empty.
QString tool(const char *name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // The masters are the print_fmt rows with template=1. Each stored format must parse as a
    // report template, and its picture objects on the first page must equal the stored pic_amt.
    // The picture column is a preview image of the layout.
    void mastersShipWithTheDatabase()
    {
        PrintDb t;
        QVERIFY(t.ok);
        Dataset q(&t.sql().FDConn);
        q.setSql(QStringLiteral("select * from print_fmt where template=1 order by code"));
        QVERIFY(q.open());
        // Exactly four masters ship.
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
            // Taller than wide, as a portrait page is.
            QVERIFY(picture.height() > picture.width()); // an A4 portrait page
        }
        // In code order the masters hold 0, 1, 2 and 4 pictures; the other tests pick a copy by
        // code on this basis.
        QCOMPARE(amounts, (QList<int>{0, 1, 2, 4}));
    }

    // A workstation's copies are print_fmt rows with template=0, its machine_id, and temp_id
    // pointing at the master they were made from.
    void copiesAreMadeOncePerWorkstation()
    {
        PrintDb t;
        QVERIFY(t.ok);
        // Before any copies exist, loading the list for the workstation reports that nothing is
        // there.
        QVERIFY(!t.sql().LoadRptPrintFmtList(QStringLiteral("WS-A")));
        // Generating returns how many copies it made: four the first time, none the second, so
        // calling it again never duplicates a workstation's copies.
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
        // Each copy starts with its master's format byte for byte, shown here by all four codes
        // being listed.
        QCOMPARE(t.scalar(QStringLiteral("select group_concat(code) from print_fmt where template=0 and "
                                         "machine_id='WS-A' and format=(select format from print_fmt m where "
                                         "m.id=print_fmt.temp_id)")).toString(),
                 QStringLiteral("01,02,03,04"));
        // The study window's list loading makes another workstation's copies, once.
        t.lists->LoadStudyReportCbb(QStringLiteral("WS-B"));
        // Loading the study window's list for an unseen workstation made its four copies and
        // selects its code 01 copy as the default.
        QCOMPARE(t.lists->FDQryPrintFmt.rowCount(), 4);
        QCOMPARE(t.lists->CbbDefaultItem.PrintFmt,
                 t.scalar(QStringLiteral("select id from print_fmt where template=0 and machine_id='WS-B' and code='01'")).toString());
        t.lists->LoadStudyReportCbb(QStringLiteral("WS-B"));
        // Four copies for each of the two workstations: the second load for WS-B added none.
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from print_fmt where template=0")).toInt(), 8);
    }

    void preparingFillsDatasetsAndVariables()
    {
        PrintDb t;
        QVERIFY(t.ok);
        // Five marked pictures, one more than the report has picture variables for.
        const QString id = t.study(5);
        QString lateralityCode, posCode, aotCode;
        const QString laterality = t.dicText("laterality", &lateralityCode);
        const QString position = t.dicText("patient_pos", &posCode);
        const QString orientation = t.dicText("anato_orien_type", &aotCode);
        // The position and orientation texts must differ, or a report showing one in place of the
        // other would still pass.
        QVERIFY(!position.isEmpty() && !orientation.isEmpty() && position != orientation);
        t.exec(QStringLiteral("update series_infor set laterality=?,patient_pos=?,anato_orien_type=? where study_id=?"),
               {lateralityCode, posCode, aotCode, id});
        // Two history records for the same patient; the report must take the later one.
        t.exec(QStringLiteral("insert into patient_status (id,patient_id,allergies,create_date) values "
                              "('PS1','P1','青霉素','2024-01-01 00:00:00'),('PS2','P1','无','2024-06-01 00:00:00')"));
        // The preview reaches the recording viewer exactly once.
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
        // RptName is the system name followed by the language's word for report, and the hospital
        // name keeps its apostrophe.
        QCOMPARE(rpt::expandText(QStringLiteral("[HName]|[RptName]"), ctx),
                 QStringLiteral("St. Mary's 人民医院|电子胃镜") + t.lang().Lbl_report);
        // Only ImgPath0 to ImgPath3 are set although five pictures are marked, each resolved to
        // the real file under the picture root with forward slashes.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(rpt::evaluate(QStringLiteral("ImgPath%1").arg(i), ctx),
                     std::optional<QString>(QDir(t.images.path()).filePath(QStringLiteral("2024-12/img%1.jpg").arg(i))));
        QVERIFY(!d.variable(QStringLiteral("ImgPath4")));
        QVERIFY(t.db.log().contains(QStringLiteral("Preview report, study_num=N1")));
        // The template is the study's copy: the first one when it names none.
        QCOMPARE(t.print->frxReport.title(), QStringLiteral("文字报告"));
    }

    void badStudiesOpenNothing_data()
    {
        // Each row gives an update to break the data, or an empty string for none, and the study
        // number to ask for.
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
        // The study exists in every row, so N404 fails only because of its number and the other
        // rows only because of the broken reference.
        t.study(0);
        if (!sql.isEmpty())
            QVERIFY(t.exec(sql));
        // Preview, print and design all return false, and saving as PDF returns an empty path and
        // writes no file.
        QVERIFY(!t.print->StudyPreview(number));
        QVERIFY(!t.print->StudyPrint(number));
        QVERIFY(!t.print->StudyDesign(number));
        QVERIFY(t.savePdf(number, t.images.filePath(QStringLiteral("r.pdf"))).isEmpty());
        QVERIFY(!QFileInfo::exists(t.images.filePath(QStringLiteral("r.pdf"))));
        // No preview was handed to the viewer.
        QVERIFY(t.previewed.isEmpty());
        const QString log = t.db.log();
        // Preview and designer each log their own failure with the number asked for, and no
        // success line appears.
        QVERIFY(log.contains(QStringLiteral("Preview failed, data not prepared, study_num=") + number));
        QVERIFY(log.contains(QStringLiteral("Report designer failed, data not prepared, study_num=") + number));
        QVERIFY(!log.contains(QStringLiteral("Preview report, study_num=")));
    }

    // A copy whose stored format is damaged makes no report at all: preview, print and PDF stop
    // with a message naming the format, and nothing of the format used before is reused.
    void damagedFormatMakesNoReport()
    {
        // The copies are generated and the one-picture copy is previewed once while its format is
        // still good, so the engine holds a template that a later failure could wrongly reuse.
        PrintDb t;
        QVERIFY(t.ok);
        t.study(1);
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        // The one-picture copy first, so that the engine holds its template.
        const QString one = t.scalar(QStringLiteral("select id from print_fmt where template=0 and code='02'")).toString();
        t.print->LocateStudyFormat(one);
        QVERIFY(t.print->StudyPreview(QStringLiteral("N1")));
        // The good bytes are kept so each damaged variant is built from them and compared against
        // them.
        const QByteArray good = t.scalar(QStringLiteral("select format from print_fmt where id=?"), {one}).toByteArray();
        // The noise bytes come from a fixed formula, so every run feeds the same garbage.
        QByteArray noise(300, 0);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 73 + 19) % 256);
        // Replaces every match of the pattern in the good JSON, giving a format that still parses
        // but holds an invalid value.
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
            // Each variant must really differ from the good bytes; if a pattern matched nothing,
            // the variant would test nothing.
            QVERIFY2(format != good, name);
            QVERIFY(t.exec(QStringLiteral("update print_fmt set format=? where id=?"), {format, one}));
            // The format list query is closed before locating again, so the format used comes from
            // after the update.
            t.lists->FDQryPrintFmt.close();
            t.print->LocateStudyFormat(one);
            // The viewer's call count before this variant, so a failed preview can be shown not to
            // reach it.
            const int previewed = int(t.previewed.size());
            QVERIFY2(!t.print->StudyPreview(QStringLiteral("N1")), name);
            QCOMPARE(t.previewed.size(), previewed);
            // The error must begin like the unreadable-format message, compared on its first five
            // characters, and must name the copy.
            QVERIFY2(t.print->PrepareError.startsWith(t.lang().Msg_rpt_format_unreadable.left(5)) &&
                         t.print->PrepareError.contains(QStringLiteral("单图报告")),
                     qPrintable(t.print->PrepareError));
            // After the failure the engine holds either no page at all or a template that is not
            // the earlier good one.
            QVERIFY(t.print->frxReport.reportTemplate().pages.isEmpty() ||
                    t.print->frxReport.saveTemplate() != good); // nothing of the earlier layout
            // Print and PDF fail the same way, and the folder stays empty.
            QVERIFY(!t.print->StudyPrint(QStringLiteral("N1")));
            QVERIFY(t.savePdf(QStringLiteral("N1"), folder.filePath(QStringLiteral("r.pdf"))).isEmpty());
            QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        }
        // At least one variant was rejected as not readable JSON, and the log names the copy.
        QVERIFY(t.db.log().contains(QStringLiteral("Report format not readable, 单图报告: the template is not readable JSON")));

        // The study window's Preview says it.
        StudyReportPlugins() = TStudyReportPlugins();
        // The plugin registry is reset before and after, so windows registered here do not leak
        // into other tests.
        RegisterReportWindows();
        // The study points at the damaged copy, so the window's Preview meets the same failure.
        QVERIFY(t.exec(QStringLiteral("update study_infor set pt_ft_id=?"), {one}));
        TfrmStudyReport w(*t.db.ctrl, t.sql(), *t.lists);
        w.show();
        // Clicking Preview shows exactly one dialog, and its text names the copy.
        const int calls = int(t.db.dialogs.calls.size());
        click(&w, "btnPreview");
        QCOMPARE(t.db.dialogs.calls.size(), calls + 1);
        QVERIFY(t.db.dialogs.calls.last().text.contains(QStringLiteral("单图报告")));
        StudyReportPlugins() = TStudyReportPlugins();
    }

    void everyMasterExportsAndReads()
    {
        // All three tools are needed: poppler's pdftotext and pdfimages, and LibreOffice's
        // soffice.
        const QString pdftotext = tool("pdftotext"), pdfimages = tool("pdfimages"), soffice = tool("soffice");
        if (pdftotext.isEmpty() || pdfimages.isEmpty() || soffice.isEmpty())
            QSKIP("poppler-utils or LibreOffice missing (scripts/setup.sh installs them)");
        PrintDb t;
        QVERIFY(t.ok);
        // Four pictures, so even the four-picture master fills every frame.
        const QString id = t.study(4);
        // What a clinic expects on a report: the device, the clinical diagnosis, the outpatient
        // or admission number, the study's date and the day the report was last saved.
        t.db.ctrl->WSMODEL = QStringLiteral("EG-600");
        // The visit takes its clinical diagnosis and admission number through the study's
        // visit_id.
        QVERIFY(t.exec(QStringLiteral("update visit_infor set admit_diag=?,admis_num=? where id=(select visit_id from "
                                      "study_infor where id=?)"),
                       {QStringLiteral("上腹痛待查"), QStringLiteral("Z0012345"), id}));
        // The study's creation and modification dates, which the report prints as study date and
        // report date.
        QVERIFY(t.exec(QStringLiteral("update study_infor set create_date='2024-12-13 09:31:00',"
                                      "modify_date='2024-12-20 16:02:00' where id=?"),
                       {id}));
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        QTemporaryDir out;
        QStringList officeFiles;
        // Picture count of each master in code order, as checked in mastersShipWithTheDatabase.
        const int pictures[] = {0, 1, 2, 4};
        for (int m = 0; m < 4; ++m) {
            // Copy codes run 01 to 04, so m=0 picks the copy of the first master.
            const QString copy = t.scalar(QStringLiteral("select id from print_fmt where template=0 and code=?"),
                                          {QStringLiteral("0%1").arg(m + 1)}).toString();
            t.print->LocateStudyFormat(copy);
            const QString pdf = t.savePdf(QStringLiteral("N1"), out.filePath(QStringLiteral("m%1.pdf").arg(m + 1)));
            QVERIFY2(!pdf.isEmpty(), qPrintable(t.print->PrepareError));
            // With "-" as output file, pdftotext writes the text to standard output, which run
            // returns.
            const QString txt = run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
            QVERIFY2(txt.contains(QStringLiteral("患者'1")) && txt.contains(QStringLiteral("慢性浅表性胃炎")) &&
                         txt.contains(QStringLiteral("St. Mary's 人民医院")),
                     qPrintable(txt));
            for (const QString &field : {QStringLiteral("检查设备：EG-600"), QStringLiteral("临床诊断：上腹痛待查"),
                                         QStringLiteral("门诊/住院号：Z0012345"), QStringLiteral("检查日期：2024-12-13"),
                                         QStringLiteral("报告日期：2024-12-20"), QStringLiteral("签名：")})
                QVERIFY2(txt.contains(field), qPrintable(field + QStringLiteral(" not in ") + txt));
            // Every picture, stored at 300 dpi of its printed size (the 1080p frames are finer).
            const QString list = run(pdfimages, {QStringLiteral("-list"), pdf});
            int stored = 0;
            for (const QString &line : list.split(QLatin1Char('\n'))) {
                const QStringList c = line.simplified().split(QLatin1Char(' '));
                if (c.size() < 14 || c[2] != QLatin1String("image"))
                    continue;
                ++stored;
                // A stored width under 1920 shows the frame was scaled down, and the ppi must be
                // within one of 300.
                QVERIFY2(c[3].toInt() < 1920 && qAbs(c[12].toInt() - 300) <= 1, qPrintable(line));
            }
            // As many stored images as the master has frames.
            QCOMPARE(stored, pictures[m]);
            const rpt::PreparedReport &rep = t.print->frxReport.prepared();
            // The prepared report is exported in four more formats; HTML and RTF are kept for
            // LibreOffice below, and the PNG page is copied to the screenshot folder when that
            // variable is set.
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
        // LibreOffice gets its own user profile inside the temporary folder, so a headless run
        // does not share a profile with the user's. All kept files are converted in one call,
        // given up to five minutes.
        office.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + out.filePath(QStringLiteral("lo")),
                                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                          QStringLiteral("--outdir"), out.filePath(QStringLiteral("office"))} + officeFiles);
        QVERIFY(office.waitForFinished(300000));
        for (const QString &f : officeFiles) {
            // The converted PDF takes the export's base name in the office folder.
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
        // Built on the fixture's print module; opening it made this workstation's copies.
        TfrmReportDesign w(*t.db.ctrl, t.sql(), *t.print);
        w.resize(1366, 768);
        w.show();
        // Opening made this workstation's copies, and shows the first one's picture.
        QCOMPARE(t.sql().FDQryRptFmt.rowCount(), 4);
        QVERIFY(!w.findChild<QLabel *>(QStringLiteral("imgPrintFmt"))->pixmap().isNull());
        auto *def = w.findChild<QPushButton *>(QStringLiteral("btnDefault"));
        QVERIFY(def->isEnabled());
        // Row index 2 is the code 03 copy, the two-picture layout named 双图报告.
        t.sql().FDQryRptFmt.moveTo(2);
        // The confirm answers are used in order: the first click gets No, the second gets Yes.
        t.db.dialogs.confirmAnswers << false << true;
        def->click(); // No: the first copy stays the default
        QCOMPARE(t.scalar(QStringLiteral("select group_concat(code) from print_fmt where is_default=1")).toString(),
                 QStringLiteral("01"));
        def->click();
        // The confirmation names the chosen copy in place of the message's %s.
        QCOMPARE(t.db.dialogs.calls.last().text, QString(t.lang().Msg_setdefault_confirm).replace(QStringLiteral("%s"), QStringLiteral("双图报告")));
        // One name for all rows with is_default=1 means the two-picture copy is now the only
        // default, and the first copy lost the mark.
        QCOMPARE(t.scalar(QStringLiteral("select group_concat(name) from print_fmt where is_default=1")).toString(),
                 QStringLiteral("双图报告"));
        if (qEnvironmentVariableIsSet("LUMORA_SHOTS"))
            w.grab().save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/report_format_window.png"));
        // Design with a number that does not exist opens nothing.
        w.findChild<QLineEdit *>(QStringLiteral("edtStudyNum"))->setText(QStringLiteral("N404"));
        // Designing with an unknown number logs the attempt and the failure.
        w.findChild<QPushButton *>(QStringLiteral("btnDesign"))->click();
        QVERIFY(t.db.log().contains(QStringLiteral("Open report designer, study_num=N404")));
        QVERIFY(t.db.log().contains(QStringLiteral("Report designer failed, data not prepared, study_num=N404")));
        // ... and says so.
        QCOMPARE(t.db.dialogs.messages().last(), FormatOr(t.lang().Msg_rpt_study_not_found, {QStringLiteral("N404")}));
    }

    void previewCaptionsFollowTheLanguage_data()
    {
        // Each row gives a language file and the texts expected for Zoom In and for the first
        // outline entry.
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
        // Every text of the language file goes into a set; each caption the preview shows must be
        // one of them.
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
        // The four-picture copy gives the preview a full page to show.
        t.print->LocateStudyFormat(
            t.scalar(QStringLiteral("select id from print_fmt where template=0 and code='04'")).toString());
        // The report takes its name from the language, so the language is set before preparing.
        t.db.ctrl->Lang = lang; // the report's name takes the language's word for report
        QVERIFY(t.print->PrepareReport(t.lists->FDQryPrintFmt, QStringLiteral("N1")));
        rpt::Report &r = t.print->frxReport;
        platform::ScriptedDialogService dialogs;
        // The preview gets its captions from the same language through ReportPreviewTexts.
        rpt::PreviewWindow w(r, dialogs, nullptr, ReportPreviewTexts(lang));
        QCOMPARE(w.findChild<QAction *>(QStringLiteral("actZoomIn"))->text(), zoomIn);
        QCOMPARE(w.findChild<QListWidget *>(QStringLiteral("lstOutline"))->item(0)->text(), firstPage);
        // The pages label is the language's text with %s replaced by the page count.
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblPages"))->text(), QString(lang.Lbl_ofpages).replace(QStringLiteral("%s"), QString::number(w.pageCount())));
        // Export actions are skipped because their captions are format names, and zoom entries
        // ending in % are numbers, not words.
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
        // More than 15 captions, so the check covers the whole window.
        QVERIFY(captions.size() > 15);
        for (const QString &c : std::as_const(captions))
            QVERIFY2(texts.contains(c), qPrintable(c + QStringLiteral(" is not from ") + file));
        // A message too.
        w.findChild<QLineEdit *>(QStringLiteral("edtFind"))->setText(QStringLiteral("幽门螺杆菌"));
        // Searching for a word the report does not hold brings the language's not-found message
        // with the word in place of %s.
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
        // The study is pointed at the two-picture copy, which the window should then use.
        QVERIFY(t.twoPictureStudy());
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterReportWindows();
        QVERIFY(LauncherWindow(QStringLiteral("btnRepDesign")));
        TfrmStudyReport w(*t.db.ctrl, t.sql(), *t.lists);
        w.show();
        // The window opens with N1 as its current study.
        QCOMPARE(t.sql().FDQryStudy.asString(QStringLiteral("study_num")), QStringLiteral("N1"));
        QString title;
        int pictures = 0;
        // The handler runs when the preview opens modally. It reads the title, counts the pictures
        // that have an image, and rejects so the click returns.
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
        // The preview's title is the copy's name, and both marked pictures are drawn.
        QCOMPARE(title, QStringLiteral("双图报告"));
        QCOMPARE(pictures, 2);
        QVERIFY(t.db.log().contains(QStringLiteral("Preview report, study_num=N1")));

        // The report date is the day of the last save: the user adds to the findings and saves.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Typing at the end of the findings and saving moves the modification date to today, which
        // becomes the report date.
        auto *desc = child<QPlainTextEdit>(&w, "sDBMmoStudyDesc");
        desc->setFocus();
        desc->moveCursor(QTextCursor::End);
        QTest::keyClicks(desc, QStringLiteral(" Hp-negative"));
        click(&w, "btnSave");
        QCOMPARE(t.scalar(QStringLiteral("select substr(modify_date,1,10) from study_infor where study_num='N1'")).toString(),
                 today);

        // Save as PDF under Print proposes "<study number>_<patient name>.pdf": in the home folder
        // the first time, then in the folder used last, which Lumora.ini keeps.
        QTemporaryDir folder;
        // The proposed name is the study number and patient name joined by an underscore.
        const QString name = QStringLiteral("N1_患者'1.pdf");
        const QString pdf = folder.filePath(name);
        auto *savePdf = w.findChild<QAction *>(QStringLiteral("actSavePdf"));
        QVERIFY(savePdf);
        int asked = int(t.db.dialogs.calls.size());
        // The answer is typed without .pdf; the saved file must gain the suffix.
        t.db.dialogs.fileAnswers << folder.filePath(QStringLiteral("N1_患者'1")); // typed without its suffix
        savePdf->trigger();
        QCOMPARE(t.db.dialogs.calls.at(asked).kind, QStringLiteral("saveFile"));
        // On the first save the proposal lies in the home folder.
        QCOMPARE(t.db.dialogs.calls.at(asked).dir, QDir::home().filePath(name));
        QVERIFY(QFileInfo(pdf).size() > 0);
        // The last dialog reports where the PDF went, in native separators.
        QCOMPARE(t.db.dialogs.calls.last().text, QDir::toNativeSeparators(pdf));
        // The folder used is kept in the settings file under Report/PdfFolder.
        QCOMPARE(t.db.ctrl->ReadIniString(QStringLiteral("Report"), QStringLiteral("PdfFolder"), QString()), folder.path());
        // pdftotext is optional here: when present, the PDF must show today's report date, the
        // study date and the added text.
        if (const QString pdftotext = tool("pdftotext"); !pdftotext.isEmpty()) {
            const QString text = run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
            QVERIFY2(text.contains(QStringLiteral("报告日期：") + today) &&
                         text.contains(QStringLiteral("检查日期：2024-12-13")) && text.contains(QStringLiteral("Hp-negative")),
                     qPrintable(text));
        }
        // No answer is queued, so the dialog counts as cancelled; only the file dialog is shown,
        // and its proposal is now the file saved last.
        asked = int(t.db.dialogs.calls.size());
        savePdf->trigger(); // cancelled: nothing written, nothing said
        QCOMPARE(t.db.dialogs.calls.size(), asked + 1);
        QCOMPARE(t.db.dialogs.calls.last().dir, pdf);
        // The preview's own PDF export proposes the same, and a folder it saves to is kept too.
        QTemporaryDir other;
        // The preview's own PDF export proposes the same path, and saving into another folder
        // replaces the kept folder.
        QString proposed;
        onNextModal([&](QWidget *modal) {
            if (auto *preview = qobject_cast<rpt::PreviewWindow *>(modal)) {
                t.db.dialogs.fileAnswers << other.filePath(QStringLiteral("x.pdf"));
                preview->exportWith(rpt::ExportFormat::Pdf);
                proposed = t.db.dialogs.calls.last().dir;
                preview->reject();
            }
        });
        click(&w, "btnPreview");
        QCOMPARE(proposed, pdf);
        QVERIFY(QFileInfo::exists(other.filePath(QStringLiteral("x.pdf"))));
        QCOMPARE(t.db.ctrl->ReadIniString(QStringLiteral("Report"), QStringLiteral("PdfFolder"), QString()), other.path());
        StudyReportPlugins() = TStudyReportPlugins();
    }

    // The proposed name holds no character a file name cannot take.
    void pdfNamesAreSafe_data()
    {
        // Each row gives the study number, the patient name and the expected base name.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "2412130007" << "王某某" << "2412130007_王某某";
        // The nine separators and reserved characters become nine underscores: one each for / and
        // \, then seven for the rest.
        QTest::newRow("separators") << "N1" << "王/某\\某:*?\"<>|" << "N1_王_某_某_______";
        // The tab becomes a space and the outer blanks and newline are trimmed, leaving "Li Ming".
        QTest::newRow("control and spaces") << "N1" << "  Li\tMing \n" << "N1_Li Ming";
        // A name of dots leaves nothing, so the number stands alone with no underscore.
        QTest::newRow("dots") << "N1" << "..." << "N1";
        QTest::newRow("no name") << "N1" << "" << "N1";
    }

    void pdfNamesAreSafe()
    {
        QFETCH(QString, number);
        QFETCH(QString, patient);
        QFETCH(QString, name);
        // PdfBaseName is static and gives the name without its suffix.
        QCOMPARE(TDMPrint::PdfBaseName(number, patient), name);
    }

    // A long report puts its signature on page 2: that page names the patient, the study number
    // and the study date in its header; page 1 keeps its full patient block and no header.
    void everyPageNamesThePatient()
    {
        const QString pdftotext = tool("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("poppler-utils missing (scripts/setup.sh installs them)");
        PrintDb t;
        QVERIFY(t.ok);
        const QString id = t.study(0);
        QString findings;
        // Fourteen paragraphs repeated three times give 42, enough findings for the signature to
        // move to page 2.
        for (int i = 1; i <= 14; ++i)
            findings += QStringLiteral("第%1段：胃窦黏膜充血水肿，可见散在糜烂灶，活检两块送病理。\n").arg(i);
        QVERIFY(t.exec(QStringLiteral("update study_infor set study_desc=? where id=?"), {findings.repeated(3), id}));
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        // An empty id locates the text-only default copy.
        t.print->LocateStudyFormat(QString()); // the text-only default
        QTemporaryDir out;
        const QString pdf = t.savePdf(QStringLiteral("N1"), out.filePath(QStringLiteral("long.pdf")));
        QVERIFY2(!pdf.isEmpty(), qPrintable(t.print->PrepareError));
        QCOMPARE(t.print->frxReport.pageCount(), 2);
        // pdftotext with -f and -l set to n extracts page n only.
        const auto page = [&](int n) {
            return run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"), QString::number(n),
                                   QStringLiteral("-l"), QString::number(n), pdf, QStringLiteral("-")});
        };
        const QString first = page(1), second = page(2);
        // The physician signature appears only on page 2.
        QVERIFY2(second.contains(QStringLiteral("报告医师")) && !first.contains(QStringLiteral("报告医师")),
                 qPrintable(second));
        for (const QString &fact : {QStringLiteral("姓名：患者'1"), QStringLiteral("检查号：N1"),
                                    QStringLiteral("检查日期：2024-12-13")}) {
            // Each fact appears once per page: once in page 2's header and once in page 1's full
            // block, never twice on one page.
            QCOMPARE(second.count(fact), 1);
            QCOMPARE(first.count(fact), 1); // the full block only
        }
        // Sex belongs to the full patient block, so only page 1 shows it.
        QVERIFY(first.contains(QStringLiteral("性别：")) && !second.contains(QStringLiteral("性别：")));
        if (qEnvironmentVariableIsSet("LUMORA_SHOTS"))
            for (int n = 0; n < 2; ++n)
                rpt::pageImage(t.print->frxReport.prepared().pages[n], 60)
                    .save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/long_report_page%1.png").arg(n + 1));
    }

    // Two marked pictures on the four-picture layout: the two unused frames print nothing (no
    // grey box) and the used ones stay where the layout puts them (the rendered PDF page shows it).
    void unusedFramesAreLeftOut()
    {
        const QString pdftoppm = tool("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("poppler-utils missing (scripts/setup.sh installs them)");
        PrintDb t;
        QVERIFY(t.ok);
        const QString id = t.study(4);
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        // Code 04 is the four-picture copy.
        t.print->LocateStudyFormat(
            t.scalar(QStringLiteral("select id from print_fmt where template=0 and code='04'")).toString());
        // Rectangles of the picture items on the first prepared page, in page order.
        const auto frames = [&] {
            QList<QRectF> rects;
            for (const auto &it : t.print->frxReport.prepared().pages.first().items)
                if (it.kind == rpt::PreparedItem::Kind::Picture)
                    rects << it.rect;
            return rects;
        };
        // With all four pictures marked, the layout's four frame rectangles are recorded first.
        QVERIFY(t.print->PrepareReport(t.lists->FDQryPrintFmt, QStringLiteral("N1")));
        const QList<QRectF> all = frames();
        QCOMPARE(all.size(), 4);
        // Unmarking pictures 2 and 3 of study N1 leaves two, so frames 2 and 3 are unused.
        QVERIFY(t.exec(QStringLiteral("update media_infor set print_selected=0 where id in ('M1_2','M1_3')")));
        QTemporaryDir out;
        const QString pdf = t.savePdf(QStringLiteral("N1"), out.filePath(QStringLiteral("two.pdf")));
        QVERIFY2(!pdf.isEmpty(), qPrintable(t.print->PrepareError));
        // The two used frames keep exactly their earlier rectangles, and unmarked pictures do not
        // count as missing.
        QCOMPARE(frames(), all.mid(0, 2));
        QVERIFY(t.print->frxReport.missingPictures().isEmpty());
        const int dpi = 50;
        // Page 1 is rendered at 50 dpi into a single page.png.
        run(pdftoppm, {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
                       QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                       out.filePath(QStringLiteral("page"))});
        QImage page(out.filePath(QStringLiteral("page.png")));
        QVERIFY(!page.isNull());
        // Converts a millimetre rectangle to page pixels at 50/25.4, about 1.97 pixels per mm, so
        // a 60 mm frame is about 118 pixels wide. A positive inset shrinks the rectangle, a
        // negative one grows it.
        const auto px = [&](const QRectF &mm, double inset) {
            const double k = dpi / 25.4;
            return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k).adjusted(inset, inset, -inset, -inset).toRect();
        };
        // Inside each used frame its picture's colour; over each unused frame (and 1 mm around it) white,
        // or the faint neutral grey of the draft mark that crosses the page.
        for (int i = 0; i < 4; ++i) {
            // Used frames are checked 2 pixels inside their edges, unused ones 2 pixels beyond,
            // about 1 mm at this resolution.
            const QRect r = i < 2 ? px(all[i], 2) : px(all[i], -2);
            int white = 0, coloured = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = page.pixelColor(x, y);
                    // Bright pixels with red, green and blue within 4 of each other count as
                    // white, which also admits a faint neutral grey.
                    white += c.red() > 200 && qAbs(c.red() - c.green()) < 4 && qAbs(c.green() - c.blue()) < 4;
                    // Frame i's colour is picture i's fill, red 40 times i, each channel within
                    // 12.
                    coloured += qAbs(c.red() - 40 * i) < 12 && qAbs(c.green() - 120) < 12 && qAbs(c.blue() - 200) < 12;
                }
            const int area = r.width() * r.height();
            // Every pixel of a used frame must show its picture, and every pixel over an unused
            // frame must be white.
            if (i < 2)
                QVERIFY2(coloured == area, qPrintable(QStringLiteral("frame %1: %2 of %3").arg(i).arg(coloured).arg(area)));
            else
                QVERIFY2(white == area, qPrintable(QStringLiteral("frame %1: %2 of %3").arg(i).arg(white).arg(area)));
        }
        if (qEnvironmentVariableIsSet("LUMORA_SHOTS"))
            page.save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/two_of_four_frames.png"));
    }

    // An installed database gets the new masters by its version script; a master changed since
    // it was first shipped, and every workstation's copy, keep what they hold.
    void upgradeReplacesOnlyUntouchedMasters()
    {
        PrintDb t;
        QVERIFY(t.ok);
        // Maps each master's id to one column's bytes.
        const auto masters = [&](const char *column) {
            QMap<QString, QByteArray> out;
            Dataset q(&t.sql().FDConn);
            q.setSql(QStringLiteral("select id,%1 from print_fmt where template=1").arg(QLatin1String(column)));
            for (bool more = q.open() && q.first(); more; more = q.next())
                out[q.valueAt(q.currentRow(), 0).toString()] = q.valueAt(q.currentRow(), 1).toByteArray();
            return out;
        };
        const QMap<QString, QByteArray> current = masters("format"), currentPictures = masters("picture");
        QCOMPARE(current.size(), 4);
        // A database from before: the masters as the first version script shipped them, and this
        // workstation's copies made from them.
        const QString version = TestEnv::sourceDir() + QStringLiteral("/resources/db/version/");
        // Removing the masters and the records of migrations 5 and 9 lets script 5 run again and
        // put back the masters as first shipped.
        QVERIFY(t.exec(QStringLiteral("delete from print_fmt where template=1")));
        QVERIFY(t.exec(QStringLiteral("delete from db_migrations where version in (5,9)")));
        QVERIFY(t.sql().RunMigrationScript(version + QStringLiteral("005_report_masters.sql"), 5,
                                           QStringLiteral("005_report_masters")));
        const QMap<QString, QByteArray> old = masters("format"), oldPictures = masters("picture");
        // The old masters keep the same ids but differ from the current ones in both format and
        // picture.
        QCOMPARE(old.keys(), current.keys());
        for (const QString &id : old.keys())
            QVERIFY(old[id] != current[id] && oldPictures[id] != currentPictures[id]);
        // This workstation's copies are made from the old masters.
        QCOMPARE(t.sql().GenRptPrintFmtList(QStringLiteral("WS-A")), 4);
        // One master was changed since (a format import, say).
        const QString changed = old.firstKey();
        // Appending a newline makes a format that matches neither the old nor the current one.
        const QByteArray own = old[changed] + "\n";
        QVERIFY(t.exec(QStringLiteral("update print_fmt set format=? where id=?"), {own, changed}));

        // Script 9 updates a master only if it still holds the format shipped by script 5.
        QVERIFY(t.sql().RunMigrationScript(version + QStringLiteral("009_report_masters.sql"), 9,
                                           QStringLiteral("009_report_masters")));
        const QMap<QString, QByteArray> now = masters("format"), nowPictures = masters("picture");
        for (const QString &id : old.keys()) {
            // The changed master keeps its own format and its old picture, each untouched master
            // gets the current ones, and every copy keeps the old format it was made with.
            QCOMPARE(now[id], id == changed ? own : current[id]);
            QCOMPARE(nowPictures[id], id == changed ? oldPictures[id] : currentPictures[id]);
            QCOMPARE(t.scalar(QStringLiteral("select format from print_fmt where temp_id=?"), {id}).toByteArray(), old[id]);
        }
    }

    // A marked picture whose file is gone or is not a picture: the preview names both before
    // anything is printed, printing straight away tells it first, and the frames print the
    // missing-picture text (read back from the PDF).
    void missingPicturesAreTold()
    {
        PrintDb t;
        QVERIFY(t.ok);
        QVERIFY(t.twoPictureStudy());
        // One picture is deleted and the other is overwritten with text, so each fails for a
        // different reason.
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
        // The handler records whether the missing-pictures label is visible, its text, and the
        // text of each picture frame, then closes the preview.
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
        // Both frames show the language's missing-picture text.
        QCOMPARE(frames, QStringList({missingText, missingText}));

        // Printed without a preview: told before the print dialog, which is cancelled here.
        const int before = int(t.db.dialogs.calls.size());
        bool printAsked = false;
        // The print dialog is rejected; StudyPrint still returns true.
        onNextModal([&](QWidget *modal) {
            printAsked = true;
            static_cast<QDialog *>(modal)->reject();
        });
        QVERIFY(t.print->StudyPrint(QStringLiteral("N1"), &w));
        QVERIFY(printAsked);
        QVERIFY(t.db.dialogs.calls.size() > before);
        // The first dialog is the message naming the deleted file, shown before the print dialog.
        const auto &told = t.db.dialogs.calls.at(before);
        QCOMPARE(told.kind, QStringLiteral("message"));
        QVERIFY2(told.text.contains(QDir::toNativeSeparators(gone)), qPrintable(told.text));

        // A report with every picture readable tells nothing.
        QImage img(64, 48, QImage::Format_RGB32);
        // Readable pictures are written at both paths. visible starts true, so only the handler
        // can make the check pass.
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
            // 40000 by 40000 is 1600 megapixels, above the 100 megapixel limit, so this picture is
            // left out though it is a valid PNG.
            f.write(testpictures::blackPng(40000, 40000));
        }
        const QString pdftotext = tool("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("poppler-utils missing (scripts/setup.sh installs them)");
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("N1_患者'1.pdf"));
        t.db.dialogs.fileAnswers << pdf;
        w.findChild<QAction *>(QStringLiteral("actSavePdf"))->trigger();
        QVERIFY(QFileInfo::exists(pdf));
        const auto &saved = t.db.dialogs.calls.last();
        // Saving still writes the PDF, then warns. The warning starts with the PDF path and a
        // newline and lists each left-out picture with its reason.
        QCOMPARE(saved.caption, t.lang().Win_msgbox_cap_warning);
        QVERIFY2(saved.text.startsWith(QDir::toNativeSeparators(pdf) + QLatin1Char('\n')) &&
                     saved.text.contains(QDir::toNativeSeparators(gone) + QStringLiteral(" (the file does not exist)")) &&
                     saved.text.contains(QDir::toNativeSeparators(broken) +
                                         QStringLiteral(" (The picture is 40000 x 40000 pixels (1600 megapixels): pictures "
                                                        "over 100 megapixels are not read)")),
                 qPrintable(saved.text));
        QVERIFY(t.db.log().contains(QStringLiteral("Pictures left out of the PDF, study_num=N1")));
        const QString text = run(pdftotext, {pdf, QStringLiteral("-")});
        // Both frames print the missing-picture text in the PDF.
        QCOMPARE(text.count(missingText), 2);
        StudyReportPlugins() = TStudyReportPlugins();
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
