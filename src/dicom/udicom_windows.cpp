/*
 * Builds the archive-sending windows on top of a TDicomService: a node settings frame, a queue
 * dialog, and the hooks that study report and search windows call. The frame keeps a copy of the
 * service's node list and the id of the node being edited. Choosing a table row fills the edit
 * fields, and saving or deleting reloads everything from the service. The queue dialog redraws
 * whenever the service emits queueChanged, and Retry and Cancel act on the id stored in the chosen
 * row. RegisterDicomWindows puts the Send menu, the state text and the auto-send-on-save hook into
 * the shared StudyReportPlugins table.
 */
#include "dicom/udicom_windows.h"

#include "app/udmctrl.h"
#include "app/ulang.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "dicom/uworklist_windows.h"
#include "platform/widgets/dialogservice.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each button gets a fixed object name that does not depend on its translated text.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The table starts with no rows; callers set the row count when they fill it. Rows are selected
// whole, one at a time, and cells cannot be edited in place.
QTableWidget *grid(QWidget *parent, const char *name, const QStringList &titles)
{
    auto *g = new QTableWidget(0, int(titles.size()), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setHorizontalHeaderLabels(titles);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

} // namespace

// ---- Node settings

TfraDicomNodes::TfraDicomNodes(TDMCTRL &ctrl, TDicomService *service, QWidget *parent)
    : QFrame(parent), m_ctrl(ctrl), m_service(service)
{
    setObjectName(QStringLiteral("fraDicomNodes"));
    // Without a service the page creates one on the shared DMSQL connection and holds it in m_own,
    // so it is destroyed with the page. From here on m_service points at whichever service is in
    // use.
    if (!m_service) {
        m_own = std::make_unique<TDicomService>(ctrl, *DMSQL, nullptr);
        m_service = m_own.get();
    }
    const TLang &lang = ctrl.Lang;
    m_station = new QLineEdit(this);
    m_station->setObjectName(QStringLiteral("edtStationAET"));
    // DICOM AE titles are at most 16 characters, so the station field and the node field both stop
    // there.
    m_station->setMaxLength(16);
    m_list = grid(this, "grdDicomNodes", {lang.Lbl_dicomname, lang.Lbl_dicomaet, lang.Lbl_dicomhost, lang.Lbl_dicomport});
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtNodeName"));
    m_ae = new QLineEdit(this);
    m_ae->setObjectName(QStringLiteral("edtNodeAET"));
    m_ae->setMaxLength(16);
    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("edtNodeHost"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("spnNodePort"));
    // 104 is the standard DICOM port. The spin box clamps any value outside 1 to 65535, including
    // one that showNode passes from an empty node.
    m_port->setRange(1, 65535);
    m_port->setValue(104);
    m_auto = new QCheckBox(lang.Lbl_dicomauto, this);
    m_auto->setObjectName(QStringLiteral("chkAutoSend"));
    m_echo = new QLabel(this);
    m_echo->setObjectName(QStringLiteral("lblEcho"));
    m_echo->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_dicomname, m_name);
    form->addRow(lang.Lbl_dicomaet, m_ae);
    form->addRow(lang.Lbl_dicomhost, m_host);
    form->addRow(lang.Lbl_dicomport, m_port);
    form->addRow(QString(), m_auto);
    auto *station = new QFormLayout;
    station->addRow(lang.Lbl_dicomstationaet, m_station);
    auto *buttons = new QHBoxLayout;
    auto *add = button(this, "btnNodeNew", lang.Btn_dicomnew);
    auto *save = button(this, "btnNodeSave", lang.Btn_dicomsave);
    auto *del = button(this, "btnNodeDelete", lang.Btn_dicomdelete);
    auto *echo = button(this, "btnNodeEcho", lang.Btn_dicomecho);
    for (QPushButton *b : {add, save, del, echo})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto *nodes = new QVBoxLayout;
    nodes->addLayout(station);
    nodes->addWidget(m_list, 1);
    nodes->addLayout(form);
    nodes->addWidget(m_echo);
    nodes->addLayout(buttons);
    // The hospital's worklist beside the archive nodes.
    auto *root = new QHBoxLayout(this);
    root->addLayout(nodes, 3);
    // Nodes get 3 of 5 width shares and the worklist frame, built on the service's worklist, gets
    // 2.
    root->addWidget(new TfraWorklist(ctrl, m_service->Worklist(), this), 2);

    connect(add, &QPushButton::clicked, this, &TfraDicomNodes::btnNewClick);
    connect(save, &QPushButton::clicked, this, &TfraDicomNodes::btnSaveClick);
    connect(del, &QPushButton::clicked, this, &TfraDicomNodes::btnDeleteClick);
    connect(echo, &QPushButton::clicked, this, &TfraDicomNodes::btnEchoClick);
    // Only the new row is used. The signal is blocked while load fills the table, so load calls
    // showNode itself once at the end.
    connect(m_list, &QTableWidget::currentCellChanged, this, [this](int row) { showNode(row); });
    // The node id in the signal is ignored, so the label shows the latest echo result whichever
    // node it was for.
    connect(m_service, &TDicomService::echoDone, this, [this](const QString &, bool ok, const QString &error) {
        m_echo->setText(ok ? m_ctrl.Lang.Lbl_dicomechook : m_ctrl.Lang.Lbl_dicomechofail + error);
    });
    m_station->setText(m_service->StationAETitle());
    load();
}

