#pragma once
// The list of saved queries (the statistics launcher): four views of one list, Refresh, and
// Open, which asks for the parameters, runs the statement and shows the result table.

#include <QDialog>

class QButtonGroup;
class QLabel;
class QListView;
class QStackedWidget;
class QTreeWidget;
class TDMCTRL;
class TDMList;
class TDMSQL;

class TfrmQueryList : public QDialog
{
    Q_OBJECT
public:
    enum class TView { Icon, SmallIcon, Report, List };

    TfrmQueryList(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent = nullptr);

    void Refresh();
    void SetView(TView view);
    TView View() const { return m_view; }
    QTreeWidget *list() const { return m_list; }
    // Opens the selected query: parameters, statement, result table (modal). False when
    // nothing was selected, the parameters were cancelled or the statement was refused.
    bool OpenSelected();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    QTreeWidget *m_list;
    QListView *m_icons;
    QStackedWidget *m_stack;
    QButtonGroup *m_views;
    QLabel *m_count;
    TView m_view = TView::Icon;
};
