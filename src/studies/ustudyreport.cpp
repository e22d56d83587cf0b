/*
 * Shows and edits one study report on a sheet bound to the shared patient, health status, visit,
 * study and series datasets. Its tools move among stored studies, start or copy a study, save,
 * soft-delete and restore it, sign, print and send it, and perform bookings from the task list.
 * Every way off the shown study goes through leaveStudy, which lets pending captures finish and
 * asks whether to keep unsaved input. m_composing marks a study being written and not yet stored,
 * and markComposed records the values it started with. btnSaveClick stores the editing rows in one
 * transaction and, if the commit fails, puts the typed values back from a TSheetSnapshot. Optional
 * functions come from StudyReportPlugins: without its hook, a control is either not created or its
 * button says the function is not available.
 */
#include "studies/ustudyreport.h"

#include "app/udmctrl.h"
#include "app/uicons.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatient_infor.h"
#include "patients/upatient_query.h"
#include "patients/upatient_status.h"
#include "patients/upatient_vinfor.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/enternavigator.h"
#include "platform/widgets/requiredmarking.h"
#include "studies/usheetsnapshot.h"
#include "studies/ureportstate.h"
#include "studies/useriespanel.h"
#include "studies/ustudyreport_plugins.h"
#include "ui_ustudyreport.h"
#include "platform/widgets/screenfit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QBoxLayout>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::DBLookupCombo;
using platform::widgets::GridColumn;

namespace {
// Places in the shared 32-pixel icon list.
constexpr int kIconCancel = 3, kIconPreview = 4, kIconPrint = 5, kIconSave = 7, kIconFirst = 12, kIconLast = 13,
              kIconNext = 14, kIconPrior = 15, kIconDel = 16, kIconReDel = 17, kIconNew = 34, kIconAppt = 35,
              kIconStatus = 37, kIconVisit = 38, kIconList = 42, kIconPatient = 44, kIconLocate = 49, kIconCopy = 52;
// The sex code that sexChanged treats as female; only with this code are the pregnancy and LM_date
// fields enabled.
const QString kFemale = QStringLiteral("2");
// The form name under which LoadRequireCtrlList keeps this window's required controls.
const QString kFormName = QStringLiteral("frmStudyReport");
// The sizes offered for the report text; applyDiagFont adds a stored size that is not among them.
const int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36};
// Panels by index: 0, 2, 4 and 6 hold the fixed captions set in setCaptions, 1 holds the task
// count, 3 the count from InitStudyReport, 5 the study number and 7 the user's name. The last
// panel stretches.
constexpr int kStatusPanels = 9;
// The sheet's place in its scroll area.
constexpr int kSheetTop = 10, kSheetHalf = 410;
// What the sheet needs across: itself, its margins, its shadow and a scroll bar.
constexpr int kSheetRoom = 800 + 2 * kSheetTop + 3 + 20;

// Colours are kept as one number with red in the low byte, then green, then blue. E.g. 0x0000FF is
// pure red and 0xFF0000 is pure blue; toWinColor packs them back the same way.
QColor fromWinColor(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
quint32 toWinColor(const QColor &c) { return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16; }

QString currentId(const Dataset &ds)
{
    return ds.isActive() && ds.currentRow() >= 0 ? ds.asString(QStringLiteral("id")) : QString();
}
} // namespace

// Sets up the designed form, adds the series panel and the nine-panel status bar, and watches the
// sheet's backing panel and the series grid. It then loads everything through openWindow, before
// the window is first shown.
TfrmStudyReport::TfrmStudyReport(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_lists(lists), ui(std::make_unique<Ui::frmStudyReport>())
{
    ui->setupUi(this);
    m_series = new TfraStudySeries(ctrl, sql, lists, ui->pnlLeft);
    ui->layLeft->addWidget(m_series, 1);
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("sStatusBar"));
    m_status->setSizeGripEnabled(false);
    for (int i = 0; i < kStatusPanels; ++i) {
        auto *panel = new QLabel(m_status);
        panel->setObjectName(QStringLiteral("stsPanel%1").arg(i));
        // Odd panels hold values and are at least 90 pixels wide; even panels hold captions and
        // are at least 40.
        panel->setMinimumWidth(i % 2 ? 90 : 40);
        m_status->addWidget(panel, i == kStatusPanels - 1 ? 1 : 0);
        m_panels << panel;
    }
    ui->layRoot->addWidget(m_status);
    // Each resize of pnlBack re-places the sheet in eventFilter.
    ui->pnlBack->installEventFilter(this);
    // Another series is chosen only once the pictures taken in the shown one are stored.
    if ((m_seriesGrid = m_series->findChild<QAbstractItemView *>(QStringLiteral("DBGEhSeries")))) {
        // Both the grid and its viewport are watched, because mouse presses reach the viewport
        // while key presses reach the grid itself. Without the grid, nothing is watched.
        m_seriesGrid->installEventFilter(this);
        m_seriesGrid->viewport()->installEventFilter(this);
    }
    StyleFormPanel(ui->sPnlReportBill, ui->tsLblHName, ui->tsLblFormName, ui->pnlShadow);
    openWindow();
}

TfrmStudyReport::~TfrmStudyReport() = default;

// ---- Opening

void TfrmStudyReport::openWindow()
{
    // Four progress steps, each captioned before its work and stepped after it: captions and
    // bindings, required marks and counts, lists and the task list, and then the study itself.
    // markRequired must follow bindControls, because it replaces the blank age text that
    // bindControls sets for a required age box.
    const TLang &lang = m_ctrl.Lang;
    m_ctrl.ShowProgress(0, 0, 4, 0);

    // Set before markRequired, which gives this text to the marked controls.
    EdtEmptyText = lang.Grd_notnull;
    m_ctrl.SetProgressCaption(lang.Lbl_startstudyfrm, lang.Lbl_initwindow);
    setCaptions();
    bindControls();
    applyDiagFont();
    m_ctrl.ProgressStepIt();

    m_ctrl.SetProgressCaption(lang.Lbl_startstudyfrm, lang.Lbl_initnotnull);
    markRequired();
    showCounts();
    m_ctrl.ProgressStepIt();

    m_ctrl.SetProgressCaption(lang.Lbl_startstudyfrm, lang.Lbl_loadlistinfo);
    m_lists.LoadStudyReportCbb(m_ctrl.WSID);
    FollowCreatorModifier(m_lists, m_sql.FDQryStudy, ui->DBCbbEhCreator, ui->DBCbbEhModifier);
    m_series->LoadLists();
    // The task list's day is set to today before LoadTaskList reads it.
    ui->sDateEdtAppt->setDate(QDate::currentDate());
    LoadTaskList();
    // The worklist hook is attached once the task list has been loaded.
    if (StudyReportPlugins().worklistAttach)
        StudyReportPlugins().worklistAttach(*this);
    m_ctrl.ProgressStepIt();

    m_ctrl.SetProgressCaption(lang.Lbl_startstudyfrm, lang.Lbl_loadreportinfo);
    setStatus(7, m_ctrl.UDisName);
    // Rows another window left loaded belong to no study of this sheet: with no study stored,
    // the sheet stays empty until New.
    for (Dataset *ds : {static_cast<Dataset *>(&m_sql.FDQryPatient), static_cast<Dataset *>(&m_sql.FDQryPStatus),
                        static_cast<Dataset *>(&m_sql.FDQryVisit), static_cast<Dataset *>(&m_sql.FDQryStudy),
                        static_cast<Dataset *>(&m_sql.FDQrySeries), static_cast<Dataset *>(&m_sql.FDQryMedia)})
        ds->close();
    // Loads the last stored study. When there is none, FDQryStudy stays closed and the block below
    // disables every tool that needs a study, leaving New enabled to start one.
    btnLastClick();
    if (!m_sql.FDQryStudy.isActive()) {
        for (QWidget *w : std::initializer_list<QWidget *>{
                 ui->btnFirst, ui->btnPrior, ui->btnNext, ui->btnLast, ui->btnLocate, ui->btnSave, ui->btnDel,
                 ui->btnReDel, ui->btnPreview, ui->btnPrint, ui->btnAppoint, ui->btnApptPerfrm, ui->btnPI, ui->btnPS,
                 ui->btnVI, ui->sDBNavStudy})
            w->setEnabled(false);
    }
    // The capture panel is built after the study is loaded; showReportState then sets the sign
    // tools and the read-only state for that study.
    buildCapturePanel();
    showReportState();
    m_ctrl.ProgressStepIt();
    m_ctrl.CloseProgress();
}

