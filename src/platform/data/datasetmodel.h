#pragma once
// A table model over a dataset for grids: one row per visible dataset row, one column per shown
// field. Edits go to the dataset's current row (the model moves the dataset there first).

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace platform::data {

class Dataset;

class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        CurrentRowRole = Qt::UserRole + 1, // bool: the dataset's current row
        FieldNameRole,                     // the column's field name (also in headerData)
    };

    explicit DatasetModel(Dataset *dataset = nullptr, QObject *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const;

    // The fields shown, in this order (names ignore case; absent ones are skipped). Empty: all.
    void setColumns(const QStringList &fields);
    QStringList columns() const;
    void setTitle(const QString &field, const QString &title);
    QString title(const QString &field) const;
    int fieldColumn(int modelColumn) const;      // dataset column, -1 when out of range
    int modelColumn(const QString &field) const; // -1 when not shown

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void remap();
    void onAboutToReset();
    void onReset();
    void onFieldChanged(int row, int column);
    void onRowChanged(int row);
    void onCurrentRowChanged(int row);

    QPointer<Dataset> m_dataset;
    QStringList m_columns;
    QHash<QString, QString> m_titles; // lower-case field -> title
    std::vector<int> m_map;           // model column -> dataset column
    int m_rows = 0;
    int m_current = -1;
    bool m_resetting = false;
};

} // namespace platform::data
