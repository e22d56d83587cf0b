/*
 * Shows the saved queries in one QTreeWidget and one QListView that share its model and selection,
 * with a stacked widget switching between them. The four view buttons form an exclusive group
 * whose ids are the TView values. Refresh reloads the list, translates its captions and reapplies
 * the current view so new items get icons. OpenSelected takes the current item through loading the
 * query and its parameters, the parameter window and the statement, then the modal result table.
 * TDMSQL holds the query, parameter and result datasets that these steps pass along.
 */
#include "queries/uquery_list.h"

#include "app/udmctrl.h"
#include "app/uicons.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/dialogservice.h"
#include "queries/uquery_param.h"
#include "queries/uquery_table.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// A name missing from names gives index -1, and QList::value then returns an empty pixmap rather
// than failing.
QPixmap iconOf(const QList<QPixmap> &list, const QStringList &names, const char *name)
{
    return list.value(int(names.indexOf(QString::fromLatin1(name))));
}
} // namespace

TfrmQueryList::TfrmQueryList(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_lists(lists), m_list(new QTreeWidget(this)),
      m_icons(new QListView(this)), m_stack(new QStackedWidget(this)), m_views(new QButtonGroup(this)),
      m_count(new QLabel(this))
{
    const TLang &L = ctrl.Lang;
    setObjectName(QStringLiteral("frmQueryList"));
    resize(900, 560);
    auto *bar = new QHBoxLayout;
    // Each toolbar button is created, placed in the bar and returned so the caller can connect it;
    // the order of calls is the order shown.
    auto tool = [&](const char *name, const QString &text, const char *icon) {
        QToolButton *b = ToolBarButton(this, name, text, iconOf(ctrl.ImageList32(), IconNames32(), icon));
        bar->addWidget(b);
        return b;
    };
    connect(tool("btnOpen", L.Btn_open, "ico_open_32"), &QToolButton::clicked, this, [this] { OpenSelected(); });
    connect(tool("btnRefresh", L.Btn_refresh, "ico_update_32"), &QToolButton::clicked, this, [this] { Refresh(); });
    const struct {
        const char *name;
        QString text;
        const char *icon;
        TView view;
    } views[] = {{"btnIcon", L.Btn_icon, "ico_icons_32", TView::Icon},
                 {"btnSmlIcon", L.Btn_smlicon, "ico_title_32", TView::SmallIcon},
                 {"btnReport", L.Btn_report, "ico_detail_32", TView::Report},
                 {"btnList", L.Btn_list, "ico_list_32", TView::List}};
    for (const auto &v : views) {
        QToolButton *b = tool(v.name, v.text, v.icon);
        b->setCheckable(true);
        // The button's group id is the TView value, which SetView uses later to check the right
        // button.
        m_views->addButton(b, int(v.view));
        connect(b, &QToolButton::clicked, this, [this, view = v.view] { SetView(view); });
    }
    m_views->setExclusive(true);
    connect(tool("btnClose", L.Btn_close, "ico_cancel_32"), &QToolButton::clicked, this, &QDialog::reject);
    bar->addStretch();

    m_list->setObjectName(QStringLiteral("lvQuery"));
    m_list->setHeaderLabels({L.Grd_datavalue, L.Grd_datacode, L.Grd_title, L.Grd_description});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAlternatingRowColors(true);
    m_list->setStyleSheet(QStringLiteral("QTreeView::item{border-right:1px solid #d0d0d0;border-bottom:1px solid #d0d0d0;}"));
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 200);
    m_list->setColumnWidth(1, 70);
    m_list->setColumnWidth(2, 200);
    // The icon and list views show the same items and selection.
    m_icons->setObjectName(QStringLiteral("lvQueryIcons"));
    m_icons->setModel(m_list->model());
    m_icons->setSelectionModel(m_list->selectionModel());
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWordWrap(true);
    m_stack->addWidget(m_icons);
    m_stack->addWidget(m_list);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
    connect(m_icons, &QListView::doubleClicked, this, [this] { OpenSelected(); });

    m_count->setObjectName(QStringLiteral("lblRecordCount"));
    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_stack, 1);
    layout->addWidget(status);

    // Refresh runs before any view is chosen, so its own SetView(m_view) uses the default Icon.
    // The explicit call then makes the start-up view independent of that default.
    Refresh();
    SetView(TView::Icon);
}

