/*
 * Shows the DesignerDocument's current page as a graphics scene measured in millimetres, and turns
 * mouse, drag-and-drop and keyboard edits back into document steps. sync lays the bands out one
 * under another: each gets a caption strip, then its body, then a gap. It reuses the ObjectItems
 * and creates or deletes only the surplus, then gives each item its ReportObject and whether the
 * warnings flagged it. Items never write to the template: a finished move, grip resize or
 * band-edge drag calls commitDrag, commitResize or commitBandHeight, which pass the new geometry
 * to the document and bring the scene back in line. DesignerView turns its zoom into a millimetre
 * transform and turns arrow and Delete keys into document calls.
 */
#include "platform/report/designer/designerscene.h"

#include "platform/report/prepared.h"
#include "platform/report/report.h"

#include <QGraphicsItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace platform::report {

namespace {

// handle() converts this to millimetres at the current zoom and caps it at kPadMm. boundingRect
// reaches only kPadMm past the frame, so a bigger grip would stick out of the area the scene
// repaints.
constexpr double kHandlePx = 7; // the resize grip, in screen pixels...
constexpr double kPadMm = 2;     // ...within this much room around an object

// Builds the caption as kind, then " name", then ": dataset", adding each part only when it is
// non-empty. setBand compares this string to decide whether the band needs repainting.
QString bandCaption(const ReportBand &b)
{
    QString s = ReportTemplate::bandKindName(b.kind);
    if (!b.name.isEmpty())
        s += QStringLiteral(" ") + b.name;
    if (!b.dataset.isEmpty())
        s += QStringLiteral(": ") + b.dataset;
    return s;
}

// Maps each template kind to the renderer kind of the same name. The return after the switch gives
// Text for any value outside the listed enumerators.
PreparedItem::Kind preparedKind(ReportObject::Kind k)
{
    switch (k) {
    case ReportObject::Kind::Text: return PreparedItem::Kind::Text;
    case ReportObject::Kind::RichText: return PreparedItem::Kind::RichText;
    case ReportObject::Kind::Picture: return PreparedItem::Kind::Picture;
    case ReportObject::Kind::Line: return PreparedItem::Kind::Line;
    case ReportObject::Kind::Rect: return PreparedItem::Kind::Rect;
    }
    return PreparedItem::Kind::Text;
}

} // namespace

// One object, drawn by the engine's own renderer with its expressions as written.
class ObjectItem : public QGraphicsItem
{
public:
    ObjectItem(DesignerScene *scene, QGraphicsItem *parent) : QGraphicsItem(parent), m_scene(scene)
    {
        // ItemSendsGeometryChanges is what delivers ItemPositionChange to itemChange, which is
        // where a mouse drag gets snapped to the grid.
        setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
        // Moving redraws the cached picture instead of the text.
        setCacheMode(DeviceCoordinateCache);
    }

    // Assigned again by sync on every pass. An item whose object moved to a new index after a
    // delete therefore still carries the right place.
    ObjectRef ref;
    // The copy that sync last pushed. commitDrag measures a drag as the item's pos() minus
    // obj.x/obj.y, so this copy has to lag behind the dragged position until the document accepts
    // the move.
    ReportObject obj;
    // True when warnings() listed this ref. paint then draws a red dashed frame around the object.
    bool problem = false;

    // Calls prepareGeometryChange only when the size differs, and repaints only when the object or
    // its flag differs. A sync over an unchanged page therefore repaints nothing, and picture
    // bytes are decoded again only when they change. setPos runs with m_syncing set, so itemChange
    // leaves the document's own coordinates as they are instead of snapping them.
    void setObject(const ReportObject &o, bool bad)
    {
        const bool sizeChanged = o.width != obj.width || o.height != obj.height;
        if (sizeChanged)
            prepareGeometryChange();
        if (!(o == obj) || bad != problem) {
            if (o.picture != obj.picture)
                m_embedded = QImage::fromData(o.picture);
            obj = o;
            problem = bad;
            update();
        }
        m_syncing = true;
        setPos(o.x, o.y);
        m_syncing = false;
    }

