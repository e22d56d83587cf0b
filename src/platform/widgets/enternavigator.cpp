/*
 * Turns Return and Enter into a move to the next focusable control of one window. The constructor
 * installs the object as an application event filter, so eventFilter sees each key press before
 * the focused child does. eventFilter maps the target to the control it stands for and asks
 * handles whether Enter should move from it; if so, it focuses nextControl's result and swallows
 * the key. setMemoMode and exclude fill pointer-keyed tables that handles consults, and each entry
 * removes itself when its widget is destroyed.
 */
#include "platform/widgets/enternavigator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace platform::widgets {

EnterNavigator *EnterNavigator::install(QWidget *window)
{
    // The window becomes the QObject parent, so the navigator is deleted with it and the caller
    // does not delete the returned pointer.
    return new EnterNavigator(window);
}

EnterNavigator::EnterNavigator(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // Key presses reach the focused child first; an application filter sees them before it.
    qApp->installEventFilter(this);
}

EnterNavigator::~EnterNavigator()
{
    qApp->removeEventFilter(this);
}

void EnterNavigator::setMemoMode(QWidget *memo, MemoMode mode)
{
    m_memos.insert(memo, mode);
    // The table is keyed by raw pointer, so the entry is dropped on destruction; otherwise a later
    // widget at the same address would inherit the mode.
    connect(memo, &QObject::destroyed, this, [this, memo] { m_memos.remove(memo); });
}

void EnterNavigator::exclude(QWidget *control)
{
    m_excluded.insert(control);
    connect(control, &QObject::destroyed, this, [this, control] { m_excluded.remove(control); });
}

QWidget *EnterNavigator::nextControl(QWidget *from)
{
    if (!from)
        return nullptr;
    QWidget *win = from->window();
    QWidget *w = from;
    // The guard bounds the walk in case the focus chain loops without coming back to from.
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        // When the chain ends or comes round to the start, no other control can take the focus,
        // and the caller clears the focus instead.
        if (!w || w == from)
            return nullptr;
        // skip the inner editors of the control we come from and of drop-downs and spin boxes
        if (from->isAncestorOf(w) || qobject_cast<QComboBox *>(w->parentWidget())
            || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            continue;
        // Only an enabled control in the same window that is shown within it and reachable by Tab
        // qualifies. A widget with a focus proxy is skipped, so the focus lands on a widget that
        // takes it itself.
        if (w->window() == win && w->isEnabled() && w->isVisibleTo(win) && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            return w;
    }
    return nullptr;
}

bool EnterNavigator::handles(QWidget *w) const
{
    if (m_excluded.contains(w))
        return false;
    // An open drop-down list keeps Enter so it can pick its item.
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return !combo->view()->isVisible();
    if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)) {
        // A memo not registered with setMemoMode keeps Enter for new lines.
        const MemoMode mode = m_memos.value(w, MemoMode::NewLine);
        if (mode == MemoMode::Move)
            return true;
        if (mode == MemoMode::MoveWhenEmpty) {
            if (auto *pe = qobject_cast<QPlainTextEdit *>(w))
                return pe->document()->isEmpty();
            return static_cast<QTextEdit *>(w)->document()->isEmpty();
        }
        return false;
    }
    if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractItemView *>(w))
        return false;
    // Any other kind of widget is left alone.
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w);
}

bool EnterNavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Only a bare Return or keypad Enter counts. The keypad modifier is masked out because the
    // keypad key carries it; Shift+Enter or Ctrl+Enter pass through untouched.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *w = static_cast<QWidget *>(watched);
    // an editable drop-down's line edit stands for the drop-down
    if (auto *combo = qobject_cast<QComboBox *>(w->parentWidget()); combo && combo->lineEdit() == w)
        w = combo;
    // Presses in other windows pass on unchanged.
    if (w->window() != m_window || !handles(w))
        return false;
    // the line edit of a spin or date box forwards to the box; take it once, at the box
    if (qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
        return false;
    if (QWidget *next = nextControl(w)) {
        next->setFocus(Qt::TabFocusReason);
        // Selecting the text lets typing replace the next field's value.
        if (auto *le = qobject_cast<QLineEdit *>(next))
            le->selectAll();
    } else {
        w->clearFocus();
    }
    // Returning true swallows the key, so neither the control nor its window acts on it.
    return true;
}

} // namespace platform::widgets
