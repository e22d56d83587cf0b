/*
 * Shows the dictionary types in an upper grid and the items of the current type in a lower grid,
 * with a two-level tree beside the items when the type is a tree dictionary. Both grids read
 * datasets owned by TDMSQL: FDQryddt holds the types and FDQryddlist holds the items. Row changes
 * and resets of FDQryddt call typeChanged, which shows or hides the tree and rebuilds it only when
 * the type id differs from m_treeType. Choosing a tree node loads that node's items. Each button
 * handler checks the datasets' state first, then puts a row into append, edit or remove. It opens
 * an edit window through runEdit, and on acceptance posts the row or cancels it.
 */
#include "dict/udatadic.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "dict/udatadic_edit.h"
#include "dict/udatadicimport.h"
#include "dict/udictui.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::data::PickList;
using platform::widgets::GridColumn;

namespace {
// Key column of both the type and the item rows.
const QString kId = QStringLiteral("id");

// Places in the shared 16-pixel icon list.
constexpr int kRootIcon = 18, kItemIcon = 19, kItemSelectedIcon = 20;

// Maps stored 0/1 flags to display text. For example, a dic_sys value of 1 is shown as the
// "system" label and 0 as the "user" label.
PickList pick(const QString &zero, const QString &one)
{
    PickList p;
    p.append(zero, 0);
    p.append(one, 1);
    return p;
}
} // namespace

