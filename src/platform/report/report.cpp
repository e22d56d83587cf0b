/*
 * Turns a report template and its bound data into prepared pages. When a layouter is set, prepare
 * hands it the template, and it may leave the pages to be filled one at a time on first access
 * through page(). Otherwise a Paginator runs for each template page. It lays out bands with
 * growing texts and pictures, places the title, headers, one master band per data row and the
 * summary, and sets footers at each page's bottom. Pictures decode on other threads and are put
 * into the items once the pages are done. After that the total page count replaces its mark, each
 * page is stamped, and repeated warnings and missing pictures are removed.
 */
#include "platform/report/report.h"

#include "platform/imaging/imagecodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <future>
#include <memory>

namespace platform::report {

bool Report::loadTemplate(const QByteArray &bytes, QString *error)
{
    auto t = ReportTemplate::fromJson(bytes, error);
    // When the JSON cannot be read, the template loaded before stays in place.
    if (!t)
        return false;
    m_template = *t;
    return true;
}

const PreparedReport &Report::prepared() const
{
    // Fills every page that is still waiting, so the report returned is complete. The loop stops
    // early once the last one is filled.
    for (int i = 0; m_unfilledCount > 0 && i < m_prepared.pages.size(); ++i)
        page(i);
    return m_prepared;
}

const PreparedPage &Report::page(int index) const
{
    // index must be within the pages, because nothing here checks it. A page is filled on its
    // first access. When the last one is filled, the filler and the flags are released.
    PreparedPage &p = m_prepared.pages[index];
    if (m_unfilledCount > 0 && m_unfilled.value(index)) {
        m_unfilled[index] = false;
        --m_unfilledCount;
        m_fill(index, p);
        if (m_unfilledCount == 0) {
            m_fill = nullptr;
            m_unfilled.clear();
        }
    }
    return p;
}

void Report::setPrepared(const PreparedReport &prepared)
{
    // Drops any pending lazy fill, so the given pages are shown exactly as they are.
    m_fill = nullptr;
    m_unfilled.clear();
    m_unfilledCount = 0;
    m_prepared = prepared;
}

bool Report::setPreparedText(int page, int item, const QString &text)
{
    // The page is filled before the edit, so a later fill cannot write over the correction. Only
    // plain Text items can be changed; RichText and other kinds return false.
    if (page >= 0 && page < m_prepared.pages.size())
        this->page(page);
    if (page < 0 || page >= m_prepared.pages.size() || item < 0 || item >= m_prepared.pages[page].items.size())
        return false;
    PreparedItem &it = m_prepared.pages[page].items[item];
    if (it.kind != PreparedItem::Kind::Text)
        return false;
    it.text = text;
    return true;
}

namespace {

constexpr double kEps = 0.01; // mm
// Stands in the text wherever the total page count goes, because that count is only known after
// every page is laid out. replaceTotal swaps it for the number.
const QString kTotalPagesMark = QStringLiteral("\uE000TotalPages\uE001");

double toMm(double dots) { return dots / dotsPerMm(); }

// A piece of a laid-out band that is never cut: an object, or one line of a growing text.
struct Fragment {
    double top = 0, bottom = 0; // within the band
    QList<PreparedItem> items;  // rects within the band
    int group = -1;             // the growing text it belongs to, for its frame
};

// Frame and fill of a growing text whose lines became separate fragments. emitAt draws them as one
// rectangle around whichever lines land on a page. left and width are in band coordinates.
struct FramedGroup {
    int frame = FrameNone;
    double frameWidth = 0.2;
    QColor color, fill;
    double left = 0, width = 0;
};

// height is the room the band takes after its texts have grown, which can exceed the template's
// height.
struct BandLayout {
    double height = 0;
    QList<Fragment> fragments;
    QHash<int, FramedGroup> groups;
};

// A picture read for the report: its bytes and size at once, its pixels decoded on another
// thread while the layout goes on (four 1080p JPEGs take longer to decode than the rest of a
// report takes to prepare). Only the size is taken from the file's header first: a picture over
// the readers' limit is refused before any pixel is decoded.
struct Picture {
    QSize size; // as shown, after the orientation the file asks for
    QByteArray bytes;
    std::shared_future<QImage> decoded;
    QString error; // why it is missing
};

// Decoded no larger than the frame needs at the print resolution (a 100-megapixel JPEG in a
// frame of a few centimetres is read at an eighth).
// A file picture then goes through the report's filter (marks drawn over it) on the same thread,
// the four pictures of a report side by side.
QImage decode(QByteArray bytes, QSize shown, std::shared_ptr<QString> error, Report::PictureFilter filter, QString path,
              QSize size)
{
    // The error text goes back through the shared string, because the future only carries the
    // image. The filter runs only for a file picture that decoded.
    QString why;
    QImage out = imaging::decodeToShow(bytes, shown, nullptr, &why);
    *error = why;
    if (filter && !path.isEmpty() && !out.isNull())
        filter(path, size, out);
    return out;
}

// Lays out one template page. It writes warnings and missing pictures straight into the lists it
// was given. The filter is held by reference, while each decoding task gets its own copy.
class Paginator
{
public:
    Paginator(const ReportData &data, QStringList &warnings, QList<MissingPicture> &missing, const QString &missingText,
              const Report::PictureFilter &filter)
        : m_data(data), m_warnings(warnings), m_missing(missing), m_missingText(missingText), m_filter(filter)
    {
    }

