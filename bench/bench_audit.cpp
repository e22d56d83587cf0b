// The audit trail on a database of 1,000,000 audit rows over 40,000 patients (200,000 with
// --full-size data: LUMORA_BENCH_FULL=1), with 200,000 studies (1,000,000):
//   what the audit rows add to the study report window's Save (five rows written, each with its
//   record) and to opening the window on a study (one record);
//   the audit window's rows of one patient;
//   checking the hash chain of all rows.

#include "benchstation.h"
#include "db/udmlstsrc.h"
#include "studies/ustudyreport.h"

#include <QLocale>
#include <QSpinBox>

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using bench::monotonicMs;


// A chained trail of rows as the program writes them: opens, changes and prints of the patients.
bool fillAudit(TDMSQL &sql, int rows, int patients)
{
    platform::data::Transaction tx(sql.FDConn);
    platform::data::Statement ins = sql.FDConn.prepare(QStringLiteral(
        "INSERT INTO audit_log (seq, log_time, user_id, user_name, ws_id, action, patient_id, study_id, detail, hash) "
        "VALUES (?,?,?,?,?,?,?,?,?,?)"));
    if (!tx.isActive() || !ins.isValid())
        return false;
    const QString user = QStringLiteral("79C9968F-F0BB-49F9-9733-66917BE28EE3"), name = QStringLiteral("系统管理员"),
                  ws = QStringLiteral("WS-BENCH");
    const char *actions[] = {"open", "update", "print", "open", "insert"};
    const QDateTime start(QDate(2022, 1, 1), QTime(8, 0));
    QString prev;
    for (int i = 1; i <= rows; ++i) {
        const QString time = start.addSecs(i * 30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QString action = QString::fromLatin1(actions[i % 5]);
        const QString patient = QStringLiteral("P%1").arg(i % patients, 7, 10, QLatin1Char('0'));
        const QString detail = QStringLiteral("{\"table\":\"study_infor\",\"changes\":{\"study_diag\":[\"未见异常\",\"慢性胃炎\"]}}");
        const QString hash = TDMSQL::AuditHash(prev, i, time, user, name, ws, action, patient, QString(), detail);
        const QVariantList values{i, time, user, name, ws, action, patient, QVariant(), detail, hash};
        for (int c = 0; c < values.size(); ++c)
            ins.bind(c + 1, values[c]);
        if (ins.step() != platform::data::Statement::Done)
            return false;
        ins.reset();
        prev = hash;
    }
    ins = platform::data::Statement();
    return tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station station(argc, argv);
    if (!station.ok())
        return station.exitCode;
    TDMCTRL &ctrl = station.ctrl;
    TDMSQL &sql = station.sql();
    ctrl.UserID = QStringLiteral("79C9968F-F0BB-49F9-9733-66917BE28EE3");
    ctrl.UDisName = QStringLiteral("系统管理员");
    ctrl.Admin = true;
    const int studies = bench::pick(200000, 1000000);
    const int patients = studies / 5;
    const int auditRows = 1000000;
    const QByteArray size = QLocale(QLocale::English).toString(auditRows).toUtf8() + " audit rows";
    const double t0 = monotonicMs();
    if (!bench::fillStudies(sql, studies, patients) || !fillAudit(sql, auditRows, patients))
        return 4;
    bench::info("filling studies and audit rows", (monotonicMs() - t0) / 1000.0, "s");

    TDMList lists(sql);
    DMList = &lists;
    TfrmStudyReport w(ctrl, sql, lists);
    w.show();
    QApplication::processEvents();

    // Save with the records, and the same Save with the datasets' records switched off, taken
    // in turns so that both see the same disk and the same growing tables.
    auto *age = w.findChild<QSpinBox *>(QStringLiteral("DBAdvSEdtAge"));
    const platform::data::WriteObserver observer = sql.FDConn.writeObserver();
    std::vector<double> with, without, cpuWith, cpuWithout;
    // Processor time of this thread too: the machine may be busy with other work.
    const auto cpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    int saved = 0;
    for (int i = 0; i < 42; ++i) {
        const bool audited = i % 2 == 0;
        sql.FDConn.setWriteObserver(audited ? observer : platform::data::WriteObserver());
        w.btnNewClick();
        sql.FDQryPatient.setValue(QStringLiteral("name"), QStringLiteral("新患者%1").arg(i));
        sql.FDQryPatient.setValue(QStringLiteral("sex"), QStringLiteral("1"));
        age->setValue(33);
        const double t = monotonicMs(), c = cpuMs();
        w.btnSaveClick();
        (audited ? with : without).push_back(monotonicMs() - t);
        (audited ? cpuWith : cpuWithout).push_back(cpuMs() - c);
        if (w.State() == TfrmStudyReport::TState::Browsing)
            ++saved;
    }
    sql.FDConn.setWriteObserver(observer);
    if (saved != 42) {
        std::fprintf(stderr, "a new study was not stored: %s\n", qPrintable(station.dialogs.messages().join(QLatin1Char('|'))));
        return 5;
    }
    const double saveWith = bench::median(with), saveWithout = bench::median(without);
    bench::info("Save of a new patient, status, visit, study and series, with audit rows (median)", saveWith, "ms", 2);
    bench::info("the same Save without audit rows (median)", saveWithout, "ms", 2);
    bench::info("processor time of the Save with audit rows (median)", bench::median(cpuWith), "ms", 2);
    bench::info("processor time of the Save without audit rows (median)", bench::median(cpuWithout), "ms", 2);
    bench::figure(QByteArray("Save: time added by its audit rows, " + size).constData(),
                  100.0 * (saveWith - saveWithout) / saveWithout, "%", "<=", 10, 1);

    // Opening the window on a study writes one record: the window opened, and that record alone.
    QString shown;
    const double openMs = bench::medianOf(9, [&] {
        TfrmStudyReport o(ctrl, sql, lists);
        o.show();
        QApplication::processEvents();
        shown = o.StatusText(5);
        o.reject();
    });
    const QString sid = sql.FDConn.scalar(QStringLiteral("select id from study_infor order by rowid desc limit 1")).toString();
    const double recordMs = bench::medianOf(21, [&] {
        sql.Audit(QStringLiteral("open"), QStringLiteral("P0000001"), sid, TDMSQL::AuditDetail({{QStringLiteral("study_num"), shown}}));
    });
    if (shown.isEmpty()) {
        std::fprintf(stderr, "no study shown at opening\n");
        return 6;
    }
    bench::info("study report window opened on the last study (median)", openMs, "ms", 1);
    bench::info("its audit record alone (median)", recordMs, "ms", 2);
    bench::figure(QByteArray("opening the study window: time added by its audit row, " + size).constData(),
                  100.0 * recordMs / (openMs - recordMs), "%", "<=", 10, 1);

    // The audit window's query for one patient, by id and by name.
    int found = 0;
    const double byId = bench::medianOf(21, [&] {
        TDMSQL::TAuditFilter f;
        f.Patient = QStringLiteral("P0012345");
        found = sql.LoadAuditLog(f, 10000);
    });
    if (found == 0) {
        std::fprintf(stderr, "no audit row of the patient found\n");
        return 7;
    }
    bench::figure(QByteArray("audit rows of one patient by id (" + QByteArray::number(found) + " rows), " + size).constData(),
                  byId, "ms", "<", 200, 2);
    const double byName = bench::medianOf(21, [&] {
        TDMSQL::TAuditFilter f;
        f.Patient = QStringLiteral("患者12345");
        found = sql.LoadAuditLog(f, 10000);
    });
    bench::figure(QByteArray("audit rows of one patient by name (" + QByteArray::number(found) + " rows), " + size).constData(),
                  byName, "ms", "<", 200, 2);

    // The whole chain, read and hashed again; beside it the bare read of the same columns, the
    // floor of any check, and the processor time of all threads (the hashing runs beside the read).
    const double scanMs = bench::medianOf(3, [&] {
        platform::data::Statement q = sql.FDConn.prepare(QStringLiteral(
            "SELECT seq, log_time, user_id, user_name, ws_id, action, patient_id, study_id, detail, hash "
            "FROM audit_log ORDER BY seq"));
        qint64 bytes = 0;
        while (q.step() == platform::data::Statement::Row)
            for (int c = 0; c < 10; ++c)
                bytes += sqlite3_column_bytes(q.handle(), c);
        if (bytes == 0)
            std::fprintf(stderr, "the audit rows read empty\n");
    });
    bench::info("reading the chain's columns alone (median)", scanMs / 1000.0, "s", 2);
    const auto processMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    TDMSQL::TAuditCheck check;
    const double cpu0 = processMs();
    const double verifyMs = bench::medianOf(3, [&] { check = sql.VerifyAuditChain(); });
    bench::info("processor time of one check, all threads", (processMs() - cpu0) / 3000.0, "s", 2);
    if (!check.ok() || check.Rows < auditRows) {
        std::fprintf(stderr, "the chain check failed at row %lld\n", check.BrokenSeq);
        return 8;
    }
    bench::figure(QByteArray("checking the hash chain, " + size).constData(), verifyMs / 1000.0, "s", "<", 5, 2);
    DMList = nullptr;
    return 0;
}
