// The report designer on its own: edits snap to the grid and keep objects within reach, every
// edit undoes exactly (also after a save), problems are warned about, and the window's mouse,
// keyboard, field drops, clipboard, Save and Save As work on a real template.

#include "platform/report/designer/designerscene.h"
#include "platform/report/designer/designerwindow.h"
#include "platform/widgets/dialogservice.h"

#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGraphicsSceneDragDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform::report;

namespace {

// Builds a text object with the given geometry in millimetres; every other field keeps the
// ReportObject default.
ReportObject text(double x, double y, double w, double h, const QString &t)
{
    ReportObject o;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.text = t;
    return o;
}

// A header band and a master band with two texts; the page's printable width is 190 mm.
ReportTemplate sample()
{
    ReportTemplate t;
    t.name = QStringLiteral("sample");
    ReportBand header;
    header.kind = ReportBand::Kind::PageHeader;
    header.height = 20;
    header.objects << text(10, 2, 60, 8, QStringLiteral("[HName]"));
    ReportBand master;
    master.kind = ReportBand::Kind::MasterData;
    master.height = 40;
    master.objects << text(0, 0, 50, 6, QStringLiteral("[检查信息.\"检查号\"]"))
                   << text(0, 10, 80, 6, QStringLiteral("[检查信息.\"检查提示\"]"));
    // Both bands go on the template's first page, so band 0 is the header and band 1 the master
    // data band.
    t.pages.first().bands << header << master;
    return t;
}

DesignerFields fields()
{
    // One dataset with its two fields and one variable name; warnings count a bracketed name as
    // known only if it appears here.
    return {{{QStringLiteral("检查信息"), {QStringLiteral("检查号"), QStringLiteral("检查提示")}}}, {QStringLiteral("HName")}};
}

// Binds one data row and the variable, so prepare can fill every name that sample uses.
Report boundReport(const ReportTemplate &t)
{
    Report r;
    r.setTemplate(t);
    r.data().setDataset(QStringLiteral("检查信息"),
                        {{QStringLiteral("检查号"), QStringLiteral("检查提示")}, {{QStringLiteral("N1"), QStringLiteral("胃炎")}}});
    r.data().setVariable(QStringLiteral("HName"), quotedText(QStringLiteral("人民医院")));
    r.setFileName(QStringLiteral("sample"));
    return r;
}

// Each ref is band index then object index within the band: kFirst and kSecond are the two master
// texts, kHeader the header text.
const ObjectRef kFirst{1, 0}, kSecond{1, 1}, kHeader{0, 0};

// Press and release report the left button as the one that changed, a move reports none; buttons
// gives what is held.
void sendMouse(QWidget *viewport, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, viewport->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
}

} // namespace

