#pragma once
// The series of the shown study: a grid of its series and the current series' body part, side,
// position, orientation, physician and description, with the buttons that add, delete, store,
// cancel and reload series. It works on the shared series dataset; the study report window
// stores what it holds.

#include <QGroupBox>
#include <QStringList>

class TDMCTRL;
class TDMList;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
class DBNavigator;
} // namespace platform::widgets

class TfraStudySeries : public QGroupBox
{
    Q_OBJECT
public:
    TfraStudySeries(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent = nullptr);

    // Captions and lists: the pick lists must be loaded first (LoadStudyReportCbb).
    void SetCaptions();
    void LoadLists();
    QStringList UnboundControls() const { return m_unbound; }
    platform::widgets::DBNavigator *Navigator() const { return m_nav; }

private:
    // Asks before the navigator deletes the current series; a series holding images is refused.
    bool deleteAllowed();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    platform::widgets::DBGrid *m_grid;
    platform::widgets::DBNavigator *m_nav;
    QStringList m_unbound;
};