    QList<PreparedPage> run(const ReportPage &page)
    {
        m_page = page;
        m_pages.clear();
        // The context starts on page 1, with the mark standing for the total. Page numbers count
        // within this template page only, because m_ctx.page is the size of this Paginator's page
        // list.
        m_ctx = EvalContext{&m_data, {}, 1, kTotalPagesMark};
        // The footer's room is kept free on every page.
        m_footerHeight = 0;
        for (const ReportBand &b : page.bands)
            if (b.kind == ReportBand::Kind::PageFooter)
                m_footerHeight += layout(b).height;

        // The list is still empty here, so newPage finishes no earlier page.
        newPage();
        for (const ReportBand &b : page.bands)
            if (b.kind == ReportBand::Kind::ReportTitle)
                place(b);
        placeHeaders();
        for (const ReportBand &b : page.bands) {
            if (b.kind != ReportBand::Kind::MasterData)
                continue;
            // A master band with no dataset is placed once. A band whose dataset is not bound is
            // skipped with a warning.
            if (b.dataset.isEmpty()) {
                place(b);
                continue;
            }
            const DataTable *t = m_data.dataset(b.dataset);
            if (!t) {
                m_warnings << QStringLiteral("dataset \"%1\" is not bound").arg(b.dataset);
                continue;
            }
            for (int r = 0; r < t->rows.size(); ++r) {
                // The row index is kept in the context for the band's expressions. It is removed
                // afterwards so that later bands do not see it.
                m_ctx.rows.insert(b.dataset, r);
                place(b);
            }
            m_ctx.rows.remove(b.dataset);
        }
        for (const ReportBand &b : page.bands)
            if (b.kind == ReportBand::Kind::Summary)
                place(b);
        // Only the last page needs this call, because newPage finishes each earlier one.
        // fillPictures then waits for every decoding.
        finishPage();
        fillPictures();
        return m_pages;
    }

private:
    const ReportData &m_data;
    QStringList &m_warnings;
    QList<MissingPicture> &m_missing;
    QString m_missingText;
    const Report::PictureFilter &m_filter;
    ReportPage m_page;
    EvalContext m_ctx;
    QList<PreparedPage> m_pages;
    // m_y is where the next band goes on the current page. m_freshY is where the body begins below
    // a fresh page's headers. Both are in millimetres.
    double m_y = 0, m_freshY = 0, m_footerHeight = 0;
    QHash<QString, Picture> m_pictures;
    // Decodings by the address of their file bytes, which every item of the picture shares.
    struct Pending {
        std::shared_future<QImage> image;
        std::shared_ptr<QString> error;
    };
    QHash<const char *, Pending> m_decoding;

    // The footers' room is always reserved. A 297 mm page with a 10 mm bottom margin and 15 mm of
    // footers has a body ending at 272 mm.
    double bodyBottom() const { return m_page.size().height() - m_page.margins.bottom() - m_footerHeight; }
    double contentWidth() const { return m_page.size().width() - m_page.margins.left() - m_page.margins.right(); }

