/*
 * Binds data-aware controls to dataset fields. bindFields looks up each row's objectName under the
 * root widget and checks the field against an open dataset, then hands the control to bindField.
 * bindField tries each control type in turn and calls setDataField on the first that matches.
 */
#include "platform/widgets/bindfields.h"

#include "platform/data/dataset.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dblookupcombo.h"

namespace platform::widgets {

namespace {

template <class C>
bool bindAs(QWidget *control, platform::data::Dataset *dataset, const QString &field)
{
    // qobject_cast gives null for any other type, so the caller's || chain moves on to the next
    // control type.
    auto *c = qobject_cast<C *>(control);
    if (!c)
        return false;
    c->setDataField(dataset, field);
    return true;
}

} // namespace

bool bindField(QWidget *control, platform::data::Dataset *dataset, const QString &field)
{
    // DBDateBox before any plain line edit: it is one.
    return bindAs<DBDateBox>(control, dataset, field) || bindAs<DBEdit>(control, dataset, field) ||
           bindAs<DBMemo>(control, dataset, field) || bindAs<DBSpinBox>(control, dataset, field) ||
           bindAs<DBCheckBox>(control, dataset, field) || bindAs<DBText>(control, dataset, field) ||
           bindAs<DBLookupCombo>(control, dataset, field);
}

QStringList bindFields(QWidget *root, platform::data::Dataset *dataset, std::initializer_list<FieldBinding> table)
{
    QStringList unbound;
    for (const FieldBinding &row : table) {
        const QString name = QString::fromLatin1(row.control);
        QWidget *control = root ? root->findChild<QWidget *>(name) : nullptr;
        const QString field = QString::fromLatin1(row.field);
        // A dataset that is open already tells a mistyped field at once.
        const bool fieldKnown = !dataset || !dataset->isActive() || dataset->hasField(field);
        if (!control || !fieldKnown || !bindField(control, dataset, field))
            unbound << name;
    }
    return unbound;
}

} // namespace platform::widgets
