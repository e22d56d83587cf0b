// Import of print formats and saved queries from a format file (opened on FDConnExp).

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"

#include <QUuid>

using platform::data::Connection;
using platform::data::Statement;

namespace {

// The rows of a statement as lists of values, in column order.
QList<QVariantList> readRows(Connection &conn, const QString &sql, const QVariantList &params, QString *error)
{
    QList<QVariantList> rows;
    Statement st = conn.prepare(sql);
    if (!st.isValid() || !st.bindPositional(params)) {
        *error = !st.errorText().isEmpty() ? st.errorText() : conn.lastError();
        // Prepare or bind failure: the statement's own error text comes first, then the
        // connection's last error, then a fixed text. This way `error` is never left empty on a
        // failure, and callers tell a failure from "no row matched" by testing `error`, not the
        // row count.
        if (error->isEmpty())
            *error = QStringLiteral("Cannot read the format file");
        return rows;
    }
    for (;;) {
        // `step` is called until `Done`. Each `Row` becomes one list with one value per selected
        // column, so "select code,name" yields lists of the form [code, name].
        const auto rc = st.step();
        if (rc == Statement::Done)
            break;
        // Rows already read are thrown away, so a caller never works on a partial result.
        if (rc == Statement::Error) {
            *error = st.errorText().isEmpty() ? conn.lastError() : st.errorText();
            return {};
        }
        QVariantList row;
        for (int i = 0; i < st.columnCount(); ++i)
            row << st.value(i);
        rows << row;
    }
    return rows;
}

// Ids made here are uppercase UUID text without braces: 36 characters, hyphens included.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The local id an imported row takes: the file's own unless a local row already holds it.
QString freeId(Connection &local, const QString &table, const QString &id)
{
    bool ok = false;
    // The answer depends only on whether a value came back for this id in the given table.
    const QVariant there = local.scalar(QStringLiteral("select 1 from ") + Connection::quoteIdentifier(table) +
                                            QStringLiteral(" where id=?"),
                                        {id}, &ok);
    // The file's id is kept unless it is empty or already present locally; then a fresh UUID is
    // used. For example, file id X already held by a local row becomes a new UUID, while a free X
    // stays X.
    return id.isEmpty() || there.isValid() ? newId() : id;
}

QString fmt(const QString &pattern, const QVariantList &args) { return FormatOr(pattern, args); }

} // namespace

