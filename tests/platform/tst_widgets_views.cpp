// The event calendar, the thumbnail list over a media dataset, and the image view.

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/widgets/eventcalendar.h"
#include "platform/widgets/imageview.h"
#include "platform/widgets/thumbnaillist.h"

#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using platform::data::Connection;
using platform::data::Dataset;
using namespace platform::widgets;

namespace {

// Encodes a solid-colour image as PNG bytes in memory, so the fixture rows can carry an icon blob
// without a file; the 128x96 default is what the list test later expects back as the thumbnail
// size.
QByteArray pngOf(const QColor &colour, int w = 128, int h = 96)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Builds one ThumbnailItem from a dataset row and is passed to setDataset as the row-to-item
// callback. For fixture row 1 (acqu_num 2, print_selected 1, comp_ratio 25.0) it gives caption
// "序号:2", notes "类型:JPEG,打印:1" and progress 25.
ThumbnailItem mediaItem(const Dataset &ds, int row)
{
    // Looks each field up by name on every call, so the mapping does not depend on the column
    // order that "select *" returns.
    auto v = [&](const char *f) { return ds.valueAt(row, ds.fieldIndex(QString::fromLatin1(f))); };
    ThumbnailItem item;
    // QImage::fromData gives a null image for a missing or undecodable blob, so such an item
    // simply has no thumbnail.
    item.thumbnail = QImage::fromData(v("icon_image").toByteArray());
    item.caption = QStringLiteral("序号:%1").arg(v("acqu_num").toString());
    item.notes = QStringLiteral("类型:%1,打印:%2").arg(v("media_type").toString(), v("print_selected").toString());
    item.info = v("acqu_date").toString();
    item.progress = v("comp_ratio").toDouble();
    return item;
}

} // namespace

class TestWidgetsViews : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Opened once in initTestCase on a database file inside m_dir and shared by every test that
    // builds a Dataset. It is declared after m_dir, so it is destroyed before the directory that
    // holds its file.
    Connection m_conn;

