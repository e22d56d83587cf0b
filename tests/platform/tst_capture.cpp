// The video layer on real GStreamer pipelines with the test source: the device list, formats
// and the nearest offered one, frames, inputs and controls with their pages, a device lost
// mid-stream, recording, and a disk that fills up while recording; a finished clip played back:
// its length, a seek and single frames.

#include "platform/capture/capturedialogs.h"
#include "platform/capture/clipplayer.h"
#include "platform/capture/videocapture.h"
#include "platform/capture/videoview.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

using namespace platform::capture;

namespace {

// Decodes a recorded clip to its end: the number of frames; *error says what stopped it early.
int decodeClip(const QString &file, QString *error)
{
    // Demuxes the Matroska container and decodes the VP8 stream into an appsink; sync=false lets
    // the sink take each sample as soon as it is decoded rather than pacing by timestamps, so a
    // clip decodes faster than it would play.
    const QString desc = QStringLiteral("filesrc location=\"%1\" ! matroskademux ! vp8dec ! appsink name=out sync=false")
                             .arg(file);
    GstElement *pipeline = gst_parse_launch(desc.toUtf8().constData(), nullptr);
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int frames = 0;
    // Each pulled sample is one decoded frame; the pull returns null at end of stream or after 10
    // seconds without a sample, and either ends the count.
    while (GstSample *s = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 10 * GST_SECOND)) {
        ++frames;
        gst_sample_unref(s);
    }
    GstBus *bus = gst_element_get_bus(pipeline);
    // Only an error already on the bus is read, popped without waiting; a clip that simply ends
    // leaves *error as it was, so callers pass an empty string and check that it stays empty.
    if (GstMessage *m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError *err = nullptr;
        gst_message_parse_error(m, &err, nullptr);
        *error = QString::fromUtf8(err->message);
        g_clear_error(&err);
        gst_message_unref(m);
    }
    gst_object_unref(bus);
    // The pipeline goes to NULL before the references are dropped so its streaming threads stop
    // first; the reference to the sink from gst_bin_get_by_name is released separately from the
    // pipeline's.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    return frames;
}

// The mean brightness of a frame, 0 to 255.
int meanLevel(const QImage &frame)
{
    // Averaging a 32×24 grayscale copy rather than the full frame keeps the sum small and quick;
    // scaled() ignores the aspect ratio, so a 640×480 frame and a 320×240 frame both become 768
    // samples.
    const QImage small = frame.scaled(32, 24).convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            sum += small.constScanLine(y)[x];
    // The sum of the 768 samples divided by 32 × 24; for example, a sum of 76800 gives 100, and an
    // all-black frame gives a value near 0.
    return int(sum / (small.width() * small.height()));
}

// A connection to the test source running at w × h.
bool startTestSource(VideoCapture &cap, int w = 320, int h = 240, const QString &format = QStringLiteral("BGRx"))
{
    // The test source is taken as the last entry of the device list, which holds once initTestCase
    // has enabled it (see testSourceIsListedOnlyWhenEnabled).
    const int index = int(VideoCapture::videoInputs().size()) - 1;
    // The four steps short-circuit in order: a failing select, connect or format skips the later
    // steps and the function returns false.
    return cap.selectVideoSource(index) && cap.connectDevice() && cap.setVideoFormat(w, h, format) && cap.run();
}

// Pixels only (the padding byte of a frame is no colour).
QImage rgb(const QImage &frame) { return frame.convertToFormat(QImage::Format_RGB888); }

// Waits up to 10 s for count more frames than have arrived at the time of the call; with 40
// already counted and count 3, it waits for 43. Returns false on timeout.
bool waitFrames(const VideoCapture &cap, quint64 count)
{
    const quint64 target = cap.framesArrived() + count;
    return QTest::qWaitFor([&] { return cap.framesArrived() >= target; }, 10000);
}

} // namespace

