// The widget gallery: with LUMORA_SHOT_DIR set, every control is rendered in its states (Chinese
// and long texts, required, disabled) in the application's look, one PNG per sheet, to be looked
// at. Without it the sheets are still built and painted, which catches crashes in painting.

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbnavigator.h"
#include "platform/widgets/eventcalendar.h"
#include "platform/widgets/imageview.h"
#include "platform/widgets/requiredmarking.h"
#include "support/testenv.h"
#include "platform/widgets/thumbnaillist.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using platform::data::Connection;
using platform::data::Dataset;
using platform::data::PickList;
using namespace platform::widgets;

namespace {

// Long text reused as patient P2's address and as the note of the second media row, so grid cells,
// form edits and thumbnail notes all get a value far wider than their space.
const QString kLong = QStringLiteral("北京市海淀区中关村南大街二十七号院某某小区三号楼二单元一千二百零三室（长地址测试）");

// Builds a transparent ARGB picture with a soft radial blob in it; for 640 by 480 the ellipse
// spans (64,48) to (576,432), and the gradient, centred at (320,240) with radius 320, fades to
// fully transparent at its edge.
QImage samplePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // Format_ARGB32 starts with undefined pixels, so the fill is what makes the area outside the
    // ellipse transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(w / 2.0, h / 2.0, w / 2.0);
    g.setColorAt(0, QColor(250, 200, 170));
    g.setColorAt(0.7, QColor(180, 70, 60));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(w * 0.1, h * 0.1, w * 0.8, h * 0.8));
    return img;
}

} // namespace

// QtTest runs the private slots in declaration order: initTestCase seeds the shared database, the
// three sheet slots read it, and cleanupTestCase reports the saved files.
class TestWidgetsGallery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // One encrypted database file inside m_dir, opened once in initTestCase and shared by every
    // sheet's datasets.
    Connection m_conn;
    // Empty unless LUMORA_SHOT_DIR is set; shoot only writes PNGs when it is non-empty.
    QString m_shots;
    // Every PNG path saved so far, printed by cleanupTestCase.
    QStringList m_written;

    // Shows the sheet, waits until the window system has exposed it and flushes pending events so
    // layout and painting are done before grab renders it. A failing QVERIFY here returns only
    // from this helper, but QtTest still marks the calling slot as failed.
    void shoot(QWidget *w, const QString &name)
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCoreApplication::processEvents();
        const QImage img = w->grab().toImage();
        QVERIFY(!img.isNull());
        if (!m_shots.isEmpty()) {
            // For a shot directory "shots" and the name "grid" this gives "shots/grid.png"; saving
            // overwrites a file of that name.
            const QString path = m_shots + QLatin1Char('/') + name + QStringLiteral(".png");
            QVERIFY(img.save(path));
            m_written << path;
        }
    }

