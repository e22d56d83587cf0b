#pragma once
// The description templates of the workstation type's body parts: the maintenance window, where
// templates are edited in place, and the picker the study report window opens.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class TDMCTRL;
class TDMSQL;

class TfrmDescDicMan : public QDialog
{
    Q_OBJECT
public:
    TfrmDescDicMan(TDMCTRL &ctrl, TDMSQL &sql, const QString &wsTypeId, QWidget *parent = nullptr);
    ~TfrmDescDicMan() override;
    void done(int r) override;

public slots:
    void btnNewClick();
    // True when the row was stored.
    bool btnSaveClick();
    void btnDelClick();

private:
    void cancelPending();
    void followState();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QString m_type;
    QGroupBox *m_edit;
};

class TfrmDescSelect : public QDialog
{
    Q_OBJECT
public:
    TfrmDescSelect(TDMCTRL &ctrl, TDMSQL &sql, const QString &wsTypeId, QWidget *parent = nullptr);
    // The replace box: the template replaces the description instead of following it.
    bool Cover() const;

private:
    QCheckBox *m_cover;
};

// Opens the picker over the open study; on Add writes the chosen template into the study row.
// True when the description changed.
bool RunDescSelect(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent);
