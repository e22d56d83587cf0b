// The study search, the image browser and the image viewer driven through their controls, with
// scripted dialogs, against a real encrypted database and real image files. With
// LUMORA_SHOT_DIR set, pictures of the windows in Chinese and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/imaging/imagecodec.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/imageview.h"
#include "studies/uimage_view.h"
#include "studies/umedia_browse.h"
#include "studies/ustudy_search.h"
#include "studies/ustudyreport.h"
#include "studies/ustudywindows.h"
#include "support/bigpictures.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using platform::data::Dataset;

namespace {

const QString kUser2 = QStringLiteral("U2000000-0000-4000-8000-000000000002");

// Three studies of three patients; the first has two series (two body parts), the third is
// deleted; images on this workstation and one of another; diagnosis entries.
struct SearchDb : ListsDb {
    // part1 and part2 are the first two body parts by gen_code; part2 goes only on series SE1B, so
    // the body-part filter can single out one series. today and yesterday are date strings that
    // the insert below extends with a time.
    QString part1, part2, today, yesterday;
    // The inserts are chained with &&, so the first one that fails stops the rest and leaves ok
    // false; every test checks ok before it uses the database.
    SearchDb()
    {
        // The base fixture could not set up the database, so nothing is added and ok stays false.
        if (!ok)
            return;
        // Admin is on so the study search and the double click are not stopped by rights; WS-HERE
        // is the workstation whose images the browser is expected to list, while M6 carries
        // WS-THERE.
        db.ctrl->Admin = true;
        db.ctrl->WSID = QStringLiteral("WS-HERE");
        part1 = scalar(QStringLiteral("select id from body_parts order by gen_code limit 1")).toString();
        part2 = scalar(QStringLiteral("select id from body_parts order by gen_code limit 1 offset 1")).toString();
        today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        // Study dates sit on the edges of days: S1 at today 00:00:00, S2 at today 23:59:59 and S3
        // at yesterday 23:59:59, so a one-day range must include both ends of today and exclude
        // yesterday's last second. O''Brien is the SQL escape that stores O'Brien, and V2 has age
        // 65 but c_age 65.5, which the decimal age row relies on.
        ok = exec(QStringLiteral("insert into req_dept (id,gen_code,name,disabled) values ('D1','01','消化内科',0),"
                                 "('D2','02','普外科',0)")) &&
             exec(QStringLiteral("insert into user_list (id,code,display_name,disabled) values (?,'02','李医生',0)"),
                  {kUser2}) &&
             exec(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values ('P1','王小红','2',0),"
                                 "('P2','李四','1',0),('P3','O''Brien','1',0)")) &&
             exec(QStringLiteral("insert into visit_infor (id,patient_id,age,c_age,dept_id,admis_num,room_num,bed_num) "
                                 "values ('V1','P1',39,39,'D1','1001','12','3'),('V2','P2',65,65.5,'D2','2002','21','7'),"
                                 "('V3','P3',8,8,'D1','3003','30','9')")) &&
             exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,phys_id,deleted) "
                                 "values ('S1','P1','V1','N1',?,?,0),('S2','P2','V2','N2',?,?,0),('S3','P3','V3','N3',?,?,1)"),
                  {today + QStringLiteral(" 00:00:00"), seed::AdminId, today + QStringLiteral(" 23:59:59"), seed::AdminId,
                   yesterday + QStringLiteral(" 23:59:59"), kUser2}) &&
             exec(QStringLiteral("insert into series_infor (id,study_id,series_num,parts_id) values "
                                 "('SE1','S1','01',?),('SE1B','S1','02',?),('SE2','S2','01',?),('SE3','S3','01',?)"),
                  {part1, part2, part1, part1}) &&
             exec(QStringLiteral("insert into diag_lib (id,content) values ('DL1','慢性胃炎'),('DL2','胃溃疡'),"
                                 "('DL3','慢性十二指肠炎')")) &&
             exec(QStringLiteral("insert into study_diag (id,study_id,diag_num,diag_id) values ('SD1','S1',1,'DL1'),"
                                 "('SD2','S2',1,'DL2'),('SD3','S2',2,'DL3'),('SD4','S3',1,'DL1')"));
    }
    // A media row; with format, a real picture file of that format.
    bool image(const QString &id, const QString &series, const QString &acqu, const QString &type,
               const QString &file, const QString &ws = QStringLiteral("WS-HERE"), int lossy = 1)
    {
        // The remaining media columns are fixed: compression method JPEG, ratio 9, one acquisition
        // date, an empty caption and no print mark. The viewer's saves are checked later against
        // the caption and print mark. lossy defaults to 1; pass 0 for a lossless row.
        return exec(QStringLiteral("insert into media_infor (id,series_id,acqu_num,media_type,file_path,machine_id,"
                                   "lossy_comp,comp_method,comp_ratio,acqu_date,print_selected,media_desc) "
                                   "values (?,?,?,?,?,?,?,'JPEG',9,'2024-05-06 10:00:00',0,'')"),
                    {id, series, acqu, type, file, ws, lossy});
    }
    // Writes an encoded picture under LocalIMG at the relative path rel, which uses forward
    // slashes, while the media rows store the same path with backslashes. Returns false if
    // encoding or writing fails.
    bool writePicture(const QString &rel, platform::imaging::Format format, const QSize &size)
    {
        // A plain colour with a dark blue rectangle over the middle half, so the picture is not
        // uniform. For 320x240 the rectangle starts at (80,60) and is 160x120.
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(200, 120, 90));
        // The QPainter is a temporary and ends at the semicolon, so painting is finished before
        // the image is encoded.
        QPainter(&img).fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2), Qt::darkBlue);
        const platform::imaging::Encoded enc = platform::imaging::encode(img, format);
        // The month folder must exist before TestEnv::writeFile puts a file in it.
        QDir().mkpath(db.ctrl->LocalIMG + QStringLiteral("2024-05"));
        return enc.ok() && TestEnv::writeFile(db.ctrl->LocalIMG + rel, enc.bytes);
    }
    // Images of S1 (two pictures and a clip), of S2 (a missing file, a file that is no picture),
    // and one of S3 on another workstation.
    bool addImages()
    {
        using platform::imaging::Format;
        // c.mkv and gone.jpg are never written, so their rows point at missing files. e.jpg exists
        // but holds text. M2 is the only lossless row and M3 the only clip ('V'). M6 reuses a.jpg
        // but belongs to the deleted study S3 and to another workstation.
        return writePicture(QStringLiteral("2024-05/a.jpg"), Format::Jpeg, QSize(320, 240)) &&
               writePicture(QStringLiteral("2024-05/b.jp2"), Format::Jp2, QSize(200, 100)) &&
               TestEnv::writeFile(db.ctrl->LocalIMG + QStringLiteral("2024-05/e.jpg"), "not a picture") &&
               image(QStringLiteral("M1"), QStringLiteral("SE1"), QStringLiteral("01"), QStringLiteral("P"),
                     QStringLiteral("2024-05\\a.jpg")) &&
               image(QStringLiteral("M2"), QStringLiteral("SE1"), QStringLiteral("02"), QStringLiteral("P"),
                     QStringLiteral("2024-05\\b.jp2"), QStringLiteral("WS-HERE"), 0) &&
               image(QStringLiteral("M3"), QStringLiteral("SE1"), QStringLiteral("03"), QStringLiteral("V"),
                     QStringLiteral("2024-05\\c.mkv")) &&
               image(QStringLiteral("M4"), QStringLiteral("SE2"), QStringLiteral("01"), QStringLiteral("P"),
                     QStringLiteral("2024-05\\gone.jpg")) &&
               image(QStringLiteral("M5"), QStringLiteral("SE2"), QStringLiteral("02"), QStringLiteral("P"),
                     QStringLiteral("2024-05\\e.jpg")) &&
               image(QStringLiteral("M6"), QStringLiteral("SE3"), QStringLiteral("01"), QStringLiteral("P"),
                     QStringLiteral("2024-05\\a.jpg"), QStringLiteral("WS-THERE"));
    }
};

