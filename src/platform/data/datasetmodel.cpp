/*
 * Presents a dataset as a Qt table model. Model columns map to dataset columns through m_map, and
 * m_rows and m_current cache the dataset's row count and current row. Per-field looks (alignment,
 * read-only, pick list, check box, formatter) are keyed by lower-case field name, and m_colLooks
 * caches one pointer per model column. Dataset signals become begin/end insert, remove and reset
 * calls, and m_changing counts the open ones so rowsSettled fires when the last one closes. Edits
 * move the dataset to the edited row and write through setValue, while row ticks live only in a
 * set of key texts.
 */
#include "platform/data/datasetmodel.h"

#include "platform/data/dataset.h"

namespace platform::data {

// ---- PickList

void PickList::append(const QString &text, const QVariant &key)
{
    texts << text;
    // Keys are kept only once some key is given. Example: append("A") leaves keys empty;
    // append("B", 2) first backfills keys with "A", then adds "2", giving keys [A, 2]; a later
    // append("C") adds "C" as its own key.
    if (key.isValid() || !keys.isEmpty()) {
        // keys started late: earlier texts stand for themselves
        while (keys.size() < texts.size() - 1)
            keys << texts.at(keys.size());
        keys << (key.isValid() ? key.toString() : text);
    }
}

void PickList::clear()
{
    texts.clear();
    keys.clear();
}

int PickList::indexOfKey(const QVariant &key) const
{
    // A NULL or invalid value never matches, not even an empty text.
    if (!key.isValid() || key.isNull())
        return -1;
    const QString k = key.toString();
    // Without keys the texts are the stored values, so the lookup runs over the texts.
    return keys.isEmpty() ? int(texts.indexOf(k)) : int(keys.indexOf(k));
}

QString PickList::textFor(const QVariant &key) const
{
    const int i = indexOfKey(key);
    return i >= 0 ? texts.at(i) : QString();
}

QVariant PickList::keyAt(int i) const
{
    if (i < 0 || i >= texts.size())
        return QVariant();
    return keys.isEmpty() ? texts.at(i) : keys.at(i);
}

// ---- DatasetModel

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent)
{
    setDataset(dataset);
}

void DatasetModel::setDataset(Dataset *dataset)
{
    startReset();
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::rowsAboutToBeReset, this, &DatasetModel::onAboutToReset);
        connect(dataset, &Dataset::rowsReset, this, &DatasetModel::onReset);
        connect(dataset, &Dataset::rowAboutToBeAppended, this, [this](int row) {
            // The counter rises before beginInsertRows and falls in settle() after endInsertRows,
            // so isChanging() is true for the whole insertion.
            ++m_changing;
            beginInsertRows(QModelIndex(), row, row);
        });
        connect(dataset, &Dataset::rowAppended, this, [this](int) {
            // The row count is refreshed only once the dataset has really added the row, so
            // rowCount agrees with what endInsertRows announces.
            m_rows = m_dataset->rowCount();
            endInsertRows();
            settle();
        });
        connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
            // Forgetting a current row that is being removed stops onCurrentRowChanged from
            // repainting an index that no longer exists.
            if (m_current == row)
                m_current = -1;
            ++m_changing;
            beginRemoveRows(QModelIndex(), row, row);
        });
        connect(dataset, &Dataset::rowRemoved, this, [this](int) {
            m_rows = m_dataset->rowCount();
            endRemoveRows();
            settle();
        });
        connect(dataset, &Dataset::fieldChanged, this, &DatasetModel::onFieldChanged);
        connect(dataset, &Dataset::rowChanged, this, &DatasetModel::onRowChanged);
        connect(dataset, &Dataset::currentRowChanged, this, &DatasetModel::onCurrentRowChanged);
        // The model empties itself inside a reset, but titles and looks survive for the next
        // dataset.
        connect(dataset, &QObject::destroyed, this, [this] {
            startReset();
            m_map.clear();
            m_colLooks.clear();
            m_checkedKeys.clear();
            m_rows = 0;
            m_current = -1;
            finishReset();
        });
    }
    // Rebuilds the columns, rows and current row from the new dataset; with no dataset, the model
    // stays empty.
    remap();
    finishReset();
}