private slots:
    void initTestCase()
    {
        // The password holds a single quote, which opening must accept as part of the text.
        QVERIFY(m_conn.open(m_dir.filePath(QStringLiteral("v.db")), QStringLiteral("图像'pw")));
        // The column order matches the positional values of the INSERT below: id, acqu_num,
        // media_type, print_selected, acqu_date, comp_ratio, icon_image.
        QVERIFY(m_conn.execute(QStringLiteral("CREATE TABLE media (id TEXT PRIMARY KEY, acqu_num INTEGER, media_type TEXT, "
                                              "print_selected INTEGER, acqu_date TEXT, comp_ratio REAL, icon_image BLOB)")));
        const QList<QColor> colours = {Qt::red, Qt::darkGreen, Qt::blue};
        // Inserts three rows with ids M0 to M2, acqu_num 1 to 3, print_selected 0, 1, 0,
        // comp_ratio 12.5, 25 and 37.5, and a PNG in a different colour for each. The seconds
        // digit of acqu_date is spliced in by arg, while the other values are bound to the
        // placeholders.
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_conn.execute(QStringLiteral("INSERT INTO media VALUES (?, ?, 'JPEG', ?, '2024-05-06 10:00:0%1', ?, ?)").arg(i),
                                   {QStringLiteral("M%1").arg(i), i + 1, i % 2, 12.5 * (i + 1), pngOf(colours[i])}));
    }

    // Days with events are known with their hints; the tooltip position finds the painted day.
    void calendarMarksDays()
    {
        EventCalendar cal;
        // Selecting a day in May makes the grid show May, so the 20th is among the painted cells
        // that dateAt can find.
        cal.setSelectedDate(QDate(2024, 5, 15));
        // There are two events on one day. The day counts once, and its hint joins the texts in
        // the order they were added, with a newline between them.
        cal.addEvent(QDate(2024, 5, 6), QStringLiteral("张三 'CT'"));
        cal.addEvent(QDate(2024, 5, 6), QStringLiteral("李四"));
        cal.addEvent(QDate(2024, 5, 20), QStringLiteral("王五"));
        QVERIFY(cal.hasEvent(QDate(2024, 5, 6)));
        QVERIFY(!cal.hasEvent(QDate(2024, 5, 7)));
        QCOMPARE(cal.hint(QDate(2024, 5, 6)), QStringLiteral("张三 'CT'\n李四"));
        // Two distinct days, although three events were added.
        QCOMPARE(cal.eventDays().size(), 2);

        cal.resize(360, 260);
        const QImage shot = cal.grab().toImage(); // paints the cells
        QVERIFY(!shot.isNull());
        // Samples the widget every 3 pixels. At least one sample must land inside the cell painted
        // for the 20th.
        bool found = false;
        for (int y = 0; y < cal.height() && !found; y += 3)
            for (int x = 0; x < cal.width() && !found; x += 3)
                found = cal.dateAt(QPoint(x, y)) == QDate(2024, 5, 20);
        QVERIFY(found);
        QVERIFY(!cal.dateAt(QPoint(2, 2)).isValid()); // the navigation bar

        // Clearing removes every marked day.
        cal.clearEvents();
        QVERIFY(cal.eventDays().isEmpty());
    }

    // Items come from the rows; selection follows the dataset both ways; the delete button and
    // double click report the row without removing anything; no menu on an empty list.
    void thumbnailListOverMedia()
    {
        Dataset ds(&m_conn);
        // Ordering by acqu_num makes list row i the dataset row i, with acqu_num i+1.
        ds.setSql(QStringLiteral("select * from media order by acqu_num"));
        QVERIFY(ds.open());
        ThumbnailList list;
        list.setDataset(&ds, mediaItem);
        list.setDeleteText(QStringLiteral("删除"));
        QMenu menu;
        menu.addAction(QStringLiteral("打印"));
        list.setItemMenu(&menu);
        list.resize(360, 420);
        list.show();
        // Waiting for exposure makes sure visualRect and deleteButtonRect answer from a laid-out
        // view before the mouse events are sent.
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        QCOMPARE(list.count(), 3);
        const ThumbnailItem item = list.item(1);
        QCOMPARE(item.caption, QStringLiteral("序号:2"));
        QCOMPARE(item.notes, QStringLiteral("类型:JPEG,打印:1"));
        QCOMPARE(item.thumbnail.size(), QSize(128, 96));
        // Row 1's progress is 25.0. It is formatted only to compare it as text.
        QCOMPARE(QString::asprintf("%.0f%%", item.progress), QStringLiteral("25%"));

        // A freshly opened dataset sits on row 0, and the list shows that row as current.
        QCOMPARE(list.currentIndex().row(), 0);
        // Moving the dataset moves the list's current index. Setting the list's index below moves
        // the dataset's current row back the other way.
        QVERIFY(ds.moveTo(2));
        QCOMPARE(list.currentIndex().row(), 2);
        list.setCurrentIndex(list.model()->index(1, 0));
        QCOMPARE(ds.currentRow(), 1);

        QSignalSpy del(&list, &ThumbnailList::deleteRequested);
        // The rectangle is in viewport coordinates, which is where the click is delivered.
        const QRect button = list.deleteButtonRect(2);
        QVERIFY(button.isValid());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, button.center());
        QCOMPARE(del.count(), 1);
        // The signal's first argument is the row whose button was pressed, here 2.
        QCOMPARE(del.first().first().toInt(), 2);
        QCOMPARE(list.count(), 3); // the list shows what the dataset holds

        QSignalSpy dbl(&list, &ThumbnailList::itemDoubleClicked);
        const QPoint onThumb = list.visualRect(list.model()->index(0, 0)).topLeft() + QPoint(20, 20);
        // A single click comes first, as a real pair of presses would, and then the double click.
        // Only the double click counts toward itemDoubleClicked.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onThumb);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, onThumb);
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(dbl.first().first().toInt(), 0);

        // a changed row is drawn again from the dataset
        QVERIFY(ds.moveTo(0));
        // Row 0 was inserted with print_selected 0. After the post, its item is built again from
        // the dataset and its notes read 打印:1.
        QVERIFY(ds.setValue(QStringLiteral("print_selected"), 1));
        QVERIFY(ds.post());
        QCOMPARE(list.item(0).notes, QStringLiteral("类型:JPEG,打印:1"));

        QSignalSpy menus(&list, &ThumbnailList::menuAboutToShow);
        const QPoint at = list.visualRect(list.model()->index(1, 0)).center();
        // A mouse context-menu event at the centre of item 1 emits menuAboutToShow and makes row 1
        // current in the dataset.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &ev);
        QCOMPARE(menus.count(), 1);
        QCOMPARE(ds.currentRow(), 1);
        menu.hide();
        ds.close();
        // Closing the dataset empties the list.
        QCOMPARE(list.count(), 0);
        QContextMenuEvent ev2(QContextMenuEvent::Mouse, QPoint(10, 10), list.viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(list.viewport(), &ev2);
        // The count stays at 1 because an empty list sends no menu signal for the second event.
        QCOMPARE(menus.count(), 1);
    }

    // In a list too short for its items (a scroll bar appears) and too narrow for the design,
    // every item's delete button stays inside the list and wide enough for its caption.
    void thumbnailDeleteButtonStaysInSight()
    {
        Dataset ds(&m_conn);
        ds.setSql(QStringLiteral("select * from media order by acqu_num"));
        QVERIFY(ds.open());
        ThumbnailList list;
        list.setDataset(&ds, mediaItem);
        list.setDeleteText(QStringLiteral("Delete"));
        // The list is 160 pixels high, too short for three items, so a vertical scroll bar appears
        // and narrows the viewport. QTRY_VERIFY polls because the bar can show up after the first
        // layout.
        list.resize(300, 160);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_VERIFY(list.verticalScrollBar()->isVisible());
        // The narrowest acceptable button is the caption's text advance plus the style's button
        // margin on each side.
        const int needs = list.fontMetrics().horizontalAdvance(QStringLiteral("Delete"));
        for (int row = 0; row < list.count(); ++row) {
            const QRect button = list.deleteButtonRect(row);
            // right() is the last pixel column, so it must be below the viewport width. The
            // failure message prints that edge.
            QVERIFY2(button.right() < list.viewport()->width(), qPrintable(QString::number(button.right())));
            QVERIFY(button.width() >= needs + 2 * list.style()->pixelMetric(QStyle::PM_ButtonMargin));
        }
        QVERIFY(!list.horizontalScrollBar()->isVisible());
    }

    // Fitting never enlarges unless asked, keeps proportions and centres; zoom switches it off;
    // an unreadable file empties the view.
    void imageViewFitsAndZooms()
    {
        ImageView view;
        view.resize(420, 320);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The image is 1600x800. Fitting scales by width, so zoom = viewport width / 1600, about
        // 0.26 for a roughly 418-pixel viewport. The scaled height of about 210 is less than the
        // viewport height, which leaves a positive top offset.
        QImage big(1600, 800, QImage::Format_RGB32);
        big.fill(Qt::darkCyan);
        view.setImage(big);
        const QSize vp = view.viewport()->size();
        QVERIFY(view.fitToView());
        QVERIFY(qAbs(view.zoom() - double(vp.width()) / 1600.0) < 1e-9);
        QCOMPARE(view.imageRect().width(), vp.width());
        QVERIFY(view.imageRect().top() > 0); // centred vertically

        QImage small(50, 40, QImage::Format_RGB32);
        small.fill(Qt::yellow);
        view.setImage(small);
        // A 50x40 image already fits, so it stays at zoom 1.0 until setEnlargeToFit(true) scales
        // it up.
        QCOMPARE(view.zoom(), 1.0);
        QCOMPARE(view.imageRect().size(), QSize(50, 40));
        view.setEnlargeToFit(true);
        QVERIFY(view.zoom() > 1.0);

        view.setImage(big);
        // Setting a zoom turns fitting off. At 2.0 the image rect is 3200x1600, which gives the
        // horizontal scroll bar a range.
        view.setZoom(2.0);
        QVERIFY(!view.fitToView());
        QCOMPARE(view.imageRect().size(), QSize(3200, 1600));
        QVERIFY(view.horizontalScrollBar()->maximum() > 0);
        // One zoomOut step takes 2.0 to 1.6.
        view.zoomOut();
        QVERIFY(qAbs(view.zoom() - 1.6) < 1e-9);

        // The file name has CJK characters, a space and quotes, so the path must reach the loader
        // unchanged.
        const QString path = m_dir.filePath(QStringLiteral("图 'a'.png"));
        QVERIFY(small.save(path));
        QVERIFY(view.loadFile(path));
        QCOMPARE(view.image().size(), QSize(50, 40));
        // A failed load returns false and empties the view, leaving a null image and an invalid
        // image rect.
        QVERIFY(!view.loadFile(m_dir.filePath(QStringLiteral("missing.png"))));
        QVERIFY(view.image().isNull());
        QVERIFY(!view.imageRect().isValid());
    }
};

// A full QApplication main, because the tests show widgets.
QTEST_MAIN(TestWidgetsViews)
#include "tst_widgets_views.moc"
