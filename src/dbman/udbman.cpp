/*
 * A dialog of four tabs: facts about the local database, import of print and table formats from
 * another file, backup of chosen items into a file, and restore from such a file. Each tab's grid
 * shows a TDMSQL dataset, and picking a file opens it on the export connection FDConnExp;
 * m_fmtFile remembers which format file the lists came from, so import reconnects when restore has
 * used the connection since. Long jobs report through the DBManProgress callbacks that
 * attachProgress sets and detachProgress clears. Background counts share m_stop, which closing and
 * destruction set.
 */
#include "dbman/udbman.h"

#include "app/udmctrl.h"
#include "app/uicons.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "dbman/uload_local_infor.h"
#include "platform/widgets/dbgrid.h"
#include "platform/os/system.h"
#include "platform/widgets/dialogservice.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

using platform::widgets::DBGrid;
using platform::widgets::GridColumn;

namespace {

// Creates a button owned by its parent widget, its object name set from the given identifier.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A read-only grid of code and name whose rows carry checkmarks keyed by the id column; checkedIds
// reads those checked rows back.
DBGrid *listGrid(QWidget *parent, const char *name, platform::data::Dataset &ds, const TLang &lang, const TDMSQL &sql)
{
    auto *g = new DBGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setDataset(&ds);
    g->setColumns({GridColumn(QStringLiteral("code"), lang.Grd_datacode, 70, Qt::AlignCenter),
                   GridColumn(QStringLiteral("name"), lang.Grd_datavalue, 200)});
    // The formatter keeps a reference to sql, so the TDMSQL must outlive the grid; names are shown
    // through CaptionText.
    g->datasetModel()->setFormatter(QStringLiteral("name"), [&sql](const QVariant &v) { return sql.CaptionText(v.toString()); });
    g->setGridReadOnly(true);
    g->setMultiSelect(true, QStringLiteral("id"));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

// m_opened is taken once at construction, so the proposed backup file keeps the same name for as
// long as the dialog stays open.
TfrmDBMan::TfrmDBMan(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_opened(QDateTime::currentDateTime()),
      m_stop(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("frmDBMan"));
    resize(634, 560);
    // The passwords of backup and format files are settings; the module's defaults otherwise.
    sql.BackupPassword = ctrl.ReadIniString(QStringLiteral("Database"), QStringLiteral("BackupPassword"), sql.BackupPassword);
    sql.FormatPassword = ctrl.ReadIniString(QStringLiteral("Database"), QStringLiteral("FormatPassword"), sql.FormatPassword);

    auto *header = new QLabel(this);
    header->setObjectName(QStringLiteral("imgHeader"));
    header->setPixmap(LoadPicture(QStringLiteral("jpg_dataman_634")));

    const TLang &lang = ctrl.Lang;
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pcDBMan"));
    // The tabs are built before the calls at the end of the constructor, which need m_bakPath to
    // exist.
    m_tabs->addTab(buildLocalTab(), lang.PCtrl_localcon);
    m_tabs->addTab(buildImportTab(), lang.PCtrl_ImpFmt);
    m_tabs->addTab(buildBackupTab(), lang.PCtrl_DBBak);
    m_tabs->addTab(buildRecoveryTab(), lang.PCtrl_DBRecovery);
    m_tabs->setCurrentIndex(0);

    auto *cancel = button(this, "btnCancel", lang.Btn_cancel2);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(cancel);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->addWidget(m_tabs, 1);
    body->addLayout(bar);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(header);
    root->addLayout(body, 1);

    // Setting the backup path fires textChanged, so showBackupTarget fills the target label
    // without a separate call.
    LoadLocal();
    m_sql.LoadBackupList();
    m_bakPath->setText(DefaultBackupFile());
}

TfrmDBMan::~TfrmDBMan()
{
    // A measurement still running stops and its result goes nowhere.
    m_stop->store(true);
    // The callbacks capture this; clearing them keeps TDMSQL from calling into a destroyed dialog.
    detachProgress();
}

QString TfrmDBMan::DefaultBackupFile() const
{
    // The folder is followed by the open time formatted as yyMMdd-HHmmss and the extension .bak.
    return DefaultBackupFolder() + m_opened.toString(QStringLiteral("yyMMdd-HHmmss")) + QStringLiteral(".bak");
}

QString TfrmDBMan::DefaultBackupFolder() const
{
    using platform::os::Drive;
    const QList<Drive> drives = m_ctrl.Drives().drives();
    // When the database's drive cannot be found, dbDrive is empty, and otherDrive then accepts any
    // drive that is itself known.
    const QString dbDrive = platform::os::driveOfPath(m_ctrl.LocalDB, drives);
    const auto otherDrive = [&](const QString &path) {
        const QString d = platform::os::driveOfPath(path, drives);
        return !d.isEmpty() && d != dbDrive;
    };
    // A fixed drive whose root we may write, the roomiest first; else the user's folder when it
    // lies on another drive.
    const Drive *best = nullptr;
    // Among matching drives the one with the most free bytes wins, and on equal space the first
    // listed one.
    for (const Drive &d : drives)
        if (d.type == Drive::Type::Fixed && otherDrive(d.root) && QFileInfo(d.root).isWritable() &&
            (!best || d.freeBytes > best->freeBytes))
            best = &d;
    if (best)
        return platform::os::withSeparator(QDir::cleanPath(best->root)) + QStringLiteral("LumoraBackup/");
    if (otherDrive(QDir::homePath()))
        return platform::os::withSeparator(QDir::homePath()) + QStringLiteral("LumoraBackup/");
    // With no other drive available, the backup is proposed in the database folder itself.
    return m_ctrl.LocalDB;
}

void TfrmDBMan::showBackupTarget()
{
    const TLang &lang = m_ctrl.Lang;
    const QString file = m_bakPath->text().trimmed();
    // An empty path leaves the label blank rather than describing an empty folder.
    if (file.isEmpty()) {
        m_bakTarget->clear();
        return;
    }
    const QString folder = QFileInfo(file).absolutePath();
    const QList<platform::os::Drive> drives = m_ctrl.Drives().drives();
    const QString dbDrive = platform::os::driveOfPath(m_ctrl.LocalDB, drives);
    const QString bakDrive = platform::os::driveOfPath(folder, drives);
    QString text = FormatOr(lang.Lbl_baktarget, {QDir::toNativeSeparators(folder)});
    // Warns when the backup shares the database's drive; names the other drive only when both
    // drives are known, and adds nothing when the backup's drive is unknown.
    if (!bakDrive.isEmpty() && bakDrive == dbDrive)
        text += lang.Lbl_baksamedrive;
    else if (!bakDrive.isEmpty() && !dbDrive.isEmpty())
        text += FormatOr(lang.Lbl_bakotherdrive, {QDir::toNativeSeparators(bakDrive)});
    m_bakTarget->setText(text);
}

QString TfrmDBMan::dialogFolder(const QString &folder) const
{
    const QString db = QDir::cleanPath(m_ctrl.LocalDB);
    const QString f = QDir::cleanPath(folder);
    // The comparison adds a '/', so for a database at /data/db a folder /data/db/sub is refused
    // while /data/dbx is accepted.
    if (!folder.isEmpty() && QFileInfo(f).isDir() && f != db && !f.startsWith(db + QLatin1Char('/')))
        return f;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Otherwise the dialogs open in Documents, or in the home folder when Documents is not a
    // folder.
    return QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

bool TfrmDBMan::refuseLiveFile(const QString &file)
{
    // Returns true after showing the error, so callers stop without choosing the file.
    if (!m_sql.IsLiveDBFile(file))
        return false;
    error(FormatOr(m_ctrl.Lang.Msg_live_db_file, {file}));
    return true;
}

void TfrmDBMan::done(int r)
{
    // Stops background work, releases the file open on the export connection and forgets which
    // format file was loaded, before the dialog closes.
    m_stop->store(true);
    m_sql.FDConnExp.close();
    m_fmtFile.clear();
    QDialog::done(r);
}

QWidget *TfrmDBMan::buildLocalTab()
{
    const TLang &lang = m_ctrl.Lang;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsLocal"));
    auto *group = new QGroupBox(lang.Grpbox_localdatainfor, page);
    group->setObjectName(QStringLiteral("grpLocalDataInfor"));
    auto *form = new QFormLayout(group);
    auto *state = valueLabel(group, "lblConState");
    // The state label is fixed text; it is not checked against the connection.
    state->setText(lang.Lbl_connected);
    m_studyPeriod = valueLabel(group, "lblStudyPeriod");
    m_studyCount = valueLabel(group, "lblStudyCount");
    m_studyNum = valueLabel(group, "lblStudyNumber");
    m_mediaCount = valueLabel(group, "lblMediaCount");
    m_dbSize = valueLabel(group, "lblDBSize");
    m_mediaSize = valueLabel(group, "lblMediaSize");
    form->addRow(lang.Lbl_constate, state);
    form->addRow(lang.Lbl_studypieriod, m_studyPeriod);
    form->addRow(lang.Lbl_studycount, m_studyCount);
    form->addRow(lang.Lbl_studynumber, m_studyNum);
    form->addRow(lang.Lbl_mediacount, m_mediaCount);
    form->addRow(lang.Lbl_dbsize, m_dbSize);
    form->addRow(lang.Lbl_mediasize, m_mediaSize);
    m_dbPath = new QLineEdit(group);
    m_dbPath->setObjectName(QStringLiteral("edtDBFilePath"));
    m_dbPath->setReadOnly(true);
    auto *pick = button(group, "btnDBFilePath", lang.Btn_dbfilepath);
    // The database folder is chosen at start-up; here it is shown only.
    auto *save = button(group, "btnSave", lang.Btn_save2);
    save->setEnabled(false);
    // The button only changes the path shown; with save disabled, the chosen folder is not
    // applied.
    connect(pick, &QPushButton::clicked, this, &TfrmDBMan::btnDBFilePathClick);
    auto *row = new QHBoxLayout;
    row->addWidget(m_dbPath, 1);
    row->addWidget(pick);
    row->addWidget(save);
    form->addRow(lang.Lbl_dbfilepath, row);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

QWidget *TfrmDBMan::buildImportTab()
{
    const TLang &lang = m_ctrl.Lang;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsImpFmt"));
    auto *fileGroup = new QGroupBox(lang.Grpbox_selfile, page);
    m_fmtPath = new QLineEdit(fileGroup);
    m_fmtPath->setObjectName(QStringLiteral("edtFmtFile"));
    m_fmtPath->setReadOnly(true);
    auto *select = button(fileGroup, "btnSelFmtFile", lang.Btn_selfilename2);
    connect(select, &QPushButton::clicked, this, &TfrmDBMan::btnSelFmtFileClick);
    auto *fileRow = new QHBoxLayout(fileGroup);
    fileRow->addWidget(new QLabel(lang.Lbl_filepath, fileGroup));
    fileRow->addWidget(m_fmtPath, 1);
    fileRow->addWidget(select);

    auto *itemGroup = new QGroupBox(lang.Grpbox_selimportitem, page);
    // These two grids show the lists that LoadPrtFmt and LoadTabFmt fill from the chosen format
    // file.
    m_prtGrid = listGrid(itemGroup, "grdPrtFmt", m_sql.FDQryPrtFmt, lang, m_sql);
    m_tabGrid = listGrid(itemGroup, "grdTabFmt", m_sql.FDQryTabFmt, lang, m_sql);
    auto *grids = new QHBoxLayout(itemGroup);
    grids->addWidget(m_prtGrid);
    grids->addWidget(m_tabGrid);

    m_cover = new QCheckBox(lang.Lbl_fmtcover, page);
    m_cover->setObjectName(QStringLiteral("chkFmtCover"));
    auto *import = button(page, "btnImportFmt", lang.Btn_import2);
    connect(import, &QPushButton::clicked, this, &TfrmDBMan::btnImportFmtClick);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_cover);
    bar->addStretch(1);
    bar->addWidget(import);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(fileGroup);
    layout->addWidget(itemGroup, 1);
    layout->addLayout(bar);
    return page;
}

QWidget *TfrmDBMan::buildBackupTab()
{
    const TLang &lang = m_ctrl.Lang;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsDBBak"));
    auto *fileGroup = new QGroupBox(lang.Grpbox_selfilepath, page);
    m_bakPath = new QLineEdit(fileGroup);
    m_bakPath->setObjectName(QStringLiteral("edtBakFile"));
    auto *folder = button(fileGroup, "btnBakFolder", lang.Btn_dbfilepath);
    connect(folder, &QPushButton::clicked, this, &TfrmDBMan::btnBakFolderClick);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(lang.Lbl_filepath, fileGroup));
    fileRow->addWidget(m_bakPath, 1);
    fileRow->addWidget(folder);
    // Where the backup goes, and whether a failing drive would take it along with the database.
    m_bakTarget = new QLabel(fileGroup);
    m_bakTarget->setObjectName(QStringLiteral("lblBakTarget"));
    m_bakTarget->setWordWrap(true);
    // Each edit of the path, typed or chosen, refreshes the target label.
    connect(m_bakPath, &QLineEdit::textChanged, this, &TfrmDBMan::showBackupTarget);
    auto *fileColumn = new QVBoxLayout(fileGroup);
    fileColumn->addLayout(fileRow);
    fileColumn->addWidget(m_bakTarget);

    auto *itemGroup = new QGroupBox(lang.Grpbox_selbackupitem, page);
    m_bakGrid = listGrid(itemGroup, "grdBakItem", m_sql.FDQryBakLst, lang, m_sql);
    auto *all = button(itemGroup, "btnBakSelectAll", lang.Btn_selectall2);
    auto *none = button(itemGroup, "btnBakClear", lang.Btn_clear2);
    // Select-all and clear act on the checkmarks only, not on the data.
    connect(all, &QPushButton::clicked, m_bakGrid, &DBGrid::checkAll);
    connect(none, &QPushButton::clicked, m_bakGrid, &DBGrid::uncheckAll);
    auto *side = new QVBoxLayout;
    side->addWidget(all);
    side->addWidget(none);
    side->addStretch(1);
    auto *items = new QHBoxLayout(itemGroup);
    items->addWidget(m_bakGrid, 1);
    items->addLayout(side);

    m_copyImages = new QCheckBox(lang.Lbl_copyimages, page);
    m_copyImages->setObjectName(QStringLiteral("chkCopyImages"));
    auto *backup = button(page, "btnDBBackup", lang.Btn_dbbackup2);
    connect(backup, &QPushButton::clicked, this, &TfrmDBMan::btnDBBackupClick);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_copyImages);
    bar->addStretch(1);
    bar->addWidget(backup);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(fileGroup);
    layout->addWidget(itemGroup, 1);
    layout->addLayout(bar);
    return page;
}

QWidget *TfrmDBMan::buildRecoveryTab()
{
    const TLang &lang = m_ctrl.Lang;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsDBRecovery"));
    auto *fileGroup = new QGroupBox(lang.Grpbox_selfile, page);
    m_recPath = new QLineEdit(fileGroup);
    m_recPath->setObjectName(QStringLiteral("edtRecFile"));
    m_recPath->setReadOnly(true);
    auto *select = button(fileGroup, "btnSelRecFile", lang.Btn_selfilename2);
    connect(select, &QPushButton::clicked, this, &TfrmDBMan::btnSelRecFileClick);
    auto *fileRow = new QHBoxLayout(fileGroup);
    fileRow->addWidget(new QLabel(lang.Lbl_filepath, fileGroup));
    fileRow->addWidget(m_recPath, 1);
    fileRow->addWidget(select);

    auto *itemGroup = new QGroupBox(lang.Grpbox_selimportitem, page);
    // Shows the items of the chosen backup file, which LoadBakItem reads through the export
    // connection.
    m_recGrid = listGrid(itemGroup, "grdRecItem", m_sql.FDQryExpBakItem, lang, m_sql);
    auto *all = button(itemGroup, "btnRecSelectAll", lang.Btn_selectall2);
    auto *none = button(itemGroup, "btnRecClear", lang.Btn_clear2);
    connect(all, &QPushButton::clicked, m_recGrid, &DBGrid::checkAll);
    connect(none, &QPushButton::clicked, m_recGrid, &DBGrid::uncheckAll);
    auto *side = new QVBoxLayout;
    side->addWidget(all);
    side->addWidget(none);
    side->addStretch(1);
    auto *items = new QHBoxLayout(itemGroup);
    items->addWidget(m_recGrid, 1);
    items->addLayout(side);

    m_restoreImages = new QCheckBox(lang.Lbl_restoreimages, page);
    m_restoreImages->setObjectName(QStringLiteral("chkRestoreImages"));
    auto *restore = button(page, "btnRecovery", lang.Btn_import2);
    connect(restore, &QPushButton::clicked, this, &TfrmDBMan::btnRecoveryClick);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_restoreImages);
    bar->addStretch(1);
    bar->addWidget(restore);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(fileGroup);
    layout->addWidget(itemGroup, 1);
    layout->addLayout(bar);
    return page;
}

