#pragma once
// The password window: a new password typed twice; on OK its salted hash is in UserPsW.

#include <QDialog>

class QLineEdit;
class TDMCTRL;

class TfrmUserPsw : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUserPsw(TDMCTRL &ctrl, QWidget *parent = nullptr);

    // The hash of the chosen password, set when the window closes with OK.
    QString UserPsW;

public slots:
    void btnOKClick();

private:
    TDMCTRL &m_ctrl;
    QLineEdit *m_new;
    QLineEdit *m_confirm;
};
