/*
 * Holds the template under edit, the page shown and an undo stack, and turns each designer action
 * into a whole-template change. Editing methods copy m_template, change the copy on the current
 * page and hand it to commit. commit ignores a copy equal to the current template; otherwise it
 * pushes a SnapshotCommand, whose redo, run at once by QUndoStack::push, installs the copy through
 * apply and emits changed. Moves, resizes or property edits marked for merging fold into one undo
 * step. Clipboard objects travel as a tagged one-band template in JSON, and warnings checks each
 * object against names built from the known fields.
 */
#include "platform/report/designer/designerdocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace platform::report {

// One step: the template before and after. Whole snapshots keep undo exact whatever changed.
class SnapshotCommand : public QUndoCommand
{
public:
    // page is the page shown when the step was made, so undo and redo show it again; mergeId -1
    // means the step never merges, because QUndoStack merges only commands whose id is not -1.
    SnapshotCommand(DesignerDocument *doc, ReportTemplate before, ReportTemplate after, int page, const QString &text,
                    int mergeId)
        : QUndoCommand(text), m_doc(doc), m_before(std::move(before)), m_after(std::move(after)), m_page(page),
          m_merge(mergeId)
    {
    }
    void undo() override { m_doc->apply(m_before, m_page); }
    void redo() override { m_doc->apply(m_after, m_page); }
    int id() const override { return m_merge; }
    // QUndoStack calls this only for a command with the same id pushed right after this one, so
    // the cast meets a SnapshotCommand; the step keeps the first before and the newest after, e.g.
    // a whole drag undoes in one step, and a change on another page starts a new step.
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *o = static_cast<const SnapshotCommand *>(other);
        if (o->m_page != m_page)
            return false;
        m_after = o->m_after;
        return true;
    }

private:
    DesignerDocument *m_doc;
    ReportTemplate m_before, m_after;
    int m_page;
    int m_merge;
};

namespace {

// Merge ids: consecutive steps with the same id fold together; the values only need to differ from
// each other and from -1.
constexpr int kMergeMove = 1;
constexpr int kMergeResize = 2;
constexpr int kMergeTyping = 3;
// paste refuses a template that does not carry this name.
constexpr char kClipTag[] = "lumora-report-objects";

bool isLine(const ReportObject &o) { return o.kind == ReportObject::Kind::Line; }

// A stand-in for the bound data with every known name present: an expression is wrong exactly
// when the engine could not evaluate it against it.
ReportData checkData(const DesignerFields &fields)
{
    // Each dataset gets one row of empty strings and each variable a fixed value, so every name
    // the designer knows resolves.
    ReportData d;
    for (const auto &[name, names] : fields.datasets) {
        DataTable t;
        t.fields = names;
        t.rows << QVariantList(names.size(), QString());
        d.setDataset(name, t);
    }
    for (const QString &v : fields.variables)
        d.setVariable(v, QStringLiteral("''"));
    return d;
}

} // namespace

DesignerDocument::DesignerDocument(const ReportTemplate &t, QObject *parent) : QObject(parent), m_template(t)
{
    // A template with no pages gets one empty page, so page() has something to return from the
    // start.
    if (m_template.pages.isEmpty())
        m_template.pages.append(ReportPage());
}

void DesignerDocument::setPageIndex(int page)
{
    // Out-of-range or unchanged indexes are ignored and emit nothing; switching pages makes no
    // undo step.
    if (page < 0 || page >= m_template.pages.size() || page == m_page)
        return;
    m_page = page;
    emit changed();
}

double DesignerDocument::bandWidth() const
{
    const ReportPage &p = page();
    // The width objects may use: page width less the left and right margins, e.g. 210 − 15 − 15 =
    // 180.
    return p.size().width() - p.margins.left() - p.margins.right();
}

const ReportObject *DesignerDocument::object(const ObjectRef &ref) const
{
    const auto &bands = page().bands;
    // Refs are checked against the current page only; an out-of-range ref gives nullptr, which the
    // editing methods use to skip it.
    if (ref.band < 0 || ref.band >= bands.size() || ref.index < 0 || ref.index >= bands[ref.band].objects.size())
        return nullptr;
    return &bands[ref.band].objects[ref.index];
}

