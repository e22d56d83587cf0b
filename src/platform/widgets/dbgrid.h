#pragma once
// A grid over a dataset. Whole-row selection follows the dataset's current row and moves it;
// columns are chosen by field with title, width, alignment and read-only flag; a column may show
// texts for stored values (pick list), a check box, or edit in place through a drop-down with
// free typing or a masked date editor. Rows can be ticked for several-row choices. Rows are
// painted on demand: nothing is built per row.

#include "platform/data/datasetmodel.h"

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

namespace platform::data {
class Dataset;
}

namespace platform::widgets {

struct GridColumn
{
    GridColumn() = default;
    GridColumn(const QString &field, const QString &title = QString(), int width = -1,
               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool readOnly = false)
        : field(field), title(title), width(width), alignment(alignment), readOnly(readOnly)
    {
    }
    QString field;
    QString title;  // the field name when empty
    int width = -1; // default width when negative
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool readOnly = false;
};

class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);

    void setDataset(platform::data::Dataset *dataset);
    platform::data::Dataset *dataset() const;
    platform::data::DatasetModel *datasetModel() const { return m_model; }

    // ---- Columns (by field; names ignore case)
    void setColumns(const QList<GridColumn> &columns); // empty: every field, titled by name
    QList<GridColumn> gridColumns() const { return m_columns; }
    int columnOf(const QString &field) const; // -1 when not shown
    QString fieldAt(int column) const;
    void setColumnTitle(const QString &field, const QString &title);
    void setFieldWidth(const QString &field, int width);
    void setFieldAlignment(const QString &field, Qt::Alignment alignment);
    void setFieldReadOnly(const QString &field, bool readOnly);
    void setFieldVisible(const QString &field, bool visible);

    // ---- Column kinds
    void setPickList(const QString &field, const platform::data::PickList &list);
    // Appends one entry, as filling a column's pick list from SQL does.
    void appendPickItem(const QString &field, const QString &text, const QVariant &key = QVariant());
    platform::data::PickList pickList(const QString &field) const;
    void setCheckBoxColumn(const QString &field, const QVariant &checkedValue = 1, const QVariant &uncheckedValue = 0);
    // In-place editors: a drop-down with these entries and free typing; a date editor with an
    // input mask (the masked text is stored, e.g. "2024/05/06").
    void setComboEditor(const QString &field, const QStringList &items);
    void setDateMaskEditor(const QString &field, const QString &inputMask = QStringLiteral("0000/00/00; "));
    void clearCellEditor(const QString &field);
    // A field whose editor differs from row to row (e.g. a parameter grid): kind(row) tells the
    // editor of that row's cell when it opens, whichever row is current; it takes precedence over
    // the column's editor. An empty function removes it.
    class Delegate;
    struct CellEditor;
    void setRowEditor(const QString &field, std::function<CellEditor(int row)> kind);

    // Read-only grids never edit in place (the default); editable ones edit on double click,
    // typing or F2, and tick check boxes with a click.
    void setGridReadOnly(bool readOnly);
    bool isGridReadOnly() const { return m_readOnly; }

    // ---- Several rows ticked with check boxes (independent of the current row), kept by the
    // row's key field (the dataset's key unless keyField is given)
    void setMultiSelect(bool on, const QString &keyField = QString());
    bool isMultiSelect() const;
    bool isRowChecked(int row) const;
    void setRowChecked(int row, bool checked);
    void checkAll();
    void uncheckAll();
    QList<int> checkedRows() const;

    // ---- A walk over the rows: no repaint and no row signals until the matching endUpdate.
    void beginUpdate();
    void endUpdate();

    // Puts the cursor into the field's cell of the current row and opens its editor.
    bool editField(const QString &field);
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // Writes what the open editor holds into its cell and closes it, wherever the focus is (a
    // button pressed while the editor did not hold the focus never took it away from it).
    void commitEditor();


signals:
    void rowDoubleClicked(int row);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void showEvent(QShowEvent *event) override;

private:
    void syncFromDataset();
    void applyColumns();
    // A designed width, at least what the column's title needs in the shown font and style.
    int titleFitted(int column, int width) const;
    void applyEditTriggers();

    platform::data::DatasetModel *m_model;
    Delegate *m_delegate;
    QList<GridColumn> m_columns;
    QHash<QString, int> m_widths; // lower-case field -> width
    QStringList m_hidden;         // lower-case fields
    bool m_readOnly = true;
    bool m_syncing = false;
    int m_updateDepth = 0;
    bool m_polishedWidths = false; // the widths were fitted to the titles as shown
};

// What a cell edits through: as typed, a drop-down with free typing, a masked date editor.
struct DBGrid::CellEditor
{
    enum class Kind { Plain, Combo, DateMask };
    Kind kind = Kind::Plain;
    QStringList items;
    QString mask;
};

// The style item for a field's cells (pick list, drop-down and date editors). Each editor it
// makes carries its own kind, so that what it writes back never depends on which row is current
// when the editor closes; an editor that is not of its kind is refused, never cast.
class DBGrid::Delegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit Delegate(DBGrid *grid);
    using Kind = CellEditor::Kind;
    using Editor = CellEditor;
    void setEditor(const QString &field, const Editor &editor);
    void setRowEditor(const QString &field, std::function<Editor(int row)> kind);
    Editor editorFor(const QString &field) const;
    Editor editorAt(const QModelIndex &index) const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QString fieldOf(const QModelIndex &index) const;
    DBGrid *m_grid;
    QHash<QString, Editor> m_editors;                             // lower-case field
    QHash<QString, std::function<Editor(int row)>> m_rowEditors; // lower-case field
};

} // namespace platform::widgets
