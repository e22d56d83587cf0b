/*
 * Runs the designer dialog: it owns a DesignerDocument built from the Report's template, the
 * DesignerScene and DesignerView over that document, a field tree on the left and a properties
 * panel on the right. Toolbar actions and panel widgets turn into document calls. The document's
 * changed signal and the scene's selection and band-click signals all lead to showProperties.
 * showProperties reloads the panel with m_loading set, so applyProperties does not take the reload
 * for an edit. The Report receives the edited template only on save and save as, and preview works
 * on a copy of it. Closing asks first while the undo stack is not clean.
 */
#include "platform/report/designer/designerwindow.h"

#include "platform/report/designer/designerscene.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/screenfit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace platform::report {

namespace {

// Copied objects go to the clipboard under this format, and pasting ignores any other format.
constexpr const char *kClipMime = "application/x-lumora-report-objects";
// The expression a field row hands over. Dataset and variables headings have none, so they cannot
// be dragged.
constexpr int kExpressionRole = Qt::UserRole + 1;

// The field tree hands its entries over as expressions.
class FieldTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QLatin1String(FieldMimeType)}; }
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        // Only the first selected row is used. A heading returns nullptr, which stops the drag.
        // The expression is also set as plain text, so other drop targets receive it as text.
        if (items.isEmpty() || items.first()->data(0, kExpressionRole).toString().isEmpty())
            return nullptr;
        auto *m = new QMimeData;
        m->setData(QLatin1String(FieldMimeType), items.first()->data(0, kExpressionRole).toString().toUtf8());
        m->setText(items.first()->data(0, kExpressionRole).toString());
        return m;
    }
};

QDoubleSpinBox *mmBox(QWidget *parent, double min)
{
    // The range is min to 2000 mm, with one decimal and steps of one grid unit. With keyboard
    // tracking off, typing emits valueChanged only on Enter or when focus leaves, not on every
    // keystroke, each of which would otherwise be an undo step.
    auto *b = new QDoubleSpinBox(parent);
    b->setRange(min, 2000);
    b->setDecimals(1);
    b->setSingleStep(DesignerDocument::Grid);
    b->setKeyboardTracking(false);
    return b;
}

} // namespace

QByteArray DesignerWindow::fieldExpression(const QString &dataset, const QString &field)
{
    if (field.isEmpty())
        return {};
    // A field of a dataset is quoted after a dot, for example dataset orders and field total give
    // [orders."total"]. A variable has no dataset and gives [total]. An empty field gives empty
    // bytes.
    const QString e = dataset.isEmpty() ? QStringLiteral("[%1]").arg(field)
                                        : QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
    return e.toUtf8();
}

