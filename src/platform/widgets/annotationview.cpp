/*
 * An ImageView that lets the user draw, pick, move and reshape marks on the picture, with every
 * mark held in picture pixels and mapped through imageRect and viewScale. A mouse press chooses a
 * drag mode (pan, end point, move or draw) that the later move and release events follow. Undo and
 * redo keep whole copies of the annotation. remember pushes the current state before each edit and
 * clears redo, and a drag records one entry on release only if something changed. The text and
 * calibrate tools ask the user through the m_askText and m_askLength callbacks.
 */
#include "platform/widgets/annotationview.h"

#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

namespace platform::widgets {

using imaging::Annotation;


namespace {
// Both values are divided by viewScale where they are used, so at scale 2 the 6-pixel pick
// tolerance becomes 3 picture pixels.
constexpr double kPickTolerance = 6; // view pixels
constexpr double kMinDrag = 3;       // view pixels: less is a click

// Length, Calibrate and Select all give a Length mark, so a calibration is drawn as a length line.
imaging::Shape::Kind kindOf(AnnotationView::Tool tool)
{
    switch (tool) {
    case AnnotationView::Tool::Arrow: return imaging::Shape::Kind::Arrow;
    case AnnotationView::Tool::Ellipse: return imaging::Shape::Kind::Ellipse;
    case AnnotationView::Tool::Rect: return imaging::Shape::Kind::Rect;
    case AnnotationView::Tool::Freehand: return imaging::Shape::Kind::Freehand;
    case AnnotationView::Tool::Text: return imaging::Shape::Kind::Text;
    case AnnotationView::Tool::Length:
    case AnnotationView::Tool::Calibrate:
    case AnnotationView::Tool::Select: break;
    }
    return imaging::Shape::Kind::Length;
}
} // namespace

// Strong focus lets the undo, delete and escape keys reach the view. With tracking off, move
// events arrive only while a button is held.
AnnotationView::AnnotationView(QWidget *parent) : ImageView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
}