Dataset *DatasetModel::dataset() const
{
    return m_dataset;
}

void DatasetModel::setColumns(const QStringList &fields)
{
    startReset();
    m_columns = fields;
    remap();
    finishReset();
}

QStringList DatasetModel::columns() const
{
    QStringList names;
    // Returns the fields actually shown, so names in m_columns that the dataset lacks are left
    // out.
    for (int c : m_map)
        names << m_dataset->fieldName(c);
    return names;
}

void DatasetModel::setTitle(const QString &field, const QString &title)
{
    // A title may be set before its field is shown; it applies once the field appears.
    m_titles.insert(field.toLower(), title);
    const int col = modelColumn(field);
    if (col >= 0)
        emit headerDataChanged(Qt::Horizontal, col, col);
}

QString DatasetModel::title(const QString &field) const
{
    return m_titles.value(field.toLower(), field);
}

int DatasetModel::fieldColumn(int modelColumn) const
{
    return modelColumn >= 0 && modelColumn < int(m_map.size()) ? m_map[size_t(modelColumn)] : -1;
}

int DatasetModel::modelColumn(const QString &field) const
{
    if (!m_dataset)
        return -1;
    // m_map holds only non-negative indices, so a field the dataset does not have finds no column.
    const int c = m_dataset->fieldIndex(field);
    for (size_t i = 0; i < m_map.size(); ++i) {
        if (m_map[i] == c)
            return int(i);
    }
    return -1;
}

const DatasetModel::FieldLook *DatasetModel::look(int datasetColumn) const
{
    if (!m_dataset || m_looks.isEmpty())
        return nullptr;
    auto it = m_looks.constFind(m_dataset->fieldName(datasetColumn).toLower());
    return it == m_looks.constEnd() ? nullptr : &it.value();
}

DatasetModel::FieldLook &DatasetModel::lookFor(const QString &field)
{
    // A new look changes the pointers of every shown column that uses it, so all cached pointers
    // are rebuilt, not only the one for this field.
    const QString key = field.toLower();
    auto it = m_looks.find(key);
    if (it == m_looks.end()) {
        it = m_looks.insert(key, FieldLook());
        // the hash may have moved its values
        m_colLooks.clear();
        for (int c : m_map)
            m_colLooks.push_back(look(c));
        it = m_looks.find(key);
    }
    return it.value();
}

void DatasetModel::emitColumnChanged(const QString &field)
{
    const int col = modelColumn(field);
    // Refreshes this column's cached look, then repaints the whole column. Example: a look on
    // shown column 2 with 10 rows emits dataChanged from (0,2) to (9,2).
    if (col >= 0 && size_t(col) < m_colLooks.size())
        m_colLooks[size_t(col)] = look(m_map[size_t(col)]);
    if (col >= 0 && m_rows > 0)
        emit dataChanged(index(0, col), index(m_rows - 1, col));
}

void DatasetModel::setAlignment(const QString &field, Qt::Alignment alignment)
{
    // lookFor creates the look if it is missing. A field that is not shown keeps its settings, and
    // remap applies them later.
    lookFor(field).alignment = alignment;
    emitColumnChanged(field);
}

void DatasetModel::setFieldReadOnly(const QString &field, bool readOnly)
{
    lookFor(field).readOnly = readOnly;
    emitColumnChanged(field);
}

bool DatasetModel::isFieldReadOnly(const QString &field) const
{
    auto it = m_looks.constFind(field.toLower());
    return it != m_looks.constEnd() && it->readOnly;
}

void DatasetModel::setPickList(const QString &field, const PickList &list)
{
    lookFor(field).pick = list;
    emitColumnChanged(field);
}

void DatasetModel::appendPickItem(const QString &field, const QString &text, const QVariant &key)
{
    lookFor(field).pick.append(text, key);
    emitColumnChanged(field);
}

