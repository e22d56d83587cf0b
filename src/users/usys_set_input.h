#pragma once
// The input settings page: the record tables on the left, their fields on the right with the
// one editable cell, whether the field must be filled.

#include <QFrame>

class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
}

class TfraSysSetInput : public QFrame
{
    Q_OBJECT
public:
    TfraSysSetInput(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    // Drops a change that was not saved.
    ~TfraSysSetInput() override;

    platform::widgets::DBGrid *tableGrid() const { return m_tables; }
    platform::widgets::DBGrid *fieldGrid() const { return m_fields; }

public slots:
    void btnSaveClick();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    platform::widgets::DBGrid *m_tables;
    platform::widgets::DBGrid *m_fields;
};
