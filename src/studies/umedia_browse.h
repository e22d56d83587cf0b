#pragma once
// Finding this workstation's images by patient name, study number or diagnosis text, and opening
// one in the viewer.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
}

class TfrmMediaBrowse : public QDialog
{
    Q_OBJECT
public:
    TfrmMediaBrowse(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);

public slots:
    void btnFilterClick();
    void btnOpenClick();
    void done(int result) override;

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QComboBox *m_kind;
    QLineEdit *m_key;
    QPushButton *m_open;
    platform::widgets::DBGrid *m_grid;
    QLabel *m_count;
};