PickList DatasetModel::pickList(const QString &field) const
{
    auto it = m_looks.constFind(field.toLower());
    // Returns a copy, so changing it does not affect the model.
    return it == m_looks.constEnd() ? PickList() : it->pick;
}

void DatasetModel::setCheckBoxField(const QString &field, const QVariant &checkedValue, const QVariant &uncheckedValue)
{
    FieldLook &l = lookFor(field);
    // A check box field shows no display text; its cells edit through CheckStateRole.
    l.checkBox = true;
    l.checkedValue = checkedValue;
    l.uncheckedValue = uncheckedValue;
    emitColumnChanged(field);
}

bool DatasetModel::isCheckBoxField(const QString &field) const
{
    auto it = m_looks.constFind(field.toLower());
    return it != m_looks.constEnd() && it->checkBox;
}

void DatasetModel::setFormatter(const QString &field, Formatter formatter)
{
    lookFor(field).formatter = std::move(formatter);
    emitColumnChanged(field);
}

void DatasetModel::setRowCheckable(bool on)
{
    // Toggling this changes the flags and check state of column 0 in every row, so the whole model
    // resets and the old ticks are dropped.
    startReset();
    m_rowCheckable = on;
    m_checkedKeys.clear();
    finishReset();
}

void DatasetModel::setRowCheckKeyField(const QString &field)
{
    m_checkKeyField = field;
    // Keys read from the old key field mean nothing under the new one.
    m_checkedKeys.clear();
    if (m_rows > 0 && !m_map.empty())
        emit dataChanged(index(0, 0), index(m_rows - 1, 0), {Qt::CheckStateRole});
}

bool DatasetModel::isRowCheckable() const
{
    return m_rowCheckable;
}

QString DatasetModel::rowKey(int row) const
{
    if (!m_dataset || row < 0 || row >= m_rows)
        return QString();
    // Uses the explicit key field, else the dataset's key field. With neither, row 3 gets the key
    // "#3", and its tick follows the position rather than the data.
    const int c = m_dataset->fieldIndex(m_checkKeyField.isEmpty() ? m_dataset->keyField() : m_checkKeyField);
    if (c < 0)
        return QStringLiteral("#%1").arg(row); // no key: by position
    const QVariant v = m_dataset->valueAt(row, c);
    // An invalid value gives an empty key, and an empty key can never be ticked.
    return v.isValid() ? v.toString() : QString();
}

bool DatasetModel::isRowChecked(int row) const
{
    const QString key = rowKey(row);
    return !key.isEmpty() && m_checkedKeys.contains(key);
}

void DatasetModel::setRowChecked(int row, bool checked)
{
    const QString key = rowKey(row);
    // Does nothing when the tick already has the asked state, so no signal fires.
    if (!m_rowCheckable || key.isEmpty() || m_checkedKeys.contains(key) == checked)
        return;
    if (checked)
        m_checkedKeys.insert(key);
    else
        m_checkedKeys.remove(key);
    if (!m_map.empty())
        emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
    emit rowCheckChanged(row, checked);
}

void DatasetModel::setAllRowsChecked(bool checked)
{
    if (!m_rowCheckable)
        return;
    for (int r = 0; r < m_rows; ++r) {
        const QString key = rowKey(r);
        // Only loaded rows are ticked; rows without a key value are skipped.
        if (key.isEmpty() || m_checkedKeys.contains(key) == checked)
            continue;
        if (checked)
            m_checkedKeys.insert(key);
        else
            m_checkedKeys.remove(key);
        emit rowCheckChanged(r, checked);
    }
    // Clearing afterwards also drops ticks of rows that are not loaded, which the loop never
    // reached.
    if (!checked)
        m_checkedKeys.clear(); // also rows filtered out of sight
    // One dataChanged covers the whole first column instead of one signal per row.
    if (!m_map.empty() && m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, 0), {Qt::CheckStateRole});
}

