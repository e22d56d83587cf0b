#pragma once
// The patient register: patients registered in a date range, one patient's record with its
// pick lists, and the ways to the patient's health status and visits. In record mode it edits
// the patient row the study report window loaded and lists nothing.

#include "patients/upatientui.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QAbstractButton;
class QLabel;
class TDMCTRL;
class TDMList;
class TDMSQL;

namespace Ui {
class frmPatientInfor;
}

class TfrmPatientInfor : public QDialog
{
    Q_OBJECT
public:
    enum { RegisterMode = 0, RecordMode = 1 };
    TfrmPatientInfor(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, int WindowsMode = RegisterMode,
                     QWidget *parent = nullptr);
    ~TfrmPatientInfor() override;

    const int WindowsMode;
    // Controls that could not be bound or marked (a test asserts that there are none).
    QStringList UnboundControls() const { return m_unbound; }
    // How the appointment, health-status and visit windows are run (exec unless set).
    void setWindowRunner(TWindowRunner runner) { m_runWindow = std::move(runner); }

public slots:
    void btnNewClick();
    void btnSaveClick();
    // Retires the patient shown, or enables a retired one again.
    void btnStopClick();
    // Merges the patient shown with another registration chosen in the patient picker.
    void btnMergeClick();
    void btnAppointClick();
    void btnStatusClick();
    void btnVisitClick();
    void sBBtnQueryClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setCaptions();
    void bindControls();
    void idTypeChanged(const QVariant &code);
    void placeForm();
    // The current patient may be shown in another window: it has an id and is stored.
    bool patientReady();
    QString displayedSex() const;
    // The Disable button and the retired mark follow the patient shown.
    void showRetired();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    std::unique_ptr<Ui::frmPatientInfor> ui;
    QStringList m_unbound;
    QAbstractButton *m_merge = nullptr;
    QLabel *m_retired = nullptr;
    TWindowRunner m_runWindow;
};
