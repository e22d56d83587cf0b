// Captures of a 1920x1080 frame and the size of the image library:
//   SaveCapFile (thumbnail, file written and flushed, media row) against the floor of a durable
//   capture in the same run: the same frame encoded, written to a new file in the library's
//   folder and flushed with that folder (libjpeg itself for JPEG, the image library's encoder
//   for PNG, JPEG 2000 and HD Photo); the ratio to the encode alone is shown beside it;
//   what a capture costs the interface thread when the frame is written off it;
//   GetFolderSize over 100,000 files (20,000 at the quick size) against du -sb.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/ustartup.h"
#include "benchstation.h"
#include "capture/ucapfile.h"
#include "db/udmsql.h"
#include "platform/imaging/imagecodec.h"
#include "platform/widgets/dialogservice.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::monotonicMs;

// A frame like a camera's: smooth shading with sensor noise.
QImage cameraFrame()
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            line[x] = qRgb(qBound(0, 60 + x / 10 + n, 255), qBound(0, 40 + y / 6 + n, 255), qBound(0, 90 + (x + y) / 20 + n, 255));
        }
    }
    return img;
}

// libjpeg alone, from the frame's rows as they are, with the settings FreeImage uses by default
// (quality 75, 4:2:0); the encoded bytes.
QByteArray libjpegEncode(const QImage &frame)
{
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(frame.width());
    c.image_height = JDIMENSION(frame.height());
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(frame.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// The least a durable capture does after encoding: a new file written, flushed, and its folder
// flushed so that the name survives a power cut too.
void writeDurably(const QString &folder, const QByteArray &bytes)
{
    static int n = 0;
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/floor-%1.bin").arg(++n));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
        std::abort();
    ::close(dir);
    ::unlink(path.constData());
}

struct Times {
    double bare = 0, floor = 0, capture = 0;
};

// Alternates the three so that a busy machine weighs on each alike; medians.
template <typename Bare, typename Floor, typename Capture>
Times measure(int runs, Bare &&bare, Floor &&floor, Capture &&capture)
{
    std::vector<double> b, f, c;
    bare();
    floor();
    capture(); // warm-up: libraries loaded, folders made
    for (int i = 0; i < runs; ++i) {
        double t0 = monotonicMs();
        bare();
        b.push_back(monotonicMs() - t0);
        t0 = monotonicMs();
        floor();
        f.push_back(monotonicMs() - t0);
        t0 = monotonicMs();
        capture();
        c.push_back(monotonicMs() - t0);
    }
    return {bench::median(b), bench::median(f), bench::median(c)};
}

// The capture's figure against the floor, and its ratio to the encode alone as information.
void report(const QByteArray &what, const Times &t)
{
    bench::info((what + ": encode, write and flush (the floor)").constData(), t.floor, "ms");
    bench::info(("capture " + what + " vs bare encode").constData(), t.capture / t.bare, "ratio", 2);
    bench::figure(("capture " + what + " vs durable floor").constData(), t.capture / t.floor, "ratio", "<=", 1.2, 2);
}

double duSeconds(const QString &folder, qint64 *bytes)
{
    const double t0 = monotonicMs();
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sb"), folder});
    du.waitForFinished(-1);
    const double ms = monotonicMs() - t0;
    *bytes = QString::fromLocal8Bit(du.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0).toLongLong();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station station(argc, argv, false);
    if (!station.ok())
        return station.exitCode;
    TDMCTRL &ctrl = station.ctrl;
    TDMSQL &sql = station.sql();
    {
        const QString series = TDMCTRL::GenGUID();
        sql.FDConn.execute(QStringLiteral("insert into series_infor (id, study_id, series_num) values (?, 'BENCH', '01')"), {series});
        sql.FDQrySeries.setParam(QStringLiteral("study_id"), QStringLiteral("BENCH"));
        sql.FDQrySeries.open();
        sql.ExeFDQry(sql.FDQryMedia, QStringLiteral("select * from media_infor where series_id=:s"), {{QStringLiteral("s"), series}}, true);

        const QImage frame = cameraFrame();
        auto capture = [&] { ctrl.SaveCapFile(frame); };
        namespace imaging = platform::imaging;

        // The floor's files go where the captures go: today's folder of the library.
        const QString today = ctrl.LocalIMG + QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
        QDir().mkpath(today);

        ctrl.PicFormat = 0;
        const Times jpeg = measure(
            15, [&] { libjpegEncode(frame); }, [&] { writeDurably(today, libjpegEncode(frame)); }, capture);
        bench::info("1080p JPEG: libjpeg alone", jpeg.bare, "ms");
        std::vector<double> ours;
        for (int i = 0; i < 7; ++i) {
            const double t0 = monotonicMs();
            imaging::encode(frame, imaging::Format::Jpeg);
            ours.push_back(monotonicMs() - t0);
        }
        bench::info("1080p JPEG: image library encode", bench::median(ours), "ms");
        // Where the rest goes: the file (encoded, thumbnail beside it, written and flushed), and
        // one durable commit of this disk, which the row's store cannot go below.
        std::vector<double> file, commit;
        for (int i = 0; i < 7; ++i) {
            double t0 = monotonicMs();
            WriteCapFile(frame, ctrl.LocalIMG, 0, QDateTime::currentDateTime());
            file.push_back(monotonicMs() - t0);
            t0 = monotonicMs();
            sql.FDConn.execute(QStringLiteral("insert into media_infor (id) values (?)"), {TDMCTRL::GenGUID()});
            commit.push_back(monotonicMs() - t0);
        }
        sql.FDConn.execute(QStringLiteral("delete from media_infor where series_id is null"));
        bench::info("1080p JPEG: file with thumbnail, flushed", bench::median(file), "ms");
        bench::info("one bare durable insert on this disk", bench::median(commit), "ms");
        bench::info("1080p JPEG: SaveCapFile (thumbnail, file flushed, row)", jpeg.capture, "ms");
        report("1080p jpeg", jpeg);

        const struct {
            int picFormat;
            imaging::Format format;
            const char *name;
            int runs;
        } lossless[] = {{3, imaging::Format::Png, "png", 5},
                        {1, imaging::Format::Jp2, "jpeg 2000", 5},
                        {7, imaging::Format::HdPhoto, "hd photo", 5}};
        for (const auto &l : lossless) {
            ctrl.PicFormat = quint8(l.picFormat);
            const Times p = measure(
                l.runs, [&] { imaging::encode(frame, l.format); },
                [&] { writeDurably(today, imaging::encode(frame, l.format).bytes); }, capture);
            const QByteArray what = QByteArray("1080p ") + l.name;
            bench::info((what + ": encoder alone").constData(), p.bare, "ms");
            bench::info((what + ": SaveCapFile").constData(), p.capture, "ms");
            report(what, p);
            if (l.format == imaging::Format::Jp2)
                bench::figure("capture 1080p jpeg 2000", p.capture, "ms", "<", 1000, 0);
        }

        // Off the interface thread, what is left on it per capture: handing the frame over, and
        // storing the row when the file is on disk.
        ctrl.PicFormat = 1;
        QObject panel;
        std::vector<double> handOver;
        int stored = 0;
        for (int i = 0; i < 5; ++i) {
            const double t0 = monotonicMs();
            ctrl.SaveCapFileAsync(frame, &panel, [&](const TCapFile &) { ++stored; });
            handOver.push_back(monotonicMs() - t0);
        }
        ctrl.WaitCapFiles();
        std::vector<double> rows;
        const TCapFile written = WriteCapFile(frame, ctrl.LocalIMG, 0, QDateTime::currentDateTime());
        for (int i = 0; i < 15; ++i) {
            const double t0 = monotonicMs();
            sql.SaveFileInfoToDB(TDMCTRL::GenGUID(), written.FilePath, written.CompMethod, written.LossyComp,
                                 written.CompRatio, written.ThumbPic);
            rows.push_back(monotonicMs() - t0);
        }
        while (stored < 5)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        const double uiMs = bench::median(handOver) + bench::median(rows);
        bench::info("capture off the interface thread: hand-over", bench::median(handOver), "ms", 3);
        bench::info("capture off the interface thread: row stored", bench::median(rows), "ms");
        bench::figure("interface thread per 1080p capture (one frame at 30 fps)", uiMs, "ms", "<", 33);
    }

    // The image library of a busy station: month folders of captures.
    const int files = bench::pick(20000, 100000);
    const QString library = station.path(QStringLiteral("library"));
    qint64 expected = 0;
    for (int i = 0; i < files; ++i) {
        const QString month = QStringLiteral("%1/20%2-%3").arg(library).arg(20 + i % 5).arg(i / 5 % 12 + 1, 2, 10, QLatin1Char('0'));
        if (i < 60)
            QDir().mkpath(month);
        QFile f(month + QStringLiteral("/%1.jpg").arg(i));
        const QByteArray content(i % 3000, 'x');
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return 4;
        expected += content.size();
    }
    qint64 duBytes = 0;
    duSeconds(library, &duBytes); // warm the cache for both
    std::vector<double> ours, theirs;
    qint64 total = 0;
    for (int i = 0; i < 5; ++i) {
        const double t0 = monotonicMs();
        total = TDMCTRL::GetFolderSize(library);
        ours.push_back(monotonicMs() - t0);
        theirs.push_back(duSeconds(library, &duBytes));
    }
    if (total != expected) {
        std::fprintf(stderr, "folder size %lld, expected %lld\n", (long long)total, (long long)expected);
        return 5;
    }
    const QByteArray what = "GetFolderSize over " + QByteArray::number(files) + " files";
    bench::info((what + ": ours").constData(), bench::median(ours), "ms");
    bench::info((what + ": du -sb").constData(), bench::median(theirs), "ms");
    bench::figure((what + " vs du -sb").constData(), bench::median(ours) / bench::median(theirs), "ratio", "<=", 1.5, 2);

    return 0;
}
