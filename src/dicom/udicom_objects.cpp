// A study's rows and files as DICOM objects: the lasting UIDs, the attributes, and the sending
// of a prepared job.

#include "dicom/udicom.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/report/exports.h"
#include "platform/report/prepared.h"
#include "platform/capture/cliptranscode.h"
#include "platform/dicom/dicomobject.h"
#include "platform/imaging/annotation.h"
#include "platform/imaging/imagecodec.h"
#include "reports/udmprint.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

using platform::dicom::Tag;

// Packs the group into the high 16 bits and the element into the low 16 bits. tag(0x0020, 0x000D)
// gives 0x0020000D, which RunDicomJob splits back into a Tag.
constexpr quint32 tag(quint16 g, quint16 e) { return (quint32(g) << 16) | e; }

// Besides naming the class, it is the default image class and decides whether an object gets WSD.
const QString kSecondaryCapture = QStringLiteral("1.2.840.10008.5.1.4.1.1.7");
const QString kEncapsulatedPdf = QStringLiteral("1.2.840.10008.5.1.4.1.1.104.1");
// The media_type value that marks a stored clip.
const QString kClip = QStringLiteral("V");

// An invalid time gives an empty string, so a missing date becomes an empty attribute instead of a
// wrong one.
QString dcmDate(const QDateTime &t) { return t.isValid() ? t.toString(QStringLiteral("yyyyMMdd")) : QString(); }
QString dcmTime(const QDateTime &t) { return t.isValid() ? t.toString(QStringLiteral("HHmmss")) : QString(); }
QString dcmDateTime(const QDateTime &t) { return t.isValid() ? t.toString(QStringLiteral("yyyyMMddHHmmss")) : QString(); }

