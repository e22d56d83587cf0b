// Marks over pictures and the comparison with earlier studies, on a real encrypted database with
// real picture files: the vector data and its drawing, the viewer's tools driven by mouse and
// keys, the stored rows and the untouched files, the printed picture read back from the PDF, the
// comparison window, and backup and restore.

#include "app/udmctrl.h"
#include "capture/ucap_panel.h"
#include "app/ulang.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dicom/udicom.h"
#include "platform/dicom/dicomobject.h"
#include "platform/imaging/annotation.h"
#include "platform/imaging/imagecodec.h"
#include "platform/report/exports.h"
#include "platform/widgets/annotationview.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/thumbnaillist.h"
#include "reports/udmprint.h"
#include "studies/ucompare.h"
#include "studies/umedia_browse.h"
#include "studies/uimage_view.h"
#include "support/clinic.h"
#include "support/dicompeers.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QCryptographicHash>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

using platform::imaging::Annotation;
using platform::imaging::Shape;
using platform::widgets::AnnotationView;
namespace rpt = platform::report;

namespace {

const QString kStudyGroup = QStringLiteral("370455FE-844A-5AA9-824F-BF68F2E7B6EC");
const QSize kPicture(640, 480);

QByteArray sha(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// A picture with a colour per region, so that a misplaced mark shows.
QImage testPicture(const QColor &base)
{
    QImage img(kPicture, QImage::Format_RGB32);
    img.fill(base);
    QPainter(&img).fillRect(QRect(320, 240, 320, 240), QColor(60, 60, 60));
    return img;
}

// Patient P1 with an earlier study S1 (2024-03-01, picture M1) and today's S2 (2024-12-13,
// picture M2 marked to print); patient P2 with S3; P1's deleted S4. Picture files are real JPEGs.
struct AnnotDb : ListsDb {
    QTemporaryDir images;
    std::unique_ptr<TDMPrint> print;
    AnnotDb()
    {
        if (!ok)
            return;
        db.ctrl->WSID = QStringLiteral("WS-A");
        db.ctrl->LocalIMG = images.path() + QLatin1Char('/');
        print = std::make_unique<TDMPrint>(sql(), *db.ctrl);
        DMPrint = print.get();
        print->SetViewers({[](rpt::Report &, QWidget *) {}, {}, {}});
        QDir().mkpath(images.filePath(QStringLiteral("2024-12")));
        ok = testPicture(QColor(200, 150, 120)).save(images.filePath(QStringLiteral("2024-12/m1.jpg")), "JPEG", 95) &&
             testPicture(QColor(120, 160, 210)).save(images.filePath(QStringLiteral("2024-12/m2.jpg")), "JPEG", 95) &&
             exec(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values ('P1','张三','1',0),('P2','李四','1',0)")) &&
             exec(QStringLiteral("insert into visit_infor (id,patient_id,age) values ('V1','P1',50),('V2','P1',50),('V3','P2',60)")) &&
             exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,parts,study_diag,phys_id,"
                                 "create_u_id,deleted) values "
                                 "('S1','P1','V1','N1','2024-03-01 09:00:00','胃窦','慢性浅表性胃炎',?1,?1,0),"
                                 "('S2','P1','V2','N2','2024-12-13 09:30:00','胃窦','胃溃疡',?1,?1,0),"
                                 "('S3','P2','V3','N3','2024-06-01 09:00:00','食管','正常',?1,?1,0),"
                                 "('S4','P1','V1','N4','2024-05-01 09:00:00','胃体','',?1,?1,1)"),
                  {seed::AdminId}) &&
             exec(QStringLiteral("insert into series_infor (id,study_id,series_num) values ('SE1','S1','01'),('SE2','S2','01'),"
                                 "('SE3','S3','01')")) &&
             exec(QStringLiteral("insert into media_infor (id,series_id,acqu_num,media_type,file_path,lossy_comp,print_selected,"
                                 "acqu_date) values ('M1','SE1','01','P','2024-12\\m1.jpg',1,0,'2024-03-01 09:10:00'),"
                                 "('M2','SE2','01','P','2024-12\\m2.jpg',1,1,'2024-12-13 09:40:00')"));
        sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        // The two-picture layout for the studies: today's picture and a comparison picture.
        const QString two = scalar(QStringLiteral("select id from print_fmt where template=0 and code='03'")).toString();
        ok = ok && !two.isEmpty() && exec(QStringLiteral("update study_infor set pt_ft_id=?"), {two});
    }
    ~AnnotDb()
    {
        if (DMPrint == print.get())
            DMPrint = nullptr;
    }
    QString file(const char *name) { return images.filePath(QStringLiteral("2024-12/") + QLatin1String(name)); }
    // The report of N2 as PDF, its first page rendered at dpi; frames: its picture frames in mm.
    QImage printedPage(const QString &dir, int dpi, QList<QRectF> *frames)
    {
        print->LocateStudyFormat(scalar(QStringLiteral("select pt_ft_id from study_infor where id='S2'")).toString());
        const QString pdf = print->StudySaveAsPdf(QStringLiteral("N2"), [&](const QString &) {
            return QDir(dir).filePath(QStringLiteral("n2.pdf"));
        });
        if (pdf.isEmpty())
            return QImage();
        frames->clear();
        for (const auto &it : print->frxReport.prepared().pages.first().items)
            if (it.kind == rpt::PreparedItem::Kind::Picture && !it.image.isNull())
                frames->append(it.rect);
        QProcess p;
        p.start(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, QDir(dir).filePath(QStringLiteral("page"))});
        p.waitForFinished(120000);
        return QImage(QDir(dir).filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
    }
};

// The part of a page a frame (mm) covers, at dpi.
QRect framePixels(const QRectF &mm, int dpi)
{
    const double k = dpi / 25.4;
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k).toAlignedRect();
}

