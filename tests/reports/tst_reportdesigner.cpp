// The designer from the report-format window on a real encrypted database: a copy is edited
// with the mouse, the keyboard and a dragged field, undone and redone, saved; the study's
// preview shows the change while the master and another workstation's copy stay as they were.

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/report/designer/designerscene.h"
#include "platform/report/designer/designerwindow.h"
#include "platform/report/previewwindow.h"
#include "reports/udmprint.h"
#include "reports/ureport_design.h"
#include "reports/ureportwindows.h"
#include "studies/ustudyreport_plugins.h"
#include "support/clinic.h"
#include "support/uitest.h"

#include <QAction>
#include <QGraphicsSceneDragDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTreeWidget>
#include <QtTest>

namespace rpt = platform::report;
using platform::data::Dataset;

namespace {

// Test database with workstation WS-A, a TDMPrint installed as the global DMPrint, and one study
// whose physician and creator are the administrator. Everything after the base setup is skipped
// when ok is false, so each test checks t.ok before going on.
struct DesignDb : ListsDb {
    std::unique_ptr<TDMPrint> print;
    DesignDb()
    {
        if (!ok)
            return;
        db.ctrl->WSID = QStringLiteral("WS-A");
        db.ctrl->HospitalName = QStringLiteral("人民医院");
        print = std::make_unique<TDMPrint>(sql(), *db.ctrl);
        DMPrint = print.get();
        ClinicData c{sql()};
        const QString id = c.study(QStringLiteral("2024-12-13 09:30:00"));
        exec(QStringLiteral("update study_infor set phys_id=?,create_u_id=? where id=?"), {seed::AdminId, seed::AdminId, id});
        // Resets the plugin set to a fresh default before registering the report windows, so
        // registrations made by an earlier test do not carry over.
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterReportWindows();
    }
    ~DesignDb()
    {
        // Clears the global only while it still points at this fixture's printer, so it does not
        // dangle once print is destroyed. A printer installed by someone else is left alone.
        if (DMPrint == print.get())
            DMPrint = nullptr;
    }
    // Every row's format and picture, by id.
    QHash<QString, QByteArray> formats()
    {
        // Each value joins the format and picture bytes with "|", so comparing two snapshots
        // catches a change to either column.
        QHash<QString, QByteArray> out;
        Dataset q(&sql().FDConn);
        q.setSql(QStringLiteral("select id,format,picture from print_fmt"));
        q.open();
        for (bool more = q.first(); more; more = q.next())
            out.insert(q.asString(QStringLiteral("id")),
                       q.asBytes(QStringLiteral("format")) + "|" + q.asBytes(QStringLiteral("picture")));
        return out;
    }
};

// The button that changes is LeftButton for press and release and NoButton for moves. The held
// buttons come from the caller. The event is delivered synchronously, so the scene has handled it
// when this returns.
void sendMouse(QWidget *viewport, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, viewport->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
}

// Looks only at the first page of the prepared report and returns the first item whose text
// matches exactly, or nullptr when none does. The pointer points into r, so it is valid only while
// r is left unchanged.
const rpt::PreparedItem *itemWithText(const rpt::PreparedReport &r, const QString &text)
{
    for (const auto &it : r.pages.first().items)
        if (it.text == text)
            return &it;
    return nullptr;
}

} // namespace

