#pragma once
// The worklist's part of the node settings page, and what the study report window's task list
// gets from the worklist.

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TDMCTRL;
class TWorklistService;
struct TStudyReportPlugins;

// The worklist node (AE title, host, port), what is asked for, the refresh and the performed
// procedure steps; Save and Query now.
class TfraWorklist : public QGroupBox
{
    Q_OBJECT
public:
    TfraWorklist(TDMCTRL &ctrl, TWorklistService &service, QWidget *parent = nullptr);

public slots:
    void btnSaveClick();
    void btnQueryClick();

private:
    void load();
    TDMCTRL &m_ctrl;
    TWorklistService &m_service;
    QLineEdit *m_ae, *m_host, *m_mppsAe, *m_mppsHost;
    QSpinBox *m_port, *m_before, *m_after, *m_refresh, *m_mppsPort;
    QCheckBox *m_own, *m_mpps;
    QLabel *m_modality, *m_result;
};

void RegisterWorklistPlugins(TStudyReportPlugins &plugins);
