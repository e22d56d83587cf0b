/*
 * Connects the program's language texts, settings and study records to the report engine's
 * preview, print and designer windows. RegisterReportWindows registers the format designer with
 * the launcher, gives the print module three viewer callbacks (previewReport, printReport and
 * designReport), and fills the study report window's preview, print and PDF entries before adding
 * the sign-off ones. The preview and the PDF save share one remembered folder, stored in the ini
 * file under Report/PdfFolder; it is read before a dialog opens and written after a dialog closes
 * or a file is saved. Output from the preview goes ahead only after the study's audit entry has
 * been written.
 */
#include "reports/ureportwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/report/designer/designerwindow.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dialogservice.h"
#include "reports/udmprint.h"
#include "reports/ureport_design.h"
#include "reports/ureportsignwindows.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace rpt = platform::report;

namespace {
// A caption from the language file, where it has one; the engine's own English otherwise.
void use(QString &field, const QString &text)
{
    if (!text.isEmpty())
        field = text;
}
} // namespace

rpt::PreviewTexts ReportPreviewTexts(const TLang &lang)
{
    // t begins with the engine's captions, so any field not assigned here, or assigned an empty
    // text, keeps its default.
    rpt::PreviewTexts t;
    use(t.print, lang.Btn_print);
    use(t.exportTo, lang.Btn_export);
    use(t.quickExport, lang.Btn_quickexport);
    use(t.open, lang.Btn_open);
    use(t.save, lang.Btn_save);
    use(t.pageSetup, lang.Btn_pagesetup);
    use(t.zoomIn, lang.Btn_zoomin);
    use(t.zoomOut, lang.Btn_zoomout);
    use(t.pageWidth, lang.Cbo_pagewidth);
    use(t.wholePage, lang.Cbo_wholepage);
    use(t.first, lang.Btn_firstpage);
    use(t.prior, lang.Btn_priorpage);
    use(t.next, lang.Btn_nextpage);
    use(t.last, lang.Btn_lastpage);
    use(t.outline, lang.Btn_outline);
    use(t.edit, lang.Btn_edit);
    use(t.find, lang.Lbl_findtext);
    use(t.findNext, lang.Btn_findnext);
    use(t.notFound, lang.Msg_txt_not_found);
    use(t.ofPages, lang.Lbl_ofpages);
    use(t.outlinePage, lang.Lbl_outlinepage);
    use(t.editCaption, lang.Win_edittext_cap);
    use(t.preparedFilter, lang.Lbl_preparedfilter);
    use(t.exportFailed, lang.Msg_report_export_failed);
    use(t.exported, lang.Msg_report_exported);
    use(t.openFailed, lang.Msg_report_open_failed);
    use(t.saveFailed, lang.Msg_report_save_failed);
    use(t.printFailed, lang.Msg_report_print_failed);
    use(t.picturesMissing, lang.Msg_pictures_missing);
    use(t.close, lang.Btn_close);
    use(t.errorCaption, lang.Win_msgbox_cap_error);
    use(t.infoCaption, lang.Win_msgbox_cap_info);
    return t;
}

