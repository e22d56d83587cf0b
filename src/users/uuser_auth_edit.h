#pragma once
// The permission window: the functions of the workstation with a tick for each one the user
// may open.

#include <QDialog>
#include <QIdentityProxyModel>
#include <vector>

class QTableView;
class TDMCTRL;
class TDMSQL;

namespace platform::data {
class DatasetModel;
}

// Adds a check box to the first column of a table model, one per row.
class TRowTickModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    void setSourceModel(QAbstractItemModel *source) override;
    bool isTicked(int row) const;
    void setTicked(int row, bool on);
    void setAll(bool on);
    int tickedCount() const;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void resize();
    std::vector<bool> m_ticked;
};

class TfrmUserAuthor : public QDialog
{
    Q_OBJECT
public:
    // Shows the rows InitAuthorized loaded into FDQryuabrow for the user.
    TfrmUserAuthor(TDMCTRL &ctrl, TDMSQL &sql, const QString &userId, QWidget *parent = nullptr);

    TRowTickModel *ticks() const { return m_ticks; }
    QTableView *grid() const { return m_grid; }

public slots:
    void btnSelectAllClick();
    void btnClearClick();
    void btnSaveClick();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QString m_userId;
    QTableView *m_grid = nullptr;
    platform::data::DatasetModel *m_model = nullptr;
    TRowTickModel *m_ticks = nullptr;
};
