#pragma once
// Copying rows between two databases by column position: the n-th column of a source row goes
// into the n-th column of the target table. Values travel as SQLite values, unconverted, so a
// copy is exact (integers, reals, text and blobs alike).

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace platform::data {

class Connection;

struct CopyResult {
    bool ok = false;
    qint64 rows = 0; // rows written (also on failure: those written before it)
    QString error;   // why it stopped
};

// Every row of selectSql (its ? parameters bound from params) on source into table on target,
// in the order the select gives them.
// The select must give as many columns as the table has. step, when given, is called after
// every stepEvery rows with the number copied so far; it returns false to stop (an error then).
// Runs inside whatever transaction the target has open: the caller decides atomicity.
CopyResult copyRows(Connection &source, const QString &selectSql, const QVariantList &params, Connection &target,
                    const QString &table, const std::function<bool(qint64)> &step = {}, int stepEvery = 1024);

// The column names of a table as the database declares them, in order; empty when there is no
// such table.
QStringList tableColumns(Connection &conn, const QString &table);

} // namespace platform::data