void DesignerDocument::apply(const ReportTemplate &t, int page)
{
    m_template = t;
    // qBound keeps the page inside the applied template, e.g. page 3 of a two-page template shows
    // page 1.
    m_page = qBound(0, page, int(m_template.pages.size()) - 1);
    emit changed();
}

bool DesignerDocument::commit(const ReportTemplate &after, const QString &text, int mergeId)
{
    // An edit that changes nothing, e.g. a move clamped back to where it was, makes no undo step
    // and returns false.
    if (after == m_template)
        return false;
    // The command keeps the template as it was for undo; push then runs redo, which applies after.
    m_undo.push(new SnapshotCommand(this, m_template, after, m_page, text, mergeId));
    return true;
}

QRectF DesignerDocument::clampToBand(QRectF r, bool line) const
{
    // At least a millimetre stays on the page's width, so that an object can always be taken
    // again; a line may be flat.
    r.setWidth(std::max(r.width(), line ? 0.0 : MinSize));
    r.setHeight(std::max(r.height(), line ? 0.0 : MinSize));
    // The left edge ranges from Grid − width to bandWidth − Grid, so at least Grid of the object
    // stays over the band; only the top has a lower bound, and the band's height is no limit here.
    const double maxX = bandWidth() - Grid;
    r.moveLeft(std::clamp(r.left(), Grid - r.width(), maxX));
    r.moveTop(std::max(r.top(), Grid - r.height()));
    return r;
}

ObjectRef DesignerDocument::addObject(int band, ReportObject obj)
{
    if (band < 0 || band >= page().bands.size())
        return {};
    ReportTemplate t = m_template;
    auto &objects = t.pages[m_page].bands[band].objects;
    // An unnamed object gets the first free numbered kind name across all pages.
    if (obj.name.isEmpty())
        obj.name = newObjectName(obj.kind);
    // Position and size are snapped to the grid first, then clamped.
    const QRectF r = clampToBand(QRectF(snap(obj.x), snap(obj.y), snap(obj.width), snap(obj.height)),
                                 obj.kind == ReportObject::Kind::Line);
    obj.x = r.x();
    obj.y = r.y();
    obj.width = r.width();
    obj.height = r.height();
    objects.append(obj);
    commit(t, QStringLiteral("add"));
    // The new object is last in its band, so its ref is that band's last index.
    return {band, int(objects.size()) - 1};
}

bool DesignerDocument::moveObjects(const QList<ObjectRef> &refs, double dx, double dy, bool merge)
{
    ReportTemplate t = m_template;
    for (const ObjectRef &ref : refs) {
        if (!object(ref))
            continue;
        ReportObject &o = t.pages[m_page].bands[ref.band].objects[ref.index];
        // Only the position changes, clamped with the current size; refs that do not resolve are
        // skipped.
        const QRectF r = clampToBand(QRectF(snap(o.x + dx), snap(o.y + dy), o.width, o.height), isLine(o));
        o.x = r.x();
        o.y = r.y();
    }
    // With merge, e.g. during a drag, successive calls fold into one undo step; false when nothing
    // moved.
    return commit(t, QStringLiteral("move"), merge ? kMergeMove : -1);
}

ObjectRef DesignerDocument::setGeometry(const ObjectRef &ref, const QRectF &rect, int band)
{
    const ReportObject *current = object(ref);
    if (!current)
        return {};
    // An invalid target band means the object stays in its band.
    if (band < 0 || band >= page().bands.size())
        band = ref.band;
    ReportTemplate t = m_template;
    auto &bands = t.pages[m_page].bands;
    ReportObject o = *current;
    const QRectF r = clampToBand(QRectF(snap(rect.x()), snap(rect.y()), snap(rect.width()), snap(rect.height())), isLine(o));
    o.x = r.x();
    o.y = r.y();
    o.width = r.width();
    o.height = r.height();
    ObjectRef out = ref;
    // A move to another band appends the object there, so the returned ref changes, and objects
    // after ref.index in the old band shift down by one.
    if (band == ref.band) {
        bands[band].objects[ref.index] = o;
    } else {
        bands[ref.band].objects.removeAt(ref.index);
        bands[band].objects.append(o);
        out = {band, int(bands[band].objects.size()) - 1};
    }
    commit(t, QStringLiteral("move"));
    return out;
}