rpt::DesignerTexts ReportDesignerTexts(const TLang &lang)
{
    // Same pattern as for the preview. The designer texts also carry a full set of preview
    // captions in previewTexts, for the designer's own preview.
    rpt::DesignerTexts t;
    use(t.save, lang.Btn_save);
    use(t.preview, lang.Btn_preview);
    use(t.copy, lang.Btn_copy);
    use(t.remove, lang.Btn_del);
    use(t.font, lang.Btn_font);
    use(t.saveAs, lang.Btn_saveas);
    use(t.undo, lang.Btn_undo);
    use(t.redo, lang.Btn_redo);
    use(t.paste, lang.Btn_paste);
    use(t.text, lang.Btn_objtext);
    use(t.richText, lang.Btn_objrichtext);
    use(t.picture, lang.Btn_objpicture);
    use(t.line, lang.Btn_objline);
    use(t.rect, lang.Btn_objrect);
    use(t.alignLeft, lang.Btn_alignleft);
    use(t.alignCenter, lang.Btn_aligncenter);
    use(t.alignRight, lang.Btn_alignright);
    use(t.alignTop, lang.Btn_aligntop);
    use(t.alignMiddle, lang.Btn_alignmiddle);
    use(t.alignBottom, lang.Btn_alignbottom);
    use(t.sameWidth, lang.Btn_samewidth);
    use(t.sameHeight, lang.Btn_sameheight);
    use(t.zoomIn, lang.Btn_zoomin);
    use(t.zoomOut, lang.Btn_zoomout);
    use(t.fields, lang.Lbl_dsnfields);
    use(t.variables, lang.Lbl_dsnvariables);
    use(t.properties, lang.Lbl_dsnproperties);
    use(t.left, lang.Lbl_dsnleft);
    use(t.top, lang.Lbl_dsntop);
    use(t.width, lang.Lbl_dsnwidth);
    use(t.height, lang.Lbl_dsnheight);
    use(t.colour, lang.Lbl_dsncolour);
    use(t.frame, lang.Lbl_dsnframe);
    use(t.alignment, lang.Lbl_dsnalign);
    use(t.wordWrap, lang.Lbl_dsnwrap);
    use(t.expression, lang.Lbl_dsnexpr);
    use(t.bandHeight, lang.Lbl_dsnbandheight);
    use(t.warnings, lang.Lbl_dsnwarnings);
    use(t.page, lang.Lbl_dsnpage);
    use(t.templateFiles, lang.Lbl_dsnfilter);
    use(t.saveChanges, lang.Msg_dsn_savechanges);
    use(t.saveFailed, lang.Msg_dsn_savefailed);
    use(t.previewFailed, lang.Msg_dsn_previewfailed);
    // Lists of choices in the order of the engine's alignments.
    if (lang.Lbl_dsnhaligns.count(QLatin1Char(',')) == 3)
        t.hAligns = lang.Lbl_dsnhaligns.split(QLatin1Char(','));
    // As with the horizontal list, which needs exactly three commas (four names), the vertical
    // list is taken only with exactly two commas, such as "Top,Middle,Bottom". Any other count
    // leaves the engine's list, so names cannot shift onto the wrong alignment.
    if (lang.Lbl_dsnvaligns.count(QLatin1Char(',')) == 2)
        t.vAligns = lang.Lbl_dsnvaligns.split(QLatin1Char(','));
    use(t.errorCaption, lang.Win_msgbox_cap_error);
    use(t.confirmCaption, lang.Win_msgbox_cap_info);
    t.previewTexts = ReportPreviewTexts(lang);
    return t;
}

