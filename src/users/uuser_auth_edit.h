#pragma once
// The permission window: the functions of the workstation with a tick for each one the user
// may open.

#include <QDialog>

class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
}

class TfrmUserAuthor : public QDialog
{
    Q_OBJECT
public:
    // Shows the rows InitAuthorized loaded into FDQryuabrow for the user.
    TfrmUserAuthor(TDMCTRL &ctrl, TDMSQL &sql, const QString &userId, QWidget *parent = nullptr);

    platform::widgets::DBGrid *grid() const { return m_grid; }

public slots:
    void btnSelectAllClick();
    void btnClearClick();
    void btnSaveClick();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QString m_userId;
    platform::widgets::DBGrid *m_grid = nullptr;
};
