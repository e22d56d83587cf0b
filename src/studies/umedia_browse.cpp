/*
 * The image search window: a filter row chooses what to search by and the key, the search fills
 * FDQryMediaSearch, which the grid shows, and a chosen row is opened in the viewer. Each search
 * rewrites the record count and enables Open only when it found rows. Open, by button or
 * double-click, first loads the media of the row's id and only then opens the viewer, which works
 * on the current row of FDQryMedia. Closing the window closes both datasets.
 */
#include "studies/umedia_browse.h"

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "platform/imaging/imageformat.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbgrid.h"
#include "studies/usearchui.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

using platform::widgets::DBGrid;
using platform::widgets::GridColumn;
using platform::widgets::named;

TfrmMediaBrowse::TfrmMediaBrowse(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmMediaBrowse"));
    const TLang &lang = ctrl.Lang;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(SearchBanner(this, lang.Grpbox_imageinfor));

    auto *filter = named<QGroupBox>("Grpbox_filer", lang.Grpbox_filer, this);
    m_kind = named<QComboBox>("cbbKind", filter);
    // The entry's index, not its text, goes to SearchMedia, so this order (0 name, 1 study number,
    // 2 diagnosis) must match what SearchMedia expects.
    m_kind->addItems({lang.Cbo_pname, lang.Cbo_pstudynum, lang.Cbo_firstdiag});
    m_kind->setCurrentIndex(0);
    m_key = named<QLineEdit>("edtKeyWord", filter);
    auto *search = named<QPushButton>("btnFilter", lang.Btn_filter, filter);
    m_open = named<QPushButton>("btnOpen", lang.Btn_open2, filter);
    // Open stays off until a search has found at least one row.
    m_open->setEnabled(false);
    search->setDefault(true);
    auto *row = new QHBoxLayout(filter);
    row->addWidget(m_kind);
    row->addWidget(m_key, 1);
    row->addWidget(search);
    row->addWidget(m_open);

    m_grid = named<DBGrid>("grdMedia", this);
    m_grid->setDataset(&m_sql.FDQryMediaSearch);
    m_grid->setColumns({GridColumn(QStringLiteral("name"), lang.Grd_name, 90),
                        GridColumn(QStringLiteral("sex"), lang.Grd_sex, 50),
                        GridColumn(QStringLiteral("study_num"), lang.Grd_studynum, 120),
                        GridColumn(QStringLiteral("media_type"), lang.Grd_mediatype, 50),
                        GridColumn(QStringLiteral("acqu_num"), lang.Grd_acqunum, 60),
                        GridColumn(QStringLiteral("comp_method"), lang.Grd_compmethod, 100),
                        GridColumn(QStringLiteral("comp_ratio"), lang.Grd_compratio, 60, Qt::AlignRight | Qt::AlignVCenter),
                        GridColumn(QStringLiteral("acqu_date"), lang.Grd_acqudate, 150),
                        GridColumn(QStringLiteral("media_desc"), lang.Grd_mediadesc, 200),
                        GridColumn(QStringLiteral("annotated"), lang.Lbl_annot_marked, 60)});
    // A picture with marks says so; one without shows nothing there.
    m_grid->appendPickItem(QStringLiteral("annotated"), lang.Lbl_annot_marked, QStringLiteral("1"));
    m_grid->appendPickItem(QStringLiteral("annotated"), QString(), QStringLiteral("0"));
    // Stored codes and method names read in the program's language.
    for (const char *type : {"P", "V"})
        m_grid->appendPickItem(QStringLiteral("media_type"), MediaTypeText(lang, QLatin1String(type)), QLatin1String(type));
    // Several formats can report the same method name, so the key check adds each method only
    // once; two formats both giving one method yield a single pick item.
    for (int i = 0; i < platform::imaging::FormatCount; ++i) {
        const QString method = QLatin1String(platform::imaging::facts(*platform::imaging::formatFromIndex(i)).method);
        if (m_grid->pickList(QStringLiteral("comp_method")).indexOfKey(method) < 0)
            m_grid->appendPickItem(QStringLiteral("comp_method"), CompMethodText(lang, method), method);
    }
    // The clip codec is not among the picture formats, so its name is added on its own.
    m_grid->appendPickItem(QStringLiteral("comp_method"), CompMethodText(lang, QStringLiteral("VP8 (WebM)")),
                           QStringLiteral("VP8 (WebM)"));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(filter);
    body->addWidget(m_grid, 1);
    root->addLayout(body, 1);

    auto *status = named<QStatusBar>("StatusBar", this);
    status->setSizeGripEnabled(false);
    // The count shows 0 until the first search.
    m_count = named<QLabel>("lblRecordCount", lang.Lbl_recordcount + QLatin1Char('0'), status);
    status->addWidget(m_count, 1);
    root->addWidget(status);

    connect(search, &QPushButton::clicked, this, &TfrmMediaBrowse::btnFilterClick);
    connect(m_key, &QLineEdit::returnPressed, this, &TfrmMediaBrowse::btnFilterClick);
    connect(m_open, &QPushButton::clicked, this, &TfrmMediaBrowse::btnOpenClick);
    connect(m_grid, &DBGrid::rowDoubleClicked, this, &TfrmMediaBrowse::btnOpenClick);
    resize(960, 600);
}

void TfrmMediaBrowse::btnFilterClick()
{
    // SearchMedia returns the number of rows found; a result of 0 sets the count to 0 and turns
    // Open off.
    const int count = m_sql.SearchMedia(m_kind->currentIndex(), m_key->text());
    m_count->setText(m_ctrl.Lang.Lbl_recordcount + QString::number(count));
    m_open->setEnabled(count != 0);
}

void TfrmMediaBrowse::btnOpenClick()
{
    const platform::data::Dataset &found = m_sql.FDQryMediaSearch;
    // Nothing opens when the search dataset is closed, empty or has no current row.
    if (!found.isActive() || found.rowCount() == 0 || found.currentRow() < 0)
        return;
    // The load must come before the viewer is opened, since the viewer reads the row that this
    // load provides.
    m_sql.LoadMediaFromID(found.asString(QStringLiteral("id")));
    m_ctrl.ImageView(this);
}

void TfrmMediaBrowse::done(int result)
{
    // Both the search result and the loaded image list are closed before the dialog finishes.
    m_sql.FDQryMediaSearch.close();
    m_sql.FDQryMedia.close();
    QDialog::done(result);
}
