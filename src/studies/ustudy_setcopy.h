#pragma once
// What a study copy carries over: the health status, the visit, and the study with or without
// its series; and the copy itself, started from the study report window.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QRadioButton;
class TDMCTRL;
class TLang;
class TfrmStudyReport;

class TfrmStudySetCopy : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmStudySetCopy(TDMCTRL &ctrl, QWidget *parent = nullptr);

    bool CopyStatus() const;
    bool CopyVisit() const;
    // The study without its series.
    bool StudyOnly() const;

private:
    QCheckBox *m_status, *m_visit;
    QRadioButton *m_studyOnly, *m_withSeries;
};

// The message of a copy that was taken back: the steps that failed (their option texts).
QString CopyFailedText(const TLang &lang, const QStringList &failedSteps);

// The study report window's Copy: asks what to carry over, then appends the new status, visit,
// study and series rows for the shown patient. True when a copy was prepared.
bool CopyShownStudy(TfrmStudyReport &window);
