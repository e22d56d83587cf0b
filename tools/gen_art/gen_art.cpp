// Builds the program's icon lists and window pictures: icons come from the Tango theme (public
// domain), with small badges drawn on top where one picture has to say "add", "edit", "delete"...;
// the pictures of the windows are drawn here. Run by tools/gen_icons.sh; the output is committed.
//
//   gen_art <tango theme folder> <resources folder>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Theme folder from the first argument; set once in main before any icon is looked up, and read by
// themeIcon.
QString g_theme;
// Counts every missing icon and every unwritten file or resource list; main returns 1 when it is
// non-zero. Drawing always goes on after a failure.
int g_failures = 0;

// Returns the named icon at size x size, premultiplied ARGB so it can be painted over, or a null
// image after reporting a failure.
QImage themeIcon(const QString &name, int size)
{
    const QString dir = g_theme + QStringLiteral("/%1x%1").arg(size);
    // Searches the size's folder and all its subfolders for "<name>.png" and takes the first file
    // the iterator yields, so which category folder holds the icon does not matter.
    QDirIterator it(dir, {name + QStringLiteral(".png")}, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext()) {
        QImage img(it.next());
        if (!img.isNull())
            return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Some sizes are missing from the theme: scale the 32-pixel one down.
    if (size != 32) {
        // The recursion stops here because the 32-pixel call never recurses again. If a 24-pixel
        // request finds no 32-pixel icon either, the failure is printed and counted twice, once at
        // each level.
        QImage big = themeIcon(name, 32);
        if (!big.isNull())
            return big.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    std::fprintf(stderr, "missing theme icon %s at %d\n", qPrintable(name), size);
    ++g_failures;
    return {};
}

// Fully transparent canvas in the same premultiplied format as themeIcon returns, for pictures
// drawn from nothing.
QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// ---- badges: drawn into a square r, the lower right corner of an icon ----------------------

using Badge = std::function<void(QPainter &, const QRectF &)>;

// Shaded round backing used by most badges: an outline darker than the fill, and a radial
// highlight whose centre sits a fifth of the size up and left of the middle.
void disc(QPainter &p, const QRectF &r, const QColor &fill)
{
    // The pen scales with the badge (width/12) but never drops below one pixel, so the outline
    // survives on the 10-pixel badges.
    p.setPen(QPen(fill.darker(150), std::max(1.0, r.width() / 12)));
    QRadialGradient g(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.7);
    g.setColorAt(0, fill.lighter(135));
    g.setColorAt(1, fill);
    p.setBrush(g);
    // Inset by half a pixel so the antialiased outline stays inside r.
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

// White plus on a green disc. Each arm reaches 0.28 of the width from the centre, so on a 17-pixel
// badge the bar is about 9.5 pixels long and 2.8 pixels thick.
void badgePlus(QPainter &p, const QRectF &r)
{
    disc(p, r, QColor(0x4E, 0x9A, 0x06));
    const double w = std::max(1.5, r.width() / 6);
    p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::FlatCap));
    const QPointF c = r.center();
    const double a = r.width() * 0.28;
    p.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - a), QPointF(c.x(), c.y() + a));
}

// White diagonal cross on a red disc. The arms are shorter than the plus (0.2 of the width along
// each axis) because a diagonal of length a*sqrt(2) would otherwise touch the rim.
void badgeCross(QPainter &p, const QRectF &r)
{
    disc(p, r, QColor(0xCC, 0x00, 0x00));
    const double w = std::max(1.5, r.width() / 6);
    p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    const double a = r.width() * 0.2;
    p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
    p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
}

void badgeCheck(QPainter &p, const QRectF &r)
{
    disc(p, r, QColor(0x4E, 0x9A, 0x06));
    const double w = std::max(1.5, r.width() / 6);
    p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    // The tick's three points are fractions of r, so the same shape fits the 10-pixel badge, the
    // 17-pixel badge and the whole square when drawn alone.
    path.moveTo(r.left() + r.width() * 0.26, r.top() + r.height() * 0.52);
    path.lineTo(r.left() + r.width() * 0.43, r.top() + r.height() * 0.70);
    path.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.32);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Pencil laid along the square's diagonal. Drawn in a rotated frame centred on r, and restored at
// the end so the rotation does not leak into later drawing.
void badgePencil(QPainter &p, const QRectF &r)
{
    p.save();
    p.translate(r.center());
    // Qt rotates clockwise with y pointing down, so the frame's negative x (the point) ends up
    // toward the upper left and the eraser toward the lower right.
    p.rotate(45);
    // The length is 1.05 x the width, under the 1.41 diagonal, so the rotated pencil stays inside
    // the square. The body starts 0.7 x the thickness in from the tip to leave room for the point.
    const double len = r.width() * 1.05, th = r.width() * 0.34;
    QRectF body(-len / 2 + th * 0.7, -th / 2, len - th * 0.7, th);
    p.setPen(QPen(QColor(0x8F, 0x59, 0x02), std::max(1.0, r.width() / 16)));
    p.setBrush(QColor(0xFC, 0xAF, 0x3E));
    p.drawRect(body);
    // the point, then the eraser
    QPainterPath tip;
    tip.moveTo(body.left(), body.top());
    tip.lineTo(-len / 2, 0);
    tip.lineTo(body.left(), body.bottom());
    tip.closeSubpath();
    p.setBrush(QColor(0xE9, 0xB9, 0x6E));
    p.drawPath(tip);
    p.setBrush(QColor(0xEF, 0x29, 0x29));
    p.drawRect(QRectF(body.right() - th * 0.6, body.top(), th * 0.6, th));
    p.restore();
}

