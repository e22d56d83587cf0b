/*
 * Declares the requesting-department management dialog and the single-department edit dialog, both
 * working over shared TDMCTRL and TDMSQL references. The edit dialog keeps the code, name and help
 * text it started from and lists its unbound fields.
 */
#pragma once
// Requesting departments: the management window and the edit window of one department.

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
}

class TfrmReqDeptMan : public QDialog
{
    Q_OBJECT
public:
    TfrmReqDeptMan(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    ~TfrmReqDeptMan() override;

    using TEditRunner = std::function<int(QDialog &)>;
    // The runner gets the edit dialog and returns its result code. It is kept in m_runEdit, which
    // replaces whatever runner was set before.
    void setEditRunner(TEditRunner runner) { m_runEdit = std::move(runner); }

public slots:
    void btnNewClick();
    void btnEditClick();
    void btnDisableClick();
    void btnDelClick();
    void btnFilterClick();

private:
    void rowChanged();
    int runEdit(QDialog &dlg);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    platform::widgets::DBGrid *m_grid;
    QPushButton *m_toggle;
    QComboBox *m_filter;
    TEditRunner m_runEdit;
};

class TfrmDeptInfor : public QDialog
{
    Q_OBJECT
public:
    TfrmDeptInfor(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    QString Validate();
    // Returns a copy of the field names the dialog could not bind, so callers cannot change the
    // list.
    QStringList UnboundFields() const { return m_unbound; }

public slots:
    void btnSaveClick();
    void edtNameExit();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    bool m_inserting;
    QString m_oldCode, m_oldName, m_oldHelp;
    QStringList m_unbound;
};
