// Report sign-off on a real encrypted database: signing with the login's password, the right to
// sign, the signed report kept as it was handed out (its PDF and hash, read back by poppler), the
// sheet refusing changes to it, addenda printed under the original, drafts marked on every page,
// and a scripted run through the study window.

#include "app/udmctrl.h"
#include "app/ulang.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/report/previewwindow.h"
#include "reports/udmprint.h"
#include "reports/ureportsign.h"
#include "reports/ureportsignwindows.h"
#include "reports/ureportwindows.h"
#include "studies/ureportstate.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QAction>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

namespace rpt = platform::report;
using R = TReportSign::TResult;

namespace {

// Set as the password of the administrator by SignDb, and of U2 in signingNeedsItsRight.
const QString kPassword = QStringLiteral("s1gn-Me");

// Empty when the program is not on the search path. initTestCase skips every test when pdftotext
// is missing.
QString tool(const char *name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

// The text of a PDF's pages (all, or first..last), as poppler reads it.
QString pdfText(const QByteArray &pdf, int first = 0, int last = 0)
{
    // pdftotext reads a file, so the bytes are written to a temporary one first, and an empty
    // string comes back if writing fails. Pages are numbered from 1, and the -f/-l range is passed
    // only when first > 0; for example, pdfText(pdf, 2, 2) reads page 2 alone. Output goes to
    // stdout in UTF-8 so that Chinese text survives.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    f.close();
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(tool("pdftotext"), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString sha256(const QByteArray &bytes)
{
    // Lowercase hex, the form compared with pdf_sha256 and with the audit detail.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Study S1 (number N1) with its physician, findings and diagnosis, stored, laid out by this
// workstation's text report; the administrator logged in with a password.
struct SignDb : ListsDb {
    std::unique_ptr<TDMPrint> print;
    QString study;
    // An empty language keeps the default. Otherwise both the interface and the caption language
    // are switched, and a failed switch sets ok to false.
    SignDb(const QString &language = QString())
    {
        if (!ok)
            return;
        if (!language.isEmpty()) {
            ok = db.ctrl->SwitchLanguage(language);
            db.sql->SetCaptionLanguage(LangFileLocale(db.ctrl->Language));
        }
        db.ctrl->Logon = db.ctrl->Admin = true;
        db.ctrl->WSID = QStringLiteral("WS-A");
        // This display name is the one the signed PDF and the signed stamp must show.
        db.ctrl->UDisName = QStringLiteral("系统管理员");
        print = std::make_unique<TDMPrint>(sql(), *db.ctrl);
        DMPrint = print.get();
        // The first viewer ignores its report and parent, so the report is shown in no window.
        print->SetViewers({[](rpt::Report &, QWidget *) {}, {}, {}});
        ClinicData c{sql()};
        study = c.study(QStringLiteral("2024-12-13 09:30:00"));
        // The steps run in order and stop at the first failure: set the password, store findings,
        // diagnosis and negative '02' on the study, then generate at least one format for WS-A. ok
        // is false if any step fails.
        ok = ok && sql().SetUserPassword(seed::AdminId, kPassword) &&
             exec(QStringLiteral("update study_infor set phys_id=?,create_u_id=?,create_date='2024-12-13 09:30:00',"
                                 "study_desc=?,study_diag=?,negative='02' where id=?"),
                  {seed::AdminId, seed::AdminId, QStringLiteral("胃窦黏膜光滑"), QStringLiteral("慢性浅表性胃炎"), study}) &&
             sql().GenRptPrintFmtList(QStringLiteral("WS-A")) > 0;
    }
    ~SignDb()
    {
        if (DMPrint == print.get())
            DMPrint = nullptr;
    }
    // A new signer for each call, built on the fixture's connection, control and printer.
    TReportSign signer() { return TReportSign(sql(), *db.ctrl, *print); }
    QByteArray pdf(int version)
    {
        // An empty byte array when no row has that version.
        return scalar(QStringLiteral("select pdf from report_sign where study_id=? and version=?"), {study, version})
            .toByteArray();
    }
    int versions() { return scalar(QStringLiteral("select count(*) from report_sign where study_id=?"), {study}).toInt(); }
};

} // namespace

class TestSignoff : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void initTestCase()
    {
        if (tool("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
    }

    // Signing takes the login's password; what is stored is the report as printed, its hash that
    // of the stored PDF, and printing it later gives that PDF whatever changes meanwhile.
    void signsWithThePasswordAndKeepsTheReportAsSigned()
    {
        SignDb t;
        QVERIFY(t.ok);
        TReportSign sign = t.signer();
        // A wrong password and an empty one are both refused, and neither stores a version or
        // leaves the draft state.
        QCOMPARE(sign.Sign(t.study, QStringLiteral("wrong")), R::BadPassword);
        QCOMPARE(sign.Sign(t.study, QString()), R::BadPassword);
        QCOMPARE(t.versions(), 0);
        QCOMPARE(ReportState(t.sql(), t.study), TReportState::Draft);

        QCOMPARE(sign.Sign(t.study, kPassword), R::Ok);
        QCOMPARE(ReportState(t.sql(), t.study), TReportState::Signed);
        // One concatenated string checks the signer, version 1 and the findings, diagnosis and
        // negative value copied into the signature row.
        QCOMPARE(t.scalar(QStringLiteral("select signer_id||'|'||version||'|'||study_desc||'|'||study_diag||'|'||negative "
                                         "from report_sign where study_id=?"),
                          {t.study})
                     .toString(),
                 seed::AdminId + QStringLiteral("|1|胃窦黏膜光滑|慢性浅表性胃炎|02"));
        const QByteArray pdf = t.pdf(1);
        QVERIFY(pdf.startsWith("%PDF"));
        // The stored hash must be that of the stored bytes, not of a second rendering.
        QCOMPARE(t.scalar(QStringLiteral("select pdf_sha256 from report_sign where study_id=?"), {t.study}).toString(),
                 sha256(pdf));
        const QString text = pdfText(pdf);
        for (const QString &expected : {QStringLiteral("已签发"), QStringLiteral("系统管理员"), QStringLiteral("胃窦黏膜光滑"),
                                        QStringLiteral("慢性浅表性胃炎")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in: ") + text));
        QVERIFY(!text.contains(QStringLiteral("草稿")));
        // A signed report cannot be signed again, and the version count stays at 1.
        QCOMPARE(sign.Sign(t.study, kPassword), R::NotDraft);
        QCOMPARE(t.versions(), 1);
        // One audit row for the signature, none for the refused attempts.
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from audit_log where action='sign' and study_id=? "
                                         "and detail like 'version=1 sha256=' || ? || '%'"),
                          {t.study, sha256(pdf)})
                     .toInt(),
                 1);

        // The physician's name and the layout change; the signed report does not.
        QVERIFY(t.exec(QStringLiteral("update user_list set display_name='Someone Else'")));
        // Clears the layout of the non-template rows, the report's own formats, so a new rendering
        // could not reproduce the signed one.
        QVERIFY(t.exec(QStringLiteral("update print_fmt set format=null where template=0")));
        QTemporaryDir dir;
        // The callback supplies the file path. An empty result means failure, and PrepareError
        // says why.
        const QString out = t.print->StudySaveAsPdf(QStringLiteral("N1"), [&](const QString &) {
            return dir.filePath(QStringLiteral("n1.pdf"));
        });
        QVERIFY2(!out.isEmpty(), qPrintable(t.print->PrepareError));
        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved file has the signed PDF's hash, even though the name and the layout have
        // changed since.
        QCOMPARE(sha256(saved.readAll()), sha256(pdf));
        QVERIFY(t.print->StudyPrint(QStringLiteral("N1")));
        QVERIFY(t.print->ShowsSigned);
        const rpt::PreparedReport &printed = t.print->frxReport.prepared();
        // Printing shows the signed pages: the same page count as the stored version, and the old
        // name on the first page.
        QCOMPARE(printed.pages.size(), SignedPages(t.sql(), t.study)->pages.size());
        QVERIFY(std::any_of(printed.pages.first().items.cbegin(), printed.pages.first().items.cend(),
                            [](const rpt::PreparedItem &it) { return it.text.contains(QStringLiteral("系统管理员")); }));
    }

    // The right "报告签发" is in the permission list; a user without it cannot sign, with it can.
    void signingNeedsItsRight()
    {
        SignDb t;
        QVERIFY(t.ok);
        t.sql().InitAuthorized(QStringLiteral("U2"));
        // The right is looked up by its caption in U2's permission list, and its c_id is used for
        // the auth rows.
        QVERIFY(t.sql().FDQryuabrow.locate(QStringLiteral("c_name"), QStringLiteral("报告签发")));
        const QString func = t.sql().FDQryuabrow.asString(QStringLiteral("c_id"));
        QVERIFY(t.exec(QStringLiteral("insert into user_list (id,code,logon_name,display_name,system,disabled) "
                                      "values ('U2','002','doc','王医生',0,0)")));
        QVERIFY(t.sql().SetUserPassword(QStringLiteral("U2"), kPassword));
        // With Admin cleared and UserID set to U2, signing goes by U2's rights. No row is refused,
        // allow=0 is refused, and only allow=1 is accepted.
        t.db.ctrl->Admin = false;
        t.db.ctrl->UserID = QStringLiteral("U2");
        TReportSign sign = t.signer();
        QCOMPARE(sign.Sign(t.study, kPassword), R::NoRight);
        QVERIFY(t.exec(QStringLiteral("insert into user_auth (id,uid,func_id,allow) values ('A1','U2',?,0)"), {func}));
        QCOMPARE(sign.Sign(t.study, kPassword), R::NoRight);
        QCOMPARE(t.versions(), 0);
        QVERIFY(t.exec(QStringLiteral("update user_auth set allow=1 where id='A1'")));
        QCOMPARE(sign.Sign(t.study, kPassword), R::Ok);
        QCOMPARE(t.scalar(QStringLiteral("select signer_id from report_sign")).toString(), QStringLiteral("U2"));
        // The PDF carries U2's display name, not the administrator's.
        QVERIFY(pdfText(t.pdf(1)).contains(QStringLiteral("王医生")));
    }

    // A draft prints "草稿" on every page, a long one on each of its pages.
    void aDraftIsMarkedOnEveryPage()
    {
        SignDb t;
        QVERIFY(t.ok);
        QStringList lines;
        // 160 lines of findings, enough to make the report run to at least two pages.
        for (int i = 0; i < 160; ++i)
            lines << QStringLiteral("第%1行所见").arg(i);
        QVERIFY(t.exec(QStringLiteral("update study_infor set study_desc=?"), {lines.join(QLatin1Char('\n'))}));
        QTemporaryDir dir;
        const QString out =
            t.print->StudySaveAsPdf(QStringLiteral("N1"), [&](const QString &) { return dir.filePath(QStringLiteral("d.pdf")); });
        QVERIFY(!out.isEmpty());
        const int pages = int(t.print->frxReport.prepared().pages.size());
        QVERIFY(pages >= 2);
        // Optional picture of the draft's first page, saved only when a screenshot folder is set.
        if (const QString shots = qEnvironmentVariable("LUMORA_SHOTS"); !shots.isEmpty())
            rpt::pageImage(t.print->frxReport.prepared().pages.first(), 60).save(shots + QStringLiteral("/draft_print.png"));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        // Each page is read on its own, so a page without the mark fails with its number.
        for (int p = 1; p <= pages; ++p)
            QVERIFY2(pdfText(pdf, p, p).contains(QStringLiteral("草稿")), qPrintable(QString::number(p)));
        QVERIFY(!t.print->ShowsSigned);
        // The designer's preparation carries no mark.
        QVERIFY(t.print->PrepareStudy(QStringLiteral("N1")));
        for (const rpt::PreparedItem &it : t.print->frxReport.prepared().pages.first().items)
            QVERIFY(it.text != QStringLiteral("草稿"));
    }

    // A correction is an addendum: the pages signed before and a page with the dated, signed
    // correction; the earlier version stays as it was.
    void anAddendumPrintsUnderTheOriginal()
    {
        SignDb t;
        QVERIFY(t.ok);
        TReportSign sign = t.signer();
        // An addendum before any signature is refused.
        QCOMPARE(sign.Amend(t.study, QStringLiteral("x"), QStringLiteral("y"), kPassword), R::NotSigned);
        QCOMPARE(sign.Sign(t.study, kPassword), R::Ok);
        const QByteArray first = t.pdf(1);
        // The page count of version 1 marks where the original ends in the amended PDF.
        const int signedPages = int(SignedPages(t.sql(), t.study)->pages.size());

        const QString correction = QStringLiteral("胃窦见一处0.3cm糜烂，补充诊断：糜烂性胃炎");
        const QString reason = QStringLiteral("复阅图像发现遗漏");
        // A blank correction or an empty reason is refused as Empty, and a wrong password as
        // BadPassword. None of them stores a version.
        QCOMPARE(sign.Amend(t.study, QStringLiteral("  "), reason, kPassword), R::Empty);
        QCOMPARE(sign.Amend(t.study, correction, QString(), kPassword), R::Empty);
        QCOMPARE(sign.Amend(t.study, correction, reason, QStringLiteral("wrong")), R::BadPassword);
        QCOMPARE(t.versions(), 1);
        QCOMPARE(sign.Amend(t.study, correction, reason, kPassword), R::Ok);
        QCOMPARE(ReportState(t.sql(), t.study), TReportState::Amended);

        // Version 1 keeps its exact bytes after the addendum.
        QCOMPARE(t.pdf(1), first);
        const QByteArray amended = t.pdf(2);
        QCOMPARE(t.scalar(QStringLiteral("select pdf_sha256 from report_sign where version=2")).toString(), sha256(amended));
        QCOMPARE(SignedPages(t.sql(), t.study)->pages.size(), signedPages + 1);
        // Pages 1 to signedPages must be the original with its stamp, and the correction must not
        // appear among them.
        const QString original = pdfText(amended, 1, signedPages);
        QVERIFY(original.contains(QStringLiteral("胃窦黏膜光滑")) && original.contains(QStringLiteral("已签发")));
        QVERIFY(!original.contains(correction));
        const QString addendum = pdfText(amended, signedPages + 1, signedPages + 1);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Whitespace is removed on both sides because pdftotext may break or space the text. For
        // example, "补充报告 1" is compared as "补充报告1".
        for (const QString &expected : {QStringLiteral("补充报告 1"), correction, reason, QStringLiteral("系统管理员"), today})
            QVERIFY2(addendum.simplified().remove(QLatin1Char(' ')).contains(QString(expected).remove(QLatin1Char(' '))),
                     qPrintable(expected + QStringLiteral(" not in: ") + addendum));

        // Index 0 is version 1, with the original hash. Index 1 is the addendum, with its reason
        // and text.
        const QList<TReportSign::TVersion> versions = sign.Versions(t.study);
        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions[1].reason, reason);
        QCOMPARE(versions[1].addendum, correction);
        QCOMPARE(versions[0].sha256, sha256(first));
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from audit_log where action='sign' and study_id=? "
                                         "and detail like 'addendum version=2 %'"),
                          {t.study})
                     .toInt(),
                 1);
    }

