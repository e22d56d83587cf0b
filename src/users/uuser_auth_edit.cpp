#include "users/uuser_auth_edit.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/data/datasetmodel.h"
#include "platform/widgets/dialogservice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

void TRowTickModel::setSourceModel(QAbstractItemModel *source)
{
    QIdentityProxyModel::setSourceModel(source);
    resize();
    if (source) {
        connect(source, &QAbstractItemModel::modelReset, this, [this] {
            m_ticked.assign(size_t(rowCount()), false);
        });
        connect(source, &QAbstractItemModel::rowsInserted, this, &TRowTickModel::resize);
        connect(source, &QAbstractItemModel::rowsRemoved, this, &TRowTickModel::resize);
    }
}

void TRowTickModel::resize() { m_ticked.resize(size_t(std::max(0, rowCount())), false); }

bool TRowTickModel::isTicked(int row) const { return row >= 0 && size_t(row) < m_ticked.size() && m_ticked[size_t(row)]; }

void TRowTickModel::setTicked(int row, bool on)
{
    if (row < 0 || size_t(row) >= m_ticked.size() || m_ticked[size_t(row)] == on)
        return;
    m_ticked[size_t(row)] = on;
    const QModelIndex i = index(row, 0);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void TRowTickModel::setAll(bool on)
{
    std::fill(m_ticked.begin(), m_ticked.end(), on);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

int TRowTickModel::tickedCount() const { return int(std::count(m_ticked.begin(), m_ticked.end(), true)); }

QVariant TRowTickModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::CheckStateRole && index.column() == 0)
        return isTicked(index.row()) ? Qt::Checked : Qt::Unchecked;
    // The code columns (module code, function code) are centred.
    if (role == Qt::TextAlignmentRole && (index.column() == 0 || index.column() == 2))
        return int(Qt::AlignCenter);
    return QIdentityProxyModel::data(index, role);
}

bool TRowTickModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::CheckStateRole && index.column() == 0) {
        setTicked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    return QIdentityProxyModel::setData(index, value, role);
}

Qt::ItemFlags TRowTickModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// ---------------------------------------------------------------------------------------------

TfrmUserAuthor::TfrmUserAuthor(TDMCTRL &ctrl, TDMSQL &sql, const QString &userId, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_userId(userId)
{
    setObjectName(QStringLiteral("frmUserAuthor"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_userauthorize_cap);
    resize(640, 560);

    m_model = new platform::data::DatasetModel(&sql.FDQryuabrow, this);
    m_model->setColumns({QStringLiteral("p_code"), QStringLiteral("p_name"), QStringLiteral("c_code"),
                         QStringLiteral("c_name")});
    m_model->setTitle(QStringLiteral("p_code"), lang.Grd_modcode);
    m_model->setTitle(QStringLiteral("p_name"), lang.Grd_modname);
    m_model->setTitle(QStringLiteral("c_code"), lang.Grd_funcode);
    m_model->setTitle(QStringLiteral("c_name"), lang.Grd_funname);
    m_ticks = new TRowTickModel(this);
    m_ticks->setSourceModel(m_model);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdAuthor"));
    m_grid->setModel(m_ticks);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 110);
    m_grid->setColumnWidth(1, 160);
    m_grid->setColumnWidth(2, 90);
    // A click on a row ticks or unticks it.
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (i.column() != 0)
            m_ticks->setTicked(i.row(), !m_ticks->isTicked(i.row()));
    });

    auto makeButton = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto *selectAll = makeButton("btnSelectAll", lang.Btn_selectall2);
    auto *clear = makeButton("btnClear", lang.Btn_clear2);
    auto *save = makeButton("btnSave", lang.Btn_save2);
    auto *cancel = makeButton("btnCancel", lang.Btn_cancel2);
    connect(selectAll, &QPushButton::clicked, this, &TfrmUserAuthor::btnSelectAllClick);
    connect(clear, &QPushButton::clicked, this, &TfrmUserAuthor::btnClearClick);
    connect(save, &QPushButton::clicked, this, &TfrmUserAuthor::btnSaveClick);
    connect(cancel, &QPushButton::clicked, this, &TfrmUserAuthor::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(selectAll);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto *root = new QVBoxLayout(this);
    root->addWidget(m_grid, 1);
    root->addLayout(buttons);

    // Tick the rows the user holds, then go back to the first row.
    platform::data::Dataset &rows = sql.FDQryuabrow;
    if (rows.isActive()) {
        const int allow = rows.fieldIndex(QStringLiteral("allow"));
        for (int r = 0; r < rows.rowCount(); ++r)
            m_ticks->setTicked(r, rows.valueAt(r, allow).toInt() == 1);
        rows.first();
    }
}

void TfrmUserAuthor::btnSelectAllClick() { m_ticks->setAll(true); }

void TfrmUserAuthor::btnClearClick() { m_ticks->setAll(false); }

void TfrmUserAuthor::btnSaveClick()
{
    platform::data::Dataset &rows = m_sql.FDQryuabrow;
    m_sql.PrepareUAData(m_userId);
    bool ok = rows.isActive();
    // Remember the ticks by row before walking: moving the dataset must not disturb them.
    std::vector<bool> ticked;
    for (int r = 0; r < rows.rowCount(); ++r)
        ticked.push_back(m_ticks->isTicked(r));
    rows.disableControls();
    int r = 0;
    for (bool more = rows.first(); more && ok; more = rows.next(), ++r)
        ok = m_sql.SaveUserAuthorize(m_userId, ticked[size_t(r)]);
    rows.first();
    rows.enableControls();
    // Re-enabling resets the grid: put the ticks back.
    for (size_t i = 0; i < ticked.size(); ++i)
        m_ticks->setTicked(int(i), ticked[i]);
    if (!ok) {
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, m_sql.FDQryua.lastError());
        return;
    }
    Log->InfoFmt(QStringLiteral("User rights saved: user=%s granted=%d"), {m_userId, m_ticks->tickedCount()});
    accept();
}
