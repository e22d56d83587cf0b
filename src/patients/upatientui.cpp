/*
 * Holds helpers shared by the patient windows. They run a dialog modally or through a given
 * runner, style the form and fill the hospital header, keep two read-only user boxes on a
 * dataset's current row, and point lookup boxes at dictionary lists. Other helpers check a new
 * patient against stored ones and store a row, showing an error box only when no refusal was
 * recorded.
 */
#include "patients/upatientui.h"

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dialogservice.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>

using platform::data::Dataset;

// With an empty runner the dialog runs its own modal loop; otherwise the runner's return value is
// the result.
int RunWindow(const TWindowRunner &runner, QDialog &dialog) { return runner ? runner(dialog) : dialog.exec(); }

void StyleFormPanel(QWidget *form, QLabel *hospital, QLabel *title, QWidget *shadow)
{
    // Palettes, not style sheets: a sheet on the form would polish every control on it again.
    auto fill = [](QWidget *w, const QColor &colour) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, colour);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    };
    // The form is filled white and the shadow, when given, grey, each through its own palette.
    fill(form, Qt::white);
    if (shadow)
        fill(shadow, QColor(0xa8, 0xa8, 0xa8));
    QFont big = hospital->font();
    big.setBold(true);
    // The fonts are scaled from their current size: a 9 pt font becomes 11.7 pt for the hospital
    // and 10.35 pt for the title.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    hospital->setFont(big);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title->setFont(bold);
}

void SetHospitalHeader(const TDMCTRL &ctrl, QLabel *name, QLabel *englishName)
{
    name->setText(ctrl.HospitalName);
    englishName->setText(ctrl.HospitalEName);
}

void FollowCreatorModifier(TDMList &lists, Dataset &ds, QComboBox *creator, QComboBox *modifier)
{
    // The users are loaded once and fill both boxes. The boxes are disabled, so they only show.
    const TPickItems users = lists.LoadOperateList();
    for (QComboBox *box : {creator, modifier}) {
        box->clear();
        FillComboBox(box, users);
        box->setEnabled(false);
    }
    // The lambda holds ds by reference, so the dataset has to outlive the creator box. Without a
    // current row both boxes get an empty id.
    auto follow = [&ds, creator, modifier] {
        const bool row = ds.isActive() && ds.currentRow() >= 0;
        // No user (a row never modified) shows nothing rather than the last row's user.
        creator->setCurrentIndex(-1);
        modifier->setCurrentIndex(-1);
        TDMCTRL::AdvDBCbbSelectItemID(row ? ds.asString(QStringLiteral("create_u_id")) : QString(), creator);
        TDMCTRL::AdvDBCbbSelectItemID(row ? ds.asString(QStringLiteral("modify_u_id")) : QString(), modifier);
    };
    // Row moves, row changes, resets and field edits all re-run follow. The creator box is the
    // context object, so the connections end when that box is destroyed.
    QObject::connect(&ds, &Dataset::currentRowChanged, creator, follow);
    QObject::connect(&ds, &Dataset::rowChanged, creator, follow);
    QObject::connect(&ds, &Dataset::rowsReset, creator, follow);
    QObject::connect(&ds, &Dataset::fieldChanged, creator, follow);
    // Run once now, so the boxes show the current row before any signal arrives.
    follow();
}

void SetDicLookup(platform::widgets::DBLookupCombo *box, Dataset &list, const QString &keyField)
{
    // The text shown is data_value. The keyField default of data_code makes the stored value the
    // code.
    box->setListSource(&list, keyField, QStringLiteral("data_value"),
                       {QStringLiteral("data_code"), QStringLiteral("help_code"), QStringLiteral("data_value")},
                       {QStringLiteral("data_code"), QStringLiteral("help_code")});
}

void SetPatientLines(const TDMCTRL &ctrl, const TDMSQL &sql, const QString &PSex, QLabel *name, QLabel *sex,
                     QLabel *birth)
{
    const Dataset &p = sql.FDQryPatient;
    const bool row = p.isActive() && p.currentRow() >= 0;
    // The name is trimmed. Without a current row, the name and birth lines show only their labels.
    name->setText(ctrl.Lang.Lbl_pname + (row ? p.asString(QStringLiteral("name")).trimmed() : QString()));
    sex->setText(ctrl.Lang.Lbl_psex + PSex);
    birth->setText(ctrl.Lang.Lbl_pbirth + (row ? p.asString(QStringLiteral("birth")) : QString()));
}

bool ConfirmNewPatient(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent, const Dataset &patient)
{
    // Only a row being inserted that has a non-empty name is checked; edits and nameless rows pass
    // at once.
    if (!patient.isActive() || patient.state() != Dataset::Insert)
        return true;
    const QString name = patient.asString(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return true;
    const QString same = sql.FindSamePatient(name, patient.asString(QStringLiteral("sex")),
                                             patient.asDate(QStringLiteral("birth")), patient.asString(QStringLiteral("id")));
    if (same.isEmpty())
        return true;
    // The %s in the message becomes the trimmed name, and the user's answer is the result.
    return ctrl.Dialogs().confirm(parent, ctrl.Lang.Win_msgbox_cap_warning,
                                  QString(ctrl.Lang.Msg_patient_duplicate).replace(QStringLiteral("%s"), name));
}

bool StoreRow(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent, Dataset &ds)
{
    if (ds.post())
        return true;
    // A non-empty PostRefusal means the refusal has already been told, so only other failures get
    // the error box with lastError.
    if (sql.PostRefusal.isEmpty())
        ctrl.Dialogs().error(parent, ctrl.Lang.Win_msgbox_cap_error, ds.lastError());
    return false;
}

// True in the insert or edit state only.
bool IsEditing(const Dataset &ds) { return ds.state() == Dataset::Insert || ds.state() == Dataset::Edit; }
