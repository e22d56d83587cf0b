#pragma once
// A prepared report: its pages with every object placed, its text final. Page coordinates are
// in millimetres from the page's top left corner; text is laid out in dots of 1/600 inch, the
// same on every device, so that the preview, the printer and the exports break lines alike.

#include "platform/report/reporttemplate.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace platform::report {

inline constexpr double DotsPerInch = 600.0;
inline constexpr double dotsPerMm() { return DotsPerInch / 25.4; }
// A report font as a font in dots.
QFont dotFont(const ReportFont &font);

struct PreparedItem {
    enum class Kind { Text, RichText, Picture, Line, Rect };
    Kind kind = Kind::Text;
    QRectF rect; // mm on the page; a line runs from its top left to its bottom right
    QString text; // text, or the HTML of rich text
    ReportFont font;
    QColor color = Qt::black;
    QColor fill;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool singleLine = false; // one line of a text that was broken into lines by the engine
    int frame = FrameNone;
    double frameWidth = 0.2;
    QImage image;         // a picture; null when it could not be read (an empty frame is drawn)
    QByteArray imageFile; // the picture's file bytes as read
    QString imageSource;  // the path or "embedded"
};

struct PreparedPage {
    QSizeF size{210, 297};
    QList<PreparedItem> items;
};

struct PreparedReport {
    QString name; // the default file name of saves and exports
    QList<PreparedPage> pages;
    bool isEmpty() const { return pages.isEmpty(); }
};

// Draws a page so that its millimetres fill target (in the painter's coordinates).
void renderPage(QPainter &painter, const PreparedPage &page, const QRectF &target);
// The page as a picture at dpi, white behind.
QImage pageImage(const PreparedPage &page, double dpi);

} // namespace platform::report