// The mean difference between a part of the page and a reference of its size, and how many
// pixels differ by more than limit in some channel. Each pixel is compared with the closest of
// the reference's pixel and its neighbours: a frame placed to a pixel and anti-aliased edges
// move an edge by one pixel, a missing or misplaced mark moves it by many.
double meanDifference(const QImage &page, const QRect &r, const QImage &reference, int limit, int *far)
{
    const QImage ref = reference.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const auto diff = [](QRgb a, QRgb b) {
        return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
    };
    double sum = 0;
    *far = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            const QRgb a = page.pixel(r.x() + x, r.y() + y);
            int d = 255;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (ref.valid(x + dx, y + dy))
                        d = qMin(d, diff(a, ref.pixel(x + dx, y + dy)));
            sum += d;
            *far += d > limit;
        }
    return sum / (r.width() * r.height());
}

// Marks of every kind, for the round trip and the print.
Annotation everyKind()
{
    Annotation a;
    a.mmPerPixel = 0.05;
    a.shapes = {Shape{Shape::Kind::Rect, {{40, 40}, {300, 200}}, QColor(255, 0, 0), 10, {}, 24},
                Shape{Shape::Kind::Arrow, {{600, 60}, {420, 180}}, QColor(0, 255, 0), 8, {}, 24},
                Shape{Shape::Kind::Ellipse, {{360, 280}, {600, 440}}, QColor(255, 255, 0), 6, {}, 24},
                Shape{Shape::Kind::Freehand, {{50, 300}, {80, 320}, {120, 310}, {160, 360}}, QColor(0, 255, 255), 5, {}, 24},
                Shape{Shape::Kind::Text, {{60, 440}}, QColor(255, 255, 255), 3, QStringLiteral("溃疡 ulcer"), 36},
                Shape{Shape::Kind::Length, {{100, 250}, {300, 250}}, QColor(255, 0, 255), 4, {}, 20}};
    return a;
}

} // namespace