// Appends a closed five-pointed star to path: ten vertices 36 degrees apart that alternate between
// the outer and inner radius, starting straight up from c.
void starPath(QPainterPath &path, const QPointF &c, double outer, double inner)
{
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        // Even steps are points (outer radius) and odd steps are notches (inner radius). With
        // outer 0.52 and inner 0.22 of the badge width the points are sharp.
        const double rad = (i % 2) ? inner : outer;
        const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
}

// Yellow star that slightly overhangs r (outer radius 0.52 of the width), so it reads as a star
// and not a disc.
void badgeStar(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    starPath(path, r.center(), r.width() * 0.52, r.width() * 0.22);
    p.setPen(QPen(QColor(0xC4, 0xA0, 0x00), std::max(1.0, r.width() / 14)));
    p.setBrush(QColor(0xFC, 0xE9, 0x4F));
    p.drawPath(path);
}

// Gold key used both as a badge and as a whole 16-pixel icon. It is built in a frame tilted 40
// degrees counter-clockwise around r's centre.
void drawKey(QPainter &p, const QRectF &r)
{
    p.save();
    p.translate(r.center());
    p.rotate(-40);
    const double s = r.width();
    p.setPen(QPen(QColor(0x8F, 0x59, 0x02), std::max(1.0, s / 14)));
    p.setBrush(QColor(0xED, 0xD4, 0x00));
    QPainterPath key;
    // The bow is a circle on the left, the shaft runs right from it, and two teeth of different
    // lengths hang below the shaft.
    key.addEllipse(QPointF(-s * 0.26, 0), s * 0.22, s * 0.22);
    key.addRect(QRectF(-s * 0.08, -s * 0.07, s * 0.56, s * 0.14));
    key.addRect(QRectF(s * 0.30, 0, s * 0.08, s * 0.18));
    key.addRect(QRectF(s * 0.16, 0, s * 0.08, s * 0.14));
    // Winding fill plus simplified() merges the overlapping circle and rectangles into a single
    // outline. The pen then traces only the key's edge, not the seams where the parts overlap.
    key.setFillRule(Qt::WindingFill);
    p.drawPath(key.simplified());
    p.setBrush(Qt::white);
    // The hole is painted white rather than cut out, so it shows white whatever lies beneath the
    // key.
    p.drawEllipse(QPointF(-s * 0.30, 0), s * 0.07, s * 0.07);
    p.restore();
}

// Enlarges the square by a tenth toward the upper left, letting the key use more of the icon
// because its bow sticks out past the badge corner.
void badgeKey(QPainter &p, const QRectF &r)
{
    drawKey(p, r.adjusted(-r.width() * 0.1, -r.height() * 0.1, 0, 0));
}

// White clock face with a dark rim and two round-capped hands, with no disc backing.
void badgeClock(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(0x2E, 0x34, 0x36), std::max(1.0, r.width() / 14)));
    p.setBrush(Qt::white);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    const QPointF c = r.center();
    p.setPen(QPen(QColor(0x2E, 0x34, 0x36), std::max(1.2, r.width() / 10), Qt::SolidLine, Qt::RoundCap));
    // The long hand points up and the short hand points right, so the clock shows three o'clock.
    p.drawLine(c, c + QPointF(0, -r.height() * 0.32));
    p.drawLine(c, c + QPointF(r.width() * 0.24, 0));
}

// White right-pointing arrow on a blue disc, drawn as one filled seven-point outline with no pen.
void badgeArrow(QPainter &p, const QRectF &r)
{
    disc(p, r, QColor(0x34, 0x65, 0xA4));
    QPainterPath a;
    const double x0 = r.left() + r.width() * 0.22, x1 = r.right() - r.width() * 0.2;
    // The shaft's half-thickness h is a tenth of the height and the head's half-height is 0.26.
    // For a 17-pixel badge that gives a 3.4-pixel shaft and an 8.8-pixel head.
    const double cy = r.center().y(), h = r.height() * 0.1, head = r.height() * 0.26;
    a.moveTo(x0, cy - h);
    a.lineTo(x1 - head, cy - h);
    a.lineTo(x1 - head, cy - head);
    a.lineTo(x1, cy);
    a.lineTo(x1 - head, cy + head);
    a.lineTo(x1 - head, cy + h);
    a.lineTo(x0, cy + h);
    a.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(a);
}

// Up and down triangles joined by a short line, on a blue disc. The line stops at 40% of h so it
// ends inside the triangles' bases at 35%.
void badgeUpDown(QPainter &p, const QRectF &r)
{
    disc(p, r, QColor(0x34, 0x65, 0xA4));
    const QPointF c = r.center();
    const double h = r.height() * 0.34, w = r.width() * 0.2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({c + QPointF(0, -h), c + QPointF(w, -h * 0.35), c + QPointF(-w, -h * 0.35)}));
    p.drawPolygon(QPolygonF({c + QPointF(0, h), c + QPointF(w, h * 0.35), c + QPointF(-w, h * 0.35)}));
    p.setPen(QPen(Qt::white, std::max(1.0, r.width() / 10)));
    p.drawLine(c + QPointF(0, -h * 0.4), c + QPointF(0, h * 0.4));
}

