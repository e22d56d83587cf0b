#pragma once
// The page being designed: bands as strips one under the other, each with its caption above it,
// and the objects drawn as they print. Scene units are millimetres. Items are kept and updated
// in place when the template changes, so that a drag repaints only what moved.

#include "platform/report/designer/designerdocument.h"

#include <QGraphicsScene>
#include <QGraphicsView>

namespace platform::report {

class BandItem;
class ObjectItem;

// The mime type of a field dragged from the field tree: its text is the expression.
inline constexpr const char *FieldMimeType = "application/x-lumora-report-field";

class DesignerScene : public QGraphicsScene
{
    Q_OBJECT
public:
    static constexpr double CaptionHeight = 5.0; // mm above each band
    static constexpr double BandGap = 2.0;

    DesignerScene(DesignerDocument &doc, const DesignerFields &fields, QObject *parent = nullptr);
    ~DesignerScene() override;

    DesignerDocument &document() { return m_doc; }
    // Brings the items in line with the document.
    void sync();

    QList<ObjectRef> selectedRefs() const;
    void selectRefs(const QList<ObjectRef> &refs);
    ObjectItem *itemOf(const ObjectRef &ref) const;
    // The band whose strip (caption or body) holds pos; -1 when none.
    int bandAt(const QPointF &scenePos) const;
    // The band new objects go to: that of the selection, else the one last clicked, else the
    // first master band, else the first.
    int currentBand() const;
    void setCurrentBand(int band);
    QPointF bandOrigin(int band) const; // scene position of the band's top left corner
    QStringList warnings() const { return m_warnings; }

    // Adds a text object showing expression where a field was dropped; false when pos is on no band.
    bool dropField(const QString &expression, const QPointF &scenePos);

    // Called by the items when a mouse drag ends.
    void commitDrag();
    void commitResize(ObjectItem *item, const QRectF &rect);
    void commitBandHeight(int band, double height);
    double pixelsToMm(double px) const;

signals:
    void bandClicked(int band);
    void warningsChanged(const QStringList &warnings);

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    DesignerDocument &m_doc;
    const DesignerFields &m_fields;
    QGraphicsRectItem *m_pageItem = nullptr;
    QList<BandItem *> m_bands;
    int m_currentBand = -1;
    QStringList m_warnings;
};

// The view: zoom, and the keyboard (arrows move, Shift+arrows resize, Delete).
class DesignerView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit DesignerView(DesignerScene *scene, QWidget *parent = nullptr);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom); // 1.0 = paper size on a 96 dpi screen

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    DesignerScene *m_scene;
    double m_zoom = 1.0;
};

} // namespace platform::report