    // Without its audit row a signature is not stored.
    void aSignatureNeedsItsAuditRow()
    {
        SignDb t;
        QVERIFY(t.ok);
        // Every insert into audit_log now fails. The signature must then be stored not at all:
        // result Failed, no version row, state still Draft.
        QVERIFY(t.exec(QStringLiteral("create trigger no_audit before insert on audit_log begin "
                                      "select raise(abort, 'audit refused'); end")));
        TReportSign sign = t.signer();
        QCOMPARE(sign.Sign(t.study, kPassword), R::Failed);
        QCOMPARE(t.versions(), 0);
        QCOMPARE(ReportState(t.sql(), t.study), TReportState::Draft);
    }

    // The sheet of a signed study: findings, diagnosis and result read-only, a Save of a changed
    // finding refused, the pictures marked for print kept.
    void theSheetRefusesASignedReport()
    {
        SignDb t;
        QVERIFY(t.ok);
        // A picture of series SE1 already marked for print, to check that the mark survives the
        // sign-off.
        QVERIFY(t.exec(QStringLiteral("insert into media_infor (id,series_id,print_selected) values ('M1','SE1',1)")));
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterReportWindows();
        QCOMPARE(t.signer().Sign(t.study, kPassword), R::Ok);
        TfrmStudyReport w(*t.db.ctrl, t.sql(), *t.lists);
        w.show();
        // The sheet opens on the fixture's signed study.
        QCOMPARE(w.StudyID(), t.study);
        QVERIFY(child<QPlainTextEdit>(&w, "sDBMmoStudyDesc")->isReadOnly());
        QVERIFY(child<QPlainTextEdit>(&w, "sDBMmoStudyDiag")->isReadOnly());
        QVERIFY(!child<QWidget>(&w, "DBLCbbEhNegative")->isEnabled());
        QVERIFY(!child<QWidget>(&w, "sBBtnDiag")->isEnabled());
        // Findings, diagnosis and result are locked, while the addendum action stays available.
        QVERIFY(child<QAction>(&w, "actAddendum")->isEnabled());
        // Sign again says the report is signed and signs nothing.
        click(&w, "btnSign");
        QCOMPARE(t.db.dialogs.calls.last().text, t.lang().Msg_sign_already);
        QCOMPARE(t.versions(), 1);
        QVERIFY(child<QLabel>(&w, "sPnlSigned")->isVisible());

        // Typing reaches no read-only memo; a change made to the row all the same is refused.
        auto *desc = child<QPlainTextEdit>(&w, "sDBMmoStudyDesc");
        desc->setFocus();
        // Typed keys must leave the read-only memo unchanged.
        QTest::keyClicks(desc, QStringLiteral("xyz"));
        QCOMPARE(desc->toPlainText(), QStringLiteral("胃窦黏膜光滑"));
        // Changes the row directly, bypassing the memo. Save must then show the read-only message
        // as the first new dialog and leave the stored diagnosis as signed.
        QVERIFY(t.sql().FDQryStudy.setValue(QStringLiteral("study_diag"), QStringLiteral("改过的诊断")));
        const int calls = int(t.db.dialogs.calls.size());
        click(&w, "btnSave");
        QVERIFY(t.db.dialogs.calls.size() > calls);
        QCOMPARE(t.db.dialogs.calls.at(calls).text, t.lang().Msg_sign_readonly);
        QCOMPARE(t.scalar(QStringLiteral("select study_diag from study_infor where id=?"), {t.study}).toString(),
                 QStringLiteral("慢性浅表性胃炎"));
        // Drops the refused edit, so the later posts do not carry it.
        t.sql().FDQryStudy.cancel();
        // Deleting the study is still allowed: it is no part of the report.
        QVERIFY(t.sql().FDQryStudy.setValue(QStringLiteral("deleted"), 1) && t.sql().FDQryStudy.post());
        QVERIFY(t.sql().FDQryStudy.setValue(QStringLiteral("deleted"), 0) && t.sql().FDQryStudy.post());

        t.sql().LoadMedia(QStringLiteral("SE1"));
        QVERIFY(t.sql().FDQryMedia.locate(QStringLiteral("id"), QStringLiteral("M1")));
        // The toggle is refused and print_selected stays 1.
        QVERIFY(!t.sql().TogglePrintSelected());
        QCOMPARE(t.scalar(QStringLiteral("select print_selected from media_infor where id='M1'")).toInt(), 1);
        // Resets the plugins, so this test's registrations do not outlive it.
        StudyReportPlugins() = TStudyReportPlugins();
    }

