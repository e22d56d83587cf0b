#pragma once
// Pieces the patient, visit and health-status windows share: the hospital header, the read-only
// creator and modifier boxes that follow the current row, the patient lines of the visit and
// status windows, the lookup boxes over the pick lists, and storing a row.

#include <QString>

#include <functional>

class QComboBox;
class QDialog;
class QLabel;
class QWidget;
class TDMCTRL;
class TDMList;
class TDMSQL;

namespace platform::data {
class Dataset;
}
namespace platform::widgets {
class DBLookupCombo;
}

// How a window opens another one modally; tests run them without a modal loop.
using TWindowRunner = std::function<int(QDialog &)>;
int RunWindow(const TWindowRunner &runner, QDialog &dialog);

// The record form's look: a white sheet with a framed edge, the hospital name and the form's
// title in bold, and, when given, a grey shadow behind it.
void StyleFormPanel(QWidget *form, QLabel *hospital, QLabel *title, QWidget *shadow = nullptr);

// The hospital name and its English name.
void SetHospitalHeader(const TDMCTRL &ctrl, QLabel *name, QLabel *englishName);

// Fills the two read-only boxes with the users and keeps them on the current row's creator and
// modifier.
void FollowCreatorModifier(TDMList &lists, platform::data::Dataset &ds, QComboBox *creator, QComboBox *modifier);

// A lookup box over a dictionary list: shows the text, keyed on keyField, the drop-down shows
// code, help code and text, and a typed code or help code picks its item.
void SetDicLookup(platform::widgets::DBLookupCombo *box, platform::data::Dataset &list,
                  const QString &keyField = QStringLiteral("data_code"));

// "Name: ...", "Sex: ...", "Date of birth: ..." of the current patient.
void SetPatientLines(const TDMCTRL &ctrl, const TDMSQL &sql, const QString &PSex, QLabel *name, QLabel *sex,
                     QLabel *birth);

// Stores the row being added or edited. A required field left empty has shown its message
// already; any other failure is shown in an error box. The row stays as it was when not stored.
bool StoreRow(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent, platform::data::Dataset &ds);

// Before a new patient row is stored: when a stored patient has the same name, sex and birth
// date, asks whether to store it all the same. False when the user goes back.
bool ConfirmNewPatient(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent, const platform::data::Dataset &patient);

bool IsEditing(const platform::data::Dataset &ds);