Tfrmdatadic::Tfrmdatadic(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmdatadic"));
    const TLang &lang = ctrl.Lang;
    resize(980, 680);

    auto *bar = new QHBoxLayout;
    // A null name marks a gap. It puts 24 pixels between the dictionary-type buttons and the item
    // buttons.
    const struct {
        const char *name;
        QString text;
        void (Tfrmdatadic::*slot)();
    } buttons[] = {
        {"btnNewDic", lang.Btn_new, &Tfrmdatadic::btnNewDicClick},
        {"btnEditDic", lang.Btn_edit, &Tfrmdatadic::btnEditDicClick},
        {"btnDisableDic", lang.Btn_disable, &Tfrmdatadic::btnDisableDicClick},
        {"btnDelDic", lang.Btn_del, &Tfrmdatadic::btnDelDicClick},
        {nullptr, QString(), nullptr},
        {"btnNewItem", lang.Btn_new, &Tfrmdatadic::btnNewItemClick},
        {"btnEditItem", lang.Btn_edit, &Tfrmdatadic::btnEditItemClick},
        {"btnDelItem", lang.Btn_del, &Tfrmdatadic::btnDelItemClick},
        {"btnDefault", lang.Btn_default, &Tfrmdatadic::btnDefaultClick},
        {"btnImport", lang.Btn_import, &Tfrmdatadic::btnImportClick},
    };
    for (const auto &b : buttons) {
        if (!b.name) {
            bar->addSpacing(24);
            continue;
        }
        auto *button = DictButton(this, b.name, b.text);
        connect(button, &QPushButton::clicked, this, b.slot);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    auto *close = DictButton(this, "btnClose", lang.Btn_close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(close);

    m_typeGrid = new platform::widgets::DBGrid(this);
    m_typeGrid->setObjectName(QStringLiteral("grdType"));
    m_typeGrid->setDataset(&sql.FDQryddt);
    m_typeGrid->setColumns({GridColumn(QStringLiteral("dic_code"), lang.Grd_diccode, 110, Qt::AlignCenter),
                            GridColumn(QStringLiteral("dic_sys_name"), lang.Grd_sysname, 140),
                            GridColumn(QStringLiteral("dic_name"), lang.Grd_dicname, 160),
                            GridColumn(QStringLiteral("dic_sys"), lang.Grd_sysdic, 90, Qt::AlignCenter),
                            GridColumn(QStringLiteral("dic_struct"), lang.Grd_dicstruct, 90, Qt::AlignCenter),
                            GridColumn(QStringLiteral("key_type"), lang.Grd_keytype, 90, Qt::AlignCenter),
                            GridColumn(QStringLiteral("stardand"), lang.Grd_standard)});
    m_typeGrid->setPickList(QStringLiteral("dic_sys"), pick(lang.Grdlst_user, lang.Grdlst_system));
    m_typeGrid->setPickList(QStringLiteral("dic_struct"), pick(lang.Grdlst_list, lang.Grdlst_tree));
    m_typeGrid->setPickList(QStringLiteral("key_type"), pick(lang.Grdlst_guid, lang.Grdlst_code));
    m_typeGrid->horizontalHeader()->setStretchLastSection(true);
    // Double-clicking a type opens the same edit path as the Edit button, including its state
    // checks.
    connect(m_typeGrid, &platform::widgets::DBGrid::rowDoubleClicked, this, &Tfrmdatadic::btnEditDicClick);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvDic"));
    m_tree->setHeaderHidden(true);
    // Only the new current item is passed on. The previous one is ignored.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) { nodeSelected(node); });

    m_itemGrid = new platform::widgets::DBGrid(this);
    m_itemGrid->setObjectName(QStringLiteral("grdItem"));
    m_itemGrid->setDataset(&sql.FDQryddlist);
    m_itemGrid->setColumns({GridColumn(QStringLiteral("data_code"), lang.Grd_datacode, 90, Qt::AlignCenter),
                            GridColumn(QStringLiteral("data_value"), lang.Grd_datavalue, 340),
                            GridColumn(QStringLiteral("help_code"), lang.Grd_helpcode, 110),
                            GridColumn(QStringLiteral("st_value"), lang.Grd_stvalue, 140),
                            GridColumn(QStringLiteral("is_default"), lang.Grd_default, 60, Qt::AlignCenter)});
    m_itemGrid->setCheckBoxColumn(QStringLiteral("is_default"));
    m_itemGrid->horizontalHeader()->setStretchLastSection(true);
    connect(m_itemGrid, &platform::widgets::DBGrid::rowDoubleClicked, this, &Tfrmdatadic::btnEditItemClick);

    auto *lower = m_split = new QSplitter(Qt::Horizontal, this);
    lower->setObjectName(QStringLiteral("splItems"));
    lower->addWidget(m_tree);
    lower->addWidget(m_itemGrid);
    // Extra width goes to the item grid, not the tree.
    lower->setStretchFactor(1, 1);
    lower->setSizes({260, 700});
    auto *upper = new QSplitter(Qt::Vertical, this);
    upper->addWidget(m_typeGrid);
    upper->addWidget(lower);
    upper->setSizes({260, 400});

    auto *root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(upper, 1);

    // The window follows the type set; loading the items is the set's own rule.
    connect(&sql.FDQryddt, &Dataset::currentRowChanged, this, &Tfrmdatadic::typeChanged);
    connect(&sql.FDQryddt, &Dataset::rowsReset, this, &Tfrmdatadic::typeChanged);
    // typeChanged is also called directly, so the tree and column width match the first row even
    // if loading raised neither signal.
    sql.LoadDicType();
    typeChanged();
}

// The type dataset lives in TDMSQL, not in this window. Its connections to typeChanged are dropped
// first, so no signal reaches this window while its child widgets are being destroyed.
Tfrmdatadic::~Tfrmdatadic()
{
    disconnect(&m_sql.FDQryddt, nullptr, this, nullptr);
}

Dataset *Tfrmdatadic::types() const { return &m_sql.FDQryddt; }

// Without an installed runner the dialog runs modally, and its exec result decides between post
// and cancel.
int Tfrmdatadic::runEdit(QDialog &dlg) { return m_runEdit ? m_runEdit(dlg) : dlg.exec(); }

// Reads the current type row; 1 means tree, matching the pick list. It is meaningless when no row
// is current.
bool Tfrmdatadic::isTree() const { return m_sql.FDQryddt.asInt(QStringLiteral("dic_struct")) == 1; }

bool Tfrmdatadic::isSystem() const { return m_sql.FDQryddt.asInt(QStringLiteral("dic_sys")) == 1; }

QString Tfrmdatadic::typeId() const { return m_sql.FDQryddt.asString(kId); }

// Falls back to the root item when nothing is current. It returns null only when the tree is
// empty, as it is for a list dictionary.
QTreeWidgetItem *Tfrmdatadic::selectedNode() const
{
    return m_tree->currentItem() ? m_tree->currentItem() : m_tree->topLevelItem(0);
}

// Keeps the lower half in step with the current type: tree visibility, the value column width, and
// the tree contents.
void Tfrmdatadic::typeChanged()
{
    const Dataset &types = m_sql.FDQryddt;
    // The type row being typed in is not a dictionary yet.
    if (types.state() == Dataset::Insert)
        return;
    // An inactive or empty type set counts as a list dictionary, so the tree is hidden and
    // cleared.
    const bool tree = types.isActive() && types.currentRow() >= 0 && isTree();
    m_tree->setVisible(tree);
    // A pane hidden before its first layout comes back with no width.
    if (tree && m_split->sizes().value(0) == 0)
        m_split->setSizes({260, qMax(400, m_split->width() - 260)});
    // With the tree taking the left pane, the value column shrinks from 340 to 150.
    m_itemGrid->setFieldWidth(QStringLiteral("data_value"), tree ? 150 : 340);
    if (!tree) {
        // Clearing the remembered type forces a rebuild when a tree type is chosen again, even the
        // same one.
        m_treeType.clear();
        m_tree->clear();
        return;
    }
    if (typeId() != m_treeType)
        buildTree();
}

// One icon with a second pixmap for the selected state, so a highlighted node changes picture.
QIcon Tfrmdatadic::nodeIcon() const
{
    QIcon icon(m_ctrl.ImageList16().value(kItemIcon));
    icon.addPixmap(m_ctrl.ImageList16().value(kItemSelectedIcon), QIcon::Selected);
    return icon;
}

// Rebuilds the whole tree for the current type. The root carries the type id and the dictionary
// name. Each level-one node and its children come from LoadDicTree.
void Tfrmdatadic::buildTree()
{
    // Blocking also stops setCurrentItem on the root below from calling nodeSelected and loading
    // the items a second time.
    const QSignalBlocker quiet(m_tree); // the type's rule has already loaded the first level
    m_tree->clear();
    m_treeType = typeId();
    auto *root = new QTreeWidgetItem(m_tree, {m_sql.FDQryddt.asString(QStringLiteral("dic_name"))});
    // Every item stores an id in UserRole. For the root it is the type id, so selecting the root
    // loads items with the type id as the parent.
    root->setData(0, Qt::UserRole, m_treeType);
    root->setIcon(0, m_ctrl.ImageList16().value(kRootIcon));
    const QIcon itemIcon = nodeIcon();
    for (const TDMSQL::TDicNode &node : m_sql.LoadDicTree(m_treeType)) {
        auto *first = new QTreeWidgetItem(root, {node.text()});
        first->setData(0, Qt::UserRole, node.id);
        first->setIcon(0, itemIcon);
        for (const TDMSQL::TDicNode &child : node.children) {
            auto *second = new QTreeWidgetItem(first, {child.text()});
            second->setData(0, Qt::UserRole, child.id);
            second->setIcon(0, itemIcon);
        }
    }
    root->setExpanded(true);
    m_tree->setCurrentItem(root);
}

// Loads the item grid for the node's stored id. A null node, as when the tree is cleared, leaves
// the grid as it is.
void Tfrmdatadic::nodeSelected(QTreeWidgetItem *node)
{
    if (node)
        m_sql.LoadDicDataList(true, node->data(0, Qt::UserRole).toString());
}

void Tfrmdatadic::btnNewDicClick()
{
    Dataset &types = m_sql.FDQryddt;
    // append fails, and nothing happens, if the dataset refuses a new row.
    if (!types.isActive() || !types.append())
        return;
    // Proposes the next code from the dic_type table's dic_code column, and starts the type as a
    // user, list dictionary.
    types.setValue(QStringLiteral("dic_code"), m_sql.GetINCCode(QStringLiteral("dic_type"), QStringLiteral("dic_code")));
    types.setValue(QStringLiteral("dic_sys"), 0);
    types.setValue(QStringLiteral("dic_struct"), 0);
    Tfrmdatadic_type_edit dlg(m_ctrl, m_sql, this);
    if (runEdit(dlg) != QDialog::Accepted) {
        types.cancel();
        return;
    }
    // SaveDicType runs with a fresh GUID before the post. If the post fails, PostOrCancel returns
    // false and the add is not logged.
    m_sql.SaveDicType(TDMCTRL::GenGUID());
    if (!PostOrCancel(m_ctrl, this, types))
        return;
    Log->Info(QStringLiteral("Add dictionary type: ") + types.asString(QStringLiteral("dic_name")));
    // During insert typeChanged returned early, so it is run here once the row is a real
    // dictionary.
    typeChanged();
}

void Tfrmdatadic::btnEditDicClick()
{
    Dataset &types = m_sql.FDQryddt;
    // edit() returning false leaves the row untouched and opens no window.
    if (!types.isActive() || types.isEmpty() || !types.edit())
        return;
    Tfrmdatadic_type_edit dlg(m_ctrl, m_sql, this);
    if (runEdit(dlg) != QDialog::Accepted) {
        types.cancel();
        return;
    }
    if (!PostOrCancel(m_ctrl, this, types))
        return;
    Log->Info(QStringLiteral("Edit dictionary type: ") + types.asString(QStringLiteral("dic_name")));
}

void Tfrmdatadic::btnDisableDicClick()
{
    Dataset &types = m_sql.FDQryddt;
    if (!types.isActive() || types.isEmpty())
        return;
    const TLang &lang = m_ctrl.Lang;
    // System dictionaries are refused before any confirmation is asked.
    if (isSystem()) {
        DictInfo(m_ctrl, this, lang.Msg_sys_dic_deny_disable);
        return;
    }
    if (!DictConfirm(m_ctrl, this, lang.Msg_sys_dic_confirm_disable))
        return;
    // Each step stops the chain on failure. The error text comes from the dataset, and the pending
    // edit is cancelled.
    if (!types.edit() || !types.setValue(QStringLiteral("hide"), 1) || !types.post()) {
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error, types.lastError());
        types.cancel();
        return;
    }
    // The type list is reloaded after hide is set to 1.
    m_sql.LoadDicType();
}

void Tfrmdatadic::btnDelDicClick()
{
    Dataset &types = m_sql.FDQryddt;
    if (!types.isActive() || types.isEmpty())
        return;
    const TLang &lang = m_ctrl.Lang;
    // The in-use check comes first, then the system check, then confirmation. Only after all three
    // is the row removed.
    if (!m_sql.DeleteDataAllow(QStringLiteral("data_type"), typeId())) {
        DictInfo(m_ctrl, this, lang.Msg_data_use_deny_del);
        return;
    }
    if (isSystem()) {
        DictInfo(m_ctrl, this, lang.Msg_sys_dic_deny_del);
        return;
    }
    if (!DictConfirm(m_ctrl, this, lang.Msg_dic_confirm_del))
        return;
    if (!types.remove())
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error, types.lastError());
}