    // The user signs, mistyping the password first, corrects by addendum, lists the versions and
    // previews the amended report, all through the windows; lists show the state.
    void scriptedRunThroughTheWindows_data()
    {
        QTest::addColumn<QString>("language");
        // The zh row passes an empty language and keeps the default. The en row switches to
        // 1033.lng.
        QTest::newRow("zh") << QString();
        QTest::newRow("en") << QStringLiteral("1033.lng");
    }
    void scriptedRunThroughTheWindows()
    {
        QFETCH(QString, language);
        SignDb t(language);
        QVERIFY(t.ok);
        const TLang &lang = t.db.ctrl->Lang;
        const QString shots = qEnvironmentVariable("LUMORA_SHOTS");
        const QString suffix = language.isEmpty() ? QStringLiteral("_2052") : QStringLiteral("_1033");
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterReportWindows();
        TfrmStudyReport w(*t.db.ctrl, t.sql(), *t.lists);
        w.resize(1600, 1000);
        w.show();

        QString password = QStringLiteral("wrong");
        int previewPages = 0;
        bool previewFixed = false;
        QStringList seen;
        // Runs each dialog the sheet opens and records its object name in seen. The sign dialog
        // types the current password, "wrong" first and kPassword later. The addendum dialog
        // presses OK once empty, then fills every field. The versions dialog appends its row count
        // and views row 0, and a preview records its page count. The dialog's own result is
        // returned.
        w.setWindowRunner([&](QDialog &d) {
            seen << d.objectName();
            if (d.objectName() == QLatin1String("frmReportSign")) {
                type(&d, "edtSignPassword", password);
                if (!shots.isEmpty())
                    d.grab().save(shots + QStringLiteral("/sign") + suffix + QStringLiteral(".png"));
                click(&d, "btnOk");
            } else if (d.objectName() == QLatin1String("frmReportAddendum")) {
                click(&d, "btnOk"); // nothing typed: refused, the window stays
                QTest::keyClicks(child<QPlainTextEdit>(&d, "mmoAddendum"), QStringLiteral("Erosion 0.3 cm in the antrum."));
                type(&d, "edtReason", QStringLiteral("Images reviewed"));
                type(&d, "edtSignPassword", kPassword);
                if (!shots.isEmpty())
                    d.grab().save(shots + QStringLiteral("/addendum") + suffix + QStringLiteral(".png"));
                click(&d, "btnOk");
            } else if (d.objectName() == QLatin1String("frmSignVersions")) {
                auto *grid = child<QTableWidget>(&d, "grdSignVersions");
                seen << QString::number(grid->rowCount());
                if (!shots.isEmpty()) {
                    d.show();
                    d.grab().save(shots + QStringLiteral("/versions") + suffix + QStringLiteral(".png"));
                }
                grid->selectRow(0);
                click(&d, "btnViewVersion");
            } else if (auto *preview = qobject_cast<rpt::PreviewWindow *>(&d)) {
                previewPages = preview->pageCount();
            }
            return d.result();
        });

        // The mistyped password gives the bad-password message and stores nothing.
        click(&w, "btnSign");
        QCOMPARE(t.versions(), 0);
        QCOMPARE(t.db.dialogs.calls.last().text, lang.Msg_sign_bad_password);
        password = kPassword;
        click(&w, "btnSign");
        QCOMPARE(t.versions(), 1);
        QVERIFY(child<QLabel>(&w, "sPnlSigned")->isVisible());
        QCOMPARE(child<QLabel>(&w, "sPnlSigned")->text(), lang.Lbl_signedstamp);
        // The tooltip starts with the signer's name, two spaces and today's ISO date.
        QVERIFY(child<QLabel>(&w, "sPnlSigned")->toolTip().startsWith(QStringLiteral("系统管理员  ") +
                                                                       QDate::currentDate().toString(Qt::ISODate)));
        if (!shots.isEmpty())
            w.grab().save(shots + QStringLiteral("/signed_sheet") + suffix + QStringLiteral(".png"));

        // The first dialog after this point is the empty-addendum refusal. The filled retry then
        // stores version 2 and switches the stamp to amended.
        const int before = int(t.db.dialogs.calls.size());
        child<QAction>(&w, "actAddendum")->trigger();
        QCOMPARE(t.db.dialogs.calls.at(before).text, lang.Msg_addendum_empty);
        QCOMPARE(t.versions(), 2);
        QCOMPARE(child<QLabel>(&w, "sPnlSigned")->text(), lang.Lbl_amendedstamp);

        child<QAction>(&w, "actSignVersions")->trigger();
        // The entry right after "frmSignVersions" in seen is the grid's row count, 2.
        QCOMPARE(seen.mid(seen.indexOf(QStringLiteral("frmSignVersions")) + 1, 1), QStringList{QStringLiteral("2")});
        // Viewing row 0 previews version 1, with that version's page count.
        QCOMPARE(previewPages, int(SignedPages(t.sql(), t.study, 1)->pages.size()));

        // Preview prints the amended report as signed: its pages fixed, the addendum last.
        onNextModal([&](QWidget *modal) {
            auto *preview = qobject_cast<rpt::PreviewWindow *>(modal);
            if (!preview)
                return;
            previewPages = preview->pageCount();
            previewFixed = preview->pagesFixed();
            if (!shots.isEmpty()) {
                preview->resize(1366, 900);
                preview->fitWholePage();
                preview->grab().save(shots + QStringLiteral("/signed_print") + suffix + QStringLiteral(".png"));
                // Jumps to the last page, where the addendum is printed.
                preview->setCurrentPage(previewPages);
                preview->fitWholePage();
                preview->grab().save(shots + QStringLiteral("/addendum_print") + suffix + QStringLiteral(".png"));
            }
            preview->reject();
        });
        click(&w, "btnPreview");
        QCOMPARE(previewPages, int(SignedPages(t.sql(), t.study)->pages.size()));
        QVERIFY(previewFixed);

        // The main window's recent reports and the saved query of unsigned reports.
        t.sql().LoadWorkBenchReport();
        QVERIFY(t.sql().FDQryWorkReport.locate(QStringLiteral("study_num"), QStringLiteral("N1")));
        // The workbench list must carry N1's new report state after signing and the addendum.
        QCOMPARE(t.sql().FDQryWorkReport.asInt(QStringLiteral("report_state")), 2);
        StudyReportPlugins() = TStudyReportPlugins();
    }

