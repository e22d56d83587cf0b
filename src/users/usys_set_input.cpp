/*
 * Builds the input settings page: a table grid over FDQryTable and a field grid over FDQryColumn,
 * whose one writable column is the required check box. Moving in the table grid reloads the field
 * grid through the database module's after-scroll hook, which first stores a pending tick. The
 * save button posts a pending tick, and destroying the page cancels one. Both datasets belong to
 * the database module, and the page only points at them.
 */
#include "users/usys_set_input.h"

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::DBGrid;
using platform::widgets::GridColumn;

TfraSysSetInput::TfraSysSetInput(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
    : QFrame(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("fraSysSetInput"));
    const TLang &lang = ctrl.Lang;

    m_tables = new DBGrid(this);
    m_tables->setObjectName(QStringLiteral("grdTable"));
    m_tables->setDataset(&sql.FDQryTable);
    m_tables->setColumns({GridColumn(QStringLiteral("sort"), lang.Grd_datacode, 44, Qt::AlignCenter),
                          GridColumn(QStringLiteral("display"), lang.Grd_datavalue, 100)});
    m_tables->horizontalHeader()->setStretchLastSection(true);
    m_tables->setFixedWidth(165);
    // Shows the caption text for the stored value; both grids use this formatter, and it captures
    // sql by reference.
    auto caption = [&sql](const QVariant &v) { return sql.CaptionText(v.toString()); };
    m_tables->datasetModel()->setFormatter(QStringLiteral("display"), caption);

    m_fields = new DBGrid(this);
    m_fields->setObjectName(QStringLiteral("grdField"));
    m_fields->setDataset(&sql.FDQryColumn);
    m_fields->setColumns({GridColumn(QStringLiteral("sort"), lang.Grd_datacode, 44, Qt::AlignCenter, true),
                          GridColumn(QStringLiteral("name"), lang.Grd_field, 116, Qt::AlignLeft | Qt::AlignVCenter, true),
                          GridColumn(QStringLiteral("required"), lang.Grd_notnull, 60, Qt::AlignCenter)});
    m_fields->datasetModel()->setFormatter(QStringLiteral("name"), caption);
    m_fields->setCheckBoxColumn(QStringLiteral("required"));
    // Makes the field grid editable so the required check box can be ticked.
    m_fields->setGridReadOnly(false);
    m_fields->horizontalHeader()->setStretchLastSection(true);
    m_fields->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *save = DictButton(this, "btnSave", lang.Btn_save2);
    connect(save, &QPushButton::clicked, this, &TfraSysSetInput::btnSaveClick);
    auto *grids = new QHBoxLayout;
    grids->addWidget(m_tables);
    grids->addWidget(m_fields, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    auto *root = new QVBoxLayout(this);
    root->addLayout(grids, 1);
    root->addLayout(buttons);

    sql.LoadRequireList();
}

TfraSysSetInput::~TfraSysSetInput()
{
    Dataset &fields = m_sql.FDQryColumn;
    // FDQryColumn outlives the page, so an edit left open here would still be pending in the
    // shared dataset.
    if (fields.state() == Dataset::Edit)
        fields.cancel();
}

void TfraSysSetInput::btnSaveClick()
{
    Dataset &fields = m_sql.FDQryColumn;
    // When nothing is being edited, or the post succeeds, it returns quietly. Only a failed post
    // reaches the error dialog, with %s replaced by the dataset's error.
    if (fields.state() != Dataset::Edit || fields.post())
        return;
    // The tick stays, so that a second try after the cause is fixed stores it.
    m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error,
                           QString(m_ctrl.Lang.Msg_save_failed).replace(QStringLiteral("%s"), fields.lastError()));
}
