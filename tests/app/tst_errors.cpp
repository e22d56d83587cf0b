// The general error handler: an exception leaving a slot or an event handler is logged and shown,
// and the program goes on.

#include "app/uapplication.h"
#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

class TestErrors : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    // Each row picks what the slot throws: a std::runtime_error, whose message should reach the
    // user, or a plain int, which is expected to appear only as "Unknown exception".
    void exceptionFromSlotInModalWindow_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("shown");
        QTest::newRow("std::exception") << true << QStringLiteral("诊断编号 'x' 不是整数");
        QTest::newRow("anything else") << false << QStringLiteral("Unknown exception");
    }

    void exceptionFromSlotInModalWindow()
    {
        QFETCH(bool, standard);
        QFETCH(QString, shown);
        ContextFixture fx;
        QVERIFY(fx.start());

        QDialog dialog;
        auto *button = new QPushButton(QStringLiteral("go"), &dialog);
        button->setObjectName(QStringLiteral("btnGo"));
        (new QVBoxLayout(&dialog))->addWidget(button);
        int clicks = 0;
        // The lambda captures clicks and standard by reference, and it lives as long as the
        // dialog, so both throws come from the same connection.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&] {
            ++clicks;
            if (standard)
                throw std::runtime_error("诊断编号 'x' 不是整数");
            throw 42;
        });

        bool stillOpen = false;
        // The zero-delay timer fires only once exec() has started the modal loop, so both clicks
        // are handled by that loop.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(button, Qt::LeftButton);
            // The window survived the exception and keeps handling events.
            stillOpen = dialog.isVisible();
            QTest::mouseClick(button, Qt::LeftButton);
            // Accepting ends exec() with Accepted; without it the test would block in the modal
            // loop.
            dialog.accept();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));

        QVERIFY(stillOpen);
        QCOMPARE(clicks, 2);
        // Each of the two throws should record exactly one error dialog call.
        QCOMPARE(fx.dialogs.calls.size(), 2);
        for (const auto &call : fx.dialogs.calls) {
            QCOMPARE(call.icon, platform::DialogService::Icon::Error);
            QCOMPARE(call.caption, fx.ctrl->Lang.Win_msgbox_cap_error);
            QCOMPARE(call.text, shown);
        }
        const QString log = fx.log();
        // The log names the sender by class and object name, which is why the button got an object
        // name.
        QVERIFY2(log.contains(QStringLiteral("QPushButton btnGo")), qPrintable(log));
        QVERIFY(log.contains(shown));
        QVERIFY(log.contains(QStringLiteral("[ERROR]")));
    }
};

int main(int argc, char **argv)
{
    // Building the application object here, instead of through a QTEST main macro, makes the test
    // run under TApplication.
    TApplication app(argc, argv);
    TestErrors test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errors.moc"
