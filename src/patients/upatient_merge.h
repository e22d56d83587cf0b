#pragma once
// Two registrations of one patient side by side, with what each holds; the user chooses the one
// that stays, and on Merge everything of the other moves to it and the other is retired.

#include <QDialog>
#include <QString>

class QRadioButton;
class TDMCTRL;
class TDMSQL;

class TfrmPatientMerge : public QDialog
{
    Q_OBJECT
public:
    // First is the patient the register shows, chosen to stay unless the user picks Second.
    TfrmPatientMerge(TDMCTRL &ctrl, TDMSQL &sql, const QString &First, const QString &Second,
                     QWidget *parent = nullptr);

    // After a merge: the patient that stayed.
    QString KeptID() const { return m_kept; }

public slots:
    void sBBtnMergeClick();

private:
    // Each difference of sex and birth date confirmed by the user, then the merge itself.
    bool confirmed(const QString &keep, const QString &other);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QString m_ids[2];
    QRadioButton *m_keep[2];
    QString m_kept;
};