DesignerWindow::DesignerWindow(Report &report, const DesignerFields &fields, DesignerSave save, DialogService &dialogs,
                               QWidget *parent, const DesignerTexts &texts)
    : QDialog(parent), m_report(report), m_fields(fields), m_save(std::move(save)), m_dialogs(dialogs), m_texts(texts)
{
    setObjectName(QStringLiteral("frmReportDesigner"));
    setWindowTitle(report.title());
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    platform::widgets::fitToScreen(this, QSize(1280, 760), 0.9);

    // The document must exist before the scene and view, and before buildToolBar, which takes its
    // undo stack. The toolbars are found again by object name so they can sit together as the menu
    // bar.
    m_doc = new DesignerDocument(report.reportTemplate(), this);
    m_scene = new DesignerScene(*m_doc, m_fields, this);
    m_view = new DesignerView(m_scene, this);
    m_view->setObjectName(QStringLiteral("viewDesign"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    buildToolBar();
    auto *bars = new QWidget(this);
    auto *barsLayout = new QVBoxLayout(bars);
    barsLayout->setContentsMargins(0, 0, 0, 0);
    barsLayout->setSpacing(0);
    barsLayout->addWidget(findChild<QToolBar *>(QStringLiteral("tbDesigner")));
    barsLayout->addWidget(findChild<QToolBar *>(QStringLiteral("tbObjects")));
    root->setMenuBar(bars);

    m_warnings = new QListWidget(this);
    m_warnings->setObjectName(QStringLiteral("lstWarnings"));
    m_warnings->setMaximumHeight(80);

    auto *centre = new QWidget(this);
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->addWidget(m_view, 1);
    auto *warnLabel = new QLabel(m_texts.warnings, centre);
    centreLayout->addWidget(warnLabel);
    centreLayout->addWidget(m_warnings);

    auto *split = new QSplitter(this);
    split->addWidget(buildFieldTree());
    split->addWidget(centre);
    split->addWidget(buildProperties());
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({220, 800, 260});
    root->addWidget(split, 1);

    connect(m_scene, &QGraphicsScene::selectionChanged, this, &DesignerWindow::showProperties);
    connect(m_scene, &DesignerScene::bandClicked, this, &DesignerWindow::showProperties);
    connect(m_doc, &DesignerDocument::changed, this, &DesignerWindow::showProperties);
    // Each warning line is shown in red. The scene's first sync ran before this connection, so the
    // list is filled once directly.
    auto showWarnings = [this](const QStringList &w) {
        m_warnings->clear();
        m_warnings->addItems(w);
        for (int i = 0; i < m_warnings->count(); ++i)
            m_warnings->item(i)->setForeground(QColor(0xB0, 0x20, 0x20));
    };
    connect(m_scene, &DesignerScene::warningsChanged, this, showWarnings);
    showWarnings(m_scene->warnings());
    showProperties();
}

DesignerWindow::~DesignerWindow()
{
    // The scene's items go before the document they look at, and tell this window nothing.
    disconnect(m_scene, nullptr, this, nullptr);
    disconnect(m_doc, nullptr, this, nullptr);
    delete m_view;
    delete m_scene;
}

void DesignerWindow::buildToolBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbDesigner"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // bar is captured by reference, so once bar is reassigned further down, later actions land on
    // the second toolbar. A window-wide shortcut works while focus is in the properties panel.
    auto add = [&](const char *name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("actSave", m_texts.save, QKeySequence::Save, [this] { save(); });
    add("actSaveAs", m_texts.saveAs, QKeySequence(), [this] { saveAs(); });
    add("actPreview", m_texts.preview, QKeySequence(Qt::CTRL | Qt::Key_P), [this] { preview(); });
    bar->addSeparator();
    // The stack enables and disables these actions itself. The changed handlers below put the
    // fixed captions back whenever the stack renames the actions after its steps.
    QAction *undo = m_doc->undoStack().createUndoAction(this, m_texts.undo);
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setText(m_texts.undo);
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_doc->undoStack().createRedoAction(this, m_texts.redo);
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcut(QKeySequence::Redo);
    // The stack names its steps; the buttons keep their captions.
    connect(undo, &QAction::changed, undo, [undo, t = m_texts.undo] {
        if (undo->text() != t)
            undo->setText(t);
    });
    connect(redo, &QAction::changed, redo, [redo, t = m_texts.redo] {
        if (redo->text() != t)
            redo->setText(t);
    });
    redo->setText(m_texts.redo);
    bar->addAction(undo);
    bar->addAction(redo);
    bar->addSeparator();
    add("actCopy", m_texts.copy, QKeySequence::Copy, [this] { copySelection(); });
    add("actPaste", m_texts.paste, QKeySequence::Paste, [this] { pasteClipboard(); });
    add("actDelete", m_texts.remove, QKeySequence(), [this] { deleteSelection(); });
    bar->addSeparator();
    add("actZoomIn", m_texts.zoomIn, QKeySequence::ZoomIn, [this] { m_view->setZoom(m_view->zoom() * 1.25); });
    add("actZoomOut", m_texts.zoomOut, QKeySequence::ZoomOut, [this] { m_view->setZoom(m_view->zoom() / 1.25); });
    // Objects and their alignment on a second row.
    bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbObjects"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    add("actText", m_texts.text, QKeySequence(), [this] { addObject(ReportObject::Kind::Text); });
    add("actRichText", m_texts.richText, QKeySequence(), [this] { addObject(ReportObject::Kind::RichText); });
    add("actPicture", m_texts.picture, QKeySequence(), [this] { addObject(ReportObject::Kind::Picture); });
    add("actLine", m_texts.line, QKeySequence(), [this] { addObject(ReportObject::Kind::Line); });
    add("actRect", m_texts.rect, QKeySequence(), [this] { addObject(ReportObject::Kind::Rect); });
    bar->addSeparator();
    add("actAlignLeft", m_texts.alignLeft, QKeySequence(), [this] { align(AlignMode::Left); });
    add("actAlignCenter", m_texts.alignCenter, QKeySequence(), [this] { align(AlignMode::HCenter); });
    add("actAlignRight", m_texts.alignRight, QKeySequence(), [this] { align(AlignMode::Right); });
    add("actAlignTop", m_texts.alignTop, QKeySequence(), [this] { align(AlignMode::Top); });
    add("actAlignMiddle", m_texts.alignMiddle, QKeySequence(), [this] { align(AlignMode::VCenter); });
    add("actAlignBottom", m_texts.alignBottom, QKeySequence(), [this] { align(AlignMode::Bottom); });
    add("actSameWidth", m_texts.sameWidth, QKeySequence(), [this] { align(AlignMode::SameWidth); });
    add("actSameHeight", m_texts.sameHeight, QKeySequence(), [this] { align(AlignMode::SameHeight); });
    // Pages are shown one at a time; they are neither added nor removed here.
    if (m_doc->reportTemplate().pages.size() > 1) {
        bar->addSeparator();
        bar->addWidget(new QLabel(m_texts.page, bar));
        auto *page = new QSpinBox(bar);
        page->setObjectName(QStringLiteral("spnPage"));
        page->setRange(1, int(m_doc->reportTemplate().pages.size()));
        connect(page, &QSpinBox::valueChanged, this, [this](int p) {
            m_scene->clearSelection();
            m_doc->setPageIndex(p - 1);
        });
        bar->addWidget(page);
    }
}

QWidget *DesignerWindow::buildFieldTree()
{
    m_tree = new FieldTree(this);
    m_tree->setObjectName(QStringLiteral("treeFields"));
    m_tree->setHeaderLabel(m_texts.fields);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    // There is one top-level row per dataset with a row per field, then a variables row with a row
    // per variable. Each leaf row holds its expression under kExpressionRole.
    for (const auto &[dataset, names] : m_fields.datasets) {
        auto *top = new QTreeWidgetItem(m_tree, {dataset});
        for (const QString &f : names) {
            auto *item = new QTreeWidgetItem(top, {f});
            item->setData(0, kExpressionRole, QString::fromUtf8(fieldExpression(dataset, f)));
        }
    }
    auto *vars = new QTreeWidgetItem(m_tree, {m_texts.variables});
    for (const QString &v : m_fields.variables) {
        auto *item = new QTreeWidgetItem(vars, {v});
        item->setData(0, kExpressionRole, QString::fromUtf8(fieldExpression(QString(), v)));
    }
    m_tree->expandAll();
    // A double click puts the field into the current band, as a drop at its top left would.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        const QString e = item->data(0, kExpressionRole).toString();
        const int band = m_scene->currentBand();
        if (!e.isEmpty() && band >= 0)
            m_scene->dropField(e, m_scene->bandOrigin(band) + QPointF(0.5, 0.5));
    });
    return m_tree;
}

