/*
 * Holds the rows of a query in memory with a current row, a state of browse, edit or insert, and
 * an optional filtered view, and stores edits through its Connection. Every move first calls
 * checkBrowseMode, which posts a modified pending row or cancels an untouched one, so no move
 * leaves an edit behind. append, edit, post, cancel and remove run before-guards that can refuse
 * and after-handlers, each set once through setHook, and emit model signals around every change to
 * m_rows and m_view. Rows are addressed by position in the visible list; physical gives their
 * place in m_rows, and each row's serial identifies it across filter changes.
 */
#include "platform/data/dataset.h"

#include "platform/data/connection.h"
#include "platform/data/datasetfilter.h"

#include <QTime>

#include <stdexcept>

namespace platform::data {

namespace {

// A rule replaced by another would stop working without a word; that is a programming fault.
template <typename Hook>
void setHook(Hook &slot, Hook hook, const QObject &owner, const char *kind)
{
    // An empty hook always clears the slot; only setting a second non-empty rule over a set one is
    // refused.
    if (hook && slot) {
        const QString name = owner.objectName().isEmpty() ? QStringLiteral("A dataset") : owner.objectName();
        throw std::logic_error(QStringLiteral("%1 has its %2 rule already; clear it before setting another")
                                   .arg(name, QLatin1String(kind))
                                   .toStdString());
    }
    slot = std::move(hook);
}

} // namespace

Dataset::Dataset(Connection *connection, QObject *parent)
    : QObject(parent), m_conn(connection), m_filter(std::make_unique<DatasetFilter>())
{
}

Dataset::~Dataset() = default;

void Dataset::setConnection(Connection *connection)
{
    // Closed first, so no rows read through the old connection remain.
    close();
    m_conn = connection;
}

Connection *Dataset::connection() const
{
    return m_conn;
}

bool Dataset::fail(const QString &text)
{
    // Returns false so callers can return fail(...) directly. The connection gets the text too, so
    // its lastError also shows dataset failures.
    m_lastError = text;
    if (m_conn)
        m_conn->setLastError(text);
    return false;
}

QString Dataset::lastError() const
{
    return m_lastError;
}

void Dataset::setLastError(const QString &text)
{
    m_lastError = text;
}

// ---- SQL and parameters

void Dataset::setSql(const QString &sql)
{
    // The inferred table and the write info both derive from the SQL text, so both are forgotten
    // with it.
    close();
    m_sql = sql;
    m_inferredTable.clear();
    m_write = WriteInfo();
}

QString Dataset::sql() const
{
    return m_sql;
}

void Dataset::setParam(const QString &name, const QVariant &value)
{
    // Stored without the leading colon and matched case-insensitively: setParam(":Id", 1) then
    // setParam("ID", 2) leaves one entry under "Id" holding 2.
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto it = m_params.begin(); it != m_params.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            return;
        }
    }
    m_params.insert(key, value);
}

QVariant Dataset::param(const QString &name) const
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QVariant();
}

QVariantMap Dataset::params() const
{
    return m_params;
}

void Dataset::clearParams()
{
    m_params.clear();
}

int Dataset::rowsAffected() const
{
    return m_rowsAffected;
}

bool Dataset::isActive() const
{
    return m_state != Inactive;
}

Dataset::State Dataset::state() const
{
    return m_state;
}

// ---- Update target

void Dataset::setUpdateTable(const QString &table)
{
    m_explicitTable = table;
    // Write info built for the previous table is dropped.
    m_write = WriteInfo();
}

QString Dataset::updateTable() const
{
    return m_explicitTable.isEmpty() ? m_inferredTable : m_explicitTable;
}

void Dataset::setKeyField(const QString &field)
{
    m_keyField = field;
}

QString Dataset::keyField() const
{
    return m_keyField;
}

void Dataset::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

bool Dataset::isReadOnly() const
{
    // With no table to write to, the dataset is read-only whatever the flag says.
    return m_readOnly || updateTable().isEmpty();
}

bool Dataset::canModify() const
{
    return isActive() && !isReadOnly();
}

// ---- Navigation

int Dataset::rowCount() const
{
    // When filtered, only the rows listed in m_view are visible.
    return m_filtered ? int(m_view.size()) : int(m_rows.size());
}

int Dataset::currentRow() const
{
    return m_cur;
}

bool Dataset::bof() const
{
    return m_bof;
}

bool Dataset::eof() const
{
    return m_eof;
}

void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (notify())
        emit stateChanged(state);
}

