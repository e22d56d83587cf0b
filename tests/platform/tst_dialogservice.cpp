/*
 * Tests the dialog layer two ways, plus the QR image renderer. ScriptedDialogService answers each
 * kind of dialog from a queue filled in beforehand and records every call it gets. QtDialogService
 * opens real modal Qt dialogs, which are driven by a callback registered with onNextModal before
 * the call that blocks on them. Each scripted queue is used front first. Once a queue is empty,
 * the call gives its refusal or its default, as the asserts show. The QR checks cover a square
 * image, a white quiet zone, whole modules and null results for unusable text.
 */
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/qrcode.h"
#include "support/uitest.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using platform::DialogService;
using platform::ScriptedDialogService;

namespace {

// Turns a pixel into a word, so that a failed QCOMPARE prints a readable colour. Any colour other
// than pure black counts as white.
QString moduleColourAt(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y) == QColor(Qt::black) ? QStringLiteral("black") : QStringLiteral("white");
}

} // namespace

class TstDialogService : public QObject
{
    Q_OBJECT

private slots:
    void scripted_recordsAndAnswers();
    void qtService_messageAndConfirm();
    void qtService_inputBoxNumbersOnly();
    void qtService_openPictureOffersWrittenFormats();
    void qrCode_image();
};

void TstDialogService::qrCode_image()
{
    const QImage img = platform::renderQrCode(QStringLiteral("https://example.org/加入?id=1"), 360);
    QVERIFY(!img.isNull());
    QCOMPARE(img.width(), img.height());
    // The requested side is only a lower bound: the image is made of whole modules, so it may come
    // out larger.
    QVERIFY(img.width() >= 360);

    // Quiet zone white all round; the top-left finder pattern starts right inside it.
    int first = -1;
    // Walks the diagonal from the corner to the first black pixel. The quiet zone and the finder
    // pattern both start on the diagonal, so this lands on the finder's top-left corner, and a
    // value above 0 proves there is a white margin.
    for (int i = 0; i < img.width() && first < 0; ++i)
        if (img.pixelColor(i, i) == QColor(Qt::black))
            first = i;
    QVERIFY(first > 0);
    QCOMPARE(moduleColourAt(img, 0, 0), QStringLiteral("white"));
    QCOMPARE(moduleColourAt(img, img.width() - 1, img.height() - 1), QStringLiteral("white"));
    // The finder pattern is 7 modules wide and the quiet zone 4: first is 4 modules in (plus centring).
    int finderEnd = first;
    // Counts the black pixels to the right of that corner to measure the finder's top row in
    // pixels.
    while (img.pixelColor(finderEnd, first) == QColor(Qt::black))
        ++finderEnd;
    const int module = finderEnd - first; // the finder's top row is one black run of 7 modules
    // A module has a whole number of pixels, so the run is a multiple of 7. For example, a run of
    // 70 pixels means 10 pixels a module.
    QVERIFY(module % 7 == 0);
    // With 10 pixels a module, a quiet zone of 4 modules puts the first black pixel at least 40
    // pixels in. Centring can only add to that.
    QVERIFY(first >= 4 * (module / 7));

    // Both empty text and 5000 characters must give a null image rather than a cut-down code.
    QVERIFY(platform::renderQrCode(QString(), 100).isNull());
    QVERIFY(platform::renderQrCode(QString(5000, QLatin1Char('z')), 100).isNull());
    // Different text must give different pixels, which catches a renderer that ignores its input.
    QVERIFY(platform::renderQrCode(QStringLiteral("a"), 100) != platform::renderQrCode(QStringLiteral("b"), 100));
    // Too small a side still gives whole modules, never a squashed code.
    const QImage tiny = platform::renderQrCode(QStringLiteral("tiny"), 5);
    QCOMPARE(tiny.width(), tiny.height());
    // 21 modules is the side of the smallest QR symbol, and 8 adds the four quiet-zone modules on
    // each side. So even when a side of 5 is asked for, every module is at least one pixel.
    QVERIFY(tiny.width() >= 21 + 8);
}

