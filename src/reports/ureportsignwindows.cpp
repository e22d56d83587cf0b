/*
 * Builds the sign-off dialogs and plugs them into the study report window's plugin table.
 * RegisterSignoffWindows fills three entries. Sign asks for a password with TfrmReportSign. Amend
 * collects the text, reason and password with TfrmReportAddendum. Each of these passes the input
 * to a TReportSign built on the window's SQL module, its control module and the global print
 * module, and turns the result into a message through tell. The versions entry lists
 * TReportSign::Versions in TfrmSignVersions, whose View button loads a version's stored pages into
 * a preview that keeps them unchanged. Sign and amend return true to their caller only when
 * TReportSign answered Ok.
 */
#include "reports/ureportsignwindows.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dialogservice.h"
#include "reports/udmprint.h"
#include "reports/ureportsign.h"
#include "reports/ureportwindows.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace rpt = platform::report;

namespace {

// Creates a button owned by parent with a fixed object name, so findChild can locate it by that
// name.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The sign and addendum dialogs both use this, so each has a masked password field under the same
// object name.
QLineEdit *passwordBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edtSignPassword"));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// OK and Cancel at the bottom right.
void addButtons(QDialog *dialog, QVBoxLayout *root, const QString &okText, const QString &cancelText)
{
    auto *ok = makeButton(dialog, "btnOk", okText);
    auto *cancel = makeButton(dialog, "btnCancel", cancelText);
    // As the default button, OK is triggered by Enter in the dialog's line edits, such as the
    // password field.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    root->addLayout(row);
}

// Reads the study number from the window's current study record; it is used only in the dialogs'
// captions.
QString studyNum(const TfrmStudyReport &window)
{
    return window.Sql().FDQryStudy.asString(QStringLiteral("study_num"));
}

// What a refused signature says; nothing for Ok.
void tell(TfrmStudyReport &window, TReportSign::TResult result, const QString &error, const QString &caption)
{
    // Each refusal maps to exactly one message box. caption replaces %s in the access-denied text
    // so that it names the refused action. NotPrepared and Failed share the error box, with
    // sign.Error in place of %s. Ok returns without a message, so the caller alone handles
    // success.
    const TLang &lang = window.Ctrl().Lang;
    platform::DialogService &dialogs = window.Ctrl().Dialogs();
    using R = TReportSign::TResult;
    switch (result) {
    case R::Ok: return;
    case R::NoRight:
        dialogs.information(&window, lang.Win_msgbox_cap_info,
                            QString(lang.Msg_author_access_deny).replace(QStringLiteral("%s"), caption));
        return;
    case R::BadPassword: dialogs.warning(&window, lang.Win_msgbox_cap_warning, lang.Msg_sign_bad_password); return;
    case R::NotDraft: dialogs.information(&window, lang.Win_msgbox_cap_info, lang.Msg_sign_already); return;
    case R::NotSigned: dialogs.information(&window, lang.Win_msgbox_cap_info, lang.Msg_sign_not_yet); return;
    case R::Empty: dialogs.information(&window, lang.Win_msgbox_cap_info, lang.Msg_addendum_empty); return;
    case R::NotPrepared:
    case R::Failed:
        dialogs.error(&window, lang.Win_msgbox_cap_error, QString(lang.Msg_sign_failed).replace(QStringLiteral("%s"), error));
        return;
    }
}

} // namespace

// Lays out a prompt naming the study, the signer's display name from ctrl.UDisName as a read-only
// label, and the password field. The caller reads the password through Password() once exec
// returns Accepted.
TfrmReportSign::TfrmReportSign(TDMCTRL &ctrl, const QString &StudyNum, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReportSign"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_sign_cap);
    auto *root = new QVBoxLayout(this);
    // QString::replace puts the study number into every %s of the prompt text, not only the first.
    auto *prompt = new QLabel(QString(lang.Lbl_signprompt).replace(QStringLiteral("%s"), StudyNum), this);
    prompt->setObjectName(QStringLiteral("lblSignPrompt"));
    prompt->setWordWrap(true);
    root->addWidget(prompt);
    auto *form = new QFormLayout;
    auto *signer = new QLabel(ctrl.UDisName, this);
    signer->setObjectName(QStringLiteral("lblSigner"));
    form->addRow(lang.Lbl_signer, signer);
    m_password = passwordBox(this);
    form->addRow(lang.Lbl_signpassword, m_password);
    root->addLayout(form);
    addButtons(this, root, lang.Btn_sign, lang.Btn_cancel2);
    setMinimumWidth(420);
    // Focus is set last so the user can type the password at once and press Enter to sign.
    m_password->setFocus();
}

