/*
 * Builds the visit window over sql.FDQryVisit: the shared frame, required marks from a stored
 * list, edit boxes bound to the visit fields, lookup boxes over the pick lists, and a grid that
 * lists the visits by creation date. New appends a row only while a patient row with an id is
 * current, and Save stores through StoreRow only while that row is being inserted or edited. In
 * normal mode the constructor loads the visits itself; in record mode it shows whatever rows the
 * dataset already holds. The names returned by MarkRequiredControls and bindFields are gathered in
 * m_unbound, which UnboundControls hands out.
 */
#include "patients/upatient_vinfor.h"

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatientsheet.h"
#include "patients/upatientui.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/enternavigator.h"
#include "platform/widgets/requiredmarking.h"
#include "ui_upatient_vinfor.h"

#include <QHeaderView>

using platform::data::Dataset;
using platform::widgets::GridColumn;

namespace {
// The female sex code: only her visits carry pregnancy and the last period.
const QString kFemale = QStringLiteral("2");
} // namespace

TfrmVisitInfor::TfrmVisitInfor(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, int WindowsMode, const QString &PSex,
                               const QString &PSex_Code, QWidget *parent)
    : QDialog(parent), WindowsMode(WindowsMode), PSex(PSex), PSex_Code(PSex_Code), m_ctrl(ctrl), m_sql(sql),
      ui(std::make_unique<Ui::frmVisitInfor>())
{
    // setupUi has to run first, since SetupSheetWindow and every step below reach the controls
    // through ui.
    ui->setupUi(this);
    const bool record = WindowsMode == RecordMode;
    SetupSheetWindow(this, *ui, ctrl, ctrl.Lang.Lbl_patientvisitfrm, record);
    const TLang &lang = ctrl.Lang;
    connect(ui->btnNew, &QAbstractButton::clicked, this, &TfrmVisitInfor::btnNewClick);
    connect(ui->btnSave, &QAbstractButton::clicked, this, &TfrmVisitInfor::btnSaveClick);

    QList<platform::widgets::RequiredControl> rows;
    // Each stored row for "frmVisitInfor" passes on its name, control, type and required flag.
    for (const TDMSQL::TRequireCtrl &r : sql.LoadRequireCtrlList(QStringLiteral("frmVisitInfor")))
        rows.append({r.name, r.control, r.ctrl_type, r.required});
    m_unbound = platform::widgets::MarkRequiredControls(this, rows, lang.Grd_notnull);

    // Loaded before the lookup boxes below are given their lists.
    lists.LoadPatientVisitCbb();
    Dataset *ds = &sql.FDQryVisit;
    m_unbound += platform::widgets::bindFields(this, ds,
                                               {{"DBAdvSEdtAge", "age"},
                                                {"DBLCbbEhAgeType", "age_type"},
                                                {"DBAdvSEdtWeight", "size"},
                                                {"DBAdvSEdtHeight", "weight"},
                                                {"DBAdvEdtState", "state"},
                                                {"DBLCbbEhRoute", "route"},
                                                {"DBLCbbEhDept_id", "dept_id"},
                                                {"DBLCbbEhPregnancy", "pregnancy"},
                                                {"sDBDTedtLMDate", "LM_date"},
                                                {"sDBDTedtAdDate", "admit_date"},
                                                {"DBAdvEdtAdmisNum", "admis_num"},
                                                {"DBAdvEdtRoomNum", "room_num"},
                                                {"DBAdvEdtBedNum", "bed_num"},
                                                {"DBAdvEdtPhysName", "phys_name"},
                                                {"DBAdvEdtPhysPhone", "phys_phone"},
                                                {"DBAdvEdtInstResi", "inst_resi"},
                                                {"sDBMmoAdmitDiag", "admit_diag"},
                                                {"sDBMmoAlerts", "alerts"},
                                                {"sDBMmoComplain", "self_complain"},
                                                {"sDBTxtCreateDT", "create_date"},
                                                {"sDBTxtModifyDT", "modify_date"}});
    SetDicLookup(ui->DBLCbbEhAgeType, lists.FDQryAgeType);
    SetDicLookup(ui->DBLCbbEhRoute, lists.FDQryRoute);
    SetDicLookup(ui->DBLCbbEhPregnancy, lists.FDQryPregnancy);
    // The department box is keyed on id and shows the name, unlike the dictionary boxes, which are
    // keyed on data_code; a typed gen_code or help_code picks its item.
    ui->DBLCbbEhDept_id->setListSource(&lists.FDQryDept, QStringLiteral("id"), QStringLiteral("name"),
                                       {QStringLiteral("gen_code"), QStringLiteral("help_code"), QStringLiteral("name")},
                                       {QStringLiteral("gen_code"), QStringLiteral("help_code")});
    // An age never given shows as such (a plain spin box would show 0, and typing 0 would then
    // change nothing); stepping below 0 empties it again.
    auto *age = ui->DBAdvSEdtAge;
    // The minimum of -1 is the spin box's special value, so stepping down from 0 lands on the
    // special text rather than on a number.
    age->setRange(-1, 200);
    // A required age shows the not-null text. Otherwise it shows a single space, because an empty
    // special text would turn the special value off.
    age->setSpecialValueText(age->property("required").toBool() ? lang.Grd_notnull : QStringLiteral(" "));
    connect(age, &QSpinBox::valueChanged, this, [this](int value) {
        // Only a row being edited whose age is not yet null is changed, so a shown row is never
        // touched and the null is not set again. For example, an age of 1 stepped down twice gives
        // 0 and then -1, and -1 empties the field.
        if (value < 0 && IsEditing(m_sql.FDQryVisit) && !m_sql.FDQryVisit.isNull(QStringLiteral("age")))
            m_sql.FDQryVisit.setNull(QStringLiteral("age"));
    });
    ui->DBAdvSEdtWeight->setRange(0, 300); // height in cm
    ui->DBAdvSEdtHeight->setRange(0, 500); // weight in kg
    ui->DBAdvSEdtAge->setMinimumWidth(70);
    // The creator and modifier boxes are read-only and follow the visit row that is current.
    FollowCreatorModifier(lists, *ds, ui->AdvDBCbbCreator, ui->AdvDBCbbModifier);
    SetPatientLines(ctrl, sql, PSex, ui->tsLblPName, ui->tsLblPSex, ui->tsLblPBirth);
    // Only the code "2" enables the pregnancy and last-period boxes; for any other code they stay
    // disabled.
    const bool female = PSex_Code == kFemale;
    ui->DBLCbbEhPregnancy->setEnabled(female);
    ui->sDBDTedtLMDate->setEnabled(female);

    auto *grid = ui->sDBGrdVisit;
    grid->setDataset(ds);
    // A single column, the creation date, 160 pixels wide; the stretch below lets it fill the
    // grid.
    grid->setColumns({GridColumn(QStringLiteral("create_date"), lang.Grd_creatdate, 160)});
    grid->horizontalHeader()->setStretchLastSection(true);

    // In record mode nothing is loaded here, so the grid shows the rows already in FDQryVisit.
    if (!record)
        sql.LoadPatientVisit();
    platform::widgets::EnterNavigator::install(this);
}

TfrmVisitInfor::~TfrmVisitInfor() = default;

void TfrmVisitInfor::btnNewClick()
{
    const Dataset &patient = m_sql.FDQryPatient;
    // With no active patient, no current row or an empty id, New does nothing, because a visit
    // needs its patient.
    if (!patient.isActive() || patient.currentRow() < 0 || patient.asString(QStringLiteral("id")).isEmpty())
        return;
    // Focus moves to the age box only when the append succeeded.
    if (m_sql.FDQryVisit.append())
        ui->DBAdvSEdtAge->setFocus();
}

void TfrmVisitInfor::btnSaveClick()
{
    // With no row in insert or edit state, Save does nothing.
    if (IsEditing(m_sql.FDQryVisit))
        StoreRow(m_ctrl, m_sql, this, m_sql.FDQryVisit);
}

// A box being typed in hands its text to the row before the window goes.
void TfrmVisitInfor::done(int result)
{
    ui->sDBGrdVisit->setFocus();
    QDialog::done(result);
}
