// Sending a study to real peers: storescp for what arrives, Orthanc for what an archive keeps.

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dicom/udicom.h"
#include "platform/dicom/dicomobject.h"
#include "platform/imaging/imagecodec.h"
#include "reports/udmprint.h"
#include "support/clinic.h"
#include "support/dicompeers.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <gst/gst.h>

using platform::dicom::Object;
using platform::dicom::Tag;

namespace {

// Each tag is a DICOM (group, element) pair; the tests read these attributes from every received
// object and compare them with the database rows that SendDb writes.
constexpr Tag SopClass{0x0008, 0x0016}, SopInstance{0x0008, 0x0018}, PatientName{0x0010, 0x0010},
    PatientID{0x0010, 0x0020}, Sex{0x0010, 0x0040}, BirthDate{0x0010, 0x0030}, Accession{0x0008, 0x0050},
    Modality{0x0008, 0x0060}, StudyUid{0x0020, 0x000D}, SeriesUid{0x0020, 0x000E}, Station{0x0008, 0x1010},
    Institution{0x0008, 0x0080}, Referring{0x0008, 0x0090}, CharacterSet{0x0008, 0x0005}, StudyDate{0x0008, 0x0020},
    SeriesDescription{0x0008, 0x103E};
// The SOP class every still picture must arrive with; kPdf marks the report object and
// kEndoscopicVideo the clip, so the loops below sort received files by comparing against these
// three.
const QString kEndoscopic = QStringLiteral("1.2.840.10008.5.1.4.1.1.77.1.1");
const QString kPdf = QStringLiteral("1.2.840.10008.5.1.4.1.1.104.1");
const QString kEndoscopicVideo = QStringLiteral("1.2.840.10008.5.1.4.1.1.77.1.1.1");
// Written into study_infor.modality by SendDb for the study that is sent.
const QString kDefaultWsType = QStringLiteral("F708652A-4DB0-4709-BF14-25F2B57E28A7");
// Milliseconds. A QTRY wait returns as soon as its condition holds, so a large bound costs nothing
// when the peer is quick.
constexpr int kWait = 120000; // a peer on a loaded machine; not a measure of speed

// Builds a picture that is the same on every run. Red follows x and the seed, green follows y, and
// blue follows x xor y, each masked to 0..255. For example, x=100 and seed=40 give red
// (300+40)&255 = 84.
QImage picture(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 3 + seed) & 255, (y * 7) & 255, (x ^ y) & 255));
    return img;
}

