#pragma once
// A report template: pages with bands, bands with objects. Stored as versioned JSON text, so a
// template can be read and compared by eye; every length is in millimetres.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace platform::report {

// The font every new object takes: it has the Chinese glyphs.
inline constexpr const char *DefaultFontFamily = "WenQuanYi Micro Hei";

struct ReportFont {
    QString family = QString::fromLatin1(DefaultFontFamily);
    double size = 10.5; // points
    bool bold = false;
    bool italic = false;
    bool operator==(const ReportFont &) const = default;
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

// Sides of a frame, combinable.
enum FrameSide { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct ReportObject {
    enum class Kind { Text, RichText, Picture, Line, Rect };
    Kind kind = Kind::Text;
    QString name;
    double x = 0, y = 0, width = 0, height = 0; // within the band
    // Text: plain text with [expressions]; RichText: HTML with [expressions]; Picture: an
    // expression giving the file path (e.g. "[ImgPath0]"), empty when the picture is embedded.
    QString text;
    QByteArray picture; // an embedded picture's file bytes
    bool keepAspect = true;
    ReportFont font;
    QColor color = Qt::black;
    QColor fill;        // invalid: none
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool stretch = false; // grows with its text; objects under it move down, and it may flow onto further pages
    int frame = FrameNone;
    double frameWidth = 0.2; // also a line's width
    bool operator==(const ReportObject &) const = default;
};

struct ReportBand {
    enum class Kind { ReportTitle, PageHeader, MasterData, PageFooter, Summary };
    Kind kind = Kind::MasterData;
    QString name;
    double height = 10;
    // A master band prints once per row of this dataset; without one it prints once.
    QString dataset;
    // A page header left off the first page, where the report title already names the patient.
    bool printOnFirstPage = true;
    QList<ReportObject> objects;
    bool operator==(const ReportBand &) const = default;
};

struct ReportPage {
    QSizeF paper{210, 297}; // portrait width and height
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10};
    QList<ReportBand> bands;
    QSizeF size() const { return landscape ? paper.transposed() : paper; }
    bool operator==(const ReportPage &) const = default;
};

struct ReportTemplate {
    static constexpr int CurrentVersion = 1;
    QString name;
    QList<ReportPage> pages{ReportPage()}; // an empty A4 portrait page with 10 mm margins

    bool operator==(const ReportTemplate &) const = default;

    QByteArray toJson() const;
    // The template held in bytes, or nothing with *error saying what is wrong with them.
    static std::optional<ReportTemplate> fromJson(const QByteArray &bytes, QString *error);

    static QString bandKindName(ReportBand::Kind kind);
    static QString objectKindName(ReportObject::Kind kind);
};

} // namespace platform::report
