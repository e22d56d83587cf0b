#include "reports/ureportwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmsql.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dialogservice.h"
#include "reports/udmprint.h"
#include "reports/ureport_design.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"

#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>

namespace rpt = platform::report;

rpt::PreviewTexts ReportPreviewTexts(const TLang &lang)
{
    rpt::PreviewTexts t;
    auto use = [](QString &field, const QString &text) {
        if (!text.isEmpty())
            field = text;
    };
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
    use(t.close, lang.Btn_close);
    use(t.errorCaption, lang.Win_msgbox_cap_error);
    use(t.infoCaption, lang.Win_msgbox_cap_info);
    return t;
}

namespace {

constexpr const char *kPdfSection = "Report";
constexpr const char *kPdfFolder = "PdfFolder";

QWidget *ownerOf(QWidget *parent) { return parent ? parent : QApplication::activeWindow(); }

void previewReport(rpt::Report &report, QWidget *parent)
{
    rpt::PreviewWindow window(report, DMCTRL->Dialogs(), ownerOf(parent), ReportPreviewTexts(DMCTRL->Lang));
    window.exec();
}

void printReport(rpt::Report &report, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.prepared().name);
    QPrintDialog dialog(&printer, ownerOf(parent));
    dialog.setMinMax(1, qMax(1, int(report.prepared().pages.size())));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool range = printer.printRange() == QPrinter::PageRange;
    rpt::printReport(report.prepared(), printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
}

} // namespace

QString SaveStudyPdf(QWidget &window, const QString &studyNum)
{
    TDMCTRL &ctrl = *DMCTRL;
    const TLang &lang = ctrl.Lang;
    // The folder is asked for once and kept in Lumora.ini; asked again when it is gone.
    QString folder = ctrl.ReadIniString(QLatin1String(kPdfSection), QLatin1String(kPdfFolder), QString());
    if (folder.isEmpty() || !QDir(folder).exists()) {
        const auto chosen = ctrl.Dialogs().chooseFolder(&window, lang.Btn_export + QStringLiteral(" PDF"), QDir::homePath());
        if (!chosen || chosen->isEmpty())
            return {};
        folder = *chosen;
        ctrl.SaveIniValue(QLatin1String(kPdfSection), QLatin1String(kPdfFolder), folder);
    }
    DMPrint->LocateStudyFormat(DMSQL->FDQryStudy.asString(QStringLiteral("pt_ft_id")));
    const QString path = DMPrint->StudySaveAsPdf(studyNum, folder);
    if (path.isEmpty())
        ctrl.Dialogs().message(&window, platform::DialogService::Icon::Error, lang.Win_msgbox_cap_error,
                               DMPrint->PrepareError);
    else
        ctrl.Dialogs().message(&window, platform::DialogService::Icon::Information, lang.Win_msgbox_cap_info,
                               QDir::toNativeSeparators(path));
    return path;
}

void RegisterReportWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnRepDesign"), [](QWidget *parent) -> QDialog * {
        return new TfrmReportDesign(*DMCTRL, *DMSQL, *DMPrint, parent);
    });
    if (DMPrint)
        DMPrint->SetViewers({previewReport, printReport, {}});
    TStudyReportPlugins &plugins = StudyReportPlugins();
    // The layout is the one the window shows for the study, stored or not.
    plugins.preview = [](TfrmStudyReport &window, const QString &studyNum) {
        DMPrint->LocateStudyFormat(DMSQL->FDQryStudy.asString(QStringLiteral("pt_ft_id")));
        DMPrint->StudyPreview(studyNum, &window);
    };
    plugins.print = [](TfrmStudyReport &window, const QString &studyNum) {
        DMPrint->LocateStudyFormat(DMSQL->FDQryStudy.asString(QStringLiteral("pt_ft_id")));
        DMPrint->StudyPrint(studyNum, &window);
    };
    plugins.savePdf = [](TfrmStudyReport &window, const QString &studyNum) { SaveStudyPdf(window, studyNum); };
}
