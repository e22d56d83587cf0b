#pragma once
// The windows of report sign-off: the signature (the signer's password), the addendum (the
// correction, its reason and the password) and the list of signed versions, each shown as it was
// signed.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class TDMCTRL;
class TDMSQL;
class TReportSign;
struct TStudyReportPlugins;

// Asks the signer's password for signing study StudyNum's report.
class TfrmReportSign : public QDialog
{
    Q_OBJECT
public:
    TfrmReportSign(TDMCTRL &ctrl, const QString &StudyNum, QWidget *parent = nullptr);
    QString Password() const;

private:
    QLineEdit *m_password = nullptr;
};

// The correction of a signed report: its text, its reason and the signer's password. OK only
// with both texts.
class TfrmReportAddendum : public QDialog
{
    Q_OBJECT
public:
    TfrmReportAddendum(TDMCTRL &ctrl, const QString &StudyNum, QWidget *parent = nullptr);
    QString Addendum() const;
    QString Reason() const;
    QString Password() const;
    void accept() override;

private:
    TDMCTRL &m_ctrl;
    QPlainTextEdit *m_text = nullptr;
    QLineEdit *m_reason = nullptr, *m_password = nullptr;
};

// The signed versions of a study; View shows the chosen one's pages as signed.
class TfrmSignVersions : public QDialog
{
    Q_OBJECT
public:
    TfrmSignVersions(TDMCTRL &ctrl, TDMSQL &sql, TReportSign &sign, const QString &StudyID, QWidget *parent = nullptr);
    void btnViewClick();
    // How the preview of a version is run (exec unless set).
    void setPreviewRunner(std::function<int(QDialog &)> runner) { m_runPreview = std::move(runner); }

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    std::function<int(QDialog &)> m_runPreview;
    QString m_studyId;
    QTableWidget *m_grid = nullptr;
};

// Fills the study window's sign-off entries.
void RegisterSignoffWindows(TStudyReportPlugins &plugins);
