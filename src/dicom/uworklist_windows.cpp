/*
 * Offers the worklist settings page and the study report window's worklist hooks. The group box
 * reads settings through TWorklistService into its widgets. Save hands them back to SaveSettings,
 * which validates and stores them, and then reloads the form. Query calls Refresh, and the
 * refreshed signal fills the result line. RegisterWorklistPlugins wraps the study report's
 * existing hooks so they still run first, and adds MPPS reporting through the global DicomService.
 * It also adds task-list hooks that match a worklist entry to a stored patient and copy its data
 * into rows being inserted.
 */
#include "dicom/uworklist_windows.h"

#include "app/udmctrl.h"
#include "app/ulang.h"
#include "db/udmsql.h"
#include "dicom/udicom.h"
#include "dicom/uworklist.h"
#include "platform/widgets/dialogservice.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Range 0..max. Callers that need another minimum raise it afterwards, as the port does.
QSpinBox *spin(QWidget *parent, const char *name, int max)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, max);
    return s;
}

// Maps DICOM sex M, F and O to the codes 1, 2 and 9. Anything else, empty included, gives 0. These
// codes are compared with patient_infor.sex and looked up as data_code in the sex dictionary
// below.
QString sexCode(const QString &dicomSex)
{
    if (dicomSex == QLatin1String("M"))
        return QStringLiteral("1");
    if (dicomSex == QLatin1String("F"))
        return QStringLiteral("2");
    if (dicomSex == QLatin1String("O"))
        return QStringLiteral("9");
    return QStringLiteral("0");
}

} // namespace

