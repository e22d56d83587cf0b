/*
 * Runs a patient register or record window over the shared FDQryPatient dataset: an edit form
 * bound to its fields, and in register mode a list of patients created within a date range. From
 * the form a patient can be added, stored, retired or enabled again, merged with another
 * registration, and opened into appointment, status and visit windows. RecordMode hides the list
 * and the appointment, status and visit buttons, and leaves the dataset open on close;
 * RegisterMode closes it and adds a merge button. showRetired follows the dataset's row, state and
 * reset signals to keep the retire button, merge button and red retired label in step with the row
 * shown. Every sub-window runs through RunWindow with m_runWindow, and most first need a stored
 * patient that is not being edited.
 */
#include "patients/upatient_infor.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "appointments/upatient_appt_add.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatient_merge.h"
#include "patients/upatient_query.h"
#include "patients/upatient_status.h"
#include "patients/upatient_vinfor.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/enternavigator.h"
#include "platform/widgets/requiredmarking.h"
#include "platform/widgets/screenfit.h"
#include "ui_upatient_infor.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>

using platform::data::Dataset;
using platform::widgets::DBLookupCombo;
using platform::widgets::GridColumn;

namespace {
// Places in the shared 32-pixel icon list.
constexpr int kIconSave = 7, kIconCancel = 3, kIconAdd = 34, kIconApp = 35, kIconDisable = 36, kIconStatus = 37,
              kIconVisit = 38, kIconSearch = 50, kIconMerge = 44;
// The identity document type for which military rank and service branch apply.
const QString kMilitaryIdType = QStringLiteral("04");
// The longest identity document number.
constexpr int kIdNumberLength = 18;
} // namespace

TfrmPatientInfor::TfrmPatientInfor(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, int WindowsMode, QWidget *parent)
    : QDialog(parent), WindowsMode(WindowsMode), m_ctrl(ctrl), m_sql(sql), m_lists(lists),
      ui(std::make_unique<Ui::frmPatientInfor>())
{
    ui->setupUi(this);
    setCaptions();
    // Any mode other than RecordMode shows the list and runs the first query.
    const bool record = WindowsMode == RecordMode;
    for (QWidget *w : std::initializer_list<QWidget *>{ui->tsGrpBoxPatients, ui->btnAppoint, ui->btnStatus,
                                                       ui->btnVisit, ui->sepRecord})
        w->setVisible(!record);
    // Both filters feed placeForm: back-panel resizes and form layout requests recentre the form.
    ui->pnlBack->installEventFilter(this);
    ui->pnlForm->installEventFilter(this);
    StyleFormPanel(ui->pnlForm, ui->PnlHName, ui->tsLblFormName, ui->pnlShadow);

    // The required-control rows stored for "frmPatientInfor" are marked. Names that could not be
    // found are kept in m_unbound, and bindControls adds its own unbound names later.
    QList<platform::widgets::RequiredControl> rows;
    for (const TDMSQL::TRequireCtrl &r : sql.LoadRequireCtrlList(QStringLiteral("frmPatientInfor")))
        rows.append({r.name, r.control, r.ctrl_type, r.required});
    m_unbound = platform::widgets::MarkRequiredControls(this, rows, ctrl.Lang.Grd_notnull);

    // The lookup lists must be loaded before bindControls attaches the combos to them.
    lists.LoadPatientCbb();
    bindControls();
    FollowCreatorModifier(lists, sql.FDQryPatient, ui->AdvDBCbbCreator, ui->AdvDBCbbModify);
    // By field: the grid knows its columns' places only once the list is open.
    const TPickItems sexes = lists.PKListSex();
    // keys.value(i) gives an empty key if keys is shorter than texts.
    for (int i = 0; i < sexes.texts.size(); ++i)
        ui->DBGEhPatient->appendPickItem(QStringLiteral("sex"), sexes.texts.at(i), sexes.keys.value(i));

    if (!record) {
        const QDate today = QDate::currentDate();
        // The range runs from day 1 to the month's last day, for example day 30 in a 30-day month.
        // The query runs before the military boxes are set, so they follow the row it shows.
        ui->sDateEdtBegin->setDate(QDate(today.year(), today.month(), 1));
        ui->sDateEdtEnd->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
        sBBtnQueryClick();
    }
    // The military boxes follow the document type of the row shown.
    idTypeChanged(ui->DBLCbbEhIDType->keyValue());
    showRetired();

    // Enter moves between controls except in the two date boxes.
    auto *enter = platform::widgets::EnterNavigator::install(this);
    enter->exclude(ui->sDateEdtBegin);
    enter->exclude(ui->sDateEdtEnd);
    // The whole form in sight beside the list (without the list in a record window), as far as
    // the screen allows; its width is known once the labels have text.
    const QMargins margins = layout()->contentsMargins();
    // The 12 matches the room placeForm gives the form; the scroll-bar extent, the margins and 8
    // more pixels keep it from scrolling sideways. Register mode adds the list's widest size and
    // the spacing beside it.
    int wanted = ui->pnlForm->sizeHint().width() + 12 + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                 margins.left() + margins.right() + 8;
    if (!record)
        wanted += ui->tsGrpBoxPatients->maximumWidth() + ui->layBody->spacing();
    platform::widgets::fitToScreen(this, QSize(wanted, height()));
    ui->DBAdvEdtName->setFocus();
}

