#pragma once
// Cancelling a booking with its reason, moving it to another day, or changing its body part,
// physician and expiry: one small window per action, on the booking chosen in the calendar or
// the study report window's task list.

#include "patients/upatientui.h"

#include <QDate>
#include <QDialog>
#include <QString>

class QCalendarWidget;
class QComboBox;
class QLineEdit;
class QMenu;
class TDMCTRL;
class TDMList;
class TDMSQL;

namespace platform::widgets {
class DateBox;
class DBLookupCombo;
}

// The booking as its list shows it.
struct TApptShown {
    QString id, name, day, num, part, partId, physId, exp;
    int state = 0; // TDMSQL::TApptState
};

class TfrmApptChange : public QDialog
{
    Q_OBJECT
public:
    enum TMode { CancelMode, MoveMode, ChangeMode };
    TfrmApptChange(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, TMode mode, const TApptShown &booking,
                   QWidget *parent = nullptr);

    const TMode Mode;
    // After a move: the new booking's number.
    QString NewNum() const { return m_newNum; }

public slots:
    void sBBtnOKClick();

private:
    // The first thing that keeps the entry from being stored, as its message; empty when none.
    QString refusal() const;

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TApptShown m_booking;
    QLineEdit *m_reason = nullptr;
    QCalendarWidget *m_day = nullptr;
    platform::widgets::DateBox *m_exp = nullptr;
    platform::widgets::DBLookupCombo *m_parts = nullptr;
    QComboBox *m_phys = nullptr;
    QString m_newNum;
};

// The current booking of the day's list (FDQryPatientAppt); id empty when there is none.
TApptShown CurrentAppt(const TDMSQL &sql);

// Runs the window of mode on the current booking of the day's list, after telling why it cannot
// be when the booking is performed, being performed in the study window, or closed. True when
// the booking changed.
bool ChangeCurrentAppt(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, TfrmApptChange::TMode mode, QWidget *parent,
                       const TWindowRunner &runner = {});

// The three actions (cancel, move, change) into menu, each on the current booking of the day's
// list; changed runs after a booking changed.
void AddApptActions(QMenu &menu, TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent,
                    const std::function<void()> &changed);