    void newPage()
    {
        if (!m_pages.isEmpty())
            finishPage();
        PreparedPage p;
        p.size = m_page.size();
        m_pages.append(p);
        // The context's page number is the 1-based count of pages laid out so far.
        m_ctx.page = int(m_pages.size());
        m_y = m_page.margins.top();
        m_freshY = m_y;
    }

    void placeHeaders()
    {
        for (const ReportBand &b : m_page.bands)
            if (b.kind == ReportBand::Kind::PageHeader && (b.printOnFirstPage || m_pages.size() > 1))
                emitAll(layout(b));
        m_freshY = m_y;
    }

    void finishPage()
    {
        // Footers are stacked from the body's bottom down, whatever m_y is. Each footer is laid
        // out again, so its page number is the current one.
        double y = m_page.size().height() - m_page.margins.bottom() - m_footerHeight;
        for (const ReportBand &b : m_page.bands) {
            if (b.kind != ReportBand::Kind::PageFooter)
                continue;
            const BandLayout l = layout(b);
            emitAt(l, 0, l.height, y);
            y += l.height;
        }
    }

    void emitAll(const BandLayout &l)
    {
        emitAt(l, 0, l.height, m_y);
        m_y += l.height;
    }

    // Puts the fragments that start in [from, to) of the band at page height y.
    void emitAt(const BandLayout &l, double from, double to, double y)
    {
        PreparedPage &page = m_pages.last();
        const qsizetype behind = page.items.size(); // frames go behind the texts they frame
        QHash<int, QRectF> groupRects;
        for (const Fragment &f : l.fragments) {
            if (f.top < from - kEps || f.top >= to - kEps)
                continue;
            const double dy = y - from;
            for (PreparedItem it : f.items) {
                it.rect.translate(m_page.margins.left(), dy);
                page.items.append(it);
            }
            if (f.group >= 0) {
                // Only the top and height of the union are used. x and width come from the group.
                QRectF r(m_page.margins.left(), f.top + dy, 1, f.bottom - f.top);
                groupRects[f.group] = groupRects.contains(f.group) ? groupRects[f.group].united(r) : r;
            }
        }
        for (auto it = groupRects.cbegin(); it != groupRects.cend(); ++it) {
            const FramedGroup &g = l.groups.value(it.key());
            PreparedItem frame;
            frame.kind = PreparedItem::Kind::Rect;
            frame.rect = QRectF(m_page.margins.left() + g.left, it.value().top(), g.width, it.value().height());
            frame.frame = g.frame;
            frame.frameWidth = g.frameWidth;
            frame.color = g.color;
            frame.fill = g.fill;
            // Each frame goes in at the same index, ahead of everything this call added, so the
            // texts draw over their frame and fill.
            page.items.insert(behind, frame);
        }
    }

    void place(const ReportBand &band)
    {
        BandLayout l = layout(band);
        // Case 1: the band fits below m_y and is placed there.
        if (m_y + l.height <= bodyBottom() + kEps) {
            emitAll(l);
            return;
        }
        // Moves to the next page whole when it fits there; a band taller than any page starts
        // here and goes on over the next pages.
        const double pageRoom = bodyBottom() - m_freshY;
        // Case 2: the band does not fit but a fresh page would hold it. The move is only made when
        // the band is not already at the top of a body. For example, with a body from 30 to 272
        // mm, a 40 mm band at y 250 moves to y 30 on a new page. A 300 mm band starts right here
        // and is cut.
        if (m_y > m_freshY + kEps && l.height <= pageRoom + kEps) {
            newPage();
            placeHeaders();
            l = layout(band); // page numbers may have changed
            if (m_y + l.height <= bodyBottom() + kEps) {
                emitAll(l);
                return;
            }
        }
        // Taller than a page: cut between fragments.
        std::sort(l.fragments.begin(), l.fragments.end(),
                  [](const Fragment &a, const Fragment &b) { return a.top < b.top; });
        double consumed = 0; // where the band's part on this page begins
        double pageStart = m_y;
        bool placedHere = false;
        for (const Fragment &f : std::as_const(l.fragments)) {
            const double top = qMax(f.top, consumed);
            // A cut is made before f when the part from consumed down to f's bottom would pass the
            // body's bottom. placedHere puts at least one fragment on each page, so a fragment
            // taller than a page still goes out and the loop moves on.
            if (placedHere && pageStart + (f.bottom - consumed) > bodyBottom() + kEps) {
                emitAt(l, consumed, top, pageStart);
                newPage();
                placeHeaders();
                // The next page's part starts at f's top, or at consumed when f began above an
                // earlier cut.
                consumed = top;
                pageStart = m_y;
                placedHere = false;
            }
            placedHere = true;
        }
        // l.height + 1 as the end takes every remaining fragment, even one starting exactly at the
        // band's height.
        emitAt(l, consumed, l.height + 1, pageStart);
        m_y = pageStart + (l.height - consumed);
    }

