#pragma once
// Choosing a stored patient: the search frame with OK and Cancel. PName, when given, is searched
// at once; PID is the chosen patient's id after OK.

#include <QDialog>

class TDMCTRL;
class TDMSQL;
class TfraPatientQuery;

class TfrmPatientQuery : public QDialog
{
    Q_OBJECT
public:
    TfrmPatientQuery(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);

    QString PName;
    QString PID;
    TfraPatientQuery *frame() const { return m_frame; }

public slots:
    void sBBtnOKClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TfraPatientQuery *m_frame;
    bool m_shown = false;
};