// Sets the texts, icons and slots of the tool bar and sheet buttons, adds the controls that depend
// on plug-in hooks, and sets up the task list, the status captions and the shortcuts. Each connect
// here happens on every call, so this must run only once per window.
void TfrmStudyReport::setCaptions()
{
    const TLang &lang = m_ctrl.Lang;
    const QList<QPixmap> &icons = m_ctrl.ImageList32();
    // Each row names a tool button, its caption, its place in the 32-pixel icon list and its slot.
    // icons.value gives an empty pixmap for a place past the list's end, so a short list leaves
    // the button without an icon.
    const struct {
        QAbstractButton *button;
        const QString &text;
        int icon;
        void (TfrmStudyReport::*slot)();
    } tools[] = {
        {ui->btnFirst, lang.Btn_first, kIconFirst, &TfrmStudyReport::btnFirstClick},
        {ui->btnPrior, lang.Btn_prior, kIconPrior, &TfrmStudyReport::btnPriorClick},
        {ui->btnNext, lang.Btn_next, kIconNext, &TfrmStudyReport::btnNextClick},
        {ui->btnLast, lang.Btn_last, kIconLast, &TfrmStudyReport::btnLastClick},
        {ui->btnLocate, lang.Btn_locate, kIconLocate, &TfrmStudyReport::btnLocateClick},
        {ui->btnNew, lang.Btn_new, kIconNew, &TfrmStudyReport::btnNewClick},
        {ui->btnCopy, lang.Btn_copy, kIconCopy, &TfrmStudyReport::btnCopyClick},
        {ui->btnSave, lang.Btn_save, kIconSave, &TfrmStudyReport::btnSaveClick},
        {ui->btnDel, lang.Btn_del1, kIconDel, &TfrmStudyReport::btnDelClick},
        {ui->btnReDel, lang.Btn_redel, kIconReDel, &TfrmStudyReport::btnReDelClick},
        {ui->btnPreview, lang.Btn_preview, kIconPreview, &TfrmStudyReport::btnPreviewClick},
        {ui->btnPrint, lang.Btn_print, kIconPrint, &TfrmStudyReport::btnPrintClick},
        {ui->btnApptPerfrm, lang.Btn_appoint, kIconAppt, &TfrmStudyReport::btnApptPerfrmClick},
        {ui->btnAppoint, lang.Btn_list, kIconList, &TfrmStudyReport::btnAppointClick},
        {ui->btnPI, lang.Btn_patient, kIconPatient, &TfrmStudyReport::btnPIClick},
        {ui->btnPS, lang.Btn_status, kIconStatus, &TfrmStudyReport::btnPSClick},
        {ui->btnVI, lang.Btn_visit, kIconVisit, &TfrmStudyReport::btnVIClick},
    };
    for (const auto &t : tools) {
        t.button->setText(t.text);
        t.button->setIcon(QIcon(icons.value(t.icon)));
        connect(t.button, &QAbstractButton::clicked, this, t.slot);
    }
    // Saving as PDF hangs under Print when a subsystem offers it.
    if (StudyReportPlugins().savePdf) {
        auto *menu = new QMenu(ui->btnPrint);
        QAction *savePdf = menu->addAction(lang.Btn_export + QStringLiteral(" PDF"));
        savePdf->setObjectName(QStringLiteral("actSavePdf"));
        // The study number is read when the action fires, so the PDF is of the study shown at that
        // moment; with no study shown it does nothing.
        connect(savePdf, &QAction::triggered, this, [this] {
            if (studyShown())
                StudyReportPlugins().savePdf(*this, m_sql.FDQryStudy.asString(QStringLiteral("study_num")));
        });
        ui->btnPrint->setMenu(menu);
        ui->btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // Sending to the archive, beside Print when a subsystem offers it.
    if (StudyReportPlugins().sendMenu) {
        auto *send = new QToolButton(ui->btnPrint->parentWidget());
        send->setObjectName(QStringLiteral("btnDicomSend"));
        send->setText(lang.Btn_dicomsend);
        send->setIcon(QIcon(icons.value(kIconPrint)));
        send->setToolButtonStyle(ui->btnPrint->toolButtonStyle());
        send->setAutoRaise(ui->btnPrint->autoRaise());
        send->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(send);
        menu->setObjectName(QStringLiteral("mnuDicomSend"));
        send->setMenu(menu);
        // The plug-in fills the menu each time it opens. With no study shown the menu is emptied,
        // and the button's tooltip is refreshed in both cases.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            if (studyShown())
                StudyReportPlugins().sendMenu(*this, *menu);
            else
                menu->clear();
            showSendState();
        });
        // The send button goes directly after Print in Print's box layout.
        if (auto *box = qobject_cast<QBoxLayout *>(ui->btnPrint->parentWidget()->layout()))
            box->insertWidget(box->indexOf(ui->btnPrint) + 1, send);
        m_send = send;
    }
    // Built here so that m_btnSign exists before showReportState runs; showReportState does
    // nothing while it is null.
    buildSignButtons();
    ui->btnClose->setText(lang.Btn_close);
    ui->btnClose->setIcon(QIcon(icons.value(kIconCancel)));
    connect(ui->btnClose, &QAbstractButton::clicked, this, &QDialog::reject);

    // Sheet buttons share slots with tool buttons: btnPInfor and btnPI both run btnPIClick, which
    // is why those slots read sender() for the pressed button's text.
    const struct {
        QAbstractButton *button;
        const QString &text;
        void (TfrmStudyReport::*slot)();
    } sheet[] = {
        {ui->btnPInfor, lang.Btn_patient, &TfrmStudyReport::btnPIClick},
        {ui->sBBtnPS, lang.Btn_status, &TfrmStudyReport::btnPSClick},
        {ui->sBBtnVI, lang.Btn_visit, &TfrmStudyReport::btnVIClick},
        {ui->sBBtnNVisit, lang.Btn_new, &TfrmStudyReport::sBBtnNVisitClick},
        {ui->sBBtnEditDesc, lang.Btn_studydesc, &TfrmStudyReport::sBBtnEditDescClick},
        {ui->sBBtnDiag, lang.Btn_studydiag, &TfrmStudyReport::sBBtnDiagClick},
        {ui->sBBtnSave, lang.Btn_save2, &TfrmStudyReport::sBBtnSaveClick},
        {ui->sBBtnPAQ, QStringLiteral("Q"), &TfrmStudyReport::sBBtnPAQClick},
    };
    for (const auto &b : sheet) {
        b.button->setText(b.text);
        connect(b.button, &QAbstractButton::clicked, this, b.slot);
    }
    // Enabled only after a patient is chosen through ChoosePatient or nameLeft, and disabled again
    // by showStudy and by Save.
    ui->sBBtnNVisit->setEnabled(false);

    SetHospitalHeader(m_ctrl, ui->tsLblHName, ui->tsLblHEName);
    ui->tsLblFormName->setText(m_ctrl.SysName + lang.Lbl_report);
    const struct {
        QLabel *label;
        const QString &text;
    } titles[] = {{ui->tsLblPI, lang.Lbl_patientinfo}, {ui->tsLblPS, lang.Lbl_patientstatus},
                  {ui->tsLblVI, lang.Lbl_visitinfo},   {ui->tsLblSI, lang.Lbl_studyinfo},
                  {ui->tsLblCreator, lang.Lbl_creator}, {ui->tsLblCreateDate, lang.Lbl_createdate},
                  {ui->tsLblModify, lang.Lbl_modify},   {ui->tsLblModifyDate, lang.Lbl_modifydate},
                  {ui->sPnlDEL, lang.Lbl_deleted}};
    for (const auto &t : titles)
        t.label->setText(t.text);
    for (QLabel *title : {ui->tsLblPI, ui->tsLblPS, ui->tsLblVI, ui->tsLblSI}) {
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
    }
    // The deleted mark: a red stamp in the header.
    QFont stamp = ui->sPnlDEL->font();
    stamp.setBold(true);
    stamp.setPointSizeF(stamp.pointSizeF() * 1.6);
    ui->sPnlDEL->setFont(stamp);
    ui->sPnlDEL->setStyleSheet(QStringLiteral("color: #d00000; border: 2px solid #d00000; padding: 2px 8px;"));
    // Hidden until showDeletedMark shows a deleted study.
    ui->sPnlDEL->setVisible(false);

    // The task list.
    ui->tsGrpBoxPA->setTitle(lang.Grpbox_appttaskinfor);
    ui->tsLblApptDate->setText(lang.Lbl_apptdate);
    // The day cannot be emptied, because LoadTaskList passes its date to the appointments hook.
    ui->sDateEdtAppt->setAllowEmpty(false);
    auto *pa = ui->DBGEhPA;
    pa->setDataset(&m_sql.FDQryPatientAppt);
    // Where the row comes from first: the station's own booking or the hospital's worklist.
    pa->setColumns({GridColumn(QStringLiteral("src"), lang.Grd_wl_source, 66),
                    GridColumn(QStringLiteral("num"), lang.Grd_sortnum, 40, Qt::AlignCenter),
                    GridColumn(QStringLiteral("name"), lang.Grd_name, 70),
                    GridColumn(QStringLiteral("sex"), lang.Grd_sex, 36, Qt::AlignCenter),
                    GridColumn(QStringLiteral("part"), lang.Grd_partname, 70),
                    GridColumn(QStringLiteral("status"), lang.Grd_status, 60),
                    // What the worklist tells of its entries.
                    GridColumn(QStringLiteral("sched_time"), lang.Grd_wl_schedtime, 50, Qt::AlignCenter),
                    GridColumn(QStringLiteral("pat_ident"), lang.Grd_wl_patident, 80),
                    GridColumn(QStringLiteral("birth"), lang.Grd_pbirth, 80),
                    GridColumn(QStringLiteral("accession_num"), lang.Grd_wl_accession, 90),
                    GridColumn(QStringLiteral("ref_phys"), lang.Grd_wl_refphys, 70),
                    GridColumn(QStringLiteral("req_service"), lang.Grd_wl_reqdept, 80)});
    // Status codes 0 and 1 show as unprocessed and processed; src codes 0 and 1 show as station
    // and worklist. PerformAppointment sends src 1 rows on to performWorklistEntry.
    pa->appendPickItem(QStringLiteral("status"), lang.Grdlst_unprocess, QStringLiteral("0"));
    pa->appendPickItem(QStringLiteral("status"), lang.Grdlst_processed, QStringLiteral("1"));
    pa->appendPickItem(QStringLiteral("src"), lang.Grdlst_wl_station, QStringLiteral("0"));
    pa->appendPickItem(QStringLiteral("src"), lang.Grdlst_wl_worklist, QStringLiteral("1"));
    pa->horizontalHeader()->setStretchLastSection(true);
    // A double-clicked booking is performed after a confirmation.
    connect(pa, &platform::widgets::DBGrid::rowDoubleClicked, this, &TfrmStudyReport::PerformAppointment);
    // The chosen booking cancelled, moved or changed, from a button under the list or the list's
    // context menu.
    {
        auto *apptMenu = new QToolButton(ui->tsGrpBoxPA);
        apptMenu->setObjectName(QStringLiteral("sBBtnApptMenu"));
        apptMenu->setText(lang.Btn_apptmanage);
        apptMenu->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(apptMenu);
        apptMenu->setMenu(menu);
        // Cleared and refilled at each opening; without a taskListMenu hook the menu opens empty.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            menu->clear();
            if (StudyReportPlugins().taskListMenu)
                StudyReportPlugins().taskListMenu(*this, *menu);
        });
        apptMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Below the list: the day's row beside it has no room to spare in the narrow column.
        ui->layPA->insertWidget(ui->layPA->indexOf(pa) + 1, apptMenu, 0, Qt::AlignRight);
        pa->setContextMenuPolicy(Qt::CustomContextMenu);
        // The same menu opens at the click. The signal reports the point in the viewport's
        // coordinates, hence the viewport's mapToGlobal.
        connect(pa, &QWidget::customContextMenuRequested, this,
                [pa, menu](const QPoint &at) { menu->popup(pa->viewport()->mapToGlobal(at)); });
    }
    // The appointment being performed, whatever row the list shows meanwhile.
    m_apptPerformed = new QLabel(ui->tsGrpBoxPA);
    m_apptPerformed->setObjectName(QStringLiteral("sLblApptPerformed"));
    m_apptPerformed->setWordWrap(true);
    m_apptPerformed->setStyleSheet(QStringLiteral("color: #0050b0; font-weight: bold;"));
    m_apptPerformed->hide();
    ui->layPA->addWidget(m_apptPerformed);
    // The worklist's line: how many entries came when, or that it cannot be reached.
    m_worklistState = new QLabel(ui->tsGrpBoxPA);
    m_worklistState->setObjectName(QStringLiteral("sLblWorklistState"));
    m_worklistState->setWordWrap(true);
    // Room for two lines: the reason the worklist is not reached wraps in the narrow column.
    m_worklistState->setMinimumHeight(2 * m_worklistState->fontMetrics().lineSpacing() + 2);
    m_worklistState->hide();
    ui->layPA->addWidget(m_worklistState);
    // The study leaving its new row (stored, cancelled, dropped) ends showing the appointment.
    connect(&m_sql.FDQryStudy, &Dataset::stateChanged, this, &TfrmStudyReport::showPerformedAppt);

    m_series->SetCaptions();
    ui->grpCapEmpty->setTitle(lang.Grpbox_mediacap);
    ui->imgCapHolder->setPixmap(LoadPicture(QStringLiteral("png_btnCapSet_32")));

    // The status bar's fixed texts.
    setStatus(0, lang.Lbl_todayappt);
    setStatus(2, lang.Lbl_reportcount);
    setStatus(4, lang.Lbl_studynum2);
    setStatus(6, lang.Lbl_creator);

    // The trailing button in the name box opens the patient picker.
    auto *pick = new QAction(QIcon(m_ctrl.ImageList16().value(10)), QStringLiteral("…"), ui->DBEdtEhName);
    pick->setObjectName(QStringLiteral("actPatientPick"));
    ui->DBEdtEhName->addAction(pick, QLineEdit::TrailingPosition);
    connect(pick, &QAction::triggered, this, &TfrmStudyReport::ChoosePatient);
    // Leaving the name box of a new patient may offer the stored patients with that name
    // (nameLeft).
    connect(ui->DBEdtEhName, &QLineEdit::editingFinished, this, &TfrmStudyReport::nameLeft);

    auto *capture = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    // Ctrl+Q presses the capture panel's sBBtnCap button, looked up by name at each press. It does
    // so only when the panel exists and that button is enabled.
    connect(capture, &QShortcut::activated, this, [this] {
        auto *button = m_capturePanel ? m_capturePanel->findChild<QAbstractButton *>(QStringLiteral("sBBtnCap")) : nullptr;
        if (button && button->isEnabled())
            button->click();
    });
}

