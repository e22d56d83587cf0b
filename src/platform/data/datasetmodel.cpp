#include "platform/data/datasetmodel.h"

#include "platform/data/dataset.h"

namespace platform::data {

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent)
{
    setDataset(dataset);
}

void DatasetModel::setDataset(Dataset *dataset)
{
    beginResetModel();
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::rowsAboutToBeReset, this, &DatasetModel::onAboutToReset);
        connect(dataset, &Dataset::rowsReset, this, &DatasetModel::onReset);
        connect(dataset, &Dataset::rowAboutToBeAppended, this, [this](int row) {
            beginInsertRows(QModelIndex(), row, row);
        });
        connect(dataset, &Dataset::rowAppended, this, [this](int) {
            m_rows = m_dataset->rowCount();
            endInsertRows();
        });
        connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
            if (m_current == row)
                m_current = -1;
            beginRemoveRows(QModelIndex(), row, row);
        });
        connect(dataset, &Dataset::rowRemoved, this, [this](int) {
            m_rows = m_dataset->rowCount();
            endRemoveRows();
        });
        connect(dataset, &Dataset::fieldChanged, this, &DatasetModel::onFieldChanged);
        connect(dataset, &Dataset::rowChanged, this, &DatasetModel::onRowChanged);
        connect(dataset, &Dataset::currentRowChanged, this, &DatasetModel::onCurrentRowChanged);
        connect(dataset, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_map.clear();
            m_rows = 0;
            m_current = -1;
            endResetModel();
        });
    }
    remap();
    endResetModel();
}

Dataset *DatasetModel::dataset() const
{
    return m_dataset;
}

void DatasetModel::setColumns(const QStringList &fields)
{
    beginResetModel();
    m_columns = fields;
    remap();
    endResetModel();
}

QStringList DatasetModel::columns() const
{
    QStringList names;
    for (int c : m_map)
        names << m_dataset->fieldName(c);
    return names;
}

void DatasetModel::setTitle(const QString &field, const QString &title)
{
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
    const int c = m_dataset->fieldIndex(field);
    for (size_t i = 0; i < m_map.size(); ++i) {
        if (m_map[i] == c)
            return int(i);
    }
    return -1;
}

void DatasetModel::remap()
{
    m_map.clear();
    m_rows = 0;
    m_current = -1;
    if (!m_dataset || !m_dataset->isActive())
        return;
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
}

void DatasetModel::onAboutToReset()
{
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void DatasetModel::onReset()
{
    if (!m_resetting)
        beginResetModel();
    remap();
    m_resetting = false;
    endResetModel();
}

void DatasetModel::onFieldChanged(int row, int column)
{
    for (size_t i = 0; i < m_map.size(); ++i) {
        if (m_map[i] == column) {
            const QModelIndex idx = index(row, int(i));
            emit dataChanged(idx, idx, {Qt::DisplayRole, Qt::EditRole});
        }
    }
}

void DatasetModel::onRowChanged(int row)
{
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
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid) || !m_dataset)
        return QVariant();
    const int column = m_map[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = m_dataset->valueAt(index.row(), column);
        if (v.typeId() == QMetaType::QByteArray)
            return QStringLiteral("(BLOB)");
        return v;
    }
    case Qt::EditRole:
        return m_dataset->valueAt(index.row(), column);
    case CurrentRowRole:
        return index.row() == m_dataset->currentRow();
    case FieldNameRole:
        return m_dataset->fieldName(column);
    default:
        return QVariant();
    }
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid) || !m_dataset)
        return false;
    if (!(flags(index) & Qt::ItemIsEditable))
        return false;
    if (m_dataset->currentRow() != index.row() && !m_dataset->moveTo(index.row()))
        return false;
    return m_dataset->setValue(m_map[size_t(index.column())], value);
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
    if (m_dataset->canModify() && m_dataset->isFieldStored(column))
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace platform::data
