#pragma once
// Enter moves the focus to the next control of a data-entry window and is swallowed: in line
// edits, drop-downs (with their list closed), spin and date boxes. Memos keep Enter for new
// lines unless set to move always or while empty. Buttons keep Enter (it presses them).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

namespace platform::widgets {

class EnterNavigator : public QObject
{
    Q_OBJECT
public:
    enum class MemoMode { NewLine, MoveWhenEmpty, Move };

    // Watches key presses in the window and its children; owned by the window.
    static EnterNavigator *install(QWidget *window);
    explicit EnterNavigator(QWidget *window);
    ~EnterNavigator() override;

    void setMemoMode(QWidget *memo, MemoMode mode);
    // Controls where Enter keeps its own meaning (e.g. a search box that runs its query).
    void exclude(QWidget *control);

    // The control after `from` in the window's tab order that can take the focus.
    static QWidget *nextControl(QWidget *from);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handles(QWidget *w) const;
    QPointer<QWidget> m_window;
    QHash<QWidget *, MemoMode> m_memos;
    QSet<QWidget *> m_excluded;
};

} // namespace platform::widgets
