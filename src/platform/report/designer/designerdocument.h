#pragma once
// What the designer edits: a template, one page at a time, with every change an undoable step.
// Objects are known by their place (band, index) on the current page; an undo puts the whole
// page back as it was, so a place stays valid across undo and redo.

#include "platform/report/expression.h"
#include "platform/report/reporttemplate.h"

#include <QObject>
#include <QRectF>
#include <QUndoStack>

namespace platform::report {

struct ObjectRef {
    int band = -1;
    int index = -1;
    bool isValid() const { return band >= 0 && index >= 0; }
    bool operator==(const ObjectRef &) const = default;
    auto operator<=>(const ObjectRef &) const = default;
};

// The names a template may use: datasets with their fields, and variables.
struct DesignerFields {
    QList<QPair<QString, QStringList>> datasets;
    QStringList variables;
};

enum class AlignMode { Left, HCenter, Right, Top, VCenter, Bottom, SameWidth, SameHeight };

class DesignerDocument : public QObject
{
    Q_OBJECT
public:
    static constexpr double Grid = 1.0; // mm
    static constexpr double MinSize = 1.0; // mm: an object never shrinks below this

    explicit DesignerDocument(const ReportTemplate &t, QObject *parent = nullptr);

    const ReportTemplate &reportTemplate() const { return m_template; }
    int pageIndex() const { return m_page; }
    void setPageIndex(int page);
    const ReportPage &page() const { return m_template.pages.at(m_page); }
    double bandWidth() const; // the printable width of the page
    const ReportObject *object(const ObjectRef &ref) const;
    QUndoStack &undoStack() { return m_undo; }
    bool isModified() const { return !m_undo.isClean(); }
    void markSaved() { m_undo.setClean(); }

    static double snap(double mm) { return std::round(mm / Grid) * Grid; }

    // Each of these is one undoable step; false (and nothing changed) when it would change nothing.
    ObjectRef addObject(int band, ReportObject obj);
    // Moves by (dx, dy) mm, each object snapped to the grid and kept at least partly on its band's
    // width; keyboard steps that follow one another merge into one step.
    bool moveObjects(const QList<ObjectRef> &refs, double dx, double dy, bool merge = false);
    // Puts one object at rect (mm, band coordinates), snapped; in another band when band differs.
    // Returns where it ended up.
    ObjectRef setGeometry(const ObjectRef &ref, const QRectF &rect, int band = -1);
    bool resizeObjects(const QList<ObjectRef> &refs, double dw, double dh, bool merge = false);
    bool deleteObjects(const QList<ObjectRef> &refs);
    bool alignObjects(const QList<ObjectRef> &refs, AlignMode mode);
    // Typing (merge) makes one step of many changes.
    bool setObject(const ObjectRef &ref, const ReportObject &obj, bool merge = false);
    bool setBandHeight(int band, double height);
    // Copies as template text, so a copy can travel through the clipboard.
    QByteArray copyObjects(const QList<ObjectRef> &refs) const;
    // Pastes into band, 5 mm below and right of the originals; the new places.
    QList<ObjectRef> paste(int band, const QByteArray &bytes);

    // A name for a new object of kind, unused on the page.
    QString newObjectName(ReportObject::Kind kind) const;

    // What would print wrongly: objects outside their band or the page, expressions naming what
    // fields does not know. One line per problem, naming the object; *bad gets their places.
    QStringList warnings(const DesignerFields &fields, QList<ObjectRef> *bad = nullptr) const;

signals:
    // The page changed (edit, undo, redo or another page shown).
    void changed();

private:
    friend class SnapshotCommand;
    ReportTemplate m_template;
    int m_page = 0;
    QUndoStack m_undo;

    void apply(const ReportTemplate &t, int page);
    bool commit(const ReportTemplate &after, const QString &text, int mergeId = -1);
    QStringList problems(const ReportBand &band, const ReportObject &o, const ReportData &check) const;
    QRectF clampToBand(QRectF r, bool line) const;
};

} // namespace platform::report
