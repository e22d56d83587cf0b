/*
 * A calendar that keeps a day-to-hint map, outlines today, rings each day that holds a hint and
 * shows the hint as a tooltip over its cell. paintCell records each painted cell's rectangle in
 * viewport coordinates, and dateAt searches those records. A lookup therefore works only for cells
 * painted since the last page change, which clears them. The event filter on the day grid's
 * viewport turns tooltip events into dateAt and hint lookups. Each change to the map or the ring
 * colour repaints the cells.
 */
#include "platform/widgets/eventcalendar.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace platform::widgets {

EventCalendar::EventCalendar(QWidget *parent)
    : QCalendarWidget(parent)
{
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    // The day grid is a child item view whose viewport receives the mouse and tooltip events, so
    // the filter goes there. If no view is found, dateAt always returns an invalid date.
    if (auto *view = findChild<QAbstractItemView *>()) {
        m_view = view->viewport();
        m_view->installEventFilter(this);
    }
    // Rectangles from the previous month would map points to days no longer shown.
    connect(this, &QCalendarWidget::currentPageChanged, this, [this] { m_cells.clear(); });
}

void EventCalendar::addEvent(const QDate &date, const QString &hint)
{
    QString &h = m_events[date];
    // Example: adding "A" and then "B" to one day stores "A\nB", shown as two tooltip lines.
    h = h.isEmpty() ? hint : h + QLatin1Char('\n') + hint;
    updateCell(date);
}

void EventCalendar::setEvents(const QMap<QDate, QString> &events)
{
    m_events = events;
    updateCells();
}

void EventCalendar::clearEvents()
{
    m_events.clear();
    updateCells();
}

bool EventCalendar::hasEvent(const QDate &date) const
{
    return m_events.contains(date);
}

QString EventCalendar::hint(const QDate &date) const
{
    return m_events.value(date);
}

QList<QDate> EventCalendar::eventDays() const
{
    return m_events.keys();
}

void EventCalendar::setEventColor(const QColor &color)
{
    m_eventColor = color;
    updateCells();
}

QDate EventCalendar::dateAt(const QPoint &pos) const
{
    if (!m_view)
        return QDate();
    // The cell rectangles were recorded in viewport coordinates.
    const QPoint p = m_view->mapFrom(this, pos);
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        if (it.value().contains(p))
            return it.key();
    return QDate();
}

void EventCalendar::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    // paintCell is const, which is why m_cells is mutable.
    m_cells.insert(date, rect);
    QCalendarWidget::paintCell(painter, rect, date);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    if (date == QDate::currentDate()) {
        painter->setPen(QPen(accent, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
    if (m_events.contains(date)) {
        // a circle around the day number
        const qreal d = qMin(rect.width(), rect.height()) - 4;
        const QRectF ring(rect.center().x() - d / 2 + 0.5, rect.center().y() - d / 2 + 0.5, d, d);
        painter->setPen(QPen(m_eventColor, 1.6));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
    }
    painter->restore();
}

bool EventCalendar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // help->pos() is in viewport coordinates; it is mapped to the calendar because dateAt maps
        // it back.
        const QDate d = dateAt(mapFrom(m_view, help->pos()));
        const QString text = hint(d);
        // A day with no hint, or a point off the cells (an invalid date), hides any tooltip still
        // shown.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_view);
        // Returning true stops the view's own tooltip handling.
        return true;
    }
    return QCalendarWidget::eventFilter(watched, event);
}

} // namespace platform::widgets