TfraDicomNodes::~TfraDicomNodes() = default;

// Picks the row whose id equals currentId, or else row 0, or -1 when there are no nodes. For
// example, with nodes A, B, C and currentId equal to B's id, row 1 is selected and shown; an
// unknown id gives row 0.
void TfraDicomNodes::load(const QString &currentId)
{
    m_nodes = m_service->Nodes();
    const QSignalBlocker block(m_list);
    m_list->setRowCount(int(m_nodes.size()));
    int current = m_nodes.isEmpty() ? -1 : 0;
    for (int r = 0; r < m_nodes.size(); ++r) {
        const TDicomNode &n = m_nodes[r];
        const QStringList cells{n.name, n.aeTitle, n.host, QString::number(n.port)};
        for (int c = 0; c < cells.size(); ++c)
            m_list->setItem(r, c, new QTableWidgetItem(cells[c]));
        if (n.id == currentId)
            current = r;
    }
    if (current >= 0)
        m_list->selectRow(current);
    showNode(current);
}

void TfraDicomNodes::showNode(int row)
{
    // A row out of range, such as -1, gives a default node. That clears every field and leaves
    // m_currentId empty.
    const TDicomNode n = row >= 0 && row < m_nodes.size() ? m_nodes[row] : TDicomNode{};
    m_currentId = n.id;
    m_name->setText(n.name);
    m_ae->setText(n.aeTitle);
    m_host->setText(n.host);
    m_port->setValue(n.port);
    m_auto->setChecked(n.autoSend);
    m_echo->clear();
}

TDicomNode TfraDicomNodes::edited() const
{
    // m_currentId is carried into the result, so an empty id stands for a node not yet in the
    // list.
    return TDicomNode{m_currentId, m_name->text(), m_ae->text(), m_host->text(), m_port->value(), m_auto->isChecked()};
}

void TfraDicomNodes::btnNewClick()
{
    // Clearing the selection together with showNode(-1) leaves nothing chosen, so Delete does
    // nothing until a row is picked again.
    m_list->clearSelection();
    showNode(-1);
    m_name->setFocus();
}

void TfraDicomNodes::btnSaveClick()
{
    const TLang &lang = m_ctrl.Lang;
    QString error;
    TDicomNode node = edited();
    // The station title is saved first. If that fails, the || short-circuits and the node is not
    // saved. Either error replaces %s in the message.
    if (!m_service->SetStationAETitle(m_station->text(), &error) || !m_service->SaveNode(node, &error)) {
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error, QString(lang.Msg_dicomnodeinvalid).replace(QStringLiteral("%s"), error));
        return;
    }
    // Reselects the saved row by the id the node holds after SaveNode returns. If no row matches,
    // row 0 is shown.
    load(node.id);
}

void TfraDicomNodes::btnDeleteClick()
{
    // With no row chosen, or while a new node is being entered, there is nothing to delete.
    if (m_currentId.isEmpty())
        return;
    m_service->DeleteNode(m_currentId);
    // Called without an id, so after a delete the first remaining node is shown.
    load();
}