void TfrmDBMan::LoadLocal()
{
    // Counting a large database takes seconds: read on a connection of its own, shown when ready.
    for (QLabel *l : {m_studyPeriod, m_studyCount, m_studyNum, m_mediaCount})
        l->setText(QStringLiteral("..."));
    // The callback sets only the four labels that were set to "..." above.
    TLoadLocalInfor::Start(m_sql.FDConn.path(), m_sql.DatabasePassword(), m_stop, this,
                           [this](const TDMSQL::TLocalDBInfor &facts) {
                               m_studyPeriod->setText(facts.strStudyPeriod);
                               m_studyCount->setText(facts.strStudyCount);
                               m_studyNum->setText(facts.strStudyNum);
                               m_mediaCount->setText(facts.strMediaCount);
                           });
    // With what the write-ahead log holds but has not yet moved into the file.
    const QString db = m_sql.FDConn.path();
    // The database size is the file's size plus that of its "-wal" file beside it.
    m_dbSize->setText(TDMCTRL::GetFileSizeStr(TDMCTRL::GetFileSize(db) + TDMCTRL::GetFileSize(db + QStringLiteral("-wal"))));
    m_dbPath->setText(m_ctrl.LocalDB);
    // The image folder may hold years of pictures: measured on a thread, shown when ready.
    m_mediaSize->setText(QStringLiteral("..."));
    // The image folder's size arrives through its own callback, under the same stop flag.
    TGetDirSize::Start(m_ctrl.LocalIMG, m_stop, this,
                       [this](qint64 bytes) { m_mediaSize->setText(TDMCTRL::GetFileSizeStr(bytes)); });
}