// Copies the print-format templates listed in AryPrtFmt and the queries listed in AryTabFmt from
// FDConnExp into FDConn, all inside one transaction. A row whose code already exists locally is
// skipped unless Cover is set, in which case it is overwritten. The return value is the text to
// show the user.
QString TDMSQL::ImportFmt(const QStringList &AryPrtFmt, const QStringList &AryTabFmt, bool Cover, QStringList *Masters)
{
    // Masters is emptied first and filled only after the commit, so on any failure the caller sees
    // an empty list, not an earlier result.
    if (Masters)
        Masters->clear();
    QStringList stored;
    const TLang *lang = DMCTRL ? &DMCTRL->Lang : nullptr;
    // Uses the language text when a TLang is available and the member is non-empty; otherwise it
    // uses the English fallback given here.
    const auto say = [lang](QString TLang::*m, const char *fallback) {
        return lang && !(lang->*m).isEmpty() ? lang->*m : QString::fromUtf8(fallback);
    };
    // Logs the reason and wraps it into the user message. Every failure path below returns through
    // here before `tx.commit()` is reached.
    const auto failed = [&](const QString &why) {
        if (Log)
            Log->Error(QStringLiteral("Format import failed: ") + why);
        return fmt(say(&TLang::Msg_fmt_import_failed, "The import failed; nothing was changed: %s"), {why});
    };
    if (!FDConnExp.isOpen())
        return failed(QStringLiteral("No format file is open"));
    // With nothing to import, no transaction is opened and the empty string is returned.
    if (AryPrtFmt.isEmpty() && AryTabFmt.isEmpty())
        return QString();

    // Every insert, update and delete below runs inside `tx`; the only commit is after both loops.
    platform::data::Transaction tx(FDConn);
    if (!tx.isActive())
        return failed(FDConn.lastError());
    QString error;
    int prtDone = 0, tabDone = 0;
    QStringList skipped;

    for (const QString &id : AryPrtFmt) {
        const auto rows = readRows(FDConnExp,
                                   QStringLiteral("select code,name,format,pic_amt,picture from print_fmt "
                                                  "where id=? and template=1"),
                                   {id}, &error);
        // `error` is shared by every read and set only on failure, so testing it after each read
        // is enough.
        if (!error.isEmpty())
            return failed(error);
        // An id missing from the file, or not a template there, is passed over: it is counted
        // neither as done nor as skipped.
        if (rows.isEmpty())
            continue;
        const QVariantList &f = rows.first();
        const QString code = f[0].toString();
        bool ok = false;
        // Local templates are matched by code, not by id, because the file's ids and the local ids
        // need not agree.
        const QVariant existing =
            FDConn.scalar(QStringLiteral("select id from print_fmt where template=1 and code=?"), {code}, &ok);
        if (!ok)
            return failed(FDConn.lastError());
        if (existing.isValid()) {
            if (!Cover) {
                // Skipped entries read "code name"; they are joined with ", " into the final
                // message.
                skipped << code + QLatin1Char(' ') + f[1].toString();
                continue;
            }
            // The master keeps its id: the workstations' copies point at it.
            if (!FDConn.execute(QStringLiteral("update print_fmt set name=?,format=?,pic_amt=?,picture=? where id=?"),
                                {f[1], f[2], f[3], f[4], existing}))
                return failed(FDConn.lastError());
            stored << existing.toString();
        } else {
            // A new row is stored as a template with no machine_id or temp_id and is_default 0.
            const QString localId = freeId(FDConn, QStringLiteral("print_fmt"), id);
            if (!FDConn.execute(QStringLiteral("insert into print_fmt (id,code,name,template,machine_id,temp_id,format,"
                                               "is_default,pic_amt,picture) values (?,?,?,1,NULL,NULL,?,0,?,?)"),
                                {localId, code, f[1], f[2], f[3], f[4]}))
                return failed(FDConn.lastError());
            stored << localId;
        }
        ++prtDone;
    }

    // The parameter and column tables may be absent from the file; each is checked once, not per
    // query.
    const bool hasParams = FDConnExp.tableExists(QStringLiteral("query_param"));
    const bool hasCols = FDConnExp.tableExists(QStringLiteral("query_col"));
    for (const QString &id : AryTabFmt) {
        const auto rows = readRows(FDConnExp,
                                   QStringLiteral("select code,name,title,description,sql_txt,font_name,font_size,"
                                                  "font_color,row_height,auto_fit_width,multi_title from query_list where id=?"),
                                   {id}, &error);
        if (!error.isEmpty())
            return failed(error);
        if (rows.isEmpty())
            continue;
        // A copy, not a reference: the insert branch prepends the local id to it.
        QVariantList q = rows.first();
        const QString code = q[0].toString();
        bool ok = false;
        const QVariant existing = FDConn.scalar(QStringLiteral("select id from query_list where code=?"), {code}, &ok);
        if (!ok)
            return failed(FDConn.lastError());
        QString localId;
        if (existing.isValid()) {
            if (!Cover) {
                skipped << code + QLatin1Char(' ') + q[1].toString();
                continue;
            }
            localId = existing.toString();
            // `mid(1)` drops the code, giving name through multi_title, and `localId` is appended
            // last. This matches the order of the update's placeholders, which ends with "where
            // id=?".
            QVariantList values = q.mid(1);
            values << localId;
            // The query's local parameters and columns are deleted so that the file's replace them
            // outright. If the file has no such table, the query is left with none.
            if (!FDConn.execute(QStringLiteral("update query_list set name=?,title=?,description=?,sql_txt=?,font_name=?,"
                                               "font_size=?,font_color=?,row_height=?,auto_fit_width=?,multi_title=? "
                                               "where id=?"),
                                values) ||
                !FDConn.execute(QStringLiteral("delete from query_param where query_id=?"), {localId}) ||
                !FDConn.execute(QStringLiteral("delete from query_col where query_id=?"), {localId}))
                return failed(FDConn.lastError());
        } else {
            localId = freeId(FDConn, QStringLiteral("query_list"), id);
            // `q` becomes id, code, name…multi_title: 12 values for the 12 placeholders.
            q.prepend(localId);
            if (!FDConn.execute(QStringLiteral("insert into query_list (id,code,name,title,description,sql_txt,font_name,"
                                               "font_size,font_color,row_height,auto_fit_width,multi_title) "
                                               "values (?,?,?,?,?,?,?,?,?,?,?,?)"),
                                q))
                return failed(FDConn.lastError());
        }
        if (hasParams) {
            // Parameters are looked up under the file's query id (`id`) but stored under
            // `localId`, which can differ from it.
            const auto params = readRows(FDConnExp,
                                         QStringLiteral("select id,name,param_name,data_type,defualt_value,init_sql "
                                                        "from query_param where query_id=? order by rowid"),
                                         {id}, &error);
            if (!error.isEmpty())
                return failed(error);
            for (QVariantList p : params) {
                // Each parameter id goes through freeId against local query_param. `localId` is
                // then inserted at index 1, giving id, query_id and the five remaining fields: 7
                // values.
                p[0] = freeId(FDConn, QStringLiteral("query_param"), p[0].toString());
                p.insert(1, localId);
                if (!FDConn.execute(QStringLiteral("insert into query_param (id,query_id,name,param_name,data_type,"
                                                   "defualt_value,init_sql) values (?,?,?,?,?,?,?)"),
                                    p))
                    return failed(FDConn.lastError());
            }
        }
        if (hasCols) {
            const auto cols = readRows(FDConnExp,
                                       QStringLiteral("select col_index,col_name,col_width,data_fmt,alignment,title_align,"
                                                      "is_visible from query_col where query_id=? order by col_index"),
                                       {id}, &error);
            if (!error.isEmpty())
                return failed(error);
            // Columns have no id of their own. Prepending `localId` gives query_id plus the seven
            // file columns: 8 values.
            for (QVariantList c : cols) {
                c.prepend(localId);
                if (!FDConn.execute(QStringLiteral("insert into query_col (query_id,col_index,col_name,col_width,data_fmt,"
                                                   "alignment,title_align,is_visible) values (?,?,?,?,?,?,?,?)"),
                                    c))
                    return failed(FDConn.lastError());
            }
        }
        ++tabDone;
    }
    // A failed commit also reports failure, and Masters stays empty.
    if (!tx.commit())
        return failed(FDConn.lastError());
    if (Masters)
        *Masters = stored;
    if (Log)
        Log->InfoFmt(QStringLiteral("Formats imported: print formats=%d, queries=%d, skipped=%d"),
                     {prtDone, tabDone, int(skipped.size())});
    // For example, 2 templates and 1 query give "Imported: 2 print formats, 1 saved queries."; a
    // second line lists the skipped codes if there are any.
    QString message = fmt(say(&TLang::Msg_fmt_import_result, "Imported: %d print formats, %d saved queries."),
                          {prtDone, tabDone});
    if (!skipped.isEmpty())
        message += QLatin1Char('\n') +
                   fmt(say(&TLang::Msg_fmt_import_skipped,
                           "Not imported, their code already exists (check overwrite to replace them): %s"),
                       {skipped.join(QStringLiteral(", "))});
    return message;
}