namespace {

// Ini section and key of the last report folder, shared by the preview and the PDF save.
constexpr const char *kPdfSection = "Report";
constexpr const char *kPdfFolder = "PdfFolder";

// Windows opened without a parent are owned by the currently active window, which is itself null
// when no window is active.
QWidget *ownerOf(QWidget *parent) { return parent ? parent : QApplication::activeWindow(); }

// The folder a report was last saved or exported to, kept in Lumora.ini; empty before the first
// save or when it is gone.
QString lastReportFolder()
{
    const QString folder = DMCTRL->ReadIniString(QLatin1String(kPdfSection), QLatin1String(kPdfFolder), QString());
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void rememberReportFolder(const QString &folder)
{
    // Writes only when the folder is non-empty and differs from the stored one, so closing a
    // preview without saving causes no settings write.
    if (!folder.isEmpty() && folder != DMCTRL->ReadIniString(QLatin1String(kPdfSection), QLatin1String(kPdfFolder), QString()))
        DMCTRL->SaveIniValue(QLatin1String(kPdfSection), QLatin1String(kPdfFolder), folder);
}

void previewReport(rpt::Report &report, QWidget *parent)
{
    // The preview's saves and exports start where the last one went, in this run or an earlier one.
    QString &folder = rpt::PreviewWindow::lastExportFolder();
    // lastExportFolder is the engine's folder, held by reference. It is seeded here from the
    // settings, and whatever it holds after exec is stored by rememberReportFolder.
    if (const QString kept = lastReportFolder(); !kept.isEmpty())
        folder = kept;
    rpt::PreviewWindow window(report, DMCTRL->Dialogs(), ownerOf(parent), ReportPreviewTexts(DMCTRL->Lang));
    // A signed report shows as it was signed.
    window.setPagesFixed(DMPrint && &report == &DMPrint->frxReport && DMPrint->ShowsSigned);
    // A report printed or saved from the preview leaves the program with its record, or not at all.
    const QString study = DMPrint ? DMPrint->ShownStudyNum : QString();
    // Maps the output kind to the audit action: "print" and "pdf" pass through, and any other kind
    // is recorded as "export". The path is logged with native separators. When the audit fails,
    // its error is shown over the preview and false is returned.
    window.setOutputGuard([study, &window](const QString &kind, const QString &path) {
        QString error;
        const bool print = kind == QLatin1String("print");
        if (DMSQL->AuditStudyNum(print ? QStringLiteral("print") : kind == QLatin1String("pdf") ? QStringLiteral("pdf")
                                                                                                 : QStringLiteral("export"),
                                 study, QDir::toNativeSeparators(path), &error))
            return true;
        DMCTRL->Dialogs().error(&window, DMCTRL->Lang.Win_msgbox_cap_error, error);
        return false;
    });
    window.exec();
    // Runs even when nothing was saved; rememberReportFolder skips an unchanged folder.
    rememberReportFolder(folder);
}

void printReport(rpt::Report &report, QWidget *parent)
{
    // Printing without a preview: the pictures that will print as missing are told first.
    if (!report.missingPictures().isEmpty())
        DMCTRL->Dialogs().message(ownerOf(parent), platform::DialogService::Icon::Warning,
                                  DMCTRL->Lang.Win_msgbox_cap_warning,
                                  QString(DMCTRL->Lang.Msg_pictures_missing)
                                      .replace(QStringLiteral("%s"), rpt::listMissing(report.missingPictureReasons())));
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.prepared().name);
    QPrintDialog dialog(&printer, ownerOf(parent));
    // The dialog accepts pages 1 to the page count. The qMax keeps an empty report at a valid
    // range of 1 to 1.
    dialog.setMinMax(1, qMax(1, int(report.prepared().pages.size())));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only a chosen page range passes its from and to pages; any other choice passes 0 for both.
    const bool range = printer.printRange() == QPrinter::PageRange;
    if (!rpt::printReport(report.prepared(), printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0)) {
        // A failed print is both logged with the report's name and shown to the user.
        Log->Error(QStringLiteral("Report not printed: ") + report.prepared().name);
        DMCTRL->Dialogs().message(ownerOf(parent), platform::DialogService::Icon::Error, DMCTRL->Lang.Win_msgbox_cap_error,
                                  DMCTRL->Lang.Msg_report_print_failed);
    }
}

// The designer on the prepared report: the bound datasets' fields and the report variables in
// its tree; Save goes to the print module.
bool designReport(rpt::Report &report, QWidget *parent)
{
    // The designer's field tree lists each dataset name that still resolves to a table, with its
    // fields; names without a dataset are skipped.
    rpt::DesignerFields fields;
    for (const QString &name : report.data().datasetNames())
        if (const rpt::DataTable *t = report.data().dataset(name))
            fields.datasets.append({name, t->fields});
    fields.variables = TDMPrint::VariableNames();
    // Set by any successful save during the session and returned, so the caller learns whether a
    // save happened.
    bool stored = false;
    rpt::DesignerWindow window(
        report, fields,
        [&stored](const QByteArray &bytes, bool saveAs) {
            // The save callback returns an empty text on success. When a plain Save fails it
            // returns the print module's StoreError, while a failed Save As returns empty as well.
            if (DMPrint->frxDesignerSaveReport(bytes, saveAs)) {
                stored = true;
                return QString();
            }
            return saveAs ? QString() : DMPrint->StoreError;
        },
        DMCTRL->Dialogs(), ownerOf(parent), ReportDesignerTexts(DMCTRL->Lang));
    window.exec();
    return stored;
}

} // namespace

