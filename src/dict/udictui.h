#pragma once
// Small pieces the dictionary windows share: buttons by name, the two validation messages, and
// putting lookup entries into plain controls and grid columns.

#include "db/udmlstsrc.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class QAbstractButton;
class QComboBox;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QPixmap;
class QTreeWidget;
class QWidget;
class TDMCTRL;
class TLang;
class TDMSQL;
namespace platform::data {
class Dataset;
}

namespace platform::widgets {
class DBGrid;
}

QPushButton *DictButton(QWidget *parent, const char *name, const QString &text);
// A tool bar button of a window: a 32-pixel icon over its text, named name.
QToolButton *ToolBarButton(QWidget *parent, const char *name, const QString &text, const QPixmap &icon);
// The bottom row of an edit window: the action button (named name, showing text) and Cancel,
// which rejects the window, both on the right. The action button is given back in *action.
QHBoxLayout *ActionCancelRow(QDialog *dlg, const TLang &lang, const char *name, const QString &text,
                             QPushButton **action);

// "%s" must not be empty.
QString TextNotNull(const TLang &lang, const QString &label);
// "%t" "%s" is already in use.
QString TextInUse(const TLang &lang, const QString &label, const QString &value);
// A field an edit window checks before it stores: its label for the messages, its value before
// the edit (a repeat is only looked for when the row is new or the value changed), and whether
// it must be unique in the table.
struct TFieldCheck {
    const char *field;
    QString label;
    QString oldValue;
    bool unique = true;
};
// Empty fields first, then repeats (under filter), each in the order given: the text of the
// first refusal, or empty when the row may be stored.
QString CheckFields(TDMSQL &sql, const TLang &lang, const platform::data::Dataset &ds, const QString &table,
                    bool inserting, const QList<TFieldCheck> &fields, const QString &filter = QString(),
                    const QVariantMap &params = QVariantMap());

// Stores the row being inserted or edited; when the store fails, shows why in an error box and
// cancels the row. True when stored.
bool PostOrCancel(TDMCTRL &ctrl, QWidget *parent, platform::data::Dataset &ds);
// An edit window's Save: shows the refusal, or closes the window with OK when there is none.
void AcceptUnlessRefused(TDMCTRL &ctrl, QDialog *dialog, const QString &refusal);

// An information box captioned Win_msgbox_cap_info.
void DictInfo(TDMCTRL &ctrl, QWidget *parent, const QString &text);
bool DictConfirm(TDMCTRL &ctrl, QWidget *parent, const QString &text);
// The enable/disable button of a list follows its row: "Enable" and its icon on a disabled row,
// else "Disable".
void ShowToggleState(const TDMCTRL &ctrl, QAbstractButton *button, bool disabled);
// Deletes the current row unless stored data refers to it (refColumn holding its id): tells why
// when it is referred to (denyText), asks first (confirmText), logs logLine + the row's name when
// logLine is given, and shows why a delete failed. "%s" in the texts is the row's name.
void DeleteUnlessReferenced(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent, platform::data::Dataset &ds,
                            const QString &refColumn, const QString &denyText, const QString &confirmText,
                            const QString &logLine = QString());

// Appends the entries to a drop-down (keys as item data); selects the default entry when there
// is one. Nothing changes without entries.
void FillComboBox(QComboBox *box, const TPickItems &items);
// Appends the entries to the pick list of a grid's column.
void FillGridPickList(platform::widgets::DBGrid *grid, int column, const TPickItems &items);
// One item per saved query: name, code, title, description, its id under Qt::UserRole.
void FillQueryListView(QTreeWidget *view, const QList<TQueryListItem> &queries);
