/*
 * Runs the booking dialog for one patient. The caller sets PID, PName and PSex before showing it;
 * the first showEvent then fills the name labels, loads that patient's bookings into the grid and
 * fills the workstation, body-part and physician pickers. Picking a day on the calendar copies it
 * into the expiry box. sBBtnAddClick checks the pickers through refusal, turns away a retired
 * patient, stores the booking through TDMSQL and keeps its number for BookedNum before accepting.
 * The free helpers turn stored days into the display form and give a grid's status column its
 * state texts.
 */
#include "appointments/upatient_appt_add.h"

#include "app/udmctrl.h"
#include "app/uicons.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dialogservice.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using platform::widgets::named;

namespace {
// The storage form of a day: both dates are saved in it, and ApptDateText parses only this form.
const QString kDay = QStringLiteral("yyyy-MM-dd");

// A label's text without its closing colon, for naming the field in a message.
QString fieldName(const QString &label)
{
    // Every trailing colon is chopped in turn, so "Part::" becomes "Part", and the final trim
    // drops a space left before a colon, so "Part :" gives "Part".
    QString s = label.trimmed();
    while (s.endsWith(QLatin1Char(':')) || s.endsWith(QChar(0xFF1A)))
        s.chop(1);
    return s.trimmed();
}
} // namespace

QString ApptDateFormat()
{
    return QLatin1String(DisplayDateFormat);
}

void AppendApptStates(platform::widgets::DBGrid *grid, const TLang &lang)
{
    // A text's index in this list is the state value it is picked for, so 0 shows the unprocessed
    // text and 4 the lapsed one; the stored status numbers are read through this order.
    const QString *texts[] = {&lang.Grdlst_unprocess, &lang.Grdlst_processed, &lang.Grdlst_cancelled,
                              &lang.Grdlst_moved, &lang.Grdlst_lapsed};
    for (int state = 0; state < int(std::size(texts)); ++state)
        grid->appendPickItem(QStringLiteral("status"), *texts[state], state);
}

QString ApptDateText(const QString &stored)
{
    // Text that is not in yyyy-MM-dd form, or names an impossible day such as month 13, fails to
    // parse and is shown as it was stored.
    const QDate d = QDate::fromString(stored, kDay);
    return d.isValid() ? d.toString(ApptDateFormat()) : stored;
}