// A change of tool cancels any drag in progress, and every tool but Select drops the selection.
void AnnotationView::setTool(Tool tool)
{
    m_tool = tool;
    m_drag = Drag::None;
    viewport()->setCursor(tool == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
    if (tool != Tool::Select)
        select(-1);
}

// Switching editing off leaves only picking and panning, since mousePressEvent pans whenever the
// view is not editable.
void AnnotationView::setEditable(bool on)
{
    m_editable = on;
    if (!on) {
        setTool(Tool::Select);
        select(-1);
    }
}

// Replaces the marks wholesale, keeps a copy in m_saved, and starts a fresh history with nothing
// selected.
void AnnotationView::setAnnotation(const Annotation &annotation)
{
    m_annotation = annotation;
    m_saved = annotation;
    m_undo.clear();
    m_redo.clear();
    m_selected = -1;
    m_drag = Drag::None;
    emit selectionChanged(-1);
    emit annotationChanged();
    viewport()->update();
}

void AnnotationView::setMarksVisible(bool on)
{
    m_visible = on;
    if (!on)
        select(-1);
    viewport()->update();
}

// Sets the colour for new marks and recolours the selected mark as one undo step. A selection that
// already has the colour adds no empty step.
void AnnotationView::setPenColor(const QColor &color)
{
    m_color = color;
    if (m_selected >= 0 && m_annotation.shapes[m_selected].color != color) {
        remember();
        m_annotation.shapes[m_selected].color = color;
        changed();
    }
}

void AnnotationView::setPenWidth(double width)
{
    m_width = width;
    if (m_selected >= 0 && m_annotation.shapes[m_selected].width != width) {
        remember();
        m_annotation.shapes[m_selected].width = width;
        changed();
    }
}

// An index past the end becomes -1, and choosing the current selection again emits nothing.
void AnnotationView::select(int index)
{
    if (index >= m_annotation.shapes.size())
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    emit selectionChanged(index);
    viewport()->update();
}

void AnnotationView::deleteSelected()
{
    if (m_selected < 0 || !m_editable)
        return;
    remember();
    m_annotation.shapes.removeAt(m_selected);
    m_selected = -1;
    emit selectionChanged(-1);
    changed();
}

// Both undo and redo clear the selection, since the restored list may not have the selected index.
void AnnotationView::undo()
{
    if (m_undo.isEmpty())
        return;
    m_redo.append(m_annotation);
    m_annotation = m_undo.takeLast();
    select(-1);
    emit annotationChanged();
    viewport()->update();
}

void AnnotationView::redo()
{
    if (m_redo.isEmpty())
        return;
    m_undo.append(m_annotation);
    m_annotation = m_redo.takeLast();
    select(-1);
    emit annotationChanged();
    viewport()->update();
}

// Must run before the annotation is changed, since it saves the state being replaced.
void AnnotationView::remember()
{
    m_undo.append(m_annotation);
    m_redo.clear();
}

void AnnotationView::changed()
{
    emit annotationChanged();
    viewport()->update();
}

QSizeF AnnotationView::pictureSize() const { return image().deviceIndependentSize(); }

// View pixels per picture pixel: a 1000-pixel-wide picture shown 500 pixels wide gives 0.5, and an
// empty picture gives 1.
double AnnotationView::viewScale() const
{
    const QSizeF size = pictureSize();
    return size.width() > 0 ? imageRect().width() / size.width() : 1.0;
}

QPointF AnnotationView::toPicture(const QPointF &viewPos) const
{
    return (viewPos - QPointF(imageRect().topLeft())) / viewScale();
}

QPointF AnnotationView::toView(const QPointF &picturePos) const
{
    return QPointF(imageRect().topLeft()) + picturePos * viewScale();
}

QRect AnnotationView::viewRectOf(const QRectF &pictureRect) const
{
    return QRectF(toView(pictureRect.topLeft()), toView(pictureRect.bottomRight())).toAlignedRect();
}

// A Length mark also carries a label near the midpoint of its line. Its area is estimated from a
// Text shape with a wide sample string at that offset, and the result is widened by 4 view pixels
// for pen and antialiasing.
void AnnotationView::repaintAround(const imaging::Shape &shape)
{
    // Only what the mark covers (before and after a step is painted by two calls): a drag step
    // repaints a small part of the picture, not all of it.
    const imaging::Shape *s = &shape;
    QRectF r = s->bounds();
    if (s->kind == imaging::Shape::Kind::Length)
        r |= imaging::Shape{imaging::Shape::Kind::Text, {s->points.value(0)}, s->color, s->width, QStringLiteral("0000.0 mm"), s->textSize}
                 .bounds()
                 .translated(QLineF(s->points.value(0), s->points.value(1)).center() - s->points.value(0) +
                             QPointF(s->width + 4, -s->width - 4));
    viewport()->update(viewRectOf(r).adjusted(-4, -4, 4, 4));
}

void AnnotationView::paintEvent(QPaintEvent *event)
{
    ImageView::paintEvent(event);
    if (image().isNull() || !m_visible)
        return;
    // The painter is scaled into picture pixels, so sizes meant to stay fixed on screen are
    // divided by k. The handles, for example, are 8 view pixels at any zoom.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(imageRect().topLeft());
    const double k = viewScale();
    p.scale(k, k);
    imaging::drawAnnotation(p, m_annotation);
    if (m_drag == Drag::Draw)
        imaging::drawShape(p, m_drawing, m_annotation);
    if (m_selected >= 0 && m_selected < m_annotation.shapes.size()) {
        const imaging::Shape &s = m_annotation.shapes[m_selected];
        QPen dash(QColor(0, 160, 255), 1.5 / k, Qt::DashLine);
        dash.setCosmetic(false);
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRect(s.bounds());
        // The end points that can be dragged.
        if (s.kind != imaging::Shape::Kind::Freehand && s.kind != imaging::Shape::Kind::Text) {
            p.setPen(QPen(Qt::white, 1 / k));
            p.setBrush(QColor(0, 160, 255));
            for (const QPointF &pt : s.points)
                p.drawRect(QRectF(pt - QPointF(4 / k, 4 / k), QSizeF(8 / k, 8 / k)));
        }
    }
}

void AnnotationView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_drag = Drag::None;
    // Any other button, a missing image, a read-only view or hidden marks make the press a pan.
    if (event->button() != Qt::LeftButton || image().isNull() || !m_editable || !m_visible) {
        m_drag = Drag::Pan;
        ImageView::mousePressEvent(event);
        return;
    }
    const QPointF at = toPicture(event->position());
    m_dragFrom = at;
    const double tolerance = kPickTolerance / viewScale();
    if (m_tool == Tool::Select) {
        // An end point of the picked mark, then any mark under the cursor, else a pan.
        if (m_selected >= 0) {
            const imaging::Shape &s = m_annotation.shapes[m_selected];
            if (s.kind != imaging::Shape::Kind::Freehand && s.kind != imaging::Shape::Kind::Text)
                for (int i = 0; i < s.points.size(); ++i)
                    if (QLineF(s.points[i], at).length() <= tolerance + 4 / viewScale()) {
                        m_drag = Drag::Point;
                        m_dragPoint = i;
                        // Shapes are edited live during the drag, so the state before it is kept
                        // for the undo entry made on release.
                        m_beforeDrag = m_annotation;
                        return;
                    }
        }
        const int hit = m_annotation.shapeAt(at, tolerance);
        select(hit);
        if (hit >= 0) {
            m_drag = Drag::Move;
            m_beforeDrag = m_annotation;
            return;
        }
        m_drag = Drag::Pan;
        ImageView::mousePressEvent(event);
        return;
    }
    if (m_tool == Tool::Text) {
        QString text;
        // A cancelled prompt or blank text adds nothing. The size scales with the picture: 880
        // pixels high gives 40, and the floor is 12.
        if (!m_askText || !m_askText(&text) || text.trimmed().isEmpty())
            return;
        imaging::Shape s;
        s.kind = imaging::Shape::Kind::Text;
        s.points = {at};
        s.color = m_color;
        s.width = m_width;
        s.text = text.trimmed();
        s.textSize = qMax(12.0, pictureSize().height() / 22);
        remember();
        m_annotation.shapes.append(s);
        changed();
        return;
    }
    m_drawing = imaging::Shape();
    m_drawing.kind = kindOf(m_tool);
    // Two-point marks start with both ends at the press and the second follows the cursor;
    // freehand starts with one point and grows.
    m_drawing.points = {at, at};
    m_drawing.color = m_color;
    m_drawing.width = m_width;
    m_drawing.textSize = qMax(12.0, pictureSize().height() / 30);
    if (m_drawing.kind == imaging::Shape::Kind::Freehand)
        m_drawing.points = {at};
    m_drag = Drag::Draw;
}