void TfraDicomNodes::btnEchoClick()
{
    const TDicomNode node = edited();
    // The placeholder stays until echoDone arrives. Echo uses the current field values, so a node
    // can be tested before it is saved.
    m_echo->setText(QStringLiteral("…"));
    m_service->Echo(node);
}

// ---- Queue window

TfrmDicomQueue::TfrmDicomQueue(TDMCTRL &ctrl, TDicomService &service, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_service(service)
{
    setObjectName(QStringLiteral("frmDicomQueue"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_dicomqueue_cap);
    resize(820, 420);
    m_grid = grid(this, "grdDicomQueue",
                  {lang.Grd_dicomstudy, lang.Grd_dicomnode, lang.Grd_dicomstate, lang.Grd_dicomattempts,
                   lang.Grd_dicomtime, lang.Grd_dicomerror});
    auto *retry = button(this, "btnQueueRetry", lang.Btn_dicomretry);
    auto *cancel = button(this, "btnQueueCancel", lang.Btn_dicomcancel);
    auto *refresh = button(this, "btnQueueRefresh", lang.Btn_dicomrefresh);
    auto *close = button(this, "btnClose", lang.Btn_close);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {retry, cancel, refresh})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *root = new QVBoxLayout(this);
    root->addWidget(m_grid, 1);
    root->addLayout(buttons);
    connect(retry, &QPushButton::clicked, this, &TfrmDicomQueue::btnRetryClick);
    connect(cancel, &QPushButton::clicked, this, &TfrmDicomQueue::btnCancelClick);
    connect(refresh, &QPushButton::clicked, this, &TfrmDicomQueue::Refresh);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Any change the service reports redraws the grid without the user pressing Refresh.
    connect(&service, &TDicomService::queueChanged, this, &TfrmDicomQueue::Refresh);
    Refresh();
}

// Every TDicomState value has its own label; any other value gives an empty string.
QString TfrmDicomQueue::StateText(const TLang &lang, TDicomState state)
{
    switch (state) {
    case TDicomState::NotSent: return lang.Lbl_dicomnotsent;
    case TDicomState::Queued: return lang.Lbl_dicomqueued;
    case TDicomState::Sending: return lang.Lbl_dicomsending;
    case TDicomState::Sent: return lang.Lbl_dicomsent;
    case TDicomState::Failed: return lang.Lbl_dicomfailed;
    case TDicomState::Cancelled: return lang.Lbl_dicomcancelled;
    }
    return {};
}

void TfrmDicomQueue::Refresh()
{
    // The chosen row's queue id is read before the grid is refilled, so the same job stays
    // selected after a refresh.
    const QString keep = currentId();
    const QList<TDicomQueueRow> rows = m_service.QueueRows();
    m_grid->setRowCount(int(rows.size()));
    int current = rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < rows.size(); ++r) {
        const TDicomQueueRow &q = rows[r];
        // A finished job shows its done time; one not finished shows the time it was queued.
        const QDateTime when = q.done.isValid() ? q.done : q.queued;
        const QStringList cells{q.studyNum, q.nodeName, StateText(m_ctrl.Lang, q.state), QString::number(q.attempts),
                                when.toString(QLatin1String(DisplayDateTimeFormat)), q.lastError};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Every cell stores the queue id. currentId reads it from column 0, so the visible
            // text is never used to identify a job.
            item->setData(Qt::UserRole, q.id);
            m_grid->setItem(r, c, item);
        }
        if (q.id == keep)
            current = r;
    }
    m_grid->resizeColumnsToContents();
    // The kept job is selected if it is still present, otherwise row 0; an empty grid selects
    // nothing.
    if (current >= 0)
        m_grid->selectRow(current);
}

