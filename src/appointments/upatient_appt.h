#pragma once
// The appointment calendar: days holding bookings marked on a month calendar, the chosen day's
// bookings, and a patient search from which a patient is booked.

#include "patients/upatientui.h"

#include <QDate>
#include <QDialog>

class QLabel;
class TDMCTRL;
class TDMList;
class TDMSQL;
class TfraPatientQuery;

namespace platform::widgets {
class DBGrid;
class EventCalendar;
}

class TfrmPatientAppt : public QDialog
{
    Q_OBJECT
public:
    TfrmPatientAppt(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent = nullptr);
    ~TfrmPatientAppt() override;

    TfraPatientQuery *frame() const { return m_frame; }
    // How the editor is run (exec unless set).
    void setWindowRunner(TWindowRunner runner) { m_runWindow = std::move(runner); }

public slots:
    void btnAppAddClick();
    // Shows the day's bookings; spaces is the room between the day and the count in the header.
    void showDay(const QDate &day, int spaces);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Today chosen on the calendar, its month marked, its bookings listed.
    void showToday();
    // Marks the days of the month shown (and the neighbouring days it shows) that hold bookings.
    void loadEvents();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    platform::widgets::EventCalendar *m_calendar;
    QLabel *m_header;
    platform::widgets::DBGrid *m_grid;
    TfraPatientQuery *m_frame;
    TWindowRunner m_runWindow;
    bool m_shown = false;
};