// A filled database with the print module and the sending service, and a study of a Chinese
// patient with a JPEG, a PNG and a JPEG 2000 picture.
struct SendDb : ListsDb {
    // Registered in the global DMPrint and created before the service, which is handed
    // print.get(); the report the peer receives as a PDF comes through it.
    std::unique_ptr<TDMPrint> print;
    // Created from db.ctrl, sql() and print. It is reset before print in the destructor because it
    // holds print's pointer.
    std::unique_ptr<TDicomService> service;
    // Root of LocalIMG. The pictures, and the clip in the video test, live here and are removed
    // with it.
    QTemporaryDir images;
    // Id of the one study ClinicData creates; every Enqueue in these tests sends this study.
    QString studyId;
    QMap<QString, QByteArray> files; // media id -> the stored file's bytes
    // Runs only when ListsDb set ok. The control values set here reappear as tags: WSCODE as
    // Station "07" and HospitalName as Institution.
    SendDb()
    {
        // With a failed base, nothing is filled and service stays null; each test stops at
        // QVERIFY(t.ok) before touching it.
        if (!ok)
            return;
        db.ctrl->WSID = QStringLiteral("WS-A");
        db.ctrl->WSCODE = QStringLiteral("07");
        // Ends with a slash because the media rows below store paths relative to this folder.
        db.ctrl->LocalIMG = images.path() + QLatin1Char('/');
        db.ctrl->HospitalName = QStringLiteral("人民医院");
        print = std::make_unique<TDMPrint>(sql(), *db.ctrl);
        // Set before the service starts, and cleared by the destructor only while it still points
        // at this object's print module.
        DMPrint = print.get();
        sql().GenRptPrintFmtList(QStringLiteral("WS-A"));
        ClinicData c{sql()};
        // Study date 2024-12-13, which the test expects back as StudyDate "20241213".
        studyId = c.study(QStringLiteral("2024-12-13 09:30:00"), QVariant(), 0, true, 3);
        exec(QStringLiteral("update study_infor set phys_id=?,create_u_id=?,modality=?,study_desc=?,study_diag=? where id=?"),
             {seed::AdminId, seed::AdminId, kDefaultWsType, QStringLiteral("胃窦黏膜光滑"), QStringLiteral("慢性浅表性胃炎"),
              studyId});
        // Sex '2' must arrive as "F", and the leap-day birth 1980-02-29 as "19800229".
        exec(QStringLiteral("update patient_infor set name=?,sex='2',birth='1980-02-29' where id=?"),
             {QStringLiteral("王小明"), QStringLiteral("P1")});
        // The visit's physician name is checked as the Referring tag.
        exec(QStringLiteral("update visit_infor set phys_name=? where id='V1'"), {QStringLiteral("李医生")});
        QDir().mkpath(images.filePath(QStringLiteral("2024-12")));
        // Only the JPEG is marked lossy. The test expects that one to be sent byte for byte and
        // the PNG and JPEG 2000 to match by decoded pixels.
        const struct {
            platform::imaging::Format format;
            const char *ext;
            int lossy;
        } kinds[] = {{platform::imaging::Format::Jpeg, "jpg", 1},
                     {platform::imaging::Format::Png, "png", 0},
                     {platform::imaging::Format::J2k, "j2k", 0}};
        // For each i the width is 160+i and the seed i*40. For i=2 this gives a 162x90 picture at
        // "2024-12/pic2.j2k" for media row "M1_2" with acqu_num "03".
        for (int i = 0; i < 3; ++i) {
            const QByteArray bytes = platform::imaging::encode(picture(160 + i, 90, i * 40), kinds[i].format).bytes;
            const QString rel = QStringLiteral("2024-12/pic%1.%2").arg(i).arg(QLatin1String(kinds[i].ext));
            TestEnv::writeFile(images.filePath(rel), bytes);
            const QString media = QStringLiteral("M1_%1").arg(i);
            // The stored file_path uses backslashes; only the copy in rel keeps forward slashes
            // for writing the file.
            exec(QStringLiteral("update media_infor set media_type='P',file_path=?,lossy_comp=?,acqu_num=?,print_selected=1 "
                                "where id=?"),
                 {QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\')), kinds[i].lossy,
                  QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), media});
            // Kept so the received pixels can be compared with exactly what was written to disk.
            files.insert(media, bytes);
        }
        // Started only after every row and file exists.
        startService();
    }
    // The service goes first since it uses print; the temporary folder is deleted after both.
    ~SendDb()
    {
        service.reset();
        if (DMPrint == print.get())
            DMPrint = nullptr;
    }
    // Also called again after service.reset() in the restart test, where the new service must pick
    // up the queue row left in the database.
    void startService()
    {
        service = std::make_unique<TDicomService>(*db.ctrl, sql(), print.get());
        // A short retry base, so the down-peer test can see a second attempt well within kWait.
        service->SetRetryBase(200);
    }
    // The AE title serves as both name and title on loopback. The result is the id SaveNode leaves
    // in node, or an empty string when saving fails.
    QString addNode(const QString &ae, quint16 port)
    {
        TDicomNode node{QString(), ae, ae, QStringLiteral("127.0.0.1"), port, false};
        return service->SaveNode(node) ? node.id : QString();
    }
    // The queue row's text state, such as "sent" or "failed".
    QString state(const QString &queueId)
    {
        return scalar(QStringLiteral("select state from dicom_queue where id=?"), {queueId}).toString();
    }
    // Every row the study is made of, to show that a send changed none of them.
    QString studyRows()
    {
        // Every value of every row is joined with '|'. The string changes if any study, series,
        // media, patient or visit value changes, and media rows are fixed in id order.
        QStringList out;
        for (const char *sql :
             {"select * from study_infor", "select * from series_infor", "select * from media_infor order by id",
              "select * from patient_infor", "select * from visit_infor"}) {
            // this-> is needed because the loop variable named sql hides the sql() member inside
            // the loop.
            platform::data::Statement st = this->sql().FDConn.prepare(QString::fromLatin1(sql));
            while (st.step() == platform::data::Statement::Row)
                for (int c = 0; c < st.columnCount(); ++c)
                    out << st.value(c).toString();
        }
        return out.join(QLatin1Char('|'));
    }
};

