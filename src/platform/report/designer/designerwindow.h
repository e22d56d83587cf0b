#pragma once
// The report designer: a modal window on a report's template with the names of its data. Bands
// are strips on the page; objects come from the tool bar or by dragging a field from the tree;
// they are selected, moved, resized, aligned, copied, deleted, and every change can be undone.
// Save hands the template to the program; Save As writes it to a file and stores nothing.

#include "platform/report/designer/designerdocument.h"
#include "platform/report/previewwindow.h"
#include "platform/report/report.h"

#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace platform {
class DialogService;
}

namespace platform::report {

class DesignerScene;
class DesignerView;

// Captions of the window, given by the program in its language.
struct DesignerTexts {
    QString save = QStringLiteral("Save"), saveAs = QStringLiteral("Save as"), preview = QStringLiteral("Preview"),
            undo = QStringLiteral("Undo"), redo = QStringLiteral("Redo"), copy = QStringLiteral("Copy"),
            paste = QStringLiteral("Paste"), remove = QStringLiteral("Delete"), text = QStringLiteral("Text"),
            richText = QStringLiteral("Rich text"), picture = QStringLiteral("Picture"), line = QStringLiteral("Line"),
            rect = QStringLiteral("Rectangle"), alignLeft = QStringLiteral("Align left"),
            alignCenter = QStringLiteral("Align centres"), alignRight = QStringLiteral("Align right"),
            alignTop = QStringLiteral("Align tops"), alignMiddle = QStringLiteral("Align middles"),
            alignBottom = QStringLiteral("Align bottoms"), sameWidth = QStringLiteral("Same width"),
            sameHeight = QStringLiteral("Same height"), zoomIn = QStringLiteral("Zoom in"),
            zoomOut = QStringLiteral("Zoom out"), fields = QStringLiteral("Data"), variables = QStringLiteral("Variables"),
            properties = QStringLiteral("Properties"), left = QStringLiteral("Left (mm)"), top = QStringLiteral("Top (mm)"),
            width = QStringLiteral("Width (mm)"), height = QStringLiteral("Height (mm)"), font = QStringLiteral("Font"),
            colour = QStringLiteral("Colour"), frame = QStringLiteral("Frame"), alignment = QStringLiteral("Alignment"),
            wordWrap = QStringLiteral("Word wrap"), expression = QStringLiteral("Expression"),
            bandHeight = QStringLiteral("Band height (mm)"), warnings = QStringLiteral("Warnings"),
            page = QStringLiteral("Page"), saveChanges = QStringLiteral("Save the changes to the report template?"),
            saveFailed = QStringLiteral("The template could not be written: %s"),
            previewFailed = QStringLiteral("The report could not be prepared: %s"),
            templateFiles = QStringLiteral("Report templates (*.lrt)");
    QString errorCaption = QStringLiteral("Error"), confirmCaption = QStringLiteral("Confirm");
    QStringList hAligns{QStringLiteral("Left"), QStringLiteral("Centre"), QStringLiteral("Right"),
                        QStringLiteral("Justify")};
    QStringList vAligns{QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")};
    PreviewTexts previewTexts;
};

// Called on Save (saveAs false) with the template's bytes, and after a Save As wrote its file
// (saveAs true). The report already holds the saved template when it is called. It returns why
// the template could not be stored, empty when it was: a Save that was not stored is shown and
// leaves the template unsaved.
using DesignerSave = std::function<QString(const QByteArray &bytes, bool saveAs)>;

class DesignerWindow : public QDialog
{
    Q_OBJECT
public:
    DesignerWindow(Report &report, const DesignerFields &fields, DesignerSave save, DialogService &dialogs,
                   QWidget *parent = nullptr, const DesignerTexts &texts = {});
    ~DesignerWindow() override;

    DesignerDocument &document() { return *m_doc; }
    DesignerScene *scene() const { return m_scene; }
    DesignerView *view() const { return m_view; }
    QTreeWidget *fieldTree() const { return m_tree; }
    // The drag payload of a field tree entry (empty for a dataset heading).
    static QByteArray fieldExpression(const QString &dataset, const QString &field);

    bool save();
    bool saveAs();
    // Prepares the report with the template as designed and shows it in the preview.
    bool preview();
    // The preview's report as last prepared by preview().
    const Report *previewed() const { return m_previewed.get(); }
    void addObject(ReportObject::Kind kind);
    void copySelection();
    void pasteClipboard();
    void deleteSelection();
    void align(AlignMode mode);

    // Asks to save a changed template before closing.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Report &m_report;
    DesignerFields m_fields;
    DesignerSave m_save;
    DialogService &m_dialogs;
    DesignerTexts m_texts;
    DesignerDocument *m_doc;
    DesignerScene *m_scene;
    DesignerView *m_view;
    QTreeWidget *m_tree;
    QListWidget *m_warnings;
    std::unique_ptr<Report> m_previewed;
    bool m_loading = false;
    bool m_closing = false;
    bool m_shown = false;

    // The property panel.
    QLabel *m_objectName;
    QDoubleSpinBox *m_x, *m_y, *m_w, *m_h, *m_bandHeight;
    QPushButton *m_font, *m_colour;
    QCheckBox *m_frameSides[4];
    QComboBox *m_hAlign, *m_vAlign;
    QCheckBox *m_wrap;
    QPlainTextEdit *m_expression;
    QWidget *m_objectBox, *m_bandBox;

    QWidget *buildFieldTree();
    QWidget *buildProperties();
    void buildToolBar();
    void showProperties();
    void applyProperties();
    bool confirmClose();
};

} // namespace platform::report