    // While a grip drag is under way, returns the rectangle being dragged, which starts at the
    // item's origin. shape, paint and boundingRect all go through this method, so a live resize
    // draws without touching obj.
    QRectF frameRect() const
    {
        if (m_resizing)
            return m_resizeRect;
        return QRectF(0, 0, obj.width, obj.height);
    }

    // normalized() keeps the rectangle valid for negative sizes. The kPadMm margin covers the grip
    // and the 1 mm hit band around lines.
    QRectF boundingRect() const override { return frameRect().normalized().adjusted(-kPadMm, -kPadMm, kPadMm, kPadMm); }

    // At zoom 1 the view has about 3.78 px per mm, so 7 px is about 1.85 mm and stays under the 2
    // mm cap. At zoom 0.5, 7 px would be about 3.7 mm, so it is capped to 2.
    double handle() const { return std::min(m_scene->pixelsToMm(kHandlePx), kPadMm); }

    // What takes the mouse: the object itself (a line a millimetre either side), and the grip
    // while selected.
    QPainterPath shape() const override
    {
        QPainterPath path;
        // A zero-height line would have an empty hit area, so lines get 1 mm on every side.
        const double line = obj.kind == ReportObject::Kind::Line ? 1.0 : 0.0;
        const QRectF r = frameRect();
        path.addRect(r.normalized().adjusted(-line, -line, line, line));
        if (isSelected()) {
            const double h = handle();
            // The grip hit square is 2h wide and centred on the bottom-right corner, the same
            // square mousePressEvent tests.
            path.addRect(QRectF(r.right() - h, r.bottom() - h, 2 * h, 2 * h));
        }
        return path;
    }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r = frameRect();
        // Builds a one-item page the size of the frame and renders it, so the object looks as it
        // prints but shows its expressions unevaluated. Each side is at least 0.01 mm, so a
        // zero-height line still gives a non-empty page.
        PreparedPage page;
        page.size = QSizeF(std::max(r.width(), 0.01), std::max(r.height(), 0.01));
        PreparedItem it = styledItem(obj);
        it.kind = preparedKind(obj.kind);
        it.rect = QRectF(QPointF(0, 0), r.size());
        it.text = obj.text;
        it.image = m_embedded;
        page.items << it;
        renderPage(*p, page, QRectF(QPointF(0, 0), page.size));
        // One screen pixel in millimetres, so the outline pens stay one or two pixels wide at any
        // zoom.
        const double px = m_scene->pixelsToMm(1);
        // A picture with no decodable image shows its text in grey, so the empty box can still be
        // recognised.
        if (obj.kind == ReportObject::Kind::Picture && m_embedded.isNull()) {
            QFont f(QString::fromLatin1(DefaultFontFamily));
            // Scene units are millimetres, so a pixel size of 3 gives text about 3 mm tall.
            f.setPixelSize(std::max(1, int(std::lround(3.0)))); // 3 mm
            p->setFont(f);
            p->setPen(QColor(0x80, 0x80, 0x80));
            p->drawText(r, Qt::AlignCenter | Qt::TextWordWrap, obj.text);
        }
        if (problem) {
            p->setPen(QPen(QColor(0xD0, 0x20, 0x20), 2 * px, Qt::DashLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
        }
        if (isSelected()) {
            p->setPen(QPen(QColor(0x20, 0x60, 0xD0), px, Qt::DashLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
            const double h = handle();
            // The painted grip is h wide, half the width of the 2h square that accepts the mouse.
            p->fillRect(QRectF(r.right() - h / 2, r.bottom() - h / 2, h, h), QColor(0x20, 0x60, 0xD0));
        }
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        // Every user drag position is snapped to the grid, while sync's own setPos is let through
        // unchanged.
        if (change == ItemPositionChange && !m_syncing) {
            const QPointF p = value.toPointF();
            return QPointF(DesignerDocument::snap(p.x()), DesignerDocument::snap(p.y()));
        }
        if (change == ItemSelectedHasChanged) {
            // The selection lies above its neighbours, so that its grip can be taken.
            prepareGeometryChange();
            setZValue(isSelected() ? 1 : 0);
            update();
        }
        return QGraphicsItem::itemChange(change, value);
    }

    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        const double h = handle();
        const QRectF r = frameRect();
        const QRectF grip(r.right() - h, r.bottom() - h, 2 * h, 2 * h);
        // Pressing the grip of a selected item starts a resize from the current frame. The event
        // is accepted and not passed on, so the base class starts no move.
        if (isSelected() && e->button() == Qt::LeftButton && grip.contains(e->pos())) {
            prepareGeometryChange();
            m_resizing = true;
            m_resizeRect = r;
            e->accept();
            return;
        }
        QGraphicsItem::mousePressEvent(e);
    }

    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        // In item coordinates the pointer is the new bottom-right corner. For example, a pointer
        // at (23.4, 7.6) gives a 23 × 8 mm frame. A line may shrink to 0 in either direction,
        // while other kinds stop at MinSize.
        if (m_resizing) {
            prepareGeometryChange();
            const double min = obj.kind == ReportObject::Kind::Line ? 0.0 : DesignerDocument::MinSize;
            m_resizeRect.setWidth(std::max(min, DesignerDocument::snap(e->pos().x())));
            m_resizeRect.setHeight(std::max(min, DesignerDocument::snap(e->pos().y())));
            return;
        }
        QGraphicsItem::mouseMoveEvent(e);
    }

    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (m_resizing) {
            prepareGeometryChange();
            m_resizing = false;
            // The position is unchanged and only the size is new. The rectangle is in band
            // coordinates because the item is a child of its band.
            m_scene->commitResize(this, QRectF(pos(), m_resizeRect.size()));
            return;
        }
        QGraphicsItem::mouseReleaseEvent(e);
        // Called after every release that ends no resize, including a plain click. commitDrag
        // returns early when nothing moved.
        m_scene->commitDrag();
    }

private:
    DesignerScene *m_scene;
    QImage m_embedded;
    bool m_syncing = false;
    bool m_resizing = false;
    QRectF m_resizeRect;
};

