#pragma once
// A query's rows held in memory with one current row and the states browse, insert and edit.
// Rows are appended, edited, posted (INSERT or UPDATE of the changed columns, keyed on the key
// field), cancelled and deleted; rules attach through per-instance event hooks. Every value
// reaches SQL as a bound parameter.
//
// Rules and views. The hooks are the data rules of the dataset's owner, one of each kind; a
// window that follows a dataset listens to its signals instead. afterScroll runs exactly when
// the current row becomes another row: after open() when there are rows, after a move (first,
// next, moveTo, locate ... that lands elsewhere, posting a changed row on the way), after
// append(), after cancel() of a new row and remove(), after a refresh() or a filter change that
// leaves another row current (or none). It does not run when a move stays put, on post() or on
// cancel() of an edit (the row stays), on close(), or when open() finds no rows.
// disableControls() holds back the signals to the views only: the rules, afterScroll among
// them, run as always.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "platform/data/rowwrite.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform::data {

class Connection;
class DatasetFilter;

class Dataset : public QObject
{
    Q_OBJECT
public:
    enum State { Inactive, Browse, Insert, Edit };
    Q_ENUM(State)

    enum LocateOption { NoLocateOptions = 0x0, CaseInsensitive = 0x1, PartialKey = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    // A guard returns false to refuse; it may set lastError() to say why.
    using Guard = std::function<bool(Dataset &)>;
    using Handler = std::function<void(Dataset &)>;

    explicit Dataset(Connection *connection = nullptr, QObject *parent = nullptr);
    ~Dataset() override;

    void setConnection(Connection *connection);
    Connection *connection() const;

    // ---- SQL and parameters
    void setSql(const QString &sql); // closes the dataset; parameter values are kept
    QString sql() const;
    void setParam(const QString &name, const QVariant &value); // name without ':', any case
    QVariant param(const QString &name) const;
    QVariantMap params() const;
    void clearParams();

    // Runs the query and loads all its rows (re-runs it when already open). The first row is
    // current; afterOpen runs, then afterScroll when there are rows. Closing, reloading and
    // setSql() discard an unposted insert or edit without running any rule.
    bool open();
    // Runs a statement that returns no rows (the dataset is closed first).
    bool execute();
    int rowsAffected() const;
    // Discards the rows and any unposted change.
    void close();
    // Runs the query again and returns to the row with the same key when it is still there (for
    // an unposted new row, the row it was added from); an unposted change is discarded.
    bool refresh();
    bool isActive() const;
    State state() const;
    QString lastError() const;
    void setLastError(const QString &text);

    // ---- Where posts go. Inferred for "select * from t", "select a.* from t a" and
    // "select rowid,* from t" (with a WHERE / ORDER BY / LIMIT tail); other queries (joins,
    // unions, expressions) are read-only unless an update table is set.
    void setUpdateTable(const QString &table); // empty: infer again
    QString updateTable() const;               // the explicit or inferred table; empty when none
    void setKeyField(const QString &field);    // "id" unless set
    QString keyField() const;
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;                   // set read-only, or no update table
    bool canModify() const;                    // active and not read-only

    // ---- Fields (names are matched ignoring case)
    int fieldCount() const;
    QStringList fieldNames() const;
    QString fieldName(int column) const;
    int fieldIndex(const QString &name) const; // -1 when absent
    bool hasField(const QString &name) const;
    // rowid and columns that do not come from the update table are not stored; rowid cannot be set.
    bool isFieldReadOnly(int column) const;
    bool isFieldStored(int column) const;

    // ---- The current row. NULL is an invalid QVariant; empty text is an empty QString.
    QVariant value(const QString &field) const;
    QVariant value(int column) const;
    QVariant oldValue(const QString &field) const; // as it was before the current edit
    // Sets a field of the current row; a browsing dataset goes into edit first. Dates, times and
    // booleans are kept in the form they are stored in (text, 0/1).
    bool setValue(const QString &field, const QVariant &value);
    bool setValue(int column, const QVariant &value);
    bool setNull(const QString &field) { return setValue(field, QVariant()); }
    bool isNull(const QString &field) const;
    QString asString(const QString &field) const; // NULL gives ""
    int asInt(const QString &field) const;
    qlonglong asLongLong(const QString &field) const;
    double asDouble(const QString &field) const;
    bool asBool(const QString &field) const;
    QByteArray asBytes(const QString &field) const;
    QDate asDate(const QString &field) const;         // "yyyy-MM-dd..." text or a date
    QDateTime asDateTime(const QString &field) const; // "yyyy-MM-dd HH:mm:ss" text or a date-time
    bool isModified() const; // a field was set since append or edit

    // Any row that navigation can reach, without moving.
    QVariant valueAt(int row, int column) const;
    // Replaces a value of a browsed row as if the query had given it: no edit, nothing to post.
    // For what the program derives from a stored value to show it (a date named relative to
    // today shown as that day); the stored value changes only when the user changes the field.
    bool setLoadedValue(int row, int column, const QVariant &value);