// A register closes its list; a record window leaves the study report's patient open.
TfrmPatientInfor::~TfrmPatientInfor()
{
    // Only RegisterMode closes the dataset, so the window that opened a record keeps its patient.
    if (WindowsMode == RegisterMode)
        m_sql.FDQryPatient.close();
}

void TfrmPatientInfor::setCaptions()
{
    const TLang &lang = m_ctrl.Lang;
    // Only the record window is titled with the form's name.
    if (WindowsMode == RecordMode)
        setWindowTitle(lang.Lbl_patientinforfrm);
    const QList<QPixmap> &icons = m_ctrl.ImageList32();
    // Each button's caption is bound to its text in Lang. icons.value yields an empty pixmap for
    // an index past the list's end.
    const struct {
        QAbstractButton *button;
        const QString &text;
        int icon;
    } buttons[] = {{ui->btnNew, lang.Btn_new, kIconAdd},          {ui->btnSave, lang.Btn_save, kIconSave},
                   {ui->btnStop, lang.Btn_disable, kIconDisable},  {ui->btnAppoint, lang.Btn_appoint, kIconApp},
                   {ui->btnStatus, lang.Btn_status, kIconStatus},  {ui->btnVisit, lang.Btn_visit, kIconVisit},
                   {ui->btnClose, lang.Btn_close, kIconCancel},    {ui->sBBtnQuery, lang.Btn_query2, kIconSearch}};
    for (const auto &b : buttons) {
        b.button->setText(b.text);
        b.button->setIcon(QIcon(icons.value(b.icon)));
    }
    ui->tsGrpBoxPatients->setTitle(lang.Grpbox_patientquery);
    ui->tsLblRegDate->setText(lang.Lbl_regdate);
    ui->tsLblBegin->setText(lang.Lbl_begindate);
    ui->tsLblEnd->setText(lang.Lbl_enddate);
    SetHospitalHeader(m_ctrl, ui->PnlHName, ui->tsLblHEName);
    ui->tsLblFormName->setText(lang.Lbl_patientinforfrm);
    ui->tsLblCreator->setText(lang.Lbl_creator);
    ui->tsLblCreateDate->setText(lang.Lbl_createdate);
    ui->tsLblModify->setText(lang.Lbl_modify);
    ui->tsLblModifyDate->setText(lang.Lbl_modifydate);
    ui->DBAdvEdtIDNum->setPlaceholderText(m_ctrl.Lang.Lbl_identph);
    ui->DBAdvEdtInsID->setPlaceholderText(m_ctrl.Lang.Lbl_insurph);
    ui->DBAdvEdtPhone->setPlaceholderText(m_ctrl.Lang.Lbl_phoneph);

    connect(ui->btnNew, &QAbstractButton::clicked, this, &TfrmPatientInfor::btnNewClick);
    connect(ui->btnSave, &QAbstractButton::clicked, this, &TfrmPatientInfor::btnSaveClick);
    connect(ui->btnStop, &QAbstractButton::clicked, this, &TfrmPatientInfor::btnStopClick);
    connect(ui->btnAppoint, &QAbstractButton::clicked, this, &TfrmPatientInfor::btnAppointClick);
    connect(ui->btnStatus, &QAbstractButton::clicked, this, &TfrmPatientInfor::btnStatusClick);
    connect(ui->btnVisit, &QAbstractButton::clicked, this, &TfrmPatientInfor::btnVisitClick);
    // Close accepts the dialog rather than rejecting it.
    connect(ui->btnClose, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(ui->sBBtnQuery, &QAbstractButton::clicked, this, &TfrmPatientInfor::sBBtnQueryClick);
    // Merging works on the register's list of patients, not on a record the study window opened.
    if (WindowsMode == RegisterMode) {
        // Built only in RegisterMode and placed right after btnStop with that button's size and
        // style. showRetired tests m_merge before touching it.
        auto *merge = new QToolButton(ui->pnlTools);
        merge->setObjectName(QStringLiteral("btnMerge"));
        merge->setText(lang.Btn_merge);
        merge->setIcon(QIcon(icons.value(kIconMerge)));
        merge->setIconSize(ui->btnStop->iconSize());
        merge->setToolButtonStyle(ui->btnStop->toolButtonStyle());
        merge->setAutoRaise(true);
        merge->setMinimumWidth(ui->btnStop->minimumWidth());
        ui->layTools->insertWidget(ui->layTools->indexOf(ui->btnStop) + 1, merge);
        m_merge = merge;
        connect(merge, &QAbstractButton::clicked, this, &TfrmPatientInfor::btnMergeClick);
    }
    // Placed just before btnClose; showRetired decides when it is visible.
    m_retired = new QLabel(lang.Lbl_retired, ui->pnlTools);
    m_retired->setObjectName(QStringLiteral("sLblRetired"));
    m_retired->setStyleSheet(QStringLiteral("color: #d00000; border: 2px solid #d00000; padding: 2px 8px; font-weight: bold;"));
    ui->layTools->insertWidget(ui->layTools->indexOf(ui->btnClose), m_retired);
}

void TfrmPatientInfor::bindControls()
{
    Dataset *ds = &m_sql.FDQryPatient;
    // Names bindFields could not bind are added to those MarkRequiredControls left.
    m_unbound += platform::widgets::bindFields(this, ds,
                                               {{"DBAdvEdtName", "name"},
                                                {"sDBDTedtBirth", "birth"},
                                                {"DBAdvEdtIDNum", "id_number"},
                                                {"DBAdvEdtInsID", "insurance_id"},
                                                {"DBAdvEdtPhone", "phone_numer"},
                                                {"DBAdvEdtAddress", "st_address"},
                                                {"sDBMmoComments", "comments"},
                                                {"sDBTxtCreate", "create_date"},
                                                {"sDBTxtModify", "modify_date"},
                                                {"DBLCbbEhSex", "sex"},
                                                {"DBLCbbEhIDType", "id_type_id"},
                                                {"DBLCbbEhInsType", "ins_type"},
                                                {"DBLCbbEhMilitary", "military_rank"},
                                                {"DBLCbbEhBranch", "branch_service"},
                                                {"DBLCbbEhContry", "contry_id"},
                                                {"DBLCbbEhDiv1", "admin_div_1"},
                                                {"DBLCbbEhDiv2", "admin_div_2"},
                                                {"DBLCbbEhDiv3", "admin_div_3"},
                                                {"DBLCbbEhOcc", "occ_id"},
                                                {"DBLCbbEhNation", "nation"},
                                                {"DBLCbbEhRelig", "religious_id"},
                                                {"DBLCbbEhSpecial", "special_group"}});
    using platform::widgets::CharFilter;
    // The ID number accepts digits and X, up to kIdNumberLength characters.
    ui->DBAdvEdtIDNum->setCharFilter(CharFilter::DigitsAndX);
    ui->DBAdvEdtIDNum->setMaxLength(kIdNumberLength);
    ui->DBAdvEdtInsID->setCharFilter(CharFilter::DigitsAndLetters);
    // A telephone number is a text ("010-6512 3456", "+86 138…"): kept whole, as typed and as stored.

    TDMList &l = m_lists;
    const struct {
        DBLookupCombo *box;
        Dataset &list;
    } dics[] = {{ui->DBLCbbEhSex, l.FDQrySex},         {ui->DBLCbbEhIDType, l.FDQryIDType},
                {ui->DBLCbbEhInsType, l.FDQryInsType}, {ui->DBLCbbEhMilitary, l.FDQryMilitary},
                {ui->DBLCbbEhBranch, l.FDQryBranch},   {ui->DBLCbbEhContry, l.FDQryContry},
                {ui->DBLCbbEhOcc, l.FDQryOcc},         {ui->DBLCbbEhNation, l.FDQryNation},
                {ui->DBLCbbEhRelig, l.FDQryRelig},     {ui->DBLCbbEhSpecial, l.FDQrySpecial}};
    // The dictionary combos use the default key. The three division combos are keyed by "id",
    // which their parent-to-child loads pass on.
    for (const auto &d : dics)
        SetDicLookup(d.box, d.list);
    SetDicLookup(ui->DBLCbbEhDiv1, l.FDQryDiv1, QStringLiteral("id"));
    SetDicLookup(ui->DBLCbbEhDiv2, l.FDQryDiv2, QStringLiteral("id"));
    SetDicLookup(ui->DBLCbbEhDiv3, l.FDQryDiv3, QStringLiteral("id"));
    // Lower levels list the children of the level chosen above; what they hold stays.
    connect(ui->DBLCbbEhDiv1, &DBLookupCombo::keyValueChanged, this, [this](const QVariant &id) {
        if (!id.toString().isEmpty())
            m_lists.LoadAdminDiv2(id.toString());
    });
    connect(ui->DBLCbbEhDiv2, &DBLookupCombo::keyValueChanged, this, [this](const QVariant &id) {
        if (!id.toString().isEmpty())
            m_lists.LoadAdminDiv3(id.toString());
    });
    connect(ui->DBLCbbEhIDType, &DBLookupCombo::keyValueChanged, this, &TfrmPatientInfor::idTypeChanged);
    // A row the opener loaded was bound before the links above: its lower levels are listed now.
    if (ds->isActive() && ds->currentRow() >= 0) {
        const QString div1 = ds->asString(QStringLiteral("admin_div_1")), div2 = ds->asString(QStringLiteral("admin_div_2"));
        if (!div1.isEmpty())
            m_lists.LoadAdminDiv2(div1);
        if (!div2.isEmpty())
            m_lists.LoadAdminDiv3(div2);
    }

    auto *grid = ui->DBGEhPatient;
    grid->setDataset(ds);
    const TLang &lang = m_ctrl.Lang;
    // Only four columns are shown; retired shows as a status text.
    grid->setColumns({GridColumn(QStringLiteral("name"), lang.Grd_name, 90),
                      GridColumn(QStringLiteral("sex"), lang.Grd_sex, 50, Qt::AlignCenter),
                      GridColumn(QStringLiteral("phone_numer"), lang.Grd_phonenum, 110),
                      GridColumn(QStringLiteral("retired"), lang.Grd_status, 60, Qt::AlignCenter)});
    // Retired 0 shows an empty cell and 1 shows the retired label.
    grid->appendPickItem(QStringLiteral("retired"), QString(), 0);
    grid->appendPickItem(QStringLiteral("retired"), lang.Lbl_retired, 1);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Row moves, row edits, state changes and full resets all refresh the retire controls.
    for (auto signal : {&Dataset::currentRowChanged, &Dataset::rowChanged})
        connect(ds, signal, this, &TfrmPatientInfor::showRetired);
    connect(ds, &Dataset::stateChanged, this, &TfrmPatientInfor::showRetired);
    connect(ds, &Dataset::rowsReset, this, &TfrmPatientInfor::showRetired);
}

void TfrmPatientInfor::idTypeChanged(const QVariant &code)
{
    // The boxes are enabled only for document type "04". Choosing it while editing overwrites rank
    // and branch with any configured defaults.
    const bool military = code.toString() == kMilitaryIdType;
    ui->DBLCbbEhMilitary->setEnabled(military);
    ui->DBLCbbEhBranch->setEnabled(military);
    if (military && IsEditing(m_sql.FDQryPatient))
        m_sql.LoadMiliDefault();
}

bool TfrmPatientInfor::eventFilter(QObject *watched, QEvent *event)
{
    // The form's size changes with its captions and fonts, the room around it with the window.
    if ((watched == ui->pnlBack && event->type() == QEvent::Resize) ||
        (watched == ui->pnlForm && event->type() == QEvent::LayoutRequest))
        placeForm();
    return QDialog::eventFilter(watched, event);
}

// The form in the middle of its scroll area, its shadow 3 pixels right of and below it.
void TfrmPatientInfor::placeForm()
{
    // The back panel's minimum is the form size plus 12 in each direction, so its scroll area
    // scrolls once the window is smaller.
    const QSize size = ui->pnlForm->sizeHint().expandedTo(ui->pnlForm->minimumSizeHint());
    ui->pnlBack->setMinimumSize(size + QSize(12, 12));
    const QSize area = ui->pnlBack->size();
    // The form is centred but kept at least 4 pixels from the top-left edge. For example, an
    // 800-wide area with a 600-wide form puts x at 100.
    const QPoint at(qMax(4, (area.width() - size.width()) / 2), qMax(4, (area.height() - size.height()) / 2));
    ui->pnlForm->setGeometry(QRect(at, size));
    ui->pnlShadow->setGeometry(QRect(at + QPoint(3, 3), size));
    // Lowered so the shadow stays behind the form it copies.
    ui->pnlShadow->lower();
}

void TfrmPatientInfor::btnNewClick()
{
    Dataset &ds = m_sql.FDQryPatient;
    // Nothing is appended while the list is closed or a row is already being edited.
    if (!ds.isActive() || IsEditing(ds))
        return;
    ds.append();
    ui->DBAdvEdtName->setFocus();
}

void TfrmPatientInfor::btnSaveClick()
{
    Dataset &ds = m_sql.FDQryPatient;
    if (!IsEditing(ds))
        return;
    // A future birth date is refused with focus on the birth field before any duplicate check
    // runs.
    const QDate birth = ds.asDate(QStringLiteral("birth"));
    if (birth.isValid() && birth > QDate::currentDate()) {
        m_ctrl.Dialogs().warning(this, m_ctrl.Lang.Win_msgbox_cap_info,
                                 QString(m_ctrl.Lang.Msg_patient_birth_future)
                                     .replace(QStringLiteral("%s"), birth.toString(QStringLiteral("yyyy-MM-dd"))));
        ui->sDBDTedtBirth->setFocus();
        return;
    }
    // A refusal from ConfirmNewPatient puts focus back on the name.
    if (!ConfirmNewPatient(m_ctrl, m_sql, this, ds)) {
        ui->DBAdvEdtName->setFocus();
        return;
    }
    // Logged only when the store succeeds; a failed store leaves the row in edit.
    if (StoreRow(m_ctrl, m_sql, this, ds))
        Log->Info(QStringLiteral("Save patient: ID=") + ds.asString(QStringLiteral("id")));
}

bool TfrmPatientInfor::patientReady()
{
    const Dataset &ds = m_sql.FDQryPatient;
    // A patient is ready only with an open list, a current row and a non-empty id, and only when
    // not being edited.
    if (!ds.isActive() || ds.currentRow() < 0 || ds.asString(QStringLiteral("id")).isEmpty())
        return false;
    // Visits and status rows of a patient never stored would point at nothing.
    if (IsEditing(ds)) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_quit_edit_status);
        return false;
    }
    return true;
}