QList<int> DatasetModel::checkedRows() const
{
    QList<int> rows;
    if (m_checkedKeys.isEmpty())
        return rows;
    // Calls rowKey for each loaded row, so ticks held for rows that are not loaded are not listed.
    for (int r = 0; r < m_rows; ++r)
        if (isRowChecked(r))
            rows << r;
    return rows;
}

void DatasetModel::remap()
{
    // Everything starts empty, so an inactive or absent dataset shows no rows and no columns.
    m_map.clear();
    m_colLooks.clear();
    m_rows = 0;
    m_current = -1;
    if (!m_dataset || !m_dataset->isActive())
        return;
    // An empty column list shows every field in dataset order; otherwise unknown names are skipped
    // and duplicated names give duplicate columns.
    if (m_columns.isEmpty()) {
        for (int c = 0; c < m_dataset->fieldCount(); ++c)
            m_map.push_back(c);
    } else {
        for (const QString &name : std::as_const(m_columns)) {
            const int c = m_dataset->fieldIndex(name);
            if (c >= 0)
                m_map.push_back(c);
        }
    }
    m_rows = m_dataset->rowCount();
    m_current = m_dataset->currentRow();
    // m_colLooks runs parallel to m_map, index for index; data, setData and flags rely on this.
    for (int c : m_map)
        m_colLooks.push_back(look(c));
}

void DatasetModel::startReset()
{
    // Each start is paired with a settle(), so nested changes emit rowsSettled only when the
    // outermost one ends.
    ++m_changing;
    beginResetModel();
}

void DatasetModel::finishReset()
{
    endResetModel();
    settle();
}

void DatasetModel::settle()
{
    // The counter never goes below zero, and rowsSettled is emitted only on the step from one to
    // zero.
    if (m_changing > 0 && --m_changing == 0)
        emit rowsSettled();
}

void DatasetModel::onAboutToReset()
{
    // A second rowsAboutToBeReset before rowsReset would otherwise open a second beginResetModel.
    if (m_resetting)
        return;
    m_resetting = true;
    startReset();
}

void DatasetModel::onReset()
{
    // A rowsReset without an earlier announcement still gets a matching begin/end pair.
    if (!m_resetting)
        startReset();
    remap();
    m_resetting = false;
    finishReset();
}

void DatasetModel::onFieldChanged(int row, int column)
{
    // The same dataset column can be shown more than once, so each matching model column is
    // repainted.
    for (size_t i = 0; i < m_map.size(); ++i) {
        if (m_map[i] == column) {
            const QModelIndex idx = index(row, int(i));
            emit dataChanged(idx, idx, {Qt::DisplayRole, Qt::EditRole, Qt::CheckStateRole});
        }
    }
}

void DatasetModel::onRowChanged(int row)
{
    // Ignores rows outside the cached count, for example a change reported during an insertion
    // before m_rows grows.
    if (row < 0 || row >= m_rows || m_map.empty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_map.size()) - 1));
}

