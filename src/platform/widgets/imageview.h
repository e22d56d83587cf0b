#pragma once
// Shows one picture on a chequered background, fitted to the view or at a zoom factor, with
// scroll bars when it is larger than the view. The wheel with Ctrl (or alone, when set) zooms
// around the point under the cursor; a drag pans.

#include <QAbstractScrollArea>
#include <QFutureWatcher>
#include <QImage>
#include <QTimer>

#include <functional>

namespace platform::widgets {

class ImageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    // Loads a picture file; false (and the view emptied) when it cannot be read.
    bool loadFile(const QString &path);
    QImage image() const { return m_image; }
    void clear();

    void setFitToView(bool fit); // on by default; a zoom switches it off
    bool fitToView() const { return m_fit; }
    void setZoom(double factor); // 1.0 = one image pixel per device-independent pixel
    double zoom() const;         // the factor in effect (also while fitting)
    void zoomIn();
    void zoomOut();
    // Zooms keeping the picture point under pos (viewport coordinates) where it is.
    void zoomAt(double factor, const QPointF &pos);
    // The wheel zooms without Ctrl (a viewer with nothing else to scroll).
    void setWheelZoom(bool on) { m_wheelZoom = on; }
    // Fitting never enlarges a small picture unless this is set.
    void setEnlargeToFit(bool on);

    QRect imageRect() const; // where the picture is drawn, in viewport coordinates

    // A picture held reduced (its pixel ratio below 1) is sharpened where it is seen: zoomed past
    // what it holds, the view asks for the part in sight, region in the picture's own pixels, at
    // size pixels, and draws it over the picture. A null answer leaves the picture as it is.
    // The source runs on a worker thread, never the interface's: it must hold what it reads
    // (a copy of the file's bytes), not read the window's members.
    using DetailSource = std::function<QImage(const QRect &region, const QSize &size)>;
    void setDetailSource(DetailSource source) { m_detailSource = std::move(source); }
    QImage detail() const { return m_detail; }
    QRect detailRegion() const { return m_detailRegion; }
    // A part is being read.
    bool detailPending() const { return m_detailWatcher.isRunning(); }

signals:
    void zoomChanged(double factor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateBars();
    // The part of the picture in sight, in its own pixels.
    QRect visibleRegion() const;
    void askDetail();
    void detailRead();
    DetailSource m_detailSource;
    QFutureWatcher<QImage> m_detailWatcher;
    // What the part being read is for: the picture, its region and scale.
    qint64 m_askedFor = 0;
    QRect m_askedRegion;
    double m_askedScale = 0;
    QImage m_detail;
    QRect m_detailRegion;
    double m_detailScale = 0; // its pixels for one of the picture's
    QTimer m_detailTimer;
    QImage m_image;
    bool m_fit = true;
    bool m_enlarge = false;
    bool m_wheelZoom = false;
    double m_zoom = 1.0;
    QPoint m_dragFrom;
};

} // namespace platform::widgets