bool DesignerDocument::resizeObjects(const QList<ObjectRef> &refs, double dw, double dh, bool merge)
{
    ReportTemplate t = m_template;
    for (const ObjectRef &ref : refs) {
        if (!object(ref))
            continue;
        ReportObject &o = t.pages[m_page].bands[ref.band].objects[ref.index];
        // Sizes grow or shrink by dw and dh and snap, but are not clamped to the band; lines may
        // reach zero.
        const double min = isLine(o) ? 0.0 : MinSize;
        o.width = std::max(min, snap(o.width + dw));
        o.height = std::max(min, snap(o.height + dh));
    }
    return commit(t, QStringLiteral("resize"), merge ? kMergeResize : -1);
}

bool DesignerDocument::deleteObjects(const QList<ObjectRef> &refs)
{
    ReportTemplate t = m_template;
    QList<ObjectRef> sorted = refs;
    std::sort(sorted.begin(), sorted.end());
    // From the last, so that the earlier places stay right.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        if (object(*it))
            t.pages[m_page].bands[it->band].objects.removeAt(it->index);
    return commit(t, QStringLiteral("delete"));
}

bool DesignerDocument::alignObjects(const QList<ObjectRef> &refs, AlignMode mode)
{
    QList<ObjectRef> valid;
    for (const ObjectRef &r : refs)
        if (object(r))
            valid << r;
    // With fewer than two valid objects there is nothing to align to, so no step is made.
    if (valid.size() < 2)
        return false;
    // The first selected object is the one the others follow.
    const ReportObject first = *object(valid.first());
    ReportTemplate t = m_template;
    for (const ObjectRef &ref : valid.mid(1)) {
        ReportObject &o = t.pages[m_page].bands[ref.band].objects[ref.index];
        switch (mode) {
        case AlignMode::Left: o.x = first.x; break;
        // E.g. first at x 10, width 40, and an object 20 wide gives x 10 + (40 − 20) / 2 = 20;
        // aligned values are neither snapped nor clamped.
        case AlignMode::HCenter: o.x = first.x + (first.width - o.width) / 2; break;
        case AlignMode::Right: o.x = first.x + first.width - o.width; break;
        case AlignMode::Top: o.y = first.y; break;
        case AlignMode::VCenter: o.y = first.y + (first.height - o.height) / 2; break;
        case AlignMode::Bottom: o.y = first.y + first.height - o.height; break;
        case AlignMode::SameWidth: o.width = first.width; break;
        case AlignMode::SameHeight: o.height = first.height; break;
        }
    }
    return commit(t, QStringLiteral("align"));
}

bool DesignerDocument::setObject(const ObjectRef &ref, const ReportObject &obj, bool merge)
{
    if (!object(ref))
        return false;
    ReportTemplate t = m_template;
    ReportObject o = obj;
    // Only the minimum size is enforced; position and other properties are stored as given, and
    // merge folds e.g. typing in a property field into one step.
    const double min = isLine(o) ? 0.0 : MinSize;
    o.width = std::max(min, o.width);
    o.height = std::max(min, o.height);
    t.pages[m_page].bands[ref.band].objects[ref.index] = o;
    return commit(t, QStringLiteral("properties"), merge ? kMergeTyping : -1);
}

bool DesignerDocument::setBandHeight(int band, double height)
{
    if (band < 0 || band >= page().bands.size())
        return false;
    ReportTemplate t = m_template;
    // Heights snap to the grid and never go below 0; the band's objects are not moved.
    t.pages[m_page].bands[band].height = std::max(0.0, snap(height));
    return commit(t, QStringLiteral("band height"));
}

QByteArray DesignerDocument::copyObjects(const QList<ObjectRef> &refs) const
{
    // The objects as a one-band template: the same reader checks a paste as any template.
    ReportTemplate t;
    t.name = QLatin1String(kClipTag);
    ReportBand band;
    for (const ObjectRef &r : refs)
        if (const ReportObject *o = object(r))
            band.objects << *o;
    // No valid refs give an empty array rather than an empty template.
    if (band.objects.isEmpty())
        return {};
    t.pages.first().bands << band;
    return t.toJson();
}

