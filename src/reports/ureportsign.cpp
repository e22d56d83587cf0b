/*
 * Signs and amends a study's report as numbered versions in report_sign. Sign checks the user's
 * right and password, requires a draft, has TDMPrint prepare the study, stamps a copy of every
 * prepared page, and stores version 1. Amend takes the newest signed pages, appends one page
 * holding the addendum and its reason, and stores the next version number. store renders the pages
 * to a PDF in a temporary directory and hashes it. It then inserts the version row and its audit
 * row together in one transaction. SignedPages and SignedPdf read a version back, the newest when
 * Version is 0; StampPage writes the marks.
 */
#include "reports/ureportsign.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/upassword.h"
#include "db/udmsql.h"
#include "platform/report/exports.h"
#include "platform/report/preparedfile.h"
#include "reports/udmprint.h"
#include "studies/ureportstate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace rpt = platform::report;
using platform::data::Dataset;

namespace {

// The stored sign date keeps seconds; the page stamps use only its first 16 characters
// ("yyyy-MM-dd HH:mm"), so they show the time to the minute.
constexpr const char *kSignDateFormat = "yyyy-MM-dd HH:mm:ss";
const QColor kSignedColour(0x00, 0x50, 0xb0);

QString studyNumber(TDMSQL &sql, const QString &studyId)
{
    return sql.FDConn.scalar(QStringLiteral("select study_num from study_infor where id=?"), {studyId}).toString();
}

QString userName(TDMSQL &sql, const QString &userId)
{
    return sql.FDConn.scalar(QStringLiteral("select display_name from user_list where id=?"), {userId}).toString();
}

// Extra values beyond the "%s" markers are ignored. Markers left without a value stay as they are:
// fill("%s by %s", {"X"}) gives "X by %s".
QString fill(QString text, const QStringList &values)
{
    // Each "%s" in turn takes the next value.
    for (const QString &v : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, v);
    }
    return text;
}

// Text items wrap by default; StampPage turns wrapping off for its single-line mark.
rpt::PreparedItem textItem(const QRectF &rect, const QString &text, double size, bool bold = false,
                           rpt::HAlign align = rpt::HAlign::Left)
{
    rpt::PreparedItem it;
    it.kind = rpt::PreparedItem::Kind::Text;
    it.rect = rect;
    it.text = text;
    it.font.size = size;
    it.font.bold = bold;
    it.hAlign = align;
    it.wordWrap = true;
    return it;
}

} // namespace

// The watermark is an 80-unit-high band centred vertically across the full page width (top at
// height/2 - 40). It is prepended so it comes before every existing item. The mark is a 100-wide,
// 7-high box ending 10 units from the right edge, 3 from the top, appended after everything else.
void StampPage(rpt::PreparedPage &page, const QString &text, const QColor &colour, const QString &watermark)
{
    if (!watermark.isEmpty()) {
        rpt::PreparedItem big = textItem(QRectF(0, page.size.height() / 2 - 40, page.size.width(), 80), watermark, 96,
                                         true, rpt::HAlign::Center);
        big.vAlign = rpt::VAlign::Center;
        big.color = QColor(0xd8, 0xd8, 0xd8);
        page.items.prepend(big);
    }
    rpt::PreparedItem mark = textItem(QRectF(page.size.width() - 110, 3, 100, 7), text, 10, true, rpt::HAlign::Right);
    mark.vAlign = rpt::VAlign::Center;
    mark.color = colour;
    mark.singleLine = true;
    mark.wordWrap = false;
    page.items.append(mark);
}

// The audit row of a signature, written in the signing transaction: without it nothing is signed.
bool ReportSignAudit(TDMSQL &sql, const QString &Action, const QString &StudyID, const QString &Detail)
{
    // The audit row is tied to the study's patient. A "sign" action records Detail alone; any
    // other action is prefixed, e.g. "addendum version=2 sha256=…".
    const QString patient =
        sql.FDConn.scalar(QStringLiteral("select patient_id from study_infor where id=?"), {StudyID}).toString();
    return sql.Audit(QStringLiteral("sign"), patient, StudyID,
                     Action == QLatin1String("sign") ? Detail : Action + QLatin1Char(' ') + Detail);
}