// What an MP4 file holds without decoding it (no H.264 decoder is needed): the H.264 stream's
// caps as the demuxer reads them from the file and the number of its frames.
struct Mp4Facts {
    // Caps text of the H.264 stream, read from the pad after the stream ends.
    QString caps;
    // Counted by a buffer probe, one per H.264 buffer leaving the identity element.
    int frames = 0;
    // True only when the pipeline reached end-of-stream; an error or a timeout leaves it false.
    bool ok = false;
};
Mp4Facts readMp4(const QString &path)
{
    Mp4Facts f;
    // The MP4 is demuxed and only H.264 is kept. Identity's src pad is where buffers are counted,
    // and fakesink drops them. A parse failure returns f with ok false.
    GstElement *p = gst_parse_launch("filesrc name=in ! qtdemux ! video/x-h264 ! identity name=parse ! fakesink", nullptr);
    if (!p)
        return f;
    GstElement *in = gst_bin_get_by_name(GST_BIN(p), "in");
    // The file name is set after the pipeline is built, before it starts playing, in the local
    // 8-bit encoding.
    g_object_set(in, "location", QFile::encodeName(path).constData(), nullptr);
    GstElement *parse = gst_bin_get_by_name(GST_BIN(p), "parse");
    GstPad *out = gst_element_get_static_pad(parse, "src");
    // The probe increments f.frames through a raw pointer. This is valid because f outlives the
    // pipeline, which is stopped before the function returns.
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer n) {
            ++*static_cast<int *>(n);
            return GST_PAD_PROBE_OK;
        },
        &f.frames, nullptr);
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(p);
    // Blocks up to 60 s for end-of-stream or an error. A timeout yields a null message and ok
    // stays false.
    GstMessage *m = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    f.ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m)
        gst_message_unref(m);
    // Read while the pipeline is still alive, so the negotiated caps are still on the pad.
    if (GstCaps *caps = gst_pad_get_current_caps(out)) {
        gchar *text = gst_caps_to_string(caps);
        f.caps = QString::fromUtf8(text);
        g_free(text);
        gst_caps_unref(caps);
    }
    // The pipeline goes to NULL before any unref. Each reference taken by get_by_name,
    // get_static_pad and get_bus is released once.
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(out);
    gst_object_unref(parse);
    gst_object_unref(in);
    gst_object_unref(p);
    return f;
}

} // namespace