QDateTime when(const QVariant &v)
{
    const QString s = v.toString();
    for (const char *f : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime t = QDateTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return {};
}

QString sexCode(const QString &code)
{
    if (code == QLatin1String("1"))
        return QStringLiteral("M");
    if (code == QLatin1String("2"))
        return QStringLiteral("F");
    if (code == QLatin1String("9"))
        return QStringLiteral("O");
    return {};
}

// A whole number from a code such as "01"; fallback when it holds none.
QString number(const QString &code, int fallback)
{
    bool ok = false;
    const int n = code.toInt(&ok);
    return QString::number(ok ? n : fallback);
}

// Stored paths are relative to the image folder; nothing outside it is read.
QString mediaPath(const QString &imageFolder, const QString &stored)
{
    // Backslashes become slashes before cleaning. "a\\b.jpg" resolves to a/b.jpg under the folder,
    // while "sub\\..\\..\\x.jpg" cleans to "../x.jpg" and is rejected.
    const QString rel = QDir::cleanPath(QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const bool drive = rel.size() >= 2 && rel.at(0).isLetter() && rel.at(1) == QLatin1Char(':');
    if (rel.isEmpty() || QDir::isAbsolutePath(rel) || drive || rel == QLatin1String("..") ||
        rel.startsWith(QLatin1String("../")))
        return {};
    return QDir(imageFolder).filePath(rel);
}

} // namespace

QString TDicomService::Uid(const QString &refId, const QString &kind)
{
    auto &c = FSQL.FDConn;
    // The same (refId, kind) always yields the stored UID, so a study sent again carries the same
    // identities.
    QString uid = c.scalar(QStringLiteral("select uid from dicom_uid where ref_id=? and kind=?"), {refId, kind}).toString();
    if (!uid.isEmpty())
        return uid;
    uid = platform::dicom::newUid(QString::fromLatin1(kUidRoot));
    // If the insert fails, an empty string comes back. Callers check for it and report the
    // connection's lastError.
    if (!c.execute(QStringLiteral("insert into dicom_uid (id,ref_id,kind,uid) values (?,?,?,?)"),
                   {TDMCTRL::GenGUID(), refId, kind, uid}))
        return {};
    return uid;
}

bool TDicomService::BuildJob(const QString &studyId, TDicomJob &job, const QString &spool, QString *error)
{
    auto &c = FSQL.FDConn;
    // error is optional; fail only writes it when a pointer was given.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The patient's hospital ID falls back to the newest order of the same patient that has one. A
    // deleted study matches no row.
    platform::data::Statement st = c.prepare(QStringLiteral(
        "select s.study_num,s.study_date,s.modality,s.parts,s.pt_ft_id,p.id,p.name,p.sex,p.birth,v.phys_name,"
        "dc.modality,dc.image_class,dc.video_class,o.accession_num,o.req_proc_desc,"
        "coalesce(o.pat_ident,(select po.pat_ident from study_order po where po.patient_id=p.id and po.pat_ident is not "
        "null order by po.create_date desc limit 1)) from study_infor s left join patient_infor p on p.id=s.patient_id "
        "left join visit_infor v on v.id=s.visit_id left join dicom_class dc on dc.type_id=s.modality "
        "left join study_order o on o.study_id=s.id where s.id=? and ifnull(s.deleted,0)=0"));
    if (!st.isValid() || !st.bindPositional({studyId}) || st.step() != platform::data::Statement::Row)
        return fail(QStringLiteral("the study is not there"));
    const QString studyNum = st.value(0).toString();
    const QDateTime studyDate = when(st.value(1));
    const QString parts = st.value(3).toString(), format = st.value(4).toString();
    // Without a class row for the workstation type, the study goes as OT secondary capture, and
    // clips cannot go because the video class is empty.
    const QString modality = st.value(10).isNull() ? QStringLiteral("OT") : st.value(10).toString();
    const QString imageClass = st.value(11).isNull() ? kSecondaryCapture : st.value(11).toString();
    const QString videoClass = st.value(12).toString();
    // A study performed from the hospital's worklist carries its order's accession number and the
    // patient's ID at the hospital, so that the archive files it under that order.
    const QString accession = st.value(13).isNull() ? studyNum.left(16) : st.value(13).toString();
    const QString patientId = st.value(15).isNull() ? st.value(5).toString() : st.value(15).toString();
    const QString description = st.value(14).isNull() ? parts : st.value(14).toString();
    // Study-level attributes, copied into every series and object below; later inserts override
    // entries of the copy only.
    QMap<quint32, QString> study{
        {tag(0x0008, 0x0005), QStringLiteral("ISO_IR 192")},
        {tag(0x0008, 0x0020), dcmDate(studyDate)},
        {tag(0x0008, 0x0030), dcmTime(studyDate)},
        {tag(0x0008, 0x0050), accession},
        {tag(0x0008, 0x0070), QString()},
        {tag(0x0008, 0x0080), FCtrl.HospitalName},
        {tag(0x0008, 0x0090), st.value(9).toString()},
        {tag(0x0008, 0x1010), FCtrl.WSCODE.left(16)},
        {tag(0x0008, 0x1030), description},
        {tag(0x0008, 0x1090), FCtrl.WSMODEL},
        {tag(0x0010, 0x0010), st.value(6).toString()},
        {tag(0x0010, 0x0020), patientId},
        {tag(0x0010, 0x0030), dcmDate(when(st.value(8)))},
        {tag(0x0010, 0x0040), sexCode(st.value(7).toString())},
        {tag(0x0020, 0x0010), studyNum.left(16)},
    };
    st = platform::data::Statement();
    // A picture goes with its marks drawn in, unless the study prints its pictures without them.
    const bool original = FSQL.PrintOriginal(studyId);
    const QString studyUid = Uid(studyId, QStringLiteral("study"));
    if (studyUid.isEmpty())
        return fail(c.lastError());
    study.insert(tag(0x0020, 0x000D), studyUid);

    job.studyId = studyId;
    job.studyNum = studyNum;
    job.spool = spool;
    // Clearing makes a reused job hold only this build's objects.
    job.items.clear();
    int clips = 0;
    QString clipsWhy;
    const bool sc = imageClass == kSecondaryCapture;
    // Clips go as video when the workstation type has a video class and an encoder is here.
    if (videoClass.isEmpty())
        clipsWhy = QStringLiteral("this workstation type has no DICOM video class");
    else
        platform::capture::h264EncoderAvailable(&clipsWhy);
    // Series and their pictures, in their numbers' order.
    QList<QVariantList> series;
    // Read in full and released before the loop, since Uid and LoadAnnotation query the same
    // connection.
    st = c.prepare(QStringLiteral("select se.id,se.series_num,se.series_date,b.name from series_infor se left join "
                                  "body_parts b on b.id=se.parts_id where se.study_id=? order by se.series_num,se.id"));
    if (st.isValid() && st.bindPositional({studyId}))
        while (st.step() == platform::data::Statement::Row)
            series << QVariantList{st.value(0), st.value(1), st.value(2), st.value(3)};
    st = platform::data::Statement();
    for (const QVariantList &se : series) {
        const QString seriesId = se[0].toString(), part = se[3].toString();
        // Each series starts from a fresh copy of the study attributes.
        QMap<quint32, QString> attrs = study;
        attrs.insert(tag(0x0008, 0x0060), modality);
        // A series number that is not a whole number falls back to 1.
        attrs.insert(tag(0x0020, 0x0011), number(se[1].toString(), 1));
        // A series without its own valid date takes the study's.
        const QDateTime seriesDate = when(se[2]).isValid() ? when(se[2]) : studyDate;
        attrs.insert(tag(0x0008, 0x0021), dcmDate(seriesDate));
        attrs.insert(tag(0x0008, 0x0031), dcmTime(seriesDate));
        attrs.insert(tag(0x0008, 0x103E), part);
        // Body Part Examined holds defined terms; a part named in another way goes only into
        // the series description.
        if (QRegularExpression(QStringLiteral("^[A-Z0-9_ ]{1,16}$")).match(part).hasMatch())
            attrs.insert(tag(0x0018, 0x0015), part);
        // A series UID kept from an earlier send is reused.
        const QString seriesUid = Uid(seriesId, QStringLiteral("series"));
        if (seriesUid.isEmpty())
            return fail(c.lastError());
        attrs.insert(tag(0x0020, 0x000E), seriesUid);
        QList<QVariantList> media;
        st = c.prepare(QStringLiteral("select id,media_type,file_path,lossy_comp,acqu_num,acqu_date,content_date,media_desc "
                                      "from media_infor where series_id=? order by acqu_num,id"));
        if (st.isValid() && st.bindPositional({seriesId}))
            while (st.step() == platform::data::Statement::Row)
                media << QVariantList{st.value(0), st.value(1), st.value(2), st.value(3),
                                      st.value(4), st.value(5), st.value(6), st.value(7)};
        st = platform::data::Statement();
        // index counts every row, skipped clips included. The third row with no acquisition number
        // gets "3".
        int index = 0;
        for (const QVariantList &m : media) {
            ++index;
            const bool clip = m[1].toString() == kClip;
            // A non-empty clipsWhy means clips cannot go. Each one is skipped and counted for the
            // queue note; pictures still go.
            if (clip && !clipsWhy.isEmpty()) {
                ++clips;
                continue;
            }
            // One stored path outside the image folder fails the whole job.
            const QString path = mediaPath(FCtrl.LocalIMG, m[2].toString());
            if (path.isEmpty())
                return fail(QStringLiteral("picture outside the image folder: ") + m[2].toString());
            TDicomItem item;
            item.kind = clip ? TDicomItem::Kind::Clip : TDicomItem::Kind::Picture;
            item.source = path;
            item.lossy = m[3].toInt() != 0;
            item.attributes = attrs;
            // Marks are loaded only when the study sends pictures with them. An empty annotation
            // leaves item.marks empty, so the picture goes as stored.
            if (!original) {
                const platform::imaging::Annotation marks = FSQL.LoadAnnotation(m[0].toString());
                if (!marks.isEmpty())
                    item.marks = marks.toJson();
            }
            // Marked pixels are another object than the stored picture.
            const QString uid = Uid(m[0].toString(), item.marks.isEmpty() ? QStringLiteral("media") : QStringLiteral("media_marked"));
            if (uid.isEmpty())
                return fail(c.lastError());
            // Times fall back in a chain: content to acquisition, acquisition to series, series to
            // study.
            const QDateTime acquired = when(m[5]).isValid() ? when(m[5]) : seriesDate;
            const QDateTime content = when(m[6]).isValid() ? when(m[6]) : acquired;
            item.attributes.insert(tag(0x0008, 0x0016), clip ? videoClass : imageClass);
            item.attributes.insert(tag(0x0008, 0x0018), uid);
            // With marks drawn in, the pixels are derived from the stored picture, not the
            // original.
            item.attributes.insert(tag(0x0008, 0x0008), item.marks.isEmpty() ? QStringLiteral("ORIGINAL\\PRIMARY")
                                                                              : QStringLiteral("DERIVED\\PRIMARY"));
            if (!item.marks.isEmpty())
                item.attributes.insert(tag(0x0028, 0x0301), QStringLiteral("YES"));
            item.attributes.insert(tag(0x0008, 0x0023), dcmDate(content));
            item.attributes.insert(tag(0x0008, 0x0033), dcmTime(content));
            item.attributes.insert(tag(0x0008, 0x002A), dcmDateTime(acquired));
            // The acquisition number, or the row's position when it holds none.
            item.attributes.insert(tag(0x0020, 0x0013), number(m[4].toString(), index));
            item.attributes.insert(tag(0x0020, 0x0020), QString());
            item.attributes.insert(tag(0x0020, 0x4000), m[7].toString());
            // WSD is only added for the secondary capture class.
            if (sc)
                item.attributes.insert(tag(0x0008, 0x0064), QStringLiteral("WSD"));
            job.items << item;
        }
    }
    // Example: two skipped clips give "2 clip(s) not sent: " followed by the reason.
    if (clips)
        job.note = QStringLiteral("%1 clip(s) not sent: %2").arg(clips).arg(clipsWhy);

    // The printed report, as the report engine renders it, in a series of its own.
    if (FPrint) {
        // The PDF is only written when the worker renders it; here the path in spool is fixed.
        const QString pdf = QDir(spool).filePath(QStringLiteral("report.pdf"));
        FPrint->LocateStudyFormat(format);
        // Without the global list or a prepared report, the whole job fails with the engine's
        // reason when it gave one.
        if (!DMList || !FPrint->PrepareReport(DMList->FDQryPrintFmt, studyNum))
            return fail(QStringLiteral("report: ") +
                        (FPrint->PrepareError.isEmpty() ? QStringLiteral("not prepared") : FPrint->PrepareError));
        TDicomItem item;
        item.kind = TDicomItem::Kind::Report;
        item.source = pdf;
        // The laid-out report is copied into a shared, const object, so the worker draws it
        // without touching FPrint.
        item.report = std::make_shared<const platform::report::PreparedReport>(FPrint->frxReport.prepared());
        item.attributes = study;
        // Keyed by the study with kinds of their own, so a report sent again replaces the same
        // series and object.
        const QString seriesUid = Uid(studyId, QStringLiteral("report_series"));
        const QString uid = Uid(studyId, QStringLiteral("report"));
        if (seriesUid.isEmpty() || uid.isEmpty())
            return fail(c.lastError());
        // Unlike the pictures, the report is stamped with the time the job is built.
        const QDateTime made = QDateTime::currentDateTime();
        item.attributes.insert(tag(0x0008, 0x0060), QStringLiteral("DOC"));
        item.attributes.insert(tag(0x0020, 0x000E), seriesUid);
        // A fixed series number keeps the report's series apart from the picture series.
        item.attributes.insert(tag(0x0020, 0x0011), QStringLiteral("999"));
        item.attributes.insert(tag(0x0008, 0x103E), QStringLiteral("Report"));
        item.attributes.insert(tag(0x0008, 0x0016), kEncapsulatedPdf);
        item.attributes.insert(tag(0x0008, 0x0018), uid);
        item.attributes.insert(tag(0x0008, 0x0064), QStringLiteral("WSD"));
        item.attributes.insert(tag(0x0008, 0x0023), dcmDate(made));
        item.attributes.insert(tag(0x0008, 0x0033), dcmTime(made));
        item.attributes.insert(tag(0x0008, 0x002A), dcmDateTime(made));
        item.attributes.insert(tag(0x0020, 0x0013), QStringLiteral("1"));
        item.attributes.insert(tag(0x0028, 0x0301), QStringLiteral("YES"));
        item.attributes.insert(tag(0x0042, 0x0010), QStringLiteral("Report ") + studyNum);
        job.items << item;
    }
    // A study with no pictures, only skipped clips and no report engine has nothing to send.
    if (job.items.isEmpty())
        return fail(QStringLiteral("the study has nothing to send"));
    return true;
}

// Every object is written into spool first and then stored in one call. The first object that
// cannot be made ends the job, with refused set and nothing sent.
TDicomJobResult RunDicomJob(const TDicomJob &job, const std::atomic_bool *cancel)
{
    TDicomJobResult r;
    r.queueId = job.queueId;
    QStringList files;
    for (int i = 0; i < job.items.size(); ++i) {
        const TDicomItem &item = job.items[i];
        platform::dicom::Object o;
        // Each packed key is split back into group and element.
        for (auto it = item.attributes.cbegin(); it != item.attributes.cend(); ++it)
            o.set(Tag{quint16(it.key() >> 16), quint16(it.key() & 0xFFFF)}, it.value());
        // The report's PDF is rendered to item.source first, so it is read like any other file
        // below.
        if (item.report) {
            const platform::report::ExportResult pdf =
                platform::report::exportReport(*item.report, platform::report::ExportFormat::Pdf, item.source);
            if (!pdf.ok) {
                r.refused = true;
                r.error = QStringLiteral("report: ") + pdf.error;
                return r;
            }
        }
        // A clip is read by its encoder, the rest here.
        QFile f(item.source);
        // Every source is opened, including clips, so an unreadable file stops the job before
        // encoding.
        if (!f.open(QIODevice::ReadOnly)) {
            r.refused = true;
            r.error = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(item.source), f.errorString());
            return r;
        }
        // A clip's bytes are not loaded here, because its encoder reads the file itself.
        const QByteArray bytes = item.kind == TDicomItem::Kind::Clip ? QByteArray() : f.readAll();
        f.close();
        QString why;
        bool ok;
        if (item.kind == TDicomItem::Kind::Report) {
            o.setEmptySequence(Tag{0x0040, 0xA043});
            ok = o.setPdf(bytes);
        } else if (item.kind == TDicomItem::Kind::Clip) {
            o.setEmptySequence(Tag{0x0040, 0x0555});
            // Encoded again as H.264 into the spool; the stored clip is only read.
            const QString mp4 = QDir(job.spool).filePath(QStringLiteral("%1.mp4").arg(i + 1, 4, 10, QLatin1Char('0')));
            const platform::capture::H264Clip video = platform::capture::transcodeToH264Mp4(item.source, mp4, cancel);
            QFile encoded(mp4);
            if (!video.ok) {
                why = video.error;
                ok = false;
            } else if (!encoded.open(QIODevice::ReadOnly)) {
                why = encoded.errorString();
                ok = false;
            } else {
                ok = o.setMpeg4Video(encoded.readAll(), video.width, video.height, video.frames, video.frameTimeMs, &why);
                encoded.close();
                encoded.remove();
            }
        } else {
            // Classes other than secondary capture get the empty sequence that clips get too.
            if (item.attributes.value(tag(0x0008, 0x0016)) != kSecondaryCapture)
                o.setEmptySequence(Tag{0x0040, 0x0555});
            // A JPEG goes as it is; any other picture, or one with its marks drawn in, as its
            // decoded pixels.
            platform::imaging::Annotation marks;
            // Marks that cannot be parsed refuse the whole job instead of sending the picture
            // without them.
            if (!item.marks.isEmpty() && !platform::imaging::Annotation::fromJson(item.marks, &marks, &why)) {
                r.refused = true;
                r.error = QStringLiteral("%1: marks: %2").arg(QDir::toNativeSeparators(item.source), why);
                return r;
            }
            // The stored JPEG is kept only when it has no marks, starts with the JPEG marker and
            // is accepted. Any failure falls through to decoding.
            ok = marks.isEmpty() && bytes.startsWith("\xFF\xD8") && o.setJpegFrame(bytes, &why);
            if (!ok) {
                QImage pixels = platform::imaging::decode(bytes, &why);
                if (!pixels.isNull() && !marks.isEmpty())
                    pixels = platform::imaging::annotated(pixels, pixels.size(), marks);
                ok = !pixels.isNull() && o.setPixels(platform::imaging::storedPixels(pixels));
                // The lossy flag is only written on the decoded path.
                if (ok && item.lossy)
                    o.set(Tag{0x0028, 0x2110}, QStringLiteral("01"));
            }
        }
        // The object shares its number with the item, so 0001.dcm belongs to the first item.
        const QString out = QDir(job.spool).filePath(QStringLiteral("%1.dcm").arg(i + 1, 4, 10, QLatin1Char('0')));
        if (!ok || !o.write(out, &why)) {
            r.refused = true;
            r.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(item.source), why);
            return r;
        }
        files << out;
        // Cancellation is checked after each object is written, so a cancelled job stores nothing.
        if (cancel && cancel->load()) {
            r.error = QStringLiteral("cancelled");
            return r;
        }
    }
    // Every item wrote a file in order, so s.objects[i] matches job.items[i] when naming a
    // refusal.
    const platform::dicom::StoreResult s = platform::dicom::store(job.node, files, cancel);
    r.connected = s.connected;
    r.sent = s.allStored();
    for (int i = 0; i < s.objects.size(); ++i) {
        const platform::dicom::StoreOutcome &o = s.objects[i];
        if (o.stored)
            ++r.objects;
        else if (r.error.isEmpty() && !o.error.isEmpty() && (o.answered || s.error.isEmpty())) {
            // The node answered with a failure, or took no context for the object.
            r.refused = true;
            r.error = QStringLiteral("%1: %2").arg(QFileInfo(job.items[i].source).fileName(), o.error);
        }
    }
    // A connection-level error is reported only when no object was refused.
    if (!s.error.isEmpty() && !r.refused)
        r.error = s.error;
    return r;
}
