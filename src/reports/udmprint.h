#pragma once
// The print module: prepares a study's report from this workstation's template copies with the
// five report datasets and the report variables, and hands it to the preview, the printer or a
// PDF file. It shows nothing itself: the report windows give it their viewers.

#include "platform/data/dataset.h"
#include "platform/report/report.h"

#include <QString>
#include <functional>

class TDMSQL;
class TDMCTRL;
class QWidget;

// Where a prepared report goes; filled by RegisterReportWindows. Each gets the report and the
// study number; parent is the window that asked.
struct TReportViewers {
    std::function<void(platform::report::Report &report, QWidget *parent)> preview;
    std::function<void(platform::report::Report &report, QWidget *parent)> print;
    // The designer on a prepared report; true when it stored the template.
    std::function<bool(platform::report::Report &report, QWidget *parent)> design;
};

class TDMPrint
{
public:
    TDMPrint(TDMSQL &sql, TDMCTRL &ctrl);
    TDMPrint(const TDMPrint &) = delete;
    TDMPrint &operator=(const TDMPrint &) = delete;

    // The report engine: the template it holds stays until another one is loaded.
    platform::report::Report frxReport;

    // The report datasets, known to templates by these user names.
    platform::data::Dataset FDQryRptStudy;   // "检查信息"
    platform::data::Dataset FDQryRptVisit;   // "就诊信息"
    platform::data::Dataset FDQryRptStatus;  // "患者病史"
    platform::data::Dataset FDQryRptPatient; // "患者信息"
    platform::data::Dataset FDQryRptSeries;  // "序列信息"
    platform::data::Dataset FDQryRptImage;   // the pictures marked for printing

    // Prepares the report of study StudyNum with the template of the current row of FmtList.
    // False when the study is not there or lacks its physician or creator.
    bool PrepareReport(const platform::data::Dataset &FmtList, const QString &StudyNum);
    // Why the last preparation failed, for the window to show; empty after a success.
    QString PrepareError;

    // The designer on the current copy of the report-format window's list, filled with study
    // StudyNum's data. False when nothing could be prepared (no designer is opened) or when the
    // designer stored nothing.
    bool StudyDesign(const QString &StudyNum, QWidget *parent = nullptr);
    // The designer's save: on Save stores Bytes as the format of the current copy of the
    // report-format window's list and refreshes its picture; Save As and an empty list store
    // nothing. True when something was stored.
    bool frxDesignerSaveReport(const QByteArray &Bytes, bool SaveAs);
    // Why the last Save stored nothing, for the designer to show; empty after a store.
    QString StoreError;
    // The variables every template may use, in the order the designer lists them.
    static QStringList VariableNames();
    // Positions the study-side list (made and opened when needed) on a study's layout copy;
    // the list stays where it is when the copy is not in it.
    void LocateStudyFormat(const QString &PtFtId);
    // The preview of the study's report with the current row of the study-side list. False when
    // nothing could be prepared.
    bool StudyPreview(const QString &StudyNum, QWidget *parent = nullptr);
    // Prints the study's report through the print dialog; nothing is logged.
    bool StudyPrint(const QString &StudyNum, QWidget *parent = nullptr);
    // Prepares the study's report and writes it as PDF where ChoosePath says: it gets the
    // proposed file name ("<study number>_<patient name>.pdf") and returns the path, or empty
    // when the user cancelled. The file's path, or empty: with PrepareError (or the export's
    // error) saying why, or with PrepareError empty when nothing was chosen.
    // LeftOut names the pictures saved as missing, each with its reason; empty when none was.
    QString StudySaveAsPdf(const QString &StudyNum, const std::function<QString(const QString &Name)> &ChoosePath);
    QString LeftOut;
    // The study whose report the viewers were last given: what they print or export from it is
    // recorded against that study.
    QString ShownStudyNum;
    // "<study number>_<patient name>", with the characters a file name cannot hold replaced:
    // the name of the report's saves and exports.
    static QString PdfBaseName(const QString &StudyNum, const QString &PatientName);

    void SetViewers(const TReportViewers &viewers) { FViewers = viewers; }

    // Prepares the study's report with the copy the study-side list shows, as it is to be signed.
    bool PrepareStudy(const QString &StudyNum);
    // The report last given to the preview, the printer or a PDF file was a signed one: its pages
    // as signed. A draft carries its mark on every page instead.
    bool ShowsSigned = false;

    // The user names of the five datasets, in the order they are opened.
    static QStringList DatasetNames();

private:
    TDMSQL &FSQL;
    TDMCTRL &FCtrl;
    TReportViewers FViewers;

    bool openStudyList();
    // What the preview, the printer and the PDF get: a signed report's pages as signed, or the
    // draft prepared now with its mark on every page.
    bool prepareOutput(const QString &StudyNum);
    QString studyIdOf(const QString &StudyNum);
    platform::report::Report::PageStamp FStamp;
    void runImageQuery(const QString &StudyID);
    bool execute(platform::data::Dataset &query, const QString &sql, const QVariantMap &params);
    QString imagePath(const QString &stored) const;
    void bindDatasets();
};

extern TDMPrint *DMPrint;