// Binds sheet controls by object name to columns of the patient, status, visit and study datasets,
// and adds the series panel's unbound names to m_unbound. It then sets up the lookups, the age box
// and the study navigator.
void TfrmStudyReport::bindControls()
{
    using platform::widgets::bindFields;
    m_unbound += bindFields(this, &m_sql.FDQryPatient,
                            {{"DBEdtEhName", "name"}, {"DBLCbbEhSex", "sex"}, {"sDBDTedtBirth", "birth"}});
    m_unbound += bindFields(this, &m_sql.FDQryPStatus,
                            {{"sDBMmoGenetic", "genetic_disease"}, {"sDBMmoHistory", "disease_history"}});
    m_unbound += bindFields(this, &m_sql.FDQryVisit,
                            {{"DBAdvSEdtAge", "age"},
                             {"DBLCbbEhAgeType", "age_type"},
                             {"DBLCbbEhRoute", "route"},
                             {"sDBDTAdDate", "admit_date"},
                             {"DBLCbbEhPregnancy", "pregnancy"},
                             {"sDBDTedtLMDate", "LM_date"},
                             {"DBLCbbEhDept_id", "dept_id"},
                             {"DBAdvEdtPhysName", "phys_name"},
                             {"DBAdvEdtPhysPhone", "phys_phone"},
                             {"DBAdvEdtInstResi", "inst_resi"},
                             {"DBAdvEdtAdmisNum", "admis_num"},
                             {"DBAdvEdtRoomNum", "room_num"},
                             {"DBAdvEdtBedNum", "bed_num"}});
    m_unbound += bindFields(this, &m_sql.FDQryStudy,
                            {{"DBAdvEdtStudyNum", "study_num"},
                             {"sDBDTedtStudyDate", "study_date"},
                             {"sDBMmoStudyDesc", "study_desc"},
                             {"sDBMmoStudyDiag", "study_diag"},
                             {"DBLCbbEhNegative", "negative"},
                             {"DBLCbbEhPhysName", "phys_id"},
                             {"sDBTxtCreate", "create_date"},
                             {"sDBTxtModify", "modify_date"}});
    m_unbound += m_series->UnboundControls();

    // Admission, room, bed and study numbers are texts ("Z0012345", "3病区"): no filter, so a stored
    // value shows whole and nothing shortened is written back.

    TDMList &l = m_lists;
    // Dictionary lookups; department and physician below take their lists directly, keyed by id.
    SetDicLookup(ui->DBLCbbEhSex, l.FDQrySex);
    SetDicLookup(ui->DBLCbbEhAgeType, l.FDQryAgeType);
    SetDicLookup(ui->DBLCbbEhRoute, l.FDQryRoute);
    SetDicLookup(ui->DBLCbbEhPregnancy, l.FDQryPregnancy);
    SetDicLookup(ui->DBLCbbEhNegative, l.FDQryNegative);
    ui->DBLCbbEhDept_id->setListSource(&l.FDQryDept, QStringLiteral("id"), QStringLiteral("name"),
                                       {QStringLiteral("gen_code"), QStringLiteral("help_code"), QStringLiteral("name")},
                                       {QStringLiteral("gen_code"), QStringLiteral("help_code")});
    ui->DBLCbbEhPhysName->setListSource(&l.FDQryPhys, QStringLiteral("id"), QStringLiteral("data_value"),
                                        {QStringLiteral("data_code"), QStringLiteral("data_value")},
                                        {QStringLiteral("data_code")});
    // Each change of the sex code runs sexChanged, which enables or clears the pregnancy fields.
    connect(ui->DBLCbbEhSex, &DBLookupCombo::keyValueChanged, this, &TfrmStudyReport::sexChanged);

    // An age never given shows as such; stepping below 0 empties it again.
    auto *age = ui->DBAdvSEdtAge;
    // The range starts at -1 so that the special value text, shown at the minimum, stands for no
    // age. E.g. stepping down from 0 shows the blank and, while the visit is being edited, nulls
    // its age column.
    age->setRange(-1, 200);
    age->setSpecialValueText(QStringLiteral(" "));
    age->setValue(-1); // no visit yet: empty, not 0
    connect(age, &QSpinBox::valueChanged, this, [this](int value) {
        // The column is nulled only when it is not null already, so repeated -1 values write
        // nothing.
        if (value < 0 && IsEditing(m_sql.FDQryVisit) && !m_sql.FDQryVisit.isNull(QStringLiteral("age")))
            m_sql.FDQryVisit.setNull(QStringLiteral("age"));
    });

    ui->sDBNavStudy->setVisibleButtons(platform::widgets::DBNavigator::MoveButtons);
    ui->sDBNavStudy->setDataset(&m_sql.FDQryStudy);
    // Every navigator button first goes through leaveStudy; Cancel in its question keeps the
    // current study.
    ui->sDBNavStudy->setBeforeAction([this](platform::widgets::DBNavigator::Button) { return leaveStudy(); });

    // The navigator moves among the shown patient's studies; the study it lands on is shown with
    // its own visit, series and images, as the tool bar's navigation shows it.
    connect(ui->sDBNavStudy, &platform::widgets::DBNavigator::clicked, this, [this] {
        // Only a browsing study is reloaded, so a row still being inserted or edited is not loaded
        // over its input.
        if (studyShown() && m_sql.FDQryStudy.state() == Dataset::Browse)
            showStudy(currentId(m_sql.FDQryStudy), PatientID());
    });

    using platform::widgets::EnterNavigator;
    auto *enter = EnterNavigator::install(this);
    enter->setMemoMode(ui->sDBMmoGenetic, EnterNavigator::MemoMode::MoveWhenEmpty);
    enter->setMemoMode(ui->sDBMmoHistory, EnterNavigator::MemoMode::MoveWhenEmpty);
    enter->exclude(ui->sDateEdtAppt);
}

