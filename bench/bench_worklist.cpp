// The hospital's worklist with 500 entries for this station today, answered by DCMTK's wlmscpfs
// on the loopback address: the query alone, the query with the entries stored, and the study
// window's task list loaded with them.

#include "benchstation.h"

#include "dicom/udicom.h"
#include "dicom/uworklist.h"
#include "platform/dicom/worklist.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Asks the system for an unused loopback port by listening on port 0 and reading back the port it
// chose. The server closes when it leaves scope, so the port is free again for wlmscpfs. The
// result is 0 when listening fails.
quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool waitForPort(quint16 port)
{
    // Up to 300 tries, each a connect attempt of at most 100 ms followed by a 100 ms pause, so the
    // wait gives up after roughly a minute.
    for (int i = 0; i < 300; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(100))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// One worklist file of entry i, written by dump2dcm.
bool writeEntry(const QString &folder, int i, const QString &today)
{
    // %1 is the entry number (accession, patient, patient ID, study UID suffix, procedure and step
    // IDs), %2 today's date and %3 the scheduled time. In that time the hour starts at 8 and
    // advances every 60 entries, and the minute is i % 60. The step's station AE title and
    // modality match the query made in main.
    const QString dump = QStringLiteral(
        "(0008,0005) CS [ISO_IR 192]\n(0008,0050) SH [ACC%1]\n(0008,0090) PN [李^明]\n(0010,0010) PN [患者^%1]\n"
        "(0010,0020) LO [RIS-%1]\n(0010,0030) DA [19800115]\n(0010,0040) CS [M]\n(0020,000d) UI [1.2.826.0.1.3680043.8.498.%1]\n"
        "(0032,1033) LO [消化内科]\n(0032,1060) LO [胃镜检查]\n(0040,1001) SH [RP%1]\n"
        "(0040,0100) SQ (Sequence with explicit length #=1)\n(fffe,e000) na (Item with explicit length #=6)\n"
        "(0008,0060) CS [ES]\n(0040,0001) AE [BENCH_ES]\n(0040,0002) DA [%2]\n(0040,0003) TM [%3]\n"
        "(0040,0007) LO [Gastroscopy]\n(0040,0009) SH [SPS%1]\n(fffe,e00d) na (ItemDelimitationItem)\n"
        "(fffe,e0dd) na (SequenceDelimitationItem)\n")
                             .arg(i)
                             .arg(today)
                             .arg(QStringLiteral("%1%200").arg(8 + i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
    // The text dump lies beside the worklist files only for the conversion and is removed
    // afterwards, whether dump2dcm succeeded or not.
    const QString text = QStringLiteral("%1/e%2.dump").arg(folder).arg(i);
    QFile f(text);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(dump.toUtf8());
    f.close();
    QProcess p;
    // The binary result gets the .wl extension, the one wlmscpfs reads from its folder.
    p.start(QStringLiteral("dump2dcm"), {QStringLiteral("-q"), text, QStringLiteral("%1/e%2.wl").arg(folder).arg(i)});
    // A run longer than 60 seconds or a non-zero exit counts as failure.
    const bool ok = p.waitForFinished(60000) && p.exitCode() == 0;
    f.remove();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station st(argc, argv);
    if (!st.ok())
        return st.exitCode;
    TDMSQL &sql = st.sql();
    const int entries = 500;
    const QString root = st.path(QStringLiteral("worklist"));
    // wlmscpfs serves from root, with one subfolder per called AE title and a lockfile inside it,
    // so the folder is named after the title the node calls.
    const QString folder = root + QStringLiteral("/WLSCP");
    QDir().mkpath(folder);
    QFile lock(folder + QStringLiteral("/lockfile"));
    lock.open(QIODevice::WriteOnly);
    lock.close();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    for (int i = 0; i < entries; ++i)
        if (!writeEntry(folder, i, today)) {
            std::fprintf(stderr, "dump2dcm failed\n");
            return 4;
        }
    const quint16 port = freePort();
    QProcess scp;
    scp.setStandardErrorFile(QProcess::nullDevice());
    scp.start(QStringLiteral("wlmscpfs"), {QStringLiteral("-dfp"), root, QStringLiteral("-dfr"), QStringLiteral("-csk"),
                                           QString::number(port)});
    // The process is started before it listens, so the port is polled as well.
    if (!scp.waitForStarted() || !waitForPort(port)) {
        std::fprintf(stderr, "wlmscpfs did not start\n");
        return 5;
    }

    platform::dicom::Node node;
    node.callingAeTitle = QStringLiteral("BENCH_ES");
    node.calledAeTitle = QStringLiteral("WLSCP");
    node.host = QStringLiteral("127.0.0.1");
    node.port = port;
    platform::dicom::WorklistQuery query;
    query.stationAeTitle = QStringLiteral("BENCH_ES");
    query.modality = QStringLiteral("ES");
    query.from = query.to = QDate::currentDate();
    // 3 runs normally, 7 when LUMORA_BENCH_FULL is set.
    const int runs = bench::pick(3, 7);
    int got = 0;
    // got keeps the count of the last run and is checked only after all runs.
    const double find = bench::medianOf(runs, [&] { got = int(platform::dicom::findWorklist(node, query).entries.size()); });
    if (got != entries) {
        std::fprintf(stderr, "the query gave %d entries\n", got);
        return 6;
    }

    TDicomService service(st.ctrl, sql, nullptr);
    service.SetStationAETitle(QStringLiteral("BENCH_ES"));
    st.ctrl.WSTYPEID = QStringLiteral("F708652A-4DB0-4709-BF14-25F2B57E28A7");
    TWorklistSettings s;
    s.aeTitle = QStringLiteral("WLSCP");
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    service.Worklist().SaveSettings(s);
    bool stored = true;
    // RefreshNow is evaluated before the &&, so it runs on every pass, and one failed pass leaves
    // stored false.
    const double refresh = bench::medianOf(runs, [&] { stored = service.Worklist().RefreshNow() && stored; });
    const double load = bench::medianOf(runs, [&] {
        // The task list is loaded for today in yyyy-MM-dd form, while the worklist files carry the
        // date as yyyyMMdd.
        sql.LoadPatientsAppt(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), true);
    });
    // Exactly 500 rows are expected, which needs every entry stored with today's date.
    if (!stored || sql.FDQryPatientAppt.rowCount() != entries) {
        std::fprintf(stderr, "the entries were not stored\n");
        return 7;
    }
    bench::info("worklist query of 500 entries (C-FIND against wlmscpfs)", find, "ms", 1);
    bench::figure("worklist refresh of 500 entries (query, entries stored)", refresh, "ms", "<", 2000, 1);
    bench::figure("task list with 500 worklist entries loaded", load, "ms", "<", 100, 1);
    // The server is stopped and waited for so it does not outlive the benchmark.
    scp.terminate();
    scp.waitForFinished();
    return 0;
}
