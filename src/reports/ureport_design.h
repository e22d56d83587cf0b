#pragma once
// The report-format window: this workstation's template copies with a picture of each, the
// default copy, and the designer on a study's data.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TDMCTRL;
class TDMSQL;
class TDMPrint;

namespace platform::widgets {
class DBGrid;
}

class TfrmReportDesign : public QDialog
{
    Q_OBJECT
public:
    TfrmReportDesign(TDMCTRL &ctrl, TDMSQL &sql, TDMPrint &print, QWidget *parent = nullptr);
    ~TfrmReportDesign() override;

public slots:
    void btnDefaultClick();
    void btnDesignClick();

private:
    void showPicture();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMPrint &m_print;
    platform::widgets::DBGrid *m_grid;
    QLabel *m_picture;
    QLineEdit *m_studyNum;
    QPushButton *m_default;
};
