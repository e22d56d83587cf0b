/*
 * Drives shown windows as a user would: showActive makes a window active, typeKeys sends one key
 * event per character, leaveByTab checks that focus enters a control and Tab takes it out, and
 * onNextModal polls every 10 ms for a modal window and hands it to an action once.
 */
#include "support/uitest.h"

#include <QComboBox>
#include <QTest>
#include <QTimer>

bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

void typeKeys(QWidget *window, const char *name, const QString &text)
{
    QWidget *w = child<QWidget>(window, name);
    // An editable drop-down takes keys in its inner line edit; a drop-down with no line edit keeps
    // the combo itself as the target.
    if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
        w = combo->lineEdit();
    w->setFocus(Qt::MouseFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

bool leaveByTab(QWidget *window, const char *name)
{
    QWidget *w = child<QWidget>(window, name);
    w->setFocus(Qt::MouseFocusReason);
    QWidget *in = QApplication::focusWidget();
    // Focus may land on a child of w (the combo's line edit), so only focus outside w counts as
    // refused.
    if (!in || (in != w && !w->isAncestorOf(in)))
        return false;
    QTest::keyClick(in, Qt::Key_Tab);
    QWidget *now = QApplication::focusWidget();
    return now != in && !w->isAncestorOf(now);
}

void onNextModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The timer has no parent and is deleted only after a modal window appears; until then it
    // keeps firing.
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}