void badgeUndo(QPainter &p, const QRectF &r)
{
    disc(p, r, QColor(0x34, 0x65, 0xA4));
    // Uneven insets shift the arc's box slightly right and down inside the disc, leaving room for
    // the arrowhead on the upper left.
    const QRectF arc = r.adjusted(r.width() * 0.26, r.height() * 0.28, -r.width() * 0.24, -r.height() * 0.2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, std::max(1.5, r.width() / 8), Qt::SolidLine, Qt::FlatCap));
    // Angles are in sixteenths of a degree. The arc starts at the top (90 degrees) and sweeps 250
    // degrees clockwise because the span is negative.
    p.drawArc(arc, 90 * 16, -250 * 16);
    // The arrowhead sits where the arc begins, at the top of its box, and points left, away from
    // the direction of the sweep.
    const QPointF tip(arc.center().x(), arc.top());
    const double h = r.width() * 0.18;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({tip + QPointF(-h * 1.2, 0), tip + QPointF(0.2 * h, -h), tip + QPointF(0.2 * h, h)}));
}

// Makes a badge out of another theme icon. The name is captured by value, so the returned painter
// can outlive the argument.
Badge badgeTheme(const QString &name)
{
    return [name](QPainter &p, const QRectF &r) {
        const int side = int(std::lround(r.width()));
        // Badge squares are 10 or 17 pixels. A 10-pixel square loads the 16-pixel icon and a
        // 17-pixel square loads the 32-pixel one, and either is then scaled smoothly into the
        // square.
        QImage img = themeIcon(name, side <= 16 ? 16 : 32);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, img);
    };
}

// Declared ahead because withBadge draws the patient bust, which is defined further down.
QImage personPicture(bool admin, int size);

// Icon for a list entry: the base picture at size, with the badge, if there is one, painted into
// its lower right corner.
QImage withBadge(const QString &base, int size, const Badge &badge)
{
    // "@patient" is the drawn bust, not a theme icon: patients must not look like users.
    QImage img = base == QLatin1String("@patient") ? personPicture(false, size) : themeIcon(base, size);
    // A missing base comes back null and is left for save to report. An empty badge returns the
    // base untouched.
    if (img.isNull() || !badge)
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Badge side is 17 pixels on icons of 32 or more and 10 below that. On a 16-pixel icon the
    // badge covers (6,6) to (16,16), and on a 32-pixel icon it covers (15,15) to (32,32).
    const double b = size >= 32 ? 17 : 10;
    badge(p, QRectF(size - b, size - b, b, b));
    return img;
}

// Icon drawn from nothing. paint is called without a check, so an entry with no base must always
// supply a painter.
QImage drawn(int size, const Badge &paint)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps strokes drawn along the square's edge inside the image.
    paint(p, QRectF(0.5, 0.5, size - 1, size - 1));
    return img;
}

// "Not allowed" sign. Each stroke is drawn twice, first in dark red two pixels wider, then in
// bright red, which gives the ring an outline.
void paintBan(QPainter &p, const QRectF &r)
{
    const QRectF c = r.adjusted(r.width() * 0.1, r.height() * 0.1, -r.width() * 0.1, -r.height() * 0.1);
    const double w = r.width() / 7;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xA4, 0x00, 0x00), w + 2));
    p.drawEllipse(c);
    p.setPen(QPen(QColor(0xEF, 0x29, 0x29), w));
    p.drawEllipse(c);
    // 0.707 is about cos 45 degrees, so the bar runs corner to corner of the ring at 45 degrees
    // and stays inside it.
    const double d = c.width() / 2 * 0.707;
    p.drawLine(c.center() + QPointF(-d, -d), c.center() + QPointF(d, d));
}

// Funnel outline: a wide top edge narrowing to a spout 20% of the width, with the spout's lower
// left cut at a slant. The fill is a left-to-right blue gradient.
void paintFunnel(QPainter &p, const QRectF &r)
{
    const double s = r.width();
    QPainterPath f;
    f.moveTo(r.left() + s * 0.06, r.top() + s * 0.12);
    f.lineTo(r.right() - s * 0.06, r.top() + s * 0.12);
    f.lineTo(r.left() + s * 0.60, r.top() + s * 0.52);
    f.lineTo(r.left() + s * 0.60, r.bottom() - s * 0.06);
    f.lineTo(r.left() + s * 0.40, r.bottom() - s * 0.18);
    f.lineTo(r.left() + s * 0.40, r.top() + s * 0.52);
    f.closeSubpath();
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(0x72, 0x9F, 0xCF));
    g.setColorAt(1, QColor(0x34, 0x65, 0xA4));
    p.setPen(QPen(QColor(0x20, 0x4A, 0x87), std::max(1.0, s / 16)));
    p.setBrush(g);
    p.drawPath(f);
}