void Dataset::runAfterScroll()
{
    if (m_afterScroll)
        m_afterScroll(*this);
}

quint64 Dataset::currentSerial() const
{
    const Row *row = currentRecord();
    // 0 means no current row; setFiltered then has no row to keep.
    return row ? row->serial : 0;
}

void Dataset::setCurrent(int row, bool scroll)
{
    // currentRowChanged fires only for a real change, while afterScroll runs whenever scroll is
    // asked, even for the same row.
    const bool changed = row != m_cur;
    m_cur = row;
    if (changed && notify())
        emit currentRowChanged(row);
    if (scroll)
        runAfterScroll();
}

bool Dataset::checkBrowseMode()
{
    // Browse and inactive have nothing pending. A modified row is posted, and a failed post blocks
    // the move; an untouched one is cancelled, which removes an appended row again.
    if (m_state != Insert && m_state != Edit)
        return true;
    if (m_modified)
        return post();
    cancel();
    return true;
}

bool Dataset::moveImpl(int row)
{
    if (m_state == Inactive)
        return fail(QStringLiteral("%1 is not open").arg(objectName()));
    if (row == m_cur && row >= 0)
        return true; // staying on the row, even one being edited, neither posts nor scrolls
    // the target is known by its row, which an untouched appended row does not shift
    if (!checkBrowseMode())
        return false;
    // Checked after checkBrowseMode, because cancelling an untouched appended row lowers rowCount.
    if (row < 0 || row >= rowCount())
        return fail(QStringLiteral("%1 has no row %2").arg(objectName()).arg(row));
    // dropping an untouched new row may already have gone back to the target
    setCurrent(row, row != m_cur);
    return true;
}

bool Dataset::first() { return moveToEnd(true); }

bool Dataset::last() { return moveToEnd(false); }

bool Dataset::moveToEnd(bool toFirst)
{
    if (m_state == Inactive)
        return fail(QStringLiteral("%1 is not open").arg(objectName()));
    if (!checkBrowseMode())
        return false;
    if (rowCount() == 0) {
        // On an empty set both flags are set and the move returns false without recording an
        // error.
        m_bof = m_eof = true;
        return false;
    }
    const int row = toFirst ? 0 : rowCount() - 1;
    setCurrent(row, row != m_cur);
    // first sets bof and clears eof; last does the reverse.
    m_bof = toFirst;
    m_eof = !toFirst;
    return true;
}

bool Dataset::next()
{
    if (m_state == Inactive)
        return fail(QStringLiteral("%1 is not open").arg(objectName()));
    if (!checkBrowseMode())
        return false;
    // Also ends with eof and false when there is no current row (m_cur −1).
    if (m_cur < 0 || m_cur >= rowCount() - 1) {
        m_eof = true;
        return false;
    }
    setCurrent(m_cur + 1, true);
    m_bof = m_eof = false;
    return true;
}

bool Dataset::prior()
{
    if (m_state == Inactive)
        return fail(QStringLiteral("%1 is not open").arg(objectName()));
    if (!checkBrowseMode())
        return false;
    // At row 0, or with no current row, bof is set and nothing moves.
    if (m_cur <= 0) {
        m_bof = true;
        return false;
    }
    setCurrent(m_cur - 1, true);
    m_bof = m_eof = false;
    return true;
}

bool Dataset::moveTo(int row)
{
    if (!moveImpl(row))
        return false;
    // After a successful move rowCount is above 0, so both flags end up false.
    m_bof = m_eof = rowCount() == 0;
    return true;
}