void DatasetModel::onCurrentRowChanged(int row)
{
    const int old = m_current;
    m_current = row;
    if (m_map.empty())
        return;
    const int last = int(m_map.size()) - 1;
    // Repaints the old current row and then the new one. Example: moving from 4 to 7 emits for row
    // 4 and row 7, while staying on 4 emits for row 4 only.
    if (old >= 0 && old < m_rows)
        emit dataChanged(index(old, 0), index(old, last), {CurrentRowRole});
    if (row >= 0 && row < m_rows && row != old)
        emit dataChanged(index(row, 0), index(row, last), {CurrentRowRole});
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_map.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    // checkIndex keeps row and column within range, so the m_map and m_colLooks lookups below stay
    // in bounds.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid) || !m_dataset)
        return QVariant();
    const int column = m_map[size_t(index.column())];
    const FieldLook *l = m_colLooks[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = m_dataset->valueAt(index.row(), column);
        if (l) {
            // The order is check box, then pick list, then formatter. A value missing from the
            // pick list shows as empty text.
            if (l->checkBox)
                return QVariant();
            if (!l->pick.isEmpty())
                return l->pick.textFor(v);
            if (l->formatter)
                return l->formatter(v);
        }
        // Byte arrays show a placeholder instead of their bytes.
        if (v.typeId() == QMetaType::QByteArray)
            return QStringLiteral("(BLOB)");
        return v;
    }
    case Qt::EditRole:
        return m_dataset->valueAt(index.row(), column);
    case Qt::CheckStateRole:
        if (l && l->checkBox) {
            const QVariant v = m_dataset->valueAt(index.row(), column);
            // The values compare as text, so a stored "1" and a stored 1 both tick when
            // checkedValue is 1.
            const bool on = v.isValid() && v.toString() == l->checkedValue.toString();
            return on ? Qt::Checked : Qt::Unchecked;
        }
        // The row tick appears only when column 0 is not itself a check box field, because that
        // case returns first.
        if (m_rowCheckable && index.column() == 0)
            return isRowChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::TextAlignmentRole:
        if (l && l->alignment)
            return QVariant::fromValue(l->alignment);
        return QVariant();
    case CurrentRowRole:
        // Reads the dataset's current row live rather than m_current.
        return index.row() == m_dataset->currentRow();
    case FieldNameRole:
        return m_dataset->fieldName(column);
    default:
        return QVariant();
    }
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid) || !m_dataset)
        return false;
    const FieldLook *l = m_colLooks[size_t(index.column())];
    QVariant stored = value;
    if (role == Qt::CheckStateRole) {
        // Row ticks never touch the dataset, and this returns true even when the tick was already
        // in that state.
        const bool on = value.toInt() == Qt::Checked;
        if (l && l->checkBox) {
            stored = on ? l->checkedValue : l->uncheckedValue;
        } else if (m_rowCheckable && index.column() == 0) {
            setRowChecked(index.row(), on);
            return true;
        } else {
            return false;
        }
    } else if (role != Qt::EditRole) {
        return false;
    }
    // flags() already requires a modifiable dataset and a stored field, so this also refuses
    // computed fields.
    if (!(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) || (l && l->readOnly))
        return false;
    // The dataset writes only its current row, so it is moved first; if the move is refused, the
    // edit fails.
    if (m_dataset->currentRow() != index.row() && !m_dataset->moveTo(index.row()))
        return false;
    const int column = m_map[size_t(index.column())];
    // an unchanged value leaves the row as it was (no edit state, nothing to post)
    const QVariant old = m_dataset->valueAt(index.row(), column);
    // The values compare as text, so an old 5 and a new "5" count as unchanged. Byte arrays always
    // go to setValue.
    if (old.isValid() == stored.isValid() && old.toString() == stored.toString() && old.typeId() != QMetaType::QByteArray)
        return true;
    return m_dataset->setValue(column, stored);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= int(m_map.size()) || !m_dataset)
            return QVariant();
        const QString name = m_dataset->fieldName(m_map[size_t(section)]);
        if (role == Qt::DisplayRole)
            return title(name);
        if (role == FieldNameRole)
            return name;
        return QVariant();
    }
    // The vertical header numbers the rows from 1.
    if (role == Qt::DisplayRole && section >= 0 && section < m_rows)
        return section + 1;
    return QVariant();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid) || !m_dataset)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const int column = m_map[size_t(index.column())];
    const FieldLook *l = m_colLooks[size_t(index.column())];
    // A field counts as writable only when the dataset can modify, the field is stored and the
    // look is not read-only.
    const bool writable = m_dataset->canModify() && m_dataset->isFieldStored(column) && !(l && l->readOnly);
    if (l && l->checkBox) {
        if (writable)
            f |= Qt::ItemIsUserCheckable;
    } else if (writable) {
        f |= Qt::ItemIsEditable;
    }
    // The row tick is checkable even in a column the user cannot edit.
    if (m_rowCheckable && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace platform::data
