#pragma once
// Booking one patient: the day on a calendar, the patient's bookings so far, the expiry date,
// the workstation, the body part and the physician.

#include <QDialog>
#include <QString>

class QCalendarWidget;
class QComboBox;
class QLabel;
class TDMCTRL;
class TDMList;
class TDMSQL;
class TLang;

namespace platform::widgets {
class DateBox;
class DBGrid;
class DBLookupCombo;
}

// How expiry dates are shown and typed: the program's one date form, "yyyy-mm-dd".
QString ApptDateFormat();
// A stored "yyyy-mm-dd" day as shown; other text (as older rows hold) as it stands.
QString ApptDateText(const QString &stored);
// The texts of a booking's states in the grid's status column.
void AppendApptStates(platform::widgets::DBGrid *grid, const TLang &lang);

class TfrmPatientApptAdd : public QDialog
{
    Q_OBJECT
public:
    TfrmPatientApptAdd(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent = nullptr);
    ~TfrmPatientApptAdd() override;

    QString PID;   // the patient booked
    QString PName; // shown
    QString PSex;  // shown
    // The number of the booking made, empty until one was made.
    QString BookedNum() const { return m_booked; }

public slots:
    void sBBtnAddClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The first thing missing for a booking, as its message; empty when it may be stored.
    QString refusal() const;

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    QLabel *m_name, *m_sex;
    QCalendarWidget *m_day;
    platform::widgets::DBGrid *m_grid;
    platform::widgets::DateBox *m_exp;
    QComboBox *m_ws, *m_phys;
    platform::widgets::DBLookupCombo *m_parts;
    QString m_booked;
    bool m_shown = false;
};