void TfrmQueryList::Refresh()
{
    // Name, title and description pass through CaptionText before filling the tree.
    QList<TQueryListItem> queries = m_lists.LoadQueryList();
    for (TQueryListItem &q : queries) {
        q.name = m_sql.CaptionText(q.name);
        q.title = m_sql.CaptionText(q.title);
        q.description = m_sql.CaptionText(q.description);
    }
    FillQueryListView(m_list, queries);
    m_count->setText(m_ctrl.Lang.Lbl_recordcount + QLatin1Char(' ') + QString::number(m_list->topLevelItemCount()));
    // FillQueryListView creates new items without icons, so the current view is reapplied to give
    // them one.
    SetView(m_view);
}

void TfrmQueryList::SetView(TView view)
{
    m_view = view;
    // The check keeps the buttons in step when the view is set from code rather than by a click.
    if (QAbstractButton *b = m_views->button(int(view)))
        b->setChecked(true);
    // Only the Icon view uses the 32-pixel image; SmallIcon, List and the Report tree all use the
    // 16-pixel one.
    const bool large = view == TView::Icon;
    const QPixmap icon = large ? iconOf(m_ctrl.ImageList32(), IconNames32(), "ico_report_32")
                               : iconOf(m_ctrl.ImageList16(), IconNames16(), "ico_report_16");
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setIcon(0, QIcon(icon));
    if (view == TView::Report) {
        m_stack->setCurrentWidget(m_list);
        return;
    }
    m_icons->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    m_icons->setFlow(view == TView::List ? QListView::TopToBottom : QListView::LeftToRight);
    m_icons->setWrapping(true);
    m_icons->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
    // Icon cells are 150x80 and SmallIcon cells 220x24; List passes an empty size, which lets the
    // view size each item itself.
    m_icons->setGridSize(large ? QSize(150, 80) : view == TView::SmallIcon ? QSize(220, 24) : QSize());
    m_stack->setCurrentWidget(m_icons);
}

bool TfrmQueryList::OpenSelected()
{
    // Both the current item and its selection are required, so a current row that was deselected
    // opens nothing.
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item || !item->isSelected())
        return false;
    const TLang &L = m_ctrl.Lang;
    // The query is looked up by the key in the item's first column under Qt::UserRole. An inactive
    // or empty result means it no longer loads, and false is returned.
    m_sql.LoadQueryList(item->data(0, Qt::UserRole).toString());
    if (!m_sql.FDQryQuery.isActive() || m_sql.FDQryQuery.rowCount() == 0)
        return false;
    m_sql.LoadQueryParam();
    // InputQueryParam returns an empty text only when the parameter window was cancelled; a query
    // without parameters returns its own statement.
    const QString sql = InputQueryParam(m_ctrl, m_sql, m_lists, this, m_sql.FDQryQuery.asString(QStringLiteral("sql_txt")));
    if (sql.isEmpty())
        return false;
    try {
        QString why;
        // A refused statement shows the reason given by RunQueryTable and opens no table.
        if (m_sql.RunQueryTable(sql, &why) == TDMSQL::TQueryRun::Refused) {
            m_ctrl.Dialogs().warning(this, L.Win_msgbox_cap_error, QString(L.Msg_query_readonly).replace(QStringLiteral("%s"), why));
            return false;
        }
        // The table window reads the result and query datasets that RunQueryTable has just filled,
        // so it must be built after that call.
        TfrmQueryTable table(m_ctrl, m_sql, m_lists, this);
        table.exec();
    } catch (const std::exception &e) {
        Log->LogException(&e, QStringLiteral("open query table"));
        m_ctrl.Dialogs().warning(this, L.Win_msgbox_cap_error, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}
