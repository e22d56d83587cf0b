#pragma once
// The rows a Save is about to store, kept so that they can be put back unsaved when the
// transaction that stored them could not be committed: the window then still holds what was
// typed, and a later Save stores it.

#include <QList>
#include <QVariantList>

namespace platform::data {
class Dataset;
}

class TSheetSnapshot
{
public:
    // The current row of each dataset that is being written.
    explicit TSheetSnapshot(const QList<platform::data::Dataset *> &current);
    // After a rollback: each kept row is read again from the database and given its kept values,
    // a row the database does not have is added again; such rows are left being written.
    void Restore() const;

private:
    struct Row {
        platform::data::Dataset *ds;
        QVariantList values;
    };
    QList<Row> m_rows;
    QList<platform::data::Dataset *> m_sets;
};