void TstDialogService::scripted_recordsAndAnswers()
{
    ScriptedDialogService s;
    // Every call goes through the base-class reference, so the overrides are what is exercised.
    DialogService &d = s;
    // One queued answer: the first confirm gets true, and the second finds the queue empty and
    // gets false.
    s.confirmAnswers = {true};
    QVERIFY(d.confirm(nullptr, QStringLiteral("确认"), QStringLiteral("删除？")));
    QVERIFY(!d.confirm(nullptr, QStringLiteral("确认"), QStringLiteral("again")));
    s.retryAnswers = {true};
    QVERIFY(d.retry(nullptr, DialogService::Icon::Error, QStringLiteral("错误"), QStringLiteral("disk")));
    QVERIFY(!d.retry(nullptr, DialogService::Icon::Error, QStringLiteral("错误"), QStringLiteral("disk")));

    s.inputAnswers = {QStringLiteral("42")};
    QCOMPARE(d.inputBox(nullptr, QStringLiteral("t"), QStringLiteral("p"), {}, {}, QStringLiteral("1"), true),
             QStringLiteral("42"));
    // With the queue empty, inputBox gives back the default it was passed ("1"), not an empty
    // string.
    QCOMPARE(d.inputBox(nullptr, QStringLiteral("t"), QStringLiteral("p"), {}, {}, QStringLiteral("1"), true),
             QStringLiteral("1"));

    // One queue for the file and folder dialogs, answered in order.
    s.fileAnswers = {QStringLiteral("/a.png"), std::nullopt, QStringLiteral("/b.pdf"), QStringLiteral("/dir")};
    QCOMPARE(d.openPicture(nullptr, QStringLiteral("pic"), {}), std::optional<QString>(QStringLiteral("/a.png")));
    QCOMPARE(d.openFile(nullptr, QStringLiteral("file"), {}, {}), std::optional<QString>());
    QString selected;
    // saveFile also reports a filter through its out-pointer. Given two filters, the scripted
    // service reports the first one, "PDF (*.pdf)".
    QCOMPARE(d.saveFile(nullptr, QStringLiteral("save"), {}, QStringLiteral("PDF (*.pdf);;HTML (*.html)"), &selected),
             std::optional<QString>(QStringLiteral("/b.pdf")));
    QCOMPARE(selected, QStringLiteral("PDF (*.pdf)"));
    QCOMPARE(d.chooseFolder(nullptr, QStringLiteral("folder"), {}), std::optional<QString>(QStringLiteral("/dir")));
    // The fourth file answer was used by the call before, so this folder dialog finds the queue
    // empty and reports a cancel.
    QCOMPARE(d.chooseFolder(nullptr, QStringLiteral("folder"), {}), std::optional<QString>());

    s.fontAnswers = {QFont(QStringLiteral("WenQuanYi Micro Hei"), 14)};
    QCOMPARE(d.chooseFont(nullptr, QFont())->pointSize(), 14);
    // An empty font or colour queue gives std::nullopt, which the has_value checks tell apart from
    // a default QFont or QColor.
    QVERIFY(!d.chooseFont(nullptr, QFont()).has_value());
    s.colourAnswers = {QColor(Qt::red)};
    QCOMPARE(*d.chooseColour(nullptr, Qt::black), QColor(Qt::red));
    QVERIFY(!d.chooseColour(nullptr, Qt::black).has_value());

    d.warning(nullptr, QStringLiteral("警告"), QStringLiteral("w"));
    d.error(nullptr, QStringLiteral("错误"), QStringLiteral("e"));
    // warning and error are both kept as messages, in call order, and messages() lists only their
    // texts.
    QCOMPARE(s.messages(), QStringList({QStringLiteral("w"), QStringLiteral("e")}));

    QStringList kinds;
    for (const auto &c : s.calls)
        kinds << c.kind;
    // The log holds every call in order, including those answered from empty queues. openPicture
    // and openFile each log their own kind, although they share the file queue.
    QCOMPARE(kinds, QStringList({"confirm", "confirm", "retry", "retry", "input", "input", "openPicture", "openFile",
                                 "saveFile", "folder", "folder", "font", "font", "colour", "colour", "message",
                                 "message"}));
    QCOMPARE(s.calls[1].text, QStringLiteral("again"));
    QCOMPARE(s.calls[2].icon, DialogService::Icon::Error);
    // Entries 15 and 16 are the warning and the error. Each message records the icon that its
    // method implies.
    QCOMPARE(s.calls[15].icon, DialogService::Icon::Warning);
    QCOMPARE(s.calls[16].icon, DialogService::Icon::Error);
    QCOMPARE(s.calls[16].caption, QStringLiteral("错误"));
}