// Adds an item under the selected tree node, or at the top level of a list dictionary. It
// generates the next code among the item's siblings.
void Tfrmdatadic::btnNewItemClick()
{
    Dataset &items = m_sql.FDQryddlist;
    if (!m_sql.FDQryddt.isActive() || m_sql.FDQryddt.isEmpty() || !items.isActive())
        return;
    const bool tree = isTree();
    const QString type = typeId();
    QTreeWidgetItem *node = tree ? selectedNode() : nullptr;
    // A tree dictionary with no tree items has nowhere to put the item.
    if (tree && !node)
        return;
    const QString parentId = node ? node->data(0, Qt::UserRole).toString() : QString();
    int layer = 1;
    // Depth counts the node itself plus its ancestors. Under the root the layer is 1, under a
    // level-one node 2, under a level-two node 3. A list dictionary stays at 1 with an empty
    // parent id.
    for (QTreeWidgetItem *up = node ? node->parent() : nullptr; up; up = up->parent())
        ++layer;
    if (!items.append())
        return;
    // The code sequence is counted per parent, or over the parent-less rows of the type in a list
    // dictionary.
    const QString filter =
        tree ? QStringLiteral("type_id=:type_id and p_id=:p_id") : QStringLiteral("type_id=:type_id and p_id is null");
    items.setValue(QStringLiteral("data_code"),
                   m_sql.GetINCCode(QStringLiteral("dic_data"), QStringLiteral("data_code"), filter,
                                    {{QStringLiteral("type_id"), type}, {QStringLiteral("p_id"), parentId}}));
    // The window shows, as parent, the selected node's text or the dictionary name.
    Tfrmdatadic_edit dlg(m_ctrl, m_sql, type,
                         node ? node->text(0) : m_sql.FDQryddt.asString(QStringLiteral("dic_name")), this);
    if (runEdit(dlg) != QDialog::Accepted) {
        items.cancel();
        return;
    }
    const QString id = TDMCTRL::GenGUID();
    // The label is built from the row values with the same TDicNode formatting that buildTree
    // uses, so the new node looks like the rebuilt ones.
    const QString text = TDMSQL::TDicNode{id, items.asString(QStringLiteral("data_code")),
                                          items.asString(QStringLiteral("data_value")), {}}
                             .text();
    if (!m_sql.SaveDicData(id, type, parentId, layer, 1, 0)) {
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, items.lastError());
        items.cancel();
        return;
    }
    // In a tree the new node is added under its parent in place, without rebuilding. m_treeType
    // stays the same.
    if (node) {
        auto *added = new QTreeWidgetItem(node, {text});
        added->setData(0, Qt::UserRole, id);
        added->setIcon(0, nodeIcon());
        node->setExpanded(true);
    }
}

