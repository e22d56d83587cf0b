#pragma once

// Registers the report-format window with the launcher, gives the print module its preview and
// print windows, and fills the study report window's Preview and Print.
void RegisterReportWindows();

class QString;
class QWidget;
class TLang;
// Writes the shown study's report as PDF where the user says, proposing "<study number>_<patient
// name>.pdf" in the folder used last (kept in Lumora.ini), and says where; the file's path, or
// empty.
QString SaveStudyPdf(QWidget &window, const QString &studyNum);
namespace platform::report {
struct PreviewTexts;
struct DesignerTexts;
}
// The preview window's captions in the program's language.
platform::report::PreviewTexts ReportPreviewTexts(const TLang &lang);
// The designer's captions in the program's language.
platform::report::DesignerTexts ReportDesignerTexts(const TLang &lang);