QList<ObjectRef> DesignerDocument::paste(int band, const QByteArray &bytes)
{
    if (band < 0 || band >= page().bands.size())
        return {};
    // A failed parse, another name or a missing band gives no objects and no undo step.
    const auto clip = ReportTemplate::fromJson(bytes, nullptr);
    if (!clip || clip->name != QLatin1String(kClipTag) || clip->pages.first().bands.isEmpty())
        return {};
    ReportTemplate t = m_template;
    auto &objects = t.pages[m_page].bands[band].objects;
    QList<ObjectRef> made;
    QSet<QString> names;
    // Only names on the current page are collected, unlike newObjectName, which looks at every
    // page.
    for (const ReportBand &b : page().bands)
        for (const ReportObject &o : b.objects)
            names.insert(o.name);
    for (ReportObject o : clip->pages.first().bands.first().objects) {
        // Each pasted object is offset by 5 in x and y and then clamped, so a paste onto its
        // source lands beside the original.
        const QRectF r = clampToBand(QRectF(o.x + 5, o.y + 5, o.width, o.height), isLine(o));
        o.x = r.x();
        o.y = r.y();
        // An empty or taken name becomes the kind name with the lowest free number, e.g. with
        // <kind>1 and <kind>2 taken, <kind>3; each chosen name joins the set, so pasted objects do
        // not collide with each other.
        if (o.name.isEmpty() || names.contains(o.name)) {
            const QString base = ReportTemplate::objectKindName(o.kind);
            int n = 1;
            while (names.contains(base + QString::number(n)))
                ++n;
            o.name = base + QString::number(n);
        }
        names.insert(o.name);
        objects.append(o);
        made << ObjectRef{band, int(objects.size()) - 1};
    }
    // All pasted objects form one undo step; the returned refs point at the end of the target
    // band.
    commit(t, QStringLiteral("paste"));
    return made;
}

QString DesignerDocument::newObjectName(ReportObject::Kind kind) const
{
    QSet<QString> names;
    for (const ReportPage &p : m_template.pages)
        for (const ReportBand &b : p.bands)
            for (const ReportObject &o : b.objects)
                names.insert(o.name);
    const QString base = ReportTemplate::objectKindName(kind);
    // Numbers start at 1 and fill the first gap, e.g. with 1 and 3 used, 2 is chosen.
    int n = 1;
    while (names.contains(base + QString::number(n)))
        ++n;
    return base + QString::number(n);
}

QStringList DesignerDocument::problems(const ReportBand &band, const ReportObject &o, const ReportData &check) const
{
    QStringList out;
    const QString who = o.name.isEmpty() ? ReportTemplate::objectKindName(o.kind) : o.name;
    // The tolerance keeps rounding in snapped or aligned positions from flagging objects lying
    // exactly on an edge.
    const double eps = 0.001;
    if (o.x < -eps || o.x + o.width > bandWidth() + eps)
        out << QStringLiteral("%1: partly outside the page").arg(who);
    if (o.y < -eps || o.y + o.height > band.height + eps)
        out << QStringLiteral("%1: partly outside its band").arg(who);
    QStringList unresolved;
    // Expansion runs against the check data; only the names it could not resolve are used, and the
    // expanded text is discarded.
    EvalContext ctx{&check, {}, 1, QStringLiteral("1")};
    switch (o.kind) {
    case ReportObject::Kind::Text: expandText(o.text, ctx, &unresolved); break;
    case ReportObject::Kind::RichText: expandHtml(o.text, ctx, &unresolved); break;
    // Only a picture with no stored picture data has its text expanded.
    case ReportObject::Kind::Picture:
        if (o.picture.isEmpty())
            expandText(o.text, ctx, &unresolved);
        break;
    default: break;
    }
    for (const QString &u : unresolved)
        out << QStringLiteral("%1: [%2] names nothing known").arg(who, u);
    return out;
}

QStringList DesignerDocument::warnings(const DesignerFields &fields, QList<ObjectRef> *bad) const
{
    // The check data is built once for the whole page.
    const ReportData check = checkData(fields);
    QStringList out;
    const auto &bands = page().bands;
    for (int b = 0; b < bands.size(); ++b)
        for (int i = 0; i < bands[b].objects.size(); ++i) {
            const QStringList p = problems(bands[b], bands[b].objects[i], check);
            // Each object with any problem adds its ref once; bad may be null when only the texts
            // are wanted.
            if (!p.isEmpty() && bad)
                bad->append({b, i});
            out << p;
        }
    return out;
}

} // namespace platform::report
