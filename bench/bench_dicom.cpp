// Sending a study of 20 1080p JPEG pictures and its report to storescp on the loopback address:
// the time per object against storescu sending the same files the program wrote, and the
// interface thread's longest stall while the study is sent through the queue.

#include "benchstation.h"

#include "db/udmlstsrc.h"
#include "dicom/udicom.h"
#include "platform/imaging/imagecodec.h"
#include "reports/udmprint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

// A camera-like 1080p frame: gradients and fine texture, so the JPEG has a realistic size.
QImage frame(int seed)
{
    // Red follows x/8 plus the seed, green mixes y with (x*y + seed) % 23, and blue comes from x ^
    // y. The seed makes each of the 20 pictures different.
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb((x / 8 + seed * 13) & 255, (y / 5 + (x * y + seed) % 23) & 255, ((x ^ y) + seed) & 255);
    }
    return img;
}

quint16 freePort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. The server closes when it returns, leaving the port
    // for storescp. If listen fails the result is 0.
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool waitForPort(quint16 port)
{
    // Up to 300 tries, each a 100 ms connect wait plus a 100 ms sleep, which is at most about a
    // minute.
    for (int i = 0; i < 300; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(100))
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station st(argc, argv);
    if (!st.ok())
        return st.exitCode;
    TDMSQL &sql = st.sql();
    st.ctrl.WSID = QStringLiteral("BENCH-WS");
    st.ctrl.HospitalName = QStringLiteral("某某市人民医院");
    TDMList lists(sql);
    DMList = &lists;
    TDMPrint print(sql, st.ctrl);
    DMPrint = &print;
    bench::addReportStudy(sql);
    sql.GenRptPrintFmtList(st.ctrl.WSID);
    const int pictures = 20;
    QDir().mkpath(st.ctrl.LocalIMG + QStringLiteral("2024-12"));
    for (int i = 0; i < pictures; ++i) {
        const QString rel = QStringLiteral("2024-12/f%1.jpg").arg(i);
        const QByteArray jpeg = platform::imaging::encode(frame(i), platform::imaging::Format::Jpeg).bytes;
        QFile f(st.ctrl.LocalIMG + rel);
        f.open(QIODevice::WriteOnly);
        f.write(jpeg);
        f.close();
        // The relative path stored here is read back from under LocalIMG when the job is built.
        // The pictures are numbered 1 to 20 in acqu_num.
        sql.FDConn.execute(QStringLiteral("insert into media_infor (id,series_id,media_type,file_path,lossy_comp,acqu_num) "
                                          "values (?,'SE1','P',?,1,?)"),
                           {QStringLiteral("M%1").arg(i), rel, QString::number(i + 1)});
    }

    const quint16 port = freePort();
    const QString received = st.path(QStringLiteral("received"));
    QDir().mkpath(received);
    QProcess scp;
    // storescp writes received objects into received and listens on the chosen port.
    scp.start(QStringLiteral("storescp"), {QStringLiteral("-aet"), QStringLiteral("BENCH"), QStringLiteral("+xa"),
                                           QStringLiteral("-od"), received, QString::number(port)});
    if (!scp.waitForStarted() || !waitForPort(port)) {
        std::fprintf(stderr, "storescp did not start\n");
        return 4;
    }

    TDicomService service(st.ctrl, sql, &print);
    TDicomNode node{QString(), QStringLiteral("bench"), QStringLiteral("BENCH"), QStringLiteral("127.0.0.1"), port, false};
    service.SaveNode(node);

    // The program's objects, kept, sent once directly and once by storescu.
    const int runs = bench::pick(3, 5);
    const QString spool = st.path(QStringLiteral("spool"));
    QDir().mkpath(spool);
    TDicomJob job;
    QString error;
    // BuildJob writes the objects into spool. Those same files are then sent by storescu, so both
    // senders move identical objects.
    if (!service.BuildJob(QStringLiteral("S1"), job, spool, &error)) {
        std::fprintf(stderr, "no job: %s\n", qPrintable(error));
        return 5;
    }
    job.node = platform::dicom::Node{service.StationAETitle(), node.aeTitle, node.host, port, 30};
    const int objects = int(job.items.size());
    bool allSent = true;
    // The median whole-job time is divided by the object count: 420 ms for 21 objects gives 20 ms
    // per object.
    const double program = bench::medianOf(runs, [&] {
        const TDicomJobResult r = RunDicomJob(job, nullptr);
        if (!r.sent)
            std::fprintf(stderr, "program: %s\n", qPrintable(r.error));
        allSent = allSent && r.sent;
    }) / objects;
    QStringList files;
    // The files are sorted by name before they go to storescu.
    for (const QString &name : QDir(spool).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name))
        files << QDir(spool).filePath(name);
    // -xy: JPEG Baseline and the uncompressed syntaxes, as the program proposes them.
    const auto storescu = [&](const QStringList &options, const QStringList &which) {
        QProcess scu;
        scu.start(QStringLiteral("storescu"),
                  options + QStringList{QStringLiteral("-aet"), service.StationAETitle(), QStringLiteral("-aec"),
                                        node.aeTitle, QStringLiteral("127.0.0.1"), QString::number(port)} +
                      which);
        // Waits with no time limit. A nonzero exit code prints storescu's error output and clears
        // allSent.
        scu.waitForFinished(-1);
        if (scu.exitCode() != 0)
            std::fprintf(stderr, "storescu: %s\n", scu.readAllStandardError().constData());
        allSent = allSent && scu.exitCode() == 0;
    };
    const double reference = bench::medianOf(runs, [&] {
        storescu({QStringLiteral("-xy")}, files);
    }) / objects;
    // allSent covers both senders, so a failure in either exits with 6 only after both have been
    // measured.
    if (!allSent) {
        std::fprintf(stderr, "a send failed\n");
        return 6;
    }
    bench::info("dicom objects per study (20 1080p JPEG pictures and the report)", objects, "objects", 0);
    bench::info("dicom send per object, program (building the object from the stored file and C-STORE)", program, "ms", 2);
    bench::info("dicom send per object, storescu on the program's files", reference, "ms", 2);
    bench::figure("dicom send per object, program vs storescu", program / reference, "ratio", "<=", 1.5, 2);

    // The interface thread through a whole send from the queue: a 1 ms timer notes the longest
    // gap between its ticks, from the Send click until the row says sent.
    double longest = 0, last = bench::monotonicMs();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = bench::monotonicMs();
        longest = std::max(longest, now - last);
        last = now;
    });
    std::vector<double> stalls, prepares;
    // The tick runs for 50 ms of settling before longest is reset, so the timer's own start-up gap
    // is not counted.
    for (int r = 0; r < runs; ++r) {
        longest = 0;
        tick.start();
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
        longest = 0;
        last = bench::monotonicMs();
        // The returned id is the key for both state queries below.
        const QString id = service.Enqueue(QStringLiteral("S1"), node.id);
        const double queued = bench::monotonicMs();
        // Kick runs from the event loop: its preparation (rows, UIDs, the report as PDF) is the
        // interface thread's share.
        double prepared = 0;
        // prepared is set once, at the first queueChanged that finds the row in "sending". It is
        // the time from Enqueue to that point.
        QObject::connect(&service, &TDicomService::queueChanged, &service, [&] {
            if (!prepared && sql.FDConn.scalar(QStringLiteral("select state from dicom_queue where id=?"), {id}).toString() ==
                                 QLatin1String("sending"))
                prepared = bench::monotonicMs() - queued;
        });
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(20);
        // Polls every 20 ms and quits the loop once the row reads "sent".
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (sql.FDConn.scalar(QStringLiteral("select state from dicom_queue where id=?"), {id}).toString() ==
                QLatin1String("sent"))
                loop.quit();
        });
        poll.start();
        loop.exec();
        tick.stop();
        // Disconnecting drops this run's lambda, which refers to id and prepared from this
        // iteration, before those go out of scope.
        QObject::disconnect(&service, &TDicomService::queueChanged, &service, nullptr);
        stalls.push_back(longest);
        prepares.push_back(prepared);
    }
    // Times finding the study's format and laying out the report separately, as a share of the
    // send.
    const double layout = bench::medianOf(runs, [&] {
        print.LocateStudyFormat(QString());
        print.PrepareReport(lists.FDQryPrintFmt, QStringLiteral("B0001"));
    });
    bench::info("dicom send, of which the report's layout", layout, "ms", 1);
    const double commit = bench::medianOf(runs * 3, [&] {
        // The update changes no value but still writes the row, so it times one commit of the
        // queue table.
        sql.FDConn.execute(QStringLiteral("update dicom_queue set attempts=attempts"));
    });
    bench::info("dicom send, one durable change of the queue row", commit, "ms", 1);
    bench::info("dicom send, interface thread preparing the job (rows, UIDs, report PDF)", bench::median(prepares), "ms", 1);
    bench::figure("dicom send of a 20-picture study, interface thread longest stall", bench::median(stalls), "ms", "<", 16, 1);

    // storescp is stopped and awaited before the globals are cleared.
    scp.terminate();
    scp.waitForFinished();
    DMPrint = nullptr;
    DMList = nullptr;
    return 0;
}