// A positive Version picks that version; 0 or less picks the highest version. No row or empty
// pages gives nothing without a log entry. Pages that do not load are logged, and loadPrepared's
// empty result is returned.
std::optional<rpt::PreparedReport> SignedPages(TDMSQL &sql, const QString &StudyID, int Version)
{
    const QByteArray bytes =
        sql.FDConn
            .scalar(Version > 0 ? QStringLiteral("select pages from report_sign where study_id=? and version=?")
                                : QStringLiteral("select pages from report_sign where study_id=? order by version desc limit 1"),
                    Version > 0 ? QVariantList{StudyID, Version} : QVariantList{StudyID})
            .toByteArray();
    if (bytes.isEmpty())
        return std::nullopt;
    QString error;
    auto pages = rpt::loadPrepared(bytes, &error);
    if (!pages)
        Log->Error(QStringLiteral("Signed report pages not readable, study=%1: %2").arg(StudyID, error));
    return pages;
}

// Uses the same version choice as SignedPages; an empty array means no signed version matched.
QByteArray SignedPdf(TDMSQL &sql, const QString &StudyID, int Version)
{
    return sql.FDConn
        .scalar(Version > 0 ? QStringLiteral("select pdf from report_sign where study_id=? and version=?")
                            : QStringLiteral("select pdf from report_sign where study_id=? order by version desc limit 1"),
                Version > 0 ? QVariantList{StudyID, Version} : QVariantList{StudyID})
        .toByteArray();
}

TReportSign::TReportSign(TDMSQL &sql, TDMCTRL &ctrl, TDMPrint &print) : FSQL(sql), FCtrl(ctrl), FPrint(print) {}

// Administrators pass without the btnSign function right.
bool TReportSign::MaySign() const { return FCtrl.Admin || FSQL.GetFuncAuthorize(FCtrl.UserID, QStringLiteral("btnSign")); }

TReportSign::TResult TReportSign::check(const QString &Password)
{
    Error.clear();
    if (!MaySign())
        return TResult::NoRight;
    // The same slow check as the login, against the logged-in user's own account.
    const QString stored =
        FSQL.FDConn.scalar(QStringLiteral("select password from user_list where id=? and disabled=0"), {FCtrl.UserID})
            .toString();
    // VerifyPassword runs against the stored value of the logged-in, non-disabled account. A
    // disabled account yields no stored value to match.
    const PasswordCheck pc = VerifyPassword(Password, stored);
    if (!pc.ok) {
        Log->Warn(QStringLiteral("Report signing refused: wrong password, user=") + FCtrl.UserID);
        return TResult::BadPassword;
    }
    // After a successful check, a stored value in an older form is replaced by storing the same
    // password again.
    if (pc.rehash)
        FSQL.SetUserPassword(FCtrl.UserID, Password);
    return TResult::Ok;
}

TReportSign::TResult TReportSign::Sign(const QString &StudyID, const QString &Password)
{
    // Right and password are checked before the report state, so a wrong password is reported even
    // for a study that is already signed.
    if (const TResult r = check(Password); r != TResult::Ok)
        return r;
    if (ReportState(FSQL, StudyID) != TReportState::Draft)
        return TResult::NotDraft;
    const QString number = studyNumber(FSQL, StudyID);
    // A study id with no study number fails as NotPrepared, taking whatever PrepareError currently
    // holds.
    if (number.isEmpty() || !FPrint.PrepareStudy(number)) {
        Error = FPrint.PrepareError;
        return TResult::NotPrepared;
    }
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kSignDateFormat));
    // pages is a copy, so stamping it leaves the report held by frxReport unchanged.
    rpt::PreparedReport pages = FPrint.frxReport.prepared();
    const QString stamp =
        QStringList{FCtrl.Lang.Lbl_signedstamp, userName(FSQL, FCtrl.UserID), now.left(16)}.join(QStringLiteral("  "));
    for (rpt::PreparedPage &page : pages.pages)
        StampPage(page, stamp, kSignedColour);
    // Version 1 has no addendum or reason; store writes both as NULL.
    return store(StudyID, 1, pages, QString(), QString(), now);
}

