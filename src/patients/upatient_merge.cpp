/*
 * Shows two patient registrations side by side and merges one into the other. The constructor
 * fills a grid with one column per patient: row 0 holds the keep choice, and rows 1 to 9 hold a
 * row title and that patient's value from PatientBrief and PatientHoldings. On Merge,
 * sBBtnMergeClick reads which patient stays and calls confirmed, which asks about each difference
 * in sex or birth date and then for the merge itself. Only after every answer is yes does it call
 * MergePatients. On success it records the kept id for KeptID, reports the moved counts and
 * accepts the dialog.
 */
#include "patients/upatient_merge.h"

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dialogservice.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using platform::widgets::named;

namespace {
// The text of a value in a message: a dash for none.
QString orDash(const QString &s) { return s.trimmed().isEmpty() ? QStringLiteral("—") : s; }

// A label as a row title of the table: some carry a closing colon, some not; none does here.
QString rowTitle(const QString &label)
{
    // Trims first so that a colon followed by spaces is still found, strips every trailing colon
    // of either kind the loop tests, then trims again; for example "Name : " becomes "Name :",
    // then "Name ", then "Name".
    QString s = label.trimmed();
    while (s.endsWith(QLatin1Char(':')) || s.endsWith(QChar(0xFF1A)))
        s.chop(1);
    return s.trimmed();
}
} // namespace

