#pragma once
// The live picture of a capture: the newest frame scaled to fit (larger or smaller) on a
// chequered background, or a message when the device is gone. The wheel zooms when allowed.

#include <QPointer>
#include <QWidget>

namespace platform::capture {

class VideoCapture;

class VideoView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);

    void setCapture(VideoCapture *capture);
    VideoCapture *capture() const { return m_capture; }

    // A text shown over the view (empty: none), e.g. why the device stopped.
    void setMessage(const QString &text);
    QString message() const { return m_message; }

    void setWheelZoom(bool on) { m_wheelZoom = on; }
    double zoom() const { return m_zoom; } // 1.0: fitted
    void setZoom(double zoom);

    // Frames painted, and frames that arrived but were never painted because a newer one came
    // first.
    quint64 framesShown() const { return m_shown; }
    quint64 framesSkipped() const { return m_skipped; }

    QRect pictureRect(const QSize &frame) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<VideoCapture> m_capture;
    QString m_message;
    bool m_wheelZoom = false;
    double m_zoom = 1.0;
    quint64 m_lastSequence = 0;
    quint64 m_shown = 0;
    quint64 m_skipped = 0;
};

} // namespace platform::capture
