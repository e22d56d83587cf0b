/*
 * Shows a Dataset in a table view through an owned DatasetModel and keeps the two current rows in
 * step in both directions. The dataset moves the grid through syncFromDataset, and the user moves
 * the dataset through currentChanged; m_syncing, the model's isChanging flag and the beginUpdate
 * depth stop either side from echoing the other. Column settings are kept by lower-case field name
 * in m_widths and m_hidden and applied again after every model reset. The nested Delegate picks an
 * in-place editor per field or per row and tags each editor with its kind, so writing back depends
 * only on that tag.
 */
#include "platform/widgets/dbgrid.h"

#include "platform/data/dataset.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

namespace platform::widgets {

using platform::data::Dataset;
using platform::data::DatasetModel;
using platform::data::PickList;

// The model starts with no dataset and is owned by the grid, so m_model is never null in the
// methods below.
DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new DatasetModel(nullptr, this))
    , m_delegate(new Delegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // m_readOnly starts true, so a new grid has no edit triggers until setGridReadOnly(false) is
    // called.
    applyEditTriggers();

    // Double clicks on the empty area below the last row give an invalid index and emit nothing.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowDoubleClicked(index.row());
    });
    // A reset builds the columns anew, so the stored widths and hidden fields are applied to
    // whatever columns the reset produced.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::applyColumns);
    // While rows come and go the view moves its current index by itself; that must not move the
    // dataset (the model says it is changing). Once the rows settle, the grid follows it again.
    connect(m_model, &DatasetModel::rowsSettled, this, &DBGrid::syncFromDataset);
}

void DBGrid::setDataset(Dataset *dataset)
{
    // Drops every connection from the previous dataset to this grid, so its currentRowChanged can
    // no longer move the grid.
    if (Dataset *old = m_model->dataset())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataset(dataset);
    if (dataset)
        connect(dataset, &Dataset::currentRowChanged, this, [this] {
            // Inside a beginUpdate walk the dataset's row moves are ignored; endUpdate syncs once
            // at the end instead.
            if (m_updateDepth == 0)
                syncFromDataset();
        });
    // Also runs for a null dataset, which clears the selection.
    syncFromDataset();
}

Dataset *DBGrid::dataset() const
{
    return m_model->dataset();
}

// ---- columns

void DBGrid::setColumns(const QList<GridColumn> &columns)
{
    // Each column pushes its title, alignment and read-only flag into the model. A negative width
    // removes any width stored earlier, so that field falls back to the header's default size.
    m_columns = columns;
    QStringList fields;
    for (const GridColumn &c : columns) {
        fields << c.field;
        m_model->setTitle(c.field, c.title.isEmpty() ? c.field : c.title);
        m_model->setAlignment(c.field, c.alignment);
        m_model->setFieldReadOnly(c.field, c.readOnly);
        if (c.width >= 0)
            m_widths.insert(c.field.toLower(), c.width);
        else
            m_widths.remove(c.field.toLower());
    }
    // Must come after the per-field settings, because the reset it causes runs applyColumns, and
    // that reads m_widths.
    m_model->setColumns(fields); // resets: applyColumns runs
}

void DBGrid::applyColumns()
{
    // The field is read back from each model column, so fields the model shows but no GridColumn
    // named keep their default width. The hidden flag is set on every column, so a field taken out
    // of m_hidden becomes visible again.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString f = m_model->headerData(c, Qt::Horizontal, DatasetModel::FieldNameRole).toString().toLower();
        const int w = m_widths.value(f, -1);
        if (w >= 0)
            horizontalHeader()->resizeSection(c, titleFitted(c, w));
        setColumnHidden(c, m_hidden.contains(f));
    }
}

int DBGrid::columnOf(const QString &field) const
{
    return m_model->modelColumn(field);
}

QString DBGrid::fieldAt(int column) const
{
    return m_model->headerData(column, Qt::Horizontal, DatasetModel::FieldNameRole).toString();
}

void DBGrid::setColumnTitle(const QString &field, const QString &title)
{
    m_model->setTitle(field, title);
}

void DBGrid::setFieldWidth(const QString &field, int width)
{
    // The width is stored even when the field has no column yet; applyColumns uses it after the
    // next reset.
    m_widths.insert(field.toLower(), width);
    const int c = columnOf(field);
    if (c >= 0)
        horizontalHeader()->resizeSection(c, titleFitted(c, width));
}

