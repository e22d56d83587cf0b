#pragma once
// What a dataset tells its connection's observer about a row it wrote.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace platform::data {

// One row a dataset wrote: the table, the row's key, and per changed column its value before and
// after (before is invalid for an insert, after for a delete). row holds the row's stored values
// as they stand after the write (before it, for a delete).
struct RowWrite {
    enum Kind { Insert, Update, Delete };
    Kind kind = Insert;
    QString table;
    QVariant key;
    struct Change {
        QString column;
        QVariant before, after;
    };
    QList<Change> changes;
    QVariantMap row; // column name in lower case -> value
    // The write belongs to a transaction its caller opened and commits: what the observer keeps
    // of it may wait for that commit (see TransactionObserver).
    bool deferred = false;
};
// Told of every row a dataset writes, inside the same transaction; returning false (with *error)
// undoes that write and makes the store fail.
using WriteObserver = std::function<bool(const RowWrite &write, QString *error)>;

// Told when a transaction of beginTransaction() begins, is about to commit and was rolled back.
// Refusing BeforeCommit (with *error) makes the commit fail; the caller then rolls back.
enum class TransactionEvent { Begin, BeforeCommit, Rollback };
using TransactionObserver = std::function<bool(TransactionEvent event, QString *error)>;

} // namespace platform::data