QString TfrmPatientInfor::displayedSex() const { return ui->DBLCbbEhSex->currentText(); }

void TfrmPatientInfor::btnAppointClick()
{
    if (!patientReady())
        return;
    // A retired patient gets no new appointment.
    if (m_sql.FDQryPatient.asInt(QStringLiteral("retired")) != 0) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_patient_retired);
        return;
    }
    TfrmPatientApptAdd w(m_ctrl, m_sql, m_lists, this);
    w.PID = m_sql.FDQryPatient.asString(QStringLiteral("id"));
    w.PName = ui->DBAdvEdtName->text();
    // The combo's shown sex text; the visit window also gets the stored sex code.
    w.PSex = displayedSex();
    RunWindow(m_runWindow, w);
}

void TfrmPatientInfor::btnStatusClick()
{
    if (!patientReady())
        return;
    TfrmPatientStatus w(m_ctrl, m_sql, m_lists, TfrmPatientStatus::NormalMode, displayedSex(), this);
    RunWindow(m_runWindow, w);
}

void TfrmPatientInfor::btnVisitClick()
{
    if (!patientReady())
        return;
    TfrmVisitInfor w(m_ctrl, m_sql, m_lists, TfrmVisitInfor::NormalMode, displayedSex(),
                     m_sql.FDQryPatient.asString(QStringLiteral("sex")), this);
    RunWindow(m_runWindow, w);
}