void paintTiles(QPainter &p, const QRectF &r)
{
    // Two-by-two grid with three equal gaps. On a 32-pixel square the gap is 3.2 and each tile is
    // 12.8.
    const double s = r.width(), gap = s * 0.1, t = (s - 3 * gap) / 2;
    p.setPen(QPen(QColor(0x20, 0x4A, 0x87), 1));
    const QColor fills[] = {QColor(0x72, 0x9F, 0xCF), QColor(0x8A, 0xE2, 0x34), QColor(0xFC, 0xAF, 0x3E),
                            QColor(0xAD, 0x7F, 0xA8)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(fills[i]);
        // i % 2 picks the column and i / 2 the row, so the tiles fill left to right, then top to
        // bottom, in the order of the colours.
        p.drawRoundedRect(QRectF(r.left() + gap + (i % 2) * (t + gap), r.top() + gap + (i / 2) * (t + gap), t, t), 2, 2);
    }
}

// A white sheet with four rows, each a blue bullet and a grey bar.
void paintList(QPainter &p, const QRectF &r)
{
    const double s = r.width();
    p.setPen(QPen(QColor(0x88, 0x8A, 0x85), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(r.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06), 2, 2);
    for (int i = 0; i < 4; ++i) {
        // Rows are 0.19 of the side apart starting at 0.22, so on 32 pixels their centres fall
        // near 7, 13.1, 19.2 and 25.3.
        const double y = r.top() + s * (0.22 + i * 0.19);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x34, 0x65, 0xA4));
        p.drawRect(QRectF(r.left() + s * 0.16, y - s * 0.05, s * 0.1, s * 0.1));
        p.setBrush(QColor(0x55, 0x57, 0x53));
        p.drawRect(QRectF(r.left() + s * 0.33, y - s * 0.03, s * 0.5, s * 0.06));
    }
}

// ---- the lists -------------------------------------------------------------------------------

struct IconSpec
{
    // File name without folder or extension. main adds the size folder and ".png".
    const char *name;
    const char *base; // theme icon, or nullptr when drawn
    // May be empty when base is set, which means the plain theme icon.
    Badge badge;
};

// Icons written to the 16-pixel folder, in this order.
QList<IconSpec> list16()
{
    return {
        {"ico_local_16", "computer", {}},
        {"ico_remote_16", "network-server", {}},
        {"ico_admin_16", "system-users", badgeStar},
        {"ico_user_16", "system-users", {}},
        {"ico_clock_16", nullptr, badgeClock},
        {"ico_save_16", "document-save", {}},
        {"ico_cancel_16", "process-stop", {}},
        {"ico_ok_16", nullptr, badgeCheck},
        {"ico_design_16", "applications-graphics", {}},
        {"ico_key_16", nullptr, drawKey},
        {"ico_search_16", "system-search", {}},
        {"ico_copy_16", "edit-copy", {}},
        {"ico_filter_16", nullptr, paintFunnel},
        {"ico_image_16", "image-x-generic", {}},
        {"ico_capture_16", "camera-photo", {}},
        {"ico_connect_16", "camera-video", badgeCheck},
        {"ico_disconnect_16", "camera-video", badgeCross},
        {"ico_film_16", "video-x-generic", {}},
        {"ico_dict_16", "x-office-address-book", {}},
        {"ico_item_16", "text-x-generic", {}},
        {"ico_itemsel_16", "text-x-generic", badgeCheck},
        {"ico_report_16", "x-office-document", {}},
    };
}

// Icons written to the 32-pixel folder. Several share one base and differ only by badge.
QList<IconSpec> list32()
{
    return {
        {"ico_enable_32", nullptr, badgeCheck},
        {"ico_disable_32", nullptr, paintBan},
        {"ico_import_32", "text-x-generic", badgeArrow},
        {"ico_cancel_32", "process-stop", {}},
        {"ico_preview_32", "document-print-preview", {}},
        {"ico_print_32", "document-print", {}},
        {"ico_open_32", "document-open", {}},
        {"ico_save_32", "document-save", {}},
        {"ico_update_32", "view-refresh", {}},
        {"ico_common_add_32", "list-add", {}},
        {"ico_common_edit_32", "accessories-text-editor", {}},
        {"ico_common_del_32", "edit-delete", {}},
        {"ico_record_first_32", "go-first", {}},
        {"ico_record_last_32", "go-last", {}},
        {"ico_record_next_32", "go-next", {}},
        {"ico_record_previous_32", "go-previous", {}},
        {"ico_trash_32", "user-trash", {}},
        {"ico_trash_cancel_32", "user-trash", badgeUndo},
        {"ico_dictadd_32", "x-office-address-book", badgePlus},
        {"ico_dictedit_32", "x-office-address-book", badgePencil},
        {"ico_dictdel_32", "x-office-address-book", badgeCross},
        {"ico_dicdadd_32", "text-x-generic", badgePlus},
        {"ico_dicdedit_32", "text-x-generic", badgePencil},
        {"ico_dicddel_32", "text-x-generic", badgeCross},
        {"ico_dicddef_32", "text-x-generic", badgeStar},
        {"ico_user_add_32", "system-users", badgePlus},
        {"ico_author_32", "system-users", badgeCheck},
        {"ico_user_delete_32", "system-users", badgeCross},
        {"ico_user_edit_32", "system-users", badgePencil},
        {"ico_user_psw_32", "system-users", badgeKey},
        {"ico_org_add_32", "network-workgroup", badgePlus},
        {"ico_org_edit_32", "network-workgroup", badgePencil},
        {"ico_org_del_32", "network-workgroup", badgeCross},
        {"ico_diag_cdic_32", "x-office-document", badgeStar},
        {"ico_patient_add_32", "@patient", badgePlus},
        {"ico_patient_app_32", "x-office-calendar", {}},
        {"ico_patient_del_32", "@patient", badgeCross},
        {"ico_patient_his_32", "@patient", badgeClock},
        {"ico_patient_visit_32", "@patient", badgeArrow},
        {"ico_table_add_32", "x-office-spreadsheet", badgePlus},
        {"ico_detail_32", "document-properties", {}},
        {"ico_icons_32", nullptr, paintTiles},
        {"ico_list_32", nullptr, paintList},
        {"ico_title_32", "format-text-bold", {}},
        {"ico_patient_info_32", "@patient", badgeTheme(QStringLiteral("dialog-information"))},
        {"ico_report_32", "x-office-document", {}},
        {"ico_font_style_32", "preferences-desktop-font", {}},
        {"ico_printer_set_32", "printer", badgeTheme(QStringLiteral("emblem-system"))},
        {"ico_row_height_32", "format-justify-fill", badgeUpDown},
        {"ico_row_locate_32", "go-jump", {}},
        {"ico_search_32", "system-search", {}},
        {"ico_table_exp_xls_32", "x-office-spreadsheet", badgeArrow},
        {"ico_copy_32", "edit-copy", {}},
    };
}