// Collects one field as strings across all rows of the dataset, in row order. An inactive dataset,
// meaning no search has run, gives an empty list rather than an error.
QStringList column(const Dataset &ds, const char *field)
{
    QStringList out;
    if (ds.isActive())
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.valueAt(r, ds.fieldIndex(QString::fromLatin1(field))).toString();
    return out;
}

// Selects the combo item whose item data equals key. findData gives -1 for an unknown key, which
// clears the box and fails the check.
void choose(QWidget *w, const char *name, const QString &key)
{
    auto *box = child<QComboBox>(w, name);
    box->setCurrentIndex(box->findData(key));
    QVERIFY(box->currentIndex() >= 0);
}

// Sets the lower and upper age boxes as given, without ordering them, so a backwards range reaches
// the search unchanged.
void setAges(QWidget *w, double from, double to)
{
    child<QDoubleSpinBox>(w, "spnAge1")->setValue(from);
    child<QDoubleSpinBox>(w, "spnAge2")->setValue(to);
}

} // namespace

// Each test builds its own SearchDb and window, so no rows, images or window state carry over
// between tests or data rows.
class TestSearch : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // Each filter alone, key words with pattern characters, a quote and a very long text.
    void findStudies_data()
    {
        // filter is the object name of the checkbox to tick, value is the input for it, and found
        // lists the study numbers expected in the result's row order. There is one row per series,
        // so S1 appears twice.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("found");
        const QStringList all{"N1", "N1", "N2", "N3"};
        QTest::newRow("none: every series, deleted included") << "" << "" << all;
        // 小红 matches only 王小红, whose study S1 has two series.
        QTest::newRow("name") << "chkName" << "小红" << QStringList{"N1", "N1"};
        QTest::newRow("name %") << "chkName" << "%" << all;
        // O_Br is expected to find O'Brien, so the underscore must act as a one-character wildcard
        // standing in for the quote.
        QTest::newRow("name _ x") << "chkName" << "O_Br" << QStringList{"N3"};
        // A lone quote must be passed to the query as data. It finds O'Brien instead of breaking
        // the SQL.
        QTest::newRow("name quote") << "chkName" << "'" << QStringList{"N3"};
        QTest::newRow("name 1000 characters") << "chkName" << QString(1000, QLatin1Char('a')) << QStringList();
        QTest::newRow("sex") << "chkSex" << "1" << QStringList{"N2", "N3"};
        // Ages 39, 65.5 and 8 against 30 to 70: V1 and V2 fall in the range, V3 does not.
        QTest::newRow("age") << "chkAge" << "30-70" << QStringList{"N1", "N1", "N2"};
        // Bounds given high to low are expected to give the same result as low to high.
        QTest::newRow("age backwards") << "chkAge" << "70-30" << QStringList{"N1", "N1", "N2"};
        // Only c_age holds 65.5 (age is 65), so a hit shows the decimal column is the one
        // compared.
        QTest::newRow("age with decimal") << "chkAge" << "65.5-65.5" << QStringList{"N2"};
        QTest::newRow("department") << "chkDept" << "D1" << QStringList{"N1", "N1", "N3"};
        // Admission numbers match as substrings: 200 is inside 2002 only.
        QTest::newRow("admission") << "chkAdmisNum" << "200" << QStringList{"N2"};
        // Room numbers 12, 21 and 30: 1 occurs in the first two.
        QTest::newRow("room") << "chkRoomNum" << "1" << QStringList{"N1", "N1", "N2"};
        QTest::newRow("bed") << "chkBedNum" << "7" << QStringList{"N2"};
        // kUser2 is the physician of the deleted study S3 only, so the row also shows that deleted
        // studies are searched.
        QTest::newRow("physician") << "chkPhys" << kUser2 << QStringList{"N3"};
        // The value today matches no branch of the test, so the date boxes are left as the window
        // opens them. The expected rows are the two dated today, at 00:00:00 and 23:59:59.
        QTest::newRow("one whole day") << "chkStudyDate" << "today" << QStringList{"N1", "N1", "N2"};
        // Dates set from today back to yesterday are expected to cover both days, which includes
        // S3 at yesterday 23:59:59.
        QTest::newRow("dates backwards") << "chkStudyDate" << "today-yesterday" << all;
        // Only series SE1B has part2, so N1 appears once here instead of twice.
        QTest::newRow("body part") << "chkBodyPart" << "part2" << QStringList{"N1"};
    }
    void findStudies()
    {
        QFETCH(QString, filter);
        QFETCH(QString, value);
        QFETCH(QStringList, found);
        SearchDb d;
        QVERIFY(d.ok);
        TfrmStudySearch w(*d.db.ctrl, d.sql(), *d.lists);
        w.show();
        // The text filters take their value in a line edit; the other filters are set through the
        // branches below.
        const QMap<QString, const char *> inputs{{"chkName", "edtName"}, {"chkAdmisNum", "edtAdmisNum"},
                                                 {"chkRoomNum", "edtRoomNum"}, {"chkBedNum", "edtBedNum"}};
        if (!filter.isEmpty())
            child<QCheckBox>(&w, qPrintable(filter))->setChecked(true);
        // An empty filter is not in the map and matches no branch either, so the search runs with
        // nothing ticked.
        if (inputs.contains(filter)) {
            child<QLineEdit>(&w, inputs[filter])->setText(value);
        } else if (filter == QLatin1String("chkSex")) {
            choose(&w, "cbbSex", value);
        } else if (filter == QLatin1String("chkAge")) {
            // The value is split on '-' into the lower and upper age, for example "70-30" gives 70
            // and 30.
            const QStringList ages = value.split(QLatin1Char('-'));
            setAges(&w, ages[0].toDouble(), ages[1].toDouble());
        } else if (filter == QLatin1String("chkDept")) {
            choose(&w, "cbbDept", value);
        } else if (filter == QLatin1String("chkPhys")) {
            choose(&w, "cbbPhys", value);
        } else if (filter == QLatin1String("chkBodyPart")) {
            choose(&w, "cbbBodyPart", d.part2);
        } else if (value == QLatin1String("today-yesterday")) {
            child<platform::widgets::DateBox>(&w, "dtpDate1")->setDate(QDate::currentDate());
            child<platform::widgets::DateBox>(&w, "dtpDate2")->setDate(QDate::currentDate().addDays(-1));
        }
        click(&w, "btnQuery");
        // The study numbers are compared in order, which pins down both the row order and the one
        // row per series.
        QCOMPARE(column(d.sql().FDQryStudySearch, "study_num"), found);
        // The record count label is the language's prefix followed by the number of rows found.
        QCOMPARE(child<QLabel>(&w, "lblRecordCount")->text(), d.lang().Lbl_recordcount + QString::number(found.size()));
        // No data row may raise a dialog, not even the 1000-character name.
        QVERIFY(d.db.dialogs.calls.isEmpty());
    }

    // The grid's columns and values, and Copy.
    void studyRowAndCopy()
    {
        SearchDb d;
        QVERIFY(d.ok);
        TfrmStudySearch w(*d.db.ctrl, d.sql(), *d.lists);
        w.show();
        // Before any search the dataset is inactive; Copy must neither copy nor show a message.
        click(&w, "btnCopy"); // nothing found yet: nothing happens
        QVERIFY(d.db.dialogs.calls.isEmpty());
        child<QCheckBox>(&w, "chkName")->setChecked(true);
        // 李 matches the patient 李四 only. 李医生 is a user, not a patient, so that name is not
        // searched.
        child<QLineEdit>(&w, "edtName")->setText(QStringLiteral("李"));
        click(&w, "btnQuery");
        const Dataset &ds = d.sql().FDQryStudySearch;
        // S2 has a single series, so there is one row.
        QCOMPARE(ds.rowCount(), 1);
        QCOMPARE(ds.asString(QStringLiteral("pname")), QStringLiteral("李四"));
        // The stored sex code '1' is expected to be shown as 男.
        QCOMPARE(ds.asString(QStringLiteral("sex")), QStringLiteral("男"));
        QCOMPARE(ds.asString(QStringLiteral("dept_name")), QStringLiteral("普外科"));
        // S2's physician is the seeded admin, so the expected name is read from user_list, not
        // written into the test.
        QCOMPARE(ds.asString(QStringLiteral("phys_name")),
                 d.scalar(QStringLiteral("select display_name from user_list where id=?"), {seed::AdminId}).toString());
        QVERIFY(!ds.asString(QStringLiteral("body_parts")).isEmpty());
        auto *grid = child<platform::widgets::DBGrid>(&w, "grdStudy");
        // The grid has 12 columns and the study number heads the first.
        QCOMPARE(grid->gridColumns().size(), 12);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), d.lang().Grd_studynum);
        // Copy takes the study number of the current row and reports it by putting it in place of
        // %s in the language's success message.
        click(&w, "btnCopy");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("N2"));
        QCOMPARE(d.db.dialogs.messages(), QStringList{QString(d.lang().Msg_studynum_copy_success).replace("%s", "N2")});
    }

    // A double click on a found study opens it in the study window; without the study right
    // the user is told and nothing opens.
    void doubleClickOpensTheStudy()
    {
        SearchDb d;
        QVERIFY(d.ok);
        // Registers the study windows so that a double click has a study window it can open.
        RegisterStudyWindows();
        TfrmStudySearch w(*d.db.ctrl, d.sql(), *d.lists);
        // The window must be active for the simulated mouse clicks to reach the grid.
        QVERIFY(showActive(&w));
        click(&w, "btnQuery");
        const Dataset &ds = d.sql().FDQryStudySearch;
        // The unfiltered search lists every series. The loop keeps the last row whose number is
        // N1, and either of S1's two rows opens the same study.
        int row = -1;
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.valueAt(r, ds.fieldIndex(QStringLiteral("study_num"))).toString() == QLatin1String("N1"))
                row = r;
        QVERIFY(row >= 0);
        auto *grid = child<platform::widgets::DBGrid>(&w, "grdStudy");
        // Column 1 of the row; its centre is where the clicks land.
        const QPoint cell = grid->visualRect(grid->model()->index(row, 1)).center();
        QString shown, patient;
        // The study window opens modally, so its state is read from inside the handler, and the
        // handler then rejects it so the double click returns.
        onNextModal([&](QWidget *modal) {
            if (auto *study = qobject_cast<TfrmStudyReport *>(modal)) {
                shown = d.sql().FDQryStudy.asString(QStringLiteral("study_num"));
                patient = d.sql().FDQryPatient.asString(QStringLiteral("name"));
                study->reject();
            }
        });
        // The single click selects the row before the double click opens it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(shown, QStringLiteral("N1"));
        QCOMPARE(patient, QStringLiteral("王小红"));

        // A non-admin user OP1 is set up, which is expected to have no study right.
        d.db.ctrl->Admin = false;
        d.db.ctrl->UserID = QStringLiteral("OP1");
        bool opened = false;
        // If a window opened anyway, its modal loop would block the double click. This timer
        // rejects any modal widget within 10 ms and records that one appeared.
        QTimer guard;
        guard.setInterval(10);
        connect(&guard, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened = true;
                static_cast<QDialog *>(modal)->reject();
            }
        });
        guard.start();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        guard.stop();
        QVERIFY(!opened);
        // Only the first four characters of the access-denied text are compared.
        QVERIFY(d.db.dialogs.messages().last().startsWith(d.lang().Msg_author_access_deny.left(4)));
        // Sets the btnStudy launcher window back to null, so the study window registered for this
        // test does not carry into later tests.
        RegisterLauncherWindow(QStringLiteral("btnStudy"), nullptr);
    }

    // A ticked filter without input names itself; the last such filter wins; nothing is searched.
    void emptyFilters_data()
    {
        // ticked lists the checkboxes to tick and leave without input; named is the checkbox whose
        // caption the message must start with.
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("named");
        for (const char *f : {"chkName", "chkSex", "chkAge", "chkDept", "chkAdmisNum", "chkRoomNum", "chkBedNum",
                              "chkPhys", "chkBodyPart"})
            QTest::newRow(f) << QStringList{f} << f;
        // With both name and age ticked and both left empty, the message names chkAge, the later
        // one in the order checked.
        QTest::newRow("name and second age: the later") << QStringList{"chkName", "chkAge"} << "chkAge";
    }
    void emptyFilters()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QString, named);
        SearchDb d;
        QVERIFY(d.ok);
        TfrmStudySearch w(*d.db.ctrl, d.sql(), *d.lists);
        w.show();
        for (const QString &f : ticked)
            child<QCheckBox>(&w, qPrintable(f))->setChecked(true);
        // Only the second age is emptied (a user clearing the box).
        child<QLineEdit>(child<QDoubleSpinBox>(&w, "spnAge2"), "qt_spinbox_lineedit")->clear();
        child<QCheckBox>(&w, "chkStudyDate")->setChecked(true); // never counts as empty
        click(&w, "btnQuery");
        // The message is the ticked filter's own caption followed by a fixed Chinese suffix.
        const QString caption = child<QCheckBox>(&w, qPrintable(named))->text();
        QCOMPARE(d.db.dialogs.messages(), QStringList{caption + QStringLiteral("没有输入文字")});
        QCOMPARE(d.db.dialogs.calls.first().caption, d.lang().Win_msgbox_cap_info);
        // The check stops the search before it runs, so the result dataset never becomes active.
        QVERIFY(!d.sql().FDQryStudySearch.isActive());
    }

    // Images by each kind: this workstation's only, once per matching diagnosis entry.
    void findImages_data()
    {
        // kind is the index in cbbKind: 0 searches by patient name, 1 by study number, 2 by
        // diagnosis text. ids are the media ids expected, sorted.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("ids");
        // Patient name hits return only S1's rows, including the clip M3, whose file does not
        // exist.
        QTest::newRow("name") << 0 << "小红" << QStringList{"M1", "M2", "M3"};
        QTest::newRow("study number") << 1 << "N2" << QStringList{"M4", "M5"};
        // 慢性 matches DL1 on S1 and DL3, the second entry of S2, but not DL2, so each of M1 to M5
        // is listed once. M6 drops out because it is on another workstation.
        QTest::newRow("diagnosis, any entry") << 2 << "慢性" << QStringList{"M1", "M2", "M3", "M4", "M5"};
        // O'Brien's only image, M6, was taken on WS-THERE, so nothing is expected.
        QTest::newRow("other workstation") << 0 << "O'Brien" << QStringList();
        QTest::newRow("% matches all") << 1 << "%" << QStringList{"M1", "M2", "M3", "M4", "M5"};
        // N_ matches N1 and N2 through the single-character wildcard. N3's only image is on the
        // other workstation.
        QTest::newRow("_ matches one") << 1 << "N_" << QStringList{"M1", "M2", "M3", "M4", "M5"};
        // No diagnosis text contains a quote; the search must still run and return nothing.
        QTest::newRow("quote") << 2 << "'" << QStringList();
        QTest::newRow("1000 characters") << 0 << QString(1000, QLatin1Char('x')) << QStringList();
    }
    void findImages()
    {
        QFETCH(int, kind);
        QFETCH(QString, key);
        QFETCH(QStringList, ids);
        SearchDb d;
        QVERIFY(d.ok && d.addImages());
        TfrmMediaBrowse w(*d.db.ctrl, d.sql());
        w.show();
        // Open stays disabled until a search has found something.
        QVERIFY(!child<QPushButton>(&w, "btnOpen")->isEnabled());
        child<QComboBox>(&w, "cbbKind")->setCurrentIndex(kind);
        child<QLineEdit>(&w, "edtKeyWord")->setText(key);
        click(&w, "btnFilter");
        QStringList found = column(d.sql().FDQryMediaSearch, "id");
        // The order of the result is not checked, so the ids are sorted before comparing.
        found.sort();
        QCOMPARE(found, ids);
        // After the search, Open is expected to be enabled exactly when rows were found.
        QCOMPARE(child<QPushButton>(&w, "btnOpen")->isEnabled(), !ids.isEmpty());
        QCOMPARE(child<QLabel>(&w, "lblRecordCount")->text(), d.lang().Lbl_recordcount + QString::number(ids.size()));
        // For a name search each of S1's three images carries 慢性胃炎, from S1's first diagnosis
        // entry.
        if (kind == 0 && !ids.isEmpty()) // the first diagnosis entry of the study
            QCOMPARE(column(d.sql().FDQryMediaSearch, "content"), QStringList(3, QStringLiteral("慢性胃炎")));
        if (ids.isEmpty()) { // a double click on the empty grid opens nothing
            // Emitting the grid's double-click signal for row 0 on an empty result must open no
            // viewer and show no message.
            emit child<platform::widgets::DBGrid>(&w, "grdMedia")->rowDoubleClicked(0);
            QVERIFY(d.db.dialogs.calls.isEmpty());
        }
    }

    // Opening from the browser: the facts, saving caption and mark, the arrow keys, zooming,
    // Escape. Then the rows that open no viewer.
    void viewer()
    {
        SearchDb d;
        QVERIFY(d.ok && d.addImages());
        const TLang &lang = d.lang();
        TfrmMediaBrowse w(*d.db.ctrl, d.sql());
        w.show();
        // Searching study numbers for N lists all five images on this workstation, so every later
        // row can be located in the same result.
        child<QComboBox>(&w, "cbbKind")->setCurrentIndex(1);
        child<QLineEdit>(&w, "edtKeyWord")->setText(QStringLiteral("N"));
        click(&w, "btnFilter");
        Dataset &found = d.sql().FDQryMediaSearch;
        // Moves the browser's current row to id, then opens it as the Open button does.
        auto openRow = [&](const QString &id) {
            QVERIFY(found.locate(QStringLiteral("id"), id));
            click(&w, "btnOpen");
        };

        bool seen = false;
        // The viewer is modal. All checks run inside this handler, which finally closes it with
        // Escape so openRow returns.
        onNextModal([&](QWidget *v) {
            seen = true;
            QCOMPARE(v->objectName(), QStringLiteral("frmImgView"));
            QCOMPARE(v->windowTitle(), lang.Win_imageview_cap);
            // M1 has lossy_comp 1; the width and height come from the decoded 320x240 file, while
            // the method JPEG comes from the row.
            QCOMPARE(child<QLabel>(v, "lblLossyComp")->text(), QStringLiteral("有损压缩"));
            QCOMPARE(child<QLabel>(v, "lblWidth")->text(), lang.Lbl_width + QStringLiteral("320"));
            QCOMPARE(child<QLabel>(v, "lblHeight")->text(), lang.Lbl_height + QStringLiteral("240"));
            QCOMPARE(child<QLabel>(v, "lblCompMethod")->text(), lang.Lbl_commpmethod + QStringLiteral("JPEG"));
            // Sized to the picture: its width beside the panel, its height above the status bar.
            auto *view = child<platform::widgets::ImageView>(v, "ImgEnView");
            // A 320x240 picture is expected to open at zoom 1.0.
            QCOMPARE(view->zoom(), 1.0);
            child<QPlainTextEdit>(v, "memMediaDesc")->setPlainText(QStringLiteral("胃窦 'a'"));
            child<QCheckBox>(v, "chkPrintSel")->setChecked(true);
            // Save writes the caption and the print mark and leaves the viewer open.
            click(v, "btnSave");
            QCOMPARE(v->isVisible(), true);

            // The wheel zooms around the cursor: the picture point under it stays put (once the
            // picture is larger than the view; a smaller one is centred).
            QApplication::setActiveWindow(v);
            view->setFocus();
            view->setZoom(2.0);
            const QPointF at(100, 80);
            // The picture point under the cursor: the view point minus the picture's top left,
            // divided by the zoom. At zoom 2 with the picture at (0,0), (100,80) is picture point
            // (50,40).
            const QPointF before = (at - QPointF(view->imageRect().topLeft())) / view->zoom();
            QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
            // One wheel notch of 120 turns zoom 2.0 into 2.5, a factor of 1.25.
            QCOMPARE(view->zoom(), 2.5);
            const QPointF after = (at - QPointF(view->imageRect().topLeft())) / view->zoom();
            // After zooming the same picture point must still sit under the cursor, within less
            // than one picture pixel.
            QVERIFY2((after - before).manhattanLength() < 1.0, qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                                                                              .arg(before.x()).arg(before.y())
                                                                              .arg(after.x()).arg(after.y())));
            // Actual size returns to zoom 1.0, and Fit window switches the view to fitting the
            // picture.
            click(v, "btnActualSize");
            QCOMPARE(view->zoom(), 1.0);
            click(v, "btnFitWindow");
            QVERIFY(view->fitToView());

            // The next picture of the series (the clip after it is passed over), then back.
            QTest::keyClick(view, Qt::Key_Right);
            // Right moves to M2, the next picture of series SE1. Its facts change with it:
            // lossless and 200 wide.
            QCOMPARE(d.sql().FDQryMedia.asString(QStringLiteral("id")), QStringLiteral("M2"));
            QCOMPARE(child<QLabel>(v, "lblLossyComp")->text(), QStringLiteral("无损压缩"));
            QCOMPARE(child<QLabel>(v, "lblWidth")->text(), lang.Lbl_width + QStringLiteral("200"));
            // The only row after M2 is the clip M3, so Right leaves M2 current.
            QTest::keyClick(view, Qt::Key_Right); // M3 is a clip: nothing after M2
            QCOMPARE(d.sql().FDQryMedia.asString(QStringLiteral("id")), QStringLiteral("M2"));
            child<QPlainTextEdit>(v, "memMediaDesc")->setPlainText(QStringLiteral("moved on"));
            // The new caption is typed but not saved. Moving to M1 must store it first, and the
            // database check after the viewer closes confirms M2 holds 'moved on'.
            QTest::keyClick(view, Qt::Key_Left); // the changed caption is stored first
            QCOMPARE(d.sql().FDQryMedia.asString(QStringLiteral("id")), QStringLiteral("M1"));
            // Back on M1, the caption and mark saved earlier are shown again.
            QCOMPARE(child<QPlainTextEdit>(v, "memMediaDesc")->toPlainText(), QStringLiteral("胃窦 'a'"));
            QVERIFY(child<QCheckBox>(v, "chkPrintSel")->isChecked());
            QTest::keyClick(v, Qt::Key_Escape);
        });
        openRow(QStringLiteral("M1"));
        QVERIFY(seen);
        // The quote in the caption is stored as typed, and the mark is stored as 1.
        QCOMPARE(d.scalar(QStringLiteral("select media_desc||'|'||print_selected from media_infor where id='M1'")).toString(),
                 QStringLiteral("胃窦 'a'|1"));
        QCOMPARE(d.scalar(QStringLiteral("select media_desc from media_infor where id='M2'")).toString(),
                 QStringLiteral("moved on"));
        QVERIFY(d.db.dialogs.calls.isEmpty());

        // M3 is a clip, but it reaches the viewer, and because c.mkv was never written it ends in
        // the same missing-file message as M4.
        openRow(QStringLiteral("M3")); // a clip opens in the viewer too: its file is missing
        QCOMPARE(d.db.dialogs.messages(), QStringList{QStringLiteral("file not exist")});
        openRow(QStringLiteral("M4"));
        QCOMPARE(d.db.dialogs.messages(), QStringList(2, QStringLiteral("file not exist")));
        // e.jpg exists but is text. The message is the unreadable-image text with the full path in
        // place of %s, using forward slashes although the row stores a backslash, then a newline
        // and the reader's reason.
        openRow(QStringLiteral("M5"));
        QVERIFY(d.db.dialogs.messages().last().startsWith(
            QString(lang.Msg_image_unreadable).replace(QStringLiteral("%s"), d.db.ctrl->LocalIMG + "2024-05/e.jpg") +
            QLatin1Char('\n')));
        QCOMPARE(d.db.dialogs.calls.last().caption, lang.Win_msgbox_cap_error);
        // None of the failed openings may leave a modal window behind.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Pictures larger than the screen open reduced to what it shows, with their own size in the
    // facts and the zoom; pictures over the size limit, or whose header declares more than the
    // reader takes, are refused with the reason.
    void viewerLargePictures()
    {
        SearchDb d;
        QVERIFY(d.ok);
        QDir().mkpath(d.db.ctrl->LocalIMG + QStringLiteral("2024-05"));
        // Only the fourth entry of the hostile set is used, written as tiles.j2k.
        const QList<testpictures::Named> hostile = testpictures::hostileJpeg2000();
        // A 10000x10000 gradient that must open, and a 40000x40000 PNG that is over the pixel
        // limit.
        QVERIFY(TestEnv::writeFile(d.db.ctrl->LocalIMG + QStringLiteral("2024-05/big.jpg"),
                                   testpictures::gradientJpeg(10000, 10000)) &&
                TestEnv::writeFile(d.db.ctrl->LocalIMG + QStringLiteral("2024-05/huge.png"),
                                   testpictures::blackPng(40000, 40000)) &&
                TestEnv::writeFile(d.db.ctrl->LocalIMG + QStringLiteral("2024-05/tiles.j2k"), hostile[3].bytes));
        // All three rows are pictures ('P') of series SE1, so a search for N1 lists them together.
        QVERIFY(d.image(QStringLiteral("M1"), QStringLiteral("SE1"), QStringLiteral("01"), QStringLiteral("P"),
                        QStringLiteral("2024-05\\big.jpg")) &&
                d.image(QStringLiteral("M2"), QStringLiteral("SE1"), QStringLiteral("02"), QStringLiteral("P"),
                        QStringLiteral("2024-05\\huge.png")) &&
                d.image(QStringLiteral("M3"), QStringLiteral("SE1"), QStringLiteral("03"), QStringLiteral("P"),
                        QStringLiteral("2024-05\\tiles.j2k")));
        const TLang &lang = d.lang();
        TfrmMediaBrowse w(*d.db.ctrl, d.sql());
        w.show();
        child<QComboBox>(&w, "cbbKind")->setCurrentIndex(1);
        child<QLineEdit>(&w, "edtKeyWord")->setText(QStringLiteral("N1"));
        click(&w, "btnFilter");
        Dataset &found = d.sql().FDQryMediaSearch;

        bool seen = false;
        onNextModal([&](QWidget *v) {
            seen = true;
            // The facts show the file's own size, not the size of the reduced copy on screen.
            QCOMPARE(child<QLabel>(v, "lblWidth")->text(), lang.Lbl_width + QStringLiteral("10000"));
            QCOMPARE(child<QLabel>(v, "lblHeight")->text(), lang.Lbl_height + QStringLiteral("10000"));
            auto *view = child<platform::widgets::ImageView>(v, "ImgEnView");
            const QSize screen = v->screen()->availableGeometry().size();
            // The reduced copy must be no wider than twice the available screen and no narrower
            // than the screen's shorter side.
            QVERIFY2(view->image().width() <= 2 * screen.width() && view->image().width() >= qMin(screen.width(), screen.height()),
                     qPrintable(QString::number(view->image().width())));
            // Its device-independent size is still 10000x10000, so the reduced copy stands for the
            // whole file in layout and zoom.
            QCOMPARE(view->image().deviceIndependentSize().toSize(), QSize(10000, 10000));
            // 1:1 counts the file's pixels: the picture is 10000 wide at that zoom, and the part in
            // sight is read again at full resolution, that part only.
            click(v, "btnActualSize");
            // At actual size the picture spans 10000 view pixels.
            QCOMPARE(view->imageRect().width(), 10000);
            // The full-resolution part is read asynchronously, so the test waits until it arrives.
            QTRY_VERIFY(!view->detail().isNull());
            const QRect region = view->detailRegion();
            QCOMPARE(view->detail().size(), region.size());
            // Only the visible part is read: one extra pixel is allowed on each side over the
            // viewport.
            QVERIFY(region.width() <= view->viewport()->width() + 1 && region.height() <= view->viewport()->height() + 1);
            const QRgb corner = view->detail().pixel(0, 0);
            // The gradient's red rises with x and its green with y over 0..9999. A region starting
            // at x 5000 should show red near 127, within 6.
            QVERIFY(qAbs(qRed(corner) - region.left() * 255 / 9999) <= 6 && qAbs(qGreen(corner) - region.top() * 255 / 9999) <= 6);
            // Scrolled to the far corner: that part is read in its turn.
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
            // The region's right edge 9999 means the last column, because QRect::right is left +
            // width - 1.
            QTRY_VERIFY(view->detailRegion().right() == 9999);
            const QImage far = view->detail();
            // The far right of the gradient is near full red.
            QVERIFY(qRed(far.pixel(far.width() - 1, far.height() - 1)) > 245);
            // The gradient is where it was: red grows to the right, green downwards.
            const QImage shown = view->image();
            // In the reduced copy the bottom right is bright in both red and green and the top
            // left is dark, so it is neither flipped nor turned.
            const QRgb rightBottom = shown.pixel(shown.width() - 2, shown.height() - 2);
            QVERIFY(qRed(rightBottom) > 240 && qGreen(rightBottom) > 240);
            QVERIFY(qRed(shown.pixel(1, 1)) < 15 && qGreen(shown.pixel(1, 1)) < 15);
            QTest::keyClick(v, Qt::Key_Escape);
        });
        QVERIFY(found.locate(QStringLiteral("id"), QStringLiteral("M1")));
        click(&w, "btnOpen");
        QVERIFY(seen);
        QVERIFY(d.db.dialogs.calls.isEmpty());

        // Each refused file with the text its reason must contain. 40000 x 40000 is 1.6 billion
        // pixels, 1600 megapixels, against a 100-megapixel limit.
        const struct {
            const char *id, *file, *told;
        } refused[] = {{"M2", "huge.png", "40000 x 40000 pixels (1600 megapixels): pictures over 100 megapixels are not read"},
                       {"M3", "tiles.j2k", "62500 tiles of 3 components are not read"}};
        for (const auto &r : refused) {
            QVERIFY(found.locate(QStringLiteral("id"), QString::fromLatin1(r.id)));
            click(&w, "btnOpen");
            // A refused picture opens no viewer; only the error message is shown.
            QVERIFY(!QApplication::activeModalWidget());
            const QString message = d.db.dialogs.messages().last();
            // The message must start with the unreadable text with the path filled in and must
            // contain the reason. It is printed if the check fails.
            QVERIFY2(message.startsWith(QString(lang.Msg_image_unreadable)
                                            .replace(QStringLiteral("%s"), d.db.ctrl->LocalIMG + "2024-05/" + r.file)) &&
                         message.contains(QLatin1String(r.told)),
                     qPrintable(message));
        }
    }

    // A 1080p JPEG 2000 opens at once at a lower resolution and is sharpened on a worker: the
    // part read is the picture's own pixels at the window's scale. Closing the viewer while that
    // reading runs leaves nothing behind.
    void viewerJpeg2000SharpensInTheBackground()
    {
        SearchDb d;
        QVERIFY(d.ok);
        QDir().mkpath(d.db.ctrl->LocalIMG + QStringLiteral("2024-05"));
        // Red rises with x over 0..1919 and green with y over 0..1079. Blue alternates in 8-pixel
        // squares between 200 and 40.
        QImage picture(1920, 1080, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 255 / 1919, y * 255 / 1079, (x / 8 + y / 8) % 2 ? 200 : 40));
        // Encoded as J2K by the imaging module and written where row M1 points.
        const platform::imaging::Encoded j2k = platform::imaging::encode(picture, platform::imaging::Format::J2k);
        QVERIFY(j2k.ok() && TestEnv::writeFile(d.db.ctrl->LocalIMG + QStringLiteral("2024-05/p.j2k"), j2k.bytes));
        QVERIFY(d.image(QStringLiteral("M1"), QStringLiteral("SE1"), QStringLiteral("01"), QStringLiteral("P"),
                        QStringLiteral("2024-05\\p.j2k")));
        TfrmMediaBrowse w(*d.db.ctrl, d.sql());
        w.show();
        child<QComboBox>(&w, "cbbKind")->setCurrentIndex(1);
        child<QLineEdit>(&w, "edtKeyWord")->setText(QStringLiteral("N1"));
        click(&w, "btnFilter");
        QVERIFY(d.sql().FDQryMediaSearch.locate(QStringLiteral("id"), QStringLiteral("M1")));

        bool seen = false;
        onNextModal([&](QWidget *v) {
            seen = true;
            auto *view = child<platform::widgets::ImageView>(v, "ImgEnView");
            // The first picture shown is narrower than 1920, yet it stands for the full 1920x1080
            // in layout.
            QVERIFY(view->image().width() < 1920); // the first look, reduced
            QCOMPARE(view->image().deviceIndependentSize().toSize(), QSize(1920, 1080));
            QTRY_VERIFY(!view->detail().isNull());
            const QRect region = view->detailRegion();
            // At the window's scale the whole picture is in sight, so the sharpened region is the
            // full frame.
            QCOMPARE(region, QRect(0, 0, 1920, 1080));
            const QImage sharp = view->detail();
            QVERIFY(sharp.width() > view->image().width());
            // Its pixels are the picture's at that scale (lossless, so only the scaling differs).
            const QImage expected = picture.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Points near the top left, in the middle and near the bottom right, kept 5 or 6
            // pixels in from the edges.
            for (const QPoint at : {QPoint(5, 5), QPoint(sharp.width() / 2, sharp.height() / 3),
                                    QPoint(sharp.width() - 6, sharp.height() - 6)}) {
                const QRgb a = sharp.pixel(at), b = expected.pixel(at);
                QVERIFY2(qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8,
                         qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
            }
            QTest::keyClick(v, Qt::Key_Escape);
        });
        click(&w, "btnOpen");
        QVERIFY(seen);
        // Closed while the sharper part is being read, again and again.
        for (int i = 0; i < 5; ++i) {
            onNextModal([&](QWidget *v) {
                auto *view = child<platform::widgets::ImageView>(v, "ImgEnView");
                QTRY_VERIFY(view->detailPending() || !view->detail().isNull());
                QTest::keyClick(v, Qt::Key_Escape);
            });
            click(&w, "btnOpen");
            QVERIFY(!QApplication::activeModalWidget());
        }
        QVERIFY(d.db.dialogs.calls.isEmpty());
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        // Without the variable the pictures are not taken and the test is reported as skipped.
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // 2052 is the Chinese language file and 1033 the English one. Each gets a fresh database
        // and loads its file from the application's lang folder.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            SearchDb d;
            QVERIFY(d.ok && d.addImages());
            QVERIFY(d.db.ctrl->Lang.LoadLang(d.db.env.appPath() + QStringLiteral("lang/") + language +
                                             QStringLiteral(".lng")));
            const bool zh = language == QLatin1String("2052");
            TfrmStudySearch s(*d.db.ctrl, d.sql(), *d.lists);
            s.setWindowTitle(zh ? QStringLiteral("报告查询") : QStringLiteral("Study Search"));
            s.show();
            QVERIFY(QTest::qWaitForWindowExposed(&s));
            // An unfiltered search, so the grid is full in the pictures.
            click(&s, "btnQuery");
            // Each size is given 50 ms to lay out again before the window is grabbed.
            for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
                s.resize(size);
                QTest::qWait(50);
                QVERIFY(s.grab().save(QStringLiteral("%1/search_%2x%3_%4.png").arg(dir).arg(size.width()).arg(size.height()).arg(language)));
            }
            s.close();
            TfrmMediaBrowse m(*d.db.ctrl, d.sql());
            m.setWindowTitle(zh ? QStringLiteral("影像浏览") : QStringLiteral("Image Browser"));
            m.show();
            child<QComboBox>(&m, "cbbKind")->setCurrentIndex(2);
            // The Chinese pictures search diagnoses for 慢性. The English ones use %, which matches
            // every diagnosis.
            child<QLineEdit>(&m, "edtKeyWord")->setText(zh ? QStringLiteral("慢性") : QStringLiteral("%"));
            click(&m, "btnFilter");
            QTest::qWait(50);
            QVERIFY(m.grab().save(QStringLiteral("%1/media_%2.png").arg(dir, language)));
            m.close();
            // Adds a 1920x1080 picture as M9, so the viewer is also shown with a large picture
            // beside M1's 320x240. These two results are not checked.
            d.writePicture(QStringLiteral("2024-05/big.jpg"), platform::imaging::Format::Jpeg, QSize(1920, 1080));
            d.image(QStringLiteral("M9"), QStringLiteral("SE1"), QStringLiteral("09"), QStringLiteral("P"),
                    QStringLiteral("2024-05\\big.jpg"));
            for (const QString &id : {QStringLiteral("M1"), QStringLiteral("M9")}) {
                // The viewer is built directly on the media row loaded by id, not opened from the
                // browser. It must load as Ok and is sized to the picture before it is shown.
                d.sql().LoadMediaFromID(id);
                TfrmImgView v(*d.db.ctrl, d.sql());
                QVERIFY(v.LoadCurrent() == TfrmImgView::TLoad::Ok);
                v.FitWindowToPicture();
                v.show();
                QVERIFY(QTest::qWaitForWindowExposed(&v));
                QTest::qWait(50);
                QVERIFY(v.grab().save(QStringLiteral("%1/viewer_%2_%3.png").arg(dir, id, language)));
            }
        }
    }
};

// QTEST_MAIN creates the application and runs every private slot of TestSearch, each _data slot
// first for the test it feeds.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
