#pragma once
// Driving real windows in tests: finding controls by objectName, answering modal windows, and the
// program-wide log for a test program.

#include "app/ulogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

// The child of window named name; ends the test program with a clear message when the window
// has no such child (a renamed control must not let a test pass by doing nothing).
template <typename T = QWidget>
T *child(const QObject *window, const char *name)
{
    T *c = window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!c)
        qFatal("no %s named \"%s\" under %s \"%s\"", T::staticMetaObject.className(), name,
               window ? window->metaObject()->className() : "(null)",
               window ? qPrintable(window->objectName()) : "");
    return c;
}

// Clicks the button named name.
inline void click(QWidget *window, const char *name) { child<QAbstractButton>(window, name)->click(); }

// Types into the line edit named name as a user does (replacing its text), then leaves it.
inline void type(QWidget *window, const char *name, const QString &text)
{
    auto *e = child<QLineEdit>(window, name);
    e->setFocus();
    e->selectAll();
    e->del();
    e->insert(text);
    emit e->editingFinished();
}

// Shows window and makes it the active one, so that focus moves send their events as for a user;
// false when it did not become active.
bool showActive(QWidget *window);

// Types text into the control named name key by key, replacing its text (a drop-down's text
// box for a drop-down); the focus stays in the control.
void typeKeys(QWidget *window, const char *name, const QString &text);

// Leaves the control named name as a user does: the focus goes into it, then Tab moves it on.
// The window must be active (showActive). False when the focus did not go in and out.
bool leaveByTab(QWidget *window, const char *name);

// Runs action on the next modal window that opens, once it is up.
void onNextModal(std::function<void(QWidget *)> action);

// The program-wide log while a test program runs: a member of the test class.
class TestLog
{
public:
    TestLog() { Log = &m_log; }
    ~TestLog() { Log = nullptr; }
    TLog &log() { return m_log; }

private:
    TLog m_log;
};