class TestAnnot : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // Every kind survives JSON as it was; texts that are no marks are refused and change nothing;
    // the marks land in the same place of a picture drawn at any size.
    void marksAsVectorData()
    {
        const Annotation a = everyKind();
        Annotation back;
        QVERIFY(Annotation::fromJson(a.toJson(), &back));
        QCOMPARE(back, a);
        QCOMPARE(back.lengthText(back.shapes.last()), QStringLiteral("10.0 mm"));
        back.mmPerPixel = 0;
        QCOMPARE(back.lengthText(back.shapes.last()), QStringLiteral("200 px"));

        for (const char *bad : {"", "[]", "{\"v\":2,\"shapes\":[]}", "{\"v\":1,\"shapes\":[{\"kind\":\"star\",\"pts\":[1,2,3,4],\"color\":\"#ff0000\"}]}",
                                "{\"v\":1,\"shapes\":[{\"kind\":\"rect\",\"pts\":[1,2],\"color\":\"#ff0000\"}]}",
                                "{\"v\":1,\"shapes\":[{\"kind\":\"rect\",\"pts\":[1,2,3,4],\"color\":\"nope\"}]}"}) {
            Annotation kept = a;
            QString why;
            QVERIFY2(!Annotation::fromJson(QByteArray(bad), &kept, &why), bad);
            QVERIFY(!why.isEmpty());
            QCOMPARE(kept, a);
        }

        // A thick red rectangle's edge at its place at the picture's size and at a third of it.
        Annotation rect;
        rect.shapes = {Shape{Shape::Kind::Rect, {{60, 60}, {420, 300}}, QColor(255, 0, 0), 12, {}, 24}};
        for (const double scale : {1.0, 1.0 / 3}) {
            const QImage small = testPicture(Qt::black).scaled(kPicture * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage out = platform::imaging::annotated(small, kPicture, rect);
            QCOMPARE(out.size(), small.size());
            const QColor edge = out.pixelColor(QPoint(qRound(60 * scale), qRound(180 * scale)));
            const QColor inside = out.pixelColor(QPoint(qRound(240 * scale), qRound(180 * scale)));
            QVERIFY2(edge.red() > 200 && edge.green() < 60, qPrintable(edge.name()));
            QCOMPARE(inside, QColor(Qt::black));
        }
        // Picking: the rectangle's outline, not its inside.
        QCOMPARE(rect.shapeAt(QPointF(62, 200), 3), 0);
        QCOMPARE(rect.shapeAt(QPointF(240, 180), 3), -1);
    }

    // The tools driven by mouse and keys: draw each kind, move a mark, undo and redo, change its
    // colour, delete it; Save stores the vector data and leaves the picture's bytes as they were.
    void viewerToolsDrawMoveUndoDelete()
    {
        AnnotDb d;
        QVERIFY(d.ok);
        const QByteArray before = sha(d.file("m2.jpg"));
        d.sql().LoadMediaFromID(QStringLiteral("M2"));
        TfrmImgView v(*d.db.ctrl, d.sql());
        QVERIFY(v.LoadCurrent() == TfrmImgView::TLoad::Ok);
        v.resize(1100, 700);
        QVERIFY(showActive(&v));
        AnnotationView *view = v.annotationView();
        QWidget *port = view->viewport();
        const auto at = [&](double x, double y) { return view->toView(QPointF(x, y)).toPoint(); };
        const auto drag = [&](QPointF from, QPointF to) {
            QTest::mousePress(port, Qt::LeftButton, {}, at(from.x(), from.y()));
            QTest::mouseMove(port, at((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
            QTest::mouseMove(port, at(to.x(), to.y()));
            QTest::mouseRelease(port, Qt::LeftButton, {}, at(to.x(), to.y()));
        };
        const double slack = 1.5 / (view->imageRect().width() / double(kPicture.width())); // a view pixel
        const auto near = [&](QPointF a, QPointF b) { return QLineF(a, b).length() <= slack + 0.01; };

        click(&v, "btnAnnotRect");
        child<QSpinBox>(&v, "spnAnnotWidth")->setValue(6);
        drag({100, 100}, {300, 250});
        click(&v, "btnAnnotArrow");
        drag({500, 80}, {400, 160});
        click(&v, "btnAnnotFreehand");
        QTest::mousePress(port, Qt::LeftButton, {}, at(50, 400));
        for (int x = 60; x <= 200; x += 20)
            QTest::mouseMove(port, at(x, 400 + (x % 40)));
        QTest::mouseRelease(port, Qt::LeftButton, {}, at(200, 400));
        click(&v, "btnAnnotText");
        d.db.dialogs.textAnswers = {QStringLiteral("息肉"), std::nullopt};
        QTest::mouseClick(port, Qt::LeftButton, {}, at(420, 300));
        QTest::mouseClick(port, Qt::LeftButton, {}, at(420, 350)); // cancelled: no label
        click(&v, "btnAnnotCalibrate");
        d.db.dialogs.textAnswers = {QStringLiteral("12,5")};
        drag({100, 450}, {350, 450});
        click(&v, "btnAnnotEllipse");
        QTest::mouseClick(port, Qt::LeftButton, {}, at(500, 400)); // a click draws nothing

        const Annotation drawn = view->annotation();
        QCOMPARE(drawn.shapes.size(), 5);
        const Shape &rect = drawn.shapes[0];
        QCOMPARE(rect.kind, Shape::Kind::Rect);
        QVERIFY(near(rect.points[0], {100, 100}) && near(rect.points[1], {300, 250}));
        QCOMPARE(rect.width, 6.0);
        QCOMPARE(drawn.shapes[1].kind, Shape::Kind::Arrow);
        QVERIFY(near(drawn.shapes[1].points[1], {400, 160}));
        QCOMPARE(drawn.shapes[2].kind, Shape::Kind::Freehand);
        QVERIFY(drawn.shapes[2].points.size() >= 6);
        QCOMPARE(drawn.shapes[3].kind, Shape::Kind::Text);
        QCOMPARE(drawn.shapes[3].text, QStringLiteral("息肉"));
        QCOMPARE(drawn.shapes[4].kind, Shape::Kind::Length);
        QVERIFY(qAbs(drawn.mmPerPixel * drawn.shapes[4].length() - 12.5) < 1e-6);
        QCOMPARE(drawn.lengthText(drawn.shapes[4]), QStringLiteral("12.5 mm"));

        // Move the rectangle by its left edge; undo and redo with the keys.
        click(&v, "btnAnnotSelect");
        drag({100, 175}, {140, 195});
        QCOMPARE(view->selected(), 0);
        QVERIFY(near(view->annotation().shapes[0].points[0], {140, 120}));
        QVERIFY(near(view->annotation().shapes[0].points[1], {340, 270}));
        QTest::keyClick(port, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view->annotation(), drawn);
        QTest::keyClick(port, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(near(view->annotation().shapes[0].points[0], {140, 120}));
        // An end point dragged changes the arrow's tip only.
        QTest::mouseClick(port, Qt::LeftButton, {}, at(450, 120));
        QCOMPARE(view->selected(), 1);
        drag({400, 160}, {380, 200});
        QVERIFY(near(view->annotation().shapes[1].points[0], {500, 80}));
        QVERIFY(near(view->annotation().shapes[1].points[1], {380, 200}));
        // The picked arrow turns blue from the colour dialog.
        d.db.dialogs.colourAnswers = {QColor(Qt::blue)};
        click(&v, "btnAnnotColour");
        QCOMPARE(view->annotation().shapes[1].color, QColor(Qt::blue));
        // Delete removes the picked mark; undo brings it back, and the delete button does it too.
        QTest::keyClick(port, Qt::Key_Delete);
        QCOMPARE(view->annotation().shapes.size(), 4);
        QCOMPARE(view->annotation().shapes[1].kind, Shape::Kind::Freehand);
        QTest::keyClick(port, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view->annotation().shapes[1].color, QColor(Qt::blue));
        QTest::mouseClick(port, Qt::LeftButton, {}, at(160, 400 + 0)); // the freehand line
        QCOMPARE(view->selected(), 2);
        click(&v, "btnAnnotDelete");
        QCOMPARE(view->annotation().shapes.size(), 4);

        // Save: the row holds the marks as shown, the file is the same bytes.
        const Annotation kept = view->annotation();
        click(&v, "btnSave");
        const QString json = d.scalar(QStringLiteral("select shapes from media_annot where media_id='M2'")).toString();
        Annotation stored;
        QVERIFY2(Annotation::fromJson(json.toUtf8(), &stored), qPrintable(json));
        QCOMPARE(stored.shapes.size(), kept.shapes.size());
        for (int i = 0; i < kept.shapes.size(); ++i) {
            QCOMPARE(stored.shapes[i].kind, kept.shapes[i].kind);
            for (int p = 0; p < kept.shapes[i].points.size(); ++p)
                QVERIFY(QLineF(stored.shapes[i].points[p], kept.shapes[i].points[p]).length() < 0.1);
        }
        QVERIFY(qAbs(stored.mmPerPixel - kept.mmPerPixel) < 1e-9);
        QCOMPARE(sha(d.file("m2.jpg")), before);
        QVERIFY(d.sql().MediaAnnotated(QStringLiteral("M2")));
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from audit_log where action='update' and detail like '%media_annot%'")).toInt(), 1);
        v.close();

        // Opened again, the marks are there to be changed; hiding them changes nothing stored.
        TfrmImgView again(*d.db.ctrl, d.sql());
        QVERIFY(again.LoadCurrent() == TfrmImgView::TLoad::Ok);
        QCOMPARE(again.annotationView()->annotation().shapes.size(), kept.shapes.size());
        child<QCheckBox>(&again, "chkShowMarks")->setChecked(false);
        QVERIFY(!again.annotationView()->marksVisible());
        QVERIFY(!again.annotationView()->isModified());
    }

    // The printed picture carries its marks drawn at print resolution: the picture's part of the
    // rendered PDF page matches the stored marks drawn over the picture at that size, within
    // anti-aliasing; with the study's print-original choice the page shows the picture alone.
    void printedPictureMatchesStoredMarks()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("poppler-utils missing (scripts/setup.sh installs them)");
        AnnotDb d;
        QVERIFY(d.ok);
        QVERIFY(d.sql().SaveAnnotation(QStringLiteral("M2"), everyKind()));
        QTemporaryDir out;
        const int dpi = 150;
        QList<QRectF> frames;
        const QImage page = d.printedPage(out.path(), dpi, &frames);
        QVERIFY2(!page.isNull(), qPrintable(d.print->PrepareError));
        QCOMPARE(frames.size(), 1);
        const QRect r = framePixels(frames.first(), dpi).adjusted(2, 2, -2, -2);
        const QImage original(d.file("m2.jpg"));
        const QImage reference = platform::imaging::annotated(original, original.size(), everyKind());
        if (qEnvironmentVariableIsSet("LUMORA_SHOTS")) {
            page.save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/annot_report_page.png"));
            reference.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/annot_report_reference.png"));
            page.copy(r).save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/annot_report_printed.png"));
        }
        int far = 0;
        const double marked = meanDifference(page, r, reference, 90, &far);
        QVERIFY2(marked < 6 && far < r.width() * r.height() / 200,
                 qPrintable(QStringLiteral("mean %1, far %2 of %3").arg(marked).arg(far).arg(r.width() * r.height())));
        // The same part against the bare picture differs: the comparison sees the marks.
        int farBare = 0;
        const double bare = meanDifference(page, r, original, 90, &farBare);
        QVERIFY2(farBare > far * 4 + 100, qPrintable(QStringLiteral("bare: %1 far, marked: %2 far").arg(farBare).arg(far)));

        QVERIFY(d.sql().SetPrintOriginal(QStringLiteral("S2"), true));
        const QImage plain = d.printedPage(out.path(), dpi, &frames);
        QCOMPARE(frames.size(), 1);
        const double asOriginal = meanDifference(plain, r, original, 90, &far);
        QVERIFY2(asOriginal < 6 && far < r.width() * r.height() / 200, qPrintable(QString::number(asOriginal)));
        QVERIFY(bare > asOriginal);
    }

    // "对比" from the viewer: the patient's other studies newest first (not another patient's, not
    // a deleted one), each picture's date and study number over it, zoom and pan following while
    // the toggle is on; an earlier picture marked to print comes into today's report with its date.
    void comparisonOfTwoStudies()
    {
        AnnotDb d;
        QVERIFY(d.ok);
        QVERIFY(d.exec(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,deleted) values "
                                      "('S5','P1','V1','N5','2023-01-05 09:00:00',0)")));
        d.sql().LoadMediaFromID(QStringLiteral("M2"));
        TfrmImgView v(*d.db.ctrl, d.sql());
        QVERIFY(v.LoadCurrent() == TfrmImgView::TLoad::Ok);
        bool seen = false;
        onNextModal([&](QWidget *w) {
            auto *c = qobject_cast<TfrmCompare *>(w);
            QVERIFY(c);
            seen = true;
            const platform::data::Dataset &studies = d.sql().FDQryPriorStudy;
            QCOMPARE(c->StudyCount(), 2);
            QCOMPARE(studies.valueAt(0, studies.fieldIndex(QStringLiteral("study_num"))).toString(), QStringLiteral("N1"));
            QCOMPARE(studies.valueAt(1, studies.fieldIndex(QStringLiteral("study_num"))).toString(), QStringLiteral("N5"));
            QCOMPARE(studies.valueAt(0, studies.fieldIndex(QStringLiteral("study_diag"))).toString(), QStringLiteral("慢性浅表性胃炎"));
            QCOMPARE(c->EarlierMediaID(), QStringLiteral("M1"));
            QCOMPARE(child<QLabel>(c, "lblCurrentCaption")->text(), QStringLiteral("2024-12-13  N2"));
            QCOMPARE(child<QLabel>(c, "lblEarlierCaption")->text(), QStringLiteral("2024-03-01  N1"));
            QVERIFY(!c->earlierView()->image().isNull() && !c->currentView()->image().isNull());

            // Synchronised: zoom and pan on one move the other.
            c->currentView()->setZoom(2.0);
            QCOMPARE(c->earlierView()->zoom(), 2.0);
            c->currentView()->horizontalScrollBar()->setValue(c->currentView()->horizontalScrollBar()->maximum());
            QCOMPARE(c->earlierView()->horizontalScrollBar()->value(), c->earlierView()->horizontalScrollBar()->maximum());
            child<QCheckBox>(c, "chkSyncView")->setChecked(false);
            c->earlierView()->setZoom(1.0);
            QCOMPARE(c->currentView()->zoom(), 2.0);

            // A study without pictures shows none; back on N1 its picture is marked to print.
            c->ShowStudy(1);
            QVERIFY(c->EarlierMediaID().isEmpty());
            QVERIFY(!child<QCheckBox>(c, "chkPrintReference")->isEnabled());
            c->ShowStudy(0);
            child<QCheckBox>(c, "chkPrintReference")->setChecked(true);
            w->close();
        });
        click(&v, "btnCompare");
        QVERIFY(seen);
        QCOMPARE(d.scalar(QStringLiteral("select media_id from study_ref_media where study_id='S2'")).toString(), QStringLiteral("M1"));

        // From the study window's picture list as well, on the picture it shows.
        QWidget window;
        auto *panel = new TfraCapPanel(*d.db.ctrl, d.sql(), d.lists.get(), &window);
        d.sql().ExeFDQry(d.sql().FDQryStudy, QStringLiteral("select * from study_infor where id='S2'"), true);
        d.sql().LoadMedia(QStringLiteral("SE2"));
        bool fromList = false;
        onNextModal([&](QWidget *w) {
            auto *c = qobject_cast<TfrmCompare *>(w);
            fromList = c && c->StudyCount() == 2 && c->EarlierMediaID() == QLatin1String("M1") &&
                       child<QLabel>(c, "lblCurrentCaption")->text() == QLatin1String("2024-12-13  N2");
            w->close();
        });
        child<QAction>(panel, "MItemCompare")->trigger();
        QVERIFY(fromList);

        // Today's report holds the earlier picture after today's, with a dark band of its date.
        QTemporaryDir out;
        d.print->LocateStudyFormat(d.scalar(QStringLiteral("select pt_ft_id from study_infor where id='S2'")).toString());
        QVERIFY(!d.print->StudySaveAsPdf(QStringLiteral("N2"), [&](const QString &) { return out.filePath(QStringLiteral("n2.pdf")); })
                     .isEmpty());
        QList<QImage> pictures;
        for (const auto &it : d.print->frxReport.prepared().pages.first().items)
            if (it.kind == rpt::PreparedItem::Kind::Picture && !it.image.isNull())
                pictures << it.image;
        QVERIFY2(pictures.size() >= 2, qPrintable(QString::number(pictures.size())));
        const QImage ref = pictures[1];
        const QColor band = ref.pixelColor(2, ref.height() - 3), above = ref.pixelColor(2, ref.height() / 3);
        QVERIFY2(band.red() < 120 && above.red() > 150, qPrintable(band.name() + QLatin1Char(' ') + above.name()));
    }

    // Sent to the archive, a marked picture goes as its pixels with the marks drawn in, as another
    // object than the bare picture; with the study's print-original choice, as the file it is.
    void sendingUsesTheMarkedPicture()
    {
        AnnotDb d;
        QVERIFY(d.ok);
        QVERIFY(d.sql().SaveAnnotation(QStringLiteral("M2"), everyKind()));
        StoreScp peer;
        QVERIFY(peer.start());
        TDicomService service(*d.db.ctrl, d.sql(), nullptr);
        TDicomNode node{QString(), peer.aeTitle(), peer.aeTitle(), QStringLiteral("127.0.0.1"), peer.port(), false};
        QVERIFY(service.SaveNode(node));
        const QByteArray stored = [&] {
            QFile f(d.file("m2.jpg"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        for (const bool original : {false, true}) {
            QVERIFY(d.sql().SetPrintOriginal(QStringLiteral("S2"), original));
            const QStringList before = peer.received();
            const QString queued = service.Enqueue(QStringLiteral("S2"), node.id);
            QTRY_COMPARE_WITH_TIMEOUT(d.scalar(QStringLiteral("select state from dicom_queue where id=?"), {queued}).toString(),
                                      QStringLiteral("sent"), 120000);
            QStringList arrived = peer.received();
            for (const QString &f : before)
                arrived.removeAll(f);
            QCOMPARE(arrived.size(), 1);
            platform::dicom::Object o;
            QVERIFY(o.read(arrived.first()));
            const QString kind = d.scalar(QStringLiteral("select kind from dicom_uid where uid=?"),
                                          {o.value(platform::dicom::Tag{0x0008, 0x0018})}).toString();
            if (original) {
                QCOMPARE(kind, QStringLiteral("media"));
                QCOMPARE(o.encapsulatedBytes(), stored);
            } else {
                QCOMPARE(kind, QStringLiteral("media_marked"));
                QCOMPARE(o.value(platform::dicom::Tag{0x0028, 0x0301}), QStringLiteral("YES"));
                const QImage pixels = platform::imaging::decode(stored);
                QCOMPARE(o.decodedImage(),
                         platform::imaging::storedPixels(platform::imaging::annotated(pixels, pixels.size(), everyKind())));
            }
        }
        QCOMPARE(sha(d.file("m2.jpg")), QCryptographicHash::hash(stored, QCryptographicHash::Sha256));
    }

    // A marked picture says so in the capture panel's list (its notes and a corner on its
    // thumbnail) and in the image browser's grid; the others do not.
    void listsShowMarkedPictures()
    {
        AnnotDb d;
        QVERIFY(d.ok);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && testPicture(Qt::blue).scaled(128, 96).save(&buffer, "PNG"));
        QVERIFY(d.exec(QStringLiteral("insert into media_infor (id,series_id,acqu_num,media_type,file_path) values "
                                      "('M3','SE2','02','P','2024-12\\m1.jpg')")));
        QVERIFY(d.exec(QStringLiteral("update media_infor set icon_image=?, machine_id='WS-A'"), {png}));
        QVERIFY(d.sql().SaveAnnotation(QStringLiteral("M2"), everyKind()));
        const TLang &lang = d.lang();

        QWidget window;
        auto *panel = new TfraCapPanel(*d.db.ctrl, d.sql(), d.lists.get(), &window);
        d.sql().LoadMedia(QStringLiteral("SE2"));
        platform::widgets::ThumbnailList *list = panel->mediaList();
        QCOMPARE(list->count(), 2);
        QVERIFY(list->item(0).notes.endsWith(QLatin1Char(',') + lang.Lbl_annot_marked));
        QVERIFY(!list->item(1).notes.contains(lang.Lbl_annot_marked));
        const QImage marked = list->item(0).thumbnail;
        QCOMPARE(marked.pixelColor(marked.width() - 3, 2), QColor(255, 140, 0));
        QCOMPARE(marked.pixelColor(2, 2), QColor(Qt::blue));
        // Marks stored while the list shows them appear once the list is built again.
        QVERIFY(d.sql().SaveAnnotation(QStringLiteral("M3"), everyKind()));
        list->refresh();
        QVERIFY(list->item(1).notes.contains(lang.Lbl_annot_marked));

        TfrmMediaBrowse browse(*d.db.ctrl, d.sql());
        child<QComboBox>(&browse, "cbbKind")->setCurrentIndex(1);
        child<QLineEdit>(&browse, "edtKeyWord")->setText(QStringLiteral("N1"));
        click(&browse, "btnFilter");
        auto *grid = child<platform::widgets::DBGrid>(&browse, "grdMedia");
        QCOMPARE(grid->model()->rowCount(), 1);
        int column = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == lang.Lbl_annot_marked)
                column = c;
        QVERIFY(column >= 0);
        QCOMPARE(grid->model()->index(0, column).data().toString(), QString());
        child<QLineEdit>(&browse, "edtKeyWord")->setText(QStringLiteral("N2"));
        click(&browse, "btnFilter");
        QCOMPARE(grid->model()->rowCount(), 2);
        for (int r = 0; r < 2; ++r)
            QCOMPARE(grid->model()->index(r, column).data().toString(), lang.Lbl_annot_marked);
    }

    // Backup and restore keep the marks, the print choice and the comparison pictures; deleting a
    // picture takes its marks along.
    void backupKeepsMarks()
    {
        AnnotDb d;
        QVERIFY(d.ok);
        QVERIFY(d.sql().SaveAnnotation(QStringLiteral("M2"), everyKind()));
        QVERIFY(d.sql().SetPrintOriginal(QStringLiteral("S2"), true));
        QVERIFY(d.sql().SetReferenceMedia(QStringLiteral("S2"), QStringLiteral("M1"), true));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("studies.bak"));
        QVERIFY(d.sql().BackupDB({kStudyGroup}, file).ok);
        QVERIFY(d.exec(QStringLiteral("delete from media_annot")) && d.exec(QStringLiteral("delete from study_print_opt")) &&
                d.exec(QStringLiteral("delete from study_ref_media")));
        const TDMSQL::TDBManResult r = d.sql().RecoveryDB({kStudyGroup}, file);
        QVERIFY2(r.ok, qPrintable(r.Message));
        QCOMPARE(d.sql().LoadAnnotation(QStringLiteral("M2")), everyKind());
        QVERIFY(d.sql().PrintOriginal(QStringLiteral("S2")));
        QVERIFY(d.sql().IsReferenceMedia(QStringLiteral("S2"), QStringLiteral("M1")));

        d.sql().LoadMedia(QStringLiteral("SE2"));
        QVERIFY(d.sql().FDQryMedia.locate(QStringLiteral("id"), QStringLiteral("M2")));
        QVERIFY(d.sql().DeleteMedia() == TDMSQL::TMediaDelete::Deleted);
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from media_annot")).toInt(), 0);
        d.sql().LoadMedia(QStringLiteral("SE1"));
        QVERIFY(d.sql().FDQryMedia.locate(QStringLiteral("id"), QStringLiteral("M1")));
        QVERIFY(d.sql().DeleteMedia() == TDMSQL::TMediaDelete::Deleted);
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from study_ref_media")).toInt(), 0);
    }

    // The viewer with its tools and marks, the comparison and the printed report, in both languages.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            AnnotDb d;
            QVERIFY(d.ok);
            QVERIFY(d.db.ctrl->Lang.LoadLang(d.db.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
            QVERIFY(d.sql().SaveAnnotation(QStringLiteral("M2"), everyKind()));
            QVERIFY(d.sql().SaveAnnotation(QStringLiteral("M1"), Annotation{{everyKind().shapes[2]}, 0}));
            d.sql().LoadMediaFromID(QStringLiteral("M2"));
            TfrmImgView v(*d.db.ctrl, d.sql());
            QVERIFY(v.LoadCurrent() == TfrmImgView::TLoad::Ok);
            v.resize(1366, 768);
            v.show();
            QVERIFY(QTest::qWaitForWindowExposed(&v));
            v.annotationView()->select(0);
            QTest::qWait(50);
            QVERIFY(v.grab().save(QStringLiteral("%1/annot_viewer_%2.png").arg(dir, language)));
            v.close();
            TfrmCompare c(*d.db.ctrl, d.sql(), QStringLiteral("S2"), QStringLiteral("M2"));
            c.resize(1366, 768);
            c.show();
            QVERIFY(QTest::qWaitForWindowExposed(&c));
            QTest::qWait(50);
            QVERIFY(c.grab().save(QStringLiteral("%1/annot_compare_%2.png").arg(dir, language)));
            c.close();
            QVERIFY(d.sql().SetReferenceMedia(QStringLiteral("S2"), QStringLiteral("M1"), true));
            QList<QRectF> frames;
            QTemporaryDir out;
            const QImage page = d.printedPage(out.path(), 80, &frames);
            QVERIFY(page.save(QStringLiteral("%1/annot_report_%2.png").arg(dir, language)));
        }
    }
};

QTEST_MAIN(TestAnnot)
#include "tst_annot.moc"
