/*
 * Keeps an optional QDate in a line edit, with typed text read on commit and a calendar popup for
 * picking. The text is always redrawn from the stored date. commitText is the one path from text
 * to date: it parses, puts bad text back, stores the date and calls the virtual dateCommitted only
 * on a real change. DBDateBox overrides that hook to write the date through its FieldLink, and its
 * refresh reloads the box from the field.
 */
#include "platform/widgets/datebox.h"

#include "platform/data/dataset.h"
#include "platform/widgets/fieldlink.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace platform::widgets {

namespace {

QIcon calendarIcon(const QColor &ink)
{
    // Drawn at 32 pixels and tagged with a device pixel ratio of 2, the pixmap shows as a 16-pixel
    // icon that stays sharp on dense screens.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(5, 7, 22, 20), 3, 3);
    p.fillRect(QRectF(5, 7, 22, 6), ink);
    p.drawLine(11, 3, 11, 9);
    p.drawLine(21, 3, 21, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawRect(QRectF(9 + c * 6, 16 + r * 5, 3, 3));
    p.end();
    pm.setDevicePixelRatio(2.0);
    return QIcon(pm);
}

} // namespace

DateBox::DateBox(QWidget *parent)
    : QLineEdit(parent)
{
    auto *pick = addAction(calendarIcon(palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
    pick->setObjectName(QStringLiteral("actPickDate"));
    connect(pick, &QAction::triggered, this, &DateBox::showCalendar);
    connect(this, &QLineEdit::editingFinished, this, [this] { commitText(); });
}

QDate DateBox::parseDate(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return QDate();
    static const QRegularExpression ymd(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?(?:[ T].*)?$"));
    QRegularExpressionMatch m = ymd.match(text);
    // "2024/5/6" or "2024年5月6日 10:30" land here: separators and a trailing part after a space or T
    // are skipped, giving 2024, 5, 6. An impossible day such as 2024-02-30 still matches, but
    // QDate builds an invalid date.
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    m = compact.match(text);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QDate();
}

QDate DateBox::date() const
{
    return m_date;
}

void DateBox::setDate(const QDate &date)
{
    // An invalid date empties the box only when empty is allowed; otherwise today is shown, so a
    // box that disallows empty always holds a date.
    m_date = date.isValid() ? date : (m_allowEmpty ? QDate() : QDate::currentDate());
    show(m_date);
}

void DateBox::setAllowEmpty(bool allow)
{
    m_allowEmpty = allow;
    if (!allow && !m_date.isValid())
        setDate(QDate::currentDate());
}

void DateBox::setDisplayFormat(const QString &format)
{
    m_format = format;
    show(m_date);
}

void DateBox::show(const QDate &date)
{
    const QString t = date.isValid() ? date.toString(m_format) : QString();
    if (t != text())
        setText(t);
}

bool DateBox::commitText()
{
    const QString t = text().trimmed();
    QDate d;
    if (!t.isEmpty()) {
        d = parseDate(t);
        // Text in a custom display format that parseDate cannot read, e.g. "06.05.2024" with
        // "dd.MM.yyyy", is tried against that format.
        if (!d.isValid())
            d = QDate::fromString(t, m_format);
        if (!d.isValid()) {
            show(m_date); // not a date: back to what it was
            return false;
        }
    } else if (!m_allowEmpty) {
        show(m_date);
        return false;
    }
    // The date is redrawn in the display format even when unchanged, so "2024/5/6" becomes
    // "2024-05-06". dateCommitted runs only when the date differs from the stored one.
    const bool changed = d != m_date;
    m_date = d;
    show(d);
    if (changed)
        dateCommitted(d);
    return true;
}

void DateBox::dateCommitted(const QDate &date)
{
    emit dateChanged(date);
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) || event->key() == Qt::Key_F4) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateBox::showCalendar()
{
    if (isReadOnly() || !isEnabled())
        return;
    if (!m_popup) {
        m_popup = new QWidget(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("dateBoxPopup"));
        auto *lay = new QVBoxLayout(m_popup);
        lay->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setGridVisible(false);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        lay->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate &d) {
            m_popup->hide();
            setText(d.toString(m_format));
            commitText();
        });
        // Activating a day with Enter or a double click is forwarded as a click, so both close the
        // popup and commit.
        connect(m_calendar, &QCalendarWidget::activated, m_calendar, &QCalendarWidget::clicked);
    }
    m_calendar->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        // The popup opens below the box, or above it when its bottom would pass the screen's
        // available area. x is clamped so the right edge stays on screen, or pinned to the left
        // edge when the popup is wider than the screen.
        if (at.y() + m_popup->height() > avail.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus();
}

// ---- DBDateBox

DBDateBox::DBDateBox(QWidget *parent)
    : DateBox(parent)
    , m_link(new FieldLink(this, [this] { refresh(); }))
{
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (m_link->isBound())
            m_link->beginEdit();
    });
    m_link->setCommit([this] { commitText(); });
}

void DBDateBox::setDataField(platform::data::Dataset *dataset, const QString &field)
{
    m_link->setDataField(dataset, field);
}

platform::data::Dataset *DBDateBox::dataset() const
{
    return m_link->dataset();
}

QString DBDateBox::field() const
{
    return m_link->field();
}

void DBDateBox::dateCommitted(const QDate &date)
{
    // An emptied box writes a null QVariant, and the write comes before the base emits
    // dateChanged.
    if (m_link->isBound())
        m_link->write(date.isValid() ? QVariant(date) : QVariant());
    DateBox::dateCommitted(date);
}

void DBDateBox::refresh()
{
    if (!m_link->isBound())
        return;
    const QVariant v = m_link->value();
    QDate d;
    // QDate is used as is and QDateTime gives its date part. Any other valid value is read as text
    // by parseDate; an invalid one gives an invalid date, which setDate turns into empty or today.
    if (v.typeId() == QMetaType::QDate)
        d = v.toDate();
    else if (v.typeId() == QMetaType::QDateTime)
        d = v.toDateTime().date();
    else if (v.isValid())
        d = parseDate(v.toString());
    setDate(d);
}

} // namespace platform::widgets
