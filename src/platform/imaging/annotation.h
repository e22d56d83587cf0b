#pragma once
// Marks drawn over a picture as vector data: arrows, ellipses, rectangles, freehand lines, text
// labels and measured lengths, in the picture's own pixels. The picture itself is never changed;
// the marks are kept beside it as JSON and drawn over it at whatever size it is shown or printed.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace platform::imaging {

struct Shape {
    enum class Kind { Arrow, Ellipse, Rect, Freehand, Text, Length };
    Kind kind = Kind::Arrow;
    // Two points (from, to) for all but a freehand line (every point) and a text (its anchor).
    QList<QPointF> points;
    QColor color = Qt::yellow;
    double width = 3;     // line width in picture pixels
    QString text;         // a label's text
    double textSize = 24; // a label's and a length's text height in picture pixels

    bool operator==(const Shape &o) const = default;
    // The area the shape covers when drawn, with its line and label.
    QRectF bounds() const;
    // The distance from p to the shape's line (or into its label); for picking one with the mouse.
    double distanceTo(const QPointF &p) const;
    void translate(const QPointF &by);
    // A length line's length in picture pixels.
    double length() const;
};

struct Annotation {
    QList<Shape> shapes;
    // Millimetres per picture pixel from a calibration; 0 when lengths are given in pixels.
    double mmPerPixel = 0;

    bool operator==(const Annotation &o) const = default;
    bool isEmpty() const { return shapes.isEmpty(); }
    // Compact JSON: {"v":1,"mm_per_px":0.1,"shapes":[{"kind":"arrow","pts":[x,y,...],...}]}.
    QByteArray toJson() const;
    // False, with *error, when the text is not such JSON; *out is left as it was then.
    static bool fromJson(const QByteArray &json, Annotation *out, QString *error = nullptr);
    // A length as the user reads it: "12.3 mm" with a calibration, "245 px" without.
    QString lengthText(const Shape &s) const;
    // The top-most shape within tolerance (picture pixels) of p; -1 when none.
    int shapeAt(const QPointF &p, double tolerance) const;
};

QString kindName(Shape::Kind kind);

// Draws the marks with the painter already set so that one unit is one picture pixel.
void drawAnnotation(QPainter &painter, const Annotation &annotation);
void drawShape(QPainter &painter, const Shape &shape, const Annotation &annotation);
// The picture with its marks: image holds the picture scaled to any size; pictureSize is the
// picture's own (the marks' coordinates). The image is returned as it is when there are no marks.
QImage annotated(const QImage &image, const QSize &pictureSize, const Annotation &annotation);
// A band with text at the picture's lower left (an earlier picture's date), sized to the picture.
void drawCaption(QImage &image, const QString &text);

} // namespace platform::imaging