void Tfrmdatadic::btnEditItemClick()
{
    Dataset &items = m_sql.FDQryddlist;
    if (!items.isActive() || items.isEmpty() || !items.edit())
        return;
    // Only the parent label depends on the tree. The row being edited is the current row of the
    // item grid.
    QTreeWidgetItem *node = isTree() ? selectedNode() : nullptr;
    Tfrmdatadic_edit dlg(m_ctrl, m_sql, typeId(),
                         node ? node->text(0) : m_sql.FDQryddt.asString(QStringLiteral("dic_name")), this);
    if (runEdit(dlg) != QDialog::Accepted) {
        items.cancel();
        return;
    }
    PostOrCancel(m_ctrl, this, items);
}

void Tfrmdatadic::btnDelItemClick()
{
    Dataset &items = m_sql.FDQryddlist;
    if (!items.isActive() || items.isEmpty())
        return;
    const TLang &lang = m_ctrl.Lang;
    if (isSystem()) {
        DictInfo(m_ctrl, this, lang.Msg_sys_dic_deny_del);
        return;
    }
    // A row whose leaf column is 0 is refused.
    if (items.asInt(QStringLiteral("leaf")) == 0) {
        DictInfo(m_ctrl, this, lang.Msg_leaf_dic_deny_del);
        return;
    }
    // key_type 1 means items are referenced by data_code; otherwise they are referenced by id. The
    // matching value goes to the in-use check.
    const bool byCode = m_sql.FDQryddt.asInt(QStringLiteral("key_type")) == 1;
    const QString value = items.asString(byCode ? QStringLiteral("data_code") : kId);
    if (!m_sql.DeleteDicItemAllow(m_sql.FDQryddt.asInt(QStringLiteral("dic_struct")), typeId(),
                                  items.asInt(QStringLiteral("layer")), value)) {
        DictInfo(m_ctrl, this, lang.Msg_data_use_deny_del);
        return;
    }
    if (!DictConfirm(m_ctrl, this, lang.Msg_dicdata_confirm_del))
        return;
    if (!items.remove())
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error, items.lastError());
}