// Loads the required controls listed for this form and marks them with EdtEmptyText. The names
// that MarkRequiredControls returns are added to m_unbound.
void TfrmStudyReport::markRequired()
{
    QList<platform::widgets::RequiredControl> rows;
    for (const TDMSQL::TRequireCtrl &r : m_sql.LoadRequireCtrlList(kFormName))
        rows.append({r.name, r.control, r.ctrl_type, r.required});
    m_unbound += platform::widgets::MarkRequiredControls(this, rows, EdtEmptyText);
    // A required age box shows the required text at its -1 minimum, in place of the blank that
    // bindControls set.
    if (ui->DBAdvSEdtAge->property("required").toBool())
        ui->DBAdvSEdtAge->setSpecialValueText(EdtEmptyText);
}

// Each of the three buttons shows its count in the Btn_morenonull template. A count other than "0"
// turns the button text red; "0" keeps the window's own button text colour.
void TfrmStudyReport::showCounts()
{
    QString p, s, v;
    m_sql.ReadStudyRequireCount(p, s, v);
    const struct {
        QAbstractButton *button;
        const QString &count;
    } counts[] = {{ui->btnPInfor, p}, {ui->sBBtnPS, s}, {ui->sBBtnVI, v}};
    for (const auto &c : counts) {
        c.button->setText(QString(m_ctrl.Lang.Btn_morenonull).replace(QStringLiteral("%s"), c.count));
        QPalette pal = c.button->palette();
        pal.setColor(QPalette::ButtonText, c.count == QLatin1String("0") ? palette().color(QPalette::ButtonText)
                                                                          : QColor(0xd0, 0, 0));
        c.button->setPalette(pal);
    }
}

void TfrmStudyReport::applyDiagFont()
{
    ui->sFontCbbSD->setCurrentFont(QFont(m_ctrl.DiagFontName));
    ui->sCbbFontSize->clear();
    for (int size : kFontSizes)
        ui->sCbbFontSize->addItem(QString::number(size), size);
    // A stored size that is no entry is kept as one, in its place.
    int at = ui->sCbbFontSize->findData(int(m_ctrl.DiagFontSize));
    // E.g. a stored 13 is not listed: the loop stops at 14, so 13 is inserted between 12 and 14
    // and chosen. A stored 0 is not inserted, and the choice falls back to 10.
    if (at < 0 && m_ctrl.DiagFontSize > 0) {
        int i = 0;
        while (i < ui->sCbbFontSize->count() && ui->sCbbFontSize->itemData(i).toInt() < m_ctrl.DiagFontSize)
            ++i;
        ui->sCbbFontSize->insertItem(i, QString::number(m_ctrl.DiagFontSize), int(m_ctrl.DiagFontSize));
        at = i;
    }
    ui->sCbbFontSize->setCurrentIndex(at >= 0 ? at : ui->sCbbFontSize->findData(10));

    // Applies the chosen family and size, and the stored colour, to both report memos.
    auto apply = [this] {
        QFont f = ui->sFontCbbSD->currentFont();
        f.setPointSize(ui->sCbbFontSize->currentData().toInt());
        // White, the stored default, would vanish on the white sheet: it shows as plain text colour.
        const QColor colour = m_ctrl.DiagFontColor == 0xFFFFFF ? QColor(Qt::black) : fromWinColor(m_ctrl.DiagFontColor);
        for (QWidget *memo : std::initializer_list<QWidget *>{ui->sDBMmoStudyDesc, ui->sDBMmoStudyDiag}) {
            memo->setFont(f);
            QPalette pal = memo->palette();
            pal.setColor(QPalette::Text, colour);
            memo->setPalette(pal);
        }
        // The swatch shows the stored colour as it is, white included.
        ui->sclrbxFontColor->setStyleSheet(QStringLiteral("background-color: %1;").arg(fromWinColor(m_ctrl.DiagFontColor).name()));
    };
    apply();
    // Each change is written straight into m_ctrl's settings; sBBtnSaveClick writes them out.
    connect(ui->sFontCbbSD, &QFontComboBox::currentFontChanged, this, [this, apply](const QFont &f) {
        m_ctrl.DiagFontName = f.family();
        apply();
    });
    connect(ui->sCbbFontSize, &QComboBox::currentIndexChanged, this, [this, apply] {
        const int size = ui->sCbbFontSize->currentData().toInt();
        // Item data of 0 is not stored; all the listed sizes fit in quint8.
        if (size > 0)
            m_ctrl.DiagFontSize = quint8(size);
        apply();
    });
    connect(ui->sclrbxFontColor, &QAbstractButton::clicked, this, [this, apply] {
        // A cancelled or invalid choice changes nothing.
        const std::optional<QColor> c = m_ctrl.Dialogs().chooseColour(this, fromWinColor(m_ctrl.DiagFontColor));
        if (!c || !c->isValid())
            return;
        m_ctrl.DiagFontColor = toWinColor(*c);
        apply();
    });
}

// When a capturePanel hook returns a widget, that widget replaces the empty placeholder in the
// capture column. Otherwise the placeholder stays and m_capturePanel stays null, which Ctrl+Q and
// finishCaptures check.
void TfrmStudyReport::buildCapturePanel()
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (!plugins.capturePanel)
        return;
    m_capturePanel = plugins.capturePanel(*this, ui->pnlCapHost);
    if (!m_capturePanel)
        return;
    ui->grpCapEmpty->hide();
    ui->layCapHost->addWidget(m_capturePanel, 1);
}

void TfrmStudyReport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placement happens on the first show only; later shows keep the user's size and position.
    if (m_placed)
        return;
    m_placed = true;
    fitTaskColumns(); // in the font and style as shown
    // The whole work area, title bar and frame included, so that the status bar stays on it.
    setGeometry(platform::widgets::clientWorkArea(this));
    ui->sPnlReportBill->setFocus();
}

// The sheet keeps its width; the two columns beside it give way on a narrow screen.
void TfrmStudyReport::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // kSheetRoom is 800 + 20 + 3 + 20 = 843. E.g. at 1600 wide: room 1584, left = qBound(230, 501,
    // 300) = 300, capture = qBound(240, 441, 360) = 360. At 1280 wide: room 1264, left = 230 and
    // capture = qBound(240, 191, 360) = 240.
    const int room = width() - 16;
    // The left column takes what the sheet and the capture panel leave, within bounds.
    const int left = qBound(230, room - kSheetRoom - 240, 300);
    ui->pnlLeft->setFixedWidth(left);
    ui->pnlCapHost->setFixedWidth(qBound(240, room - left - kSheetRoom, 360));
}