QStringList TfrmDBMan::checkedIds(DBGrid *grid) const
{
    QStringList ids;
    platform::data::Dataset *ds = grid->dataset();
    // A closed list gives no ids, which the buttons report as nothing selected.
    if (!ds || !ds->isActive())
        return ids;
    // Checked grid rows are read as dataset rows, taking each one's id.
    for (int row : grid->checkedRows())
        ids << ds->valueAt(row, ds->fieldIndex(QStringLiteral("id"))).toString();
    return ids;
}

void TfrmDBMan::info(const QString &text) { m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, text); }

void TfrmDBMan::error(const QString &text) { m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, text); }

void TfrmDBMan::attachProgress()
{
    TDMCTRL &ctrl = m_ctrl;
    // The max is kept in m_progressMax so position can reuse it; qMax(…,1) keeps the range above
    // zero when max is 0.
    m_sql.DBManProgress.show = [this, &ctrl](int max) {
        m_progressMax = max;
        ctrl.ShowProgress(0, 0, qMax(max, 1), 0);
    };
    m_sql.DBManProgress.caption = [&ctrl](const QString &t, const QString &c) { ctrl.SetProgressCaption(t, c); };
    m_sql.DBManProgress.position = [this, &ctrl](int pos) { ctrl.ShowProgress(0, 0, qMax(m_progressMax, 1), pos); };
    m_sql.DBManProgress.close = [&ctrl] { ctrl.CloseProgress(); };
    // The whole dialog is disabled while a job runs; detachProgress enables it again.
    setEnabled(false);
}

