#pragma once
// The parameter window of a saved query: a grid of the parameters with their values; a value
// cell edits through a pick list (parameters with init_sql), a masked date editor (date
// parameters) or as typed. Every value is stored as soon as it is left.

#include "platform/widgets/dbgrid.h"

#include <QDialog>

class TDMCTRL;
class TDMList;
class TDMSQL;

class TfrmQueryParam : public QDialog
{
    Q_OBJECT
public:
    TfrmQueryParam(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent = nullptr);
    platform::widgets::DBGrid *grid() const { return m_grid; }
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    platform::widgets::DBGrid::CellEditor editorOf(int row) const;
    void store();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    platform::widgets::DBGrid *m_grid;
};

// The statement to run: SrcSQL itself when the query has no parameters; otherwise the
// parameter window asks (parent above it) and the substituted statement comes back, or an empty
// text when the user cancelled. The values entered are stored either way.
QString InputQueryParam(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent, const QString &SrcSQL);
