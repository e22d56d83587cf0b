/*
 * An editable combo box that stores a key from a list dataset while showing another field of the
 * same row. It is bound through a FieldLink to a field of another dataset, or holds its own key in
 * m_ownKey when unbound. Its drop-down is a table over a DatasetModel with the shown field first.
 * When the box is left, typed text is matched against the list without regard to case, and refresh
 * then rewrites the text from the stored key and emits keyValueChanged when the key changes.
 * m_updating guards against re-entry from the box's own setCurrentIndex and setEditText calls.
 */
#include "platform/widgets/dblookupcombo.h"

#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/widgets/fieldlink.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

namespace platform::widgets {

using platform::data::Dataset;
using platform::data::DatasetModel;

// Fields are tried in order, each over all rows, and the first hit wins: text "ab" matches "AB" in
// an earlier field before any later field is tried. Unknown fields and invalid values are skipped.
int findLookupRow(const Dataset &list, const QString &text, const QStringList &fields)
{
    if (!list.isActive() || text.isEmpty())
        return -1;
    for (const QString &field : fields) {
        const int c = list.fieldIndex(field);
        if (c < 0)
            continue;
        for (int r = 0; r < list.rowCount(); ++r) {
            const QVariant v = list.valueAt(r, c);
            if (v.isValid() && v.toString().compare(text, Qt::CaseInsensitive) == 0)
                return r;
        }
    }
    return -1;
}

DBLookupCombo::DBLookupCombo(QWidget *parent)
    : QComboBox(parent)
    , m_link(new FieldLink(this, [this] { refresh(); }))
    , m_listModel(new DatasetModel(nullptr, this))
{
    setEditable(true);
    setFocusPolicy(Qt::StrongFocus); // the wheel changes the key only once the box has the focus
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // completion would rewrite typed help codes
    setModel(m_listModel);
    auto *view = new QTableView(this);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->horizontalHeader()->setVisible(false);
    view->verticalHeader()->setVisible(false);
    view->setShowGrid(false);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->setObjectName(QStringLiteral("lookupDropDown"));
    setView(view);

    // The activated row is looked up in the list, and its key-field value is written as the new
    // key.
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (!m_list)
            return;
        setKeyValue(m_list->valueAt(row, m_list->fieldIndex(m_keyField)));
    });
    lineEdit()->installEventFilter(this);
    // textEdited fires only for user typing, not for setEditText, so only typing starts an edit on
    // the bound dataset; this is what lets leave store typed text.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (m_link->isBound())
            m_link->beginEdit();
    });
    // A commit through the link takes the same path as leaving the box.
    m_link->setCommit([this] { leave(Qt::OtherFocusReason); });
    connect(m_listModel, &QAbstractItemModel::modelReset, this, [this] {
        auto *tv = static_cast<QTableView *>(this->view());
        tv->resizeColumnsToContents();
        refresh();
    });
}

void DBLookupCombo::setDataField(Dataset *dataset, const QString &field)
{
    m_link->setDataField(dataset, field);
}

Dataset *DBLookupCombo::dataset() const
{
    return m_link->dataset();
}

QString DBLookupCombo::field() const
{
    return m_link->field();
}

void DBLookupCombo::setListSource(Dataset *list, const QString &keyField, const QString &shownField,
                                  const QStringList &dropDownFields, const QStringList &matchFields)
{
    m_list = list;
    m_keyField = keyField;
    m_shownField = shownField;
    m_matchFields = matchFields;
    // The text leads so that the user reads what he picks; codes stand beside it.
    QStringList cols{shownField};
    for (const QString &f : dropDownFields)
        if (!cols.contains(f, Qt::CaseInsensitive))
            cols << f;
    // The flag makes the refresh from this reset's modelReset return early; one explicit refresh
    // runs at the end.
    m_updating = true;
    m_listModel->setColumns(cols);
    m_listModel->setDataset(list);
    // When the shown field is missing, column 0 is used.
    setModelColumn(qMax(0, m_listModel->modelColumn(shownField)));
    m_updating = false;
    // the list's own text column may only be known once it is open
    disconnect(m_listReset);
    if (list)
        m_listReset = connect(list, &Dataset::rowsReset, this, [this] {
            setModelColumn(qMax(0, m_listModel->modelColumn(m_shownField)));
        });
    auto *tv = static_cast<QTableView *>(view());
    tv->resizeColumnsToContents();
    refresh();
}

