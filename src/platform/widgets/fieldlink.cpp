/*
 * Binds a control to one field of a Dataset. Dataset signals that may change the shown value
 * funnel into changed, which calls the control's refresh callback. The control writes back through
 * write, which enters edit mode when needed. m_busy is set around the dataset calls made on the
 * control's behalf, so the signals they emit do not refresh the control over text it is still
 * changing. The constructor installs the input guard, which calls commitPending on the links under
 * the focused widget before buttons and shortcuts act.
 */
#include "platform/widgets/fieldlink.h"

#include "platform/data/dataset.h"
#include "platform/widgets/inputguard.h"

namespace platform::widgets {

using platform::data::Dataset;

// Invalid and null variants both count as NULL, equal only to each other. Other values compare as
// bytes when either is a byte array, otherwise as text, so 1 and "1" are the same while NULL and
// "" differ.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString();
}

FieldLink::FieldLink(QObject *owner, std::function<void()> refresh)
    : QObject(owner)
    , m_refresh(std::move(refresh))
{
    installInputGuard();
}

void FieldLink::setCommit(std::function<void()> commit)
{
    m_commit = std::move(commit);
}

void FieldLink::commitPending()
{
    if (m_commit && isBound())
        m_commit();
}

void FieldLink::setDataField(Dataset *dataset, const QString &field)
{
    // Drops every connection from the old dataset to this link, so that dataset stops driving
    // refreshes.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    m_field = field;
    if (dataset) {
        connect(dataset, &Dataset::currentRowChanged, this, &FieldLink::changed);
        // Only changes to the row being shown matter.
        connect(dataset, &Dataset::rowChanged, this, [this](int row) {
            if (m_dataset && row == m_dataset->currentRow())
                changed();
        });
        connect(dataset, &Dataset::fieldChanged, this, [this](int row, int column) {
            // The field's index is looked up again on each signal rather than stored.
            if (m_dataset && row == m_dataset->currentRow() && column == m_dataset->fieldIndex(m_field))
                changed();
        });
        connect(dataset, &Dataset::rowsReset, this, &FieldLink::changed);
        connect(dataset, &Dataset::stateChanged, this, &FieldLink::changed);
        connect(dataset, &QObject::destroyed, this, &FieldLink::changed);
    }
    // Refreshes at once, so the control shows the new field's value, or none when unbound.
    changed();
}

Dataset *FieldLink::dataset() const
{
    return m_dataset;
}

QString FieldLink::field() const
{
    return m_field;
}

bool FieldLink::isBound() const
{
    return m_dataset && !m_field.isEmpty();
}

bool FieldLink::hasValue() const
{
    return isBound() && m_dataset->isActive() && m_dataset->currentRow() >= 0 && m_dataset->hasField(m_field);
}

QVariant FieldLink::value() const
{
    return hasValue() ? m_dataset->value(m_field) : QVariant();
}

bool FieldLink::isEditing() const
{
    return isBound() && (m_dataset->state() == Dataset::Insert || m_dataset->state() == Dataset::Edit);
}

bool FieldLink::beginEdit()
{
    if (!isBound() || !m_dataset->isActive() || !m_dataset->hasField(m_field))
        return false;
    // The dataset is already inserting or editing, so there is nothing to start.
    if (isEditing())
        return true;
    if (!m_dataset->canModify())
        return false;
    // the control is mid-change: its text is newer than the row it would be refreshed from
    m_busy = true;
    const bool ok = m_dataset->edit();
    m_busy = false;
    return ok;
}

bool FieldLink::write(const QVariant &value)
{
    if (!isBound() || !m_dataset->isActive() || !m_dataset->hasField(m_field))
        return false;
    // An unchanged value starts no edit, so leaving a field untouched keeps the row in browse.
    if (hasValue() && sameValue(m_dataset->value(m_field), value))
        return true;
    if (!beginEdit()) {
        changed(); // a dataset that cannot be edited keeps its value; show it again
        return false;
    }
    m_busy = true;
    const bool ok = m_dataset->setValue(m_field, value);
    m_busy = false;
    if (!ok)
        changed(); // show what the dataset holds
    return ok;
}

void FieldLink::changed()
{
    // Refreshes caused by the link's own dataset calls are skipped. The failure paths call changed
    // after m_busy is cleared, so those refreshes do happen.
    if (m_refresh && !m_busy)
        m_refresh();
}

} // namespace platform::widgets
