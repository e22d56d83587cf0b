/*
 * Reads and writes report templates as JSON. toJson walks pages, bands and objects, always writing
 * an object's type and geometry but most of its other fields only when they differ from a
 * default-constructed object. fromJson checks the format tag and the version, then a Reader
 * descends from page to band to object, filling fresh structures and stopping at the first bad
 * value. The name tables map each enum value to its stored word in both directions, so written and
 * read names agree. On failure fromJson returns no template, and the Reader's error text is
 * prefixed with where the problem lies.
 */
#include "platform/report/reporttemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace platform::report {

namespace {

// The value the "format" key must hold: toJson writes it and fromJson rejects any document whose
// "format" differs.
constexpr const char *kFormatTag = "lumora-report";

// One row pairs an enum value with the word stored in the JSON; the tables below are searched
// linearly in both directions.
template <typename E> struct NameTable {
    E value;
    const char *name;
};

constexpr NameTable<ReportBand::Kind> kBandKinds[] = {
    {ReportBand::Kind::ReportTitle, "reportTitle"}, {ReportBand::Kind::PageHeader, "pageHeader"},
    {ReportBand::Kind::MasterData, "masterData"},   {ReportBand::Kind::PageFooter, "pageFooter"},
    {ReportBand::Kind::Summary, "summary"},
};
constexpr NameTable<ReportObject::Kind> kObjectKinds[] = {
    {ReportObject::Kind::Text, "text"},       {ReportObject::Kind::RichText, "richtext"},
    {ReportObject::Kind::Picture, "picture"}, {ReportObject::Kind::Line, "line"},
    {ReportObject::Kind::Rect, "rect"},
};
constexpr NameTable<HAlign> kHAligns[] = {
    {HAlign::Left, "left"}, {HAlign::Center, "center"}, {HAlign::Right, "right"}, {HAlign::Justify, "justify"}};
constexpr NameTable<VAlign> kVAligns[] = {{VAlign::Top, "top"}, {VAlign::Center, "center"}, {VAlign::Bottom, "bottom"}};
// Frame sides are bit flags, so a stored list of side words is OR-ed into one int when read and
// split back into words when written.
constexpr NameTable<FrameSide> kSides[] = {
    {FrameLeft, "left"}, {FrameTop, "top"}, {FrameRight, "right"}, {FrameBottom, "bottom"}};

// Returns an empty string when the table has no row for the value.
template <typename E, size_t N> QString nameOf(const NameTable<E> (&table)[N], E value)
{
    for (const auto &row : table)
        if (row.value == value)
            return QString::fromLatin1(row.name);
    return {};
}

// Exact, case-sensitive match against the stored words; nullopt for anything else, including an
// empty name.
template <typename E, size_t N> std::optional<E> valueOf(const NameTable<E> (&table)[N], const QString &name)
{
    for (const auto &row : table)
        if (name == QLatin1String(row.name))
            return row.value;
    return std::nullopt;
}

// Collects the first problem with its place in the template.
struct Reader {
    // Only the first failure is kept, already prefixed with its place.
    QString error;
    // The place being read, such as "page 2, band 3, object 1"; each nested reader extends it and
    // puts it back.
    QString where;

    // A later call never overwrites an earlier error, so the message names the innermost problem
    // even after outer callers fail as well. It always returns false, so callers can write return
    // fail(...).
    bool fail(const QString &text)
    {
        if (error.isEmpty())
            error = where.isEmpty() ? text : where + QStringLiteral(": ") + text;
        return false;
    }

