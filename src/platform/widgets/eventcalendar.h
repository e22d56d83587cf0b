#pragma once
// A month calendar that marks days holding events with a small circle and shows the day's hint
// as a tooltip; today is outlined.

#include <QCalendarWidget>
#include <QColor>
#include <QHash>
#include <QMap>

namespace platform::widgets {

class EventCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit EventCalendar(QWidget *parent = nullptr);

    // Adds a hint line to the day (several events on one day give several lines).
    void addEvent(const QDate &date, const QString &hint);
    void setEvents(const QMap<QDate, QString> &events);
    void clearEvents();
    bool hasEvent(const QDate &date) const;
    QString hint(const QDate &date) const;
    QList<QDate> eventDays() const;
    // The colour of the circles (orange unless set).
    void setEventColor(const QColor &color);
    QColor eventColor() const { return m_eventColor; }

    // The day painted at a point of the calendar (invalid off the day cells).
    QDate dateAt(const QPoint &pos) const;

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMap<QDate, QString> m_events;
    QColor m_eventColor{0xd9, 0x6c, 0x1f};
    QWidget *m_view = nullptr;
    mutable QHash<QDate, QRect> m_cells; // day -> cell in the view, filled while painting
};

} // namespace platform::widgets
