#pragma once
// A table model over a dataset for grids: one row per visible dataset row, one column per shown
// field. Edits go to the dataset's current row (the model moves the dataset there first).

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace platform::data {

class Dataset;

// Texts shown for stored values: keys[i] is stored, texts[i] is shown. Without keys the texts
// themselves are stored. Keys compare as text, so a stored 1 matches the key "1".
struct PickList
{
    QStringList texts;
    QStringList keys;

    void append(const QString &text, const QVariant &key = QVariant());
    void clear();
    bool isEmpty() const { return texts.isEmpty(); }
    int indexOfKey(const QVariant &key) const; // -1 when absent or NULL
    QString textFor(const QVariant &key) const; // "" when absent
    QVariant keyAt(int i) const;
};

class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        CurrentRowRole = Qt::UserRole + 1, // bool: the dataset's current row
        FieldNameRole,                     // the column's field name (also in headerData)
    };
    using Formatter = std::function<QString(const QVariant &)>;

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

    // ---- How a field's cells look and edit (kept across setColumns and reopening)
    void setAlignment(const QString &field, Qt::Alignment alignment);
    // A column the grid never writes, even when the dataset could.
    void setFieldReadOnly(const QString &field, bool readOnly);
    bool isFieldReadOnly(const QString &field) const;
    // Shows texts for stored values; edits choose among the texts and store the key.
    void setPickList(const QString &field, const PickList &list);
    void appendPickItem(const QString &field, const QString &text, const QVariant &key = QVariant());
    PickList pickList(const QString &field) const;
    // A check box per cell: ticked when the value equals checkedValue (as text); toggling stores
    // checkedValue or uncheckedValue.
    void setCheckBoxField(const QString &field, const QVariant &checkedValue = 1, const QVariant &uncheckedValue = 0);
    bool isCheckBoxField(const QString &field) const;
    // Display text from the stored value (e.g. a date format); edits still see the value.
    void setFormatter(const QString &field, Formatter formatter);

    // ---- A tick per row, independent of the data (several rows chosen with check boxes).
    // Shown as the check state of the first column. Ticks are kept by the row's key (the
    // dataset's key field unless set), so they survive a refresh or filter; a row without a key
    // value (appended, not yet filled) cannot be ticked.
    void setRowCheckable(bool on);
    void setRowCheckKeyField(const QString &field);
    bool isRowCheckable() const;
    bool isRowChecked(int row) const;
    void setRowChecked(int row, bool checked);
    void setAllRowsChecked(bool checked);
    QList<int> checkedRows() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // True while rows are being added, removed or reset: a view that moves its own current
    // index meanwhile must not move the dataset, which is in the middle of the change.
    bool isChanging() const { return m_changing > 0; }

signals:
    void rowCheckChanged(int row, bool checked);
    // The rows have settled after an addition, removal or reset: views follow the dataset again.
    void rowsSettled();

private:
    struct FieldLook
    {
        Qt::Alignment alignment;
        bool readOnly = false;
        bool checkBox = false;
        QVariant checkedValue, uncheckedValue;
        PickList pick;
        Formatter formatter;
    };
    const FieldLook *look(int datasetColumn) const;
    FieldLook &lookFor(const QString &field);
    void emitColumnChanged(const QString &field);
    void remap();
    void startReset();
    void finishReset();
    void settle();
    void onAboutToReset();
    void onReset();
    void onFieldChanged(int row, int column);
    void onRowChanged(int row);
    void onCurrentRowChanged(int row);

    QPointer<Dataset> m_dataset;
    QStringList m_columns;
    QHash<QString, QString> m_titles; // lower-case field -> title
    QHash<QString, FieldLook> m_looks; // lower-case field -> look
    std::vector<const FieldLook *> m_colLooks; // model column -> look or nullptr
    QString rowKey(int row) const;
    bool m_rowCheckable = false;
    QString m_checkKeyField;
    QSet<QString> m_checkedKeys;
    std::vector<int> m_map;           // model column -> dataset column
    int m_rows = 0;
    int m_current = -1;
    bool m_resetting = false;
    int m_changing = 0;
};

} // namespace platform::data