class TestReportDesigner : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void designSaveAndPreview()
    {
        DesignDb t;
        QVERIFY(t.ok);
        // Copies for a second workstation, WS-B. They must come through the save unchanged.
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-B"));
        TfrmReportDesign w(*t.db.ctrl, t.sql(), *t.print);
        w.show();
        // Snapshot of every print_fmt row, taken before anything is edited, for the comparison
        // after the designer closes.
        const QHash<QString, QByteArray> before = t.formats();
        // The window's list is on its first row. Its id is the copy that gets edited, and its
        // temp_id is the master that must stay untouched.
        Dataset &list = t.sql().FDQryRptFmt;
        QVERIFY(list.moveTo(0));
        const QString copyId = list.asString(QStringLiteral("id"));
        const QString masterId = list.asString(QStringLiteral("temp_id"));
        // A study number is needed before the designer can be opened on real data.
        type(&w, "edtStudyNum", QStringLiteral("N1"));

        QByteArray designed;
        bool opened = false;
        // The handler runs on the next modal window and ignores anything that is not the designer.
        // opened proves that it actually ran.
        onNextModal([&](QWidget *modal) {
            auto *d = qobject_cast<rpt::DesignerWindow *>(modal);
            if (!d)
                return;
            opened = true;
            // A fixed window size keeps the scene-to-view mapping predictable. qWait(0) lets the
            // resize and layout events run before positions are mapped.
            d->resize(1366, 768);
            QTest::qWait(0);
            rpt::DesignerDocument &doc = d->document();
            rpt::DesignerView *view = d->view();
            // "检查号：..." of the title band: dragged 5 mm right and 2 mm down, then narrowed by
            // five key steps.
            const rpt::ObjectRef number{0, 3};
            // The text is checked first, so that the drag and the key steps cannot act on some
            // other object.
            QCOMPARE(doc.object(number)->text, QStringLiteral("检查号：[检查信息.\"检查号\"]"));
            // The press is at band offset (5, 28) and the release at (10.2, 29.9), a shift of 5.2
            // by 1.9. The expected rectangle below holds whole millimetres for the 5 mm right, 2
            // mm down move.
            const QPoint start = view->mapFromScene(d->scene()->bandOrigin(0) + QPointF(5, 28));
            const QPoint end = view->mapFromScene(d->scene()->bandOrigin(0) + QPointF(10.2, 29.9));
            sendMouse(view->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
            sendMouse(view->viewport(), QEvent::MouseMove, end, Qt::LeftButton);
            // The release reports no buttons still held, ending the drag the press began.
            sendMouse(view->viewport(), QEvent::MouseButtonRelease, end, Qt::NoButton);
            // The view needs keyboard focus, or the Shift+Left clicks go elsewhere and the width
            // stays as it was.
            view->setFocus();
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
            const rpt::ReportObject *o = doc.object(number);
            QCOMPARE(QRectF(o->x, o->y, o->width, o->height), QRectF(5, 27, 90, 6));
            // The patient's name dragged from the field tree into the same band.
            auto *tree = d->fieldTree();
            QVERIFY(!tree->findItems(QStringLiteral("姓名"), Qt::MatchRecursive).isEmpty());
            QVERIFY(!tree->findItems(QStringLiteral("ImgPath3"), Qt::MatchRecursive).isEmpty());
            // The drop is built by hand rather than with a real drag. The mime data carries the
            // field expression under the designer's field type and is sent straight to the scene
            // at band offset (150, 40).
            QMimeData mime;
            mime.setData(QLatin1String(rpt::FieldMimeType),
                         rpt::DesignerWindow::fieldExpression(QStringLiteral("患者信息"), QStringLiteral("姓名")));
            QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
            drop.setMimeData(&mime);
            drop.setScenePos(d->scene()->bandOrigin(0) + QPointF(150, 40));
            QApplication::sendEvent(d->scene(), &drop);
            // The count is taken after the drop, so undo must bring it to count - 1 and redo back
            // to count.
            const int count = int(doc.page().bands[0].objects.size());
            QCOMPARE(doc.page().bands[0].objects.last().text, QStringLiteral("[患者信息.\"姓名\"]"));
            // Undo takes the field away again, redo brings it back.
            child<QAction>(d, "actUndo")->trigger();
            QCOMPARE(doc.page().bands[0].objects.size(), count - 1);
            child<QAction>(d, "actRedo")->trigger();
            QCOMPARE(doc.page().bands[0].objects.size(), count);
            // The JSON is taken right after Save. This is exactly what the copy's format column
            // must now hold.
            child<QAction>(d, "actSave")->trigger();
            designed = doc.reportTemplate().toJson();
            d->reject();
        });
        click(&w, "btnDesign");
        // Without this check the rest would test a database the designer never touched.
        QVERIFY(opened);

        // Only the selected copy changed: its format and its picture.
        const QHash<QString, QByteArray> after = t.formats();
        QCOMPARE(t.scalar(QStringLiteral("select format from print_fmt where id=?"), {copyId}).toByteArray(), designed);
        // Every other row, including the master and the WS-B copies, must be byte-identical. A
        // failure names the row's id.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it.key() != copyId)
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        QVERIFY(after.value(copyId) != before.value(copyId));
        QVERIFY(before.value(masterId) == after.value(masterId));
        QImage picture;
        // The copy's picture column must hold a loadable image, and the format window's preview
        // label must show a pixmap.
        QVERIFY(picture.loadFromData(t.scalar(QStringLiteral("select picture from print_fmt where id=?"), {copyId}).toByteArray()));
        QVERIFY(!w.findChild<QLabel *>(QStringLiteral("imgPrintFmt"))->pixmap().isNull());
        // The log line names the format and the size of the saved JSON, tying the message to this
        // very save.
        QVERIFY(t.db.log().contains(QStringLiteral("Report format saved: %1 (%2 bytes)")
                                        .arg(list.asString(QStringLiteral("name")))
                                        .arg(designed.size())));

        // The study's preview with that copy shows both changes.
        t.print->LocateStudyFormat(copyId);
        onNextModal([](QWidget *modal) {
            if (qobject_cast<rpt::PreviewWindow *>(modal))
                static_cast<QDialog *>(modal)->reject();
        });
        QVERIFY(t.print->StudyPreview(QStringLiteral("N1"), &w));
        const rpt::PreparedReport &shown = t.print->frxReport.prepared();
        const rpt::PreparedItem *name = itemWithText(shown, QStringLiteral("患者'1"));
        QVERIFY(name);
        // The object dropped at band offset (150, 40) appears at (160, 50). The number object,
        // designed at (5, 27), appears at (15, 37). Both are shifted by the same (10, 10).
        QCOMPARE(name->rect.topLeft(), QPointF(160, 50));
        const rpt::PreparedItem *number = itemWithText(shown, QStringLiteral("检查号：N1"));
        QVERIFY(number);
        QCOMPARE(number->rect, QRectF(15, 37, 90, 6));
    }

    // The designer on the four-picture copy in both languages at both screen sizes, with one
    // object naming a field that does not exist.
    void screenshots()
    {
        // The environment variable names the folder the screenshots are written into. Without it
        // the test is skipped.
        if (!qEnvironmentVariableIsSet("LUMORA_SHOTS"))
            QSKIP("LUMORA_SHOTS names no folder");
        DesignDb t;
        QVERIFY(t.ok);
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        t.sql().LoadRptPrintFmtList(QStringLiteral("WS-A"));
        // The test takes the last row of the WS-A list as the four-picture copy.
        t.sql().FDQryRptFmt.last();
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            QVERIFY(t.db.ctrl->Lang.LoadLang(TestEnv::sourceDir() + QStringLiteral("/resources/lang/") + language +
                                             QStringLiteral(".lng")));
            int shots = 0;
            // A handler is set up on each pass, because each one serves only the next modal
            // window, and each language opens the designer once.
            onNextModal([&](QWidget *modal) {
                auto *d = qobject_cast<rpt::DesignerWindow *>(modal);
                if (!d)
                    return;
                rpt::ReportObject wrong;
                wrong.text = QStringLiteral("[患者信息.\"不存在\"]");
                wrong.x = 150;
                wrong.width = 45;
                wrong.height = 6;
                d->document().addObject(0, wrong);
                // Selects an object so that the shots show selection handles.
                d->scene()->selectRefs({{0, 1}});
                for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
                    d->resize(size);
                    QTest::qWait(20);
                    // Counts only the images that saved. Two sizes give 2 per language.
                    shots += d->grab().save(qEnvironmentVariable("LUMORA_SHOTS") +
                                            QStringLiteral("/designer_%1_%2.png").arg(size.width()).arg(language));
                }
                // The added object made the document modified. Clearing the undo stack and marking
                // it saved lets reject close without the confirmation that refusedStoreIsShown
                // shows for unsaved changes.
                d->document().undoStack().clear();
                d->document().markSaved();
                d->reject();
            });
            t.print->StudyDesign(QStringLiteral("N1"));
            QCOMPARE(shots, 2);
        }
    }

    // A Save the database refuses is shown and leaves the template unsaved: closing asks again,
    // stays open while the store still fails, and stores once it can.
    void refusedStoreIsShown()
    {
        DesignDb t;
        QVERIFY(t.ok);
        TfrmReportDesign w(*t.db.ctrl, t.sql(), *t.print);
        w.show();
        QVERIFY(t.sql().FDQryRptFmt.moveTo(0));
        const QString copyId = t.sql().FDQryRptFmt.asString(QStringLiteral("id"));
        const QByteArray before = t.formats().value(copyId);
        type(&w, "edtStudyNum", QStringLiteral("N1"));
        bool told = false, unsaved = false, stayedOpen = false, closed = false;
        QByteArray designed;
        onNextModal([&](QWidget *modal) {
            auto *d = qobject_cast<rpt::DesignerWindow *>(modal);
            if (!d)
                return;
            // The move leaves the document modified, so there is something to save.
            QVERIFY(d->document().moveObjects({rpt::ObjectRef{0, 3}}, 3, 0));
            // A temporary trigger makes every update of print_fmt fail with its own message. That
            // message must reach the user's dialog.
            QVERIFY(t.exec(QStringLiteral("create temp trigger refuse_fmt before update on print_fmt "
                                          "begin select raise(abort, '磁盘已满'); end")));
            // The count is taken before Save, so exactly one new dialog call, a message carrying
            // the database's text, proves the failure was shown.
            const int calls = int(t.db.dialogs.calls.size());
            child<QAction>(d, "actSave")->trigger();
            told = t.db.dialogs.calls.size() == calls + 1 && t.db.dialogs.calls.last().kind == QStringLiteral("message") &&
                   t.db.dialogs.calls.last().text.contains(QStringLiteral("磁盘已满"));
            unsaved = d->document().isModified();
            // Answers the close confirmation. The store still fails, so the designer must stay
            // open and stay modified.
            t.db.dialogs.confirmAnswers << true;
            d->reject();
            stayedOpen = d->isVisible() && d->document().isModified();
            QVERIFY(t.exec(QStringLiteral("drop trigger temp.refuse_fmt")));
            designed = d->document().reportTemplate().toJson();
            // With the trigger gone, the second close is answered again and this time stores the
            // template.
            t.db.dialogs.confirmAnswers << true;
            d->reject();
            closed = !d->isVisible();
            // Forces the dialog shut if it is still open, so the modal loop ends and the test
            // cannot hang.
            if (!closed)
                d->done(QDialog::Rejected);
        });
        click(&w, "btnDesign");
        QVERIFY(told);
        QVERIFY(unsaved);
        QVERIFY(stayedOpen);
        QVERIFY(closed);
        QVERIFY(t.formats().value(copyId) != before);
        QCOMPARE(t.scalar(QStringLiteral("select format from print_fmt where id=?"), {copyId}).toByteArray(), designed);
        QVERIFY(t.db.log().contains(QStringLiteral("Report format not saved")));
    }

    // An empty list stores nothing; Save As stores nothing; a study that is not there opens no
    // designer.
    void nothingStoredWithoutACopy()
    {
        DesignDb t;
        QVERIFY(t.ok);
        // Before any list is generated, loading finds nothing and Save returns false.
        QVERIFY(!t.sql().LoadRptPrintFmtList(QStringLiteral("WS-A")));
        QVERIFY(!t.print->frxDesignerSaveReport(QByteArrayLiteral("{}"), false));
        t.sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        QVERIFY(t.sql().LoadRptPrintFmtList(QStringLiteral("WS-A")));
        const QHash<QString, QByteArray> before = t.formats();
        // Save As, the true flag, returns false and leaves every row as it was.
        QVERIFY(!t.print->frxDesignerSaveReport(t.print->frxReport.saveTemplate(), true));
        QCOMPARE(t.formats(), before);
        bool opened = false;
        // Any modal window at all counts as opened.
        onNextModal([&](QWidget *modal) {
            opened = true;
            static_cast<QDialog *>(modal)->reject();
        });
        QVERIFY(!t.print->StudyDesign(QStringLiteral("N404")));
        // Gives a queued modal time to appear before concluding that none did.
        QTest::qWait(50);
        QVERIFY(!opened);
        QVERIFY(t.db.log().contains(QStringLiteral("Open report designer, study_num=N404")));
        QVERIFY(t.db.log().contains(QStringLiteral("Report designer failed, data not prepared, study_num=N404")));
        QVERIFY(!t.db.log().contains(QStringLiteral("Report format saved")));
    }
};

QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