TReportSign::TResult TReportSign::Amend(const QString &StudyID, const QString &Addendum, const QString &Reason,
                                        const QString &Password)
{
    // Blank text or reason fails before the password is checked.
    if (Addendum.trimmed().isEmpty() || Reason.trimmed().isEmpty())
        return TResult::Empty;
    if (const TResult r = check(Password); r != TResult::Ok)
        return r;
    // Any state other than Draft counts as signed and may be amended.
    if (ReportState(FSQL, StudyID) == TReportState::Draft)
        return TResult::NotSigned;
    // The newest version's pages already hold every earlier addendum page, so each amendment
    // builds on all of them.
    std::optional<rpt::PreparedReport> before = SignedPages(FSQL, StudyID);
    if (!before || before->pages.isEmpty()) {
        Error = QStringLiteral("the signed pages cannot be read");
        return TResult::NotPrepared;
    }
    // After versions 1 and 2 exist, this gives 3. The title then numbers it version - 1, i.e.
    // addendum 2.
    const int version =
        FSQL.FDConn.scalar(QStringLiteral("select max(version) from report_sign where study_id=?"), {StudyID}).toInt() + 1;
    const QString now = QDateTime::currentDateTime().toString(QLatin1String(kSignDateFormat));
    const QString signer = userName(FSQL, FCtrl.UserID);
    const TLang &lang = FCtrl.Lang;

    // The correction on a page of its own after the pages signed before, in the paper they use.
    rpt::PreparedPage page;
    // The correction page takes the size of the last signed page.
    page.size = before->pages.last().size;
    // Margins are 20 units on each side. Each block then moves y down by a fixed step: the reason
    // box is 14 high for two lines, and the addendum text fills the rest down to 20 above the
    // bottom edge.
    const double left = 20, width = page.size.width() - 40;
    double y = 20;
    page.items << textItem(QRectF(left, y, width, 10), fill(lang.Lbl_addendumtitle, {QString::number(version - 1)}), 16,
                           true, rpt::HAlign::Center);
    y += 12;
    page.items << textItem(QRectF(left, y, width, 7), fill(lang.Lbl_addendumfor, {studyNumber(FSQL, StudyID)}), 10.5,
                           false, rpt::HAlign::Center);
    y += 12;
    page.items << textItem(QRectF(left, y, width, 7), fill(lang.Lbl_signedby, {signer, now}), 10.5, true);
    y += 10;
    page.items << textItem(QRectF(left, y, 30, 7), lang.Lbl_addendumreason, 10.5, true);
    page.items << textItem(QRectF(left + 30, y, width - 30, 14), Reason.trimmed(), 10.5);
    y += 16;
    page.items << textItem(QRectF(left, y, width, 7), lang.Lbl_addendumtext, 10.5, true);
    y += 9;
    page.items << textItem(QRectF(left, y, width, page.size.height() - y - 20), Addendum.trimmed(), 12);
    // The page stamp repeats the title and the signer, with the time to the minute.
    StampPage(page, fill(lang.Lbl_addendumtitle, {QString::number(version - 1)}) + QStringLiteral("  ") +
                        fill(lang.Lbl_signedby, {signer, now.left(16)}),
              kSignedColour);
    // Only the new row carries the extra page; earlier versions' rows are not touched.
    rpt::PreparedReport pages = *before;
    pages.pages << page;
    return store(StudyID, version, pages, Addendum.trimmed(), Reason.trimmed(), now);
}

