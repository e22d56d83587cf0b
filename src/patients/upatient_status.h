#pragma once
// The health-status history of one patient: allergies, genetic diseases, disease history,
// disability and smoking, one dated row per New. In record mode it shows the rows the study
// report window loaded, which that window stores.

#include <QDialog>
#include <QStringList>

#include <memory>

class TDMCTRL;
class TDMList;
class TDMSQL;

namespace Ui {
class frmPatientStatus;
}

class TfrmPatientStatus : public QDialog
{
    Q_OBJECT
public:
    enum { NormalMode = 0, RecordMode = 1 };
    TfrmPatientStatus(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, int WindowsMode, const QString &PSex,
                      QWidget *parent = nullptr);
    ~TfrmPatientStatus() override;

    const int WindowsMode;
    const QString PSex;
    QStringList UnboundControls() const { return m_unbound; }

public slots:
    void btnNewClick();
    void btnSaveClick();
    void sDBChkSmokingClick();
    void done(int result) override;

private:
    // New off and Save on while a row is being written, and the year box with them.
    void setEditing(bool on);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    std::unique_ptr<Ui::frmPatientStatus> ui;
    QStringList m_unbound;
    bool m_editing = false;
    bool m_refused = false;
};