class TestDicomSend : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // Four objects arrive: three pictures and one PDF report. The rows before and after the send
    // are compared to show the send altered none of the study's rows.
    void studyArrivesWithItsTagsAndPixels()
    {
        SendDb t;
        QVERIFY(t.ok);
        StoreScp peer;
        QVERIFY(peer.start());
        const QString node = t.addNode(peer.aeTitle(), peer.port());
        const QString before = t.studyRows();
        const QString queued = t.service->Enqueue(t.studyId, node);
        // Enqueue returns before sending, so the state right afterwards is still Queued.
        QCOMPARE(t.service->StudyState(t.studyId).state, TDicomState::Queued);
        QTRY_COMPARE_WITH_TIMEOUT(t.state(queued), QStringLiteral("sent"), kWait);
        QCOMPARE(t.studyRows(), before);

        QCOMPARE(peer.received().size(), 4);
        // UIDs are generated and stored in dicom_uid by kind and ref_id. The same table maps SOP
        // instance UIDs back to media ids below.
        const QString studyUid = t.scalar(QStringLiteral("select uid from dicom_uid where ref_id=? and kind='study'"),
                                          {t.studyId}).toString();
        QVERIFY(studyUid.startsWith(QStringLiteral("2.25.")));
        int pictures = 0, reports = 0;
        for (const QString &f : peer.received()) {
            Object o;
            QVERIFY(o.read(f));
            // The declared character set under which the Chinese names must read back unchanged.
            QCOMPARE(o.value(CharacterSet), QStringLiteral("ISO_IR 192"));
            QCOMPARE(o.value(PatientName), QStringLiteral("王小明"));
            QCOMPARE(o.value(PatientID), QStringLiteral("P1"));
            QCOMPARE(o.value(Sex), QStringLiteral("F"));
            QCOMPARE(o.value(BirthDate), QStringLiteral("19800229"));
            QCOMPARE(o.value(Accession), QStringLiteral("N1"));
            QCOMPARE(o.value(StudyDate), QStringLiteral("20241213"));
            QCOMPARE(o.value(Station), QStringLiteral("07"));
            QCOMPARE(o.value(Institution), QStringLiteral("人民医院"));
            QCOMPARE(o.value(Referring), QStringLiteral("李医生"));
            QCOMPARE(o.value(StudyUid), studyUid);
            // The report is checked for the shared patient and study tags plus DOC and PDF bytes;
            // continue skips the picture checks.
            if (o.value(SopClass) == kPdf) {
                ++reports;
                QCOMPARE(o.value(Modality), QStringLiteral("DOC"));
                QVERIFY(o.documentBytes().startsWith("%PDF"));
                continue;
            }
            ++pictures;
            QCOMPARE(o.value(SopClass), kEndoscopic);
            QCOMPARE(o.value(Modality), QStringLiteral("ES"));
            const QString media = t.scalar(QStringLiteral("select ref_id from dicom_uid where uid=? and kind='media'"),
                                           {o.value(SopInstance)}).toString();
            QVERIFY(t.files.contains(media));
            QCOMPARE(o.value(SeriesUid), t.scalar(QStringLiteral("select uid from dicom_uid where ref_id='SE1'")).toString());
            const QByteArray stored = t.files.value(media);
            // M1_0 is the lossy JPEG. The PNG and the JPEG 2000 are compared by decoded pixels,
            // since their encoding in the object may differ from the file.
            if (media == QLatin1String("M1_0")) {
                QCOMPARE(o.encapsulatedBytes(), stored); // the JPEG as stored, not re-encoded
            } else {
                QCOMPARE(o.decodedImage(), platform::imaging::storedPixels(platform::imaging::decode(stored)));
            }
        }
        QCOMPARE(pictures, 3);
        QCOMPARE(reports, 1);
        // The count in the log line includes the report, which gives 3+1=4.
        QVERIFY(t.db.log().contains(QStringLiteral("DICOM sent: study_num=N1 objects=4")));
    }

    void sendingTwiceKeepsTheUidsAndTheArchiveHasNoCopies()
    {
        SendDb t;
        QVERIFY(t.ok);
        OrthancPeer archive;
        QVERIFY(archive.start());
        const QString node = t.addNode(archive.aeTitle(), archive.dicomPort());
        const QString queued = t.service->Enqueue(t.studyId, node);
        QTRY_COMPARE_WITH_TIMEOUT(t.state(queued), QStringLiteral("sent"), kWait);
        // One string of every UID in sorted order. Comparing it after the second send shows that
        // no UID was added or replaced.
        const QVariant uids = t.scalar(QStringLiteral("select group_concat(uid) from (select uid from dicom_uid order by uid)"));
        QCOMPARE(archive.get(QStringLiteral("/instances")).array().size(), 4);

        // Enqueueing the same study to the same node returns the existing queue id rather than a
        // new row.
        QCOMPARE(t.service->Enqueue(t.studyId, node), queued); // the same row, queued again
        QTRY_COMPARE_WITH_TIMEOUT(t.state(queued), QStringLiteral("sent"), kWait);
        QCOMPARE(t.scalar(QStringLiteral("select group_concat(uid) from (select uid from dicom_uid order by uid)")), uids);
        // Still 4 instances, because the resent objects carry the same UIDs as the first time.
        QCOMPARE(archive.get(QStringLiteral("/instances")).array().size(), 4);
        const QJsonArray studies = archive.get(QStringLiteral("/studies")).array();
        QCOMPARE(studies.size(), 1);
        const QJsonObject study = archive.get(QStringLiteral("/studies/") + studies[0].toString()).object();
        QCOMPARE(study.value(QStringLiteral("PatientMainDicomTags")).toObject().value(QStringLiteral("PatientName")).toString(),
                 QStringLiteral("王小明"));
        QCOMPARE(study.value(QStringLiteral("Series")).toArray().size(), 2); // the pictures' and the report's
    }

    void aPeerThatIsDownGetsTheStudyWhenItComesBackAfterARestart()
    {
        SendDb t;
        QVERIFY(t.ok);
        // Never started; only its AE title is used, and storescp is launched by hand later on the
        // chosen port.
        StoreScp peer(QStringLiteral("LATER"));
        // A free port with nothing listening, so every attempt fails to connect.
        const quint16 port = FreeLoopbackPort();
        const QString node = t.addNode(peer.aeTitle(), port);
        const QString queued = t.service->Enqueue(t.studyId, node);
        // Two attempts show the service retries by itself while the peer is unreachable.
        QTRY_VERIFY_WITH_TIMEOUT(t.scalar(QStringLiteral("select attempts from dicom_queue")).toInt() >= 2, kWait);
        const TDicomQueueRow row = t.service->StudyState(t.studyId);
        QCOMPARE(row.state, TDicomState::Queued);
        QVERIFY2(row.lastError.contains(QString::number(port)), qPrintable(row.lastError));
        // A later try is scheduled after the queued time.
        QVERIFY(row.nextTry > row.queued);
        // The program ends and starts again; the peer comes up meanwhile on its port.
        t.service.reset();
        QStringList args{QStringLiteral("-aet"), peer.aeTitle(), QStringLiteral("+xa"), QStringLiteral("-od"),
                         t.images.path(), QString::number(port)};
        QProcess later;
        later.start(QStringLiteral("storescp"), args);
        // The peer must be listening before the new service starts, or its first try would fail
        // again.
        QVERIFY(WaitForPort(port, later));
        t.startService();
        QTRY_COMPARE_WITH_TIMEOUT(t.state(queued), QStringLiteral("sent"), kWait);
        later.terminate();
        later.waitForFinished();
    }

    void aRefusingPeerFailsWithItsStatus()
    {
        SendDb t;
        QVERIFY(t.ok);
        // A peer whose disk is gone answers every object with "out of resources".
        StoreScp peer;
        QVERIFY(peer.start());
        // With the peer's folder gone, every store is refused; the status checked below comes from
        // that refusal.
        QVERIFY(QDir(peer.folder()).removeRecursively());
        const QString node = t.addNode(peer.aeTitle(), peer.port());
        const QString queued = t.service->Enqueue(t.studyId, node);
        // A refusal ends in "failed" rather than staying queued like the unreachable peer in the
        // test above.
        QTRY_COMPARE_WITH_TIMEOUT(t.state(queued), QStringLiteral("failed"), kWait);
        const TDicomQueueRow row = t.service->StudyState(t.studyId);
        QCOMPARE(row.state, TDicomState::Failed);
        QVERIFY2(row.lastError.contains(QStringLiteral("0xA700")), qPrintable(row.lastError));
        QVERIFY(t.db.log().contains(QStringLiteral("DICOM send refused: study_num=N1")));
        // Not tried again by itself; the queue window's retry does.
        const int attempts = t.scalar(QStringLiteral("select attempts from dicom_queue")).toInt();
        QTest::qWait(1000);
        QCOMPARE(t.scalar(QStringLiteral("select attempts from dicom_queue")).toInt(), attempts);
        // A manual Retry adds exactly one attempt.
        QVERIFY(t.service->Retry(queued));
        QTRY_COMPARE_WITH_TIMEOUT(t.scalar(QStringLiteral("select attempts from dicom_queue")).toInt(), attempts + 1, kWait);
    }

    void aClipArrivesAsH264Video()
    {
        SendDb t;
        QVERIFY(t.ok);
        // A clip as the station records it (VP8 in WebM), 45 frames at 15 a second, in place of
        // the PNG picture.
        const QString rel = QStringLiteral("2024-12/clip1.webm");
        // Needs gst-launch-1.0 on the path, and the recording must exit with code 0.
        QProcess record;
        record.start(QStringLiteral("gst-launch-1.0"),
                     {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=45"), QStringLiteral("!"),
                      QStringLiteral("video/x-raw,width=320,height=240,framerate=15/1"), QStringLiteral("!"),
                      QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"), QStringLiteral("!"),
                      QStringLiteral("filesink"), QStringLiteral("location=") + t.images.filePath(rel)});
        QVERIFY(record.waitForFinished(kWait) && record.exitCode() == 0);
        // Kept to show at the end that sending did not change the stored clip.
        const QByteArray clipBytes = TestEnv::readFile(t.images.filePath(rel));
        // Turns the PNG row M1_1 into a video row, so the study sends two pictures, the clip and
        // the report, still 4 objects.
        t.exec(QStringLiteral("update media_infor set media_type='V',file_path=? where id='M1_1'"),
               {QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\'))});
        StoreScp peer;
        QVERIFY(peer.start());
        const QString queued = t.service->Enqueue(t.studyId, t.addNode(peer.aeTitle(), peer.port()));
        QTRY_COMPARE_WITH_TIMEOUT(t.state(queued), QStringLiteral("sent"), kWait);
        // Sent whole: nothing is noted as left out.
        QVERIFY2(t.service->StudyState(t.studyId).lastError.isEmpty(), qPrintable(t.service->StudyState(t.studyId).lastError));
        QCOMPARE(peer.received().size(), 4);
        int videos = 0;
        for (const QString &f : peer.received()) {
            Object o;
            QVERIFY(o.read(f));
            // Only the video object is checked; pictures and the report were covered by the first
            // test.
            if (o.value(SopClass) != kEndoscopicVideo)
                continue;
            ++videos;
            QCOMPARE(o.value(SopInstance),
                     t.scalar(QStringLiteral("select uid from dicom_uid where ref_id='M1_1' and kind='media'")).toString());
            QCOMPARE(o.fileTransferSyntax(), QString::fromLatin1(platform::dicom::kMpeg4HighProfile41));
            QCOMPARE(o.value(PatientName), QStringLiteral("王小明"));
            // 45 frames, 240 rows and 320 columns match the recorded 320x240 clip.
            QCOMPARE(o.value(Tag{0x0028, 0x0008}), QStringLiteral("45")); // frames
            QCOMPARE(o.value(Tag{0x0028, 0x0010}), QStringLiteral("240"));
            QCOMPARE(o.value(Tag{0x0028, 0x0011}), QStringLiteral("320"));
            // 66.667 is 1000 ms divided by the clip's 15 frames a second.
            QCOMPARE(o.value(Tag{0x0018, 0x1063}).toDouble(), 66.667);
            QCOMPARE(o.value(Tag{0x0028, 0x0004}), QStringLiteral("YBR_PARTIAL_420"));
            // The stream is an MP4 of 45 H.264 High profile frames at level 4.1.
            QTemporaryDir dir;
            const QString mp4 = dir.filePath(QStringLiteral("clip.mp4"));
            // The encapsulated bytes are written out as an MP4 so GStreamer can count frames and
            // read profile and level without decoding.
            TestEnv::writeFile(mp4, o.encapsulatedBytes());
            const Mp4Facts facts = readMp4(mp4);
            QVERIFY(facts.ok);
            QCOMPARE(facts.frames, 45);
            QVERIFY2(facts.caps.contains(QStringLiteral("profile=(string)high")) &&
                         facts.caps.contains(QStringLiteral("level=(string)4.1")),
                     qPrintable(facts.caps));
        }
        QCOMPARE(videos, 1);
        // The stored file is byte-identical after conversion, so only the sent copy is re-encoded.
        QCOMPARE(TestEnv::readFile(t.images.filePath(rel)), clipBytes); // the stored clip as it was
    }

    void echoToALiveAndADeadNode()
    {
        SendDb t;
        QVERIFY(t.ok);
        StoreScp peer;
        QVERIFY(peer.start());
        // The node is never saved; EchoNow takes it directly.
        TDicomNode live{QString(), QStringLiteral("live"), peer.aeTitle(), QStringLiteral("127.0.0.1"), peer.port(), false};
        QVERIFY(t.service->EchoNow(live).ok);
        TDicomNode dead = live;
        // A copy with a port where nothing listens must fail and carry error text.
        dead.port = FreeLoopbackPort();
        const platform::dicom::EchoResult r = t.service->EchoNow(dead);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
    }
};

QTEST_MAIN(TestDicomSend)
#include "tst_dicomsend.moc"