    // frame: the frame's size in millimetres; keepAspect: the picture keeps its shape in it.
    const Picture &picture(const QString &name, const QByteArray &embedded, const QString &path, const QSizeF &frame,
                           bool keepAspect)
    {
        // The cache key adds the frame size in dots to the name. Each size of frame gets its own
        // decoding at the resolution it needs.
        const QSize dots(qCeil(frame.width() * dotsPerMm()), qCeil(frame.height() * dotsPerMm()));
        // The same file in frames of other sizes is decoded for each size.
        const QString key = name + QStringLiteral("@%1x%2").arg(dots.width()).arg(dots.height());
        auto it = m_pictures.find(key);
        if (it != m_pictures.end())
            return it.value();
        Picture pic;
        // Embedded bytes win over a file path. For a file, the reason given is the open error, or
        // that the file does not exist.
        if (!embedded.isEmpty()) {
            pic.bytes = embedded;
        } else if (!path.isEmpty()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                pic.bytes = f.readAll();
            else
                pic.error = f.exists() ? f.errorString() : QStringLiteral("the file does not exist");
        }
        if (!pic.bytes.isEmpty()) {
            // Only the header is read here. Its error is kept even when a size was found.
            const imaging::Header head = imaging::readHeader(pic.bytes);
            pic.error = head.error;
            if (head.ok()) {
                pic.size = head.size;
                // The orientation a JPEG asks for.
                QBuffer buffer(&pic.bytes);
                QImageReader reader(&buffer);
                reader.setAutoTransform(true);
                // A picture turned by 90°, for example 4000 × 3000 stored, is counted as 3000 ×
                // 4000. Frames and fitting then use the orientation shown.
                if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                    pic.size.transpose();
            }
            if (pic.size.isValid()) {
                // A picture stretched to the frame needs the frame's dots on both sides.
                const QSize shown = keepAspect || dots.isEmpty() ? dots : pic.size.scaled(dots, Qt::KeepAspectRatioByExpanding);
                Pending pending{{}, std::make_shared<QString>()};
                pending.image = std::async(std::launch::async, decode, pic.bytes, shown, pending.error, m_filter,
                                           embedded.isEmpty() ? path : QString(), pic.size)
                                    .share();
                pic.decoded = pending.image;
                // Registered under the address of these bytes. The items keep these bytes in
                // imageFile, so fillPictures finds the decoding from any of them.
                m_decoding.insert(pic.bytes.constData(), pending);
            }
        } else if (pic.error.isEmpty() && !path.isEmpty()) {
            pic.error = QStringLiteral("The file is empty");
        }
        if (!pic.size.isValid()) {
            // An unusable picture keeps no bytes, so its items get an empty imageFile and
            // fillPictures passes them by. The warning is given only when a file or bytes were
            // named.
            pic.bytes.clear();
            if (!path.isEmpty() || !embedded.isEmpty())
                m_warnings << QStringLiteral("picture not readable: %1 (%2)").arg(path.isEmpty() ? name : path, pic.error);
        }
        // Failures are cached as well, so each key is read and warned about only once.
        return m_pictures.insert(key, pic).value();
    }

    // A picture that was named but cannot be shown says so in its frame.
    void markMissing(PreparedItem &it, const QString &reason)
    {
        // The renderer prints this text in the empty frame. The source and reason also go to the
        // Report's list of missing pictures.
        it.text = m_missingText;
        m_missing.append({it.imageSource, reason});
    }