TfrmPatientApptAdd::TfrmPatientApptAdd(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_lists(lists)
{
    setObjectName(QStringLiteral("frmPatientApptAdd"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_apptadd_cap);

    auto *banner = named<QLabel>("AdvPicPatientAppt", this);
    banner->setPixmap(LoadPicture(QStringLiteral("jpg_appedit_634")));

    auto *patient = new QHBoxLayout;
    // Makes an empty bold label; its text comes from PName or PSex in showEvent.
    auto bold = [this](const char *name) {
        auto *l = named<QLabel>(name, this);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    patient->addWidget(named<QLabel>("tsLblPName", lang.Lbl_pname, this));
    patient->addWidget(m_name = bold("tsLblName"));
    patient->addSpacing(24);
    patient->addWidget(named<QLabel>("tsLblPSex", lang.Lbl_psex, this));
    patient->addWidget(m_sex = bold("tsLblSex"));
    patient->addStretch(1);

    m_day = named<QCalendarWidget>("sMCApptDate", this);
    m_day->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The calendar starts on today, as the expiry box does.
    m_day->setSelectedDate(QDate::currentDate());

    auto *group = named<QGroupBox>("tsGrpBox", lang.Grpbox_appteditinfor, this);
    auto *form = new QFormLayout(group);
    m_exp = named<platform::widgets::DateBox>("sDateEdtExp", group);
    // The expiry cannot be left empty, and its date is saved in kDay form.
    m_exp->setAllowEmpty(false);
    m_exp->setDisplayFormat(ApptDateFormat());
    m_exp->setDate(QDate::currentDate());
    m_ws = named<QComboBox>("DBCbbEhWs", group);
    m_parts = named<platform::widgets::DBLookupCombo>("DBLCbbEhParts", group);
    // The list is the body-part query that LoadBodyParts fills in showEvent; keyValue reads back
    // its id column.
    m_parts->setListSource(&lists.FDQryBodyParts, QStringLiteral("id"), QStringLiteral("name"),
                           {QStringLiteral("gen_code"), QStringLiteral("help_code"), QStringLiteral("name")},
                           {QStringLiteral("gen_code"), QStringLiteral("help_code")});
    m_phys = named<QComboBox>("DBCbbEhPhys", group);
    form->addRow(named<QLabel>("tsLblExp", lang.Lbl_expdate, group), m_exp);
    form->addRow(named<QLabel>("tsLblWS", lang.Lbl_wsnum, group), m_ws);
    form->addRow(named<QLabel>("tsLblParts", lang.Lbl_bodypart, group), m_parts);
    form->addRow(named<QLabel>("tsLblPhs", lang.Lbl_physictor, group), m_phys);
    // The expiry follows the booked day; it may be moved on its own afterwards.
    connect(m_day, &QCalendarWidget::selectionChanged, this, [this] { m_exp->setDate(m_day->selectedDate()); });

    auto *middle = new QHBoxLayout;
    middle->addWidget(m_day);
    middle->addWidget(group, 1);

    using platform::widgets::GridColumn;
    m_grid = named<platform::widgets::DBGrid>("sDBGrdPAppt", this);
    // The grid shows the query that LoadPatientApptAdd fills in showEvent and the destructor
    // closes.
    m_grid->setDataset(&sql.FDQryPatientAppAdd);
    m_grid->setColumns({GridColumn(QStringLiteral("req_date"), lang.Grd_reqdate, 90, Qt::AlignCenter),
                        GridColumn(QStringLiteral("exp_date"), lang.Grd_expdate, 90, Qt::AlignCenter),
                        GridColumn(QStringLiteral("ws_code"), lang.Grd_wsnum, 100),
                        GridColumn(QStringLiteral("phys_name"), lang.Grd_physname, 90),
                        GridColumn(QStringLiteral("part_name"), lang.Grd_partname, 100),
                        GridColumn(QStringLiteral("num"), lang.Grd_sortnum, 50, Qt::AlignCenter),
                        GridColumn(QStringLiteral("status"), lang.Grd_status, 60, Qt::AlignCenter)});
    // Only exp_date goes through ApptDateText; req_date is shown as stored.
    m_grid->datasetModel()->setFormatter(QStringLiteral("exp_date"),
                                         [](const QVariant &v) { return ApptDateText(v.toString()); });
    // Adds the state texts for status values 0 to 4 to the status column.
    AppendApptStates(m_grid, lang);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto *add = named<QPushButton>("sBBtnAdd", lang.Btn_add2, this);
    auto *cancel = named<QPushButton>("sBBtnCancel", lang.Btn_cancel2, this);
    connect(add, &QPushButton::clicked, this, &TfrmPatientApptAdd::sBBtnAddClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(cancel);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->addWidget(banner);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addLayout(patient);
    body->addLayout(middle);
    body->addWidget(m_grid, 1);
    body->addLayout(buttons);
    root->addLayout(body, 1);
    setFixedSize(634, 600);
    platform::widgets::setFixedDialogFlags(this);
}

// The patient's bookings are only this window's.
TfrmPatientApptAdd::~TfrmPatientApptAdd() { m_sql.FDQryPatientAppAdd.close(); }

void TfrmPatientApptAdd::showEvent(QShowEvent *event)
{
    // Loading runs on the first show only, after the caller has set PID, PName and PSex; m_shown
    // keeps a later show from reloading the lists and resetting the pickers the user already
    // chose.
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_name->setText(PName);
    m_sex->setText(PSex);
    m_sql.LoadPatientApptAdd(PID);
    // The workstation list is built from the current workstation's display name and id.
    FillComboBox(m_ws, TDMList::LoadWSList(m_ctrl.WSDisplayName(), m_ctrl.WSID));
    m_lists.LoadBodyParts(m_ctrl.WSTYPEID);
    FillComboBox(m_phys, m_lists.LoadOperateList());
    // Preselects the logged-in user as physician; if the user is not in the list, findData gives
    // -1, the combo shows no choice, and refusal then names the physician field.
    m_phys->setCurrentIndex(m_phys->findData(m_ctrl.UserID));
}

QString TfrmPatientApptAdd::refusal() const
{
    const TLang &lang = m_ctrl.Lang;
    // Checks run in form order and stop at the first gap, so with both the workstation and the
    // physician empty only the workstation is named.
    if (m_ws->currentData().toString().isEmpty())
        return TextNotNull(lang, fieldName(lang.Lbl_wsnum));
    if (m_parts->keyValue().toString().isEmpty())
        return TextNotNull(lang, fieldName(lang.Lbl_bodypart));
    if (m_phys->currentData().toString().isEmpty())
        return TextNotNull(lang, fieldName(lang.Lbl_physictor));
    return QString();
}

void TfrmPatientApptAdd::sBBtnAddClick()
{
    const TLang &lang = m_ctrl.Lang;
    const QString refused = refusal();
    // A refusal is shown as information and nothing is stored.
    if (!refused.isEmpty()) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info, refused);
        return;
    }
    // A retired patient takes no new booking, whoever opened the editor.
    if (m_sql.PatientRetired(PID)) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info, lang.Msg_patient_retired);
        return;
    }
    // Both days are stored as yyyy-MM-dd text, the form ApptDateText reads back.
    const QString day = m_day->selectedDate().toString(kDay);
    QString error;
    const QString num = m_sql.SavePatientAppt(PID, day, m_exp->date().toString(kDay), m_ws->currentData().toString(),
                                              m_parts->keyValue().toString(), m_phys->currentData().toString(),
                                              &error);
    // An empty number means the store failed; error carries the reason into the message's %s.
    if (num.isEmpty()) {
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error,
                               QString(lang.Msg_save_failed).replace(QStringLiteral("%s"), error));
        return;
    }
    // Set before accept, so the caller can read BookedNum once exec returns Accepted.
    m_booked = num;
    Log->InfoFmt(QStringLiteral("Appointment booked: patient=%s day=%s num=%s"), {PID, day, num});
    m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info,
                                 QString(lang.Msg_pappadd_success).replace(QStringLiteral("%s"), num));
    accept();
}