// The launcher buttons' pictures, by button name.
QList<QPair<const char *, const char *>> launcherIcons()
{
    // Each pair is button name and base. main writes every pair at 24 and 32 pixels with no badge.
    return {
        {"btnStudy", "x-office-document"},        {"btnPInfor", "@patient"},
        {"btnAppoint", "x-office-calendar"},      {"btnStatRpt", "x-office-spreadsheet"},
        {"btnSearch", "system-search"},           {"btnMedia", "image-x-generic"},
        {"btnDataDic", "x-office-address-book"},  {"btnUserMan", "system-users"},
        {"btnReqDept", "network-workgroup"},      {"btnSysParam", "preferences-system"},
        {"btnDBMan", "drive-harddisk"},           {"btnCapSet", "camera-video"},
        {"btnRepDesign", "document-properties"},  {"btnBodyList", "preferences-desktop-accessibility"},
        {"btnDescDic", "accessories-text-editor"}, {"btnDiagDic", "text-x-generic-template"},
    };
}

// ---- the window pictures ---------------------------------------------------------------------

const QColor Navy(0x17, 0x3A, 0x5A);
const QColor Teal(0x1F, 0x8A, 0x9E);

// The program's mark: a lens of concentric rings with a bright centre.
void paintMark(QPainter &p, const QPointF &c, double radius, bool onDark)
{
    // The gradient runs from an almost white centre through a bright cyan at 35% to a dark teal
    // rim, which makes the lens look lit from inside.
    QRadialGradient g(c, radius);
    g.setColorAt(0, QColor(0xE6, 0xF7, 0xFA));
    g.setColorAt(0.35, QColor(0x5C, 0xC6, 0xD6));
    g.setColorAt(1, Teal.darker(130));
    // On the dark window pictures the rim is translucent white. On the transparent app logo it is
    // navy so it shows on any background.
    p.setPen(QPen(onDark ? QColor(255, 255, 255, 200) : Navy, std::max(1.0, radius / 10)));
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 170), std::max(1.0, radius / 14)));
    p.drawEllipse(c, radius * 0.62, radius * 0.62);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    // The highlight dot sits up and left of the centre, matching the direction of light in the
    // badges' discs.
    p.drawEllipse(c + QPointF(-radius * 0.25, -radius * 0.25), radius * 0.16, radius * 0.16);
}

// Square program icon with a transparent background. The 1.5-pixel margin keeps the mark's outline
// inside the image.
QImage appLogo(int size)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintMark(p, QPointF(size / 2.0, size / 2.0), size / 2.0 - 1.5, false);
    return img;
}

// 64 x 64 "busy" picture: a ring of twelve dots round an hourglass.
QImage waitPicture()
{
    QImage img = blank(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(32, 32);
    // The dots are 30 degrees apart, starting straight up and going clockwise. Both opacity (40 to
    // 238) and radius (3 to 5.75) grow with i, so the last dot, just left of the top, is the
    // largest and most solid.
    for (int i = 0; i < 12; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 6;
        QColor col = Teal;
        col.setAlpha(40 + i * 18);
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawEllipse(c + QPointF(24 * std::cos(a), 24 * std::sin(a)), 3.0 + i * 0.25, 3.0 + i * 0.25);
    }
    // an hourglass in the middle says "wait" even in a still picture
    QPainterPath glass;
    glass.moveTo(24, 20);
    glass.lineTo(40, 20);
    glass.lineTo(33, 32);
    glass.lineTo(40, 44);
    glass.lineTo(24, 44);
    glass.lineTo(31, 32);
    glass.closeSubpath();
    p.setPen(QPen(Navy, 2));
    p.setBrush(QColor(0xFC, 0xE9, 0x4F));
    p.drawPath(glass);
    return img;
}

// Soft white curves across the lower part of r, used as a backdrop on the window pictures.
void paintWaves(QPainter &p, const QRectF &r, int count, int alpha)
{
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < count; ++i) {
        QPainterPath w;
        // Each wave starts 7% of the height lower than the one before, from 55%, and all share the
        // same S-shaped bezier.
        const double y0 = r.top() + r.height() * (0.55 + i * 0.07);
        w.moveTo(r.left(), y0);
        w.cubicTo(r.left() + r.width() * 0.35, y0 - r.height() * 0.18, r.left() + r.width() * 0.65,
                  y0 + r.height() * 0.14, r.right(), y0 - r.height() * 0.05);
        // Opacity drops by 8 per wave, so alpha must stay at least (count - 1) x 8. The about
        // picture's six waves run from 90 down to 50.
        p.setPen(QPen(QColor(255, 255, 255, alpha - i * 8), 1.5));
        p.drawPath(w);
    }
}

