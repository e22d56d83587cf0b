#pragma once
// The diagnosis library of the workstation type's body parts: the manager, the edit window of one
// entry, and the common diagnosis words with their classes.

#include <QDialog>

#include <functional>

class QPushButton;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
}

// Runs an edit window: exec, or a test's script.
using TTemplateEditRunner = std::function<int(QDialog &)>;

class TfrmDiagDicMan : public QDialog
{
    Q_OBJECT
public:
    TfrmDiagDicMan(TDMCTRL &ctrl, TDMSQL &sql, const QString &wsTypeId, QWidget *parent = nullptr);
    ~TfrmDiagDicMan() override;
    void setEditRunner(TTemplateEditRunner runner) { m_runEdit = std::move(runner); }

public slots:
    void btnNewClick();
    void btnEditClick();
    void btnDisableClick();
    void btnDelClick();
    void btnCommonClick();

private:
    void rowChanged();
    int runEdit(QDialog &dlg);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QPushButton *m_toggle;
    TTemplateEditRunner m_runEdit;
};

class TfrmDiagDicEdit : public QDialog
{
    Q_OBJECT
public:
    TfrmDiagDicEdit(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    QString Validate();
    QStringList UnboundFields() const { return m_unbound; }

public slots:
    void btnSaveClick();
    // Leaving the content: the help code becomes its pinyin initials.
    void edtContentExit();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    bool m_inserting;
    QString m_oldCode, m_oldHelp;
    QStringList m_unbound;
};

class TfrmDiagDicCommon : public QDialog
{
    Q_OBJECT
public:
    TfrmDiagDicCommon(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    ~TfrmDiagDicCommon() override;
    void done(int r) override;
    void setEditRunner(TTemplateEditRunner runner) { m_runEdit = std::move(runner); }

public slots:
    void btnNewClsClick();
    void btnEditClsClick();
    void btnNewWordClick();
    // True when the word was stored.
    bool btnSaveWordClick();
    void btnDelWordClick();

private:
    void wordFieldChanged(int row, int column);
    void editClass(bool inserting);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    platform::widgets::DBGrid *m_words;
    TTemplateEditRunner m_runEdit;
};

class TfrmDiagDicClsEdit : public QDialog
{
    Q_OBJECT
public:
    TfrmDiagDicClsEdit(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    QStringList UnboundFields() const { return m_unbound; }

private:
    QStringList m_unbound;
};
