/*
 * Gives a grid's report_state column the language's names for the stored codes: 0 draft, 1 signed,
 * 2 amended.
 */
#include "studies/ureportstate.h"

#include "app/ulang.h"
#include "platform/widgets/dbgrid.h"

void AddReportStatePicks(platform::widgets::DBGrid &grid, const TLang &lang)
{
    const QString field = QStringLiteral("report_state");
    grid.appendPickItem(field, lang.Grdlst_draft, QStringLiteral("0"));
    grid.appendPickItem(field, lang.Grdlst_signed, QStringLiteral("1"));
    grid.appendPickItem(field, lang.Grdlst_amended, QStringLiteral("2"));
}