private slots:
    void initTestCase()
    {
        m_shots = qEnvironmentVariable("LUMORA_SHOT_DIR");
        // mkpath creates missing parent directories and also succeeds when the directory already
        // exists.
        if (!m_shots.isEmpty())
            QVERIFY(QDir().mkpath(m_shots));
        // The stylesheet is read from the source tree, so the sheets show the real look; if the
        // file cannot be opened the whole test fails before any sheet is built.
        QFile qss((TestEnv::sourceDir() + QStringLiteral("/resources/style/lumora.qss")));
        QVERIFY(qss.open(QIODevice::ReadOnly));
        applyLook(*qApp, QString::fromUtf8(qss.readAll()));

        // The password mixes non-ASCII text with a single quote.
        QVERIFY(m_conn.open(m_dir.filePath(QStringLiteral("gal.db")), QStringLiteral("画廊'pw")));
        QVERIFY(m_conn.execute(QStringLiteral(
            "CREATE TABLE patient (id TEXT PRIMARY KEY, code TEXT, name TEXT, sex TEXT, birth TEXT, phone TEXT, "
            "id_number TEXT, address TEXT, comments TEXT, smoking TEXT, age INTEGER, disabled INTEGER, create_date TEXT)")));
        QVERIFY(m_conn.execute(QStringLiteral("CREATE TABLE dic (id TEXT PRIMARY KEY, data_code TEXT, help_code TEXT, data_value TEXT)")));
        // The data_code values 1, 2 and 9 are exactly the sex codes written into patient, so
        // lookups resolve every row; the third value is long to stress combo widths.
        QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO dic VALUES ('S1','1','NAN','男'),('S2','2','NV','女'),('S3','9','WZ','未知的性别（很长的说明文字）')")));
        const QStringList names = {QStringLiteral("张三"), QStringLiteral("O'Brien \"Jack\""), QStringLiteral("欧阳娜娜"),
                                   QStringLiteral("李四"), QStringLiteral("王小明")};
        // Forty rows, enough to scroll the grids. Codes are zero-padded ("001" for i = 0), so
        // "order by code" keeps the loop order. Sex is 9 when i % 3 == 2, otherwise 1 or 2 by
        // parity. Birth stays a valid date for all i below 40: year 60 + i never exceeds 99, month
        // i % 9 + 1 is 1 to 9, and the day is "1" followed by i % 9, so 10 to 18. Only i = 1 gets
        // an ID number, only i = 2 the long address, and disabled is 1 for i = 3, 7, 11 and so on.
        for (int i = 0; i < 40; ++i)
            QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO patient VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                   {QStringLiteral("P%1").arg(i), QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                                    names[i % names.size()], QString::number(i % 3 == 2 ? 9 : i % 2 + 1),
                                    QStringLiteral("19%1-0%2-1%3").arg(60 + i).arg(i % 9 + 1).arg(i % 9),
                                    QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0')),
                                    i == 1 ? QStringLiteral("11010519800229123X") : QString(), i == 2 ? kLong : QStringLiteral("上海市"),
                                    QStringLiteral("备注第%1行").arg(i), QString::number(i % 2), 20 + i, i % 4 == 3 ? 1 : 0,
                                    QStringLiteral("2024-05-06 08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))}));
    }

    // Lists each saved image so a run prints where to look; nothing is printed without a shot
    // directory.
    void cleanupTestCase()
    {
        for (const QString &p : std::as_const(m_written))
            qInfo("shot: %s", qPrintable(p));
    }

    void gridSheet()
    {
        // ds is declared before sheet, so the grids, destroyed with sheet, go away before the
        // dataset they point to.
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from patient order by code"));
        QVERIFY(ds.open());
        QWidget sheet;
        sheet.setWindowTitle(QStringLiteral("表格"));
        auto *lay = new QGridLayout(&sheet);
        // Each call creates a grid with identical columns on the shared dataset, differing only in
        // multi-select and enabled state.
        auto make = [&](bool multi, bool enabled) {
            auto *g = new DBGrid(&sheet);
            g->setColumns({{QStringLiteral("code"), QStringLiteral("编号"), 60, Qt::AlignCenter},
                           {QStringLiteral("name"), QStringLiteral("姓名"), 120},
                           {QStringLiteral("sex"), QStringLiteral("性别"), 70},
                           {QStringLiteral("disabled"), QStringLiteral("停用"), 50},
                           {QStringLiteral("address"), QStringLiteral("地址（很长的列标题）"), 220},
                           {QStringLiteral("create_date"), QStringLiteral("创建日期"), 150}});
            g->setDataset(&ds);
            g->setMultiSelect(multi);
            // The 0/1 "disabled" column is drawn as a checkbox instead of text.
            g->setCheckBoxColumn(QStringLiteral("disabled"));
            // Pick items map the stored sex codes 1, 2 and 9 to display labels.
            g->appendPickItem(QStringLiteral("sex"), QStringLiteral("男"), QStringLiteral("1"));
            g->appendPickItem(QStringLiteral("sex"), QStringLiteral("女"), QStringLiteral("2"));
            g->appendPickItem(QStringLiteral("sex"), QStringLiteral("未知"), QStringLiteral("9"));
            g->setEnabled(enabled);
            return g;
        };
        auto *plain = make(false, true);
        auto *multi = make(true, true);
        // Rows 1 and 3 are checked only in the multi-select grid, so its per-row checkboxes show
        // both states.
        multi->setRowChecked(1, true);
        multi->setRowChecked(3, true);
        auto *off = make(false, false);
        lay->addWidget(new QLabel(QStringLiteral("只读表格，整行选择，选项列表与复选框列"), &sheet), 0, 0);
        lay->addWidget(plain, 1, 0);
        lay->addWidget(new QLabel(QStringLiteral("多选（每行一个复选框）"), &sheet), 2, 0);
        lay->addWidget(multi, 3, 0);
        lay->addWidget(new QLabel(QStringLiteral("禁用"), &sheet), 4, 0);
        lay->addWidget(off, 5, 0);
        // The row change is made after all three grids are attached to the shared dataset.
        QVERIFY(ds.moveTo(2));
        sheet.resize(760, 720);
        shoot(&sheet, QStringLiteral("grid"));
    }

    void formSheet()
    {
        // Supplies the lookup list for the sex and ID-type combos; like ds, it is declared before
        // sheet so it outlives the controls.
        Dataset list(&m_conn);
        list.setSql(QStringLiteral("select * from dic order by data_code"));
        QVERIFY(list.open());
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from patient order by code"));
        QVERIFY(ds.open());
        // Positioning before the controls are bound makes each bound control show that record from
        // the start.
        QVERIFY(ds.moveTo(2));

        QWidget sheet;
        auto *outer = new QHBoxLayout(&sheet);
        auto column = [&](bool enabled, const QString &title) {
            auto *box = new QGroupBox(title, &sheet);
            auto *form = new QFormLayout(box);
            // Every label starts as "?" and gets an object name; MarkRequiredControls finds labels
            // and controls by these names, so they must match the rows list below.
            auto add = [&](const QString &lblName, QWidget *w, const QString &name) {
                auto *lbl = new QLabel(QStringLiteral("?"), box);
                lbl->setObjectName(lblName);
                w->setObjectName(name);
                form->addRow(lbl, w);
            };
            auto *name = new DBEdit(box);
            name->setDataField(&ds, QStringLiteral("name"));
            add(QStringLiteral("tsLblName"), name, QStringLiteral("DBAdvEdtName"));
            auto *sex = new DBLookupCombo(box);
            sex->setListSource(&list, QStringLiteral("data_code"), QStringLiteral("data_value"),
                               {QStringLiteral("data_code"), QStringLiteral("help_code"), QStringLiteral("data_value")},
                               {QStringLiteral("data_code"), QStringLiteral("help_code")});
            sex->setDataField(&ds, QStringLiteral("sex"));
            add(QStringLiteral("tsLblSex"), sex, QStringLiteral("DBLCbbEhSex"));
            // Given a list source but no data field, this combo stays blank, showing an empty
            // required control.
            auto *empty = new DBLookupCombo(box);
            empty->setListSource(&list, QStringLiteral("data_code"), QStringLiteral("data_value"));
            add(QStringLiteral("tsLblIDType"), empty, QStringLiteral("DBLCbbEhIDType"));
            auto *birth = new DBDateBox(box);
            birth->setDataField(&ds, QStringLiteral("birth"));
            add(QStringLiteral("tsLblBirthDay"), birth, QStringLiteral("sDBDTedtBirth"));
            auto *emptyDate = new DateBox(box);
            add(QStringLiteral("tsLblAdmit"), emptyDate, QStringLiteral("sDateEdtAdmit"));
            // Not bound to any field, so only the placeholder and the digits-and-X filter show.
            auto *idn = new DBEdit(box);
            idn->setCharFilter(CharFilter::DigitsAndX);
            idn->setPlaceholderText(QStringLiteral("输入个人身份识别号码"));
            add(QStringLiteral("tsLblID_Number"), idn, QStringLiteral("DBAdvEdtIDNum"));
            auto *phone = new DBEdit(box);
            phone->setDataField(&ds, QStringLiteral("phone"));
            phone->setCharFilter(CharFilter::Digits);
            add(QStringLiteral("tsLblPhone"), phone, QStringLiteral("DBAdvEdtPhone"));
            auto *addr = new DBEdit(box);
            addr->setDataField(&ds, QStringLiteral("address"));
            add(QStringLiteral("tsLblSTAddress"), addr, QStringLiteral("DBAdvEdtAddress"));
            auto *age = new DBSpinBox(box);
            age->setDataField(&ds, QStringLiteral("age"));
            add(QStringLiteral("tsLblAge"), age, QStringLiteral("sDBSpinAge"));
            auto *smoke = new DBCheckBox(box);
            // Checked maps to "1" and unchecked to "0", the values the seed loop writes as i % 2.
            smoke->setValues(QStringLiteral("1"), QStringLiteral("0"));
            smoke->setDataField(&ds, QStringLiteral("smoking"));
            smoke->setText(QStringLiteral("吸烟"));
            add(QStringLiteral("tsLblSmoking"), smoke, QStringLiteral("sDBChkSmoking"));
            auto *created = new DBText(box);
            created->setDataField(&ds, QStringLiteral("create_date"));
            add(QStringLiteral("tsLblCreateDate"), created, QStringLiteral("sDBTxtCreate"));
            auto *memo = new DBMemo(box);
            memo->setDataField(&ds, QStringLiteral("comments"));
            memo->setFixedHeight(60);
            add(QStringLiteral("tsLblComments"), memo, QStringLiteral("sDBMmoComments"));
            auto *nav = new DBNavigator(box);
            nav->setDataset(&ds);
            form->addRow(nav);
            auto *buttons = new QHBoxLayout;
            buttons->addWidget(new QPushButton(QStringLiteral("保存"), box));
            buttons->addWidget(new QPushButton(QStringLiteral("取消"), box));
            form->addRow(buttons);
            // Each entry gives a caption, the object name to find in box, a kind tag and whether
            // it is required; ID type and admit date appear twice, once for the label and once for
            // the control itself.
            const QList<RequiredControl> rows = {
                {QStringLiteral("姓名"), QStringLiteral("tsLblName"), QStringLiteral("lbl"), true},
                {QStringLiteral("性别"), QStringLiteral("tsLblSex"), QStringLiteral("lbl"), true},
                {QStringLiteral("证件类型"), QStringLiteral("tsLblIDType"), QStringLiteral("lbl"), true},
                {QStringLiteral("出生日期"), QStringLiteral("tsLblBirthDay"), QStringLiteral("lbl"), false},
                {QStringLiteral("入院日期"), QStringLiteral("tsLblAdmit"), QStringLiteral("lbl"), true},
                {QStringLiteral("身份证号"), QStringLiteral("tsLblID_Number"), QStringLiteral("lbl"), false},
                {QStringLiteral("电话"), QStringLiteral("tsLblPhone"), QStringLiteral("lbl"), false},
                {QStringLiteral("地址"), QStringLiteral("tsLblSTAddress"), QStringLiteral("lbl"), false},
                {QStringLiteral("年龄"), QStringLiteral("tsLblAge"), QStringLiteral("lbl"), false},
                {QStringLiteral("嗜好"), QStringLiteral("tsLblSmoking"), QStringLiteral("lbl"), false},
                {QStringLiteral("创建时间"), QStringLiteral("tsLblCreateDate"), QStringLiteral("lbl"), false},
                {QStringLiteral("备注"), QStringLiteral("tsLblComments"), QStringLiteral("lbl"), false},
                {QStringLiteral("证件类型"), QStringLiteral("DBLCbbEhIDType"), QStringLiteral("cbb"), true},
                {QStringLiteral("入院日期"), QStringLiteral("sDateEdtAdmit"), QStringLiteral("dtp"), true},
            };
            // The check expects an empty result, since every name listed was set by add in this
            // same box.
            QVERIFY(MarkRequiredControls(box, rows, QStringLiteral("必填项")).isEmpty());
            // Disabling after marking lets the second column show required marks in the disabled
            // state.
            box->setEnabled(enabled);
            outer->addWidget(box);
        };
        column(true, QStringLiteral("数据控件（必填项标红）"));
        column(false, QStringLiteral("禁用状态"));
        sheet.resize(900, 640);
        shoot(&sheet, QStringLiteral("form"));
    }

    void calendarAndPictures()
    {
        QWidget sheet;
        auto *lay = new QGridLayout(&sheet);
        auto *cal = new EventCalendar(&sheet);
        // Events are placed relative to today so the sheet has marked days near the current date
        // on any run.
        const QDate today = QDate::currentDate();
        cal->addEvent(today.addDays(2), QStringLiteral("张三 上腹部"));
        cal->addEvent(today.addDays(5), QStringLiteral("李四"));
        cal->addEvent(QDate(today.year(), today.month(), 1), QStringLiteral("王五"));
        lay->addWidget(cal, 0, 0);

        auto *view = new ImageView(&sheet);
        view->setImage(samplePicture(640, 480));
        lay->addWidget(view, 0, 1);
        auto *zoomed = new ImageView(&sheet);
        zoomed->setImage(samplePicture(200, 150));
        // At zoom 3 the 200 by 150 picture paints as 600 by 450, larger than its grid cell.
        zoomed->setZoom(3.0);
        lay->addWidget(zoomed, 1, 1);

        Dataset ds(&m_conn);
        // Created here rather than in initTestCase; the slot runs once per process, so the CREATE
        // does not meet an existing table.
        QVERIFY(m_conn.execute(QStringLiteral("CREATE TABLE media (id TEXT PRIMARY KEY, acqu_num INTEGER, icon BLOB, ratio REAL, note TEXT)")));
        for (int i = 0; i < 4; ++i) {
            QByteArray png;
            QBuffer buf(&png);
            // The buffer writes into png, so each row stores a real PNG blob that the thumbnail
            // mapper decodes again.
            buf.open(QIODevice::WriteOnly);
            samplePicture(128, 96).save(&buf, "PNG");
            QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO media VALUES (?, ?, ?, ?, ?)"),
                                   {QStringLiteral("M%1").arg(i), i + 1, png, 17.3 * (i + 1), i == 1 ? kLong : QStringLiteral("JPEG")}));
        }
        ds.setSql(QStringLiteral("select * from media order by acqu_num"));
        QVERIFY(ds.open());
        auto *thumbs = new ThumbnailList(&sheet);
        thumbs->setDeleteText(QStringLiteral("删除"));
        // The mapper is called with a row index and builds that row's item, looking up each column
        // by name on every call.
        thumbs->setDataset(&ds, [](const Dataset &d, int row) {
            ThumbnailItem it;
            // QImage::fromData decodes the stored PNG; an unreadable blob would yield a null
            // image.
            it.thumbnail = QImage::fromData(d.valueAt(row, d.fieldIndex(QStringLiteral("icon"))).toByteArray());
            it.caption = QStringLiteral("采集序号:%1").arg(d.valueAt(row, d.fieldIndex(QStringLiteral("acqu_num"))).toInt());
            it.notes = QStringLiteral("图像类型:%1,打印:1").arg(d.valueAt(row, d.fieldIndex(QStringLiteral("note"))).toString());
            it.info = QStringLiteral("2024-05-06 10:11:12");
            it.progress = d.valueAt(row, d.fieldIndex(QStringLiteral("ratio"))).toDouble();
            return it;
        });
        // Moves the dataset to another row after the list is attached.
        QVERIFY(ds.moveTo(1));
        lay->addWidget(thumbs, 1, 0);
        sheet.resize(820, 640);
        shoot(&sheet, QStringLiteral("calendar_pictures"));
    }
};

// QTEST_MAIN creates the application object the widgets need; the moc include supplies the
// meta-object code for the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestWidgetsGallery)
#include "tst_widgets_gallery.moc"
