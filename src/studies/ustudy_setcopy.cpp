/*
 * A small options dialog, and the copy behind the study report window's Copy button.
 * CopyShownStudy reads the ids of the current status, visit and study rows. Then, in one
 * transaction, it appends a new row to each chosen shared dataset, fills it through the TDMSQL
 * copy calls, writes an audit entry and commits. The first failing step skips the rest. The texts
 * of the failed steps are gathered, the window is reloaded onto the source study, and an error
 * names them.
 */
#include "studies/ustudy_setcopy.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/data/connection.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dialogservice.h"
#include "studies/ustudyreport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::named;

TfrmStudySetCopy::TfrmStudySetCopy(TDMCTRL &ctrl, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmStudySetCopy"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_studysetcopy_cap);
    auto *group = named<QGroupBox>("Grpbox_studycopyoption", lang.Grpbox_studycopyoption, this);
    m_status = named<QCheckBox>("chkCopyStatus", lang.Lbl_copystatus, group);
    m_visit = named<QCheckBox>("chkCopyVisit", lang.Lbl_copyvisit, group);
    m_studyOnly = named<QRadioButton>("rbStudyOnly", lang.Lbl_copystudy, group);
    m_withSeries = named<QRadioButton>("rbStudySeries", lang.Lbl_copystudyaseries, group);
    // Study with series is chosen by default. The two radio buttons share the group box, so one of
    // them is always chosen.
    m_withSeries->setChecked(true);
    auto *options = new QVBoxLayout(group);
    for (QWidget *w : std::initializer_list<QWidget *>{m_status, m_visit, m_studyOnly, m_withSeries})
        options->addWidget(w);

    auto *copy = named<QPushButton>("btnCopy", lang.Btn_copy2, this);
    auto *cancel = named<QPushButton>("btnCancel", lang.Btn_cancel2, this);
    copy->setDefault(true);
    // Copy closes with Accepted. Cancel and the window's close give Rejected, which CopyShownStudy
    // takes as no copy.
    connect(copy, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(cancel);
    auto *root = new QVBoxLayout(this);
    root->addWidget(group);
    root->addLayout(buttons);
    platform::widgets::setFixedDialogFlags(this);
    // Fixed to its natural size, but at least 300 pixels wide.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

bool TfrmStudySetCopy::CopyStatus() const { return m_status->isChecked(); }
bool TfrmStudySetCopy::CopyVisit() const { return m_visit->isChecked(); }
bool TfrmStudySetCopy::StudyOnly() const { return m_studyOnly->isChecked(); }

namespace {
QString currentId(const Dataset &ds)
{
    return ds.isActive() && ds.currentRow() >= 0 ? ds.asString(QStringLiteral("id")) : QString();
}
QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
} // namespace

// The failed steps are joined with "; " after the copy window's caption, and that text replaces
// each %s of the save-failed message. E.g. steps A and B give "caption: A; B".
QString CopyFailedText(const TLang &lang, const QStringList &failedSteps)
{
    return QString(lang.Msg_save_failed)
        .replace(QStringLiteral("%s"), lang.Win_studysetcopy_cap + QStringLiteral(": ") + failedSteps.join(QStringLiteral("; ")));
}

bool CopyShownStudy(TfrmStudyReport &window)
{
    TDMCTRL &ctrl = window.Ctrl();
    TDMSQL &sql = window.Sql();
    // A deleted study is restored before anything is made from it.
    if (window.StudyDeleted()) {
        ctrl.Dialogs().information(&window, ctrl.Lang.Win_msgbox_cap_info, ctrl.Lang.Msg_studyrpt_has_del);
        return false;
    }
    TfrmStudySetCopy options(ctrl, &window);
    if (options.exec() != QDialog::Accepted)
        return false;

    // The source ids are read first, while the source rows are still current.
    const QString statusId = currentId(sql.FDQryPStatus);
    const QString visitId = currentId(sql.FDQryVisit);
    const QString studyId = currentId(sql.FDQryStudy);
    const QString patientId = window.PatientID();
    Log->InfoFmt(QStringLiteral("Copy report content: status=%s visit=%s study=%s"),
                 {boolText(options.CopyStatus()), boolText(options.CopyVisit()), boolText(options.StudyOnly())});

    // The stored part of the copy (diagnosis entries, series) is one transaction: a step that fails
    // takes the whole copy back, and the window stays on the source study.
    const TLang &lang = ctrl.Lang;
    QStringList failed;
    {
        platform::data::Transaction tx(sql.FDConn);
        // A transaction that could not start records the connection error. Every step below is
        // then skipped, because failed is no longer empty.
        if (!tx.isActive())
            failed << sql.FDConn.lastError();
        // The status is copied only when asked and when a source status row exists. Without one
        // the option is passed over and nothing fails.
        if (failed.isEmpty() && options.CopyStatus() && !statusId.isEmpty() &&
            !(sql.FDQryPStatus.append() && sql.CopyStatus(statusId)))
            failed << lang.Lbl_copystatus;
        // a patient without a visit gets an empty new one
        if (failed.isEmpty() && options.CopyVisit() &&
            !(sql.FDQryVisit.append() && (visitId.isEmpty() || sql.CopyVisit(visitId))))
            failed << lang.Lbl_copyvisit;
        // The study itself is always copied; a failure here is reported under the copy window's
        // caption.
        if (failed.isEmpty() && !(sql.FDQryStudy.append() && sql.CopyStudy(studyId)))
            failed << lang.Win_studysetcopy_cap;
        if (failed.isEmpty()) {
            sql.LoadSeries(QString());
            // A new series row is appended in both cases; CopySeries runs only when the series are
            // carried over.
            if (!sql.FDQrySeries.append() || (!options.StudyOnly() && !sql.CopySeries(studyId)))
                failed << lang.Lbl_copystudyaseries;
        }
        QString auditError;
        // The audit entry records the three chosen options. On failure, the message that Audit
        // writes into auditError is what the user is shown.
        if (failed.isEmpty() &&
            !sql.Audit(QStringLiteral("copy"), patientId, studyId,
                       TDMSQL::AuditDetail({{QStringLiteral("status"), options.CopyStatus()},
                                            {QStringLiteral("visit"), options.CopyVisit()},
                                            {QStringLiteral("series"), !options.StudyOnly()}}),
                       &auditError))
            failed << auditError;
        if (failed.isEmpty() && !tx.commit())
            failed << sql.FDConn.lastError();
    }
    if (failed.isEmpty())
        return true;
    Log->Error(QStringLiteral("Study copy failed: ") + failed.join(QStringLiteral("; ")));
    // The rollback took the stored rows away; the lists are read again for the source study.
    sql.StudyReportCancel();
    // With the rolled-back rows cancelled, the window is reloaded onto the source study and
    // patient from the ids read above.
    QString number;
    sql.InitStudyReport(number, studyId, patientId);
    // The diagnosis list is read again only if it was open.
    if (sql.FDQryStudyDiag.isActive())
        sql.LoadStudyDiag();
    ctrl.Dialogs().error(&window, lang.Win_msgbox_cap_error, CopyFailedText(lang, failed));
    return false;
}