QImage aboutPicture()
{
    // Opaque format, because the gradient fills every pixel and main saves the picture as JPEG.
    QImage img(145, 335, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 0, 335);
    g.setColorAt(0, Navy);
    g.setColorAt(1, Teal);
    p.fillRect(img.rect(), g);
    paintWaves(p, QRectF(0, 0, 145, 335), 6, 90);
    // The mark is centred horizontally (72.5 of 145), and the title and subtitle lines sit just
    // below it.
    paintMark(p, QPointF(72.5, 92), 38, true);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 146, 145, 30), Qt::AlignCenter, QStringLiteral("Lumora"));
    f.setPixelSize(11);
    f.setBold(false);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(f);
    p.drawText(QRect(0, 176, 145, 20), Qt::AlignCenter, QStringLiteral("WORKSTATION"));
    return img;
}

// The picture that covers a live view while no device is connected: a dark screen with a
// camera and a crossed-out signal.
QImage capSetPicture(int w, int h)
{
    // Draws the camera in a fixed 320 x 240 layout and scales it to any w x h. The background and
    // waves are painted before scaling, at the real size.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, Navy.darker(160));
    g.setColorAt(1, Navy.darker(260));
    p.fillRect(img.rect(), g);
    paintWaves(p, QRectF(0, 0, w, h), 5, 40);
    // For 400 x 300 both factors are 1.25, so the camera keeps its place and proportions. A size
    // with a different aspect ratio would stretch it.
    p.scale(w / 320.0, h / 240.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawRoundedRect(QRectF(112, 88, 76, 54), 8, 8); // body
    QPolygonF lens;
    lens << QPointF(188, 104) << QPointF(214, 92) << QPointF(214, 138) << QPointF(188, 126);
    p.drawPolygon(lens);
    p.setBrush(Navy.darker(200));
    p.drawEllipse(QPointF(138, 115), 13, 13);
    p.setPen(QPen(QColor(0xE0, 0x5A, 0x4A), 6, Qt::SolidLine, Qt::RoundCap));
    // Red slash from lower left to upper right across the camera.
    p.drawLine(QPointF(104, 158), QPointF(222, 74));
    // The program writes the "no video" text below the camera, in its own language.
    return img;
}

// 240 x 150 banner with the mark on the left and the two text lines beside it.
QImage logonPicture()
{
    QImage img(240, 150, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Diagonal gradient from the top left to the bottom right, unlike the vertical one on the
    // about picture.
    QLinearGradient g(0, 0, 240, 150);
    g.setColorAt(0, Navy);
    g.setColorAt(1, Teal);
    p.fillRect(img.rect(), g);
    paintWaves(p, QRectF(0, 0, 240, 150), 5, 80);
    paintMark(p, QPointF(58, 62), 30, true);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(100, 38, 136, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lumora"));
    f.setPixelSize(10);
    f.setBold(false);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(f);
    p.drawText(QRect(102, 68, 136, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("WORKSTATION"));
    return img;
}

// Light strip 1000 x 90 with rings in the right part and a teal line along the bottom.
QImage welcomeBar()
{
    QImage img(1000, 90, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 1000, 0);
    g.setColorAt(0, QColor(0xE8, 0xF3, 0xF8));
    g.setColorAt(0.6, QColor(0xD3, 0xEA, 0xF2));
    g.setColorAt(1, QColor(0xB8, 0xDD, 0xE8));
    p.fillRect(img.rect(), g);
    // Five rings round (900, 45) with radii 30 to 118. From 45 pixels on, the rings are cut by the
    // top and bottom edges.
    for (int i = 0; i < 5; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 150 - i * 20), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(900, 45), 30.0 + i * 22, 30.0 + i * 22);
    }
    p.setPen(QPen(Teal, 2));
    p.drawLine(0, 88, 1000, 88);
    return img;
}

// The header of a small window: the program's colours with its mark on the left, and a
// picture of its own on the right (drawn by paintRight into the square given).
QImage headerBar(int width, int height, const std::function<void(QPainter &, const QRectF &)> &paintRight)
{
    // Opaque image, since every header is saved as JPEG.
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, Navy);
    g.setColorAt(1, Teal);
    p.fillRect(img.rect(), g);
    paintWaves(p, QRectF(0, 0, width, height), 4, 70);
    // The mark's centre is 0.55 x height from the left edge and its radius is 0.3 x height. At
    // height 70 that is x 38.5 with radius 21.
    paintMark(p, QPointF(height * 0.55, height / 2.0), height * 0.3, true);
    // The right square is 0.8 x height and sits 0.3 x height in from the right edge, centred
    // vertically. At 634 x 70 it spans (557, 7) to (613, 63).
    const double side = height * 0.8;
    paintRight(p, QRectF(width - side - height * 0.3, (height - side) / 2, side, side));
    return img;
}

QImage userInfoBar()
{
    // The square here is 52 pixels, so the 48-pixel bust is scaled up slightly to fill it.
    return headerBar(354, 65, [](QPainter &p, const QRectF &r) {
        p.drawImage(r, personPicture(false, 48));
    });
}

QImage sysSettingHeader()
{
    return headerBar(634, 70, [](QPainter &p, const QRectF &r) {
        // A cog: a ring with eight teeth.
        const QPointF c = r.center();
        const double outer = r.width() * 0.42, inner = r.width() * 0.3;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 220));
        // The eight teeth are drawn one per 45 degrees about the centre. Each reaches from half
        // the outer radius out to the full outer radius, so it overlaps the ring and the two
        // merge.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(c);
            p.rotate(i * 45.0);
            p.drawRoundedRect(QRectF(-outer * 0.18, -outer, outer * 0.36, outer * 0.5), 2, 2);
            p.restore();
        }
        QPainterPath ring;
        ring.addEllipse(c, inner * 1.15, inner * 1.15);
        // A path's default fill rule is odd-even, so the smaller circle punches the hole through
        // the ring.
        ring.addEllipse(c, inner * 0.5, inner * 0.5);
        p.drawPath(ring);
    });
}

