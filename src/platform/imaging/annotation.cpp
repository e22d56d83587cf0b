/*
 * Keeps picture marks as shapes in picture pixels, turns them to and from versioned JSON, finds
 * the shape under the mouse and paints them with QPainter. The kKinds table is shared by kindName,
 * toJson and fromJson, so it ties each kind to its JSON name and to the fewest points fromJson
 * accepts. Hit testing goes from shapeAt through Shape::distanceTo, which uses the
 * segment-distance helper. Painting goes from annotated, which scales a painter from picture
 * pixels to the image, through drawAnnotation to drawShape. A length's label needs the
 * annotation's calibration, so drawShape takes the Annotation as well as the Shape.
 */
#include "platform/imaging/annotation.h"

#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace platform::imaging {

namespace {

// Each kind's JSON name; fromJson rejects a name missing from this table, and a shape with fewer
// points than its entry asks for.
const struct {
    Shape::Kind kind;
    const char *name;
    int points; // how many points it needs at least
} kKinds[] = {
    {Shape::Kind::Arrow, "arrow", 2},       {Shape::Kind::Ellipse, "ellipse", 2}, {Shape::Kind::Rect, "rect", 2},
    {Shape::Kind::Freehand, "freehand", 2}, {Shape::Kind::Text, "text", 1},       {Shape::Kind::Length, "length", 2},
};

// The arrow head's side length grows with the line width but never falls below 12: width 3 gives
// 12, width 5 gives 20.
double arrowHead(const Shape &s) { return qMax(12.0, s.width * 4); }

// Labels and lengths share this bold font; the pixel size is rounded and kept at least 1, because
// QFont does not take a pixel size below 1.
QFont labelFont(double size)
{
    QFont f;
    f.setPixelSize(qMax(1, qRound(size)));
    f.setBold(true);
    return f;
}

// Ellipses and rectangles are spanned by their first two points; normalizing lets them be dragged
// in any direction. With fewer than two points the result is an empty rectangle.
QRectF rectOf(const Shape &s)
{
    return s.points.size() >= 2 ? QRectF(s.points[0], s.points[1]).normalized() : QRectF();
}

// Where a length's label goes: beside the middle of its line.
QPointF lengthLabelAt(const Shape &s)
{
    const QLineF l(s.points[0], s.points[1]);
    return l.center() + QPointF(s.width + 4, -s.width - 4);
}

// The same box serves bounds() and hit testing, so a text is picked exactly where it is drawn.
QRectF textBox(const QString &text, double size, const QPointF &at)
{
    const QFontMetricsF fm(labelFont(size));
    // The anchor is the text's baseline start, as drawText takes it.
    return QRectF(at.x(), at.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
}

// Projects p onto the segment and clamps the projection parameter to [0,1], so points past an end
// are measured to that end. With a=(0,0), b=(10,0) and p=(15,3), t=1.5 is clamped to 1 and the
// distance is |(15,3)-(10,0)| ≈ 5.83. A zero-length segment uses t=0, which is the distance to a.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - a, ab) / len2, 1.0) : 0.0;
    return QLineF(p, a + ab * t).length();
}

// The shadow is drawn first, offset down and right by size/16 (1.5 px for size 24, at least 1),
// and the coloured text goes over it.
void outlinedText(QPainter &p, const QPointF &at, const QString &text, const QColor &color, double size)
{
    p.setFont(labelFont(size));
    // A dark shadow keeps a light label readable on a light picture.
    const double d = qMax(1.0, size / 16);
    p.setPen(QColor(0, 0, 0, 200));
    p.drawText(at + QPointF(d, d), text);
    p.setPen(color);
    p.drawText(at, text);
}

} // namespace

// Returns an empty string for a kind missing from kKinds.
QString kindName(Shape::Kind kind)
{
    for (const auto &k : kKinds)
        if (k.kind == kind)
            return QLatin1String(k.name);
    return {};
}