class TestDesigner : public QObject
{
    Q_OBJECT

private slots:
    void editsSnapAndStayWithinReach_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QRectF>("expected"); // the first master object afterwards
        // From (0,0) the move lands at 2.4 and 3.6, which round to 2 and 4.
        QTest::newRow("move snaps to the millimetre") << "move 2.4 3.6" << QRectF(2, 4, 50, 6);
        // A 50 mm wide object is stopped at x = -49, so its right edge stays 1 mm onto the page.
        QTest::newRow("off the left keeps a millimetre on the page") << "move -500 0" << QRectF(-49, 0, 50, 6);
        // Stopped at x = 189, which is 190 minus 1, so 1 mm of it stays within the printable
        // width.
        QTest::newRow("off the right keeps a millimetre on the page") << "move 500 0" << QRectF(189, 0, 50, 6);
        // A 6 mm high object is stopped at y = -5, its bottom 1 mm inside the band.
        QTest::newRow("above its band keeps a millimetre") << "move 0 -50" << QRectF(0, -5, 50, 6);
        // Width 60.4 snaps to 60 and height 3.4 snaps to 3.
        QTest::newRow("resize snaps") << "resize 10.4 -2.6" << QRectF(0, 0, 60, 3);
        // Width and height would go negative; both stop at 1 mm.
        QTest::newRow("shrinking stops at a millimetre") << "resize -100 -100" << QRectF(0, 0, 1, 1);
        // Each value rounds on its own: 5.2 to 5, 7.7 to 8, 30.3 to 30, 9.9 to 10.
        QTest::newRow("geometry snaps") << "geometry 5.2 7.7 30.3 9.9" << QRectF(5, 8, 30, 10);
    }

    // Whatever the edit, it must be one undo step, and undoing must give back a template equal to
    // a fresh sample.
    void editsSnapAndStayWithinReach()
    {
        QFETCH(QString, edit);
        QFETCH(QRectF, expected);
        DesignerDocument doc(sample());
        const QStringList a = edit.split(QLatin1Char(' '));
        if (a[0] == QLatin1String("move"))
            QVERIFY(doc.moveObjects({kFirst}, a[1].toDouble(), a[2].toDouble()));
        else if (a[0] == QLatin1String("resize"))
            QVERIFY(doc.resizeObjects({kFirst}, a[1].toDouble(), a[2].toDouble()));
        else
            doc.setGeometry(kFirst, QRectF(a[1].toDouble(), a[2].toDouble(), a[3].toDouble(), a[4].toDouble()));
        const ReportObject *o = doc.object(kFirst);
        QCOMPARE(QRectF(o->x, o->y, o->width, o->height), expected);
        QCOMPARE(doc.undoStack().count(), 1);
        doc.undoStack().undo();
        QCOMPARE(doc.reportTemplate(), sample());
    }

    void undoAfterSaveAndMergedKeySteps()
    {
        DesignerDocument doc(sample());
        // A zero move changes nothing, returns false and pushes no step.
        QVERIFY(!doc.moveObjects({kFirst}, 0, 0)); // nothing changes: no step
        // The last argument marks a key step; two key steps in a row on the same objects merge
        // into one undo command.
        QVERIFY(doc.moveObjects({kFirst}, 1, 0, true));
        QVERIFY(doc.moveObjects({kFirst}, 1, 0, true)); // a held key: one step
        QCOMPARE(doc.undoStack().count(), 1);
        // Saved state follows the undo stack: undoing past the saved point makes the document
        // modified, redoing back to it makes it unmodified again.
        doc.markSaved();
        const ReportTemplate saved = doc.reportTemplate();
        QVERIFY(!doc.isModified());
        doc.undoStack().undo();
        QVERIFY(doc.isModified());
        QCOMPARE(doc.reportTemplate(), sample());
        doc.undoStack().redo();
        QVERIFY(!doc.isModified());
        QCOMPARE(doc.reportTemplate(), saved);
        // A line may be flat; other objects keep a millimetre.
        ReportObject line;
        line.kind = ReportObject::Kind::Line;
        line.width = 100;
        // The line keeps its height of 0 and is named after its kind with a number.
        const ObjectRef l = doc.addObject(1, line);
        QCOMPARE(doc.object(l)->height, 0.0);
        QCOMPARE(doc.object(l)->name, QStringLiteral("line1"));
    }

    void warningsNameTheProblem()
    {
        ReportTemplate t = sample();
        // The new text runs from 170 to 210 mm, past the 190 mm width, and holds an unknown field,
        // an unknown variable and [Page], which draws no warning.
        t.pages[0].bands[1].objects << text(170, 0, 40, 6, QStringLiteral("[检查信息.\"不存在\"] [Nope] [Page]"));
        DesignerDocument doc(t);
        QList<ObjectRef> bad;
        QStringList w = doc.warnings(fields(), &bad);
        // Only the added object, index 2 of band 1, is reported as bad; three warnings are the
        // page bound and the two unknown names.
        QCOMPARE(bad, (QList<ObjectRef>{{1, 2}}));
        QCOMPARE(w.size(), 3);
        QVERIFY(w.join(QLatin1Char('\n')).contains(QStringLiteral("[检查信息.\"不存在\"] names nothing known")));
        QVERIFY(w.join(QLatin1Char('\n')).contains(QStringLiteral("[Nope] names nothing known")));
        QVERIFY(w.first().contains(QStringLiteral("outside the page")));
        // A band shrunk to nothing leaves its objects outside it; nothing is lost.
        QVERIFY(doc.setBandHeight(1, -3));
        QCOMPARE(doc.page().bands[1].height, 0.0);
        QCOMPARE(doc.page().bands[1].objects.size(), 3);
        w = doc.warnings(fields(), &bad);
        // All three master objects now reach past the zero-height band, one warning each.
        QCOMPARE(w.filter(QStringLiteral("outside its band")).size(), 3);
        // The preview shows the unknown name as written; the report still prepares.
        Report r = boundReport(doc.reportTemplate());
        // Unknown names do not stop prepare; the text reaches the prepared items as written.
        QVERIFY(r.prepare());
        QStringList texts;
        for (const auto &it : r.prepared().pages.first().items)
            texts << it.text;
        QVERIFY(texts.join(QLatin1Char('|')).contains(QStringLiteral("[检查信息.\"不存在\"]")));
    }

    void copyPasteAlignDelete()
    {
        DesignerDocument doc(sample());
        const QByteArray clip = doc.copyObjects({kFirst, kSecond});
        // Neither random bytes nor a whole template's JSON are taken as a clipboard copy; paste
        // makes nothing from them.
        QVERIFY(doc.paste(0, QByteArrayLiteral("not a template")).isEmpty());
        QVERIFY(doc.paste(0, sample().toJson()).isEmpty()); // a whole template is no clipboard copy
        // Pasted into band 0, the copies follow the header object at indexes 1 and 2.
        const QList<ObjectRef> made = doc.paste(0, clip);
        QCOMPARE(made, (QList<ObjectRef>{{0, 1}, {0, 2}}));
        QCOMPARE(doc.object(made[0])->text, doc.object(kFirst)->text);
        // The second copy came from (0, 10) and lands at (5, 15): pasted objects are shifted 5 mm
        // each way.
        QCOMPARE(QPointF(doc.object(made[1])->x, doc.object(made[1])->y), QPointF(5, 15));
        QVERIFY(doc.object(made[0])->name != doc.object(made[1])->name);
        // The header's right edge is 10 + 60 = 70; the copies, 50 and 80 wide, are moved so theirs
        // end at 70 as well.
        QVERIFY(doc.alignObjects({kHeader, made[0], made[1]}, AlignMode::Right));
        for (const ObjectRef &r : made)
            QCOMPARE(doc.object(r)->x + doc.object(r)->width, 70.0);
        // One call deletes across bands in index order problems aside: the header and the second
        // copy go, the first copy stays alone in band 0.
        QVERIFY(doc.deleteObjects({made[1], kHeader}));
        QCOMPARE(doc.page().bands[0].objects.size(), 1);
        QCOMPARE(doc.page().bands[0].objects[0].text, doc.object(kFirst)->text);
        // Paste, align and delete are one step each.
        QCOMPARE(doc.undoStack().count(), 3);
    }

    // The window: a mouse drag and a grip resize are one step each, keys move and resize, a
    // field dropped on a band becomes a text showing it.
    void windowMouseKeysAndDrops()
    {
        Report report = boundReport(sample());
        platform::ScriptedDialogService dialogs;
        // No save callback is given, and the scripted dialog service answers without showing any
        // dialog.
        DesignerWindow w(report, fields(), {}, dialogs);
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DesignerView *view = w.view();
        DesignerScene *scene = w.scene();
        QWidget *vp = view->viewport();
        // Maps a point in millimetres from an object's top-left to viewport pixels through its
        // band origin and the view's transform.
        auto at = [&](const ObjectRef &r, QPointF local) {
            return view->mapFromScene(scene->bandOrigin(r.band) + QPointF(w.document().object(r)->x, w.document().object(r)->y) + local);
        };
        const QPoint start = at(kFirst, {10, 3});
        sendMouse(vp, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // The first 20 pixel move takes the press past the drag start; the final point, 12.3 and
        // 4.2 scene units from the start, snaps to (12, 4).
        sendMouse(vp, QEvent::MouseMove, start + QPoint(20, 0), Qt::LeftButton);
        sendMouse(vp, QEvent::MouseMove, view->mapFromScene(view->mapToScene(start) + QPointF(12.3, 4.2)), Qt::LeftButton);
        sendMouse(vp, QEvent::MouseButtonRelease, view->mapFromScene(view->mapToScene(start) + QPointF(12.3, 4.2)), Qt::NoButton);
        QCOMPARE(QPointF(w.document().object(kFirst)->x, w.document().object(kFirst)->y), QPointF(12, 4));
        QCOMPARE(scene->selectedRefs(), QList<ObjectRef>{kFirst});
        QCOMPARE(w.document().undoStack().count(), 1);
        // The grip at the bottom right corner resizes.
        const QPoint grip = at(kFirst, {50, 6});
        sendMouse(vp, QEvent::MouseButtonPress, grip, Qt::LeftButton);
        sendMouse(vp, QEvent::MouseMove, at(kFirst, {70, 12}), Qt::LeftButton);
        sendMouse(vp, QEvent::MouseButtonRelease, at(kFirst, {70, 12}), Qt::NoButton);
        QCOMPARE(QSizeF(w.document().object(kFirst)->width, w.document().object(kFirst)->height), QSizeF(70, 12));
        QCOMPARE(w.document().undoStack().count(), 2);
        view->setFocus();
        // Right moves the selection 1 mm and Shift+Down makes it 1 mm higher, giving (13, 4, 70,
        // 13).
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        const ReportObject *o = w.document().object(kFirst);
        QCOMPARE(QRectF(o->x, o->y, o->width, o->height), QRectF(13, 4, 70, 13));
        // The property panel edits the selection.
        QTest::qWait(0);
        w.findChild<QDoubleSpinBox *>(QStringLiteral("spnWidth"))->setValue(33);
        QCOMPARE(w.document().object(kFirst)->width, 33.0);
        // A field dragged from the tree onto the master band.
        QMimeData mime;
        mime.setData(QLatin1String(FieldMimeType), DesignerWindow::fieldExpression(QStringLiteral("检查信息"), QStringLiteral("检查号")));
        QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
        drop.setMimeData(&mime);
        // The drop point 100.4, 20.6 within band 1 snaps to (100, 21); the new text is the band's
        // third object.
        drop.setScenePos(scene->bandOrigin(1) + QPointF(100.4, 20.6));
        drop.setProposedAction(Qt::CopyAction);
        QApplication::sendEvent(scene, &drop);
        const ReportObject *added = w.document().object({1, 2});
        QVERIFY(added);
        QCOMPARE(added->text, QStringLiteral("[检查信息.\"检查号\"]"));
        QCOMPARE(QPointF(added->x, added->y), QPointF(100, 21));
        QCOMPARE(added->font.family, QString::fromLatin1(DefaultFontFamily));
        // Copy and paste through the clipboard, then delete with the key.
        w.copySelection();
        w.pasteClipboard();
        QCOMPARE(w.document().page().bands[1].objects.size(), 4);
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(w.document().page().bands[1].objects.size(), 3);
        // When this environment variable is set, a picture of the window is saved into the folder
        // it names.
        if (qEnvironmentVariableIsSet("LUMORA_SHOTS"))
            w.grab().save(qEnvironmentVariable("LUMORA_SHOTS") + QStringLiteral("/designer_sample.png"));
        w.document().undoStack().clear();
    }

    void fiveHundredObjects()
    {
        ReportTemplate t = sample();
        for (int i = 0; i < 500; ++i)
            t.pages[0].bands[1].objects << text((i % 10) * 19, (i / 10) * 5, 18, 4, QStringLiteral("[HName]"));
        // The band is made high enough for the last row, which ends at 249 mm.
        t.pages[0].bands[1].height = 260;
        Report report = boundReport(t);
        platform::ScriptedDialogService dialogs;
        DesignerWindow w(report, fields(), {}, dialogs);
        // One page item, two band items and 503 object items: the header text plus 502 master
        // objects.
        QCOMPARE(w.scene()->items().size(), 1 + 2 + 503); // page, bands, objects
        QList<ObjectRef> all;
        // The two sample texts and the 500 added ones, all in band 1.
        for (int i = 0; i < 502; ++i)
            all << ObjectRef{1, i};
        w.scene()->selectRefs(all);
        QVERIFY(w.document().moveObjects(all, 0, 1));
        // The last object was at y 245, so the 1 mm move puts it at 246.
        QCOMPARE(w.document().page().bands[1].objects.last().y, 246.0);
        w.deleteSelection();
        QVERIFY(w.document().page().bands[1].objects.isEmpty());
        // One undo brings back all 502 deleted objects.
        w.document().undoStack().undo();
        QCOMPARE(w.document().page().bands[1].objects.size(), 502);
    }

    void saveAndSaveAs()
    {
        Report report = boundReport(sample());
        platform::ScriptedDialogService dialogs;
        QList<QPair<QByteArray, bool>> saves;
        // Records the bytes handed over and whether the call came from Save As, then returns an
        // empty string.
        DesignerWindow w(report, fields(), [&](const QByteArray &b, bool as) {
            saves.append({b, as});
            return QString();
        }, dialogs);
        QVERIFY(w.document().moveObjects({kFirst}, 3, 0));
        // Save As writes a file the engine reads back and leaves the change unsaved.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.lrt"));
        // Queued answers for the two Save As calls: a writable file, then a path inside a folder
        // that does not exist.
        dialogs.fileAnswers << file << dir.filePath(QStringLiteral("no/such/folder/t.lrt"));
        QVERIFY(w.saveAs());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto read = ReportTemplate::fromJson(f.readAll(), nullptr);
        QVERIFY(read);
        QCOMPARE(*read, w.document().reportTemplate());
        QCOMPARE(saves.size(), 1);
        QVERIFY(saves.last().second);
        // Writing to another file leaves the document modified against the report's own template.
        QVERIFY(w.document().isModified());
        QVERIFY(!w.saveAs()); // a folder that is not there: told, nothing handed over
        QCOMPARE(dialogs.calls.last().kind, QStringLiteral("message"));
        QCOMPARE(saves.size(), 1);
        // Save hands over the report's own saved bytes with the Save As flag off, sets the
        // report's template and clears the modified state.
        QVERIFY(w.save());
        QCOMPARE(saves.size(), 2);
        QVERIFY(!saves.last().second);
        QCOMPARE(saves.last().first, report.saveTemplate());
        QCOMPARE(report.reportTemplate(), w.document().reportTemplate());
        QVERIFY(!w.document().isModified());
        // Closing with a change asks; Yes saves.
        QVERIFY(w.document().moveObjects({kFirst}, 3, 0));
        dialogs.confirmAnswers << true;
        w.reject();
        QCOMPARE(saves.size(), 3);
        QCOMPARE(report.reportTemplate().pages[0].bands[1].objects[0].x, 6.0);
    }
};

QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"