QString TfrmDicomQueue::currentId() const
{
    const int row = m_grid->currentRow();
    QTableWidgetItem *item = row >= 0 ? m_grid->item(row, 0) : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void TfrmDicomQueue::btnRetryClick()
{
    // An empty id means no row is chosen, or the row has no item.
    if (!currentId().isEmpty())
        m_service.Retry(currentId());
}

void TfrmDicomQueue::btnCancelClick()
{
    if (!currentId().isEmpty())
        m_service.Cancel(currentId());
}

// ---- The study report window and the search window

namespace {

void FillSendMenu(QWidget &owner, TDMCTRL &ctrl, const QString &studyId, QMenu &menu)
{
    // The menu is cleared on every fill, so opening it repeatedly does not pile up entries. With
    // no global service or no study id it stays empty.
    menu.clear();
    TDicomService *service = DicomService;
    if (!service || studyId.isEmpty())
        return;
    const TLang &lang = ctrl.Lang;
    // The study's state first, as a line that cannot be chosen.
    const TDicomQueueRow row = service->StudyState(studyId);
    QString state = TfrmDicomQueue::StateText(lang, row.state);
    if (!row.nodeName.isEmpty())
        state += QStringLiteral(" (") + row.nodeName + QLatin1Char(')');
    // Disabled so the state line can be seen but not chosen.
    QAction *shown = menu.addAction(state);
    shown->setObjectName(QStringLiteral("actSendState"));
    shown->setEnabled(false);
    menu.addSeparator();
    // One entry per node, then the queue.
    const QList<TDicomNode> nodes = service->Nodes();
    for (int i = 0; i < nodes.size(); ++i) {
        QAction *send = menu.addAction(nodes[i].name);
        // Object names follow the node index: actSendNode0, actSendNode1 and so on.
        send->setObjectName(QStringLiteral("actSendNode%1").arg(i));
        // The node and the study id are captured by value, so later edits to the list do not
        // change what this entry sends. Using owner as the context object drops the connection
        // when owner is destroyed. The global service is checked again when the entry is
        // triggered, not when the menu was filled.
        QObject::connect(send, &QAction::triggered, &owner, [&owner, &ctrl, node = nodes[i], studyId] {
            if (!DicomService)
                return;
            DicomService->Enqueue(studyId, node.id);
            ctrl.Dialogs().information(&owner, ctrl.Lang.Win_msgbox_cap_info,
                                       QString(ctrl.Lang.Msg_dicomqueued).replace(QStringLiteral("%s"), node.name));
        });
    }
    // With no nodes, a disabled line takes the place of the send entries.
    if (nodes.isEmpty()) {
        QAction *none = menu.addAction(lang.Msg_dicomnonode);
        none->setObjectName(QStringLiteral("actSendNone"));
        none->setEnabled(false);
    }
    menu.addSeparator();
    QAction *queue = menu.addAction(lang.Btn_dicomqueue);
    queue->setObjectName(QStringLiteral("actSendQueue"));
    QObject::connect(queue, &QAction::triggered, &owner, [&owner, &ctrl] {
        if (!DicomService)
            return;
        // The queue dialog is modal, lives on the stack and is destroyed when exec returns.
        TfrmDicomQueue q(ctrl, *DicomService, &owner);
        q.exec();
    });
}

} // namespace

void RegisterDicomWindows()
{
    TStudyReportPlugins &plugins = StudyReportPlugins();
    plugins.sendMenu = [](TfrmStudyReport &window, QMenu &menu) {
        // The study id comes from the id column of the report window's current study query.
        FillSendMenu(window, window.Ctrl(), window.Sql().FDQryStudy.asString(QStringLiteral("id")), menu);
    };
    plugins.searchSendMenu = [](QWidget &owner, TDMCTRL &ctrl, const QString &studyId, QMenu &menu) {
        FillSendMenu(owner, ctrl, studyId, menu);
    };
    plugins.sendState = [](TfrmStudyReport &window, const QString &studyId) {
        if (!DicomService)
            return QString();
        const TDicomQueueRow row = DicomService->StudyState(studyId);
        QString text = TfrmDicomQueue::StateText(window.Ctrl().Lang, row.state);
        if (!row.nodeName.isEmpty())
            text += QStringLiteral(" (") + row.nodeName + QLatin1Char(')');
        // An error is added only for Failed, or for Queued with a stored error. For example, a
        // failed study at node PACS reads as the failed label, then " (PACS): ", then the error
        // text.
        if (row.state == TDicomState::Failed || (row.state == TDicomState::Queued && !row.lastError.isEmpty()))
            text += QStringLiteral(": ") + row.lastError;
        return text;
    };
    plugins.studySaved = [](TfrmStudyReport &, const QString &studyId) {
        // Saving a study does nothing here when there is no global service.
        if (DicomService)
            DicomService->EnqueueAuto(studyId);
    };
    // The worklist hooks go into the same plugin table.
    RegisterWorklistPlugins(plugins);
}