bool TfrmStudyReport::eventFilter(QObject *watched, QEvent *event)
{
    // The sheet is placed again on each size change of its backing panel.
    if (watched == ui->pnlBack && event->type() == QEvent::Resize)
        placeSheet();
    // A press or key on the series grid first waits for captures still being written to the shown
    // study, without stopping recording; the event then reaches the grid as usual.
    if (m_seriesGrid && (watched == m_seriesGrid || watched == m_seriesGrid->viewport()) &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
        finishCaptures(false);
    return QDialog::eventFilter(watched, event);
}

// The task list in its narrow column: every column as wide as its title and its texts need (the
// status as its longest word); what the column cannot show, the list scrolls to.
void TfrmStudyReport::fitTaskColumns()
{
    auto *pa = ui->DBGEhPA;
    QHeaderView *h = pa->horizontalHeader();
    const QFontMetrics fm(pa->font());
    // Each of the six columns gets the wider of its header hint and its widest sample text plus 12
    // pixels. A field the grid lacks is skipped.
    const int pad = 12;
    const struct {
        const char *field;
        int texts;
    } columns[] = {{"src", qMax(fm.horizontalAdvance(m_ctrl.Lang.Grdlst_wl_station),
                                fm.horizontalAdvance(m_ctrl.Lang.Grdlst_wl_worklist))},
                   {"num", fm.horizontalAdvance(QStringLiteral("000"))},
                   {"name", fm.horizontalAdvance(QStringLiteral("欧阳东方"))},
                   {"sex", fm.horizontalAdvance(QStringLiteral("未说明"))},
                   {"part", fm.horizontalAdvance(QStringLiteral("十二指肠"))},
                   {"status", qMax(fm.horizontalAdvance(m_ctrl.Lang.Grdlst_unprocess),
                                   fm.horizontalAdvance(m_ctrl.Lang.Grdlst_processed))}};
    for (const auto &col : columns)
        if (const int c = pa->columnOf(QLatin1String(col.field)); c >= 0)
            h->resizeSection(c, qMax(h->sectionSizeHint(c), col.texts + pad));
}

// The sheet left of the middle by 10 pixels, its shadow 3 pixels right of and below it; on a
// narrow screen it keeps a margin and the area scrolls.
void TfrmStudyReport::placeSheet()
{
    const QSize size = ui->sPnlReportBill->size();
    // The backing panel is at least the sheet plus its margins and shadow, so a narrower viewport
    // scrolls.
    ui->pnlBack->setMinimumSize(size + QSize(2 * kSheetTop + 3, 2 * kSheetTop + 3));
    // E.g. a viewport 1000 wide gives left = max(10, 500 - 410) = 90; one 700 wide gives max(10,
    // -60) = 10.
    const int left = qMax(kSheetTop, ui->scrReport->viewport()->width() / 2 - kSheetHalf);
    ui->sPnlReportBill->move(left, kSheetTop);
    ui->pnlShadow->setGeometry(QRect(QPoint(left + 3, kSheetTop + 3), size));
    // Lowered so that the shadow stays behind the sheet.
    ui->pnlShadow->lower();
}

// ---- What the plug-ins read

TfrmStudyReport::TState TfrmStudyReport::State() const
{
    // Composing wins over everything, so a study being written reports Composing even while its
    // rows are editing.
    if (m_composing)
        return TState::Composing;
    if (!studyShown())
        return TState::Empty;
    return anyEditing() ? TState::Editing : TState::Browsing;
}

QString TfrmStudyReport::PatientID() const { return currentId(m_sql.FDQryPatient); }

QString TfrmStudyReport::PatientName() const
{
    const Dataset &p = m_sql.FDQryPatient;
    return p.isActive() && p.currentRow() >= 0 ? p.asString(QStringLiteral("name")) : QString();
}

// The shown text of the sex lookup, whereas PSexCode returns the stored code.
QString TfrmStudyReport::PSex() const { return ui->DBLCbbEhSex->currentText(); }

QString TfrmStudyReport::PSexCode() const
{
    const Dataset &p = m_sql.FDQryPatient;
    return p.isActive() && p.currentRow() >= 0 ? p.asString(QStringLiteral("sex")) : QString();
}

bool TfrmStudyReport::StudyDeleted() const
{
    // Only a stored value of 1 counts as deleted.
    return studyShown() && m_sql.FDQryStudy.asInt(QStringLiteral("deleted")) == 1;
}

QWidget *TfrmStudyReport::CaptureHost() const { return ui->pnlCapHost; }

// An index outside the nine panels gives an empty text.
QString TfrmStudyReport::StatusText(int panel) const { return m_panels.value(panel) ? m_panels[panel]->text() : QString(); }

void TfrmStudyReport::setStatus(int panel, const QString &text)
{
    if (QLabel *l = m_panels.value(panel))
        l->setText(text);
}

bool TfrmStudyReport::studyShown() const
{
    const Dataset &s = m_sql.FDQryStudy;
    return s.isActive() && s.currentRow() >= 0;
}

// The media dataset counts too, although btnSaveClick's sheet leaves it out.
bool TfrmStudyReport::anyEditing() const
{
    for (const Dataset *ds : {static_cast<const Dataset *>(&m_sql.FDQryPatient),
                              static_cast<const Dataset *>(&m_sql.FDQryPStatus), static_cast<const Dataset *>(&m_sql.FDQryVisit),
                              static_cast<const Dataset *>(&m_sql.FDQryStudy), static_cast<const Dataset *>(&m_sql.FDQrySeries),
                              static_cast<const Dataset *>(&m_sql.FDQryMedia)})
        if (IsEditing(*ds))
            return true;
    return false;
}

int TfrmStudyReport::LoadTaskList()
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    // Without the hook the count is 0. The worklist line is shown only when its own hook gives a
    // non-empty text.
    const int count = plugins.loadAppointments ? plugins.loadAppointments(ui->sDateEdtAppt->date()) : 0;
    setStatus(1, QString::number(count));
    const QString worklist = plugins.worklistState ? plugins.worklistState() : QString();
    if (m_worklistState) {
        m_worklistState->setText(worklist);
        m_worklistState->setVisible(!worklist.isEmpty());
    }
    return count;
}

// Enables or disables the browsing tools together. Delete and Restore follow both the flag and the
// deleted state, so at most one of them is on.
void TfrmStudyReport::SetBrowseButtons(bool flag)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui->btnFirst, ui->btnPrior, ui->btnNext, ui->btnNew, ui->btnCopy,
                                                       ui->btnLast, ui->btnLocate, ui->btnPreview, ui->btnPrint,
                                                       ui->btnApptPerfrm, ui->btnAppoint, ui->sDBNavStudy})
        w->setEnabled(flag);
    const bool deleted = StudyDeleted();
    ui->btnDel->setEnabled(flag && !deleted);
    ui->btnReDel->setEnabled(flag && deleted);
    showReportState();
}

// ---- Navigation

bool TfrmStudyReport::showStudy(const QString &SID, const QString &PID)
{
    // An empty id loads nothing and returns false.
    if (SID.isEmpty())
        return false;
    QString SNum;
    // InitStudyReport loads the study and its patient's rows and fills SNum; the count it returns
    // goes to panel 3.
    const QString count = m_sql.InitStudyReport(SNum, SID, PID);
    m_composing = false;
    setStatus(3, count);
    setStatus(5, SNum);
    const bool deleted = StudyDeleted();
    showDeletedMark(deleted);
    ui->btnDel->setEnabled(!deleted);
    ui->btnReDel->setEnabled(deleted);
    // New visit stays off for a loaded study.
    ui->sBBtnNVisit->setEnabled(false);
    showReportState();
    return true;
}

void TfrmStudyReport::showDeletedMark(bool deleted) { ui->sPnlDEL->setVisible(deleted); }

void TfrmStudyReport::btnFirstClick()
{
    QString SID, PID;
    m_sql.FindFirstStudyRecord(SID, PID);
    // The study is looked up before leaveStudy asks, so when none is found nothing is asked.
    // Cancel in the question keeps the shown study.
    if (!SID.isEmpty() && leaveStudy())
        showStudy(SID, PID);
}

void TfrmStudyReport::btnPriorClick()
{
    QString SID, PID;
    m_sql.FindPriorStudyRecord(SID, PID);
    if (!SID.isEmpty() && leaveStudy())
        showStudy(SID, PID);
}

void TfrmStudyReport::btnNextClick()
{
    QString SID, PID;
    m_sql.FindNextStudyRecord(SID, PID);
    if (!SID.isEmpty() && leaveStudy())
        showStudy(SID, PID);
}

void TfrmStudyReport::btnLastClick()
{
    QString SID, PID;
    m_sql.FindLastStudyRecord(SID, PID);
    if (!SID.isEmpty() && leaveStudy())
        showStudy(SID, PID);
}

void TfrmStudyReport::btnLocateClick()
{
    // Locating needs an open study list and no study being written.
    if (!m_sql.FDQryStudy.isActive() || m_composing)
        return;
    const TLang &lang = m_ctrl.Lang;
    const QString number =
        m_ctrl.InputBox(lang.Win_locatestudy_cap, lang.Msg_input_studynum_below, lang.Btn_ok2, lang.Btn_cancel2,
                        QString(), true)
            .trimmed();
    if (number.isEmpty())
        return;
    OpenStudyNumber(number);
}

bool TfrmStudyReport::OpenStudyNumber(const QString &Number)
{
    QString SID, PID;
    m_sql.FindStudyRecord(Number, SID, PID);
    // A number that is not found asks nothing, and a refused leave loads nothing; the result is
    // true only when the study was shown.
    return !SID.isEmpty() && leaveStudy() && showStudy(SID, PID);
}

// ---- New, patient choice, appointments, copy

void TfrmStudyReport::abandonNewStudy()
{
    // Clears the booking and worklist links. For a study still being inserted, it also finishes
    // its captures, drops its capture files and deletes its temporary record.
    m_sql.PatientAppSelected = false;
    m_sql.WorklistEntryID.clear();
    if (m_sql.FDQryStudy.isActive() && m_sql.FDQryStudy.state() == Dataset::Insert) {
        finishCaptures();
        // A capture still being written after the wait leaves no file behind either.
        m_ctrl.DropCapFiles(currentId(m_sql.FDQryStudy));
        m_sql.DelTempRecord();
    }
}

// With stopRecording and a capture panel, the plug-in first ends recording. It then waits, under a
// wait cursor, for the shown study's pending captures, at most 5 seconds each, and logs any still
// pending.
void TfrmStudyReport::finishCaptures(bool stopRecording)
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (stopRecording && m_capturePanel && plugins.finishCaptures)
        plugins.finishCaptures(m_capturePanel);
    const QString study = currentId(m_sql.FDQryStudy);
    const int pending = m_ctrl.PendingCapFiles(study);
    if (pending == 0)
        return;
    // A few seconds for each capture still being written; their rows are stored as they finish.
    constexpr int kWaitPerCapture = 5000;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // E.g. 3 pending captures allow up to 15 seconds. Each wait lasts between 1 and 100 ms, so the
    // loop ends soon after the last capture finishes.
    QDeadlineTimer deadline(qint64(pending) * kWaitPerCapture);
    while (m_ctrl.PendingCapFiles(study) > 0 && !deadline.hasExpired())
        m_ctrl.WaitCapFiles(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    QApplication::restoreOverrideCursor();
    if (const int left = m_ctrl.PendingCapFiles(study))
        Log->Warn(QStringLiteral("Captures still being written when leaving the study: %1").arg(left));
}

// One list per sheet dataset, holding the current row's values; the list is empty for a closed
// dataset or when there is no current row. Media rows are not part of it.
QList<QVariantList> TfrmStudyReport::sheetValues() const
{
    QList<QVariantList> values;
    for (const Dataset *ds : {static_cast<const Dataset *>(&m_sql.FDQryPatient),
                              static_cast<const Dataset *>(&m_sql.FDQryPStatus), static_cast<const Dataset *>(&m_sql.FDQryVisit),
                              static_cast<const Dataset *>(&m_sql.FDQryStudy), static_cast<const Dataset *>(&m_sql.FDQrySeries)}) {
        QVariantList row;
        if (ds->isActive() && ds->currentRow() >= 0)
            for (int c = 0; c < ds->fieldCount(); ++c)
                row << ds->valueAt(ds->currentRow(), c);
        values << row;
    }
    return values;
}

