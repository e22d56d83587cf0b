/*
 * Lets the user cancel, move or change one booking through a small dialog whose fields depend on
 * its mode. ChangeCurrentAppt copies the current row of the day's booking list through CurrentAppt
 * and turns away bookings already studied, cancelled or moved. Otherwise it runs TfrmApptChange on
 * that copy. On OK the dialog checks its fields in refusal and hands them to TDMSQL's CancelAppt,
 * MoveAppt or ChangeAppt. It closes as accepted only when the store answers Done. AddApptActions
 * puts the three modes into a menu; each runs ChangeCurrentAppt and then the caller's callback.
 */
#include "appointments/uappt_change.h"

#include "app/udmctrl.h"
#include "appointments/upatient_appt_add.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dialogservice.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using platform::widgets::named;
using TState = TDMSQL::TApptState;

namespace {
// Stored booking days and expiries are text in this form; it parses booking.day and formats the
// day and expiry handed to the store.
const QString kDay = QStringLiteral("yyyy-MM-dd");

// A label's text without its closing colon, for naming the field in a message.
QString fieldName(const QString &label)
{
    QString s = label.trimmed();
    // Trailing ASCII and fullwidth colons are chopped one at a time and spaces trimmed at the end,
    // so "Reason :" is chopped to "Reason " and returned as "Reason".
    while (s.endsWith(QLatin1Char(':')) || s.endsWith(QChar(0xFF1A)))
        s.chop(1);
    return s.trimmed();
}

// ChangeMode leaves the switch to share the final return, so any mode not listed also gets the
// change caption.
QString captionOf(const TLang &lang, TfrmApptChange::TMode mode)
{
    switch (mode) {
    case TfrmApptChange::CancelMode:
        return lang.Btn_apptcancel;
    case TfrmApptChange::MoveMode:
        return lang.Btn_apptmove;
    case TfrmApptChange::ChangeMode:
        break;
    }
    return lang.Btn_apptchange;
}
} // namespace