void TfrmDBMan::detachProgress()
{
    // A default-constructed struct, whose callbacks are empty again.
    m_sql.DBManProgress = TDMSQL::TDBManProgress();
    setEnabled(true);
}

void TfrmDBMan::btnDBFilePathClick()
{
    // Started beside the database folder, which the user sees there without it being listed.
    const QString start = QFileInfo(QDir::cleanPath(m_ctrl.LocalDB)).absolutePath();
    const auto folder = m_ctrl.Dialogs().chooseFolder(this, m_ctrl.Lang.Btn_dbfilepath, start);
    // A cancelled or empty choice leaves the path as it was.
    if (folder && !folder->isEmpty())
        m_dbPath->setText(QDir::cleanPath(*folder) + QLatin1Char('/'));
}

void TfrmDBMan::btnSelFmtFileClick()
{
    const TLang &lang = m_ctrl.Lang;
    // With an empty folder, dialogFolder always falls back to Documents or home.
    const auto file = m_ctrl.Dialogs().openFile(this, lang.Btn_selfilename2, dialogFolder(QString()), lang.Msg_fmtfilter);
    if (!file || file->isEmpty() || refuseLiveFile(*file))
        return;
    m_fmtPath->setText(*file);
    // Cleared first, so a file that fails below leaves no earlier format file behind.
    m_fmtFile.clear();
    // Accepted only when the file opens with FormatPassword and holds both the print_fmt and the
    // query_list tables.
    if (QFileInfo(*file).isFile() && m_sql.ConnectExpDB(*file, m_sql.FormatPassword) &&
        m_sql.FDConnExp.tableExists(QStringLiteral("print_fmt")) && m_sql.FDConnExp.tableExists(QStringLiteral("query_list"))) {
        m_fmtFile = *file;
        m_sql.LoadPrtFmt();
        m_sql.LoadTabFmt();
        return;
    }
    // On failure the connection and both lists close, so the grids show nothing from an earlier
    // file.
    m_sql.FDConnExp.close();
    m_sql.FDQryPrtFmt.close();
    m_sql.FDQryTabFmt.close();
    info(lang.Msg_file_format_error);
}

