#pragma once
// The progress window of long steps: shown and hidden many times during one run, driven
// only through its four operations.

#include <QDialog>

class QLabel;
class QProgressBar;
class TLang;

class TfrmProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProgress(const TLang &lang, QWidget *parent = nullptr);

    // BarStyle 0 shows the bar and the detail line; any other value shows the waiting picture.
    void ShowProgress(quint8 BarStyle, int Min, int Max, int BPosition);
    void SetProgressCaption(const QString &Title, const QString &Comment);
    void ProgressStepIt();
    void CloseProgress();

    bool WaitingStyle() const { return m_waiting; }
    int Position() const;
    int Maximum() const;
    QString Title() const;
    QString Comment() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void applyStyle(bool waiting);

    const TLang &m_lang;
    bool m_waiting = false;
    QLabel *m_title;
    QLabel *m_comment;
    QProgressBar *m_bar;
    QLabel *m_wait;
};
