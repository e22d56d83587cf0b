#pragma once
// Small pieces the dictionary windows share: buttons by name, the two validation messages, and
// putting lookup entries into plain controls and grid columns.

#include "db/udmlstsrc.h"

#include <QString>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QWidget;
class TDMCTRL;
class TLang;

namespace platform::widgets {
class DBGrid;
}

QPushButton *DictButton(QWidget *parent, const char *name, const QString &text);

// "%s" must not be empty.
QString TextNotNull(const TLang &lang, const QString &label);
// "%t" "%s" is already in use.
QString TextInUse(const TLang &lang, const QString &label, const QString &value);
// An information box captioned Win_msgbox_cap_info.
void DictInfo(TDMCTRL &ctrl, QWidget *parent, const QString &text);
bool DictConfirm(TDMCTRL &ctrl, QWidget *parent, const QString &text);

// Appends the entries to a drop-down (keys as item data); selects the default entry when there
// is one. Nothing changes without entries.
void FillComboBox(QComboBox *box, const TPickItems &items);
// Appends the entries to the pick list of a grid's column.
void FillGridPickList(platform::widgets::DBGrid *grid, int column, const TPickItems &items);
// One item per saved query: name, code, title, description, its id under Qt::UserRole.
void FillQueryListView(QTreeWidget *view, const QList<TQueryListItem> &queries);