// QtTest runs the private slots in the order they are declared; m_dir holds every clip the slots
// record and is removed along with the test object.
class TestCapture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Runs once before the other slots; enabling the test source here makes it the last device for
    // every later slot, which startTestSource relies on.
    void initTestCase()
    {
        QString error;
        QVERIFY2(initGStreamer(&error), qPrintable(error));
        VideoCapture::setTestSourceEnabled(true);
    }

    // Turns the source off and then back on to compare the two lists: exactly one more entry, and
    // that entry last. The slot ends with the source enabled for the slots that follow.
    void testSourceIsListedOnlyWhenEnabled()
    {
        VideoCapture::setTestSourceEnabled(false);
        const QStringList without = VideoCapture::videoInputs();
        VideoCapture::setTestSourceEnabled(true);
        const QStringList with = VideoCapture::videoInputs();
        QCOMPARE(with.size(), without.size() + 1);
        QCOMPARE(with.last(), testSourceDevice().name);
        QVERIFY(!without.contains(testSourceDevice().name));
    }

    void nearestMode_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("exact");
        // The columns: the caps on offer, the requested format name and size, the expected mode
        // text, and whether the match should be exact.
        const QString test = testSourceDevice().caps;
        // A camera as V4L2 lists it: fixed sizes, rates as lists.
        const QString camera = QStringLiteral(
            "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=(fraction){ 30/1, 15/1 }; "
            "video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, framerate=(fraction){ 10/1 }; "
            "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction){ 30/1, 60/1 }");
        // On the test source the name RGB24 is expected to map exactly to BGR; on the camera it
        // has no match, so the last row falls back to the camera's first YUY2 mode, marked
        // inexact.
        QTest::newRow("old default name") << test << "RGB24" << 320 << 240 << "BGR 320x240 30 fps" << true;
        // 1000×700 is not offered, so the nearest size, 1024×768, is expected with exact false.
        QTest::newRow("size not offered") << test << "YUY2" << 1000 << 700 << "YUY2 1024x768 30 fps" << false;
        QTest::newRow("format not offered") << test << "H264" << 640 << 480 << "BGRx 640x480 30 fps" << false;
        // 30 fps is chosen from the offered { 30/1, 15/1 }; the MJPEG row matches image/jpeg,
        // shown as MJPG, and takes 30 from { 30/1, 60/1 }.
        QTest::newRow("camera rate nearest 30") << camera << "YUY2" << 640 << 480 << "YUY2 640x480 30 fps" << true;
        QTest::newRow("camera jpeg") << camera << "MJPEG" << 1280 << 720 << "MJPG 1280x720 30 fps" << true;
        QTest::newRow("camera default") << camera << "RGB24" << 320 << 240 << "YUY2 640x480 30 fps" << false;
    }
    void nearestMode()
    {
        QFETCH(QString, caps);
        QFETCH(QString, format);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, expected);
        QFETCH(bool, exact);
        // offeredModes is told whether the caps string is the test source's own.
        const QList<VideoMode> modes = offeredModes(caps, caps == testSourceDevice().caps);
        QVERIFY(!modes.isEmpty());
        // wasExact starts as the opposite of the expected value, so the final comparison fails
        // unless nearestMode writes it.
        bool wasExact = !exact;
        QCOMPARE(platform::capture::nearestMode(modes, format, width, height, &wasExact).text(), expected);
        QCOMPARE(wasExact, exact);
    }

    void sourcePastTheListTakesTheLastWithAWarning()
    {
        VideoCapture cap;
        QSignalSpy logs(&cap, &VideoCapture::logMessage);
        // An index seven past the end still succeeds. It picks the last device, the test source,
        // and emits exactly one log whose second argument holds "is not present".
        QVERIFY(cap.selectVideoSource(7 + int(VideoCapture::videoInputs().size())));
        QCOMPARE(cap.device().name, testSourceDevice().name);
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs.first().at(1).toString().contains(QLatin1String("is not present")));
    }

    void framesArriveFullSizeAndACopyOwnsItsPixels()
    {
        VideoCapture cap;
        QSignalSpy logs(&cap, &VideoCapture::logMessage);
        QVERIFY(startTestSource(cap, 640, 480, QStringLiteral("RGB24")));
        QVERIFY(waitFrames(cap, 3));
        QCOMPARE(logs.size(), 0); // the old default name is a format the source offers
        // The grabbed frame's pixel buffer differs from the latest frame's, so the copy does not
        // share storage with the frame the capture keeps replacing.
        const QImage grabbed = cap.grabFrame();
        QCOMPARE(grabbed.size(), QSize(640, 480));
        QVERIFY(grabbed.constBits() != cap.latestFrame().constBits());

        // A new format while running: the stream follows.
        cap.setMode(VideoMode{QStringLiteral("YUY2"), 320, 240, 30, 1});
        // Changing the mode while running: the frames switch to 320×240 and the capture is still
        // running afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(cap.latestFrame().size(), QSize(320, 240), 10000);
        QVERIFY(cap.isRunning());
    }

    void inputAndControlPagesChangeThePicture()
    {
        VideoCapture cap;
        QVERIFY(startTestSource(cap));
        QVERIFY(waitFrames(cap, 2));
        // The last input is expected to be the one named Black.
        const int black = int(cap.inputs().size()) - 1;
        QCOMPARE(cap.inputs().at(black).name, QStringLiteral("Black"));

        // The handler is registered before the dialog is shown. It picks the Black row and presses
        // OK, so the call returns true and the current input becomes Black.
        onNextModal([black](QWidget *w) {
            child<QListWidget>(w, "lstInputs")->setCurrentRow(black);
            click(w, "btnOK");
        });
        QVERIFY(showInputSourceDialog(cap, nullptr, DialogTexts{QStringLiteral("Input")}));
        QCOMPARE(cap.currentInput(), black);
        QVERIFY(waitFrames(cap, 3));
        // A mean level under 20 of 255 stands for the black picture reaching the frames.
        QTRY_VERIFY_WITH_TIMEOUT(meanLevel(cap.latestFrame()) < 20, 10000);

        // Brightness up while the page is open shows at once; Cancel puts it back.
        int levelWhileOpen = -1;
        // Inside the open page, the handler waits for three new frames so that the brightness
        // change can reach the picture before it samples the level. The handler only records that
        // level; it is checked once the dialog has closed.
        onNextModal([&cap, &levelWhileOpen](QWidget *w) {
            child<QSlider>(w, "sld_brightness")->setValue(100);
            waitFrames(cap, 3);
            levelWhileOpen = meanLevel(cap.latestFrame());
            click(w, "btnCancel");
        });
        // Cancel makes the call return false, the first control goes back to 0, and the picture
        // turns dark again.
        QVERIFY(!showVideoPropertiesDialog(cap, nullptr, DialogTexts{QStringLiteral("Properties")}));
        QVERIFY2(levelWhileOpen > 200, qPrintable(QString::number(levelWhileOpen)));
        QCOMPARE(cap.controls().first().value, 0);
        QVERIFY(waitFrames(cap, 3));
        QTRY_VERIFY_WITH_TIMEOUT(meanLevel(cap.latestFrame()) < 20, 10000);

        // OK keeps the change instead: the second control, contrast, stays at 150.
        onNextModal([](QWidget *w) {
            child<QSlider>(w, "sld_contrast")->setValue(150);
            click(w, "btnOK");
        });
        QVERIFY(showVideoPropertiesDialog(cap, nullptr, DialogTexts{QStringLiteral("Properties")}));
        QCOMPARE(cap.controls().at(1).value, 150);
    }

    void formatPageSetsTheChosenFormat()
    {
        VideoCapture cap;
        // The device is selected and connected but not run, so the format page sets the mode on an
        // idle connection.
        QVERIFY(cap.selectVideoSource(int(VideoCapture::videoInputs().size()) - 1));
        QVERIFY(cap.connectDevice());
        const VideoMode wanted{QStringLiteral("I420"), 720, 576, 25, 1};
        // The list item must read exactly wanted.text(), and exactly one item may match.
        onNextModal([&wanted](QWidget *w) {
            auto *list = child<QListWidget>(w, "lstFormats");
            const auto items = list->findItems(wanted.text(), Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            list->setCurrentItem(items.first());
            click(w, "btnOK");
        });
        QVERIFY(showVideoFormatDialog(cap, nullptr, DialogTexts{QStringLiteral("Format")}));
        int w = 0, h = 0;
        QString format;
        cap.videoFormat(&w, &h, &format);
        // Format, width and height are joined into one string so that a mismatch shows all three
        // at once.
        QCOMPARE(QStringLiteral("%1:%2X%3").arg(format).arg(w).arg(h), QStringLiteral("I420:720X576"));
        // Choosing a format does not start the stream; run() does, and the frames then arrive at
        // 720×576.
        QVERIFY(!cap.isRunning());
        QVERIFY(cap.run());
        QTRY_COMPARE_WITH_TIMEOUT(cap.latestFrame().size(), QSize(720, 576), 10000);
    }

    void lostDeviceEndsTheConnectionAndConnectsAgain()
    {
        VideoCapture cap;
        VideoView view;
        // The view is attached before the failure so that it can show the lost-device text.
        view.setCapture(&cap);
        QSignalSpy lost(&cap, &VideoCapture::deviceLost);
        QVERIFY(startTestSource(cap));
        QVERIFY(waitFrames(cap, 2));
        QVERIFY(cap.startRecording(m_dir.filePath(QStringLiteral("lost.webm"))));
        // The spy is created after recording starts, so it counts only the stop that the loss
        // causes.
        QSignalSpy stopped(&cap, &VideoCapture::recordingStopped);

        cap.failTestSource(QStringLiteral("Device unplugged"));
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 10000);
        QVERIFY(lost.first().first().toString().contains(QLatin1String("Device unplugged")));
        QVERIFY(!cap.isConnected());
        QVERIFY(!cap.isRecording());
        // Losing the device ends the recording by itself with a non-empty error, yet the partly
        // written file stays on disk and no frame is kept.
        QCOMPARE(stopped.size(), 1);
        QVERIFY(!stopped.first().first().value<RecordResult>().error.isEmpty());
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("lost.webm"))));
        QVERIFY(view.message().contains(QLatin1String("Device unplugged")));
        QVERIFY(cap.latestFrame().isNull());

        // Plugged back: connecting works again and the view shows video instead of the text.
        QVERIFY(cap.connectDevice() && cap.run());
        QVERIFY(waitFrames(cap, 2));
        // Once frames flow again, the view clears its message.
        QTRY_VERIFY_WITH_TIMEOUT(view.message().isEmpty(), 10000);
    }

    void recordingMakesAPlayableClipWhileFramesGoOn()
    {
        VideoCapture cap;
        QVERIFY(startTestSource(cap, 320, 240));
        QVERIFY(waitFrames(cap, 2));
        const QString file = m_dir.filePath(QStringLiteral("clip.webm"));
        QVERIFY(cap.startRecording(file));
        QVERIFY(!cap.startRecording(file)); // one at a time
        QVERIFY(waitFrames(cap, 20));       // the live frames keep coming
        const QImage still = cap.grabFrame();
        QVERIFY(!still.isNull());
        const RecordResult r = cap.stopRecording();
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Of the 20 or more live frames that arrive while recording, at least 15 must end up in
        // the clip.
        QVERIFY(r.frames >= 15);
        // The reported byte count equals the size of the finished file, and no ".part" file is
        // left behind, so the clip ends up under its own name.
        QCOMPARE(QFileInfo(file).size(), r.bytes);
        QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
        QString error;
        const int frames = decodeClip(file, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The decoded count may be one below the recorded count, but it may never be zero.
        QVERIFY2(frames >= r.frames - 1 && frames > 0, qPrintable(QStringLiteral("%1 of %2").arg(frames).arg(r.frames)));
        QVERIFY(cap.isRunning());
        QVERIFY(waitFrames(cap, 2));
    }

    // A clip ended by Stop carries its length and the index of its frames (the Cues element):
    // it opens with that length, seeks to its middle, steps single frames both ways and plays to
    // its end.
    void finishedClipHasItsLengthAndSeeks()
    {
        VideoCapture cap;
        QVERIFY(startTestSource(cap, 320, 240));
        QVERIFY(cap.selectInput(1)); // the moving ball: no two frames alike
        QVERIFY(waitFrames(cap, 2));
        const QString file = m_dir.filePath(QStringLiteral("seek.webm"));
        QVERIFY(cap.startRecording(file));
        QVERIFY(waitFrames(cap, 60));
        const RecordResult r = cap.stopRecording();
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The whole file is searched for the ID of the Cues element that Stop writes; the file
        // size must also equal r.bytes.
        QVERIFY(f.readAll().contains(QByteArray::fromHex("1C53BB6B")));
        QCOMPARE(f.size(), r.bytes);

        ClipPlayer player;
        QVERIFY2(player.open(file), qPrintable(player.lastError()));
        QVERIFY(player.isSeekable());
        // 30 frames a second, give or take the frames the recorder's queue let go.
        const qint64 expected = r.frames * 1000 / 30;
        QVERIFY2(qAbs(player.duration() - expected) <= 200,
                 qPrintable(QStringLiteral("%1 ms for %2 frames").arg(player.duration()).arg(r.frames)));
        QCOMPARE(player.position(), 0);
        const QImage first = rgb(player.frame());
        QCOMPARE(first.size(), QSize(320, 240));

        const qint64 middle = player.duration() / 2;
        // The wait ends when the position is within 40 ms of the target, a little more than one 33
        // ms frame period at 30 fps.
        player.seek(middle);
        QVERIFY2(QTest::qWaitFor([&] { return qAbs(player.position() - middle) <= 40; }, 10000),
                 qPrintable(QString::number(player.position())));
        const qint64 at = player.position();
        const QImage shown = rgb(player.frame());
        QVERIFY(shown != first);

        player.stepFrames(1);
        QVERIFY(QTest::qWaitFor([&] { return player.position() != at; }, 10000));
        // One step forward must move the position by 25 to 70 ms, about one to two frame periods,
        // and show a different image.
        QVERIFY2(player.position() - at >= 25 && player.position() - at <= 70,
                 qPrintable(QStringLiteral("%1 -> %2").arg(at).arg(player.position())));
        QVERIFY(rgb(player.frame()) != shown);
        player.stepFrames(-1);
        // Stepping back returns to the very same position and image.
        QVERIFY(QTest::qWaitFor([&] { return player.position() == at; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return rgb(player.frame()) == shown; }, 10000));
        // Stepping back from the first frame stays on it.
        player.seek(0);
        QVERIFY(QTest::qWaitFor([&] { return player.position() == 0; }, 10000));
        // Checked at once, without waiting: a step back from position 0 leaves it at 0.
        player.stepFrames(-1);
        QCOMPARE(player.position(), 0);

        QSignalSpy frames(&player, &ClipPlayer::frameChanged);
        QSignalSpy finished(&player, &ClipPlayer::finished);
        player.play();
        QVERIFY(player.isPlaying());
        // Plays to the end within 20 s. finished fires once, playing stops, more than 10 frames
        // were shown, and the position ends within 100 ms of the duration.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QVERIFY(!player.isPlaying());
        QVERIFY(frames.size() > 10);
        QVERIFY2(player.position() >= player.duration() - 100,
                 qPrintable(QStringLiteral("%1 of %2").arg(player.position()).arg(player.duration())));
        // Played again from the start.
        frames.clear();
        // Play after finishing starts again from the beginning, seen as new frames at a position
        // before the middle.
        player.play();
        QVERIFY(QTest::qWaitFor([&] { return !frames.isEmpty() && player.position() < middle; }, 10000));
        player.pause();
        QVERIFY(!player.isPlaying());
    }

    // The same clip as GStreamer's own discoverer sees it: a length and seekable.
    void discovererSeesLengthAndSeeking()
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("gst-discoverer-1.0"));
        // The slot is skipped rather than failed when the tool is missing.
        if (tool.isEmpty())
            QSKIP("gst-discoverer-1.0 is not installed (gstreamer1.0-plugins-base-apps)");
        VideoCapture cap;
        QVERIFY(startTestSource(cap, 320, 240));
        QVERIFY(waitFrames(cap, 2));
        const QString file = m_dir.filePath(QStringLiteral("discover.webm"));
        QVERIFY(cap.startRecording(file));
        QVERIFY(waitFrames(cap, 45));
        const RecordResult r = cap.stopRecording();
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QProcess p;
        p.start(tool, {file});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Duration: (\\d+):(\\d+):(\\d+\\.\\d+)")).match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        // Hours, minutes and seconds to seconds; for example, "0:00:01.5" gives 0 × 3600 + 0 × 60
        // + 1.5 = 1.5 s, which matches 45 frames / 30.
        const double seconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toDouble();
        QVERIFY2(qAbs(seconds - r.frames / 30.0) < 0.2, qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("Seekable: yes")), qPrintable(out));
    }

    void fullDiskEndsTheClipPlayableAndKeepsTheVideo()
    {
        VideoCapture cap;
        QVERIFY(startTestSource(cap, 640, 480));
        QVERIFY(waitFrames(cap, 2));
        QVERIFY(cap.selectInput(2)); // snow: every frame costs many bytes
        const QString file = m_dir.filePath(QStringLiteral("full.webm"));
        QSignalSpy stopped(&cap, &VideoCapture::recordingStopped);
        {
            // While disk exists, the test waits inside the block for the recording to stop by
            // itself, and it expects at most 256 × 1024 = 262144 bytes written.
            FileSizeLimit disk(256 * 1024);
            QVERIFY(cap.startRecording(file));
            QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 30000);
        }
        const RecordResult r = stopped.first().first().value<RecordResult>();
        // The stop reports a write error, and the byte count it reports equals the size of the
        // file on disk.
        QVERIFY(r.error.contains(QLatin1String("cannot be written")));
        QVERIFY(r.bytes > 0 && r.bytes <= 256 * 1024);
        QCOMPARE(QFileInfo(file).size(), r.bytes);
        QString error;
        // The cut-off clip still decodes to at least one frame without error, and the live capture
        // runs on with recording off.
        QVERIFY(decodeClip(file, &error) > 0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(cap.isRunning() && !cap.isRecording());
        QVERIFY(waitFrames(cap, 3));
    }
};

// Builds main() to run this class's test slots; the moc include follows because the class has
// Q_OBJECT but lives in a .cpp file.
QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