TfraWorklist::TfraWorklist(TDMCTRL &ctrl, TWorklistService &service, QWidget *parent)
    : QGroupBox(ctrl.Lang.Grpbox_worklist, parent), m_ctrl(ctrl), m_service(service)
{
    setObjectName(QStringLiteral("grpWorklist"));
    const TLang &lang = ctrl.Lang;
    m_ae = new QLineEdit(this);
    m_ae->setObjectName(QStringLiteral("edtWorklistAET"));
    // Matches the 16-character limit of the AE title check in SaveSettings.
    m_ae->setMaxLength(16);
    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("edtWorklistHost"));
    m_port = spin(this, "spnWorklistPort", 65535);
    // Matches SaveSettings, which refuses a port below 1.
    m_port->setMinimum(1);
    m_own = new QCheckBox(lang.Lbl_wl_ownstation, this);
    m_own->setObjectName(QStringLiteral("chkWorklistOwnStation"));
    m_modality = new QLabel(this);
    m_modality->setObjectName(QStringLiteral("lblWorklistModality"));
    m_before = spin(this, "spnWorklistDaysBefore", 30);
    m_after = spin(this, "spnWorklistDaysAfter", 30);
    // Up to 1440 minutes, one day; 0 means no timed refresh.
    m_refresh = spin(this, "spnWorklistRefresh", 1440);
    m_mpps = new QCheckBox(lang.Lbl_wl_mpps, this);
    m_mpps->setObjectName(QStringLiteral("chkWorklistMpps"));
    // Where the steps go; empty: the worklist node (shown greyed).
    m_mppsAe = new QLineEdit(this);
    m_mppsAe->setObjectName(QStringLiteral("edtMppsAET"));
    m_mppsAe->setMaxLength(16);
    m_mppsHost = new QLineEdit(this);
    m_mppsHost->setObjectName(QStringLiteral("edtMppsHost"));
    m_mppsPort = spin(this, "spnMppsPort", 65535);
    // Shows 0 as blank, which stands for the worklist node's port.
    m_mppsPort->setSpecialValueText(QStringLiteral(" "));
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lblWorklistResult"));
    m_result->setWordWrap(true);

    auto *days = new QHBoxLayout;
    days->addWidget(m_before);
    days->addWidget(new QLabel(QStringLiteral("/"), this));
    days->addWidget(m_after);
    days->addStretch(1);
    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_dicomaet, m_ae);
    form->addRow(lang.Lbl_dicomhost, m_host);
    form->addRow(lang.Lbl_dicomport, m_port);
    form->addRow(QString(), m_own);
    form->addRow(lang.Lbl_wl_modality, m_modality);
    form->addRow(lang.Lbl_wl_days, days);
    form->addRow(lang.Lbl_wl_refresh, m_refresh);
    form->addRow(QString(), m_mpps);
    form->addRow(QStringLiteral("MPPS ") + lang.Lbl_dicomaet, m_mppsAe);
    form->addRow(QStringLiteral("MPPS ") + lang.Lbl_dicomhost, m_mppsHost);
    form->addRow(QStringLiteral("MPPS ") + lang.Lbl_dicomport, m_mppsPort);
    auto *save = new QPushButton(lang.Btn_dicomsave, this);
    save->setObjectName(QStringLiteral("btnWorklistSave"));
    auto *query = new QPushButton(lang.Btn_wl_query, this);
    query->setObjectName(QStringLiteral("btnWorklistQuery"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(query);
    buttons->addStretch(1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(m_result);
    root->addStretch(1);
    root->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TfraWorklist::btnSaveClick);
    connect(query, &QPushButton::clicked, this, &TfraWorklist::btnQueryClick);
    // A success shows the same state line as the task list. A failure shows the echo-failed label
    // followed by the error.
    connect(&service, &TWorklistService::refreshed, this, [this](bool ok, const QString &error) {
        m_result->setText(ok ? m_service.StateText() : m_ctrl.Lang.Lbl_dicomechofail + error);
    });
    load();
}

// The MPPS fields show the worklist AE title and host as placeholders because empty MPPS fields
// fall back to them.
void TfraWorklist::load()
{
    const TWorklistSettings s = m_service.Settings();
    m_ae->setText(s.aeTitle);
    m_host->setText(s.host);
    m_port->setValue(s.port);
    m_own->setChecked(s.ownStationOnly);
    m_before->setValue(s.daysBefore);
    m_after->setValue(s.daysAfter);
    m_refresh->setValue(s.refreshMinutes);
    m_mpps->setChecked(s.mpps);
    m_mppsAe->setText(s.mppsAeTitle);
    m_mppsAe->setPlaceholderText(s.aeTitle);
    m_mppsHost->setText(s.mppsHost);
    m_mppsHost->setPlaceholderText(s.host);
    m_mppsPort->setValue(s.mppsPort);
    m_modality->setText(m_service.Modality());
}

// All fields go to SaveSettings together, which checks them before storing any.
void TfraWorklist::btnSaveClick()
{
    TWorklistSettings s;
    s.aeTitle = m_ae->text();
    s.host = m_host->text();
    s.port = m_port->value();
    s.ownStationOnly = m_own->isChecked();
    s.daysBefore = m_before->value();
    s.daysAfter = m_after->value();
    s.refreshMinutes = m_refresh->value();
    s.mpps = m_mpps->isChecked();
    s.mppsAeTitle = m_mppsAe->text();
    s.mppsHost = m_mppsHost->text();
    s.mppsPort = m_mppsPort->value();
    QString error;
    if (!m_service.SaveSettings(s, &error))
        m_ctrl.Dialogs().warning(this, m_ctrl.Lang.Win_msgbox_cap_warning,
                                 QString(m_ctrl.Lang.Msg_dicomnodeinvalid).replace(QStringLiteral("%s"), error));
    // Runs whether or not the save succeeded, so after a refused save the form shows the stored
    // values again and the typed ones are lost.
    load();
}

void TfraWorklist::btnQueryClick()
{
    // Cleared first so a new answer is visible. If Refresh ignores the click (busy or no node),
    // the line stays empty until a running query reports.
    m_result->clear();
    m_service.Refresh();
}

// ---- The study report window's task list

void RegisterWorklistPlugins(TStudyReportPlugins &plugins)
{
    // Performed procedure steps: a save with pictures starts one, a signed report completes it,
    // and the Send menu completes or discontinues it by hand.
    plugins.studySaved = [saved = plugins.studySaved](TfrmStudyReport &window, const QString &studyId) {
        // The earlier hook runs first; each hook below checks DicomService because it may be null.
        if (saved)
            saved(window, studyId);
        if (DicomService)
            DicomService->StudySaved(studyId);
    };
    // A study deleted after its step was started is reported abandoned.
    plugins.studyDeleted = [](TfrmStudyReport &, const QString &studyId) {
        if (DicomService)
            DicomService->ReportStep(studyId, QStringLiteral("DISCONTINUED"));
    };
    plugins.signReport = [sign = plugins.signReport](TfrmStudyReport &window) {
        // The step is completed only when a signing hook exists and reports that it signed.
        // Without one, nothing is signed or reported.
        const bool signedNow = sign && sign(window);
        if (signedNow && DicomService)
            DicomService->ReportStep(window.StudyID(), QStringLiteral("COMPLETED"));
        return signedNow;
    };
    plugins.sendMenu = [menu = plugins.sendMenu](TfrmStudyReport &window, QMenu &m) {
        if (menu)
            menu(window, m);
        const QString studyId = window.StudyID();
        // Adds the two manual actions only when MPPS is on, the window has a study, and that
        // study's step is IN PROGRESS.
        if (!DicomService || studyId.isEmpty() || !DicomService->Worklist().Settings().mpps)
            return;
        const QString state = DicomService->StepState(studyId);
        if (state != QLatin1String("IN PROGRESS"))
            return;
        const TLang &lang = window.Ctrl().Lang;
        m.addSeparator();
        const struct {
            const char *name, *state;
            QString text;
        } steps[] = {{"actMppsCompleted", "COMPLETED", lang.Lbl_mpps_completed},
                     {"actMppsDiscontinued", "DISCONTINUED", lang.Lbl_mpps_discontinued}};
        for (const auto &step : steps) {
            QAction *a = m.addAction(QStringLiteral("MPPS: ") + step.text);
            a->setObjectName(QString::fromLatin1(step.name));
            // The study id and state are copied into the slot, and &window as context ends the
            // connection with the window.
            QObject::connect(a, &QAction::triggered, &window, [studyId, s = QString::fromLatin1(step.state)] {
                if (DicomService)
                    DicomService->ReportStep(studyId, s);
            });
        }
    };
    // Reloads the window's task list after every worklist answer, successful or not, for as long
    // as the window exists.
    plugins.worklistAttach = [](TfrmStudyReport &window) {
        if (DicomService)
            QObject::connect(&DicomService->Worklist(), &TWorklistService::refreshed, &window,
                             [&window] { window.LoadTaskList(); });
    };
    plugins.worklistState = [] { return DicomService ? DicomService->Worklist().StateText() : QString(); };
    plugins.worklistRefresh = [](TfrmStudyReport &) {
        if (DicomService)
            DicomService->Worklist().Refresh();
    };
    // Returns nullopt when the entry is gone. It returns an empty string when no stored patient
    // matches or the user declines the match, and the patient id otherwise.
    plugins.worklistPatient = [](TfrmStudyReport &window, const QString &entryId) -> std::optional<QString> {
        auto &c = window.Sql().FDConn;
        platform::data::Statement st =
            c.prepare(QStringLiteral("select pat_ident,name,sex,birth from worklist_entry where id=?"));
        if (!st.isValid() || !st.bindPositional({entryId}) || st.step() != platform::data::Statement::Row)
            return std::nullopt;
        const QString ident = st.value(0).toString(), name = st.value(1).toString();
        const QString sex = sexCode(st.value(2).toString()), birth = st.value(3).toString();
        st = platform::data::Statement();
        if (ident.isEmpty())
            return QString();
        // The patient the hospital's ID was last performed for, while that patient is kept.
        const QString pid = c.scalar(QStringLiteral("select so.patient_id from study_order so join patient_infor p on "
                                                    "p.id=so.patient_id where so.pat_ident=? and ifnull(p.deleted,0)=0 "
                                                    "order by so.create_date desc limit 1"),
                                     {ident})
                                .toString();
        if (pid.isEmpty())
            return QString();
        // The birth column is cut to its first ten characters so only the date part is compared
        // with the entry's.
        st = c.prepare(QStringLiteral("select name,ifnull(sex,''),substr(ifnull(birth,''),1,10) from patient_infor where id=?"));
        if (!st.isValid() || !st.bindPositional({pid}) || st.step() != platform::data::Statement::Row)
            return QString();
        const QString storedName = st.value(0).toString(), storedSex = st.value(1).toString();
        const QString storedBirth = st.value(2).toString();
        st = platform::data::Statement();
        // Names are compared after trimming and sex by code, so an entry "M" matches a stored "1".
        if (storedName.trimmed() == name.trimmed() && storedSex == sex && storedBirth == birth)
            return pid;
        // Turns a sex code into its dictionary text for the question; an unknown code gives an
        // empty string.
        const auto sexText = [&c](const QString &code) {
            return c.scalar(QStringLiteral("select d.data_value from dic_data d join dic_type t on t.id=d.type_id where "
                                           "t.dic_sys_name='sex' and d.data_code=?"),
                            {code})
                .toString();
        };
        const QString stored = QStringList{storedName, sexText(storedSex), storedBirth}.join(QStringLiteral(", "));
        const QString entry = QStringList{name, sexText(sex), birth}.join(QStringLiteral(", "));
        const TLang &lang = window.Ctrl().Lang;
        // The question shows the hospital ID, then the stored and the worklist details as name,
        // sex and birth.
        if (window.Ctrl().Dialogs().confirm(&window, lang.Win_msgbox_cap_info,
                                            QString(lang.Msg_wl_differs).arg(ident, stored, entry)))
            return pid;
        return QString();
    };
    // Patient fields are set only for a new patient whose row is being inserted. A birth date that
    // does not parse as yyyy-MM-dd is left out.
    plugins.worklistFill = [](TfrmStudyReport &window, const QString &entryId, bool newPatient) {
        TDMSQL &sql = window.Sql();
        platform::data::Statement st =
            sql.FDConn.prepare(QStringLiteral("select name,sex,birth,ref_phys from worklist_entry where id=?"));
        if (!st.isValid() || !st.bindPositional({entryId}) || st.step() != platform::data::Statement::Row)
            return;
        const QString name = st.value(0).toString(), sex = sexCode(st.value(1).toString());
        const QDate birth = QDate::fromString(st.value(2).toString(), QStringLiteral("yyyy-MM-dd"));
        const QString referring = st.value(3).toString();
        st = platform::data::Statement();
        auto &patient = sql.FDQryPatient;
        if (newPatient && patient.isActive() && patient.state() == platform::data::Dataset::Insert) {
            patient.setValue(QStringLiteral("name"), name);
            patient.setValue(QStringLiteral("sex"), sex);
            if (birth.isValid())
                patient.setValue(QStringLiteral("birth"), birth);
        }
        auto &visit = sql.FDQryVisit;
        // The referring physician goes only into a visit being inserted whose physician field is
        // still empty, so a typed name is kept.
        if (!referring.isEmpty() && visit.isActive() && visit.state() == platform::data::Dataset::Insert &&
            visit.asString(QStringLiteral("phys_name")).isEmpty())
            visit.setValue(QStringLiteral("phys_name"), referring);
    };
}
