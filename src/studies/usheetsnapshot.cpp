/*
 * Keeps the current row of each given dataset that is inserting or editing, together with all its
 * field values. Restore reloads those datasets and puts the values back on the row with the same
 * key, or on a newly appended row.
 */
#include "studies/usheetsnapshot.h"

#include "platform/data/dataset.h"

using platform::data::Dataset;

namespace {
QVariantList rowValues(const Dataset &ds)
{
    QVariantList values;
    for (int i = 0; i < ds.fieldCount(); ++i)
        values << ds.value(i);
    return values;
}
} // namespace

TSheetSnapshot::TSheetSnapshot(const QList<Dataset *> &current)
{
    for (Dataset *ds : current) {
        if (!ds->isActive() || (ds->state() != Dataset::Insert && ds->state() != Dataset::Edit))
            continue;
        m_rows.append({ds, rowValues(*ds)});
        m_sets << ds;
    }
}

void TSheetSnapshot::Restore() const
{
    for (Dataset *ds : m_sets)
        ds->refresh();
    for (const Row &row : m_rows) {
        Dataset &ds = *row.ds;
        // Rows are matched by key field; a dataset without one cannot be matched and is skipped. A
        // row whose values are already equal is left untouched.
        const int key = ds.fieldIndex(ds.keyField());
        if (key < 0)
            continue;
        const QVariant id = row.values.value(key);
        if (!ds.locate(ds.keyField(), id)) {
            if (!ds.append())
                continue;
        } else {
            bool same = true;
            for (int i = 0; same && i < row.values.size(); ++i)
                same = ds.value(i) == row.values.at(i);
            if (same)
                continue;
        }
        for (int i = 0; i < row.values.size(); ++i)
            if (!ds.isFieldReadOnly(i) && ds.value(i) != row.values.at(i))
                ds.setValue(i, row.values.at(i));
    }
}
