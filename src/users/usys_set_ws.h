#pragma once
// The workstation page: this machine's number, type, room and device model, kept in Lumora.ini.

#include <QFrame>
#include <QStringList>

class QComboBox;
class QLineEdit;
class TDMCTRL;
class TDMSQL;

class TfraSysSetWS : public QFrame
{
    Q_OBJECT
public:
    TfraSysSetWS(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);

    // The type ids in the order of the type list.
    const QStringList &TypeIDs() const { return FTypeIDs; }

public slots:
    void btnSaveClick();

private:
    TDMCTRL &m_ctrl;
    QStringList FTypeIDs;
    QComboBox *m_type;
    QLineEdit *m_code, *m_room, *m_model;
};