// The values a composed study starts with; unsavedChanges compares against them.
void TfrmStudyReport::markComposed() { m_composedAt = sheetValues(); }

bool TfrmStudyReport::unsavedChanges(bool patientPicked) const
{
    // Outside composing, any dataset being edited counts as unsaved input.
    if (!m_composing)
        return anyEditing();
    // A study being written is worth a question once the user gave it something: a value, a
    // series, a picture.
    const QList<QVariantList> now = sheetValues();
    // With patientPicked, the patient entry (index 0) is left out, since the picked patient
    // replaces that row. E.g. typing a name and then picking a patient asks nothing.
    for (int i = patientPicked ? 1 : 0; i < now.size(); ++i)
        if (now.at(i) != m_composedAt.value(i))
            return true;
    const QString series = currentId(m_sql.FDQrySeries);
    // A series with at least one image row also counts, since captures store their rows without
    // changing any sheet value.
    return !series.isEmpty() &&
           m_sql.FDConn.scalar(QStringLiteral("select count(*) from media_infor where series_id=?"), {series}).toInt() > 0;
}

bool TfrmStudyReport::leaveStudy(bool patientPicked)
{
    // A box being typed in hands its text to its row first.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        ui->sPnlReportBill->setFocus();
    // Captures are finished first, so that their rows count in the check below.
    finishCaptures();
    if (!unsavedChanges(patientPicked))
        return true;
    // Three answers: Cancel keeps the study, Save tries to store it, and Discard drops it.
    switch (m_ctrl.Dialogs().askSave(this, m_ctrl.Lang.Win_msgbox_cap_warning, m_ctrl.Lang.Msg_edit_confirm_save)) {
    case platform::DialogService::SaveChoice::Cancel:
        return false;
    case platform::DialogService::SaveChoice::Save:
        btnSaveClick();
        // A refused or failed Save has said why; the study stays as typed.
        return !anyEditing() && !m_composing;
    case platform::DialogService::SaveChoice::Discard:
        break;
    }
    // Discard drops a new study together with its captures and cancels the edits of the other
    // rows.
    abandonNewStudy();
    m_sql.StudyReportCancel();
    return true;
}

// Two cases. With no patient loaded, the sheet is prepared by LoadStudyReport with an empty
// patient id. Otherwise new rows are appended for every dataset, the patient row included.
void TfrmStudyReport::btnNewClick()
{
    if (!leaveStudy())
        return;
    Dataset &patient = m_sql.FDQryPatient;
    if (!patient.isActive()) {
        abandonNewStudy();
        m_sql.LoadStudyReport(QString());
        m_composing = true;
        // Only the record buttons and Save are enabled here.
        for (QWidget *w : std::initializer_list<QWidget *>{ui->btnPI, ui->btnPS, ui->btnVI, ui->btnSave})
            w->setEnabled(true);
        setStatus(5, m_sql.FDQryStudy.asString(QStringLiteral("study_num")));
        ui->DBEdtEhName->setFocus();
        markComposed();
        return;
    }
    // A patient row still being edited must be finished first; the message says so and nothing is
    // started.
    if (patient.state() != Dataset::Browse) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_quit_edit_status);
        return;
    }
    Log->Info(QStringLiteral("New study record"));
    abandonNewStudy();
    m_sql.StudyReportCancel();
    // New patient, status, visit, study and series rows are appended in that order; the status and
    // visit lists are loaded before their appends.
    patient.append();
    m_sql.LoadPatientStatus();
    m_sql.FDQryPStatus.append();
    m_sql.LoadPatientVisit();
    m_sql.FDQryVisit.append();
    m_sql.FDQryStudy.append();
    m_sql.LoadSeries(QString());
    m_sql.FDQrySeries.append();
    m_composing = true;
    SetBrowseButtons(false);
    showDeletedMark(false);
    setStatus(5, m_sql.FDQryStudy.asString(QStringLiteral("study_num")));
    ui->DBEdtEhName->setFocus();
    // Taken after all the appends, so only what the user types afterwards counts as input.
    markComposed();
}

bool TfrmStudyReport::startForPatient(const QString &PID, bool takeTodaysVisit)
{
    // Unsaved patient input does not count here, since the picked patient replaces it.
    if (!leaveStudy(true))
        return false;
    abandonNewStudy();
    m_sql.StudyReportCancel();
    // takeTodaysVisit is passed on to LoadStudyReport.
    m_sql.LoadStudyReport(PID, takeTodaysVisit);
    m_composing = true;
    SetBrowseButtons(false);
    showDeletedMark(false);
    for (QWidget *w : std::initializer_list<QWidget *>{ui->btnPI, ui->btnPS, ui->btnVI, ui->btnSave})
        w->setEnabled(true);
    setStatus(5, m_sql.FDQryStudy.asString(QStringLiteral("study_num")));
    markComposed();
    return true;
}

void TfrmStudyReport::ChoosePatient()
{
    TfrmPatientQuery picker(m_ctrl, m_sql, this);
    // A cancelled picker, or one with no patient chosen, changes nothing.
    if (RunWindow(m_runWindow, picker) != QDialog::Accepted || picker.PID.isEmpty())
        return;
    if (startForPatient(picker.PID))
        ui->sBBtnNVisit->setEnabled(true);
}

void TfrmStudyReport::nameLeft()
{
    const Dataset &patient = m_sql.FDQryPatient;
    // Opening the picker takes focus from the name box, which emits editingFinished again;
    // m_checkingName stops that nested call. Only a new patient's name is checked.
    if (m_checkingName || !patient.isActive() || patient.state() != Dataset::Insert)
        return;
    const QString name = patient.asString(QStringLiteral("name")).trimmed();
    // An empty name asks nothing. The picker opens only when CheckPatientName returns true for the
    // name.
    if (name.isEmpty() || !m_sql.CheckPatientName(name))
        return;
    m_checkingName = true;
    TfrmPatientQuery picker(m_ctrl, m_sql, this);
    picker.PName = name;
    const bool chosen = RunWindow(m_runWindow, picker) == QDialog::Accepted && !picker.PID.isEmpty();
    if (chosen && startForPatient(picker.PID))
        ui->sBBtnNVisit->setEnabled(true);
    m_checkingName = false;
}

void TfrmStudyReport::PerformAppointment()
{
    Dataset &appt = m_sql.FDQryPatientAppt;
    if (!appt.isActive() || appt.rowCount() == 0 || appt.currentRow() < 0)
        return;
    // Worklist rows (src 1) are performed by their aid through the worklist hooks.
    if (appt.asInt(QStringLiteral("src")) == 1)
        return performWorklistEntry(appt.asString(QStringLiteral("aid")));
    // E.g. number 3 with a name and a part gives "3-name-part" in the confirmation.
    const QString what = appt.asString(QStringLiteral("num")) + QLatin1Char('-') + appt.asString(QStringLiteral("name")) +
                         QLatin1Char('-') + appt.asString(QStringLiteral("part"));
    if (!m_ctrl.Dialogs().confirm(this, m_ctrl.Lang.Win_msgbox_cap_info,
                                  QString(m_ctrl.Lang.Msg_process_app_confirm).replace(QStringLiteral("%s"), what)))
        return;
    const QString pid = appt.asString(QStringLiteral("pid"));
    const QString bid = appt.asString(QStringLiteral("bid"));
    const QString aid = appt.asString(QStringLiteral("aid"));
    // A patient registered at the desk today comes with the visit typed there.
    if (!startForPatient(pid, true))
        return;
    // Set after the old study is dropped, which clears it. The appointment is the one confirmed
    // here: clicks on the list and reloading it later change nothing of it.
    m_sql.PatientAppSelected = true;
    m_sql.PatientAppID = aid;
    m_apptPerformedText = what;
    // The booking's body part id goes into the new series' parts_id.
    if (m_sql.FDQrySeries.isActive() && m_sql.FDQrySeries.currentRow() >= 0)
        m_sql.FDQrySeries.setValue(QStringLiteral("parts_id"), bid);
    showPerformedAppt();
}

// A worklist entry is performed as a booking is: the patient the entry names (found by the
// hospital's patient ID, or a new one filled from the entry), a new study, the entry shown as
// performed; Save stores the entry's order with the study.
void TfrmStudyReport::performWorklistEntry(const QString &entryId)
{
    const Dataset &appt = m_sql.FDQryPatientAppt;
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    // Both hooks are needed; without them, performing a worklist row does nothing.
    if (!plugins.worklistPatient || !plugins.worklistFill)
        return;
    const QString what = appt.asString(QStringLiteral("sched_time")) + QLatin1Char('-') +
                         appt.asString(QStringLiteral("name")) + QLatin1Char('-') + appt.asString(QStringLiteral("part"));
    if (!m_ctrl.Dialogs().confirm(this, m_ctrl.Lang.Win_msgbox_cap_info,
                                  QString(m_ctrl.Lang.Msg_process_app_confirm).replace(QStringLiteral("%s"), what)))
        return;
    const std::optional<QString> pid = plugins.worklistPatient(*this, entryId);
    // No pid means the hook gave none, and nothing starts. An empty pid starts a new patient, whom
    // worklistFill fills from the entry.
    if (!pid || !startForPatient(*pid, true))
        return;
    plugins.worklistFill(*this, entryId, pid->isEmpty());
    // Set after the old study is dropped, which clears it.
    m_sql.WorklistEntryID = entryId;
    m_apptPerformedText = what;
    showPerformedAppt();
}

