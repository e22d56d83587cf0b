/*
 * Edits a patient's health-status rows in FDQryPStatus. The constructor marks required labels,
 * binds the boxes to the dataset's fields, and shows the rows by creation date in the grid. In
 * register mode it also loads the rows. btnNewClick appends a row and starts editing. btnSaveClick
 * stops editing and stores the row, remembering a refused store so that the next change in a box
 * re-enables Save. The smoking year box is enabled only while a row is being edited and the
 * smoking box is checked.
 */
#include "patients/upatient_status.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatientsheet.h"
#include "patients/upatientui.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/requiredmarking.h"
#include "ui_upatient_status.h"

#include <QHeaderView>

using platform::data::Dataset;
using platform::widgets::GridColumn;

TfrmPatientStatus::TfrmPatientStatus(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, int WindowsMode,
                                     const QString &PSex, QWidget *parent)
    : QDialog(parent), WindowsMode(WindowsMode), PSex(PSex), m_ctrl(ctrl), m_sql(sql),
      ui(std::make_unique<Ui::frmPatientStatus>())
{
    ui->setupUi(this);
    const bool record = WindowsMode == RecordMode;
    SetupSheetWindow(this, *ui, ctrl, ctrl.Lang.Lbl_patientstatusfrm, record);
    const TLang &lang = ctrl.Lang;
    connect(ui->btnNew, &QAbstractButton::clicked, this, &TfrmPatientStatus::btnNewClick);
    connect(ui->btnSave, &QAbstractButton::clicked, this, &TfrmPatientStatus::btnSaveClick);
    connect(ui->sDBChkSmoking, &QAbstractButton::clicked, this, &TfrmPatientStatus::sDBChkSmokingClick);

    // Labels only: this window's boxes carry no placeholder.
    QList<platform::widgets::RequiredControl> rows;
    // Only entries whose control type is "lbl", in any letter case, are used to mark required
    // fields.
    for (const TDMSQL::TRequireCtrl &r : sql.LoadRequireCtrlList(QStringLiteral("frmPatientStatus")))
        if (r.ctrl_type.compare(QLatin1String("lbl"), Qt::CaseInsensitive) == 0)
            rows.append({r.name, r.control, r.ctrl_type, r.required});
    // Controls that could not be marked start the unbound list, and the bindings below add to it.
    m_unbound = platform::widgets::MarkRequiredControls(this, rows, QString());

    Dataset *ds = &sql.FDQryPStatus;
    m_unbound += platform::widgets::bindFields(this, ds,
                                               {{"sDBMmoAllergs", "allergies"},
                                                {"sDBMmoGenetic", "genetic_disease"},
                                                {"sDBMmoHistory", "disease_history"},
                                                {"sDBMmoDisability", "disability"},
                                                {"sDBChkSmoking", "smoking"},
                                                {"DBAdvSEdtSmkBeginYear", "begin_smoke"},
                                                {"sDBTxtCreateDT", "create_date"},
                                                {"sDBTxtModifyDT", "modify_date"}});
    // The smoking box stores "1" when checked and "0" when not.
    ui->sDBChkSmoking->setValues(QStringLiteral("1"), QStringLiteral("0"));
    // The start year is limited to 1900 through 2999, and the box stays disabled until editing
    // begins with smoking checked.
    ui->DBAdvSEdtSmkBeginYear->setRange(1900, 2999);
    ui->DBAdvSEdtSmkBeginYear->setEnabled(false);
    FollowCreatorModifier(lists, *ds, ui->AdvDBCbbCreator, ui->AdvDBCbbModifier);
    SetPatientLines(ctrl, sql, PSex, ui->tsLblPName, ui->tsLblPSex, ui->tsLblPBirth);

    auto *grid = ui->sDBGrdStatus;
    grid->setDataset(ds);
    grid->setColumns({GridColumn(QStringLiteral("create_date"), lang.Grd_creatdate, 160)});
    grid->horizontalHeader()->setStretchLastSection(true);
    // A change in a box after a refused store puts the window back into editing: Save tries again.
    connect(ds, &Dataset::fieldChanged, this, [this] {
        if (m_refused && IsEditing(m_sql.FDQryPStatus))
            setEditing(true);
    });

    // In record mode the rows are not loaded here.
    if (!record)
        sql.LoadPatientStatus();
}

TfrmPatientStatus::~TfrmPatientStatus() = default;

void TfrmPatientStatus::setEditing(bool on)
{
    m_editing = on;
    // Any change of editing state clears the refusal. btnSaveClick therefore sets m_refused only
    // after calling this.
    m_refused = false;
    ui->btnNew->setEnabled(!on);
    ui->btnSave->setEnabled(on);
    ui->DBAdvSEdtSmkBeginYear->setEnabled(on && ui->sDBChkSmoking->isChecked());
}

void TfrmPatientStatus::btnNewClick()
{
    Dataset &ds = m_sql.FDQryPStatus;
    // New does nothing when the rows are not open or a row is already being edited, so a pending
    // row is never replaced.
    if (!ds.isActive() || IsEditing(ds))
        return;
    // Editing follows the new row: its smoking box, not the last row's, decides the year box.
    if (ds.append())
        setEditing(true);
}

void TfrmPatientStatus::btnSaveClick()
{
    Dataset &ds = m_sql.FDQryPStatus;
    if (!IsEditing(ds))
        return;
    // Editing is switched off before StoreRow. The refusal flag is set afterwards, because this
    // call clears it.
    setEditing(false);
    if (StoreRow(m_ctrl, m_sql, this, ds))
        Log->Info(QStringLiteral("Save patient status, patient_id=") + ds.asString(QStringLiteral("patient_id")));
    else
        m_refused = true;
}

void TfrmPatientStatus::sDBChkSmokingClick()
{
    // All three conditions are needed: checked alone must not enable the year box while the window
    // only shows a stored row.
    ui->DBAdvSEdtSmkBeginYear->setEnabled(ui->sDBChkSmoking->isChecked() && m_editing &&
                                          IsEditing(m_sql.FDQryPStatus));
}

// A box being typed in hands its text to the row before the window goes.
void TfrmPatientStatus::done(int result)
{
    // Moving focus to the grid takes it from the box being typed in, so that box's text reaches
    // the row before the dialog closes.
    ui->sDBGrdStatus->setFocus();
    QDialog::done(result);
}