QWidget *DesignerWindow::buildProperties()
{
    auto *panel = new QGroupBox(m_texts.properties, this);
    panel->setObjectName(QStringLiteral("grpProperties"));
    auto *layout = new QVBoxLayout(panel);

    m_objectBox = new QWidget(panel);
    auto *form = new QFormLayout(m_objectBox);
    form->setContentsMargins(0, 0, 0, 0);
    m_objectName = new QLabel(m_objectBox);
    m_objectName->setObjectName(QStringLiteral("lblObjectName"));
    form->addRow(m_objectName);
    // Position boxes go down to -1000 mm, so an object lying partly left of or above its band can
    // still be shown and edited. Sizes start at 0.
    m_x = mmBox(m_objectBox, -1000);
    m_x->setObjectName(QStringLiteral("spnLeft"));
    m_y = mmBox(m_objectBox, -1000);
    m_y->setObjectName(QStringLiteral("spnTop"));
    m_w = mmBox(m_objectBox, 0);
    m_w->setObjectName(QStringLiteral("spnWidth"));
    m_h = mmBox(m_objectBox, 0);
    m_h->setObjectName(QStringLiteral("spnHeight"));
    form->addRow(m_texts.left, m_x);
    form->addRow(m_texts.top, m_y);
    form->addRow(m_texts.width, m_w);
    form->addRow(m_texts.height, m_h);
    m_font = new QPushButton(m_objectBox);
    m_font->setObjectName(QStringLiteral("btnFont"));
    // Room for the program's own font with its size; a longer name is shortened in the middle
    // and shown whole in the tip.
    m_font->setMinimumWidth(m_font->fontMetrics().horizontalAdvance(QStringLiteral("WenQuanYi Micro Hei, 10.5")) + 34);
    form->addRow(m_texts.font, m_font);
    m_colour = new QPushButton(m_objectBox);
    m_colour->setObjectName(QStringLiteral("btnColour"));
    form->addRow(m_texts.colour, m_colour);
    auto *sides = new QWidget(m_objectBox);
    auto *sidesLayout = new QHBoxLayout(sides);
    sidesLayout->setContentsMargins(0, 0, 0, 0);
    const char *sideNames[] = {"chkFrameLeft", "chkFrameTop", "chkFrameRight", "chkFrameBottom"};
    const char *sideLabels[] = {"L", "T", "R", "B"};
    // Check box i stands for bit i of ReportObject::frame, in the order left, top, right, bottom.
    // showProperties and applyProperties read the bits the same way.
    for (int i = 0; i < 4; ++i) {
        m_frameSides[i] = new QCheckBox(QLatin1String(sideLabels[i]), sides);
        m_frameSides[i]->setObjectName(QLatin1String(sideNames[i]));
        sidesLayout->addWidget(m_frameSides[i]);
        connect(m_frameSides[i], &QCheckBox::toggled, this, &DesignerWindow::applyProperties);
    }
    form->addRow(m_texts.frame, sides);
    m_hAlign = new QComboBox(m_objectBox);
    m_hAlign->setObjectName(QStringLiteral("cbbHAlign"));
    m_hAlign->addItems(m_texts.hAligns);
    m_vAlign = new QComboBox(m_objectBox);
    m_vAlign->setObjectName(QStringLiteral("cbbVAlign"));
    m_vAlign->addItems(m_texts.vAligns);
    auto *aligns = new QWidget(m_objectBox);
    auto *alignsLayout = new QHBoxLayout(aligns);
    alignsLayout->setContentsMargins(0, 0, 0, 0);
    alignsLayout->addWidget(m_hAlign);
    alignsLayout->addWidget(m_vAlign);
    form->addRow(m_texts.alignment, aligns);
    m_wrap = new QCheckBox(m_texts.wordWrap, m_objectBox);
    m_wrap->setObjectName(QStringLiteral("chkWordWrap"));
    form->addRow(m_wrap);
    m_expression = new QPlainTextEdit(m_objectBox);
    m_expression->setObjectName(QStringLiteral("edtExpression"));
    m_expression->setMinimumHeight(90);
    form->addRow(new QLabel(m_texts.expression, m_objectBox));
    form->addRow(m_expression);
    layout->addWidget(m_objectBox);

    m_bandBox = new QWidget(panel);
    auto *bandForm = new QFormLayout(m_bandBox);
    bandForm->setContentsMargins(0, 0, 0, 0);
    m_bandHeight = mmBox(m_bandBox, 0);
    m_bandHeight->setObjectName(QStringLiteral("spnBandHeight"));
    bandForm->addRow(m_texts.bandHeight, m_bandHeight);
    layout->addWidget(m_bandBox);
    layout->addStretch(1);

    for (QDoubleSpinBox *b : {m_x, m_y, m_w, m_h})
        connect(b, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::applyProperties);
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double h) {
        // Band height goes straight to the document for the current band, except while
        // showProperties is loading.
        if (!m_loading)
            m_doc->setBandHeight(m_scene->currentBand(), h);
    });
    connect(m_hAlign, &QComboBox::currentIndexChanged, this, &DesignerWindow::applyProperties);
    connect(m_vAlign, &QComboBox::currentIndexChanged, this, &DesignerWindow::applyProperties);
    connect(m_wrap, &QCheckBox::toggled, this, &DesignerWindow::applyProperties);
    connect(m_expression, &QPlainTextEdit::textChanged, this, &DesignerWindow::applyProperties);
    connect(m_font, &QPushButton::clicked, this, [this] {
        const QList<ObjectRef> sel = m_scene->selectedRefs();
        const ReportObject *o = sel.size() == 1 ? m_doc->object(sel.first()) : nullptr;
        if (!o)
            return;
        // The dialog starts from the object's font. A chosen font with no point size, for which Qt
        // reports -1, keeps the old size. The change goes through setObject, so it is one undoable
        // step.
        QFont initial(o->font.family);
        initial.setPointSizeF(o->font.size);
        initial.setBold(o->font.bold);
        initial.setItalic(o->font.italic);
        if (const auto f = m_dialogs.chooseFont(this, initial)) {
            ReportObject changed = *o;
            changed.font = {f->family(), f->pointSizeF() > 0 ? f->pointSizeF() : o->font.size, f->bold(), f->italic()};
            m_doc->setObject(sel.first(), changed);
        }
    });
    connect(m_colour, &QPushButton::clicked, this, [this] {
        const QList<ObjectRef> sel = m_scene->selectedRefs();
        const ReportObject *o = sel.size() == 1 ? m_doc->object(sel.first()) : nullptr;
        if (!o)
            return;
        // The colour dialog starts from the object's colour. A chosen colour becomes one undoable
        // setObject step.
        if (const auto c = m_dialogs.chooseColour(this, o->color)) {
            ReportObject changed = *o;
            changed.color = *c;
            m_doc->setObject(sel.first(), changed);
        }
    });
    // Never narrower than its rows need: the splitter keeps an explicit minimum over the rows'.
    panel->setMinimumWidth(qMax(240, panel->minimumSizeHint().width()));
    return panel;
}

