/*
 * Declares a list dialog and an edit dialog over one workstation type's body parts, both bound to
 * shared TDMCTRL, TDMSQL and TDMList objects held by reference. The list dialog's new, edit and
 * delete slots open edit dialogs through runEdit. runEdit uses a runner installed by
 * setEditRunner. The edit dialog keeps the code, name and help values it opened with, plus an
 * inserting flag, for Validate.
 */
#pragma once
// The body parts of this workstation type: the list window and the edit window of one part.

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class TDMCTRL;
class TDMList;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
}

class TfrmBodyList : public QDialog
{
    Q_OBJECT
public:
    TfrmBodyList(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, const QString &wsTypeId, QWidget *parent = nullptr);
    ~TfrmBodyList() override;

    using TEditRunner = std::function<int(QDialog &)>;
    // The runner returns the dialog result code, so a caller can close an edit window without
    // showing it.
    void setEditRunner(TEditRunner runner) { m_runEdit = std::move(runner); }

public slots:
    void btnNewClick();
    void btnEditClick();
    void btnDelClick();

private:
    void rowChanged();
    int runEdit(QDialog &dlg);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    platform::widgets::DBGrid *m_grid;
    QPushButton *m_toggle;
    TEditRunner m_runEdit;
};

class TfrmBodyLstEdit : public QDialog
{
    Q_OBJECT
public:
    TfrmBodyLstEdit(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent = nullptr);
    QString Validate();
    QStringList UnboundFields() const { return m_unbound; }

public slots:
    void btnSaveClick();
    void btnLoadClick();
    void btnClearClick();
    // Leaving the name: the help code becomes its pinyin initials.
    void edtNameExit();

private:
    void showLegend();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    // Fixed when the window is built, so one instance either adds a row or changes one, never
    // both.
    bool m_inserting;
    QString m_oldCode, m_oldName, m_oldHelp;
    QLabel *m_legend;
    // Names returned by UnboundFields, copied out by value.
    QStringList m_unbound;
};
