/*
 * Paints the newest frame of a VideoCapture on a chequered fill, fitted to the widget with its
 * aspect kept and scaled by a zoom factor. When a message is set, it draws a dark box with the
 * message instead of the picture. setCapture connects the capture's frameReady signal to a repaint
 * and its deviceLost signal to setMessage. paintEvent fetches the frame together with its sequence
 * number and counts frames shown and skipped from the gaps between those numbers.
 */
#include "platform/capture/videoview.h"

#include "platform/capture/videocapture.h"

#include <QPainter>
#include <QWheelEvent>

namespace platform::capture {

namespace {

const QBrush &chequer()
{
    // Built once on first use and shared by every view: a 16×16 tile with two darker 8×8 squares,
    // which the brush repeats across the widget.
    static const QBrush brush = [] {
        QPixmap pm(16, 16);
        pm.fill(QColor(0x9a, 0x9a, 0x9a));
        QPainter p(&pm);
        p.fillRect(0, 0, 8, 8, QColor(0x6e, 0x6e, 0x6e));
        p.fillRect(8, 8, 8, 8, QColor(0x6e, 0x6e, 0x6e));
        return QBrush(pm);
    }();
    return brush;
}

} // namespace

VideoView::VideoView(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills the whole rect with the chequer before anything else, so Qt need not clear
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
}

void VideoView::setCapture(VideoCapture *capture)
{
    // Only this view's connections to the old capture are cut; the capture's other receivers keep
    // theirs.
    if (m_capture)
        disconnect(m_capture, nullptr, this, nullptr);
    m_capture = capture;
    // Reset so the first frame of the new capture is not compared against the old capture's
    // sequence numbers.
    m_lastSequence = 0;
    if (capture) {
        connect(capture, &VideoCapture::frameReady, this, [this] {
            // A new frame means the device delivers again, so a message left from deviceLost is
            // dropped.
            if (!m_message.isEmpty())
                m_message.clear();
            update();
        });
        connect(capture, &VideoCapture::deviceLost, this, [this](const QString &why) { setMessage(why); });
    }
    update();
}

void VideoView::setMessage(const QString &text)
{
    m_message = text;
    update();
}

void VideoView::setZoom(double zoom)
{
    m_zoom = qBound(0.25, zoom, 8.0);
    update();
}

QRect VideoView::pictureRect(const QSize &frame) const
{
    if (frame.isEmpty())
        return QRect();
    // Example: a 640×480 frame in an 800×400 view fits as 533×400; at zoom 2 it becomes 1066×800
    // placed at x −133, y −200, so the widget shows its centre.
    const QSize fitted = frame.scaled(size(), Qt::KeepAspectRatio) * m_zoom;
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), chequer());
    quint64 sequence = 0;
    QImage frame = m_capture ? m_capture->latestFrame(&sequence) : QImage();
    if (!frame.isNull() && m_message.isEmpty()) {
        if (sequence != m_lastSequence) {
            // A gap in the sequence is frames replaced before a paint: last 2 and now 5 adds 2
            // skipped. The first frame after a reset counts none.
            if (m_lastSequence && sequence > m_lastSequence + 1)
                m_skipped += sequence - m_lastSequence - 1;
            m_lastSequence = sequence;
            ++m_shown;
        }
        const QRect target = pictureRect(frame.size());
        // Smooth scaling of a large frame costs more than making the frame: a frame more than
        // twice the size it is shown at is sampled instead (the capture keeps the full frame).
        p.setRenderHint(QPainter::SmoothPixmapTransform,
                        frame.width() <= 2 * target.width() || frame.height() <= 2 * target.height());
        p.drawImage(target, frame);
    }
    // While a message is set the frame is not drawn at all, only the chequer and the box.
    if (!m_message.isEmpty()) {
        p.setPen(Qt::white);
        QRect box = rect().adjusted(8, 8, -8, -8);
        p.fillRect(box, QColor(0, 0, 0, 160));
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }
}

void VideoView::wheelEvent(QWheelEvent *event)
{
    if (!m_wheelZoom) {
        QWidget::wheelEvent(event);
        return;
    }
    // Each wheel step multiplies or divides the zoom by 1.25, held to 0.25..8 by setZoom; a purely
    // horizontal wheel changes nothing but is still accepted.
    const int delta = event->angleDelta().y();
    if (delta > 0)
        setZoom(m_zoom * 1.25);
    else if (delta < 0)
        setZoom(m_zoom / 1.25);
    event->accept();
}

} // namespace platform::capture
