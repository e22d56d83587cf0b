#pragma once
// What other subsystems add to the study report window: the capture column, the description and
// diagnosis pickers, the appointment task list and windows, the study copy, and the report
// preview and print. Each subsystem fills its entries when it registers its windows (before the
// main window opens); a button whose entry is empty answers Msg_func_not_available, as the main
// window's launcher does.

#include <QString>
#include <functional>
#include <optional>

class QDate;
class QMenu;
class QWidget;
class TDMCTRL;
class TfrmStudyReport;

struct TStudyReportPlugins {
    // Builds the capture column (live video, capture buttons, report layout, media list) as a
    // child of host; called once while the window opens. The widget holds a button named
    // "sBBtnCap" that Ctrl+Q presses while it is enabled.
    std::function<QWidget *(TfrmStudyReport &window, QWidget *host)> capturePanel;
    // Before the window leaves the shown study: the capture column finishes a clip being
    // recorded, which is stored with the study and series it was started for.
    std::function<void(QWidget *capturePanel)> finishCaptures;

    // The description template picker: on OK it writes the picked template into the current
    // study row (which it puts into editing). True when the description changed.
    std::function<bool(TfrmStudyReport &window)> descriptionPicker;
    // The diagnosis picker: keeps the study's diagnosis entries and writes the composed diagnosis
    // into the current study row. True when the diagnosis changed.
    std::function<bool(TfrmStudyReport &window)> diagnosisPicker;

    // Loads the appointments of day into the task list dataset (FDQryPatientAppt); their number.
    std::function<int(const QDate &day)> loadAppointments;
    // btnAppoint: the appointment calendar, captioned with the window's btnAppointCaption.
    std::function<void(TfrmStudyReport &window)> appointmentCalendar;
    // btnApptPerfrm: the appointment editor for the shown patient.
    std::function<void(TfrmStudyReport &window)> bookAppointment;
    // The task list's booking menu, filled as it opens: cancelling, moving and changing the
    // booking chosen in the list.
    std::function<void(TfrmStudyReport &window, QMenu &menu)> taskListMenu;

    // btnCopy: the copy options; on Yes appends the copied status, visit, study and series rows
    // to the shared datasets. True when a copy was prepared (the window then composes).
    std::function<bool(TfrmStudyReport &window)> copyStudy;

    // btnPreview and btnPrint, given the shown study's number.
    std::function<void(TfrmStudyReport &window, const QString &studyNum)> preview;
    std::function<void(TfrmStudyReport &window, const QString &studyNum)> print;
    // The print button's menu: writes the shown study's report as PDF without a preview.
    std::function<void(TfrmStudyReport &window, const QString &studyNum)> savePdf;

    // Sending to the picture archive: the Send button's menu, filled as it opens; the shown
    // study's sending state for the button's tip; and what a successful Save starts.
    std::function<void(TfrmStudyReport &window, QMenu &menu)> sendMenu;
    std::function<QString(TfrmStudyReport &window, const QString &studyId)> sendState;
    std::function<void(TfrmStudyReport &window, const QString &studyId)> studySaved;
    // The same Send menu on a study found in the search window (owner is that window).
    std::function<void(QWidget &owner, TDMCTRL &ctrl, const QString &studyId, QMenu &menu)> searchSendMenu;
    // Report sign-off, on the shown stored study: btnSign signs its draft report, btnAddendum
    // signs a correction of the signed one (each true when something was signed), and
    // btnSignVersions lists the signed versions.
    std::function<bool(TfrmStudyReport &window)> signReport;
    std::function<bool(TfrmStudyReport &window)> amendReport;
    std::function<void(TfrmStudyReport &window)> signedVersions;

    // The hospital's worklist in the task list. worklistAttach: called once the window opened, so
    // that fetched entries reload its task list. worklistState: the line under the task list
    // (empty hides it). worklistRefresh: the task list's refresh button asks the worklist again.
    // worklistPatient: the stored patient an entry is performed for, empty for a new one, nullopt
    // when the user went back. worklistFill: the entry's data written into the new study's rows.
    std::function<void(TfrmStudyReport &window)> worklistAttach;
    std::function<QString()> worklistState;
    std::function<void(TfrmStudyReport &window)> worklistRefresh;
    std::function<std::optional<QString>(TfrmStudyReport &window, const QString &entryId)> worklistPatient;
    std::function<void(TfrmStudyReport &window, const QString &entryId, bool newPatient)> worklistFill;
    // A stored study deleted (marked) from the window.
    std::function<void(TfrmStudyReport &window, const QString &studyId)> studyDeleted;
};

// The one set of entries of the program.
TStudyReportPlugins &StudyReportPlugins();
