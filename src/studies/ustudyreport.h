#pragma once
// The examination sheet: one study with its patient, health status, visit and series on a page
// laid out like the printed report, the day's appointments beside it, and the capture column the
// capture plug-in fills. It shows and edits the current rows of the shared datasets of the
// database module and stores them only on Save.

#include "patients/upatientui.h"

#include <QDialog>
#include <QStringList>
#include <QVariantList>

#include <memory>

class QAbstractButton;
class QAction;
class QAbstractItemView;
class QLabel;
class QStatusBar;
class TDMCTRL;
class TDMList;
class TDMSQL;
class TfraStudySeries;

namespace Ui {
class frmStudyReport;
}

class TfrmStudyReport : public QDialog
{
    Q_OBJECT
public:
    TfrmStudyReport(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent = nullptr);
    ~TfrmStudyReport() override;
    // Shows the study numbered Number, as Locate does; false when there is none (or the user
    // went back to the shown study).
    bool OpenStudyNumber(const QString &Number);

    // The caption of the main window's appointment button, for the appointment calendar.
    QString btnAppointCaption;
    // The placeholder of the required boxes.
    QString EdtEmptyText;

    enum class TState { Empty, Browsing, Composing, Editing };
    TState State() const;

    // What the plug-ins work with.
    TDMCTRL &Ctrl() const { return m_ctrl; }
    TDMSQL &Sql() const { return m_sql; }
    TDMList &Lists() const { return m_lists; }
    QString PatientID() const;
    QString PatientName() const;
    // The sex as the sex box shows it, and the stored code.
    QString PSex() const;
    QString PSexCode() const;
    // The shown study carries the deleted mark.
    bool StudyDeleted() const;
    // Where the capture column goes, and what the capture plug-in built there (null without it).
    QWidget *CaptureHost() const;
    QWidget *CapturePanel() const { return m_capturePanel; }
    // Reloads the task list for the day in its date box; the count goes to the status bar.
    int LoadTaskList();
    // Enables the buttons of browsing (flag) or disables them while a study is being composed.
    void SetBrowseButtons(bool flag);
    // The text of a status bar panel (0 .. 8).
    QString StatusText(int panel) const;
    // Controls that could not be bound or marked (a test asserts that there are none).
    QStringList UnboundControls() const { return m_unbound; }
    // How the patient, status, visit and picker windows are run (exec unless set).
    void setWindowRunner(TWindowRunner runner) { m_runWindow = std::move(runner); }
    // Runs a window of a plug-in as the window's own are run.
    int RunChildWindow(QDialog &window) { return RunWindow(m_runWindow, window); }
    // The shown study's id; empty when none is shown.
    QString StudyID() const;
    // Shows whether the shown study's report is signed: its findings, diagnosis and result then
    // stay as signed, and the sign-off buttons follow.
    void showReportState();

public slots:
    void btnFirstClick();
    void btnPriorClick();
    void btnNextClick();
    void btnLastClick();
    void btnLocateClick();
    void btnNewClick();
    void btnCopyClick();
    void btnSaveClick();
    void btnDelClick();
    void btnReDelClick();
    void btnPreviewClick();
    void btnPrintClick();
    void btnApptPerfrmClick();
    void btnAppointClick();
    void btnPIClick();
    void btnPSClick();
    void btnVIClick();
    void sBBtnNVisitClick();
    void sBBtnPAQClick();
    void sBBtnEditDescClick();
    void sBBtnDiagClick();
    void sBBtnSaveClick();
    void btnSignClick();
    void btnAddendumClick();
    void btnSignVersionsClick();
    // The name box's ellipsis: a stored patient is chosen for a new study.
    void ChoosePatient();
    // Double click on the task list.
    void PerformAppointment();
    // Performs the worklist's entry entryId, as a booking is performed.
    void performWorklistEntry(const QString &entryId);
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void openWindow();
    void setCaptions();
    void bindControls();
    void applyDiagFont();
    void markRequired();
    void placeSheet();
    void fitTaskColumns();
    void buildCapturePanel();
    // Loads a found study as navigation does; false when there was none.
    bool showStudy(const QString &SID, const QString &PID);
    void showDeletedMark(bool deleted);
    // Save's steps inside its transaction; false when a row was refused or not stored.
    bool storeSheet();
    void sexChanged(const QVariant &code);
    // Shows the appointment a new study performs, hidden otherwise.
    void showPerformedAppt();
    void nameLeft();
    // Starts a new study for a stored patient, dropping the one being written; false when the
    // user went back to the shown study.
    bool startForPatient(const QString &PID, bool takeTodaysVisit = false);
    // Run before anything that leaves the shown study: its captures are stored (a clip being
    // recorded is finished), then unsaved changes are saved, discarded or kept as the user
    // answers. False: the user went back (or Save was refused) and the study stays shown.
    // patientPicked: a stored patient replaces the one being written, whose fields do not count.
    bool leaveStudy(bool patientPicked = false);
    // stopRecording: a clip being recorded is finished too (not when only the series changes).
    void finishCaptures(bool stopRecording = true);
    bool unsavedChanges(bool patientPicked) const;
    // The sheet's rows as a new study starts to be written, to tell what the user changed since.
    void markComposed();
    QList<QVariantList> sheetValues() const;
    // Drops what a study never stored left behind (series, images, diagnosis rows).
    void abandonNewStudy();
    bool authorized(const QString &funcName, const QString &caption);
    // A button whose plug-in is missing says so.
    void notAvailable(const QAbstractButton *button);
    bool studyShown() const;
    bool anyEditing() const;
    void setStatus(int panel, const QString &text);
    // The Send button's tip: the shown study's sending state.
    void showSendState();
    void showCounts();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    std::unique_ptr<Ui::frmStudyReport> ui;
    TfraStudySeries *m_series = nullptr;
    QAbstractItemView *m_seriesGrid = nullptr;
    QStatusBar *m_status = nullptr;
    QList<QLabel *> m_panels;
    QWidget *m_capturePanel = nullptr;
    QAbstractButton *m_send = nullptr;
    QLabel *m_apptPerformed = nullptr;
    QLabel *m_worklistState = nullptr;
    QString m_apptPerformedText;
    QStringList m_unbound;
    TWindowRunner m_runWindow;
    bool m_composing = false;
    QList<QVariantList> m_composedAt;
    bool m_checkingName = false;
    bool m_placed = false;
    // Report sign-off
    void buildSignButtons();
    QAbstractButton *m_btnSign = nullptr;
    QAction *m_actAddendum = nullptr, *m_actSignVersions = nullptr;
    QLabel *m_signedMark = nullptr;
};
