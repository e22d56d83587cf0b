/*
 * Builds a row of tool buttons from a fixed table, each with a drawn glyph and one dataset action
 * run through trigger. setDataset wires the dataset's state, row and destruction signals to
 * updateButtons, which recomputes every button's enabled state from the dataset's activity, state,
 * right to modify, current row and row count. trigger checks the button and asks the optional
 * guard before the action, then refreshes the buttons and emits clicked. Glyphs are redrawn in the
 * palette's button-text colour when the palette changes, except for buttons whose icon the window
 * replaced.
 */
#include "platform/widgets/dbnavigator.h"

#include "platform/data/dataset.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace platform::widgets {

using platform::data::Dataset;

namespace {

// One table entry ties a button id to its object name and default tooltip.
struct ButtonInfo
{
    DBNavigator::Button which;
    const char *name;
    const char *hint;
};

// The table's order is the order of the buttons in the layout, left to right.
const ButtonInfo kButtons[] = {
    {DBNavigator::First, "navFirst", "First"},     {DBNavigator::Prior, "navPrior", "Prior"},
    {DBNavigator::Next, "navNext", "Next"},        {DBNavigator::Last, "navLast", "Last"},
    {DBNavigator::Insert, "navInsert", "Insert"},  {DBNavigator::Delete, "navDelete", "Delete"},
    {DBNavigator::Post, "navPost", "Post"},        {DBNavigator::Cancel, "navCancel", "Cancel"},
    {DBNavigator::Refresh, "navRefresh", "Refresh"},
};

// Simple vector glyphs, so the navigator needs no picture files and stays sharp at any scale.
QIcon glyph(DBNavigator::Button which, const QColor &ink)
{
    // Drawn at 40×40 and given a device pixel ratio of 2 below, so the glyph covers 20×20 logical
    // pixels, the icon size the constructor sets.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A filled triangle 10 wide between y 10 and 30; when left it points left with its tip at x,
    // otherwise its tip is at x + 10. E.g. Prior's tri(15, true) spans x 15 to 25.
    auto tri = [&](qreal x, bool left) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 10, 10);
            path.lineTo(x, 20);
            path.lineTo(x + 10, 30);
        } else {
            path.moveTo(x, 10);
            path.lineTo(x + 10, 20);
            path.lineTo(x, 30);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    // Stroked glyphs (plus, minus, tick, cross, arc) use this round-capped pen; filled ones keep
    // no pen and the ink brush.
    QPen line(ink, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (which) {
    case DBNavigator::First:
        p.drawRect(QRectF(11, 10, 3, 20));
        tri(16, true);
        break;
    case DBNavigator::Prior:
        tri(15, true);
        break;
    case DBNavigator::Next:
        tri(15, false);
        break;
    case DBNavigator::Last:
        tri(14, false);
        p.drawRect(QRectF(26, 10, 3, 20));
        break;
    case DBNavigator::Insert:
        p.setPen(line);
        p.drawLine(20, 10, 20, 30);
        p.drawLine(10, 20, 30, 20);
        break;
    case DBNavigator::Delete:
        p.setPen(line);
        p.drawLine(10, 20, 30, 20);
        break;
    case DBNavigator::Post:
        p.setPen(line);
        // The brush is cleared so the open polyline is not filled as a polygon.
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(10, 21), QPointF(17, 28), QPointF(30, 12)}));
        break;
    case DBNavigator::Cancel:
        p.setPen(line);
        p.drawLine(12, 12, 28, 28);
        p.drawLine(28, 12, 12, 28);
        break;
    case DBNavigator::Refresh: {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at 60° and sweeps 290°
        // counterclockwise, leaving a gap at the upper right where the arrow head is drawn.
        p.drawArc(QRectF(11, 11, 18, 18), 60 * 16, 290 * 16);
        // The head is filled, so the pen is dropped and the ink brush restored after the arc.
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        QPainterPath head;
        head.moveTo(22, 6);
        head.lineTo(30, 11);
        head.lineTo(22, 16);
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    default:
        break;
    }
    // The painter must finish before the pixmap is copied into the icon.
    p.end();
    pm.setDevicePixelRatio(2.0);
    return QIcon(pm);
}

} // namespace

// Each button is kept in m_buttons under its id, which button(), trigger and updateButtons look
// up. With no dataset yet, updateButtons leaves every button disabled.
DBNavigator::DBNavigator(QWidget *parent)
    : QWidget(parent)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    for (const ButtonInfo &info : kButtons) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(info.name));
        b->setToolTip(QString::fromLatin1(info.hint));
        b->setIcon(glyph(info.which, palette().color(QPalette::ButtonText)));
        b->setAutoRaise(true);
        b->setIconSize(QSize(20, 20));
        b->setFocusPolicy(Qt::NoFocus); // the data control keeps the focus, as with a toolbar
        // which is captured by value, so each lambda runs its own button's action.
        connect(b, &QToolButton::clicked, this, [this, which = info.which] { trigger(which); });
        lay->addWidget(b);
        m_buttons.insert(info.which, b);
    }
    // The stretch keeps the buttons packed at the left.
    lay->addStretch(1);
    updateButtons();
}