void DesignerWindow::showProperties()
{
    const QList<ObjectRef> sel = m_scene->selectedRefs();
    const ReportObject *o = sel.size() == 1 ? m_doc->object(sel.first()) : nullptr;
    const int band = m_scene->currentBand();
    // setValue, setChecked and setCurrentIndex all emit change signals while the panel loads.
    // m_loading makes applyProperties and the band-height handler ignore them.
    m_loading = true;
    m_objectBox->setEnabled(o != nullptr);
    if (o) {
        m_objectName->setText(o->name + QStringLiteral(" (") + ReportTemplate::objectKindName(o->kind) +
                              QStringLiteral(")"));
        m_x->setValue(o->x);
        m_y->setValue(o->y);
        m_w->setValue(o->width);
        m_h->setValue(o->height);
        const QString font = QStringLiteral("%1, %2").arg(o->font.family).arg(o->font.size);
        m_font->setText(m_font->fontMetrics().elidedText(font, Qt::ElideMiddle, m_font->minimumWidth() - 34));
        m_font->setToolTip(font);
        m_colour->setText(o->color.name());
        for (int i = 0; i < 4; ++i)
            m_frameSides[i]->setChecked(o->frame & (1 << i));
        m_hAlign->setCurrentIndex(int(o->hAlign));
        m_vAlign->setCurrentIndex(int(o->vAlign));
        m_wrap->setChecked(o->wordWrap);
        // The text is replaced only when it differs, so typing, which comes back here through
        // changed, keeps its cursor.
        if (m_expression->toPlainText() != o->text)
            m_expression->setPlainText(o->text);
    } else {
        // With several objects the label shows their count, and with none it is empty. The
        // position boxes keep their last values but are disabled.
        m_objectName->setText(sel.isEmpty() ? QString() : QString::number(sel.size()));
        m_expression->clear();
    }
    // The band box is enabled only for a band that exists on the page.
    m_bandBox->setEnabled(band >= 0 && band < m_doc->page().bands.size());
    if (m_bandBox->isEnabled())
        m_bandHeight->setValue(m_doc->page().bands[band].height);
    m_loading = false;
}

