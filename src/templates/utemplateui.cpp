/*
 * Builds the shared body-part grid over the body-part dataset, and loads a study's body parts with
 * the current one moved to the part of the open series. The scroll mode and the dictionary read
 * are applied only afterwards. LoadPartsForStudy needs SelectSeriesBodyPart to run while
 * BodyPartScrollSW is 2, and needs the caller's mode set only after that.
 */
#include "templates/utemplateui.h"

#include "app/ulang.h"
#include "db/udmsql.h"

#include <QHeaderView>

using platform::widgets::DBGrid;
using platform::widgets::GridColumn;

DBGrid *TemplateGrid(QWidget *parent, const char *name, platform::data::Dataset *ds, const QList<GridColumn> &columns)
{
    auto *grid = new DBGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setDataset(ds);
    grid->setColumns(columns);
    // The last column takes up whatever width the fixed column widths leave.
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

DBGrid *BodyPartGrid(QWidget *parent, TDMSQL &sql, const TLang &lang, const QString &nameTitle)
{
    return TemplateGrid(parent, "grdBodyParts", &sql.FDQryBodyParts,
                        {GridColumn(QStringLiteral("gen_code"), lang.Grd_datacode, 70, Qt::AlignCenter),
                         GridColumn(QStringLiteral("name"), nameTitle, 140)});
}

void SelectSeriesBodyPart(TDMSQL &sql)
{
    const platform::data::Dataset &series = sql.FDQrySeries;
    // With no active series or no current row (-1), the body part stays on whichever row
    // LoadBodyParts left current.
    if (!series.isActive() || series.currentRow() < 0)
        return;
    const QString part = series.asString(QStringLiteral("parts_id"));
    if (!part.isEmpty() && sql.FDQryBodyParts.isActive())
        sql.FDQryBodyParts.locate(QStringLiteral("id"), part);
}

void LoadPartsForStudy(TDMSQL &sql, const QString &wsTypeId, quint8 mode)
{
    // A mode without a follower while the list opens and moves.
    sql.BodyPartScrollSW = 2;
    sql.LoadBodyParts(wsTypeId);
    SelectSeriesBodyPart(sql);
    sql.BodyPartScrollSW = mode;
    // Mode 0 reads the description dictionary, and any other value reads the diagnosis dictionary.
    if (mode == 0)
        sql.LoadDescDic();
    else
        sql.LoadDiagDic();
}