    // ---- Navigation over the visible (filtered) rows. Leaving a row in insert or edit posts
    // it first when it was changed (cancels it otherwise); a refused post keeps the row current
    // and the move gives false.
    int rowCount() const;
    bool isEmpty() const { return rowCount() == 0; }
    int currentRow() const; // -1 when there is no row
    bool first();
    bool prior();
    bool next();
    bool last();
    bool moveTo(int row);
    bool bof() const;
    bool eof() const;
    // Finds the first row whose fields equal the values and makes it current.
    bool locate(const QString &field, const QVariant &value, LocateOptions options = NoLocateOptions);
    bool locate(const QStringList &fields, const QVariantList &values, LocateOptions options = NoLocateOptions);
    int find(const QStringList &fields, const QVariantList &values, LocateOptions options = NoLocateOptions) const;

    // ---- Filter on loaded rows, e.g. "func_id='x' and allow=1" (see DatasetFilter).
    // Changing the filter of an open dataset may move the current row, so like a move it posts a
    // changed row first (drops an untouched one); a refused post leaves the filter as it was.
    bool setFilter(const QString &text);
    QString filter() const;
    bool setFiltered(bool on);
    bool isFiltered() const;
    void setFilterCaseInsensitive(bool on);

    // ---- Editing
    bool append(); // adds a row at the end, makes it current, state Insert
    bool edit();   // state Edit; on an empty dataset appends, as a data-aware control expects
    bool post();   // writes the row; stays in insert/edit when refused or failed
    void cancel(); // restores the row, or drops the appended one
    bool remove(); // deletes the current row from the table and the list
    // Posts a changed row, cancels an untouched one; false when the post was refused.
    bool checkBrowseMode();

    // ---- Events: one hook of each kind per dataset. Setting a hook where one is set throws
    // std::logic_error (a rule would vanish silently); set nullptr first to take one away.
    void setBeforeInsert(Guard guard);
    void setAfterInsert(Handler handler);
    void setBeforeEdit(Guard guard);
    void setBeforePost(Guard guard);
    void setAfterPost(Handler handler);
    void setAfterCancel(Handler handler);
    void setBeforeDelete(Guard guard);
    void setAfterDelete(Handler handler);
    void setAfterOpen(Handler handler);
    void setAfterScroll(Handler handler);

    // While disabled (counted): no signals to the views; the hooks run as always. The last
    // enable sends one rowsReset, stateChanged and currentRowChanged.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

signals:
    void stateChanged(platform::data::Dataset::State state);
    void currentRowChanged(int row);
    void fieldChanged(int row, int column);
    void rowChanged(int row); // several values of the row changed (post, cancel)
    void rowsAboutToBeReset();
    void rowsReset(); // open, close, refresh, filter, enableControls
    void rowAboutToBeAppended(int row);
    void rowAppended(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);

private:
    struct Row
    {
        quint64 serial = 0;
        QList<QVariant> values;
    };
    struct Field
    {
        QString name;
        QString originTable;
        QString originColumn;
        bool rowid = false;
    };
    struct WriteInfo
    {
        bool loaded = false;
        QString table;
        std::vector<int> stored;      // per field: 1 when written to the table
        std::vector<QString> columns; // per field: its column in the table
        std::vector<int> hasDefault;  // per field: the column has a default value
    };

    bool fail(const QString &text);
    bool notify() const { return m_disabled == 0; }
    int physical(int row) const;
    Row *currentRecord();
    const Row *currentRecord() const;
    void setState(State state);
    void setCurrent(int row, bool scroll);
    bool moveToEnd(bool toFirst); // first() and last()
    void runAfterScroll();
    quint64 currentSerial() const; // 0 when there is no current row
    bool load();                   // open() without its hooks
    void rebuildView();
    bool applyFilter();
    void inferUpdateTable();
    bool ensureWriteInfo();
    bool writeInsert(Row &row);
    bool writeUpdate(Row &row);
    bool writeDelete(const Row &row);
    bool writeInsertRow(Row &row);
    bool writeUpdateRow(Row &row);
    bool writeDeleteRow(const Row &row);
    // Runs write under a savepoint with the connection's write observer told of it.
    bool observed(RowWrite::Kind kind, Row &row, const std::function<bool()> &write);
    RowWrite describeWrite(RowWrite::Kind kind, const Row &row) const;
    bool keyCondition(const Row &row, bool original, QString *where, QVariant *key);
    bool moveImpl(int row);
    static QVariant normalized(const QVariant &value);

    QPointer<Connection> m_conn;
    QString m_sql;
    QVariantMap m_params;
    QString m_lastError;
    int m_rowsAffected = 0;

    State m_state = Inactive;
    std::vector<Field> m_fields;
    std::vector<Row> m_rows;
    std::vector<int> m_view; // visible physical rows while filtered
    quint64 m_nextSerial = 1;
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;

    QList<QVariant> m_backup;   // the row before edit
    std::vector<char> m_assigned;
    bool m_modified = false;
    int m_returnRow = -1;       // current row before append

    QString m_explicitTable;
    QString m_inferredTable;
    QString m_keyField = QStringLiteral("id");
    bool m_readOnly = false;
    WriteInfo m_write;

    QString m_filterText;
    bool m_filtered = false;
    bool m_filterCi = false;
    std::unique_ptr<DatasetFilter> m_filter;

    int m_disabled = 0;

    Guard m_beforeInsert, m_beforeEdit, m_beforePost, m_beforeDelete;
    Handler m_afterInsert, m_afterPost, m_afterCancel, m_afterDelete, m_afterOpen, m_afterScroll;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Dataset::LocateOptions)

} // namespace platform::data
