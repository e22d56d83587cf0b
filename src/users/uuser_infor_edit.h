#pragma once
// The details window of one user account. It edits the current row of FDQryUser in place; the
// user manager posts on OK and cancels otherwise.

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBEdit;
}

// A stored creation time as "yyyy-MM-dd hh:mm:ss"; stored texts may carry fractions or a "T".
// A text that is no time is shown as it is.
QString UserCreateDateText(const QVariant &value);

class TfrmUserInfor : public QDialog
{
    Q_OBJECT
public:
    // system: the row is an administrator account (everything read-only); the password button
    // and the creation date follow whether FDQryUser is inserting.
    TfrmUserInfor(TDMCTRL &ctrl, TDMSQL &sql, bool system, QWidget *parent = nullptr);

    bool System = false;
    QString UserPsW;       // the hash chosen with the password button (new accounts)
    QString CurCode;       // code and logon name when the window opened
    QString CurLgNameCode;

    // How the password window is run (tests script it); exec() unless set.
    using TDialogRunner = std::function<int(QDialog &)>;
    void setDialogRunner(TDialogRunner runner) { m_run = std::move(runner); }

    // The first refusal, or empty when the row may be stored.
    QString Validate();
    QStringList UnboundFields() const { return m_unbound; }

public slots:
    void btnSaveClick();
    void btnPasswordClick();
    // Leaving a name box: the display name and the logon name follow the two name boxes.
    void edtNameExit();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    bool m_inserting;
    platform::widgets::DBEdit *m_first = nullptr;
    platform::widgets::DBEdit *m_last = nullptr;
    TDialogRunner m_run;
    QStringList m_unbound;
};