void TfrmDBMan::btnImportFmtClick()
{
    const TLang &lang = m_ctrl.Lang;
    const QStringList prt = checkedIds(m_prtGrid), tab = checkedIds(m_tabGrid);
    if (prt.isEmpty() && tab.isEmpty()) {
        info(lang.Msg_item_not_sel);
        return;
    }
    // Overwriting existing formats asks first; declining stops the import.
    if (m_cover->isChecked() && !m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_warning, lang.Msg_destroy_data_confirm))
        return;
    // The restore tab may have used the connection since the file was chosen.
    if (m_sql.FDConnExp.path() != m_fmtFile && !m_sql.ConnectExpDB(m_fmtFile, m_sql.FormatPassword)) {
        // Reached when the format file cannot be opened again, including when m_fmtFile was
        // cleared by a backup or restore.
        info(lang.Msg_file_format_error);
        return;
    }
    QStringList masters;
    // Returns a message to show, possibly empty, and fills masters for the check below.
    const QString message = m_sql.ImportFmt(prt, tab, m_cover->isChecked(), &masters);
    if (!message.isEmpty())
        info(message);
    // This station lists its own copies only: a master it has no copy of would stay out of
    // sight. Offered as a new copy, and told either way.
    const auto missing = m_sql.MastersWithoutCopy(m_ctrl.WSID, masters);
    if (missing.isEmpty())
        return;
    // Splits each missing master into its id for storing and its name for the messages.
    QStringList ids, names;
    for (const auto &m : missing) {
        ids << m.first;
        names << m.second;
    }
    const QString named = names.join(QStringLiteral(", "));
    if (!m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_info, FormatOr(lang.Msg_fmt_add_copy_confirm, {named}))) {
        info(FormatOr(lang.Msg_fmt_copy_not_added, {named}));
        return;
    }
    // Reports success or failure of adding the copies, naming the formats either way.
    if (m_sql.AddRptPrintFmtCopies(m_ctrl.WSID, ids))
        info(FormatOr(lang.Msg_fmt_copy_added, {named}));
    else
        error(FormatOr(lang.Msg_save_failed, {named}));
}

