/*
 * Derives a report's sign-off state from how many report_sign rows its study has: none is a draft,
 * one is signed, and more than one is amended. The series variant reaches the study through
 * series_infor, so every series of a study shares the study's state. SignedBy gives the newest
 * signer's name and the time of signing as one line.
 */
#include "studies/ureportstate.h"

#include "db/udmsql.h"

namespace {
// A null or unreadable count converts to 0 and so reads as Draft; a count of 2 or more reads as
// Amended.
TReportState fromCount(const QVariant &n)
{
    const qlonglong count = n.toLongLong();
    return count <= 0 ? TReportState::Draft : count == 1 ? TReportState::Signed : TReportState::Amended;
}
} // namespace

TReportState ReportState(TDMSQL &sql, const QString &studyId)
{
    // An empty id is answered without a query; a new, unstored study is always a draft.
    if (studyId.isEmpty())
        return TReportState::Draft;
    return fromCount(sql.FDConn.scalar(QStringLiteral("select count(*) from report_sign where study_id=?"), {studyId}));
}

TReportState SeriesReportState(TDMSQL &sql, const QString &seriesId)
{
    if (seriesId.isEmpty())
        return TReportState::Draft;
    return fromCount(sql.FDConn.scalar(QStringLiteral("select count(*) from report_sign rs,series_infor se "
                                                      "where se.[id]=? and rs.[study_id]=se.[study_id]"),
                                       {seriesId}));
}

QString SignedBy(TDMSQL &sql, const QString &studyId)
{
    // Only the row with the highest version is read. A signer missing from user_list gives a blank
    // name, thanks to the left join and ifnull. The date is cut to 16 characters, down to the
    // minute. With no signature the scalar is null, so the result is an empty string.
    return sql.FDConn
        .scalar(QStringLiteral("select ifnull(u.display_name,'')||'  '||substr(rs.sign_date,1,16) from report_sign rs "
                               "left join user_list u on u.id=rs.signer_id where rs.study_id=? "
                               "order by rs.version desc limit 1"),
                {studyId})
        .toString();
}
