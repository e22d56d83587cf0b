/*
 * Builds two modal editors: one for the current dictionary-type row and one for the current item
 * row. Each writes straight into the TDMSQL dataset its caller already put into insert or edit.
 * Named widgets are tied to columns by bindFields, which returns the pairs it could not bind. Save
 * calls Validate, and AcceptUnlessRefused closes the window only when the check passes. Posting or
 * cancelling the row is left to the caller.
 */
#include "dict/udatadic_edit.h"

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbcontrols.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::DBCheckBox;
using platform::widgets::DBEdit;
using platform::widgets::named;

namespace {


} // namespace

Tfrmdatadic_type_edit::Tfrmdatadic_type_edit(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_inserting(sql.FDQryddt.state() == Dataset::Insert)
{
    setObjectName(QStringLiteral("frmdatadic_type_edit"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_dictypeedit_cap);
    Dataset &ds = sql.FDQryddt;
    // Values from when the window opened are handed to CheckFields with each field.
    m_oldCode = ds.asString(QStringLiteral("dic_code"));
    m_oldSysName = ds.asString(QStringLiteral("dic_sys_name"));

    auto *form = new QFormLayout;
    form->addRow(lang.Grd_diccode, named<DBEdit>("edtCode", this));
    auto *sysName = named<DBEdit>("edtSysName", this);
    sysName->setEnabled(m_inserting); // programs find the dictionary by it
    form->addRow(lang.Grd_sysname, sysName);
    form->addRow(lang.Grd_dicname, named<DBEdit>("edtName", this));
    form->addRow(lang.Grd_standard, named<DBEdit>("edtStandard", this));
    auto *tree = named<DBCheckBox>("chkTree", this);
    tree->setText(lang.Grdlst_tree);
    // The tree flag can be set only on a new type, like the system name.
    tree->setEnabled(m_inserting);
    auto *system = named<DBCheckBox>("chkSystem", this);
    system->setText(lang.Grdlst_system);
    system->setEnabled(false); // only seed data makes system dictionaries
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(tree);
    boxes->addWidget(system);
    boxes->addStretch(1);
    form->addRow(QString(), boxes);

    QPushButton *save = nullptr;
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    // ActionCancelRow fills in save with its action button, so the connect below needs it to be
    // non-null.
    root->addLayout(ActionCancelRow(this, lang, "btnSave", lang.Btn_save2, &save));
    connect(save, &QPushButton::clicked, this, &Tfrmdatadic_type_edit::btnSaveClick);
    m_unbound = platform::widgets::bindFields(this, &ds,
                                              {{"edtCode", "dic_code"}, {"edtSysName", "dic_sys_name"},
                                               {"edtName", "dic_name"}, {"edtStandard", "stardand"},
                                               {"chkTree", "dic_struct"}, {"chkSystem", "dic_sys"}});
    // Width is fixed at 420, and the height follows the form's own size hint.
    resize(420, sizeHint().height());
    platform::widgets::setFixedDialogFlags(this);
}

QString Tfrmdatadic_type_edit::Validate()
{
    const TLang &lang = m_ctrl.Lang;
    // Checks code, system name and name against the dic_type table. The insert flag is passed with
    // them.
    return CheckFields(m_sql, lang, m_sql.FDQryddt, QStringLiteral("dic_type"), m_inserting,
                       {{"dic_code", lang.Grd_diccode, m_oldCode},
                        {"dic_sys_name", lang.Grd_sysname, m_oldSysName},
                        {"dic_name", lang.Grd_dicname, QString(), false}});
}

void Tfrmdatadic_type_edit::btnSaveClick()
{
    AcceptUnlessRefused(m_ctrl, this, Validate());
}

Tfrmdatadic_edit::Tfrmdatadic_edit(TDMCTRL &ctrl, TDMSQL &sql, const QString &typeId, const QString &parentText,
                                   QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_typeId(typeId),
      m_inserting(sql.FDQryddlist.state() == Dataset::Insert)
{
    setObjectName(QStringLiteral("frmdatadic_edit"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_dicdataedit_cap);
    Dataset &ds = sql.FDQryddlist;
    m_oldCode = ds.asString(QStringLiteral("data_code"));
    m_oldHelp = ds.asString(QStringLiteral("help_code"));

    // A read-only display of the parent text. It is not bound to any column.
    auto *parentInfo = new QLineEdit(parentText, this);
    parentInfo->setObjectName(QStringLiteral("edtParent"));
    parentInfo->setReadOnly(true);
    auto *code = named<DBEdit>("edtCode", this);
    // The code field accepts digits only.
    code->setCharFilter(platform::widgets::CharFilter::Digits);
    auto *value = named<DBEdit>("edtValue", this);
    // Filling in the help code happens when focus leaves the value field, not on each keystroke.
    connect(value, &DBEdit::left, this, &Tfrmdatadic_edit::edtValueExit);
    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_parentinfo, parentInfo);
    form->addRow(lang.Grd_datacode, code);
    form->addRow(lang.Grd_datavalue, value);
    form->addRow(lang.Grd_helpcode, named<DBEdit>("edtHelpCode", this));
    form->addRow(lang.Grd_stvalue, named<DBEdit>("edtStValue", this));

    QPushButton *save = nullptr;
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(ActionCancelRow(this, lang, "btnSave", lang.Btn_save2, &save));
    connect(save, &QPushButton::clicked, this, &Tfrmdatadic_edit::btnSaveClick);
    m_unbound = platform::widgets::bindFields(this, &ds,
                                              {{"edtCode", "data_code"}, {"edtValue", "data_value"},
                                               {"edtHelpCode", "help_code"}, {"edtStValue", "st_value"}});
    resize(440, sizeHint().height());
    platform::widgets::setFixedDialogFlags(this);
}

// Replaces help_code with GetPYCode of data_value in upper case, overwriting anything typed there.
// It does nothing outside insert or edit, or when the value is empty.
void Tfrmdatadic_edit::edtValueExit()
{
    Dataset &ds = m_sql.FDQryddlist;
    if (ds.state() != Dataset::Insert && ds.state() != Dataset::Edit)
        return;
    const QString value = ds.asString(QStringLiteral("data_value"));
    if (!value.isEmpty())
        ds.setValue(QStringLiteral("help_code"), TDMCTRL::GetPYCode(value).toUpper());
}

QString Tfrmdatadic_edit::Validate()
{
    const TLang &lang = m_ctrl.Lang;
    // Checks code, help code and value against dic_data. The check is scoped with the filter
    // type_id=:type_id, bound to this window's type.
    return CheckFields(m_sql, lang, m_sql.FDQryddlist, QStringLiteral("dic_data"), m_inserting,
                       {{"data_code", lang.Grd_datacode, m_oldCode},
                        {"help_code", lang.Grd_helpcode, m_oldHelp},
                        {"data_value", lang.Grd_datavalue, QString(), false}},
                       QStringLiteral("type_id=:type_id"), {{QStringLiteral("type_id"), m_typeId}});
}

void Tfrmdatadic_edit::btnSaveClick()
{
    AcceptUnlessRefused(m_ctrl, this, Validate());
}
