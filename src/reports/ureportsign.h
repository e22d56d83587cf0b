#pragma once
// Signing a study's report and correcting a signed one by addendum. Signing keeps the report as
// it was handed out: findings, diagnosis and result, the pages as printed and the PDF made from
// them with its SHA-256, the signer and the time. An addendum is a further version: the pages of
// the version before it followed by a page with the correction, its reason, its signer and time.
// Earlier versions stay as they were. The operations show nothing; the windows tell the results.

#include "platform/report/prepared.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class TDMCTRL;
class TDMPrint;
class TDMSQL;

class TReportSign
{
public:
    TReportSign(TDMSQL &sql, TDMCTRL &ctrl, TDMPrint &print);

    enum class TResult { Ok, NoRight, BadPassword, NotDraft, NotSigned, Empty, NotPrepared, Failed };

    struct TVersion {
        QString id;
        int version = 0; // 1: the signature; 2 and on: addenda
        QString signerName, signDate, addendum, reason, sha256;
    };

    // The logged-in user holds the right to sign (administrators do).
    bool MaySign() const;
    // Signs the draft report of the study with the signer's password (the login's).
    TResult Sign(const QString &StudyID, const QString &Password);
    // Signs a correction of a signed report as its next version.
    TResult Amend(const QString &StudyID, const QString &Addendum, const QString &Reason, const QString &Password);
    // Why the last Sign or Amend failed, for NotPrepared and Failed.
    QString Error;

    // The signed versions of a study, oldest first.
    QList<TVersion> Versions(const QString &StudyID);

private:
    TDMSQL &FSQL;
    TDMCTRL &FCtrl;
    TDMPrint &FPrint;

    TResult check(const QString &Password);
    TResult store(const QString &StudyID, int Version, const platform::report::PreparedReport &Pages,
                  const QString &Addendum, const QString &Reason, const QString &SignDate);
};

// The pages and the PDF of a signed version (0: the newest); nothing for a draft.
std::optional<platform::report::PreparedReport> SignedPages(TDMSQL &sql, const QString &StudyID, int Version = 0);
QByteArray SignedPdf(TDMSQL &sql, const QString &StudyID, int Version = 0);

// Puts text at the top right of a page in colour; a watermark goes large and faint across the
// middle, behind what the page shows.
void StampPage(platform::report::PreparedPage &page, const QString &text, const QColor &colour,
               const QString &watermark = QString());

// Called inside the transaction that stores a signed version; false undoes the signing.
bool ReportSignAudit(TDMSQL &sql, const QString &Action, const QString &StudyID, const QString &Detail);