void TfrmDBMan::btnBakFolderClick()
{
    const auto folder = m_ctrl.Dialogs().chooseFolder(this, m_ctrl.Lang.Btn_dbfilepath,
                                                      dialogFolder(QFileInfo(m_bakPath->text().trimmed()).absolutePath()));
    if (!folder || folder->isEmpty())
        return;
    // A file name already typed is kept; a path with none takes the default file name.
    const QString name = QFileInfo(m_bakPath->text().trimmed()).fileName();
    m_bakPath->setText(QDir::cleanPath(*folder) + QLatin1Char('/') +
                       (name.isEmpty() ? QFileInfo(DefaultBackupFile()).fileName() : name));
}

void TfrmDBMan::btnDBBackupClick()
{
    const TLang &lang = m_ctrl.Lang;
    const QStringList ids = checkedIds(m_bakGrid);
    const QString file = m_bakPath->text().trimmed();
    if (ids.isEmpty()) {
        info(lang.Msg_item_not_sel);
        return;
    }
    if (file.isEmpty()) {
        info(lang.Msg_filepath_null);
        return;
    }
    // Writing a backup over the open database file is refused before any other check.
    if (m_sql.IsLiveDBFile(file)) {
        error(FormatOr(lang.Msg_live_db_file, {file}));
        return;
    }
    QString what;
    // A foreign file stops the backup; an earlier backup is replaced only on confirmation; a
    // missing file goes ahead.
    switch (m_sql.CheckBackupTarget(file, &what)) {
    case TDMSQL::TBackupTarget::Foreign:
        error(FormatOr(lang.Msg_backup_not_backup, {file, what}));
        return;
    case TDMSQL::TBackupTarget::Backup:
        if (!m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_warning, FormatOr(lang.Msg_backup_replace_confirm, {file})))
            return;
        break;
    case TDMSQL::TBackupTarget::Absent:
        break;
    }
    if (!m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_info, lang.Msg_backup_data_confirm))
        return;
    // The proposed folder on another drive is made on first use.
    if (QDir::cleanPath(QFileInfo(file).absolutePath()) == QDir::cleanPath(DefaultBackupFolder()))
        QDir().mkpath(DefaultBackupFolder());
    // Logged before the work starts, so a failure leaves the start in the log.
    Log->InfoFmt(QStringLiteral("DB backup start: items=%d target=%s"), {int(ids.size()), file});
    // After a backup, the format file must be chosen again before importing.
    m_fmtFile.clear();
    attachProgress();
    const TDMSQL::TDBManResult r = m_sql.BackupDB(ids, file);
    TDMSQL::TDBManResult images;
    // Marked ok beforehand, so leaving the images unchecked counts as success.
    images.ok = true;
    if (r.ok && m_copyImages->isChecked()) {
        m_ctrl.ShowProgress(1, 0, 1, 0);
        m_ctrl.SetProgressCaption(lang.Lbl_exportfile, lang.Lbl_copyimages);
        // Images are copied only after the database backup has succeeded.
        images = m_sql.BackupImages(file);
        m_ctrl.CloseProgress();
    }
    detachProgress();
    // A database failure is reported in place of any image result; an image failure is reported
    // only after a successful database backup.
    if (!r.ok) {
        error(FormatOr(lang.Msg_backup_failed, {r.Message}));
        return;
    }
    Log->InfoFmt(QStringLiteral("DB backup done: rows=%d"), {r.Rows});
    if (!images.ok) {
        error(FormatOr(lang.Msg_image_copy_failed, {images.Message}));
        return;
    }
    QString text = lang.Msg_backup_success;
    if (m_copyImages->isChecked())
        text += QLatin1Char('\n') + FormatOr(lang.Msg_images_copied, {images.Files});
    info(text);
}