    // An absent key leaves *out as it was unless it is required. The minimum defaults to 0, so
    // negative sizes are rejected; with min -1000, "x": -1500 fails as "\"x\" is below -1000".
    bool number(const QJsonObject &o, const char *key, double *out, bool required, double min = 0)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required)
                return fail(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
            return true;
        }
        if (!v.isDouble())
            return fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
        if (v.toDouble() < min)
            return fail(QStringLiteral("\"%1\" is below %2").arg(QLatin1String(key)).arg(min));
        *out = v.toDouble();
        return true;
    }

    // An absent key keeps *out; any non-string value, JSON null included, is an error.
    bool text(const QJsonObject &o, const char *key, QString *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return fail(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
        *out = v.toString();
        return true;
    }

    bool flag(const QJsonObject &o, const char *key, bool *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return fail(QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
        *out = v.toBool();
        return true;
    }

    // An absent key and an empty string both keep *out. Otherwise the text must be a colour
    // QColor::fromString accepts, such as "#ff0000" or a named colour.
    bool colour(const QJsonObject &o, const char *key, QColor *out)
    {
        QString s;
        if (!text(o, key, &s))
            return false;
        if (s.isEmpty())
            return true;
        const QColor c = QColor::fromString(s);
        if (!c.isValid())
            return fail(QStringLiteral("\"%1\" is no colour: %2").arg(QLatin1String(key), s));
        *out = c;
        return true;
    }

    // As with colour, an absent or empty value keeps *out; any other word must be in the table.
    template <typename E, size_t N> bool choice(const QJsonObject &o, const char *key, const NameTable<E> (&table)[N], E *out)
    {
        QString s;
        if (!text(o, key, &s))
            return false;
        if (s.isEmpty())
            return true;
        const auto v = valueOf(table, s);
        if (!v)
            return fail(QStringLiteral("unknown %1 \"%2\"").arg(QLatin1String(key), s));
        *out = *v;
        return true;
    }

    // Only the members present overwrite *out. The && chain stops at the first bad member, and
    // size must be at least 1.
    bool font(const QJsonObject &o, ReportFont *out)
    {
        const QJsonValue v = o.value(QLatin1String("font"));
        if (v.isUndefined())
            return true;
        if (!v.isObject())
            return fail(QStringLiteral("\"font\" is not an object"));
        const QJsonObject f = v.toObject();
        return text(f, "family", &out->family) && number(f, "size", &out->size, false, 1) &&
               flag(f, "bold", &out->bold) && flag(f, "italic", &out->italic);
    }

    // The result replaces *out, and an empty list gives FrameNone. A non-string entry turns into
    // an empty string through toString, so it is reported as an unknown side "".
    bool frame(const QJsonObject &o, int *out)
    {
        const QJsonValue v = o.value(QLatin1String("frame"));
        if (v.isUndefined())
            return true;
        if (!v.isArray())
            return fail(QStringLiteral("\"frame\" is not a list of sides"));
        int sides = FrameNone;
        for (const QJsonValue &side : v.toArray()) {
            const auto s = valueOf(kSides, side.toString());
            if (!s)
                return fail(QStringLiteral("unknown frame side \"%1\"").arg(side.toString()));
            sides |= *s;
        }
        *out = sides;
        return true;
    }

    // A missing "type" leaves kind empty, which no table row matches, so it fails as unknown
    // object type "". Position may go down to -1000, width and height must be present and
    // non-negative, and reading stops at the first field that fails.
    bool object(const QJsonObject &o, ReportObject *out)
    {
        QString kind;
        if (!text(o, "type", &kind))
            return false;
        const auto k = valueOf(kObjectKinds, kind);
        if (!k)
            return fail(QStringLiteral("unknown object type \"%1\"").arg(kind));
        out->kind = *k;
        QString picture;
        if (!(text(o, "name", &out->name) && number(o, "x", &out->x, true, -1000) &&
              number(o, "y", &out->y, true, -1000) && number(o, "w", &out->width, true) &&
              number(o, "h", &out->height, true) && text(o, "text", &out->text) && text(o, "data", &picture) &&
              flag(o, "keepAspect", &out->keepAspect) && font(o, &out->font) && colour(o, "color", &out->color) &&
              colour(o, "fill", &out->fill) && choice(o, "align", kHAligns, &out->hAlign) &&
              choice(o, "valign", kVAligns, &out->vAlign) && flag(o, "wrap", &out->wordWrap) &&
              flag(o, "stretch", &out->stretch) && frame(o, &out->frame) &&
              number(o, "frameWidth", &out->frameWidth, false)))
            return false;
        if (!picture.isEmpty()) {
            // With this option, a character outside base64 makes decoding fail instead of being
            // skipped. The decoded bytes are stored as they are.
            auto decoded = QByteArray::fromBase64Encoding(picture.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(QStringLiteral("\"data\" is not base64"));
            out->picture = *decoded;
        }
        return true;
    }

    // Read like an object: the type word must be known, and height is required and non-negative.
    bool band(const QJsonObject &o, ReportBand *out)
    {
        QString kind;
        if (!text(o, "type", &kind))
            return false;
        const auto k = valueOf(kBandKinds, kind);
        if (!k)
            return fail(QStringLiteral("unknown band type \"%1\"").arg(kind));
        out->kind = *k;
        if (!(text(o, "name", &out->name) && number(o, "height", &out->height, true) &&
              text(o, "dataset", &out->dataset) && flag(o, "printOnFirstPage", &out->printOnFirstPage)))
            return false;
        const QJsonValue objects = o.value(QLatin1String("objects"));
        if (!objects.isUndefined() && !objects.isArray())
            return fail(QStringLiteral("\"objects\" is not a list"));
        // Each object's label is built from the band's own label, which is put back once all
        // objects are read.
        const QString bandWhere = where;
        int i = 0;
        for (const QJsonValue &v : objects.toArray()) {
            where = bandWhere + QStringLiteral(", object %1").arg(++i);
            if (!v.isObject())
                return fail(QStringLiteral("not an object"));
            ReportObject obj;
            if (!object(v.toObject(), &obj))
                return false;
            out->objects.append(obj);
        }
        where = bandWhere;
        return true;
    }

    bool page(const QJsonObject &o, ReportPage *out)
    {
        // Starts from the page's current paper, so an absent width or height keeps that size. Both
        // must be at least 10.
        double w = out->paper.width(), h = out->paper.height();
        if (!(number(o, "width", &w, false, 10) && number(o, "height", &h, false, 10)))
            return false;
        out->paper = QSizeF(w, h);
        QString orientation;
        if (!text(o, "orientation", &orientation))
            return false;
        // Only "landscape" sets the flag; an absent, empty or "portrait" value leaves it as
        // constructed.
        if (orientation == QLatin1String("landscape"))
            out->landscape = true;
        else if (!orientation.isEmpty() && orientation != QLatin1String("portrait"))
            return fail(QStringLiteral("unknown orientation \"%1\"").arg(orientation));
        const QJsonValue m = o.value(QLatin1String("margins"));
        if (!m.isUndefined()) {
            // toArray gives an empty array for a non-array value, so the type is checked
            // explicitly as well as the count.
            const QJsonArray a = m.toArray();
            if (!m.isArray() || a.size() != 4)
                return fail(QStringLiteral("\"margins\" is not a list of four numbers (left, top, right, bottom)"));
            for (const QJsonValue &x : a)
                if (!x.isDouble() || x.toDouble() < 0)
                    return fail(QStringLiteral("\"margins\" holds something that is not a length"));
            out->margins = QMarginsF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
        }
        // Checked after orientation and margins are both read, against the page's size(). For
        // example, a width of 210 with left and right margins of 100 and 110 fails.
        const QSizeF size = out->size();
        if (out->margins.left() + out->margins.right() >= size.width() ||
            out->margins.top() + out->margins.bottom() >= size.height())
            return fail(QStringLiteral("the margins leave no room on the page"));
        const QJsonValue bands = o.value(QLatin1String("bands"));
        if (!bands.isUndefined() && !bands.isArray())
            return fail(QStringLiteral("\"bands\" is not a list"));
        const QString pageWhere = where;
        int i = 0;
        for (const QJsonValue &v : bands.toArray()) {
            where = pageWhere + QStringLiteral(", band %1").arg(++i);
            if (!v.isObject())
                return fail(QStringLiteral("not an object"));
            ReportBand b;
            if (!band(v.toObject(), &b))
                return false;
            out->bands.append(b);
        }
        where = pageWhere;
        return true;
    }
};

// Family and size are always written; bold and italic only when set.
QJsonObject fontJson(const ReportFont &f)
{
    QJsonObject o{{QStringLiteral("family"), f.family}, {QStringLiteral("size"), f.size}};
    if (f.bold)
        o.insert(QStringLiteral("bold"), true);
    if (f.italic)
        o.insert(QStringLiteral("italic"), true);
    return o;
}

QJsonObject objectJson(const ReportObject &obj)
{
    // The reference for which fields to leave out. An omitted field is left at this default when
    // read back, so its value after reading equals the one written.
    static const ReportObject defaults;
    QJsonObject o{{QStringLiteral("type"), ReportTemplate::objectKindName(obj.kind)},
                  {QStringLiteral("x"), obj.x},
                  {QStringLiteral("y"), obj.y},
                  {QStringLiteral("w"), obj.width},
                  {QStringLiteral("h"), obj.height}};
    // Only what differs from the defaults, so that a template stays short and readable.
    if (!obj.name.isEmpty())
        o.insert(QStringLiteral("name"), obj.name);
    if (!obj.text.isEmpty())
        o.insert(QStringLiteral("text"), obj.text);
    if (!obj.picture.isEmpty())
        o.insert(QStringLiteral("data"), QString::fromLatin1(obj.picture.toBase64()));
    if (obj.keepAspect != defaults.keepAspect)
        o.insert(QStringLiteral("keepAspect"), obj.keepAspect);
    if (obj.font != defaults.font)
        o.insert(QStringLiteral("font"), fontJson(obj.font));
    if (obj.color != defaults.color)
        o.insert(QStringLiteral("color"), obj.color.name());
    // Written only when the fill is a valid colour.
    if (obj.fill.isValid())
        o.insert(QStringLiteral("fill"), obj.fill.name());
    if (obj.hAlign != defaults.hAlign)
        o.insert(QStringLiteral("align"), nameOf(kHAligns, obj.hAlign));
    if (obj.vAlign != defaults.vAlign)
        o.insert(QStringLiteral("valign"), nameOf(kVAligns, obj.vAlign));
    if (obj.wordWrap != defaults.wordWrap)
        o.insert(QStringLiteral("wrap"), obj.wordWrap);
    if (obj.stretch)
        o.insert(QStringLiteral("stretch"), true);
    // Sides are written in the table's order, whatever order they were read in.
    if (obj.frame != FrameNone) {
        QJsonArray sides;
        for (const auto &s : kSides)
            if (obj.frame & s.value)
                sides.append(QString::fromLatin1(s.name));
        o.insert(QStringLiteral("frame"), sides);
    }
    if (obj.frameWidth != defaults.frameWidth)
        o.insert(QStringLiteral("frameWidth"), obj.frameWidth);
    return o;
}

} // namespace

QString ReportTemplate::bandKindName(ReportBand::Kind kind) { return nameOf(kBandKinds, kind); }
QString ReportTemplate::objectKindName(ReportObject::Kind kind) { return nameOf(kObjectKinds, kind); }

// Each page always carries width, height, orientation, margins and its band list. A band's
// printOnFirstPage is written only when false.
QByteArray ReportTemplate::toJson() const
{
    QJsonArray pageList;
    for (const ReportPage &p : pages) {
        QJsonArray bandList;
        for (const ReportBand &b : p.bands) {
            QJsonArray objects;
            for (const ReportObject &obj : b.objects)
                objects.append(objectJson(obj));
            QJsonObject band{{QStringLiteral("type"), bandKindName(b.kind)}, {QStringLiteral("height"), b.height}};
            if (!b.name.isEmpty())
                band.insert(QStringLiteral("name"), b.name);
            if (!b.dataset.isEmpty())
                band.insert(QStringLiteral("dataset"), b.dataset);
            if (!b.printOnFirstPage)
                band.insert(QStringLiteral("printOnFirstPage"), false);
            band.insert(QStringLiteral("objects"), objects);
            bandList.append(band);
        }
        pageList.append(QJsonObject{
            {QStringLiteral("width"), p.paper.width()},
            {QStringLiteral("height"), p.paper.height()},
            {QStringLiteral("orientation"), p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")},
            {QStringLiteral("margins"),
             QJsonArray{p.margins.left(), p.margins.top(), p.margins.right(), p.margins.bottom()}},
            {QStringLiteral("bands"), bandList}});
    }
    // The version written is CurrentVersion, the highest one fromJson accepts.
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kFormatTag)},
                           {QStringLiteral("version"), CurrentVersion},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("pages"), pageList}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The failed helper prefers the Reader's recorded error over its own text. That is why it is