void TfrmPatientInfor::showRetired()
{
    const Dataset &ds = m_sql.FDQryPatient;
    const bool shown = ds.isActive() && ds.currentRow() >= 0;
    const bool retired = shown && ds.asInt(QStringLiteral("retired")) != 0;
    const TLang &lang = m_ctrl.Lang;
    ui->btnStop->setText(retired ? lang.Btn_enable : lang.Btn_disable);
    // Disabled for a new row not yet stored, which has nothing to retire.
    ui->btnStop->setEnabled(shown && ds.state() != Dataset::Insert);
    m_retired->setVisible(retired);
    if (m_merge)
        m_merge->setEnabled(shown && !retired && ds.state() != Dataset::Insert);
}

void TfrmPatientInfor::btnStopClick()
{
    if (!patientReady())
        return;
    Dataset &ds = m_sql.FDQryPatient;
    const TLang &lang = m_ctrl.Lang;
    const QString id = ds.asString(QStringLiteral("id"));
    // The button toggles: a patient not retired is retired, otherwise enabled. Only retiring asks
    // for confirmation.
    const bool retire = ds.asInt(QStringLiteral("retired")) == 0;
    if (retire) {
        if (!m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_warning,
                                      QString(lang.Msg_patient_retire_confirm)
                                          .replace(QStringLiteral("%s"), ds.asString(QStringLiteral("name")))))
            return;
    } else if (const QString kept = ds.asString(QStringLiteral("merged_to")); !kept.isEmpty()) {
        // Its records went to the patient it was merged into; enabling it would bring back a husk.
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info,
                                     QString(lang.Msg_patient_merged_into)
                                         .replace(QStringLiteral("%s"), m_sql.PatientBrief(kept).Name));
        return;
    }
    // The flag is written through the same store path as a form save, so the required-field and
    // modifier checks apply.
    ds.edit();
    ds.setValue(QStringLiteral("retired"), retire ? 1 : 0);
    if (!StoreRow(m_ctrl, m_sql, this, ds)) {
        // A refused store drops the edit and puts the button and label back to the stored flag.
        ds.cancel();
        showRetired();
        return;
    }
    Log->Info((retire ? QStringLiteral("Retire patient: ID=") : QStringLiteral("Enable patient: ID=")) + id);
    showRetired();
}