int Dataset::find(const QStringList &fields, const QVariantList &values, LocateOptions options) const
{
    // Each field needs one value, and an unknown field name ends the search with −1.
    if (fields.isEmpty() || fields.size() != values.size())
        return -1;
    std::vector<int> cols;
    for (const QString &f : fields) {
        const int c = fieldIndex(f);
        if (c < 0)
            return -1;
        cols.push_back(c);
    }
    const Qt::CaseSensitivity cs = options.testFlag(CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Bool counts as a number, so true matches 1.
    auto isNumber = [](const QVariant &v) {
        const int t = v.typeId();
        return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double || t == QMetaType::UInt
            || t == QMetaType::ULongLong || t == QMetaType::Bool;
    };
    const int n = rowCount();
    // Rows are searched in visible order, and the result is a visible position, ready for
    // moveImpl.
    for (int r = 0; r < n; ++r) {
        const QList<QVariant> &row = m_rows[size_t(physical(r))].values;
        bool all = true;
        for (size_t i = 0; i < cols.size() && all; ++i) {
            const QVariant &v = row.at(cols[i]);
            const QVariant &want = values.at(int(i));
            // An invalid value (NULL) matches only another invalid one.
            if (!v.isValid() || !want.isValid()) {
                all = !v.isValid() && !want.isValid();
            } else if (isNumber(v) && isNumber(want) && !options.testFlag(PartialKey)) {
                all = v.toDouble() == want.toDouble();
            } else if (options.testFlag(PartialKey)) {
                all = v.toString().startsWith(want.toString(), cs);
            } else {
                all = v.toString().compare(want.toString(), cs) == 0;
            }
        }
        if (all)
            return r;
    }
    return -1;
}

bool Dataset::locate(const QStringList &fields, const QVariantList &values, LocateOptions options)
{
    if (m_state == Inactive)
        return fail(QStringLiteral("%1 is not open").arg(objectName()));
    // Done before find, because posting or cancelling a pending row can change the rows searched.
    if (!checkBrowseMode())
        return false;
    const int row = find(fields, values, options);
    if (row < 0)
        return false;
    if (!moveImpl(row))
        return false;
    m_bof = m_eof = false;
    return true;
}

bool Dataset::locate(const QString &field, const QVariant &value, LocateOptions options)
{
    return locate(QStringList{field}, QVariantList{value}, options);
}

// ---- Filter

void Dataset::rebuildView()
{
    m_view.clear();
    // Unfiltered, m_view stays empty and rowCount uses m_rows.
    if (!m_filtered)
        return;
    m_view.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // m_view lists matching m_rows indices in ascending order: of rows 0..4, matches at 1 and
        // 3 give {1, 3}.
        if (m_filter->matches(m_rows[i].values))
            m_view.push_back(int(i));
    }
}

bool Dataset::applyFilter()
{
    // Parsed into a local so that a bad text or an unknown field leaves the current filter in
    // force.
    DatasetFilter parsed;
    QString error;
    if (!parsed.parse(m_filterText, &error)
        || !parsed.resolve([this](const QString &name) { return fieldIndex(name); }, &error)) {
        // Sets only the dataset's error, not the connection's as fail would.
        m_lastError = error;
        return false;
    }
    parsed.setCaseInsensitive(m_filterCi);
    *m_filter = std::move(parsed);
    rebuildView();
    return true;
}

bool Dataset::setFilter(const QString &text)
{
    DatasetFilter probe;
    QString error;
    // Only the syntax is checked here; field names are resolved when the filter is applied.
    if (!probe.parse(text, &error))
        return fail(error);
    const QString previous = m_filterText;
    m_filterText = text;
    // When not filtering, or when closed, the text is only kept for later.
    if (!m_filtered || m_state == Inactive)
        return true;
    if (!setFiltered(true)) {
        // A text whose fields do not resolve is given back, so the old filter stays active.
        m_filterText = previous;
        return false;
    }
    return true;
}

QString Dataset::filter() const
{
    return m_filterText;
}

bool Dataset::setFiltered(bool on)
{
    if (m_state == Inactive) {
        m_filtered = on;
        return true;
    }
    if (!checkBrowseMode())
        return false;
    // keep the current row when it stays visible
    const quint64 serial = currentSerial();
    if (on) {
        DatasetFilter parsed;
        QString error;
        // Checked before rowsAboutToBeReset is emitted, so a failure emits nothing and changes
        // nothing.
        if (!parsed.parse(m_filterText, &error)
            || !parsed.resolve([this](const QString &name) { return fieldIndex(name); }, &error))
            return fail(error);
    }
    if (notify())
        emit rowsAboutToBeReset();
    m_filtered = on;
    if (on)
        applyFilter();
    else
        m_view.clear();
    // The current row is looked up by its serial in the new visible list; if it is gone, row 0
    // becomes current, or −1 when nothing is visible.
    int row = rowCount() > 0 ? 0 : -1;
    for (int r = 0; r < rowCount() && serial; ++r) {
        if (m_rows[size_t(physical(r))].serial == serial) {
            row = r;
            break;
        }
    }
    m_cur = row;
    const bool moved = currentSerial() != serial;
    // bof is set even when the kept row is in the middle of the list.
    m_bof = true;
    m_eof = rowCount() == 0;
    if (notify()) {
        emit rowsReset();
        emit currentRowChanged(m_cur);
    }
    // afterScroll runs only when a different row, or none, became current.
    if (moved)
        runAfterScroll();
    return true;
}

bool Dataset::isFiltered() const
{
    return m_filtered;
}

