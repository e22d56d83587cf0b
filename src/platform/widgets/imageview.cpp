/*
 * A scroll area that paints one QImage scaled by a zoom factor, centred when it is smaller than
 * the viewport and offset by the scroll bars otherwise. zoom is the single source for the factor:
 * either the fixed m_zoom or, while fitting, the ratio of viewport to picture size. imageRect,
 * updateBars and visibleRegion all derive from it, so each change of zoom, image or size updates
 * the bars and repaints. For a picture held at reduced resolution, painting finds the part in
 * sight and, after a short settling timer, asks the detail source for it on a worker thread; the
 * result returns through a future watcher and is drawn over the picture.
 */
#include "platform/widgets/imageview.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <QScrollBar>
#include <QtMath>
#include <QWheelEvent>

namespace platform::widgets {

namespace {

QBrush chequer()
{
    // The 16×16 tile of two grey squares is built once, on first use, and shared by every view.
    static const QPixmap tile = [] {
        QPixmap pm(16, 16);
        pm.fill(QColor(0xfb, 0xfb, 0xfb));
        QPainter p(&pm);
        p.fillRect(0, 0, 8, 8, QColor(0xdd, 0xdd, 0xdd));
        p.fillRect(8, 8, 8, 8, QColor(0xdd, 0xdd, 0xdd));
        return pm;
    }();
    return QBrush(tile);
}

constexpr double kMinZoom = 0.02;
constexpr double kMaxZoom = 32.0;

} // namespace

ImageView::ImageView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::StyledPanel);
    // The chequer fills the whole viewport on each paint, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
    // Asked once the zoom or the scrolling has settled.
    m_detailTimer.setSingleShot(true);
    // It fires 120 ms after the last start; each paint that lacks a current part restarts it.
    m_detailTimer.setInterval(120);
    connect(&m_detailTimer, &QTimer::timeout, this, &ImageView::askDetail);
    connect(&m_detailWatcher, &QFutureWatcher<QImage>::finished, this, &ImageView::detailRead);
}

void ImageView::setImage(const QImage &image)
{
    m_image = image;
    // A part read for the old picture would be drawn in the wrong place, so it is dropped.
    m_detail = QImage();
    m_detailRegion = QRect();
    updateBars();
    viewport()->update();
}

bool ImageView::loadFile(const QString &path)
{
    QImageReader reader(path);
    // Applies the file's orientation tag so the picture shows upright.
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    setImage(img);
    return !img.isNull();
}

void ImageView::clear()
{
    setImage(QImage());
}

void ImageView::setFitToView(bool fit)
{
    m_fit = fit;
    updateBars();
    viewport()->update();
    emit zoomChanged(zoom());
}

void ImageView::setEnlargeToFit(bool on)
{
    m_enlarge = on;
    updateBars();
    viewport()->update();
}

double ImageView::zoom() const
{
    if (!m_fit || m_image.isNull())
        return m_zoom;
    const QSizeF s = m_image.deviceIndependentSize();
    // Example: a 2000×1000 picture in an 800×600 viewport gives min(0.4, 0.6) = 0.4. A 200×100
    // picture gives 3, which is capped to 1 unless enlarging is on.
    const double f = qMin(viewport()->width() / s.width(), viewport()->height() / s.height());
    return m_enlarge ? f : qMin(1.0, f);
}

void ImageView::setZoom(double factor)
{
    // Example: 40 becomes 32 and 0.01 becomes 0.02. Any explicit zoom ends fitting.
    m_zoom = qBound(kMinZoom, factor, kMaxZoom);
    m_fit = false;
    updateBars();
    viewport()->update();
    emit zoomChanged(m_zoom);
}

void ImageView::zoomIn()
{
    setZoom(zoom() * 1.25);
}

void ImageView::zoomOut()
{
    setZoom(zoom() / 1.25);
}

void ImageView::zoomAt(double factor, const QPointF &pos)
{
    if (m_image.isNull())
        return setZoom(factor);
    const double before = zoom();
    // The picture point under pos, in the picture's own units, taken before the zoom changes.
    const QPointF picturePoint = (pos - QPointF(imageRect().topLeft())) / before;
    setZoom(factor);
    const QPointF scaled = picturePoint * zoom();
    // Scrolling to the scaled point less pos puts that point back under the cursor. Example: point
    // 100 at zoom 2 becomes 250 at zoom 2.5, and with pos.x at 150 the bar goes to 100.
    horizontalScrollBar()->setValue(qRound(scaled.x() - pos.x()));
    verticalScrollBar()->setValue(qRound(scaled.y() - pos.y()));
    viewport()->update();
}

QRect ImageView::imageRect() const
{
    if (m_image.isNull())
        return {};
    const QSizeF s = m_image.deviceIndependentSize() * zoom();
    // The size is at least one pixel each way, so a tiny zoom still draws something.
    const QSize size(qMax(1, qRound(s.width())), qMax(1, qRound(s.height())));
    // A picture narrower than the viewport is centred; a wider one is shifted left by the scroll
    // value.
    const int x = size.width() < viewport()->width() ? (viewport()->width() - size.width()) / 2
                                                     : -horizontalScrollBar()->value();
    const int y = size.height() < viewport()->height() ? (viewport()->height() - size.height()) / 2
                                                       : -verticalScrollBar()->value();
    return QRect(QPoint(x, y), size);
}

