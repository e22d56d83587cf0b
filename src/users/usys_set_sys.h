#pragma once
// The system page: hospital texts and the study number rules, shared by every workstation on
// the database.

#include <QFrame>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class TDMCTRL;
class TDMSQL;

class TfraSysSetSys : public QFrame
{
    Q_OBJECT
public:
    TfraSysSetSys(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);

public slots:
    void btnGetNumClick();
    void btnSaveClick();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QLineEdit *m_name, *m_enName, *m_address, *m_dept, *m_contact;
    QPlainTextEdit *m_advert;
    QCheckBox *m_date, *m_ws;
    QLineEdit *m_len, *m_sample;
    // Locked once a study is stored; the rules as stored (date, workstation, length).
    bool m_locked = false;
    QStringList m_storedRules;
};