void DesignerWindow::applyProperties()
{
    if (m_loading)
        return;
    const QList<ObjectRef> sel = m_scene->selectedRefs();
    const ReportObject *current = sel.size() == 1 ? m_doc->object(sel.first()) : nullptr;
    if (!current)
        return;
    // The whole object is rebuilt from every widget, whichever one changed. For example, left and
    // bottom checked give frame bits 0 and 3, which is 9.
    ReportObject o = *current;
    o.x = m_x->value();
    o.y = m_y->value();
    o.width = m_w->value();
    o.height = m_h->value();
    o.frame = FrameNone;
    for (int i = 0; i < 4; ++i)
        if (m_frameSides[i]->isChecked())
            o.frame |= 1 << i;
    // An empty combo reports -1, which is raised to 0.
    o.hAlign = HAlign(std::max(0, m_hAlign->currentIndex()));
    o.vAlign = VAlign(std::max(0, m_vAlign->currentIndex()));
    o.wordWrap = m_wrap->isChecked();
    o.text = m_expression->toPlainText();
    const ObjectRef ref = sel.first();
    // Only edits from the expression box merge, so a burst of typing is one step while every other
    // widget makes its own step. The edited object is then made the only selection.
    m_doc->setObject(ref, o, sender() == m_expression);
    m_scene->selectRefs({ref});
}

