#pragma once
// The user manager: every account in a grid with a tool bar to add, edit, enable or disable,
// delete, set a password and grant rights.

#include <QDialog>

#include <functional>

class QAbstractButton;
class QLabel;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
}

class TfrmUserMan : public QDialog
{
    Q_OBJECT
public:
    TfrmUserMan(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    ~TfrmUserMan() override;

    // How the details, password and permission windows are run (tests script them); exec()
    // unless set.
    using TDialogRunner = std::function<int(QDialog &)>;
    void setDialogRunner(TDialogRunner runner) { m_run = std::move(runner); }

    platform::widgets::DBGrid *grid() const { return m_grid; }

public slots:
    void btnNewClick();
    void btnEditClick();
    void btnDisableClick();
    void btnDelClick();
    void btnResetClick();
    void btnAuthorClick();

private:
    void rowChanged();
    int run(QDialog &dlg);
    // True, after telling the user and reloading the list, when the current account was
    // deleted by another run meanwhile.
    bool currentUserGone();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    platform::widgets::DBGrid *m_grid;
    QAbstractButton *m_toggle;
    TDialogRunner m_run;
};