TfrmPatientMerge::TfrmPatientMerge(TDMCTRL &ctrl, TDMSQL &sql, const QString &First, const QString &Second,
                                   QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_ids{First, Second}
{
    setObjectName(QStringLiteral("frmPatientMerge"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_patientmerge_cap);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    // The nine titles are in the same order as the values and object names in the patient loop.
    // Title r goes to grid row r + 1 because row 0 holds the keep buttons.
    const QString rows[] = {lang.Lbl_pname,       lang.Lbl_psex,         lang.Lbl_pbirth,
                            lang.Lbl_pident,      lang.Lbl_phonenum,     lang.Lbl_mergevisits,
                            lang.Lbl_mergestatus, lang.Lbl_mergebookings, lang.Lbl_mergestudies};
    for (int r = 0; r < int(std::size(rows)); ++r)
        grid->addWidget(new QLabel(rowTitle(rows[r]), this), r + 1, 0);
    for (int c = 0; c < 2; ++c) {
        // Column c + 1 shows m_ids[c], so First fills column 1 and Second fills column 2.
        const TDMSQL::TPatientBrief b = sql.PatientBrief(m_ids[c]);
        const TDMSQL::TPatientHoldings h = sql.PatientHoldings(m_ids[c]);
        // The suffix tells the two columns apart in object names: First's name label is tsLblNameA
        // and Second's is tsLblNameB.
        const QByteArray suffix = c == 0 ? "A" : "B";
        // Both radio buttons have this dialog as parent, and Qt's auto-exclusive radio buttons
        // under one parent act as one group. That is why sBBtnMergeClick only needs to ask whether
        // the second one is checked.
        m_keep[c] = new QRadioButton(lang.Lbl_mergekeep, this);
        m_keep[c]->setObjectName(QStringLiteral("rbKeep") + QLatin1String(suffix));
        grid->addWidget(m_keep[c], 0, c + 1);
        // The holdings counts come from QString::number, which is never blank, so a zero shows as
        // "0" and only the brief fields can turn into a dash.
        const QString values[] = {b.Name,          b.SexText,        b.Birth,
                                  b.IDNumber,      b.Phone,          QString::number(h.Visits),
                                  QString::number(h.Status), QString::number(h.Bookings), QString::number(h.Studies)};
        static const char *const names[] = {"Name", "Sex", "Birth", "IDNum", "Phone", "Visits", "Status", "Bookings", "Studies"};
        for (int r = 0; r < int(std::size(values)); ++r) {
            auto *v = new QLabel(orDash(values[r]), this);
            v->setObjectName(QStringLiteral("tsLbl") + QLatin1String(names[r]) + QLatin1String(suffix));
            // Only the name row (r == 0) is bold.
            if (r == 0) {
                QFont f = v->font();
                f.setBold(true);
                v->setFont(f);
            }
            grid->addWidget(v, r + 1, c + 1);
        }
    }
    // First is the default to keep, so pressing Merge without a choice keeps the patient the
    // register shows.
    m_keep[0]->setChecked(true);
    // The two patient columns share any extra width equally, while the title column keeps its
    // natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    auto *merge = named<QPushButton>("sBBtnMerge", lang.Btn_merge, this);
    auto *cancel = named<QPushButton>("sBBtnCancel", lang.Btn_cancel2, this);
    connect(merge, &QPushButton::clicked, this, &TfrmPatientMerge::sBBtnMergeClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(merge);
    buttons->addWidget(cancel);
    auto *root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addStretch(1);
    root->addLayout(buttons);
    setMinimumWidth(480);
    platform::widgets::setFixedDialogFlags(this);
}

bool TfrmPatientMerge::confirmed(const QString &keep, const QString &other)
{
    const TLang &lang = m_ctrl.Lang;
    platform::DialogService &dialogs = m_ctrl.Dialogs();
    const TDMSQL::TPatientBrief k = m_sql.PatientBrief(keep), o = m_sql.PatientBrief(other);
    // Puts both values into the message in place of %s, as "a / b", with a dash for a blank one.
    // It returns the user's answer.
    const auto differs = [&](const QString &message, const QString &a, const QString &b) {
        return dialogs.confirm(this, lang.Win_msgbox_cap_warning,
                               QString(message).replace(QStringLiteral("%s"), orDash(a) + QStringLiteral(" / ") + orDash(b)));
    };
    // Sex is compared by its stored code but shown by its text, falling back to the code when the
    // text is blank; for example codes M and F with no texts give "M / F". A no here ends the
    // merge before the birth date is asked about.
    if (k.Sex != o.Sex && !differs(lang.Msg_merge_sex_differs, k.SexText.isEmpty() ? k.Sex : k.SexText,
                                   o.SexText.isEmpty() ? o.Sex : o.SexText))
        return false;
    // Birth dates are compared as the strings PatientBrief returns, so any difference in the text
    // counts as a difference.
    if (k.Birth != o.Birth && !differs(lang.Msg_merge_birth_differs, k.Birth, o.Birth))
        return false;
    // Even with no differences the user still confirms once; %s becomes the kept name and %t the
    // other name.
    return dialogs.confirm(this, lang.Win_msgbox_cap_warning,
                           QString(lang.Msg_merge_confirm)
                               .replace(QStringLiteral("%s"), k.Name)
                               .replace(QStringLiteral("%t"), o.Name));
}

void TfrmPatientMerge::sBBtnMergeClick()
{
    const TLang &lang = m_ctrl.Lang;
    platform::DialogService &dialogs = m_ctrl.Dialogs();
    // Index 1 is chosen only when Second's button is checked, otherwise 0. The other patient is
    // always the remaining index.
    const int keep = m_keep[1]->isChecked() ? 1 : 0;
    const QString keepId = m_ids[keep], otherId = m_ids[1 - keep];
    if (!confirmed(keepId, otherId))
        return;
    TDMSQL::TPatientHoldings moved;
    QString error;
    // MergePatients fills moved with the counts it moved and error with the failure text. Only
    // Done reaches the code after the switch.
    switch (m_sql.MergePatients(keepId, otherId, &moved, &error)) {
    case TDMSQL::TMergeResult::Done:
        break;
    // A merge of a patient with itself and a merge with a missing patient show the same message.
    case TDMSQL::TMergeResult::Same:
    case TDMSQL::TMergeResult::NotFound:
        dialogs.information(this, lang.Win_msgbox_cap_info, lang.Msg_merge_same);
        return;
    case TDMSQL::TMergeResult::Retired:
        dialogs.information(this, lang.Win_msgbox_cap_info, lang.Msg_merge_retired);
        return;
    case TDMSQL::TMergeResult::Failed:
        // The database's error text goes into the save-failed message in place of %s.
        dialogs.error(this, lang.Win_msgbox_cap_error, QString(lang.Msg_save_failed).replace(QStringLiteral("%s"), error));
        return;
    }
    // m_kept is set only here, so KeptID stays empty after a refusal, a failed merge or Cancel.
    m_kept = keepId;
    // Each label is followed directly by its moved count, and the four parts are joined by two
    // spaces. The result fills %s in the done message.
    const QString counts = QStringList{lang.Lbl_mergevisits + QString::number(moved.Visits),
                                       lang.Lbl_mergestatus + QString::number(moved.Status),
                                       lang.Lbl_mergebookings + QString::number(moved.Bookings),
                                       lang.Lbl_mergestudies + QString::number(moved.Studies)}
                               .join(QStringLiteral("  "));
    dialogs.information(this, lang.Win_msgbox_cap_info, QString(lang.Msg_merge_done).replace(QStringLiteral("%s"), counts));
    accept();
}