void DesignerWindow::addObject(ReportObject::Kind kind)
{
    const int band = m_scene->currentBand();
    if (band < 0)
        return;
    ReportObject o;
    o.kind = kind;
    // New objects are 40 × 6 mm by default. A picture is 40 × 30, a line has height 0 and a
    // rectangle is 20 high. Text kinds start with their toolbar caption, and rich text gets it as
    // an HTML-escaped paragraph.
    o.width = 40;
    o.height = 6;
    switch (kind) {
    case ReportObject::Kind::Text: o.text = m_texts.text; break;
    case ReportObject::Kind::RichText: o.text = QStringLiteral("<p>%1</p>").arg(m_texts.richText.toHtmlEscaped()); break;
    case ReportObject::Kind::Picture: o.width = 40; o.height = 30; break;
    case ReportObject::Kind::Line: o.height = 0; break;
    case ReportObject::Kind::Rect: o.height = 20; break;
    }
    // Place it under what the band already holds, where it is easy to see.
    double y = 0;
    const auto &objects = m_doc->page().bands[band].objects;
    if (!objects.isEmpty())
        y = std::min(objects.last().y + objects.last().height, std::max(0.0, m_doc->page().bands[band].height - o.height));
    o.y = std::max(0.0, y);
    const ObjectRef ref = m_doc->addObject(band, o);
    m_scene->selectRefs({ref});
}

void DesignerWindow::copySelection()
{
    const QByteArray bytes = m_doc->copyObjects(m_scene->selectedRefs());
    // Empty bytes, for example with nothing selected, leave the clipboard as it was. The clipboard
    // takes ownership of the QMimeData.
    if (bytes.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kClipMime), bytes);
    QApplication::clipboard()->setMimeData(mime);
}

void DesignerWindow::pasteClipboard()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(QLatin1String(kClipMime)))
        return;
    // Objects go into the current band and the new objects become the selection.
    const QList<ObjectRef> made = m_doc->paste(m_scene->currentBand(), mime->data(QLatin1String(kClipMime)));
    m_scene->selectRefs(made);
}

