/*
 * Helpers shared by the dictionary windows: named buttons and button rows, the not-null and in-use
 * messages, message boxes through TDMCTRL's dialog service, filling lookup controls, and the
 * validate, post and accept steps of an edit window. An edit window's Save runs CheckFields and
 * hands its text to AcceptUnlessRefused. The opener then calls PostOrCancel on the dataset row
 * that window edited.
 */
#include "dict/udictui.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

using platform::data::Dataset;

QPushButton *DictButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QToolButton *ToolBarButton(QWidget *parent, const char *name, const QString &text, const QPixmap &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(64);
    return b;
}

QHBoxLayout *ActionCancelRow(QDialog *dlg, const TLang &lang, const char *name, const QString &text,
                             QPushButton **action)
{
    *action = DictButton(dlg, name, text);
    auto *cancel = DictButton(dlg, "btnCancel", lang.Btn_cancel2);
    // Cancel rejects the dialog directly; the action button is left for the caller to connect.
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(*action);
    row->addWidget(cancel);
    return row;
}

QString TextNotNull(const TLang &lang, const QString &label)
{
    // Every "%s" in the message is replaced by the label.
    return QString(lang.Msg_txt_not_null).replace(QStringLiteral("%s"), label);
}

QString TextInUse(const TLang &lang, const QString &label, const QString &value)
{
    // The label first, so that a "%s" inside it is not taken for the value's place.
    QString text = lang.Msg_txt_in_use;
    // Only the first %s is swapped for a placeholder character; then %t becomes the label and the
    // placeholder becomes the value. With "%t %s is in use", label Code and value 01, the text
    // reads "Code 01 is in use".
    const int at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        text.replace(at, 2, QStringLiteral("\x01"));
    text.replace(QStringLiteral("%t"), label);
    return text.replace(QStringLiteral("\x01"), value);
}

void DictInfo(TDMCTRL &ctrl, QWidget *parent, const QString &text)
{
    ctrl.Dialogs().information(parent, ctrl.Lang.Win_msgbox_cap_info, text);
}

bool DictConfirm(TDMCTRL &ctrl, QWidget *parent, const QString &text)
{
    return ctrl.Dialogs().confirm(parent, ctrl.Lang.Win_msgbox_cap_info, text);
}

void ShowToggleState(const TDMCTRL &ctrl, QAbstractButton *button, bool disabled)
{
    // Icon 0 goes with Enable on a disabled row, and icon 1 with Disable otherwise.
    constexpr int kEnableIcon = 0, kDisableIcon = 1;
    button->setText(disabled ? ctrl.Lang.Btn_enable : ctrl.Lang.Btn_disable);
    button->setIcon(QIcon(ctrl.ImageList32().value(disabled ? kEnableIcon : kDisableIcon)));
}

void DeleteUnlessReferenced(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent, Dataset &ds, const QString &refColumn,
                            const QString &denyText, const QString &confirmText, const QString &logLine)
{
    // Without an open dataset or a current row there is nothing to delete, and no message is
    // shown.
    if (!ds.isActive() || ds.isEmpty())
        return;
    const QString name = ds.asString(QStringLiteral("name"));
    // The reference check runs before the question, so a referenced row is refused without asking.
    if (!sql.DeleteDataAllow(refColumn, ds.asString(QStringLiteral("id")))) {
        DictInfo(ctrl, parent, QString(denyText).replace(QStringLiteral("%s"), name));
        return;
    }
    if (!DictConfirm(ctrl, parent, QString(confirmText).replace(QStringLiteral("%s"), name)))
        return;
    // The log line is written once the user confirms, before the remove is tried.
    if (!logLine.isEmpty())
        Log->Info(logLine + name);
    if (!ds.remove())
        ctrl.Dialogs().error(parent, ctrl.Lang.Win_msgbox_cap_error, ds.lastError());
}

void FillComboBox(QComboBox *box, const TPickItems &items)
{
    if (items.texts.isEmpty())
        return;
    // defaultIndex counts among the appended entries: a box already holding one item, with default
    // 2, selects index 3.
    const int base = box->count();
    for (int i = 0; i < items.texts.size(); ++i)
        box->addItem(items.texts.at(i), items.keys.value(i));
    if (items.defaultIndex >= 0)
        box->setCurrentIndex(base + items.defaultIndex);
}

void FillGridPickList(platform::widgets::DBGrid *grid, int column, const TPickItems &items)
{
    const QString field = grid->fieldAt(column);
    if (field.isEmpty())
        return;
    for (int i = 0; i < items.texts.size(); ++i)
        grid->appendPickItem(field, items.texts.at(i), items.keys.value(i));
}

void FillQueryListView(QTreeWidget *view, const QList<TQueryListItem> &queries)
{
    view->clear();
    for (const TQueryListItem &q : queries) {
        auto *item = new QTreeWidgetItem(view, {q.name, q.code, q.title, q.description});
        item->setData(0, Qt::UserRole, q.id);
    }
}

QString CheckFields(TDMSQL &sql, const TLang &lang, const platform::data::Dataset &ds, const QString &table,
                    bool inserting, const QList<TFieldCheck> &fields, const QString &filter,
                    const QVariantMap &params)
{
    // All fields are checked for emptiness before any repeat query reaches the database, so an
    // empty field is reported even when an earlier field repeats.
    for (const TFieldCheck &f : fields)
        if (ds.asString(QString::fromLatin1(f.field)).isEmpty())
            return TextNotNull(lang, f.label);
    for (const TFieldCheck &f : fields) {
        const QString field = QString::fromLatin1(f.field);
        const QString value = ds.asString(field);
        // When editing, an unchanged value is not looked up, so the row never collides with
        // itself; on insert every unique field is looked up.
        if (f.unique && (inserting || value != f.oldValue) && sql.CheckCodeRepeat(table, field, value, filter, params))
            return TextInUse(lang, f.label, value);
    }
    return QString();
}

bool PostOrCancel(TDMCTRL &ctrl, QWidget *parent, platform::data::Dataset &ds)
{
    if (ds.post())
        return true;
    ctrl.Dialogs().error(parent, ctrl.Lang.Win_msgbox_cap_error, ds.lastError());
    // Cancelling after the error takes the dataset out of insert or edit state and drops the row's
    // changes.
    ds.cancel();
    return false;
}

void AcceptUnlessRefused(TDMCTRL &ctrl, QDialog *dialog, const QString &refusal)
{
    if (!refusal.isEmpty())
        DictInfo(ctrl, dialog, refusal);
    else
        dialog->accept();
}