    // Reports still unsigned a day after their study are listed, signed ones not.
    void unsignedReportsOlderThanADay()
    {
        SignDb t;
        QVERIFY(t.ok);
        ClinicData c{t.sql()};
        c.n = 1;
        // One study from an hour ago and one dated 2024-12-14.
        c.study(QDateTime::currentDateTime().addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        c.study(QStringLiteral("2024-12-14 08:00:00"));
        // Its placeholder replaced by the stored default, as the query window does.
        QString sql = t.scalar(QStringLiteral("select sql_txt from query_list where name='超24小时未签发报告'")).toString();
        const QString hours = t.scalar(QStringLiteral("select defualt_value from query_param where param_name='{hours}'")).toString();
        QCOMPARE(hours, QStringLiteral("24"));
        sql.replace(QStringLiteral("{hours}"), hours);
        // Runs the query afresh on each call and collects the 检查号 column. The list is empty if the
        // query does not open.
        const auto listed = [&] {
            platform::data::Dataset q(&t.sql().FDConn);
            q.setSql(sql);
            QStringList numbers;
            if (q.open())
                for (bool more = q.first(); more; more = q.next())
                    numbers << q.asString(QStringLiteral("检查号"));
            return numbers;
        };
        // The hour-old study is within the 24 hours and absent. The two older ones, N1 and N3, are
        // listed.
        QCOMPARE(listed(), (QStringList{QStringLiteral("N1"), QStringLiteral("N3")}));
        QCOMPARE(t.signer().Sign(t.study, kPassword), R::Ok);
        // Once N1 is signed, only N3 remains.
        QCOMPARE(listed(), QStringList{QStringLiteral("N3")});
    }
};

QTEST_MAIN(TestSignoff)
#include "tst_signoff.moc"