void AnnotationView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::Pan || m_drag == Drag::None) {
        ImageView::mouseMoveEvent(event);
        return;
    }
    const QPointF at = toPicture(event->position());
    switch (m_drag) {
    // Both the old and the new extent of the mark are repainted, so shrinking leaves no trail.
    case Drag::Draw:
        repaintAround(m_drawing);
        if (m_drawing.kind == imaging::Shape::Kind::Freehand) {
            // A freehand point is added only once the cursor has moved 1.5 view pixels from the
            // last one, which keeps the stroke from piling up points.
            if (QLineF(m_drawing.points.last(), at).length() * viewScale() >= 1.5)
                m_drawing.points.append(at);
        } else {
            m_drawing.points[1] = at;
        }
        repaintAround(m_drawing);
        break;
    case Drag::Move: {
        imaging::Shape &s = m_annotation.shapes[m_selected];
        repaintAround(s);
        s.translate(at - m_dragFrom);
        // Each step moves by the offset since the last event, so the offsets never add up twice.
        m_dragFrom = at;
        repaintAround(s);
        break;
    }
    case Drag::Point: {
        imaging::Shape &s = m_annotation.shapes[m_selected];
        repaintAround(s);
        s.points[m_dragPoint] = at;
        repaintAround(s);
        break;
    }
    case Drag::None:
    case Drag::Pan: break;
    }
}

void AnnotationView::mouseReleaseEvent(QMouseEvent *event)
{
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag == Drag::Pan || drag == Drag::None) {
        ImageView::mouseReleaseEvent(event);
        return;
    }
    if (drag == Drag::Move || drag == Drag::Point) {
        // A press and release without movement leaves the history untouched.
        if (m_beforeDrag != m_annotation) {
            m_undo.append(m_beforeDrag);
            m_redo.clear();
            changed();
        }
        return;
    }
    // A drawn mark: a mere click draws nothing.
    QRectF span = QPolygonF(m_drawing.points).boundingRect();
    viewport()->update();
    // Under 3 view pixels in both directions the drag counts as a click and no mark is added.
    if (qMax(span.width(), span.height()) * viewScale() < kMinDrag)
        return;
    if (m_tool == Tool::Calibrate) {
        double mm = 0;
        if (!m_askLength || !m_askLength(m_drawing.length(), &mm) || mm <= 0)
            return;
        remember();
        // The mark's length in picture pixels and the millimetres entered set the scale: a
        // 200-pixel line given as 50 mm makes 0.25 mm per pixel. The calibration line is then kept
        // as a mark.
        m_annotation.mmPerPixel = mm / m_drawing.length();
    } else {
        remember();
    }
    m_annotation.shapes.append(m_drawing);
    changed();
}

void AnnotationView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo) ||
               (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) {
        redo();
    } else if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteSelected();
    } else if (event->key() == Qt::Key_Escape && (m_selected >= 0 || m_drag == Drag::Draw)) {
        m_drag = Drag::None;
        select(-1);
        viewport()->update();
    } else {
        // Unhandled keys go to ImageView without being accepted here.
        ImageView::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace platform::widgets