QImage apptEditHeader()
{
    return headerBar(634, 70, [](QPainter &p, const QRectF &r) {
        // A calendar page with a tick: a day booked.
        const QRectF page = r.adjusted(r.width() * 0.1, r.height() * 0.16, -r.width() * 0.1, -r.height() * 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRoundedRect(page, 4, 4);
        p.setBrush(QColor(0xcc, 0x33, 0x33));
        // The red band over the top 26% of the page is painted over the white page with the same
        // corner radius.
        p.drawRoundedRect(QRectF(page.left(), page.top(), page.width(), page.height() * 0.26), 4, 4);
        p.setBrush(QColor(255, 255, 255, 230));
        // Two binding tabs at 30% and 70% across the page, 10 pixels tall and starting 5 pixels
        // above the page top.
        for (double x : {0.3, 0.7})
            p.drawRoundedRect(QRectF(page.left() + page.width() * x - 2, page.top() - 5, 4, 10), 2, 2);
        QPainterPath tick;
        tick.moveTo(page.left() + page.width() * 0.26, page.top() + page.height() * 0.62);
        tick.lineTo(page.left() + page.width() * 0.44, page.top() + page.height() * 0.8);
        tick.lineTo(page.left() + page.width() * 0.76, page.top() + page.height() * 0.42);
        p.setPen(QPen(Teal, page.width() * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    });
}

QImage dataManHeader()
{
    return headerBar(634, 70, [](QPainter &p, const QRectF &r) {
        // A database: three stacked disks, with a copy arrow beside them.
        const double w = r.width() * 0.62, h = r.height() * 0.2;
        const double left = r.right() - w;
        p.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
        // Painted bottom first, so the brightest top disk lands last. Each disk is 1.35 h tall but
        // only 1.25 h below the last, so they overlap a little.
        for (int i = 2; i >= 0; --i) {
            const double top = r.top() + r.height() * 0.12 + i * h * 1.25;
            p.setBrush(QColor(255, 255, 255, i == 0 ? 235 : 150));
            p.drawRoundedRect(QRectF(left, top, w, h * 1.35), w / 2, h * 0.6);
        }
        QPainterPath arrow;
        // The arrow fills the left 34% of the square's width, but its shaft (8) and head (20)
        // heights are fixed pixels, not scaled with the square.
        const double ax = r.left(), ay = r.center().y();
        arrow.moveTo(ax, ay - 4);
        arrow.lineTo(ax + r.width() * 0.2, ay - 4);
        arrow.lineTo(ax + r.width() * 0.2, ay - 10);
        arrow.lineTo(ax + r.width() * 0.34, ay);
        arrow.lineTo(ax + r.width() * 0.2, ay + 10);
        arrow.lineTo(ax + r.width() * 0.2, ay + 4);
        arrow.lineTo(ax, ay + 4);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawPath(arrow);
    });
}

// A person's bust; administrators get a gold star on the shoulder.
QImage personPicture(bool admin, int size)
{
    // Bust on a 48-unit grid scaled to size: teal for users, navy for administrators.
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in the 48-unit grid. At size 32 one unit is two thirds of a pixel.
    p.scale(size / 48.0, size / 48.0);
    const QColor body = admin ? Navy : Teal;
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    QPainterPath shoulders;
    shoulders.moveTo(6, 46);
    shoulders.cubicTo(6, 30, 14, 27, 24, 27);
    shoulders.cubicTo(34, 27, 42, 30, 42, 46);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.setBrush(QColor(0xF3, 0xD2, 0xB3));
    p.setPen(QPen(body.darker(120), 1.5));
    // The head is drawn after the shoulders so its outline overlaps their top edge.
    p.drawEllipse(QPointF(24, 16), 10, 11);
    if (admin) {
        QPainterPath star;
        // The star sits on the right shoulder, inside the lower right corner where badges would
        // go.
        starPath(star, QPointF(37, 37), 8, 3.4);
        p.setPen(QPen(QColor(0xC4, 0xA0, 0x00), 1));
        p.setBrush(QColor(0xFC, 0xE9, 0x4F));
        p.drawPath(star);
    }
    return img;
}

// Writes img and reports success. A null image counts as a failure too, so a missing icon is also
// counted here when its file is skipped. Quality -1 leaves the format's own default.
bool save(const QImage &img, const QString &path, const char *format = "PNG", int quality = -1)
{
    if (img.isNull() || !img.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_failures;
        return false;
    }
    return true;
}

// Writes a Qt resource list naming files relative to the list's own folder, under prefix. If the
// file cannot be opened, a failure is counted with no message.
void writeQrc(const QString &path, const QString &prefix, const QStringList &files)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ++g_failures;
        return;
    }
    QTextStream out(&f);
    // The prefix and file names are written as given, without XML escaping, so they must not
    // contain markup characters.
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"" << prefix << "\">\n";
    for (const QString &file : files)
        out << "    <file>" << file << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
}

} // namespace

