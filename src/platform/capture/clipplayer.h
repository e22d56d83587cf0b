#pragma once
// Plays one recorded clip for a viewer: opened paused on its first frame, play and pause, a seek
// to any time and a step of single frames forward or back. Frames are decoded by GStreamer and
// handed over as images; the owner shows frame() whenever frameChanged() comes.

#include <QImage>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

typedef struct _GstElement GstElement;

namespace platform::capture {

class ClipPlayer : public QObject
{
    Q_OBJECT
public:
    explicit ClipPlayer(QObject *parent = nullptr);
    ~ClipPlayer() override;

    // Opens file and waits (a few seconds at most) for its first frame. False with lastError()
    // when it cannot be played.
    bool open(const QString &file);
    void close();
    bool isOpen() const { return m_pipeline != nullptr; }
    QString lastError() const { return m_lastError; }

    // In milliseconds; 0 when the clip does not say.
    qint64 duration() const { return m_duration / 1000000; }
    bool isSeekable() const { return m_seekable; }
    bool isPlaying() const { return m_playing; }
    // The frame shown, its time in milliseconds and its size.
    QImage frame() const { return m_frame; }
    qint64 position() const { return m_frameStart / 1000000; }
    QSize frameSize() const { return m_frame.size(); }

public slots:
    // From the start again when the end was reached.
    void play();
    void pause();
    void togglePlay();
    // Shows the frame at ms (paused stays paused).
    void seek(qint64 ms);
    // frames after (or before, when negative) the one shown; pauses.
    void stepFrames(int frames);

signals:
    void frameChanged();
    void playingChanged(bool playing);
    // Played to the end: paused on the last frame.
    void finished();
    void errorOccurred(const QString &text);

private:
    struct Sink;
    void seekTo(qint64 ns);
    void takeFrame();
    void handleBus(quint64 generation, int type, const QString &text);
    void setPlaying(bool playing);

    GstElement *m_pipeline = nullptr;
    std::shared_ptr<Sink> m_sink;
    quint64 m_generation = 0;
    QString m_lastError;
    qint64 m_duration = 0;      // nanoseconds
    qint64 m_frameLength = 0;   // one frame, nanoseconds
    bool m_seekable = false;
    bool m_playing = false;
    bool m_atEnd = false;
    QImage m_frame;
    qint64 m_frameStart = 0;    // where the frame shown begins, nanoseconds
    int m_seeks = 0;            // flushing seeks asked for since opening
    // A frame step under way: from the frame shown then, towards the frame at the target.
    bool m_stepping = false;
    qint64 m_stepFrom = 0, m_stepTarget = 0;
    int m_stepDirection = 0, m_stepTries = 0;
};

} // namespace platform::capture