QString SaveStudyPdf(QWidget &window, const QString &studyNum)
{
    TDMCTRL &ctrl = *DMCTRL;
    const TLang &lang = ctrl.Lang;
    // The study's own format is located from the current study record before the PDF is built.
    DMPrint->LocateStudyFormat(DMSQL->FDQryStudy.asString(QStringLiteral("pt_ft_id")));
    // Proposed as "<study number>_<patient name>.pdf" in the folder used last.
    const QString path = DMPrint->StudySaveAsPdf(studyNum, [&](const QString &name) {
        const QString folder = lastReportFolder();
        const auto chosen = ctrl.Dialogs().saveFile(&window, lang.Btn_export + QStringLiteral(" PDF"),
                                                    QDir(folder.isEmpty() ? QDir::homePath() : folder)
                                                        .filePath(name),
                                                    QStringLiteral("PDF (*.pdf)"), nullptr);
        return chosen ? *chosen : QString();
    });
    // An empty path ends here; a message appears only when PrepareError is set, so a plain cancel
    // returns silently.
    if (path.isEmpty()) {
        if (!DMPrint->PrepareError.isEmpty())
            ctrl.Dialogs().message(&window, platform::DialogService::Icon::Error, lang.Win_msgbox_cap_error,
                                   DMPrint->PrepareError);
        return {};
    }
    // The folder is remembered only after a save has produced a path.
    rememberReportFolder(QFileInfo(path).absolutePath());
    if (!DMPrint->LeftOut.isEmpty())
        // Saved, but not whole: which pictures print as missing, and why.
        ctrl.Dialogs().message(&window, platform::DialogService::Icon::Warning, lang.Win_msgbox_cap_warning,
                               QDir::toNativeSeparators(path) + QLatin1Char('\n') +
                                   QString(lang.Msg_pictures_missing).replace(QStringLiteral("%s"), DMPrint->LeftOut));
    else
        ctrl.Dialogs().message(&window, platform::DialogService::Icon::Information, lang.Win_msgbox_cap_info,
                               QDir::toNativeSeparators(path));
    return path;
}

void RegisterReportWindows()
{
    // The launcher creates the format designer on demand as a new dialog parented to the given
    // widget.
    RegisterLauncherWindow(QStringLiteral("btnRepDesign"), [](QWidget *parent) -> QDialog * {
        return new TfrmReportDesign(*DMCTRL, *DMSQL, *DMPrint, parent);
    });
    // The viewer callbacks are handed over only when the print module exists.
    if (DMPrint)
        DMPrint->SetViewers({previewReport, printReport, designReport});
    TStudyReportPlugins &plugins = StudyReportPlugins();
    // The layout is the one the window shows for the study, stored or not.
    // A report that could not be made says why.
    const auto tell = [](TfrmStudyReport &window) {
        // Shows the print module's PrepareError as the reason a study report could not be
        // produced.
        DMCTRL->Dialogs().message(&window, platform::DialogService::Icon::Error, DMCTRL->Lang.Win_msgbox_cap_error,
                                  DMPrint->PrepareError);
    };
    plugins.preview = [tell](TfrmStudyReport &window, const QString &studyNum) {
        // Preview and print both locate the current study's format from FDQryStudy's pt_ft_id
        // first, then ask the print module; a false result shows PrepareError.
        DMPrint->LocateStudyFormat(DMSQL->FDQryStudy.asString(QStringLiteral("pt_ft_id")));
        if (!DMPrint->StudyPreview(studyNum, &window))
            tell(window);
    };
    plugins.print = [tell](TfrmStudyReport &window, const QString &studyNum) {
        DMPrint->LocateStudyFormat(DMSQL->FDQryStudy.asString(QStringLiteral("pt_ft_id")));
        if (!DMPrint->StudyPrint(studyNum, &window))
            tell(window);
    };
    plugins.savePdf = [](TfrmStudyReport &window, const QString &studyNum) { SaveStudyPdf(window, studyNum); };
    // The sign-off entries go into the same plugin table last.
    RegisterSignoffWindows(plugins);
}
