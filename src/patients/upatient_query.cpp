/*
 * Lets the user choose a stored patient through the search frame, with OK and Cancel. On the first
 * show, a preset PName is put in the name box and searched at once. OK, or a double-click in the
 * grid, copies the id of the current row of FDQryPQuery into PID and accepts. done closes that
 * dataset however the dialog ends.
 */
#include "patients/upatient_query.h"

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "patients/upatient_qry_inst.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::widgets::named;

TfrmPatientQuery::TfrmPatientQuery(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_frame(new TfraPatientQuery(sql, this))
{
    setObjectName(QStringLiteral("frmPatientQuery"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_patientquery_cap);
    m_frame->SetCaptions(lang);
    auto *ok = named<QPushButton>("sBBtnOK", lang.Btn_select2, this);
    auto *cancel = named<QPushButton>("sBBtnCancel", lang.Btn_cancel2, this);
    connect(ok, &QPushButton::clicked, this, &TfrmPatientQuery::sBBtnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click on a found patient behaves the same as OK.
    connect(m_frame, &TfraPatientQuery::patientChosen, this, &TfrmPatientQuery::sBBtnOKClick);
    // Enter searches in the boxes; it must not close the window through a default button.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *root = new QVBoxLayout(this);
    root->addWidget(m_frame, 1);
    root->addLayout(buttons);
    // The window has a fixed size and cannot be resized.
    setFixedSize(549, 459);
    platform::widgets::setFixedDialogFlags(this);
}

void TfrmPatientQuery::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The prefill and search happen only on the first show, so showing the window again keeps what
    // the user typed and found.
    if (m_shown)
        return;
    m_shown = true;
    if (!PName.isEmpty()) {
        m_frame->sEdtName()->setText(PName);
        m_frame->sBBtnQueryClick();
    }
    m_frame->sEdtName()->setFocus();
}

void TfrmPatientQuery::sBBtnOKClick()
{
    const platform::data::Dataset &found = m_sql.FDQryPQuery;
    // With no search run or no current row, OK does nothing and the window stays open.
    if (!found.isActive() || found.currentRow() < 0)
        return;
    const QString id = found.asString(QStringLiteral("id"));
    // A row with an empty id is also ignored, so PID is set only to a non-empty id.
    if (id.isEmpty())
        return;
    PID = id;
    accept();
}

// However the window goes, the search results go with it.
void TfrmPatientQuery::done(int result)
{
    // accept and reject both end here, so the results are closed whether a patient was chosen or
    // not.
    m_sql.FDQryPQuery.close();
    QDialog::done(result);
}