int main(int argc, char **argv)
{
    // Created first because QPainter's text drawing needs a gui application. It also strips Qt's
    // own options from argc and argv, so the count below sees only this tool's arguments.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_art <tango theme folder> <resources folder>\n");
        return 2;
    }
    g_theme = QString::fromLocal8Bit(argv[1]);
    const QDir res(QString::fromLocal8Bit(argv[2]));
    // The results of mkpath are not checked. A folder that could not be made shows up later as
    // failed saves.
    res.mkpath(QStringLiteral("icons/16"));
    res.mkpath(QStringLiteral("icons/32"));
    res.mkpath(QStringLiteral("pictures"));

    QStringList iconFiles;
    // Builds and saves each entry of a list. Only files actually written go into iconFiles, so the
    // resource list never names a missing file.
    const auto writeList = [&](const QList<IconSpec> &specs, int size) {
        for (const IconSpec &s : specs) {
            // A null base means a drawn icon, and any other base goes through withBadge, including
            // "@patient".
            const QImage img = s.base ? withBadge(QString::fromLatin1(s.base), size, s.badge) : drawn(size, s.badge);
            // Names are relative to the icons folder, e.g. "16/ico_local_16.png", which is how the
            // resource list written there refers to them.
            const QString rel = QStringLiteral("%1/%2.png").arg(size).arg(QString::fromLatin1(s.name));
            if (save(img, res.filePath(QStringLiteral("icons/") + rel)))
                iconFiles << rel;
        }
    };
    writeList(list16(), 16);
    writeList(list32(), 32);
    writeQrc(res.filePath(QStringLiteral("icons/icons.qrc")), QStringLiteral("/icons"), iconFiles);

    QStringList pictureFiles;
    // The ".jpg" suffix chooses JPEG at quality 92, and any other name is saved as PNG.
    const auto picture = [&](const QImage &img, const QString &file) {
        const bool jpeg = file.endsWith(QLatin1String(".jpg"));
        if (save(img, res.filePath(QStringLiteral("pictures/") + file), jpeg ? "JPEG" : "PNG", jpeg ? 92 : -1))
            pictureFiles << file;
    };
    picture(waitPicture(), QStringLiteral("png_wait_64.png"));
    picture(aboutPicture(), QStringLiteral("jpg_about_335.jpg"));
    picture(logonPicture(), QStringLiteral("png_logon_240_150.png"));
    picture(appLogo(32), QStringLiteral("png_app_logo_32.png"));
    picture(welcomeBar(), QStringLiteral("png_welcome_bar.png"));
    picture(personPicture(true, 48), QStringLiteral("png_admin_48.png"));
    picture(personPicture(false, 48), QStringLiteral("png_user_48.png"));
    picture(userInfoBar(), QStringLiteral("jpg_userinfo_bar_354_65.jpg"));
    picture(sysSettingHeader(), QStringLiteral("jpg_syssetting_634.jpg"));
    picture(apptEditHeader(), QStringLiteral("jpg_appedit_634.jpg"));
    picture(dataManHeader(), QStringLiteral("jpg_dataman_634.jpg"));
    picture(capSetPicture(320, 240), QStringLiteral("jpg_capset_320.jpg"));
    picture(capSetPicture(400, 300), QStringLiteral("jpg_capset_400.jpg"));
    // Every launcher picture is written at 24 and 32 pixels, e.g. "png_btnStudy_24.png". The
    // 24-pixel one comes from the theme's 24 folder or is scaled from 32 by themeIcon.
    for (const auto &[button, icon] : launcherIcons()) {
        for (int size : {24, 32})
            picture(withBadge(QString::fromLatin1(icon), size, {}),
                    QStringLiteral("png_%1_%2.png").arg(QString::fromLatin1(button)).arg(size));
    }
    writeQrc(res.filePath(QStringLiteral("pictures/pictures.qrc")), QStringLiteral("/pictures"), pictureFiles);

    // Exits with 1 after any failure, even though the resource lists have been written with the
    // files that did succeed. Exit code 2 is kept for wrong usage.
    if (g_failures) {
        std::fprintf(stderr, "%d picture(s) failed\n", g_failures);
        return 1;
    }
    std::printf("%lld icons, %lld pictures written\n", qlonglong(iconFiles.size()), qlonglong(pictureFiles.size()));
    return 0;
}