void TfrmStudyReport::showPerformedAppt()
{
    const Dataset &study = m_sql.FDQryStudy;
    // Shown only while the new study is still being inserted and a booking or worklist entry is
    // linked. stateChanged reruns this, so the label hides once the study leaves Insert.
    const bool performing = ((m_sql.PatientAppSelected && !m_sql.PatientAppID.isEmpty()) || !m_sql.WorklistEntryID.isEmpty()) &&
                            study.isActive() && study.state() == Dataset::Insert;
    if (performing)
        m_apptPerformed->setText(QString(m_ctrl.Lang.Lbl_apptperforming).replace(QStringLiteral("%s"), m_apptPerformedText));
    m_apptPerformed->setVisible(performing);
}

void TfrmStudyReport::btnCopyClick()
{
    // Copy needs a shown study that is not being written.
    if (!studyShown() || m_composing)
        return;
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (!plugins.copyStudy) {
        notAvailable(ui->btnCopy);
        return;
    }
    if (!leaveStudy())
        return;
    // A true result means new rows are being written, so the window switches to composing as New
    // does and records the starting values.
    if (plugins.copyStudy(*this)) {
        m_composing = true;
        SetBrowseButtons(false);
        showDeletedMark(false);
        setStatus(5, m_sql.FDQryStudy.asString(QStringLiteral("study_num")));
        markComposed();
    }
}

void TfrmStudyReport::sBBtnNVisitClick()
{
    // A new visit row is appended only when the visit list is open.
    if (m_sql.FDQryVisit.isActive())
        m_sql.FDQryVisit.append();
}

// ---- Save, delete, restore

void TfrmStudyReport::btnSaveClick()
{
    // One durable transaction for the whole sheet; what stands stored when a rule refuses a row
    // is committed all the same.
    const QList<Dataset *> sheet{&m_sql.FDQryPatient, &m_sql.FDQryPStatus, &m_sql.FDQryVisit, &m_sql.FDQryStudy,
                                 &m_sql.FDQrySeries};
    // A new patient like a stored one is most likely that one typed again.
    if (!ConfirmNewPatient(m_ctrl, m_sql, this, m_sql.FDQryPatient)) {
        // Declined: focus goes back to the name for a correction, and nothing is stored.
        ui->DBEdtEhName->setFocus();
        return;
    }
    const TSheetSnapshot before(sheet);
    // Kept because storeSheet clears the flag even when the commit later fails.
    const bool appointment = m_sql.PatientAppSelected;
    platform::data::Connection &conn = m_sql.FDConn;
    // An open transaction is joined, not nested. own then stays false, and this Save neither
    // commits nor rolls back.
    const bool own = !conn.inTransaction() && conn.beginTransaction();
    const bool stored = storeSheet();
    // On a failed commit: the rollback, then the flag and the typed rows are put back, the task
    // list is reloaded if a booking was linked, and finally the error is shown.
    if (own && !conn.commit()) {
        const QString error = conn.lastError();
        conn.rollback();
        Log->Error(QStringLiteral("Save study not committed: ") + error);
        // Nothing of this Save is stored: the rows go back to being written, as typed.
        m_sql.PatientAppSelected = appointment;
        before.Restore();
        // storeSheet reloaded the task list inside the transaction that was rolled back, so it is
        // read again.
        if (appointment)
            LoadTaskList();
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, error);
        return;
    }
    // A refused row has already shown its message through StoreRow.
    if (!stored)
        return;
    const QString number = m_sql.FDQryStudy.asString(QStringLiteral("study_num"));
    // The plain-text log names the patient by id only.
    Log->InfoFmt(QStringLiteral("Save study: study_num=%s patient=%s"), {number, PatientID()});
    if (m_composing) {
        // Loaded again as navigation loads it: the study list then knows where it stands.
        showStudy(currentId(m_sql.FDQryStudy), currentId(m_sql.FDQryPatient));
    }
    m_composing = false;
    setStatus(5, number);
    SetBrowseButtons(true);
    ui->sBBtnNVisit->setEnabled(false);
    // The hook gets the stored study's id after the window has left composing.
    if (StudyReportPlugins().studySaved)
        StudyReportPlugins().studySaved(*this, currentId(m_sql.FDQryStudy));
    showSendState();
}

void TfrmStudyReport::showSendState()
{
    if (m_send && StudyReportPlugins().sendState)
        m_send->setToolTip(studyShown() ? StudyReportPlugins().sendState(*this, currentId(m_sql.FDQryStudy)) : QString());
}

// Stores patient, status, visit and study in that order, each only while it is editing; the first
// refused row stops the rest. The series go through SaveSeriesID rather than StoreRow.
bool TfrmStudyReport::storeSheet()
{
    const bool fromWorklist = !m_sql.WorklistEntryID.isEmpty();
    for (Dataset *ds : {static_cast<Dataset *>(&m_sql.FDQryPatient), static_cast<Dataset *>(&m_sql.FDQryPStatus),
                        static_cast<Dataset *>(&m_sql.FDQryVisit), static_cast<Dataset *>(&m_sql.FDQryStudy)})
        if (IsEditing(*ds) && !StoreRow(m_ctrl, m_sql, this, *ds))
            return false;
    // After a booking or worklist entry is stored with the study, the task list is read again.
    if (m_sql.PatientAppSelected || fromWorklist) {
        LoadTaskList();
        m_sql.PatientAppSelected = false;
    }
    return m_sql.SaveSeriesID();
}

// Soft delete: the study row gets deleted = 1 and is stored. The mark and the plug-in hook follow
// only when both steps succeed.
void TfrmStudyReport::btnDelClick()
{
    if (!studyShown() || m_composing)
        return;
    const TLang &lang = m_ctrl.Lang;
    const QString number = m_sql.FDQryStudy.asString(QStringLiteral("study_num"));
    if (!m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_warning,
                                  QString(lang.Msg_study_del_confirm).replace(QStringLiteral("%s"), number)))
        return;
    Log->Info(QStringLiteral("Delete study (soft), study_num=") + number);
    if (m_sql.FDQryStudy.setValue(QStringLiteral("deleted"), 1) && StoreRow(m_ctrl, m_sql, this, m_sql.FDQryStudy)) {
        showDeletedMark(true);
        if (StudyReportPlugins().studyDeleted)
            StudyReportPlugins().studyDeleted(*this, currentId(m_sql.FDQryStudy));
    }
}

void TfrmStudyReport::btnReDelClick()
{
    if (!studyShown() || m_composing)
        return;
    const TLang &lang = m_ctrl.Lang;
    const QString number = m_sql.FDQryStudy.asString(QStringLiteral("study_num"));
    if (!m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_info,
                                  QString(lang.Msg_study_undel_confirm).replace(QStringLiteral("%s"), number)))
        return;
    // Restore sets deleted back to 0 and stores the row; the mark hides only on success.
    if (m_sql.FDQryStudy.setValue(QStringLiteral("deleted"), 0) && StoreRow(m_ctrl, m_sql, this, m_sql.FDQryStudy))
        showDeletedMark(false);
}

// ---- Record windows and plug-ins

bool TfrmStudyReport::authorized(const QString &funcName, const QString &caption)
{
    // An admin passes every check; other users need the function right named by funcName.
    if (m_ctrl.Admin || m_sql.GetFuncAuthorize(m_ctrl.UserID, funcName))
        return true;
    m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info,
                                 QString(m_ctrl.Lang.Msg_author_access_deny).replace(QStringLiteral("%s"), caption));
    return false;
}

void TfrmStudyReport::notAvailable(const QAbstractButton *button)
{
    m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info,
                                 QString(m_ctrl.Lang.Msg_func_not_available).replace(QStringLiteral("%s"), button->text()));
}

void TfrmStudyReport::btnPIClick()
{
    // sender() tells which of the two buttons for this function was pressed, so that a refusal
    // names it. With no button as sender, the tool bar button's text is used.
    auto *button = qobject_cast<QAbstractButton *>(sender());
    if (!authorized(QStringLiteral("btnPInfor"), button ? button->text() : ui->btnPI->text()))
        return;
    if (!m_sql.FDQryPatient.isActive() || m_sql.FDQryPatient.currentRow() < 0)
        return;
    TfrmPatientInfor w(m_ctrl, m_sql, m_lists, TfrmPatientInfor::RecordMode, this);
    RunWindow(m_runWindow, w);
}

void TfrmStudyReport::btnPSClick()
{
    // Health status and visits belong to the patient's registration: its right decides.
    auto *button = qobject_cast<QAbstractButton *>(sender());
    if (!authorized(QStringLiteral("btnPInfor"), button ? button->text() : ui->btnPS->text()))
        return;
    if (!m_sql.FDQryPatient.isActive() || m_sql.FDQryPatient.currentRow() < 0)
        return;
    // PSex passes the shown sex text; btnVIClick passes the code as well.
    TfrmPatientStatus w(m_ctrl, m_sql, m_lists, TfrmPatientStatus::RecordMode, PSex(), this);
    RunWindow(m_runWindow, w);
}

void TfrmStudyReport::btnVIClick()
{
    // Health status and visits belong to the patient's registration: its right decides.
    auto *button = qobject_cast<QAbstractButton *>(sender());
    if (!authorized(QStringLiteral("btnPInfor"), button ? button->text() : ui->btnVI->text()))
        return;
    if (!m_sql.FDQryPatient.isActive() || m_sql.FDQryPatient.currentRow() < 0)
        return;
    TfrmVisitInfor w(m_ctrl, m_sql, m_lists, TfrmVisitInfor::RecordMode, PSex(), PSexCode(), this);
    RunWindow(m_runWindow, w);
}