void TfrmDBMan::btnSelRecFileClick()
{
    const TLang &lang = m_ctrl.Lang;
    const auto file = m_ctrl.Dialogs().openFile(this, lang.Btn_selfilename2,
                                                dialogFolder(QFileInfo(m_bakPath->text().trimmed()).absolutePath()),
                                                lang.Msg_bakfilter);
    if (!file || file->isEmpty() || refuseLiveFile(*file))
        return;
    m_recPath->setText(*file);
    m_fmtFile.clear();
    // Accepted only when the file opens with BackupPassword and holds a backup_item table.
    if (QFileInfo(*file).isFile() && m_sql.ConnectExpDB(*file, m_sql.BackupPassword) &&
        m_sql.FDConnExp.tableExists(QStringLiteral("backup_item"))) {
        m_sql.LoadBakItem();
        return;
    }
    // On failure the connection and the item list close, so no earlier file's items stay
    // selectable.
    m_sql.FDConnExp.close();
    m_sql.FDQryExpBakItem.close();
    info(lang.Msg_file_format_error);
}

void TfrmDBMan::btnRecoveryClick()
{
    const TLang &lang = m_ctrl.Lang;
    const QStringList ids = checkedIds(m_recGrid);
    // Not trimmed: the read-only field holds exactly the path the file dialog returned.
    const QString file = m_recPath->text();
    if (ids.isEmpty()) {
        info(lang.Msg_item_not_sel);
        return;
    }
    if (!m_ctrl.Dialogs().confirm(this, lang.Win_msgbox_cap_warning, lang.Msg_import_data_confirm))
        return;
    Log->InfoFmt(QStringLiteral("DB restore start: items=%d source=%s"), {int(ids.size()), file});
    m_fmtFile.clear();
    attachProgress();
    const TDMSQL::TDBManResult r = m_sql.RecoveryDB(ids, file);
    TDMSQL::TDBManResult images;
    images.ok = true;
    // Images are restored only after the database restore has succeeded and when the box is
    // checked.
    if (r.ok && m_restoreImages->isChecked()) {
        m_ctrl.ShowProgress(1, 0, 1, 0);
        m_ctrl.SetProgressCaption(lang.Lbl_recoverydb, lang.Lbl_restoreimages);
        images = m_sql.RestoreImages(file);
        m_ctrl.CloseProgress();
    }
    detachProgress();
    if (!r.ok) {
        error(FormatOr(lang.Msg_restore_failed, {r.Message}));
        return;
    }
    Log->Info(QStringLiteral("DB restore done"));
    // The local facts are read again after a restore, before the image result is checked, so they
    // refresh even when copying the images fails.
    LoadLocal();
    if (!images.ok) {
        error(FormatOr(lang.Msg_image_copy_failed, {images.Message}));
        return;
    }
    QString text = lang.Msg_import_success;
    if (m_restoreImages->isChecked())
        text += QLatin1Char('\n') + FormatOr(lang.Msg_images_copied, {images.Files});
    info(text);
}
