#pragma once
// Where a study's report stands: a draft until it is signed, amended once an addendum is signed
// after it. The signed versions are rows of report_sign; a study without one is a draft.

#include <QString>

class TDMSQL;
class TLang;
namespace platform::widgets {
class DBGrid;
}

enum class TReportState { Draft = 0, Signed = 1, Amended = 2 };

TReportState ReportState(TDMSQL &sql, const QString &studyId);
// The same for the study a series belongs to.
TReportState SeriesReportState(TDMSQL &sql, const QString &seriesId);
// Who signed the newest version and when ("name  yyyy-MM-dd HH:mm"); empty for a draft.
QString SignedBy(TDMSQL &sql, const QString &studyId);
// A list's report_state column shows the state's name.
void AddReportStatePicks(platform::widgets::DBGrid &grid, const TLang &lang);