void DBNavigator::setDataset(Dataset *dataset)
{
    // Only this navigator's connections to the previous dataset are removed, so the old dataset no
    // longer refreshes these buttons.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::stateChanged, this, &DBNavigator::updateButtons);
        connect(dataset, &Dataset::currentRowChanged, this, &DBNavigator::updateButtons);
        connect(dataset, &Dataset::rowsReset, this, &DBNavigator::updateButtons);
        connect(dataset, &Dataset::rowRemoved, this, &DBNavigator::updateButtons);
        connect(dataset, &Dataset::rowAppended, this, &DBNavigator::updateButtons);
        connect(dataset, &QObject::destroyed, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

Dataset *DBNavigator::dataset() const
{
    return m_dataset;
}

// Visibility only: a hidden button keeps its enabled state and can still be run through trigger.
void DBNavigator::setVisibleButtons(Buttons buttons)
{
    m_visible = buttons;
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setVisible(buttons.testFlag(Button(it.key())));
}

QToolButton *DBNavigator::button(Button which) const
{
    return m_buttons.value(which);
}

// Listing the id in m_custom keeps a later palette change from replacing this icon with a redrawn
// glyph; each id is listed at most once.
void DBNavigator::setButtonIcon(Button which, const QIcon &icon)
{
    if (QToolButton *b = button(which)) {
        b->setIcon(icon);
        if (!m_custom.contains(which))
            m_custom << which;
    }
}

void DBNavigator::setButtonHint(Button which, const QString &hint)
{
    if (QToolButton *b = button(which))
        b->setToolTip(hint);
}

// An empty function removes the guard; trigger only calls it when set.
void DBNavigator::setBeforeAction(std::function<bool(Button)> guard)
{
    m_guard = std::move(guard);
}

// A missing dataset, an unknown id or a disabled button refuses the call, so a call from code
// obeys the same rules as the buttons; the guard runs only after these checks.
bool DBNavigator::trigger(Button which)
{
    QToolButton *b = button(which);
    if (!m_dataset || !b || !b->isEnabled())
        return false;
    if (m_guard && !m_guard(which))
        return false;
    bool ok = false;
    switch (which) {
    case First: ok = m_dataset->first(); break;
    case Prior: ok = m_dataset->prior(); break;
    case Next: ok = m_dataset->next(); break;
    case Last: ok = m_dataset->last(); break;
    case Insert: ok = m_dataset->append(); break;
    case Delete: ok = m_dataset->remove(); break;
    case Post: ok = m_dataset->post(); break;
    // cancel returns nothing here, so Cancel always counts as done.
    case Cancel: m_dataset->cancel(); ok = true; break;
    case Refresh: ok = m_dataset->refresh(); break;
    default: break;
    }
    // Once the guard allowed the action, the buttons are recomputed and clicked is emitted whether
    // or not the action succeeded.
    updateButtons();
    emit clicked(which);
    return ok;
}

// E.g. an active dataset browsing 5 rows at row 4: First and Prior on, Next and Last off (4 is not
// below 4), Insert and Delete on if it can be modified, Post and Cancel off, Refresh on. A current
// row of -1 turns off every move button and Delete.
void DBNavigator::updateButtons()
{
    const Dataset *ds = m_dataset;
    const bool active = ds && ds->isActive();
    const bool editing = active && (ds->state() == Dataset::Insert || ds->state() == Dataset::Edit);
    const bool modify = active && ds->canModify();
    const int row = active ? ds->currentRow() : -1;
    const int count = active ? ds->rowCount() : 0;
    auto set = [this](Button w, bool on) {
        if (QToolButton *b = m_buttons.value(w))
            b->setEnabled(on);
    };
    set(First, active && row > 0);
    set(Prior, active && row > 0);
    set(Next, active && row >= 0 && row < count - 1);
    set(Last, active && row >= 0 && row < count - 1);
    set(Insert, modify && !editing);
    set(Delete, modify && !editing && row >= 0);
    set(Post, editing);
    set(Cancel, editing);
    set(Refresh, active && !editing);
}

// Only icons drawn by glyph are redrawn in the new button-text colour; icons set through
// setButtonIcon are kept.
void DBNavigator::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        for (const ButtonInfo &info : kButtons)
            if (!m_custom.contains(info.which))
                m_buttons.value(info.which)->setIcon(glyph(info.which, palette().color(QPalette::ButtonText)));
    }
    QWidget::changeEvent(event);
}

} // namespace platform::widgets
