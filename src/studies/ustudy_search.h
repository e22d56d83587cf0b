#pragma once
// Finding studies by patient, visit and study facts: ten filters, each on its check box, a grid
// of one row per series, and the study number of a row put on the clipboard.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDMCTRL;
class TDMList;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
class DateBox;
} // namespace platform::widgets

class TfrmStudySearch : public QDialog
{
    Q_OBJECT
public:
    TfrmStudySearch(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent = nullptr);

public slots:
    void btnQueryClick();
    void btnCopyClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildFilters(QWidget *box);
    void loadLists();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    QCheckBox *m_chkName, *m_chkSex, *m_chkAge, *m_chkDept, *m_chkAdmis, *m_chkRoom, *m_chkBed, *m_chkPhys,
        *m_chkDate, *m_chkBody;
    QLineEdit *m_edtName, *m_edtAdmis, *m_edtRoom, *m_edtBed;
    QComboBox *m_cbbSex, *m_cbbDept, *m_cbbPhys, *m_cbbBody;
    QDoubleSpinBox *m_spnAge1, *m_spnAge2;
    platform::widgets::DateBox *m_date1, *m_date2;
    platform::widgets::DBGrid *m_grid;
    QLabel *m_count;
    QPushButton *m_send = nullptr;
    bool m_shown = false;
};