void TfrmPatientInfor::btnMergeClick()
{
    if (!patientReady())
        return;
    Dataset &ds = m_sql.FDQryPatient;
    const TLang &lang = m_ctrl.Lang;
    const QString id = ds.asString(QStringLiteral("id"));
    // A retired patient cannot start a merge.
    if (ds.asInt(QStringLiteral("retired")) != 0) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info, lang.Msg_merge_retired);
        return;
    }
    // A second registration most often carries the same name: it is listed at once.
    TfrmPatientQuery picker(m_ctrl, m_sql, this);
    // The picker starts with this patient's name, so registrations with the same name are listed
    // at once.
    picker.PName = ds.asString(QStringLiteral("name"));
    if (RunWindow(m_runWindow, picker) != QDialog::Accepted || picker.PID.isEmpty())
        return;
    // The same patient, compared without case as MergePatients does, is refused before the merge
    // window opens.
    if (picker.PID.compare(id, Qt::CaseInsensitive) == 0) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info, lang.Msg_merge_same);
        return;
    }
    TfrmPatientMerge merge(m_ctrl, m_sql, id, picker.PID, this);
    if (RunWindow(m_runWindow, merge) != QDialog::Accepted)
        return;
    // Both rows changed: the list is read again, on the patient that stayed.
    sBBtnQueryClick();
    // The reloaded list is positioned on the kept patient, matched without case.
    ds.locate(QStringLiteral("id"), merge.KeptID(), Dataset::CaseInsensitive);
    showRetired();
}

void TfrmPatientInfor::sBBtnQueryClick()
{
    // The dates are passed as yyyy-MM-dd. LoadPatientInfo normalizes them and stretches the end to
    // the last second of its day.
    const QString format = QStringLiteral("yyyy-MM-dd");
    m_sql.LoadPatientInfo(ui->sDateEdtBegin->date().toString(format), ui->sDateEdtEnd->date().toString(format));
}