void DBLookupCombo::showPopup()
{
    QComboBox::showPopup();
    // The drop-down is as wide as its columns, not only as the box, and stays on the screen.
    auto *tv = static_cast<QTableView *>(view());
    tv->resizeColumnsToContents();
    // Frames plus 4, plus the visible column widths, plus a scroll bar when one is shown or more
    // items exist than fit. E.g. a frame of 1 and columns of 120 and 80 give 206.
    int wanted = 2 * tv->frameWidth() + 4;
    for (int c = 0; c < m_listModel->columnCount(); ++c)
        if (!tv->isColumnHidden(c))
            wanted += tv->columnWidth(c);
    if (tv->verticalScrollBar()->isVisible() || count() > maxVisibleItems())
        wanted += tv->verticalScrollBar()->sizeHint().width();
    QWidget *popup = tv->window();
    // Nothing is changed when the popup is not a separate window or is already wide enough.
    if (popup == window() || wanted <= popup->width())
        return;
    QRect r = popup->geometry();
    r.setWidth(wanted);
    if (const QScreen *s = screen()) {
        const QRect work = s->availableGeometry();
        // The width is capped to the available screen area; the popup is then moved left off the
        // right edge and then right of the left edge.
        r.setWidth(qMin(r.width(), work.width()));
        if (r.right() > work.right())
            r.moveRight(work.right());
        if (r.left() < work.left())
            r.moveLeft(work.left());
    }
    popup->setGeometry(r);
}

Dataset *DBLookupCombo::listSource() const
{
    return m_list;
}

QVariant DBLookupCombo::keyValue() const
{
    // A bound box reads its key from the link; an unbound box reads its own.
    return m_link->isBound() ? m_link->value() : m_ownKey;
}

bool DBLookupCombo::setKeyValue(const QVariant &key)
{
    bool ok = true;
    if (m_link->isBound())
        ok = m_link->write(key);
    else
        m_ownKey = key;
    // refresh runs even when the write fails, so a refused key leaves the stored value on show.
    refresh();
    return ok;
}

int DBLookupCombo::rowForKey(const QVariant &key) const
{
    if (!m_list || !m_list->isActive() || !key.isValid() || key.isNull())
        return -1;
    const int c = m_list->fieldIndex(m_keyField);
    if (c < 0)
        return -1;
    const QString k = key.toString();
    for (int r = 0; r < m_list->rowCount(); ++r) {
        const QVariant v = m_list->valueAt(r, c);
        // Keys are compared by string form, so an integer key 5 matches a list value "5".
        if (v.isValid() && v.toString() == k)
            return r;
    }
    return -1;
}

bool DBLookupCombo::applyTypedText(const QString &text)
{
    if (!m_list || text.isEmpty())
        return false;
    QStringList fields = m_matchFields;
    // The match fields are tried before the shown field.
    fields << m_shownField;
    const int row = findLookupRow(*m_list, text, fields);
    if (row < 0)
        return false;
    return setKeyValue(m_list->valueAt(row, m_list->fieldIndex(m_keyField)));
}

void DBLookupCombo::focusOutEvent(QFocusEvent *event)
{
    leave(event->reason());
    QComboBox::focusOutEvent(event);
}

bool DBLookupCombo::eventFilter(QObject *watched, QEvent *event)
{
    // the line edit may hold the focus itself
    if (watched == lineEdit() && event->type() == QEvent::FocusOut)
        leave(static_cast<QFocusEvent *>(event)->reason());
    // Enter may press a dialog's default button without the box being left
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            leave(Qt::OtherFocusReason);
    }
    return QComboBox::eventFilter(watched, event);
}

void DBLookupCombo::leave(Qt::FocusReason reason)
{
    // Nothing is done when the focus moves to the popup, during the box's own updates, or while
    // the drop-down is open.
    if (reason != Qt::PopupFocusReason && !m_updating && !view()->isVisible()) {
        const QString typed = currentText().trimmed();
        const int shownRow = rowForKey(keyValue());
        const QString shown = shownRow >= 0 ? m_list->valueAt(shownRow, m_list->fieldIndex(m_shownField)).toString() : QString();
        // A bound box stores typed text only once the user has started editing through the link;
        // an unbound box always may.
        const bool mayStore = !m_link->isBound() || m_link->isEditing();
        if (!typed.isEmpty() && typed != shown && mayStore)
            applyTypedText(typed);
        refresh(); // unmatched or emptied text shows the stored value again
    }
}

void DBLookupCombo::setEmptyValueText(const QString &text)
{
    // Both placeholders are set, since the line edit shows its own when the box is editable.
    setPlaceholderText(text);
    if (lineEdit())
        lineEdit()->setPlaceholderText(text);
}

QString DBLookupCombo::emptyValueText() const
{
    return lineEdit() ? lineEdit()->placeholderText() : placeholderText();
}

void DBLookupCombo::refresh()
{
    if (m_updating)
        return;
    const QVariant key = keyValue();
    const int row = rowForKey(key);
    m_updating = true;
    // Row -1 clears the selection, and the text is then emptied.
    setCurrentIndex(row);
    if (row < 0)
        setEditText(QString());
    else
        setEditText(m_list->valueAt(row, m_list->fieldIndex(m_shownField)).toString());
    m_updating = false;
    // keyValueChanged fires only when the key differs from the last one announced, so refreshing
    // with the same key emits nothing.
    if (!sameValue(key, m_lastKey) || key.isValid() != m_lastKey.isValid()) {
        m_lastKey = key;
        emit keyValueChanged(key);
    }
}

} // namespace platform::widgets