// The result is the larger of the two, e.g. a designed width of 40 with a title hint of 65 gives
// 65.
int DBGrid::titleFitted(int column, int width) const
{
    // Before the grid is shown its style sheet is not applied yet; the first showing fits again.
    return qMax(width, horizontalHeader()->sectionSizeHint(column));
}

void DBGrid::showEvent(QShowEvent *event)
{
    // The flag is set before applyColumns, so widths are fitted again on the first showing only.
    if (!m_polishedWidths) {
        m_polishedWidths = true;
        applyColumns();
    }
    QTableView::showEvent(event);
}

void DBGrid::setFieldAlignment(const QString &field, Qt::Alignment alignment)
{
    m_model->setAlignment(field, alignment);
}

void DBGrid::setFieldReadOnly(const QString &field, bool readOnly)
{
    m_model->setFieldReadOnly(field, readOnly);
}

void DBGrid::setFieldVisible(const QString &field, bool visible)
{
    // Removing before adding keeps each field in m_hidden at most once, whatever order of calls
    // came before.
    m_hidden.removeAll(field.toLower());
    if (!visible)
        m_hidden << field.toLower();
    const int c = columnOf(field);
    if (c >= 0)
        setColumnHidden(c, !visible);
}

// ---- column kinds

void DBGrid::setPickList(const QString &field, const PickList &list)
{
    m_model->setPickList(field, list);
}

void DBGrid::appendPickItem(const QString &field, const QString &text, const QVariant &key)
{
    m_model->appendPickItem(field, text, key);
}

PickList DBGrid::pickList(const QString &field) const
{
    return m_model->pickList(field);
}

void DBGrid::setCheckBoxColumn(const QString &field, const QVariant &checkedValue, const QVariant &uncheckedValue)
{
    m_model->setCheckBoxField(field, checkedValue, uncheckedValue);
}

void DBGrid::setComboEditor(const QString &field, const QStringList &items)
{
    m_delegate->setEditor(field, {Delegate::Kind::Combo, items, QString()});
}

void DBGrid::setDateMaskEditor(const QString &field, const QString &inputMask)
{
    m_delegate->setEditor(field, {Delegate::Kind::DateMask, {}, inputMask});
}

void DBGrid::clearCellEditor(const QString &field)
{
    // A default CellEditor is Plain, which Delegate::setEditor treats as removing the field's
    // entry.
    m_delegate->setEditor(field, {});
}

void DBGrid::setRowEditor(const QString &field, std::function<CellEditor(int row)> kind)
{
    m_delegate->setRowEditor(field, std::move(kind));
}

void DBGrid::setGridReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    applyEditTriggers();
}

void DBGrid::applyEditTriggers()
{
    // An editable grid opens editors on double click, on the platform edit key, or on any typed
    // key.
    setEditTriggers(m_readOnly ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                     | QAbstractItemView::AnyKeyPressed);
}

// ---- ticked rows

void DBGrid::setMultiSelect(bool on, const QString &keyField)
{
    m_model->setRowCheckable(on);
    m_model->setRowCheckKeyField(keyField);
}

bool DBGrid::isMultiSelect() const
{
    return m_model->isRowCheckable();
}

bool DBGrid::isRowChecked(int row) const
{
    return m_model->isRowChecked(row);
}

void DBGrid::setRowChecked(int row, bool checked)
{
    m_model->setRowChecked(row, checked);
}

void DBGrid::checkAll()
{
    m_model->setAllRowsChecked(true);
}

void DBGrid::uncheckAll()
{
    m_model->setAllRowsChecked(false);
}

QList<int> DBGrid::checkedRows() const
{
    return m_model->checkedRows();
}

// ---- walks

void DBGrid::beginUpdate()
{
    // Only the outermost call changes anything. For begin, begin, end, end the depth goes 1, 2, 1,
    // 0, and only the last endUpdate turns repaint and dataset controls back on.
    if (m_updateDepth++ == 0) {
        setUpdatesEnabled(false);
        if (Dataset *ds = dataset())
            ds->disableControls();
    }
}

void DBGrid::endUpdate()
{
    // An endUpdate without a matching beginUpdate returns at depth 0, so the depth never goes
    // negative.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    if (Dataset *ds = dataset())
        ds->enableControls();
    setUpdatesEnabled(true);
    // Row changes during the walk were ignored, so the grid catches up with the dataset's final
    // row here.
    syncFromDataset();
}