void TstDialogService::qtService_messageAndConfirm()
{
    platform::QtDialogService d;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The callback runs when the next modal dialog opens, inside the blocking call below, so it
    // has to be registered first. Clicking Ok is what lets d.error return.
    onNextModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        caption = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    d.error(nullptr, QStringLiteral("错误"), QStringLiteral("数据库无法打开"));
    QCOMPARE(caption, QStringLiteral("错误"));
    QCOMPARE(icon, QMessageBox::Critical);

    // Both answers are checked, so a confirm that always returns the same value fails.
    for (bool yes : {true, false}) {
        onNextModal([yes](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            QVERIFY(box->button(QMessageBox::Yes) && box->button(QMessageBox::No));
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        QCOMPARE(d.confirm(nullptr, QStringLiteral("确认"), QStringLiteral("删除？")), yes);
    }

    // Retry or Close: the button pressed, and Escape closes.
    for (const char *press : {"retry", "close", "escape"}) {
        onNextModal([press](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QVERIFY(box->button(QMessageBox::Retry) && box->button(QMessageBox::Close));
            // Escape must act like Close, so retry returns true only when Retry is pressed.
            if (!qstrcmp(press, "escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(!qstrcmp(press, "retry") ? QMessageBox::Retry : QMessageBox::Close)->click();
        });
        QCOMPARE(d.retry(nullptr, DialogService::Icon::Error, QStringLiteral("错误"), QStringLiteral("连接磁盘")),
                 !qstrcmp(press, "retry"));
    }
}

void TstDialogService::qtService_openPictureOffersWrittenFormats()
{
    platform::QtDialogService d;
    QStringList filters;
    onNextModal([&](QWidget *w) {
        auto *dlg = qobject_cast<QFileDialog *>(w);
        QVERIFY(dlg);
        filters = dlg->nameFilters();
        dlg->reject();
    });
    // Rejecting the dialog makes openPicture return no value. The filters were captured before the
    // rejection.
    QVERIFY(!d.openPicture(nullptr, QStringLiteral("打开图片"), QDir::tempPath()).has_value());
    QVERIFY(!filters.isEmpty());
    // The first filter must list every extension the imaging library writes, JPEG 2000 and HD
    // Photo included.
    for (const char *ext : {"*.jpg", "*.jp2", "*.j2k", "*.png", "*.tif", "*.bmp", "*.tga", "*.wdp"})
        QVERIFY2(filters.first().contains(QLatin1String(ext)), ext);
}

void TstDialogService::qtService_inputBoxNumbersOnly()
{
    platform::QtDialogService d;
    onNextModal([](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->clear();
        // Clearing first removes the default "5". The line edit takes digits only, so from
        // "-1a2.3" only 1, 2 and 3 land, giving "123".
        QTest::keyClicks(edit, QStringLiteral("-1a2.3"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(d.inputBox(nullptr, QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("ok"), QStringLiteral("c"),
                        QStringLiteral("5"), true),
             QStringLiteral("123"));
}

QTEST_MAIN(TstDialogService)
#include "tst_dialogservice.moc"