void TfrmStudyReport::btnAppointClick()
{
    if (!authorized(QStringLiteral("btnAppoint"), ui->btnAppoint->text()))
        return;
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    // Without the hook, the button says the function is not available.
    if (!plugins.appointmentCalendar)
        return notAvailable(ui->btnAppoint);
    plugins.appointmentCalendar(*this);
}

void TfrmStudyReport::btnApptPerfrmClick()
{
    if (!authorized(QStringLiteral("btnAppoint"), ui->btnApptPerfrm->text()))
        return;
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (!plugins.bookAppointment)
        return notAvailable(ui->btnApptPerfrm);
    plugins.bookAppointment(*this);
}

void TfrmStudyReport::btnPreviewClick()
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (!plugins.preview)
        return notAvailable(ui->btnPreview);
    if (studyShown())
        plugins.preview(*this, m_sql.FDQryStudy.asString(QStringLiteral("study_num")));
}

void TfrmStudyReport::btnPrintClick()
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (!plugins.print)
        return notAvailable(ui->btnPrint);
    if (studyShown())
        plugins.print(*this, m_sql.FDQryStudy.asString(QStringLiteral("study_num")));
}

void TfrmStudyReport::sBBtnPAQClick()
{
    // The worklist is asked again too; its answer reloads the list when it comes.
    if (StudyReportPlugins().worklistRefresh)
        StudyReportPlugins().worklistRefresh(*this);
    LoadTaskList();
}

void TfrmStudyReport::sBBtnEditDescClick()
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (!plugins.descriptionPicker)
        return notAvailable(ui->sBBtnEditDesc);
    if (studyShown())
        plugins.descriptionPicker(*this);
}

void TfrmStudyReport::sBBtnDiagClick()
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (!plugins.diagnosisPicker)
        return notAvailable(ui->sBBtnDiag);
    if (studyShown())
        plugins.diagnosisPicker(*this);
}

void TfrmStudyReport::sBBtnSaveClick()
{
    // A failed save of the font settings shows the ini file's path.
    if (!m_ctrl.SaveDiagFontReg())
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, m_ctrl.IniFilePath);
}

// ---- Sheet rules

void TfrmStudyReport::sexChanged(const QVariant &code)
{
    // E.g. while the patient is being edited, changing from the female code to another disables
    // both fields and nulls pregnancy and LM_date on the visit row.
    const bool female = code.toString() == kFemale;
    ui->DBLCbbEhPregnancy->setEnabled(female);
    ui->sDBDTedtLMDate->setEnabled(female);
    Dataset &visit = m_sql.FDQryVisit;
    // Nothing is cleared for the female code, when there is no current visit row, or when the
    // patient row is not being edited.
    if (female || !visit.isActive() || visit.currentRow() < 0 || !IsEditing(m_sql.FDQryPatient))
        return;
    if (!visit.isNull(QStringLiteral("pregnancy")) || !visit.isNull(QStringLiteral("LM_date"))) {
        visit.setNull(QStringLiteral("pregnancy"));
        visit.setNull(QStringLiteral("LM_date"));
    }
}

// ---- Closing

void TfrmStudyReport::done(int result)
{
    // Asked as every other way out of the study; a study being written and not kept goes with
    // its captures.
    if (!leaveStudy())
        return;
    // With no study being inserted, this only clears the two links.
    abandonNewStudy();
    m_sql.PatientAppSelected = false;
    m_sql.WorklistEntryID.clear();
    // Every shared dataset this window used is closed, the task list included, so none of its rows
    // stays loaded for other windows.
    for (Dataset *ds : {static_cast<Dataset *>(&m_sql.FDQryPatient), static_cast<Dataset *>(&m_sql.FDQryPStatus),
                        static_cast<Dataset *>(&m_sql.FDQryVisit), static_cast<Dataset *>(&m_sql.FDQryStudy),
                        static_cast<Dataset *>(&m_sql.FDQrySeries), static_cast<Dataset *>(&m_sql.FDQryMedia),
                        static_cast<Dataset *>(&m_sql.FDQryPatientAppt)})
        ds->close();
    QDialog::done(result);
}

// ---- Report sign-off

void TfrmStudyReport::buildSignButtons()
{
    const TLang &lang = m_ctrl.Lang;
    const QList<QPixmap> &icons = m_ctrl.ImageList32();
    constexpr int kIconSign = 26, kIconAddendum = 10, kIconVersions = 40;
    // Sign beside Print; the addendum and the signed versions hang under it.
    auto *sign = new QToolButton(ui->btnPrint->parentWidget());
    sign->setObjectName(QStringLiteral("btnSign"));
    sign->setText(lang.Btn_sign);
    sign->setIcon(QIcon(icons.value(kIconSign)));
    sign->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    sign->setAutoRaise(true);
    sign->setMinimumWidth(ui->btnPrint->minimumWidth());
    connect(sign, &QAbstractButton::clicked, this, &TfrmStudyReport::btnSignClick);
    auto *menu = new QMenu(sign);
    m_actAddendum = menu->addAction(QIcon(icons.value(kIconAddendum)), lang.Btn_addendum);
    m_actAddendum->setObjectName(QStringLiteral("actAddendum"));
    connect(m_actAddendum, &QAction::triggered, this, &TfrmStudyReport::btnAddendumClick);
    m_actSignVersions = menu->addAction(QIcon(icons.value(kIconVersions)), lang.Btn_signversions);
    m_actSignVersions->setObjectName(QStringLiteral("actSignVersions"));
    connect(m_actSignVersions, &QAction::triggered, this, &TfrmStudyReport::btnSignVersionsClick);
    sign->setMenu(menu);
    sign->setPopupMode(QToolButton::MenuButtonPopup);
    ui->layTools->insertWidget(ui->layTools->indexOf(ui->btnPrint) + 1, sign);
    m_btnSign = sign;
    // The signed mark: a stamp in the sheet's header, opposite the deleted mark.
    m_signedMark = new QLabel(ui->pnlHeadLeft);
    m_signedMark->setObjectName(QStringLiteral("sPnlSigned"));
    m_signedMark->setAlignment(Qt::AlignCenter);
    QFont stamp = m_signedMark->font();
    stamp.setBold(true);
    m_signedMark->setFont(stamp);
    m_signedMark->setStyleSheet(QStringLiteral("color: #0050b0; border: 2px solid #0050b0; padding: 2px 6px;"));
    auto *lay = new QVBoxLayout(ui->pnlHeadLeft);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_signedMark, 0, Qt::AlignCenter);
    m_signedMark->hide();
}

QString TfrmStudyReport::StudyID() const { return studyShown() ? currentId(m_sql.FDQryStudy) : QString(); }

void TfrmStudyReport::showReportState()
{
    if (!m_btnSign)
        return;
    // A study that is not stored yet counts as Draft, so it is never shown as signed.
    const bool shown = studyShown() && !m_composing && m_sql.FDQryStudy.state() != Dataset::Insert;
    const TReportState state = shown ? ReportState(m_sql, currentId(m_sql.FDQryStudy)) : TReportState::Draft;
    const bool isSigned = state != TReportState::Draft;
    // A signed or amended report keeps its description and diagnosis read-only, with their pickers
    // and the negative field disabled.
    ui->sDBMmoStudyDesc->setReadOnly(isSigned);
    ui->sDBMmoStudyDiag->setReadOnly(isSigned);
    for (QWidget *w : std::initializer_list<QWidget *>{ui->DBLCbbEhNegative, ui->sBBtnEditDesc, ui->sBBtnDiag})
        w->setEnabled(!isSigned);
    // Sign stays pressable on a signed report (its menu holds the addendum); pressed, it says so.
    const bool browsing = shown && ui->btnPrint->isEnabled();
    // Sign follows Print, which openWindow and SetBrowseButtons switch, so it is off while a study
    // is being written.
    m_btnSign->setEnabled(browsing);
    m_actAddendum->setEnabled(browsing && isSigned);
    // The versions need only a stored, signed study.
    m_actSignVersions->setEnabled(shown && isSigned);
    const TLang &lang = m_ctrl.Lang;
    m_signedMark->setText(state == TReportState::Amended ? lang.Lbl_amendedstamp : lang.Lbl_signedstamp);
    m_signedMark->setToolTip(isSigned ? SignedBy(m_sql, currentId(m_sql.FDQryStudy)) : QString());
    m_signedMark->setVisible(isSigned);
}

void TfrmStudyReport::btnSignClick()
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (!plugins.signReport)
        return notAvailable(m_btnSign);
    // The checks run in this order: the hook, a shown study, the right, stored input, and finally
    // a report not yet signed.
    if (!studyShown() || !authorized(QStringLiteral("btnSign"), m_btnSign->text()))
        return;
    // What is signed is the report as stored.
    if (m_composing || anyEditing()) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_sign_save_first);
        return;
    }
    // The state is read again through ReportState, not taken from the shown mark.
    if (ReportState(m_sql, StudyID()) != TReportState::Draft) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_sign_already);
        return;
    }
    if (plugins.signReport(*this))
        showReportState();
}

void TfrmStudyReport::btnAddendumClick()
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    if (!plugins.amendReport)
        return notAvailable(m_btnSign);
    if (!studyShown() || !authorized(QStringLiteral("btnSign"), m_actAddendum->text()))
        return;
    // An addendum needs a signed report.
    if (ReportState(m_sql, StudyID()) == TReportState::Draft) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_sign_not_yet);
        return;
    }
    if (plugins.amendReport(*this))
        showReportState();
}

void TfrmStudyReport::btnSignVersionsClick()
{
    const TStudyReportPlugins &plugins = StudyReportPlugins();
    // A missing hook is reported against the Sign button.
    if (!plugins.signedVersions)
        return notAvailable(m_btnSign);
    if (studyShown())
        plugins.signedVersions(*this);
}