// A text's box comes from its font metrics. Every other shape takes the bounding box of its
// points, widened by half the line width plus one pixel, and an arrow also by its head length,
// because the head reaches out sideways from the tip.
QRectF Shape::bounds() const
{
    if (points.isEmpty())
        return {};
    QRectF r;
    if (kind == Kind::Text)
        return textBox(text, textSize, points[0]);
    QPolygonF poly(points);
    r = poly.boundingRect();
    double m = width / 2 + 1;
    if (kind == Kind::Arrow)
        m += arrowHead(*this);
    r = r.adjusted(-m, -m, m, m);
    return r;
}

// The result 1e9 stands for "not near". A text counts as 0 anywhere inside its box; every other
// shape measures to its drawn outline, not its inside.
double Shape::distanceTo(const QPointF &p) const
{
    if (points.isEmpty())
        return 1e9;
    switch (kind) {
    case Kind::Text:
        return textBox(text, textSize, points[0]).contains(p) ? 0 : 1e9;
    case Kind::Rect: {
        const QRectF r = rectOf(*this);
        // The four edges in order, closed by wrapping the index with % 4.
        const QPointF c[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        double d = 1e9;
        for (int i = 0; i < 4; ++i)
            d = qMin(d, distanceToSegment(p, c[i], c[(i + 1) % 4]));
        return d;
    }
    // k is 1 on the outline, below 1 inside and above 1 outside. For a=20, b=10 and a point (0,15)
    // from the centre, k=1.5, giving 0.5·10 = 5 px. An ellipse thinner than a pixel is treated as
    // its diagonal line.
    case Kind::Ellipse: {
        const QRectF r = rectOf(*this);
        const double a = r.width() / 2, b = r.height() / 2;
        if (a < 1 || b < 1)
            return distanceToSegment(p, r.topLeft(), r.bottomRight());
        // Near the outline: the radial distance, scaled back to pixels.
        const QPointF q = p - r.center();
        const double k = std::sqrt(q.x() * q.x() / (a * a) + q.y() * q.y() / (b * b));
        return std::abs(k - 1) * qMin(a, b);
    }
    case Kind::Length: {
        double d = distanceToSegment(p, points[0], points[1]);
        return d;
    }
    // Both are measured as polylines; an arrow has only its two points. A single point has no
    // segments, so the distance is measured to that point.
    case Kind::Arrow:
    case Kind::Freehand: {
        double d = 1e9;
        for (int i = 1; i < points.size(); ++i)
            d = qMin(d, distanceToSegment(p, points[i - 1], points[i]));
        return points.size() == 1 ? QLineF(p, points[0]).length() : d;
    }
    }
    return 1e9;
}

void Shape::translate(const QPointF &by)
{
    for (QPointF &pt : points)
        pt += by;
}

double Shape::length() const
{
    return points.size() >= 2 ? QLineF(points[0], points[1]).length() : 0;
}

// Text size is written only for texts and lengths, and text only for texts. A colour with alpha
// below 255 is written as #AARRGGBB so the transparency survives; otherwise it is written as
// #RRGGBB.
QByteArray Annotation::toJson() const
{
    QJsonArray list;
    for (const Shape &s : shapes) {
        QJsonObject o;
        o.insert(QStringLiteral("kind"), kindName(s.kind));
        QJsonArray pts;
        for (const QPointF &p : s.points) {
            // Tenths of a pixel are as fine as a mouse places them.
            pts.append(std::round(p.x() * 10) / 10);
            pts.append(std::round(p.y() * 10) / 10);
        }
        o.insert(QStringLiteral("pts"), pts);
        o.insert(QStringLiteral("color"), s.color.name(s.color.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb));
        o.insert(QStringLiteral("width"), s.width);
        if (s.kind == Shape::Kind::Text || s.kind == Shape::Kind::Length)
            o.insert(QStringLiteral("size"), s.textSize);
        if (s.kind == Shape::Kind::Text)
            o.insert(QStringLiteral("text"), s.text);
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("v"), 1);
    // With no calibration the key is left out; fromJson then reads 0.
    if (mmPerPixel > 0)
        root.insert(QStringLiteral("mm_per_px"), mmPerPixel);
    root.insert(QStringLiteral("shapes"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Builds a separate Annotation and assigns it to *out only at the end, so any failure leaves *out
// unchanged. The first bad shape stops the whole parse.
bool Annotation::fromJson(const QByteArray &json, Annotation *out, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not an object"));
    const QJsonObject root = doc.object();
    // A missing "v" reads as 0 and is refused like any other version.
    if (root.value(QStringLiteral("v")).toInt() != 1)
        return fail(QStringLiteral("unknown version"));
    Annotation a;
    // A negative or missing calibration becomes 0, which means pixels.
    a.mmPerPixel = qMax(0.0, root.value(QStringLiteral("mm_per_px")).toDouble());
    for (const QJsonValue &v : root.value(QStringLiteral("shapes")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString kind = o.value(QStringLiteral("kind")).toString();
        const auto *k = std::find_if(std::begin(kKinds), std::end(kKinds),
                                     [&](const auto &x) { return kind == QLatin1String(x.name); });
        if (k == std::end(kKinds))
            return fail(QStringLiteral("unknown shape \"%1\"").arg(kind));
        Shape s;
        s.kind = k->kind;
        const QJsonArray pts = o.value(QStringLiteral("pts")).toArray();
        // The coordinates are read in x,y pairs; an odd last number is ignored.
        for (int i = 0; i + 1 < pts.size(); i += 2)
            s.points.append(QPointF(pts[i].toDouble(), pts[i + 1].toDouble()));
        if (s.points.size() < k->points)
            return fail(QStringLiteral("a %1 with %2 point(s)").arg(kind).arg(s.points.size()));
        s.color = QColor(o.value(QStringLiteral("color")).toString());
        if (!s.color.isValid())
            return fail(QStringLiteral("a %1 without a colour").arg(kind));
        // A missing width or size takes the same default as Shape, 3 or 24, and out-of-range
        // values are clamped.
        s.width = qBound(0.5, o.value(QStringLiteral("width")).toDouble(3), 200.0);
        s.textSize = qBound(4.0, o.value(QStringLiteral("size")).toDouble(24), 2000.0);
        s.text = o.value(QStringLiteral("text")).toString();
        a.shapes.append(s);
    }
    *out = a;
    return true;
}

// With 0.1 mm per pixel, a 245.4 px line reads "24.5 mm"; without a calibration it reads "245 px".
QString Annotation::lengthText(const Shape &s) const
{
    if (mmPerPixel > 0)
        return QString::number(s.length() * mmPerPixel, 'f', 1) + QStringLiteral(" mm");
    return QString::number(qRound(s.length())) + QStringLiteral(" px");
}

// Searches from the end because later shapes are drawn over earlier ones. Half the line width is
// added so a thick line can be picked on its edge, not only on its centre.
int Annotation::shapeAt(const QPointF &p, double tolerance) const
{
    for (int i = int(shapes.size()) - 1; i >= 0; --i)
        if (shapes[i].distanceTo(p) <= tolerance + shapes[i].width / 2)
            return i;
    return -1;
}

void drawShape(QPainter &p, const Shape &s, const Annotation &a)
{
    if (s.points.isEmpty())
        return;
    // Round caps and joins so freehand strokes and corners have no spikes.
    QPen pen(s.color, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (s.kind) {
    case Shape::Kind::Rect:
        p.drawRect(rectOf(s));
        break;
    case Shape::Kind::Ellipse:
        p.drawEllipse(rectOf(s));
        break;
    case Shape::Kind::Freehand:
        p.drawPolyline(QPolygonF(s.points));
        break;
    case Shape::Kind::Arrow: {
        const QLineF line(s.points[0], s.points[1]);
        const double head = arrowHead(s);
        // The line stops where the head begins, so a wide line does not poke through its tip.
        QLineF shaft(line);
        // The shaft is shortened by 0.8 of the head length, but only when the line is longer than
        // the head, so the shaft still ends inside the filled head.
        if (line.length() > head)
            shaft.setLength(line.length() - head * 0.8);
        p.drawLine(shaft);
        if (line.length() > 0) {
            // The angle is taken with y flipped into the usual mathematical sense, and the negated
            // sine flips it back. a1 and a2 lie one head length back from the tip, π/7 to either
            // side of the line.
            const double angle = std::atan2(-line.dy(), line.dx());
            const QPointF tip = line.p2();
            const QPointF a1 = tip - QPointF(std::cos(angle - M_PI / 7) * head, -std::sin(angle - M_PI / 7) * head);
            const QPointF a2 = tip - QPointF(std::cos(angle + M_PI / 7) * head, -std::sin(angle + M_PI / 7) * head);
            // A 1 px pen for the filled head, so the line width does not fatten the triangle.
            p.setPen(QPen(s.color, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(s.color);
            p.drawPolygon(QPolygonF({tip, a1, a2}));
        }
        break;
    }
    case Shape::Kind::Length: {
        const QLineF line(s.points[0], s.points[1]);
        p.drawLine(line);
        // Ticks across both ends.
        if (line.length() > 0) {
            // The tick length is half the tick: it runs d to each side of the end point, so it
            // spans 2·max(6, 3·width).
            QLineF n = line.normalVector();
            n.setLength(qMax(6.0, s.width * 3));
            const QPointF d = n.p2() - n.p1();
            p.drawLine(line.p1() - d, line.p1() + d);
            p.drawLine(line.p2() - d, line.p2() + d);
        }
        outlinedText(p, lengthLabelAt(s), a.lengthText(s), s.color, s.textSize);
        break;
    }
    case Shape::Kind::Text:
        outlinedText(p, s.points[0], s.text, s.color, s.textSize);
        break;
    }
}

// Saves and restores the painter so the antialiasing hints and the pens and brushes set per shape
// do not leak to the caller.
void drawAnnotation(QPainter &painter, const Annotation &annotation)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Shape &s : annotation.shapes)
        drawShape(painter, s, annotation);
    painter.restore();
}

// Converting to RGB32 gives a format QPainter can paint on, and it drops alpha. The device pixel
// ratio is set to 1 while painting so the scale works in real image pixels, then restored. For
// example, a 1000 px wide image of a 4000 px wide picture gives a scale of 0.25.
QImage annotated(const QImage &image, const QSize &pictureSize, const Annotation &annotation)
{
    if (annotation.isEmpty() || image.isNull() || pictureSize.isEmpty())
        return image;
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1);
    QPainter p(&out);
    p.scale(double(out.width()) / pictureSize.width(), double(out.height()) / pictureSize.height());
    drawAnnotation(p, annotation);
    p.end();
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

// The device pixel ratio is set to 1 while drawing, so the sizes below are in real pixels, and
// then restored. The font is 1/14 of the image height, at least 10 px: a 700 px tall image gets 50
// px text. The band is as wide as the text plus padding, and it sits on the bottom edge.
void drawCaption(QImage &image, const QString &text)
{
    if (image.isNull() || text.isEmpty())
        return;
    const double dpr = image.devicePixelRatio();
    image.setDevicePixelRatio(1);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f;
    f.setPixelSize(qMax(10, image.height() / 14));
    p.setFont(f);
    const QFontMetrics fm(f);
    const int pad = qMax(2, fm.height() / 5);
    const QRect band(0, image.height() - fm.height() - 2 * pad, fm.horizontalAdvance(text) + 4 * pad,
                     fm.height() + 2 * pad);
    p.fillRect(band, QColor(0, 0, 0, 170));
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignCenter, text);
    p.end();
    image.setDevicePixelRatio(dpr);
}

} // namespace platform::imaging