bool DBGrid::editField(const QString &field)
{
    const Dataset *ds = dataset();
    const int col = columnOf(field);
    // Fails without a dataset, when the field has no column, or when the dataset has no current
    // row.
    if (!ds || col < 0 || ds->currentRow() < 0)
        return false;
    const QModelIndex idx = m_model->index(ds->currentRow(), col);
    setCurrentIndex(idx);
    setFocus();
    edit(idx);
    // The edit(idx) slot can decline to open an editor, for example on a cell the model does not
    // flag as editable, so the view's state is what decides the result.
    return state() == QAbstractItemView::EditingState;
}

void DBGrid::commitEditor()
{
    if (!isEditing())
        return;
    // Only an editor on the current cell is found. commitData writes through the delegate's
    // setModelData, and NoHint closes it without moving to another cell.
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// ---- current row both ways

void DBGrid::syncFromDataset()
{
    const Dataset *ds = dataset();
    // An inactive dataset counts as having no current row.
    const int row = ds && ds->isActive() ? ds->currentRow() : -1;
    // While the model is changing, the rowsSettled signal calls this again afterwards. m_syncing
    // stops re-entry through currentChanged.
    if (m_syncing || m_model->isChanging() || !selectionModel())
        return;
    m_syncing = true;
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clear();
    } else {
        // The current column is kept when there is one. Hidden columns are skipped, but the search
        // stops at the last column: with three columns and columns 0 and 1 hidden, col goes from 0
        // to 2.
        int col = currentIndex().isValid() ? currentIndex().column() : 0;
        while (col < m_model->columnCount() - 1 && isColumnHidden(col))
            ++col;
        const QModelIndex idx = m_model->index(row, col);
        if (idx.isValid()) {
            // Setting the current index calls currentChanged, which returns early because
            // m_syncing is set, so the dataset is not moved back.
            selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            scrollTo(idx);
        }
    }
    m_syncing = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || m_model->isChanging() || !current.isValid())
        return;
    Dataset *ds = dataset();
    // The dataset is not moved when it already sits on that row, e.g. when the change came from
    // syncFromDataset.
    if (!ds || ds->currentRow() == current.row())
        return;
    if (!ds->moveTo(current.row())) {
        // a refused post keeps the dataset where it was; the grid follows after this change
        QTimer::singleShot(0, this, [this] { syncFromDataset(); });
    }
}

// ---- delegate

DBGrid::Delegate::Delegate(DBGrid *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

void DBGrid::Delegate::setEditor(const QString &field, const Editor &editor)
{
    // Storing only non-Plain editors means a field without an entry reads as Plain through
    // value().
    if (editor.kind == Kind::Plain)
        m_editors.remove(field.toLower());
    else
        m_editors.insert(field.toLower(), editor);
}

void DBGrid::Delegate::setRowEditor(const QString &field, std::function<Editor(int row)> kind)
{
    if (kind)
        m_rowEditors.insert(field.toLower(), std::move(kind));
    else
        m_rowEditors.remove(field.toLower());
}

DBGrid::Delegate::Editor DBGrid::Delegate::editorFor(const QString &field) const
{
    return m_editors.value(field.toLower());
}

DBGrid::Delegate::Editor DBGrid::Delegate::editorAt(const QModelIndex &index) const
{
    const QString field = fieldOf(index).toLower();
    // A row function takes precedence over the column editor and is asked with the row of the cell
    // being edited.
    const auto row = m_rowEditors.constFind(field);
    if (row != m_rowEditors.constEnd())
        return (*row)(index.row());
    return m_editors.value(field);
}

QString DBGrid::Delegate::fieldOf(const QModelIndex &index) const
{
    return index.model()->headerData(index.column(), Qt::Horizontal, DatasetModel::FieldNameRole).toString();
}

namespace {
// The kind an editor was made as; a pick list is a kind of its own.
const char *const kKindProperty = "gridEditorKind";
// Made adds Pick to the CellEditor kinds. It is stored on the editor as an int, and a missing
// property reads as 0, which is Plain.
enum class Made { Plain, Combo, DateMask, Pick };

QWidget *tagged(QWidget *editor, Made kind)
{
    // A null editor is passed through untagged.
    if (editor)
        editor->setProperty(kKindProperty, int(kind));
    return editor;
}

Made madeAs(const QWidget *editor)
{
    return Made(editor->property(kKindProperty).toInt());
}

// An editor that is not what it claims: nothing is read or written.
template <typename T>
T *asKind(QWidget *editor)
{
    // On a class mismatch qobject_cast gives null, and callers then neither read nor write the
    // editor.
    T *t = qobject_cast<T *>(editor);
    if (!t)
        qWarning("DBGrid: refused an editor of class %s that is not a %s", editor->metaObject()->className(),
                 T::staticMetaObject.className());
    return t;
}
} // namespace

QWidget *DBGrid::Delegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString field = fieldOf(index);
    const Editor ed = editorAt(index);
    // Combo and date editors are checked before the pick list, so either one overrides a pick list
    // on the same field.
    if (ed.kind == Kind::Combo) {
        auto *box = new QComboBox(parent);
        // The box is editable with NoInsert, so typed text is not added to the entries;
        // setModelData stores currentText whether it was typed or picked.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(ed.items);
        box->setObjectName(QStringLiteral("gridComboEditor"));
        return tagged(box, Made::Combo);
    }
    if (ed.kind == Kind::DateMask) {
        auto *edit = new QLineEdit(parent);
        edit->setInputMask(ed.mask);
        edit->setObjectName(QStringLiteral("gridDateEditor"));
        return tagged(edit, Made::DateMask);
    }
    const PickList pick = m_grid->pickList(field);
    if (!pick.isEmpty()) {
        // A pick box is not editable, so only listed texts can be chosen, and each is stored as
        // its key.
        auto *box = new QComboBox(parent);
        box->addItems(pick.texts);
        box->setObjectName(QStringLiteral("gridPickEditor"));
        return tagged(box, Made::Pick);
    }
    return tagged(QStyledItemDelegate::createEditor(parent, option, index), Made::Plain);
}