void Dataset::setFilterCaseInsensitive(bool on)
{
    const bool was = m_filterCi;
    m_filterCi = on;
    // The flag is restored when the filter could not be applied again.
    if (m_filtered && m_state != Inactive && !setFiltered(true))
        m_filterCi = was;
}

// ---- Editing

bool Dataset::append()
{
    if (m_state == Inactive)
        return fail(QStringLiteral("%1 is not open").arg(objectName()));
    if (isReadOnly())
        return fail(QStringLiteral("%1 is read-only: rows cannot be added").arg(objectName()));
    if (!checkBrowseMode())
        return false;
    m_lastError.clear();
    // A guard that refuses keeps its own error text if it set one.
    if (m_beforeInsert && !m_beforeInsert(*this)) {
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("%1: the new row was refused").arg(objectName());
        return false;
    }
    // Remembered so that cancel returns to the row that was current.
    m_returnRow = m_cur;
    const int pos = rowCount();
    if (notify())
        emit rowAboutToBeAppended(pos);
    Row row;
    row.serial = m_nextSerial++;
    // All fieldCount values start invalid, that is NULL.
    row.values = QList<QVariant>(fieldCount());
    m_rows.push_back(std::move(row));
    // The new row is listed in the view even when it does not match the filter.
    if (m_filtered)
        m_view.push_back(int(m_rows.size() - 1));
    if (notify())
        emit rowAppended(pos);
    m_backup.clear();
    // One flag per field, all cleared for the new row.
    m_assigned.assign(m_fields.size(), 0);
    m_modified = false;
    m_bof = m_eof = false;
    setState(Insert);
    // No scroll here, so afterInsert runs before afterScroll.
    setCurrent(pos, false);
    if (m_afterInsert)
        m_afterInsert(*this);
    runAfterScroll();
    return true;
}

bool Dataset::edit()
{
    if (m_state == Inactive)
        return fail(QStringLiteral("%1 is not open").arg(objectName()));
    if (m_state == Edit || m_state == Insert)
        return true;
    // Editing an empty dataset starts a new row instead.
    if (rowCount() == 0)
        return append();
    if (isReadOnly())
        return fail(QStringLiteral("%1 is read-only: its rows cannot be changed").arg(objectName()));
    m_lastError.clear();
    if (m_beforeEdit && !m_beforeEdit(*this)) {
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("%1: editing the row was refused").arg(objectName());
        return false;
    }
    // Kept so that cancel can put the original values back.
    m_backup = currentRecord()->values;
    m_assigned.assign(m_fields.size(), 0);
    m_modified = false;
    setState(Edit);
    return true;
}

bool Dataset::post()
{
    if (m_state != Insert && m_state != Edit)
        return fail(QStringLiteral("%1 has no row being added or edited").arg(objectName()));
    m_lastError.clear();
    if (m_beforePost && !m_beforePost(*this)) {
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("%1: the row was not stored, a rule refused it").arg(objectName());
        return false;
    }
    // beforePost may cancel the row itself; then nothing is written and post returns false.
    if (m_state != Insert && m_state != Edit) // the rule cancelled the row itself
        return false;
    Row *row = currentRecord();
    const bool ok = m_state == Insert ? writeInsert(*row) : writeUpdate(*row);
    // After a failed write, the row stays in Insert or Edit with its values, ready for another
    // post or a cancel.
    if (!ok)
        return false;
    m_backup.clear();
    m_assigned.assign(m_fields.size(), 0);
    m_modified = false;
    if (notify())
        emit rowChanged(m_cur);
    setState(Browse);
    if (m_afterPost)
        m_afterPost(*this);
    return true;
}

void Dataset::cancel()
{
    if (m_state == Edit) {
        Row *row = currentRecord();
        // An empty backup leaves the row's values as they are.
        if (row && !m_backup.isEmpty())
            row->values = m_backup;
        m_backup.clear();
        m_modified = false;
        if (notify())
            emit rowChanged(m_cur);
        setState(Browse);
        if (m_afterCancel)
            m_afterCancel(*this);
        return;
    }
    if (m_state != Insert)
        return;
    // Insert: the unsaved row is removed from the rows again.
    const int pos = m_cur;
    const int phys = physical(pos);
    if (notify())
        emit rowAboutToBeRemoved(pos);
    m_rows.erase(m_rows.begin() + phys);
    if (m_filtered) {
        // View entries above the removed m_rows index move down by one, so they keep pointing at
        // the same rows.
        m_view.erase(m_view.begin() + pos);
        for (int &v : m_view)
            if (v > phys)
                --v;
    }
    if (notify())
        emit rowRemoved(pos);
    m_modified = false;
    m_cur = -1; // make the return a change of row
    // Example: a return row of 3 with 2 rows left gives 1; with no rows left it gives −1.
    const int back = rowCount() == 0 ? -1 : qBound(0, m_returnRow, rowCount() - 1);
    m_bof = m_eof = rowCount() == 0;
    setState(Browse);
    setCurrent(back, false);
    // setCurrent(-1) from m_cur −1 is no change and emits nothing, so the signal is sent here.
    if (notify() && back < 0)
        emit currentRowChanged(-1);
    if (m_afterCancel)
        m_afterCancel(*this);
    runAfterScroll();
}