void Tfrmdatadic::btnDefaultClick()
{
    Dataset &items = m_sql.FDQryddlist;
    if (!items.isActive() || items.isEmpty())
        return;
    if (!DictConfirm(m_ctrl, this, m_ctrl.Lang.Msg_set_value_default))
        return;
    // The grid's update bracket is closed before the result is checked, so a failed call does not
    // leave the grid suspended.
    m_itemGrid->beginUpdate();
    const bool ok = m_sql.SetRecordDefault(items, QStringLiteral("is_default"));
    m_itemGrid->endUpdate();
    if (!ok)
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, items.lastError());
}

// Opens the import window aimed at the current type and, for a tree, at the selected node, whose
// depth is counted as in btnNewItemClick.
void Tfrmdatadic::btnImportClick()
{
    if (!m_sql.FDQryddt.isActive() || m_sql.FDQryddt.isEmpty())
        return;
    TDMSQL::TDicImportTarget target;
    target.TypeID = typeId();
    target.Tree = isTree();
    QString label = m_sql.FDQryddt.asString(QStringLiteral("dic_name"));
    if (target.Tree) {
        QTreeWidgetItem *node = selectedNode();
        if (!node)
            return;
        target.ParentID = node->data(0, Qt::UserRole).toString();
        target.Layer = 1;
        for (QTreeWidgetItem *up = node->parent(); up; up = up->parent())
            ++target.Layer;
        // Example label: "Colors->Warm" when importing under the node "Warm" of the dictionary
        // "Colors".
        label += QStringLiteral("->") + node->text(0);
    }
    TfrmDataDicImport dlg(m_ctrl, m_sql, target, label, this);
    // A list dictionary needs no tree work after import, and a rejected import changes nothing.
    if (runEdit(dlg) != QDialog::Accepted || !target.Tree)
        return;
    // The imported items are nodes too: the tree is built again, on the node they went under.
    buildTree();
    // The wildcard with MatchRecursive returns every item at every depth, including the root.
    const auto found = m_tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (QTreeWidgetItem *node : found)
        if (node->data(0, Qt::UserRole).toString() == target.ParentID) {
            // The blocker from buildTree has ended by now, so this selection calls nodeSelected
            // and reloads that node's items.
            m_tree->setCurrentItem(node);
            node->setExpanded(true);
            break;
        }
}