// A band: its caption strip above and its body; the bottom edge drags to change its height.
class BandItem : public QGraphicsItem
{
public:
    // Z of -1 keeps the band above the page rectangle at -10. Object items are children of the
    // band, so they are drawn over it.
    BandItem(DesignerScene *scene, int index) : m_scene(scene), m_index(index) { setZValue(-1); }

    // Child items owned by this band, in the band's order. A list position equals
    // ObjectRef::index.
    QList<ObjectItem *> objects;

    // m_height and m_width start at -1, so the first call always applies. Later calls change
    // geometry only when height, width or caption really differ.
    void setBand(const ReportBand &b, double width)
    {
        if (b.height != m_height || width != m_width || bandCaption(b) != m_caption) {
            prepareGeometryChange();
            m_height = b.height;
            m_width = width;
            m_caption = bandCaption(b);
            update();
        }
    }
    // During an edge drag the outline follows the pointer before the document changes.
    double bodyHeight() const { return m_dragging ? m_dragHeight : m_height; }

    QRectF boundingRect() const override
    {
        // Runs from the caption top to one millimetre below the body.
        return QRectF(0, -DesignerScene::CaptionHeight, m_width, DesignerScene::CaptionHeight + bodyHeight() + 1);
    }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF caption(0, -DesignerScene::CaptionHeight, m_width, DesignerScene::CaptionHeight);
        // The current band's caption is tinted. setCurrentBand repaints both the old and the new
        // band so the tint moves.
        p->fillRect(caption, m_scene->currentBand() == m_index ? QColor(0xC8, 0xDC, 0xF0) : QColor(0xE4, 0xE4, 0xE4));
        QFont f(QString::fromLatin1(DefaultFontFamily));
        f.setPixelSize(3);
        p->setFont(f);
        p->setPen(QColor(0x40, 0x40, 0x40));
        p->drawText(caption.adjusted(1, 0, -1, 0), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
        const double px = m_scene->pixelsToMm(1);
        p->setPen(QPen(QColor(0xA0, 0xA0, 0xA0), px, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(0, 0, m_width, bodyHeight()));
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        m_scene->setCurrentBand(m_index);
        // Only the bottom edge is taken; elsewhere the view starts a rubber band.
        if (e->button() == Qt::LeftButton && std::abs(e->pos().y() - m_height) <= m_scene->pixelsToMm(4)) {
            prepareGeometryChange();
            m_dragging = true;
            m_dragHeight = m_height;
            e->accept();
            return;
        }
        // Ignoring the press lets the event travel on to the view's rubber-band selection.
        e->ignore();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (!m_dragging)
            return;
        prepareGeometryChange();
        // The height is snapped to the grid and never goes below 0.
        m_dragHeight = std::max(0.0, DesignerDocument::snap(e->pos().y()));
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *) override
    {
        if (!m_dragging)
            return;
        prepareGeometryChange();
        m_dragging = false;
        // m_dragging is already false, so the old height shows until the document's change reaches
        // setBand through sync.
        m_scene->commitBandHeight(m_index, m_dragHeight);
    }

private:
    DesignerScene *m_scene;
    int m_index;
    // -1 makes the first setBand see a change.
    double m_height = -1, m_width = -1, m_dragHeight = 0;
    QString m_caption;
    bool m_dragging = false;
};

DesignerScene::DesignerScene(DesignerDocument &doc, const DesignerFields &fields, QObject *parent)
    : QGraphicsScene(parent), m_doc(doc), m_fields(fields)
{
    // A single white rectangle under everything stands for the paper. The changed connection is
    // made before the first sync, so every later edit, undo, redo or page switch redraws the
    // scene.
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    setBackgroundBrush(QColor(0x9A, 0xA0, 0xA8));
    m_pageItem = addRect(QRectF(), Qt::NoPen, Qt::white);
    m_pageItem->setZValue(-10);
    connect(&m_doc, &DesignerDocument::changed, this, &DesignerScene::sync);
    sync();
}

DesignerScene::~DesignerScene()
{
    // The items go with the scene; nothing may look them up while they do.
    m_bands.clear();
}

double DesignerScene::pixelsToMm(double px) const
{
    const QList<QGraphicsView *> v = views();
    // The first view's m11 is pixels per millimetre. With no view, 96 dpi at zoom 1 is assumed,
    // which is 96 / 25.4 ≈ 3.78 px per mm. A non-positive scale counts as 1.
    const double scale = v.isEmpty() ? 96 / 25.4 : v.first()->transform().m11();
    return px / (scale > 0 ? scale : 1);
}

void DesignerScene::sync()
{
    const ReportPage &page = m_doc.page();
    const auto &bands = page.bands;
    QList<ObjectRef> bad;
    // Warnings are taken first, so each object item can be told whether it is flagged.
    m_warnings = m_doc.warnings(m_fields, &bad);
    while (m_bands.size() > bands.size())
        delete m_bands.takeLast();
    while (m_bands.size() < bands.size()) {
        auto *b = new BandItem(this, int(m_bands.size()));
        addItem(b);
        m_bands << b;
    }
    const double width = m_doc.bandWidth();
    // The layout starts at the top margin. For each band it adds the caption height, places the
    // body, then adds the body height and BandGap. For example, with a top margin of 10 and a
    // first band 20 high, the body sits at 15 and the next caption at 37.
    double y = page.margins.top();
    for (int bi = 0; bi < bands.size(); ++bi) {
        BandItem *item = m_bands[bi];
        item->setBand(bands[bi], width);
        y += CaptionHeight;
        item->setPos(page.margins.left(), y);
        y += bands[bi].height + BandGap;
        const auto &objects = bands[bi].objects;
        // Surplus items are deleted from the end. Because places are indexes, a surviving item may
        // now show a different object, and setObject takes care of that.
        while (item->objects.size() > objects.size())
            delete item->objects.takeLast();
        while (item->objects.size() < objects.size())
            item->objects << new ObjectItem(this, item);
        for (int oi = 0; oi < objects.size(); ++oi) {
            ObjectItem *o = item->objects[oi];
            o->ref = {bi, oi};
            o->setObject(objects[oi], bad.contains(o->ref));
        }
    }
    const QSizeF size = page.size();
    // The paper is drawn at least as tall as the page, and taller when the bands need more room.
    // The scene rect adds 10 mm on every side.
    const double height = std::max(size.height(), y + page.margins.bottom());
    m_pageItem->setRect(QRectF(QPointF(0, 0), QSizeF(size.width(), height)));
    setSceneRect(QRectF(-10, -10, size.width() + 20, height + 20));
    // A remembered band that no longer exists is forgotten.
    if (m_currentBand >= bands.size())
        m_currentBand = -1;
    emit warningsChanged(m_warnings);
}

QList<ObjectRef> DesignerScene::selectedRefs() const
{
    QList<ObjectRef> refs;
    // In the order of the page, so that alignment follows the first object in it.
    for (const BandItem *b : m_bands)
        for (const ObjectItem *o : b->objects)
            if (o->isSelected())
                refs << o->ref;
    return refs;
}

void DesignerScene::selectRefs(const QList<ObjectRef> &refs)
{
    clearSelection();
    // Refs with no item are skipped, for example an invalid ref returned by a refused addObject.
    for (const ObjectRef &r : refs)
        if (ObjectItem *o = itemOf(r))
            o->setSelected(true);
}

ObjectItem *DesignerScene::itemOf(const ObjectRef &ref) const
{
    // Returns nullptr for any place outside the current items.
    if (ref.band < 0 || ref.band >= m_bands.size() || ref.index < 0 || ref.index >= m_bands[ref.band]->objects.size())
        return nullptr;
    return m_bands[ref.band]->objects[ref.index];
}

int DesignerScene::bandAt(const QPointF &scenePos) const
{
    for (int i = 0; i < m_bands.size(); ++i) {
        // A band's strip runs from its caption top to the end of its bounding rect plus BandGap,
        // so the gap belongs to the band above. The strip also reaches 10 mm beyond each side. The
        // first match in page order wins.
        const QRectF r = m_bands[i]->mapRectToScene(m_bands[i]->boundingRect());
        if (scenePos.y() >= r.top() && scenePos.y() < r.bottom() + BandGap && scenePos.x() >= r.left() - 10 &&
            scenePos.x() <= r.right() + 10)
            return i;
    }
    return -1;
}

int DesignerScene::currentBand() const
{
    // A selection decides first. Its first ref is the earliest in page order.
    const QList<ObjectRef> sel = selectedRefs();
    if (!sel.isEmpty())
        return sel.first().band;
    if (m_currentBand >= 0)
        return m_currentBand;
    const auto &bands = m_doc.page().bands;
    for (int i = 0; i < bands.size(); ++i)
        if (bands[i].kind == ReportBand::Kind::MasterData)
            return i;
    return bands.isEmpty() ? -1 : 0;
}

void DesignerScene::setCurrentBand(int band)
{
    // Both the old and the new band are repainted so the caption tint moves. bandClicked is
    // emitted even when the band did not change. While objects are selected, currentBand() still
    // reports the selection's band.
    const int old = m_currentBand;
    m_currentBand = band;
    for (int i : {old, band})
        if (i >= 0 && i < m_bands.size())
            m_bands[i]->update();
    emit bandClicked(band);
}

QPointF DesignerScene::bandOrigin(int band) const
{
    return band >= 0 && band < m_bands.size() ? m_bands[band]->pos() : QPointF();
}

bool DesignerScene::dropField(const QString &expression, const QPointF &scenePos)
{
    const int band = bandAt(scenePos);
    if (band < 0 || expression.isEmpty())
        return false;
    ReportObject o;
    o.kind = ReportObject::Kind::Text;
    o.text = expression;
    // The position is converted into band coordinates. y is raised to 0, so a drop on the caption
    // lands at the top of the body. The new object is 40 × 6 mm and becomes the only selection.
    const QPointF local = scenePos - bandOrigin(band);
    o.x = local.x();
    o.y = std::max(0.0, local.y());
    o.width = 40;
    o.height = 6;
    const ObjectRef ref = m_doc.addObject(band, o);
    selectRefs({ref});
    return ref.isValid();
}

void DesignerScene::commitDrag()
{
    // Every selected item moved by the same step; the document snaps and keeps them in reach.
    const QList<ObjectRef> refs = selectedRefs();
    if (refs.isEmpty())
        return;
    // Qt moved all selected items by the same amount, so the first one's offset from its stored
    // position is the drag step.
    ObjectItem *first = itemOf(refs.first());
    const QPointF delta = first->pos() - QPointF(first->obj.x, first->obj.y);
    if (delta.isNull())
        return;
    if (refs.size() == 1) {
        // A single object dropped on another band goes into it.
        const QPointF centre = first->mapToScene(first->frameRect().center());
        int band = bandAt(centre);
        if (band < 0)
            band = refs.first().band;
        const QPointF local = first->scenePos() - bandOrigin(band);
        const ObjectRef moved = m_doc.setGeometry(refs.first(), QRectF(local, first->frameRect().size()), band);
        sync(); // also when the document refused: the item goes back
        selectRefs({moved});
        return;
    }
    // Several objects keep their bands. sync shows whatever snapping or clamping the document
    // applied.
    m_doc.moveObjects(refs, delta.x(), delta.y());
    sync();
}

void DesignerScene::commitResize(ObjectItem *item, const QRectF &rect)
{
    // sync runs whatever the result, so a refused resize shows the stored size again.
    m_doc.setGeometry(item->ref, rect);
    sync();
}

void DesignerScene::commitBandHeight(int band, double height)
{
    // An accepted height reaches the scene through the document's changed signal. Otherwise sync
    // is called here.
    if (!m_doc.setBandHeight(band, height))
        sync();
}

void DesignerScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    // Only field drags are accepted.
    event->setAccepted(event->mimeData()->hasFormat(QLatin1String(FieldMimeType)));
}

void DesignerScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // While moving, a field drag is also accepted only over a band, so the cursor shows no-drop
    // between and around bands.
    event->setAccepted(event->mimeData()->hasFormat(QLatin1String(FieldMimeType)) && bandAt(event->scenePos()) >= 0);
}

void DesignerScene::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    // Decoded as UTF-8, the encoding FieldTree uses to write the expression.
    const QString expression = QString::fromUtf8(event->mimeData()->data(QLatin1String(FieldMimeType)));
    event->setAccepted(dropField(expression, event->scenePos()));
}

void DesignerScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mousePressEvent(event);
    // A press on empty scene space, or on the paper outside any band or object, clears the
    // selection.
    if (!itemAt(event->scenePos(), QTransform()) || itemAt(event->scenePos(), QTransform()) == static_cast<QGraphicsItem *>(m_pageItem))
        clearSelection();
}

DesignerView::DesignerView(DesignerScene *scene, QWidget *parent) : QGraphicsView(scene, parent), m_scene(scene)
{
    setAcceptDrops(true);
    // RubberBandDrag allows selecting several objects. MinimalViewportUpdate together with the
    // item caches limits repaints to what changed. setZoom(1.0) sets the initial millimetre
    // transform.
    setDragMode(QGraphicsView::RubberBandDrag);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setZoom(1.0);
}