// Returned untrimmed, unlike the addendum's texts, so leading or trailing spaces stay part of the
// password.
QString TfrmReportSign::Password() const { return m_password->text(); }

// m_ctrl is kept because accept() needs the dialog service and language texts after construction.
TfrmReportAddendum::TfrmReportAddendum(TDMCTRL &ctrl, const QString &StudyNum, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("frmReportAddendum"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_addendum_cap);
    auto *root = new QVBoxLayout(this);
    auto *title = new QLabel(QString(lang.Lbl_addendumfor).replace(QStringLiteral("%s"), StudyNum), this);
    title->setObjectName(QStringLiteral("lblAddendumFor"));
    root->addWidget(title);
    root->addWidget(new QLabel(lang.Lbl_addendumtext, this));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("mmoAddendum"));
    // Stretch factor 1 gives the text box all spare height when the dialog grows.
    root->addWidget(m_text, 1);
    auto *form = new QFormLayout;
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("edtReason"));
    form->addRow(lang.Lbl_addendumreason, m_reason);
    auto *signer = new QLabel(ctrl.UDisName, this);
    signer->setObjectName(QStringLiteral("lblSigner"));
    form->addRow(lang.Lbl_signer, signer);
    m_password = passwordBox(this);
    form->addRow(lang.Lbl_signpassword, m_password);
    root->addLayout(form);
    addButtons(this, root, lang.Btn_sign, lang.Btn_cancel2);
    resize(520, 420);
    m_text->setFocus();
}

// Trimmed, so a text of only spaces or newlines counts as empty in accept().
QString TfrmReportAddendum::Addendum() const { return m_text->toPlainText().trimmed(); }
QString TfrmReportAddendum::Reason() const { return m_reason->text().trimmed(); }
QString TfrmReportAddendum::Password() const { return m_password->text(); }

// Replaces the slot that addButtons connects to OK, so the dialog stays open until both texts are
// non-empty. The password is not checked here; TReportSign::Amend judges it.
void TfrmReportAddendum::accept()
{
    if (Addendum().isEmpty() || Reason().isEmpty()) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_addendum_empty);
        (Addendum().isEmpty() ? static_cast<QWidget *>(m_text) : m_reason)->setFocus();
        return;
    }
    QDialog::accept();
}

