#pragma once
// A picture view on which marks are drawn with the mouse: arrows, ellipses, rectangles,
// freehand lines, text labels and length lines, and a line of known length that calibrates the
// picture. With the select tool a mark is picked, dragged, or changed at an end point; Delete
// removes it, Ctrl+Z and Ctrl+Y undo and redo. Where nothing is picked a drag pans as in the
// plain view. The marks are kept in the picture's own pixels, whatever the zoom.

#include "platform/imaging/annotation.h"
#include "platform/widgets/imageview.h"

#include <functional>

namespace platform::widgets {

class AnnotationView : public ImageView
{
    Q_OBJECT
public:
    enum class Tool { Select, Arrow, Ellipse, Rect, Freehand, Text, Length, Calibrate };

    explicit AnnotationView(QWidget *parent = nullptr);

    void setTool(Tool tool);
    Tool tool() const { return m_tool; }
    // Marks may be drawn (off for a clip or a missing picture).
    void setEditable(bool on);
    bool isEditable() const { return m_editable; }

    // New marks: the undo history starts again and the marks count as saved.
    void setAnnotation(const imaging::Annotation &annotation);
    const imaging::Annotation &annotation() const { return m_annotation; }
    bool isModified() const { return m_annotation != m_saved; }
    void setSaved() { m_saved = m_annotation; }
    void setMarksVisible(bool on);
    bool marksVisible() const { return m_visible; }

    // The colour and width of new marks, and of the picked one (an undoable change).
    void setPenColor(const QColor &color);
    QColor penColor() const { return m_color; }
    void setPenWidth(double width);
    double penWidth() const { return m_width; }

    int selected() const { return m_selected; }
    void select(int index);
    void deleteSelected();
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    void undo();
    void redo();

    // Asks the text of a new label; false when the user cancelled.
    using TextAsker = std::function<bool(QString *text)>;
    void setTextAsker(TextAsker asker) { m_askText = std::move(asker); }
    // Asks the known length in millimetres of a line of pixels long; false when cancelled.
    using LengthAsker = std::function<bool(double pixels, double *mm)>;
    void setLengthAsker(LengthAsker asker) { m_askLength = std::move(asker); }

    // Between viewport coordinates and the picture's own pixels.
    QPointF toPicture(const QPointF &viewPos) const;
    QPointF toView(const QPointF &picturePos) const;

signals:
    void annotationChanged();
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double viewScale() const; // view pixels per picture pixel
    QRect viewRectOf(const QRectF &pictureRect) const;
    void remember(); // the marks before a change, for undo
    void changed();
    void repaintAround(const imaging::Shape &shape);
    QSizeF pictureSize() const;

    Tool m_tool = Tool::Select;
    bool m_editable = true;
    bool m_visible = true;
    imaging::Annotation m_annotation, m_saved;
    QList<imaging::Annotation> m_undo, m_redo;
    QColor m_color = Qt::yellow;
    double m_width = 4;
    int m_selected = -1;
    // A mark being drawn, moved or changed at an end point (-1: moved whole).
    enum class Drag { None, Draw, Move, Point, Pan } m_drag = Drag::None;
    imaging::Shape m_drawing;
    int m_dragPoint = -1;
    QPointF m_dragFrom; // picture pixels
    imaging::Annotation m_beforeDrag;
    TextAsker m_askText;
    LengthAsker m_askLength;
};

} // namespace platform::widgets