void DesignerView::setZoom(double zoom)
{
    // The zoom is clamped to 0.25–4. k is pixels per millimetre, so at zoom 1 a 210 mm width spans
    // about 794 px.
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    const double k = m_zoom * 96 / 25.4;
    setTransform(QTransform::fromScale(k, k));
}

void DesignerView::keyPressEvent(QKeyEvent *event)
{
    const QList<ObjectRef> refs = m_scene->selectedRefs();
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -DesignerDocument::Grid; break;
    case Qt::Key_Right: dx = DesignerDocument::Grid; break;
    case Qt::Key_Up: dy = -DesignerDocument::Grid; break;
    case Qt::Key_Down: dy = DesignerDocument::Grid; break;
    // The selection is cleared before deleting, because deleting shifts indexes and the selected
    // items would then stand for other objects.
    case Qt::Key_Delete:
        if (!refs.isEmpty()) {
            m_scene->clearSelection();
            m_scene->document().deleteObjects(refs);
            return;
        }
        break;
    default: break;
    }
    if ((dx != 0 || dy != 0) && !refs.isEmpty()) {
        // An auto-repeated key merges into the previous step, so holding an arrow is undone at
        // once.
        if (event->modifiers() & Qt::ShiftModifier)
            m_scene->document().resizeObjects(refs, dx, dy, event->isAutoRepeat());
        else
            m_scene->document().moveObjects(refs, dx, dy, event->isAutoRepeat());
        return;
    }
    // Keys with nothing selected, and any other key, go to the base view, which for example
    // scrolls.
    QGraphicsView::keyPressEvent(event);
}

} // namespace platform::report
