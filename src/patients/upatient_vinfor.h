#pragma once
// The visits of one patient: age, height and weight, route and requesting department,
// admission, pregnancy (female patients only) and complaints. In record mode it shows the visit
// rows the study report window loaded, which that window stores.

#include <QDialog>
#include <QStringList>

#include <memory>

class TDMCTRL;
class TDMList;
class TDMSQL;

namespace Ui {
class frmVisitInfor;
}

class TfrmVisitInfor : public QDialog
{
    Q_OBJECT
public:
    enum { NormalMode = 0, RecordMode = 1 };
    // PSex: the sex text shown; PSex_Code: the patient's stored sex code.
    TfrmVisitInfor(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, int WindowsMode, const QString &PSex,
                   const QString &PSex_Code, QWidget *parent = nullptr);
    ~TfrmVisitInfor() override;

    const int WindowsMode;
    const QString PSex, PSex_Code;
    QStringList UnboundControls() const { return m_unbound; }

public slots:
    void btnNewClick();
    void btnSaveClick();
    void done(int result) override;

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    std::unique_ptr<Ui::frmVisitInfor> ui;
    QStringList m_unbound;
};