// Fills a read-only six-column grid from sign.Versions once. The sign object is used only here,
// while m_sql and m_studyId are kept for loading pages in btnViewClick.
TfrmSignVersions::TfrmSignVersions(TDMCTRL &ctrl, TDMSQL &sql, TReportSign &sign, const QString &StudyID,
                                   QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_studyId(StudyID)
{
    setObjectName(QStringLiteral("frmSignVersions"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_signversions_cap);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("grdSignVersions"));
    m_grid->setColumnCount(6);
    // The reason column's header reuses the addendum label with its trailing colon (plain or
    // full-width) and any following spaces removed by the regex, so "Reason: " becomes "Reason".
    m_grid->setHorizontalHeaderLabels({lang.Grd_signversion, lang.Grd_signkind, lang.Grd_signer, lang.Grd_signtime,
                                       QString(lang.Lbl_addendumreason).remove(QRegularExpression(QStringLiteral("[:\uFF1A]\\s*$"))),
                                       lang.Grd_signhash});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    const QList<TReportSign::TVersion> versions = sign.Versions(StudyID);
    m_grid->setRowCount(int(versions.size()));
    for (int r = 0; r < versions.size(); ++r) {
        const TReportSign::TVersion &v = versions[r];
        // Version 1 is labelled as the original signature and every later number as an addendum.
        const QString cells[] = {QString::number(v.version),
                                 v.version == 1 ? lang.Grdlst_signoriginal : lang.Grdlst_signaddendum,
                                 v.signerName,
                                 v.signDate,
                                 v.reason,
                                 v.sha256};
        for (int c = 0; c < 6; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Every cell carries the version number, so btnViewClick reads it from column 0 of the
            // current row whatever text is shown.
            item->setData(Qt::UserRole, v.version);
            m_grid->setItem(r, c, item);
        }
    }
    m_grid->resizeColumnsToContents();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The last row returned is preselected, so View works without a click. With no versions
    // nothing is selected and View does nothing.
    if (!versions.isEmpty())
        m_grid->selectRow(int(versions.size()) - 1);
    // Double-clicking a cell makes its row current first, so btnViewClick views that row's
    // version.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TfrmSignVersions::btnViewClick);

    auto *view = makeButton(this, "btnViewVersion", lang.Btn_viewversion);
    auto *close = makeButton(this, "btnClose", lang.Btn_close);
    connect(view, &QPushButton::clicked, this, &TfrmSignVersions::btnViewClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(view);
    row->addWidget(close);
    auto *root = new QVBoxLayout(this);
    root->addWidget(m_grid, 1);
    root->addLayout(row);
    resize(900, 320);
}

void TfrmSignVersions::btnViewClick()
{
    const int row = m_grid->currentRow();
    // No current row, or an empty first cell: nothing to show.
    if (row < 0 || !m_grid->item(row, 0))
        return;
    const int version = m_grid->item(row, 0)->data(Qt::UserRole).toInt();
    // When SignedPages gives no value, the click ends without a message.
    const std::optional<rpt::PreparedReport> pages = SignedPages(m_sql, m_studyId, version);
    if (!pages)
        return;
    // The version's pages as signed; laid out again (page setup) they stay the same.
    rpt::Report report;
    // prepare() is given a one-page template, but the layouter below ignores it and copies the
    // stored prepared pages straight into the output. The preview therefore shows the version's
    // stored pages rather than rebuilding them from current data.
    rpt::ReportTemplate one;
    one.pages << rpt::ReportPage();
    report.setTemplate(one);
    report.setFileName(pages->name);
    // kept is a copy captured by value, so the layouter does not depend on the local pages.
    report.setLayouter([kept = *pages](const rpt::ReportTemplate &, rpt::PreparedReport &out, rpt::Report::PageFiller *,
                                       QString *) {
        out = kept;
        return true;
    });
    report.prepare();
    rpt::PreviewWindow preview(report, m_ctrl.Dialogs(), this, ReportPreviewTexts(m_ctrl.Lang));
    preview.setPagesFixed(true);
    // For version 2 the title becomes the list's title followed by " - 2".
    preview.setWindowTitle(windowTitle() + QStringLiteral(" - ") + m_grid->item(row, 0)->text());
    // The runner from setPreviewRunner (the study window's RunChildWindow in the versions plugin)
    // is used when set; otherwise the preview runs as a plain modal exec.
    if (m_runPreview)
        m_runPreview(preview);
    else
        preview.exec();
}

void RegisterSignoffWindows(TStudyReportPlugins &plugins)
{
    // Returns false on cancel, and false also on any refusal after tell has shown it.
    plugins.signReport = [](TfrmStudyReport &window) {
        TDMCTRL &ctrl = window.Ctrl();
        TfrmReportSign ask(ctrl, studyNum(window), &window);
        if (window.RunChildWindow(ask) != QDialog::Accepted)
            return false;
        // Locates the study's stored format (pt_ft_id) in the print module before TReportSign,
        // which is built on that module, signs.
        DMPrint->LocateStudyFormat(window.Sql().FDQryStudy.asString(QStringLiteral("pt_ft_id")));
        TReportSign sign(window.Sql(), ctrl, *DMPrint);
        const TReportSign::TResult r = sign.Sign(window.StudyID(), ask.Password());
        tell(window, r, sign.Error, ctrl.Lang.Btn_sign);
        return r == TReportSign::TResult::Ok;
    };
    plugins.amendReport = [](TfrmStudyReport &window) {
        TDMCTRL &ctrl = window.Ctrl();
        TfrmReportAddendum ask(ctrl, studyNum(window), &window);
        if (window.RunChildWindow(ask) != QDialog::Accepted)
            return false;
        TReportSign sign(window.Sql(), ctrl, *DMPrint);
        // The dialog's accept has already ensured that the addendum and reason are non-empty.
        const TReportSign::TResult r = sign.Amend(window.StudyID(), ask.Addendum(), ask.Reason(), ask.Password());
        tell(window, r, sign.Error, ctrl.Lang.Btn_addendum);
        return r == TReportSign::TResult::Ok;
    };
    plugins.signedVersions = [](TfrmStudyReport &window) {
        TReportSign sign(window.Sql(), window.Ctrl(), *DMPrint);
        TfrmSignVersions list(window.Ctrl(), window.Sql(), sign, window.StudyID(), &window);
        // Version previews run through the study window's RunChildWindow, like the list itself.
        // Capturing window by reference holds because list lives only during this call.
        list.setPreviewRunner([&window](QDialog &preview) { return window.RunChildWindow(preview); });
        window.RunChildWindow(list);
    };
}
