#pragma once
// Buttons that move and edit a dataset: first, prior, next, last, insert (at the end), delete,
// post, cancel, refresh. Each button is enabled only when its action can apply.

#include <QFlags>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace platform::data {
class Dataset;
}

namespace platform::widgets {

class DBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button {
        First = 0x1,
        Prior = 0x2,
        Next = 0x4,
        Last = 0x8,
        Insert = 0x10,
        Delete = 0x20,
        Post = 0x40,
        Cancel = 0x80,
        Refresh = 0x100,
        MoveButtons = First | Prior | Next | Last,
        AllButtons = 0x1ff,
    };
    Q_DECLARE_FLAGS(Buttons, Button)
    Q_FLAG(Buttons)

    explicit DBNavigator(QWidget *parent = nullptr);

    void setDataset(platform::data::Dataset *dataset);
    platform::data::Dataset *dataset() const;
    void setVisibleButtons(Buttons buttons);
    Buttons visibleButtons() const { return m_visible; }
    QToolButton *button(Button which) const; // objectName "navFirst", "navPrior", ...
    void setButtonIcon(Button which, const QIcon &icon);
    void setButtonHint(Button which, const QString &hint);
    // Asked before an action; false stops it (e.g. a delete confirmation through the dialogs).
    void setBeforeAction(std::function<bool(Button)> guard);

    // Runs the button's action as a click does; false when nothing happened.
    bool trigger(Button which);

signals:
    void clicked(platform::widgets::DBNavigator::Button which);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateButtons();
    QPointer<platform::data::Dataset> m_dataset;
    QHash<int, QToolButton *> m_buttons;
    Buttons m_visible = AllButtons;
    QList<int> m_custom; // buttons with an icon set by the window
    std::function<bool(Button)> m_guard;
};

} // namespace platform::widgets

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::widgets::DBNavigator::Buttons)