bool Dataset::remove()
{
    if (m_state == Inactive)
        return fail(QStringLiteral("%1 is not open").arg(objectName()));
    if (m_state == Insert) { // the row was never stored
        // A new row was never stored, so removing it is just a cancel and needs no guard.
        cancel();
        return true;
    }
    // The edits are discarded first, then the stored row is deleted.
    if (m_state == Edit)
        cancel();
    if (m_cur < 0)
        return fail(QStringLiteral("%1 has no row to delete").arg(objectName()));
    if (isReadOnly())
        return fail(QStringLiteral("%1 is read-only: rows cannot be deleted").arg(objectName()));
    m_lastError.clear();
    if (m_beforeDelete && !m_beforeDelete(*this)) {
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("%1: deleting the row was refused").arg(objectName());
        return false;
    }
    const int pos = m_cur;
    const int phys = physical(pos);
    // Deleted in the database before any model signal, so a failed delete leaves the rows as they
    // were.
    if (!writeDelete(m_rows[size_t(phys)]))
        return false;
    if (notify())
        emit rowAboutToBeRemoved(pos);
    m_rows.erase(m_rows.begin() + phys);
    if (m_filtered) {
        m_view.erase(m_view.begin() + pos);
        for (int &v : m_view)
            if (v > phys)
                --v;
    }
    if (notify())
        emit rowRemoved(pos);
    m_cur = -1;
    // The row that moves into the deleted row's place becomes current: deleting position 4 of 5
    // makes 3 current.
    const int now = rowCount() == 0 ? -1 : qMin(pos, rowCount() - 1);
    m_bof = m_eof = rowCount() == 0;
    setCurrent(now, false);
    if (notify() && now < 0)
        emit currentRowChanged(-1);
    if (m_afterDelete)
        m_afterDelete(*this);
    runAfterScroll();
    return true;
}

// ---- Events

void Dataset::setBeforeInsert(Guard guard) { setHook(m_beforeInsert, std::move(guard), *this, "beforeInsert"); }
// Each setter throws when its rule is already set; setting an empty function first clears it so
// another can be set.
void Dataset::setAfterInsert(Handler handler) { setHook(m_afterInsert, std::move(handler), *this, "afterInsert"); }
void Dataset::setBeforeEdit(Guard guard) { setHook(m_beforeEdit, std::move(guard), *this, "beforeEdit"); }
void Dataset::setBeforePost(Guard guard) { setHook(m_beforePost, std::move(guard), *this, "beforePost"); }
void Dataset::setAfterPost(Handler handler) { setHook(m_afterPost, std::move(handler), *this, "afterPost"); }
void Dataset::setAfterCancel(Handler handler) { setHook(m_afterCancel, std::move(handler), *this, "afterCancel"); }
void Dataset::setBeforeDelete(Guard guard) { setHook(m_beforeDelete, std::move(guard), *this, "beforeDelete"); }
void Dataset::setAfterDelete(Handler handler) { setHook(m_afterDelete, std::move(handler), *this, "afterDelete"); }
void Dataset::setAfterOpen(Handler handler) { setHook(m_afterOpen, std::move(handler), *this, "afterOpen"); }
void Dataset::setAfterScroll(Handler handler) { setHook(m_afterScroll, std::move(handler), *this, "afterScroll"); }

void Dataset::disableControls()
{
    // Counted, so that nested disable and enable pairs produce one reset, around the outermost
    // pair.
    if (m_disabled++ == 0)
        emit rowsAboutToBeReset();
}

void Dataset::enableControls()
{
    // An extra enable at zero is ignored; only the last one re-announces the rows, the state and
    // the current row.
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    emit rowsReset();
    emit stateChanged(m_state);
    emit currentRowChanged(m_cur);
}

bool Dataset::controlsDisabled() const
{
    return m_disabled > 0;
}

} // namespace platform::data