void ImageView::updateBars()
{
    const QRect r = m_image.isNull() ? QRect() : QRect(QPoint(), (m_image.deviceIndependentSize() * zoom()).toSize());
    // The bar range is the excess of the scaled picture over the viewport, and zero when it fits.
    horizontalScrollBar()->setRange(0, qMax(0, r.width() - viewport()->width()));
    verticalScrollBar()->setRange(0, qMax(0, r.height() - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
}

QRect ImageView::visibleRegion() const
{
    if (m_image.isNull())
        return {};
    const QRect shown = imageRect().intersected(viewport()->rect());
    const QPointF origin = imageRect().topLeft();
    const double z = zoom();
    // Maps the visible drawn part back to picture units by subtracting the origin and dividing by
    // the zoom. Aligning may grow it to whole pixels, so it is clipped to the picture.
    const QRectF region((QPointF(shown.topLeft()) - origin) / z, QSizeF(shown.size()) / z);
    return region.toAlignedRect().intersected(QRect(QPoint(), m_image.deviceIndependentSize().toSize()));
}

void ImageView::askDetail()
{
    const QRect region = visibleRegion();
    if (!m_detailSource || region.isEmpty())
        return;
    // Pixels as the zoom shows them, never more than the file holds.
    const double scale = qMin(1.0, zoom() * devicePixelRatioF());
    const QSize size(qMax(1, qCeil(region.width() * scale)), qMax(1, qCeil(region.height() * scale)));
    // An identical request already in flight is not repeated.
    if (m_detailWatcher.isRunning() && m_askedFor == m_image.cacheKey() && m_askedRegion == region &&
        m_askedScale == scale)
        return; // on its way
    m_askedFor = m_image.cacheKey();
    m_askedRegion = region;
    m_askedScale = scale;
    // Read on a worker; a newer ask replaces this one, whose answer is then dropped.
    auto promise = std::make_shared<QPromise<QImage>>();
    m_detailWatcher.setFuture(promise->future());
    promise->start();
    // The source, region and size are captured by value, so the worker touches no member of the
    // view. The shared promise lives until both the view's future and the worker are done with it.
    QThreadPool::globalInstance()->start([promise, source = m_detailSource, region, size] {
        promise->addResult(source(region, size));
        promise->finish();
    });
}

void ImageView::detailRead()
{
    const QFuture<QImage> f = m_detailWatcher.future();
    // A part read for a picture since replaced (its cacheKey changed) is thrown away.
    if (f.resultCount() == 0 || m_askedFor != m_image.cacheKey())
        return;
    QImage part = f.result();
    if (part.isNull())
        return;
    part.setDevicePixelRatio(1);
    m_detail = part;
    m_detailRegion = m_askedRegion;
    m_detailScale = m_askedScale;
    viewport()->update();
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), chequer());
    if (m_image.isNull())
        return;
    // Scaling is smooth only below 2×; above that, pixels stay as sharp blocks.
    p.setRenderHint(QPainter::SmoothPixmapTransform, zoom() < 2.0);
    const QRect target = imageRect();
    p.drawImage(target, m_image);
    // The picture holds fewer pixels than the zoom shows: the part in sight, sharper.
    const double held = m_image.devicePixelRatio();
    // A part is sought only when a source is set, the picture is held reduced and the zoom in
    // device pixels exceeds what it holds by more than 1 %. Example: a picture held at ratio 0.25,
    // shown at zoom 1 on a ratio-1 screen, passes on.
    if (!m_detailSource || held >= 1.0 || zoom() * devicePixelRatioF() <= held * 1.01)
        return;
    const QRect region = visibleRegion();
    const double z = zoom();
    // The part in hand is current when it covers all that is in sight at nearly the scale needed
    // now.
    const bool current = !m_detail.isNull() && m_detailRegion.contains(region) &&
                         m_detailScale >= qMin(1.0, z * devicePixelRatioF()) * 0.99;
    // An outdated part is still drawn where it overlaps, until a newer one arrives.
    if (!m_detail.isNull() && m_detailRegion.intersects(region)) {
        // The region in picture units, times the zoom and offset by the picture's origin, gives
        // the viewport rectangle.
        const QRectF where(QPointF(target.topLeft()) + QPointF(m_detailRegion.topLeft()) * z,
                           QSizeF(m_detailRegion.size()) * z);
        p.drawImage(where, m_detail);
    }
    if (!current)
        m_detailTimer.start();
}

void ImageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateBars();
    if (m_fit) // the factor follows the view's size
        emit zoomChanged(zoom());
}

void ImageView::wheelEvent(QWheelEvent *event)
{
    // With Ctrl held, or wheel zoom set, each step zooms by a factor of 1.25 around the cursor. A
    // purely horizontal scroll is accepted without zooming.
    if (m_wheelZoom || (event->modifiers() & Qt::ControlModifier)) {
        if (event->angleDelta().y() > 0)
            zoomAt(zoom() * 1.25, event->position());
        else if (event->angleDelta().y() < 0)
            zoomAt(zoom() / 1.25, event->position());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    // Recorded for any button, but only a left drag pans.
    m_dragFrom = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        viewport()->setCursor(Qt::ClosedHandCursor);
    QAbstractScrollArea::mousePressEvent(event);
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        const QPoint d = event->position().toPoint() - m_dragFrom;
        m_dragFrom = event->position().toPoint();
        // Moving the content with the pointer means moving the bars the opposite way.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    viewport()->unsetCursor();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ImageView::scrollContentsBy(int, int)
{
    // imageRect reads the bar values at paint time, so a repaint is all that scrolling needs.
    viewport()->update();
}

} // namespace platform::widgets
