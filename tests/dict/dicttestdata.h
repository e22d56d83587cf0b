/*
 * Inserts dictionary types and items into a test database through bound parameters, and reads back
 * one counted value. addType and addItem build the derived columns themselves ("T" plus the id as
 * the type code, a fixed prefix plus sysName as its name, "H" plus the code as the help code), so
 * a test passes only what it varies. hide and deleted are stored as 0.
 */
#pragma once
// Rows the dictionary tests put into a fresh database, through bound statements.

#include "db/udmsql.h"

#include <QString>
#include <QVariant>

namespace dicttest {

// Type ids of dictionaries the database already holds; the tests pass them as type_id when they
// read, add or mark items of those dictionaries.
inline const QString kSexType = QStringLiteral("1FAF8E49-07D0-4E42-A532-8DB4CB5D1BB5");
inline const QString kDivType = QStringLiteral("DD220A60-028B-5539-A9FD-71152DFE688C");

// A user dictionary; returns its id.
inline QString addType(TDMSQL &sql, const QString &id, const QString &sysName, int tree = 0, int keyType = 0,
                       int system = 0)
{
    // tree is stored as dic_struct and system as dic_sys; the id is returned as passed, so a
    // caller can chain it into addItem.
    sql.FDConn.execute(QStringLiteral("insert into dic_type (id,dic_code,dic_name,dic_sys,dic_sys_name,dic_struct,"
                                      "key_type,hide) values (?,?,?,?,?,?,?,0)"),
                       {id, QStringLiteral("T") + id, QStringLiteral("字典 ") + sysName, system, sysName, tree,
                        keyType});
    return id;
}

// parent is a QVariant so that an empty QVariant stores p_id as NULL for list items; the tree
// tests pass the type id as the parent of first-level nodes.
inline void addItem(TDMSQL &sql, const QString &id, const QString &type, const QVariant &parent, int layer,
                    const QString &code, const QString &value, int isDefault = 0, int leaf = 1)
{
    sql.FDConn.execute(QStringLiteral("insert into dic_data (id,type_id,p_id,layer,leaf,data_code,data_value,"
                                      "help_code,is_default,deleted) values (?,?,?,?,?,?,?,?,?,0)"),
                       {id, type, parent, layer, leaf, code, value, QStringLiteral("H") + code, isDefault});
}

// Returns the first column of the first row as a long long, so any single-value query works, not
// only count(*).
inline qlonglong count(TDMSQL &sql, const QString &sqlText, const QVariantList &params = {})
{
    return sql.FDConn.scalar(sqlText, params).toLongLong();
}

} // namespace dicttest