void DesignerWindow::deleteSelection()
{
    const QList<ObjectRef> sel = m_scene->selectedRefs();
    // The selection is cleared first, because deleting shifts the indexes the selected items stand
    // for.
    m_scene->clearSelection();
    m_doc->deleteObjects(sel);
}

void DesignerWindow::align(AlignMode mode)
{
    const QList<ObjectRef> sel = m_scene->selectedRefs();
    // The refs come in page order, so the earliest object on the page is the one the others
    // follow. They are selected again afterwards.
    m_doc->alignObjects(sel, mode);
    m_scene->selectRefs(sel);
}

bool DesignerWindow::save()
{
    // The Report takes the edited template first. With a save callback, it gets the serialised
    // template and false, and a non-empty return is an error message put in place of %s. With no
    // callback, the template counts as saved. Only success marks the undo stack clean.
    m_report.setTemplate(m_doc->reportTemplate());
    if (m_save) {
        const QString error = m_save(m_report.saveTemplate(), false);
        if (!error.isEmpty()) {
            m_dialogs.message(this, DialogService::Icon::Error, m_texts.errorCaption,
                              QString(m_texts.saveFailed).replace(QStringLiteral("%s"), error));
            return false;
        }
    }
    m_doc->markSaved();
    return true;
}

bool DesignerWindow::saveAs()
{
    // The suggested file sits in the home directory, named after the report title, or "report"
    // when there is none, with the .lrt extension.
    QString dir = m_report.title().isEmpty() ? QStringLiteral("report") : m_report.title();
    dir = QDir(QDir::homePath()).filePath(dir + QStringLiteral(".lrt"));
    const auto path = m_dialogs.saveFile(this, m_texts.saveAs, dir, m_texts.templateFiles, nullptr);
    if (!path || path->isEmpty())
        return false;
    m_report.setTemplate(m_doc->reportTemplate());
    const QByteArray bytes = m_report.saveTemplate();
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_dialogs.message(this, DialogService::Icon::Error, m_texts.errorCaption,
                          QString(m_texts.saveFailed).replace(QStringLiteral("%s"), file.errorString()));
        return false;
    }
    // The callback is told about the new file with true, and its return is not looked at. The undo
    // stack's clean state is left as it was.
    if (m_save)
        m_save(bytes, true);
    return true;
}

bool DesignerWindow::preview()
{
    // Preview runs on a copy of the Report carrying the unsaved template, so m_report stays
    // untouched. The copy is kept in a member until the next preview.
    m_previewed = std::make_unique<Report>(m_report);
    m_previewed->setTemplate(m_doc->reportTemplate());
    if (!m_previewed->prepare()) {
        m_dialogs.message(this, DialogService::Icon::Error, m_texts.errorCaption,
                          QString(m_texts.previewFailed).replace(QStringLiteral("%s"), m_previewed->lastError()));
        return false;
    }
    PreviewWindow window(*m_previewed, m_dialogs, this, m_texts.previewTexts);
    window.exec();
    return true;
}

bool DesignerWindow::confirmClose()
{
    // After a first positive answer, m_closing is set, so a second close request, such as reject
    // followed by a close event, does not ask again.
    if (m_closing || !m_doc->isModified())
        return true;
    // Declining the question closes without saving. Accepting it saves, and a failed save keeps
    // the dialog open.
    if (m_dialogs.confirm(this, m_texts.confirmCaption, m_texts.saveChanges) && !save())
        return false; // told why; the designer stays open with the template unsaved
    m_closing = true;
    return true;
}

void DesignerWindow::closeEvent(QCloseEvent *event)
{
    // The window's close button goes through the same question as reject.
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}

void DesignerWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show scrolls the view to the page's top-left corner.
    if (!m_shown) {
        // The page from its top, not from its middle.
        m_shown = true;
        m_view->ensureVisible(QRectF(0, 0, 1, 1), 0, 0);
    }
}

void DesignerWindow::reject()
{
    // Escape and Cancel ask about unsaved changes before the dialog closes.
    if (confirmClose())
        QDialog::reject();
}

} // namespace platform::report
