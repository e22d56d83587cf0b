#pragma once
// The diagnosis picker of the study report window: library diagnoses added to the study's
// numbered list, common words added as lines after them, and the diagnosis text composed from
// both.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTabWidget;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
class DBMemo;
}

class TfrmDiagDicSelect : public QDialog
{
    Q_OBJECT
public:
    TfrmDiagDicSelect(TDMCTRL &ctrl, TDMSQL &sql, const QString &wsTypeId, QWidget *parent = nullptr);
    ~TfrmDiagDicSelect() override;

public slots:
    void btnDiagQueryClick();
    void btnWordQueryClick();
    void btnDiagAddClick();
    void btnDiagDelClick();
    void btnWordAddClick();
    void btnWordClearClick();
    void btnGenerateClick();
    void btnClearClick();

private:
    void showStudyDiagNames();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QTabWidget *m_diagPages, *m_wordPages;
    QComboBox *m_diagKeyType, *m_wordKeyType;
    QLineEdit *m_diagKeyword, *m_wordKeyword;
    platform::widgets::DBGrid *m_studyDiag;
    platform::widgets::DBMemo *m_diagMemo;
};

// Opens the picker over the open study. True when the study's diagnosis text changed.
bool RunDiagSelect(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent);
