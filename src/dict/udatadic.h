#pragma once
// The data dictionary window: the dictionary types above; below, the items of the chosen one,
// with a two-level tree beside them for a tree dictionary.

#include <QDialog>
#include <QIcon>

#include <functional>

class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TDMCTRL;
class TDMSQL;

namespace platform::data {
class Dataset;
}
namespace platform::widgets {
class DBGrid;
}

class Tfrmdatadic : public QDialog
{
    Q_OBJECT
public:
    Tfrmdatadic(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    ~Tfrmdatadic() override;

    QTreeWidget *tree() const { return m_tree; }
    platform::data::Dataset *types() const;

    // Each opens its edit window through this opener, so tests can drive it.
    using TEditRunner = std::function<int(QDialog &)>;
    void setEditRunner(TEditRunner runner) { m_runEdit = std::move(runner); }

public slots:
    void btnNewDicClick();
    void btnEditDicClick();
    void btnDisableDicClick();
    void btnDelDicClick();
    void btnNewItemClick();
    void btnEditItemClick();
    void btnDelItemClick();
    void btnDefaultClick();
    void btnImportClick();

private:
    void typeChanged();
    void buildTree();
    QIcon nodeIcon() const;
    void nodeSelected(QTreeWidgetItem *node);
    bool isTree() const;
    bool isSystem() const;
    QString typeId() const;
    QTreeWidgetItem *selectedNode() const;
    int runEdit(QDialog &dlg);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    platform::widgets::DBGrid *m_typeGrid;
    platform::widgets::DBGrid *m_itemGrid;
    QTreeWidget *m_tree;
    QSplitter *m_split;
    QString m_treeType; // the type the tree shows
    TEditRunner m_runEdit;
};