    // Puts the decoded pixels into the pictures laid out; one that does not decode after all
    // says so as a missing one does.
    void fillPictures()
    {
        for (PreparedPage &page : m_pages)
            for (PreparedItem &it : page.items) {
                if (it.kind != PreparedItem::Kind::Picture || it.imageFile.isEmpty())
                    continue;
                const auto pending = m_decoding.constFind(it.imageFile.constData());
                if (pending == m_decoding.cend())
                    continue;
                // get() blocks until that picture's decoding is done. A picture that failed loses
                // its file bytes and is marked missing with the decoder's reason.
                it.image = pending->image.get();
                if (it.image.isNull()) {
                    const QString why = *pending->error;
                    m_warnings << QStringLiteral("picture not readable: %1 (%2)").arg(it.imageSource, why);
                    it.imageFile.clear();
                    markMissing(it, why);
                }
            }
    }

    BandLayout layout(const ReportBand &band)
    {
        BandLayout l;
        struct Placed {
            const ReportObject *obj;
            double growth = 0;
        };
        QList<Placed> objects;
        for (const ReportObject &o : band.objects)
            objects.append({&o, 0});
        // Objects are sorted by top, and the stable sort keeps the template order for equal tops.
        std::stable_sort(objects.begin(), objects.end(),
                         [](const Placed &a, const Placed &b) { return a.obj->y < b.obj->y; });

        // Texts first, so that the growth of each is known before anything is placed.
        QList<QString> texts(objects.size());
        QList<QList<PreparedItem>> lines(objects.size());
        for (int i = 0; i < objects.size(); ++i) {
            const ReportObject &o = *objects[i].obj;
            if (o.kind == ReportObject::Kind::Text) {
                texts[i] = expandText(o.text, m_ctx, &m_warnings);
                if (o.stretch) {
                    // A stretching text is broken into lines. Its growth is the lines' total
                    // height beyond the object's height, and never below zero.
                    lines[i] = breakLines(o, texts[i]);
                    double h = 0;
                    for (const PreparedItem &line : lines[i])
                        h += line.rect.height();
                    objects[i].growth = qMax(0.0, h - o.height);
                }
            } else if (o.kind == ReportObject::Kind::RichText) {
                texts[i] = expandHtml(o.text, m_ctx, &m_warnings);
                if (o.stretch) {
                    QTextDocument doc;
                    doc.setDefaultFont(dotFont(o.font));
                    doc.setDocumentMargin(0);
                    doc.setHtml(texts[i]);
                    doc.setTextWidth(o.width * dotsPerMm());
                    // Rich text grows by its document's height at the object's width, converted
                    // back to millimetres.
                    objects[i].growth = qMax(0.0, toMm(doc.size().height()) - o.height);
                }
            }
        }
        double lowestBottom = 0, height = 0;
        for (const Placed &p : objects)
            lowestBottom = qMax(lowestBottom, p.obj->y + p.obj->height);
        double maxShift = 0;
        for (int i = 0; i < objects.size(); ++i) {
            const ReportObject &o = *objects[i].obj;
            // Objects under a growing text move down with it.
            double shift = 0;
            // Every growing object whose bottom lies at or above this object's top pushes it down
            // by its growth. For example, a 10 mm text at y 0 that grows to 25 mm moves an object
            // at y 12 to y 27.
            for (int j = 0; j < objects.size(); ++j)
                if (j != i && objects[j].growth > 0 && objects[j].obj->y + objects[j].obj->height <= o.y + kEps)
                    shift += objects[j].growth;
            const double y = o.y + shift;
            const double h = o.height + objects[i].growth;
            maxShift = qMax(maxShift, shift + objects[i].growth);
            height = qMax(height, y + h);
            addObject(l, o, i, texts[i], lines[i], y, h);
        }
        // The height is the lowest bottom after growth plus the template's free space below its
        // lowest object, or the band height plus the largest shift, whichever is more. For a 30 mm
        // band whose objects end at 22 mm and whose growth is 15 mm, that is max(37 + 8, 30 + 15)
        // = 45 mm.
        l.height = qMax(height + qMax(0.0, band.height - lowestBottom), band.height + maxShift);
        return l;
    }