// Only the widgets of the given mode are created and the others stay null; refusal and
// sBBtnOKClick touch only those of Mode. The booking is kept by value in m_booking.
TfrmApptChange::TfrmApptChange(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, TMode mode, const TApptShown &booking,
                               QWidget *parent)
    : QDialog(parent), Mode(mode), m_ctrl(ctrl), m_sql(sql), m_booking(booking)
{
    setObjectName(QStringLiteral("frmApptChange"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(captionOf(lang, mode));

    auto *form = new QFormLayout;
    // The header row reads: the booked day, the sort-number caption with the number, the patient
    // name and the body part, separated by runs of spaces.
    const QString shown = QStringLiteral("%1   %2 %3   %4   %5")
                              .arg(ApptDateText(booking.day), lang.Grd_sortnum, booking.num, booking.name, booking.part);
    form->addRow(named<QLabel>("tsLblBooking", lang.Lbl_booking, this), named<QLabel>("tsLblBookingText", shown, this));
    const QDate today = QDate::currentDate();
    const QDate day = QDate::fromString(booking.day, kDay);
    switch (mode) {
    case CancelMode:
        m_reason = named<QLineEdit>("sEdtReason", this);
        m_reason->setMaxLength(200);
        form->addRow(named<QLabel>("tsLblReason", lang.Lbl_cancelreason, this), m_reason);
        break;
    case MoveMode: {
        m_day = named<QCalendarWidget>("sMCApptDate", this);
        m_day->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // Past days cannot be picked, which matches the past-day checks in refusal and MoveAppt.
        m_day->setMinimumDate(today);
        // The day after the booked one, or today for a booking of a past day.
        m_day->setSelectedDate(day.isValid() && day >= today ? day.addDays(1) : today);
        form->addRow(named<QLabel>("tsLblMoveDay", lang.Lbl_moveday, this), m_day);
        break;
    }
    case ChangeMode:
        m_exp = named<platform::widgets::DateBox>("sDateEdtExp", this);
        m_exp->setAllowEmpty(false);
        m_exp->setDisplayFormat(ApptDateFormat());
        // The stored expiry is normalized before parsing; when it still is no date the booked day
        // is shown, so an empty expiry on a booking for day D shows D.
        m_exp->setDate(QDate::fromString(TDMSQL::NormalizeDateText(booking.exp), kDay).isValid()
                           ? QDate::fromString(TDMSQL::NormalizeDateText(booking.exp), kDay)
                           : day);
        m_parts = named<platform::widgets::DBLookupCombo>("DBLCbbEhParts", this);
        // The body parts of this workstation's type are loaded into FDQryBodyParts before the
        // combo is bound to it, keyed by id and showing name.
        lists.LoadBodyParts(ctrl.WSTYPEID);
        m_parts->setListSource(&lists.FDQryBodyParts, QStringLiteral("id"), QStringLiteral("name"),
                               {QStringLiteral("gen_code"), QStringLiteral("help_code"), QStringLiteral("name")},
                               {QStringLiteral("gen_code"), QStringLiteral("help_code")});
        m_parts->setKeyValue(booking.partId);
        m_phys = named<QComboBox>("DBCbbEhPhys", this);
        FillComboBox(m_phys, lists.LoadOperateList());
        // findData gives -1 when the stored physician is not in the list, leaving nothing chosen;
        // refusal then asks for a physician before anything is stored.
        m_phys->setCurrentIndex(m_phys->findData(booking.physId));
        form->addRow(named<QLabel>("tsLblExp", lang.Lbl_expdate, this), m_exp);
        form->addRow(named<QLabel>("tsLblParts", lang.Lbl_bodypart, this), m_parts);
        form->addRow(named<QLabel>("tsLblPhs", lang.Lbl_physictor, this), m_phys);
        break;
    }

    auto *ok = named<QPushButton>("sBBtnOK", lang.Btn_ok2, this);
    auto *cancel = named<QPushButton>("sBBtnCancel", lang.Btn_cancel2, this);
    // OK validates and stores through sBBtnOKClick; Cancel closes without writing anything.
    connect(ok, &QPushButton::clicked, this, &TfrmApptChange::sBBtnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addStretch(1);
    root->addLayout(buttons);
    setMinimumWidth(420);
    platform::widgets::setFixedDialogFlags(this);
}

// Checks run in order and the first failure wins. In MoveMode an invalid, past or unchanged day
// all give the same past-day message. In ChangeMode the expiry is checked before body part and
// physician.
QString TfrmApptChange::refusal() const
{
    const TLang &lang = m_ctrl.Lang;
    const QDate day = QDate::fromString(m_booking.day, kDay);
    switch (Mode) {
    case CancelMode:
        return m_reason->text().trimmed().isEmpty() ? TextNotNull(lang, fieldName(lang.Lbl_cancelreason)) : QString();
    case MoveMode: {
        const QDate to = m_day->selectedDate();
        return !to.isValid() || to < QDate::currentDate() || to == day ? lang.Msg_appt_day_past : QString();
    }
    case ChangeMode:
        // The expiry may not precede the booked day; when the booked day does not parse, only the
        // expiry's own validity counts.
        if (!m_exp->date().isValid() || (day.isValid() && m_exp->date() < day))
            return lang.Msg_appt_exp_before_day;
        if (m_parts->keyValue().toString().isEmpty())
            return TextNotNull(lang, fieldName(lang.Lbl_bodypart));
        if (m_phys->currentData().toString().isEmpty())
            return TextNotNull(lang, fieldName(lang.Lbl_physictor));
        break;
    }
    return QString();
}

// Nothing reaches the store while refusal has a message. Then the result decides: Done accepts;
// Performed, NotFound and Closed explain and reject, since the booking can no longer change;
// Refused and Failed explain and leave the window open for another try.
void TfrmApptChange::sBBtnOKClick()
{
    const TLang &lang = m_ctrl.Lang;
    platform::DialogService &dialogs = m_ctrl.Dialogs();
    const QString refused = refusal();
    if (!refused.isEmpty()) {
        dialogs.information(this, lang.Win_msgbox_cap_info, refused);
        return;
    }
    TDMSQL::TApptChangeResult r;
    switch (Mode) {
    case CancelMode:
        // The reason is sent as typed; CancelAppt trims it itself.
        r = m_sql.CancelAppt(m_booking.id, m_reason->text());
        break;
    case MoveMode:
        r = m_sql.MoveAppt(m_booking.id, m_day->selectedDate());
        break;
    case ChangeMode:
        r = m_sql.ChangeAppt(m_booking.id, m_exp->date().toString(kDay), m_parts->keyValue().toString(),
                             m_phys->currentData().toString());
        break;
    }
    using TChange = TDMSQL::TApptChange;
    switch (r.Result) {
    case TChange::Done:
        break;
    case TChange::Performed:
        dialogs.information(this, lang.Win_msgbox_cap_info, lang.Msg_appt_has_study);
        // Rejecting makes ChangeCurrentAppt return false, so its caller does not reload.
        return reject();
    case TChange::NotFound:
    case TChange::Closed:
        dialogs.information(this, lang.Win_msgbox_cap_info, lang.Msg_appt_closed);
        return reject();
    case TChange::Refused:
        dialogs.information(this, lang.Win_msgbox_cap_info, lang.Msg_appt_day_past);
        return;
    case TChange::Failed:
        // The store's error text, already cut before its statement, replaces %s in the save-failed
        // message.
        dialogs.error(this, lang.Win_msgbox_cap_error, QString(lang.Msg_save_failed).replace(QStringLiteral("%s"), r.Error));
        return;
    }
    // Only a move reports back: %s gets the new day's display text and %t the new number, so a
    // move that lands as that day's third booking shows 3.
    if (Mode == MoveMode) {
        m_newNum = r.Num;
        dialogs.information(this, lang.Win_msgbox_cap_info,
                            QString(lang.Msg_appt_moved)
                                .replace(QStringLiteral("%s"), ApptDateText(m_day->selectedDate().toString(kDay)))
                                .replace(QStringLiteral("%t"), r.Num));
    }
    accept();
}

// Reads the current row of FDQryPatientAppt; a closed dataset or no current row gives a default
// TApptShown with empty id and state 0, which callers test by the id.
TApptShown CurrentAppt(const TDMSQL &sql)
{
    TApptShown b;
    const platform::data::Dataset &ds = sql.FDQryPatientAppt;
    if (!ds.isActive() || ds.currentRow() < 0)
        return b;
    b.id = ds.asString(QStringLiteral("aid"));
    b.name = ds.asString(QStringLiteral("name"));
    b.day = ds.asString(QStringLiteral("req_date"));
    b.num = ds.asString(QStringLiteral("num"));
    b.part = ds.asString(QStringLiteral("part"));
    b.partId = ds.asString(QStringLiteral("bid"));
    b.physId = ds.asString(QStringLiteral("phys_id"));
    b.exp = ds.asString(QStringLiteral("exp_date"));
    b.state = ds.asInt(QStringLiteral("status"));
    return b;
}

bool ChangeCurrentAppt(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, TfrmApptChange::TMode mode, QWidget *parent,
                       const TWindowRunner &runner)
{
    const TApptShown b = CurrentAppt(sql);
    if (b.id.isEmpty())
        return false;
    const TLang &lang = ctrl.Lang;
    // The booking a study is being made from counts as performed.
    const bool performing = sql.PatientAppSelected && sql.PatientAppID.compare(b.id, Qt::CaseInsensitive) == 0;
    // These checks use the list's copy of the row; the store repeats them under its write lock, so
    // a booking changed elsewhere meanwhile still ends in Performed or Closed.
    if (b.state == int(TState::Processed) || performing) {
        ctrl.Dialogs().information(parent, lang.Win_msgbox_cap_info, lang.Msg_appt_has_study);
        return false;
    }
    if (b.state == int(TState::Cancelled) || b.state == int(TState::Moved)) {
        ctrl.Dialogs().information(parent, lang.Win_msgbox_cap_info, lang.Msg_appt_closed);
        return false;
    }
    // The dialog lives on the stack for the run; true only when it was accepted, which
    // sBBtnOKClick does only after a Done result.
    TfrmApptChange w(ctrl, sql, lists, mode, b, parent);
    return RunWindow(runner, w) == QDialog::Accepted;
}

void AddApptActions(QMenu &menu, TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent,
                    const std::function<void()> &changed)
{
    const TLang &lang = ctrl.Lang;
    // Whether a booking is chosen is read once, when the menu is built, and the actions keep that
    // enabled state.
    const bool chosen = !CurrentAppt(sql).id.isEmpty();
    // The texts are held by reference to members of lang, which outlives the loop.
    const struct {
        const char *name;
        const QString &text;
        TfrmApptChange::TMode mode;
    } actions[] = {{"actApptCancel", lang.Btn_apptcancel, TfrmApptChange::CancelMode},
                   {"actApptMove", lang.Btn_apptmove, TfrmApptChange::MoveMode},
                   {"actApptChange", lang.Btn_apptchange, TfrmApptChange::ChangeMode}};
    for (const auto &a : actions) {
        QAction *act = menu.addAction(a.text);
        act->setObjectName(QString::fromLatin1(a.name));
        act->setEnabled(chosen);
        const TfrmApptChange::TMode mode = a.mode;
        // ctrl, sql and lists are captured by reference and must outlive the action; parent is the
        // context object, so the connection ends with it. changed runs only when it is set and the
        // change was accepted.
        QObject::connect(act, &QAction::triggered, parent, [&ctrl, &sql, &lists, parent, mode, changed] {
            if (ChangeCurrentAppt(ctrl, sql, lists, mode, parent) && changed)
                changed();
        });
    }
}