TReportSign::TResult TReportSign::store(const QString &StudyID, int Version, const rpt::PreparedReport &Pages,
                                        const QString &Addendum, const QString &Reason, const QString &SignDate)
{
    // The PDF as handed out, made from exactly the pages kept for printing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("signed.pdf"));
    const rpt::ExportResult written = rpt::exportReport(Pages, rpt::ExportFormat::Pdf, path);
    QFile file(path);
    if (!written.ok || !file.open(QIODevice::ReadOnly)) {
        // The export's own error is preferred; otherwise the file error explains why the PDF could
        // not be read.
        Error = written.error.isEmpty() ? file.errorString() : written.error;
        Log->Error(QStringLiteral("Signed report PDF not written: ") + Error);
        return TResult::Failed;
    }
    const QByteArray pdf = file.readAll();
    // The hash is of exactly the bytes stored in the pdf column.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex());

    platform::data::Connection &conn = FSQL.FDConn;
    // A transaction is started and committed here only when none is open. Inside a caller's
    // transaction, commit and rollback are left to that caller.
    const bool own = !conn.inTransaction() && conn.beginTransaction();
    // Findings, diagnosis and result are copied from study_infor as they are at this moment.
    // Exactly one inserted row means the study exists. The audit row is written in the same
    // transaction, so its failure fails the whole store.
    const bool ok =
        conn.execute(QStringLiteral("insert into report_sign (id,study_id,version,study_desc,study_diag,negative,addendum,"
                                    "reason,signer_id,sign_date,wsid,pdf,pdf_sha256,pages) select ?,id,?,study_desc,"
                                    "study_diag,negative,?,?,?,?,?,?,?,? from study_infor where id=?"),
                     {TDMCTRL::GenGUID(), Version, Addendum.isEmpty() ? QVariant() : QVariant(Addendum),
                      Reason.isEmpty() ? QVariant() : QVariant(Reason), FCtrl.UserID, SignDate, FCtrl.WSID, pdf, sha,
                      rpt::savePrepared(Pages), StudyID}) &&
        conn.changes() == 1 &&
        ReportSignAudit(FSQL, Version == 1 ? QStringLiteral("sign") : QStringLiteral("addendum"), StudyID,
                        QStringLiteral("version=%1 sha256=%2").arg(Version).arg(sha));
    if (!ok || (own && !conn.commit())) {
        // The connection's error is used when it has one; otherwise a fixed text explains the
        // failure.
        Error = conn.lastError().isEmpty() ? QStringLiteral("the signed report was not stored") : conn.lastError();
        if (own)
            conn.rollback();
        Log->Error(QStringLiteral("Signed report not stored: ") + Error);
        return TResult::Failed;
    }
    Log->InfoFmt(QStringLiteral("Report signed: study=%s version=%s sha256=%s"), {StudyID, QString::number(Version), sha});
    return TResult::Ok;
}

// The left join keeps versions whose signer is no longer in user_list, with an empty name. A
// failed open returns an empty list.
QList<TReportSign::TVersion> TReportSign::Versions(const QString &StudyID)
{
    QList<TVersion> list;
    Dataset q(&FSQL.FDConn);
    q.setSql(QStringLiteral("select rs.id,rs.version,u.display_name,rs.sign_date,rs.addendum,rs.reason,rs.pdf_sha256 "
                            "from report_sign rs left join user_list u on u.id=rs.signer_id "
                            "where rs.study_id=:study_id order by rs.version"));
    q.setParam(QStringLiteral("study_id"), StudyID);
    if (!q.open())
        return list;
    for (bool more = q.first(); more; more = q.next())
        list << TVersion{q.asString(QStringLiteral("id")),          q.asInt(QStringLiteral("version")),
                         q.asString(QStringLiteral("display_name")), q.asString(QStringLiteral("sign_date")),
                         q.asString(QStringLiteral("addendum")),     q.asString(QStringLiteral("reason")),
                         q.asString(QStringLiteral("pdf_sha256"))};
    return list;
}