void DBGrid::Delegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    switch (madeAs(editor)) {
    case Made::Combo:
        if (auto *box = asKind<QComboBox>(editor)) {
            box->setEditText(value.toString());
            // Selecting all the text lets the first typed key replace it.
            if (box->lineEdit())
                box->lineEdit()->selectAll();
        }
        return;
    case Made::DateMask:
        if (auto *edit = asKind<QLineEdit>(editor)) {
            const QString s = value.toString().trimmed();
            // Only the first ten characters are parsed, in slash or dash form. E.g. "2024-05-06
            // 00:00:00" fails the slash format, parses as a dash date and is shown as
            // "2024/05/06"; unparseable text shows as empty.
            QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy/MM/dd"));
            if (!d.isValid())
                d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
            edit->setText(d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString());
            edit->setCursorPosition(0);
        }
        return;
    case Made::Pick:
        if (auto *box = asKind<QComboBox>(editor))
            box->setCurrentIndex(m_grid->pickList(fieldOf(index)).indexOfKey(value));
        return;
    case Made::Plain:
        break;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void DBGrid::Delegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    switch (madeAs(editor)) {
    case Made::Combo:
        if (auto *box = asKind<QComboBox>(editor))
            model->setData(index, box->currentText(), Qt::EditRole);
        return;
    case Made::DateMask:
        if (auto *edit = asKind<QLineEdit>(editor)) {
            const QString text = edit->text();
            // only the separators left: the date was emptied
            const bool empty = text.trimmed().remove(QLatin1Char('/')).remove(QLatin1Char('-')).trimmed().isEmpty();
            model->setData(index, empty ? QVariant() : QVariant(text), Qt::EditRole);
        }
        return;
    case Made::Pick:
        if (auto *box = asKind<QComboBox>(editor)) {
            const int i = box->currentIndex();
            const PickList pick = m_grid->pickList(fieldOf(index));
            // An index outside the texts, such as -1 when nothing is chosen, writes nothing.
            if (i >= 0 && i < pick.texts.size())
                model->setData(index, pick.keyAt(i), Qt::EditRole);
        }
        return;
    case Made::Plain:
        break;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool DBGrid::Delegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // a read-only grid shows check boxes but lets only the row ticks change
    const bool rowTick = m_grid->isMultiSelect() && index.column() == 0
                         && !m_grid->datasetModel()->isCheckBoxField(fieldOf(index));
    // Returning false leaves the event unhandled, so the click does not toggle anything in a
    // read-only grid.
    if (m_grid->isGridReadOnly() && !rowTick)
        return false;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace platform::widgets
