#pragma once
// One connection to a video capture device: select the device, connect (open it), set the
// format, run (frames arrive), take the newest frame, choose the input, change controls, record
// a clip of the stream, disconnect. A device lost while streaming (unplugged, or an error of the
// stream) ends the connection and says why; nothing waits on it.

#include "platform/capture/videodevice.h"

#include <QImage>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

typedef struct _GstElement GstElement;

namespace platform::capture {

// The outcome of a recording.
struct RecordResult
{
    QString file;     // the finished clip (the name given to startRecording)
    qint64 bytes = 0;
    qint64 frames = 0; // frames handed to the encoder
    int width = 0, height = 0;
    QString error;    // not empty: why the recording ended early; what was written stays playable
};

class VideoCapture : public QObject
{
    Q_OBJECT
public:
    enum class Level { Info, Warn, Error };

    explicit VideoCapture(QObject *parent = nullptr);
    ~VideoCapture() override;

    // Whether the device list offers the test pattern (off unless set; for all connections).
    static void setTestSourceEnabled(bool on);
    static bool testSourceEnabled();
    // The names of the device list.
    static QStringList videoInputs();

    // The device by its index in the device list; an index past the list takes the last
    // device, with a warning. False when there is no device at all.
    bool selectVideoSource(int index);
    int videoSource() const { return m_sourceIndex; }
    VideoDevice device() const { return m_device; }

    void setFrameGrabbing(bool on);
    bool frameGrabbing() const { return m_grabbing; }

    bool isConnected() const { return m_pipeline != nullptr; }
    bool isRunning() const { return m_running; }
    // Opens the selected device (without streaming). False with lastError() when it cannot.
    bool connectDevice();
    void disconnectDevice();

    // The format to run with: the nearest the device offers (a warning when it differs).
    // Applied at once when running.
    bool setVideoFormat(int width, int height, const QString &format);
    void videoFormat(int *width, int *height, QString *format) const;
    VideoMode mode() const { return m_mode; }
    void setMode(const VideoMode &mode); // one of modes()
    QList<VideoMode> modes() const;

    bool run();

    // The newest frame, full size, sharing the stream's memory (do not keep it long); null
    // before the first frame. *sequence counts the frames that arrived since connecting.
    QImage latestFrame(quint64 *sequence = nullptr) const;
    // The newest frame as a copy of its own (for keeping and handing to other threads).
    QImage grabFrame() const;
    quint64 framesArrived() const { return m_frames.load(); }

    QList<VideoInput> inputs() const;
    int currentInput() const;
    bool selectInput(int index);

    QList<VideoControl> controls() const;
    bool setControl(const QByteArray &id, int value);

    // Records the stream as a VP8 clip in a WebM file, written as it comes (a clip cut short
    // stays playable) and finished with its duration and seek index when it ends; file is
    // written under file + ".part" and renamed then.
    bool startRecording(const QString &file);
    bool isRecording() const { return m_rec != nullptr; }
    // Ends the recording and waits (a few seconds at most) for the clip to be finished.
    RecordResult stopRecording();

    // Ends the stream of the test source with an error, as a device that is unplugged does.
    void failTestSource(const QString &why);

    QString lastError() const { return m_lastError; }

signals:
    // A new frame is there (several may be folded into one signal when the receiver is slow).
    void frameReady();
    // The device stopped streaming by itself: the connection is closed.
    void deviceLost(const QString &why);
    // A recording ended, asked for or not.
    void recordingStopped(const platform::capture::RecordResult &result);
    void logMessage(platform::capture::VideoCapture::Level level, const QString &text);

private:
    struct Recording;
    struct FrameSink;
    bool buildPipeline();
    void destroyPipeline();
    void applyCaps();
    void applyTestSettings();
    void handleBusMessage(quint64 generation, int type, const QString &source, const QString &text);
    void finishRecording(const QString &error);
    void log(Level level, const QString &text);
    void fail(const QString &text);
    friend struct BusBridge;

    int m_sourceIndex = -1;
    VideoDevice m_device;
    VideoMode m_mode;
    bool m_grabbing = true;
    bool m_running = false;
    GstElement *m_pipeline = nullptr;
    GstElement *m_capsFilter = nullptr;
    GstElement *m_tee = nullptr;
    GstElement *m_testSource = nullptr;
    GstElement *m_balance = nullptr;
    bool m_pipelineJpeg = false;
    quint64 m_generation = 0;
    std::shared_ptr<FrameSink> m_sink;
    std::atomic<quint64> m_frames{0};
    std::unique_ptr<Recording> m_rec;
    int m_testPattern = 0;
    QList<VideoControl> m_testControls;
    QString m_lastError;
    RecordResult m_lastRecord;
};

} // namespace platform::capture

Q_DECLARE_METATYPE(platform::capture::RecordResult)