// called with an empty text after a Reader step has failed.
std::optional<ReportTemplate> ReportTemplate::fromJson(const QByteArray &bytes, QString *error)
{
    Reader r;
    auto failed = [&](const QString &text) -> std::optional<ReportTemplate> {
        if (error)
            *error = r.error.isEmpty() ? text : r.error;
        return std::nullopt;
    };
    // Empty or whitespace-only input gets its own message before any parsing.
    if (bytes.trimmed().isEmpty())
        return failed(QStringLiteral("the template is empty"));
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    // The parser's message and byte offset are passed on, so the error points into the raw text.
    if (parse.error != QJsonParseError::NoError)
        return failed(QStringLiteral("the template is not readable JSON (%1 at byte %2)")
                          .arg(parse.errorString())
                          .arg(parse.offset));
    if (!doc.isObject())
        return failed(QStringLiteral("the template is not a JSON object"));
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("format")).toString() != QLatin1String(kFormatTag))
        return failed(QStringLiteral("the text is not a report template (no \"format\": \"%1\")")
                          .arg(QLatin1String(kFormatTag)));
    const QJsonValue version = root.value(QLatin1String("version"));
    // A missing version, a text or a number below 1 fails here. A newer version is refused below
    // rather than read in part.
    if (!version.isDouble() || version.toInt() < 1)
        return failed(QStringLiteral("the template has no valid \"version\""));
    if (version.toInt() > CurrentVersion)
        return failed(QStringLiteral("the template has version %1; this program reads up to version %2")
                          .arg(version.toInt())
                          .arg(CurrentVersion));
    ReportTemplate t;
    // Drops any pages a default template holds, so the result has only the stored pages.
    t.pages.clear();
    if (!r.text(root, "name", &t.name))
        return failed(QString());
    const QJsonValue pages = root.value(QLatin1String("pages"));
    // Both a missing "pages" and an empty list are refused, so a loaded template always has at
    // least one page.
    if (!pages.isArray() || pages.toArray().isEmpty())
        return failed(QStringLiteral("the template has no pages"));
    int i = 0;
    for (const QJsonValue &v : pages.toArray()) {
        // Pages are counted from 1. Nested readers extend this label, giving messages such as
        // "page 2, band 1, object 3: \"w\" is missing".
        r.where = QStringLiteral("page %1").arg(++i);
        if (!v.isObject()) {
            // fail is called directly so that the message carries the page label; failed then
            // picks up r.error.
            r.fail(QStringLiteral("not an object"));
            return failed(QString());
        }
        ReportPage p;
        if (!r.page(v.toObject(), &p))
            return failed(QString());
        t.pages.append(p);
    }
    return t;
}

} // namespace platform::report