    QList<PreparedItem> breakLines(const ReportObject &o, const QString &text) const
    {
        QList<PreparedItem> out;
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Newlines become line separators, so QTextLayout breaks there within a single layout.
        // Without wrapping, only these breaks make new lines.
        t.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(t, dotFont(o.font));
        QTextOption option;
        option.setWrapMode(o.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        const double width = o.width * dotsPerMm();
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            PreparedItem it;
            it.kind = PreparedItem::Kind::Text;
            it.text = t.mid(line.textStart(), line.textLength());
            it.text.remove(QChar::LineSeparator);
            // Each line becomes a Text item whose height and position, in millimetres, are
            // measured from the object's top.
            it.rect = QRectF(0, toMm(y), o.width, toMm(line.height()));
            y += line.height();
            out.append(it);
        }
        layout.endLayout();
        return out;
    }

    void addObject(BandLayout &l, const ReportObject &o, int index, const QString &text,
                   const QList<PreparedItem> &lines, double y, double h)
    {
        PreparedItem it = styledItem(o);
        it.rect = QRectF(o.x, y, o.width, h);
        switch (o.kind) {
        case ReportObject::Kind::Text:
            if (o.stretch) {
                // Line by line, so that a long text can go on on the next page.
                double textHeight = 0;
                for (const PreparedItem &line : lines)
                    textHeight += line.rect.height();
                double offset = 0;
                if (o.vAlign == VAlign::Center)
                    offset = (h - textHeight) / 2;
                else if (o.vAlign == VAlign::Bottom)
                    offset = h - textHeight;
                for (const PreparedItem &line : lines) {
                    // Each line is a single top-aligned line with no fill and no frame. The
                    // object's frame and fill come from its group in emitAt.
                    PreparedItem li = styledItem(o);
                    li.fill = QColor();
                    li.frame = FrameNone;
                    li.singleLine = true;
                    li.vAlign = VAlign::Top;
                    li.text = line.text;
                    li.rect = QRectF(o.x, y + offset + line.rect.y(), o.width, line.rect.height());
                    l.fragments.append({li.rect.top(), li.rect.bottom(), {li}, index});
                }
                if (o.frame != FrameNone || o.fill.isValid()) {
                    l.groups.insert(index, {o.frame, o.frameWidth, o.color, o.fill, o.x, o.width});
                } else {
                    // A text with no frame and no fill needs no group rectangle. Its lines are
                    // detached so emitAt draws no empty frame.
                    for (Fragment &f : l.fragments)
                        if (f.group == index)
                            f.group = -1;
                }
                // A stretching text with no lines still shows its framed or filled box.
                if (lines.isEmpty() && (o.frame != FrameNone || o.fill.isValid()))
                    l.fragments.append({y, y + h, {it}, -1});
                return;
            }
            it.kind = PreparedItem::Kind::Text;
            it.text = text;
            break;
        case ReportObject::Kind::RichText:
            it.kind = PreparedItem::Kind::RichText;
            it.text = text;
            break;
        case ReportObject::Kind::Line:
            it.kind = PreparedItem::Kind::Line;
            break;
        case ReportObject::Kind::Rect:
            it.kind = PreparedItem::Kind::Rect;
            break;
        case ReportObject::Kind::Picture: {
            it.kind = PreparedItem::Kind::Picture;
            QString path;
            QString key;
            if (o.picture.isEmpty()) {
                QStringList unresolved;
                // Without embedded bytes, the path comes from the object's text expression.
                path = expandText(o.text, m_ctx, &unresolved).trimmed();
                // A frame no picture was given to (fewer pictures than frames) is left out;
                // the others keep their places.
                if (!unresolved.isEmpty() || path.isEmpty())
                    return;
                key = QStringLiteral("file:") + path;
            } else {
                // The object's address and byte count give each embedded picture its own cache
                // entry.
                key = QStringLiteral("embedded:%1:%2").arg(quintptr(&o)).arg(o.picture.size());
            }
            const Picture &pic = picture(key, o.picture, path, QSizeF(o.width, h), o.keepAspect);
            it.imageFile = pic.bytes; // the pixels come when the pages are done
            it.imageSource = o.picture.isEmpty() ? path : QStringLiteral("embedded");
            if (!pic.size.isValid() && (!path.isEmpty() || !o.picture.isEmpty()))
                markMissing(it, pic.error);
            // A picture that keeps its shape is fitted inside the frame and centred. For example,
            // 4000 × 3000 in a 40 × 40 mm frame becomes 40 × 30 mm, placed 5 mm down.
            if (pic.size.isValid() && o.keepAspect && o.width > 0 && h > 0) {
                const QSizeF fitted = QSizeF(pic.size).scaled(QSizeF(o.width, h), Qt::KeepAspectRatio);
                it.rect = QRectF(o.x + (o.width - fitted.width()) / 2, y + (h - fitted.height()) / 2,
                                 fitted.width(), fitted.height());
            }
            break;
        }
        }
        // Every object except a stretching text is one fragment over its whole height, so a page
        // cut never splits it.
        l.fragments.append({y, y + h, {it}, -1});
    }
};

void replaceTotal(QList<PreparedPage> &pages, int total)
{
    // Only Text and RichText items carry the mark.
    const QString count = QString::number(total);
    for (PreparedPage &p : pages)
        for (PreparedItem &it : p.items)
            if ((it.kind == PreparedItem::Kind::Text || it.kind == PreparedItem::Kind::RichText) &&
                it.text.contains(kTotalPagesMark))
                it.text.replace(kTotalPagesMark, count);
}

} // namespace

QStringList Report::missingPictures() const
{
    QStringList sources;
    for (const MissingPicture &p : m_missingWhy)
        sources << p.source;
    return sources;
}

QString listMissing(const QList<MissingPicture> &pictures)
{
    QStringList out;
    for (const MissingPicture &p : pictures)
        out << QDir::toNativeSeparators(p.source) + (p.reason.isEmpty() ? QString() : QStringLiteral(" (") + p.reason + QLatin1Char(')'));
    return out.join(QStringLiteral("; "));
}

PreparedItem styledItem(const ReportObject &o)
{
    // Copies the style fields only. Kind, rectangle and text are left for the caller to set.
    PreparedItem it;
    it.font = o.font;
    it.color = o.color;
    it.fill = o.fill;
    it.hAlign = o.hAlign;
    it.vAlign = o.vAlign;
    it.wordWrap = o.wordWrap;
    it.frame = o.frame;
    it.frameWidth = o.frameWidth;
    return it;
}

bool Report::prepare()
{
    // Everything from an earlier run is cleared first, including any pending lazy fill.
    m_warnings.clear();
    m_missingWhy.clear();
    m_lastError.clear();
    setPrepared(PreparedReport());
    m_prepared.name = m_fileName.isEmpty() ? m_template.name : m_fileName;
    if (m_template.pages.isEmpty()) {
        m_lastError = QStringLiteral("the template has no pages");
        return false;
    }
    if (m_layouter) {
        PageFiller fill;
        if (!m_layouter(m_template, m_prepared, &fill, &m_lastError))
            return false;
        // When the layouter returns a filler and pages, every page waits for page() to fill it.
        // Otherwise the stamp runs on each page here.
        if (fill && !m_prepared.pages.isEmpty()) {
            m_fill = std::move(fill);
            m_unfilled = QList<bool>(m_prepared.pages.size(), true);
            m_unfilledCount = m_prepared.pages.size();
        } else if (m_stamp) {
            for (PreparedPage &p : m_prepared.pages)
                m_stamp(p);
        }
        return true;
    }
    for (const ReportPage &page : m_template.pages) {
        Paginator paginator(m_data, m_warnings, m_missingWhy, m_missingText, m_pictureFilter);
        m_prepared.pages += paginator.run(page);
    }
    // The total counts the pages of every template page together, while page numbers restart with
    // each template page.
    replaceTotal(m_prepared.pages, int(m_prepared.pages.size()));
    if (m_stamp)
        for (PreparedPage &p : m_prepared.pages)
            m_stamp(p);
    m_warnings.removeDuplicates();
    // Each picture once, in the order met.
    QList<MissingPicture> once;
    QStringList seen;
    // The first reason given for each source is kept.
    for (const MissingPicture &p : std::as_const(m_missingWhy))
        if (!seen.contains(p.source)) {
            seen << p.source;
            once << p;
        }
    m_missingWhy = once;
    return true;
}

} // namespace platform::report
