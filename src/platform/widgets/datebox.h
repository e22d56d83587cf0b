#pragma once
// A date box that may be empty: typed dates ("2024-05-06", "2024/5/6", "20240506",
// "2024年5月6日") or a pick from the drop-down calendar. Text that reads as no date is put back
// to the last date when the box is left.

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace platform::data {
class Dataset;
}

namespace platform::widgets {

class FieldLink;

class DateBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

    QDate date() const; // invalid when empty
    void setDate(const QDate &date); // invalid: empty (or today when empty is not allowed)
    void setAllowEmpty(bool allow);
    bool allowEmpty() const { return m_allowEmpty; }
    void setDisplayFormat(const QString &format); // "yyyy-MM-dd" unless set
    QString displayFormat() const { return m_format; }

    // Reads a typed date; an invalid QDate when the text is not one.
    static QDate parseDate(const QString &text);

    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }

signals:
    // The user settled on a date (typed and left, Enter, or picked); invalid when emptied.
    void dateChanged(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Applies typed text; false when it was put back.
    bool commitText();
    virtual void dateCommitted(const QDate &date);

private:
    void show(const QDate &date);
    QDate m_date;
    QString m_format = QStringLiteral("yyyy-MM-dd");
    bool m_allowEmpty = true;
    QWidget *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
};

// Bound to a date field: stores "yyyy-MM-dd" text, NULL when emptied.
class DBDateBox : public DateBox
{
    Q_OBJECT
public:
    explicit DBDateBox(QWidget *parent = nullptr);
    void setDataField(platform::data::Dataset *dataset, const QString &field);
    platform::data::Dataset *dataset() const;
    QString field() const;

protected:
    void dateCommitted(const QDate &date) override;

private:
    void refresh();
    FieldLink *m_link;
};

} // namespace platform::widgets
