#pragma once
// The report engine: a template, the data it shows, and the prepared pages.
//
// Preparing lays the bands out page by page: the report title on the first page, the page
// header at the top of every page, each master band once per row of its dataset (once when it
// names none), the summary after them and the page footer at the bottom of every page. A band
// that does not fit in what is left of a page moves to the next one; a band taller than a whole
// page is cut between its objects and between the lines of its growing texts.

#include "platform/report/expression.h"
#include "platform/report/prepared.h"
#include "platform/report/reporttemplate.h"

#include <QStringList>

#include <functional>

namespace platform::report {

// A picture a template named that the report shows as missing, and why (the file is gone, it is
// too large, it is no picture that can be read).
struct MissingPicture {
    QString source; // its path, or "embedded"
    QString reason;
};
// "path (reason); path (reason)", paths with the system's separators.
QString listMissing(const QList<MissingPicture> &pictures);

class Report
{
public:
    Report() = default;

    const ReportTemplate &reportTemplate() const { return m_template; }
    void setTemplate(const ReportTemplate &t) { m_template = t; }
    // Reads a template from its stored bytes; on failure the report keeps the template it held
    // and *error says why.
    bool loadTemplate(const QByteArray &bytes, QString *error);
    QByteArray saveTemplate() const { return m_template.toJson(); }

    ReportData &data() { return m_data; }
    const ReportData &data() const { return m_data; }

    // The default name of saves and exports.
    void setFileName(const QString &name) { m_fileName = name; }
    QString fileName() const { return m_fileName; }
    // The name the preview and the designer show in their titles (the layout's name); the
    // file name when none was set.
    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title.isEmpty() ? m_fileName : m_title; }

    // Lays the report out; false (with lastError) when nothing could be laid out.
    bool prepare();
    // Places the objects of one prepared page when that page is first needed.
    using PageFiller = std::function<void(int index, PreparedPage &page)>;
    // A report laid out by its owner rather than by template bands (a printed grid): prepare()
    // hands it the template (paper, margins) and the pages to fill. A layouter that can count
    // its pages cheaply may add them empty and leave their objects to *fill, so that a long
    // report shows its first page without laying out all the others.
    using Layouter = std::function<bool(const ReportTemplate &, PreparedReport &, PageFiller *fill, QString *error)>;
    void setLayouter(Layouter layouter) { m_layouter = std::move(layouter); }
    // Run on every page a preparation lays out at once (a mark such as "draft"); not on pages a
    // layouter leaves to be filled later.
    using PageStamp = std::function<void(PreparedPage &page)>;
    void setPageStamp(PageStamp stamp) { m_stamp = std::move(stamp); }
    // Every page with its objects placed.
    const PreparedReport &prepared() const;
    int pageCount() const { return int(m_prepared.pages.size()); }
    // One page with its objects placed; the others are left as they are.
    const PreparedPage &page(int index) const;
    const QString &preparedName() const { return m_prepared.name; }
    // Replaces the prepared pages, e.g. with ones read from a file.
    void setPrepared(const PreparedReport &prepared);
    // Corrects the text of a text object on a prepared page before it is printed; the template
    // stays as it is. False when that object is no plain text.
    bool setPreparedText(int page, int item, const QString &text);
    QString lastError() const { return m_lastError; }
    // Expressions that named nothing known and pictures that could not be read, by the last
    // preparation.
    QStringList warnings() const { return m_warnings; }
    // The pictures (paths, or "embedded") that a template named but that could not be read by
    // the last preparation; their frames carry the missing-picture text instead.
    QStringList missingPictures() const;
    // The same pictures with the reason of each.
    QList<MissingPicture> missingPictureReasons() const { return m_missingWhy; }
    void setMissingPictureText(const QString &text) { m_missingText = text; }
    // Changes a file picture once it is decoded at the size its frame prints it (marks drawn over
    // it, a caption): path as the template named it, pictureSize the file's own. Runs on the
    // thread that decodes the picture: it must only read what it holds.
    using PictureFilter = std::function<void(const QString &path, const QSize &pictureSize, QImage &image)>;
    void setPictureFilter(PictureFilter filter) { m_pictureFilter = std::move(filter); }

private:
    ReportTemplate m_template;
    ReportData m_data;
    QString m_fileName;
    QString m_title;
    // Filled page by page when a layouter left the objects to a filler.
    mutable PreparedReport m_prepared;
    mutable PageFiller m_fill;
    mutable QList<bool> m_unfilled;
    mutable qsizetype m_unfilledCount = 0;
    QString m_lastError;
    QStringList m_warnings;
    QList<MissingPicture> m_missingWhy;
    QString m_missingText = QStringLiteral("Image missing");
    Layouter m_layouter;
    PageStamp m_stamp;
    PictureFilter m_pictureFilter;
};

// A prepared item dressed as the object is: font, colours, alignment, wrapping and frame. Its kind,
// place and text are left to the caller.
PreparedItem styledItem(const ReportObject &o);

} // namespace platform::report
