// Appointments on a database of 1,000,000 bookings (200,000 at the quick size) over ten years up
// to today, about 274 a day at full size, for 50,000 patients:
//   the calendar's circles for the month it shows (six weeks read through the (req_date, ws_id)
//   index), beside the whole table grouped by day for comparison;
//   a day's task list (the same index, then the patient, sex item and body part by key);
//   the calendar window opened on today, painted;
//   booking one patient, one durable transaction.

#include "app/udmctrl.h"
#include "appointments/upatient_appt.h"
#include "benchstation.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>

namespace {

using bench::monotonicMs;

// Runs the given select under EXPLAIN QUERY PLAN with the same named parameters and prints the
// last column of each plan row; if the plan cannot be opened, it prints nothing.
void printPlan(TDMSQL &sql, const char *what, const QString &select, const QVariantMap &params)
{
    platform::data::Dataset plan(&sql.FDConn);
    plan.setSql(QStringLiteral("EXPLAIN QUERY PLAN ") + select);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        plan.setParam(it.key(), it.value());
    if (!plan.open())
        return;
    for (int r = 0; r < plan.rowCount(); ++r)
        std::printf("plan of %s: %s\n", what, qPrintable(plan.valueAt(r, plan.fieldCount() - 1).toString()));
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
    // 200,000 bookings at the quick size, 1,000,000 at full size.
    const int bookings = bench::pick(200000, 1000000);
    const int patients = 50000;
    const QByteArray size = QLocale(QLocale::English).toString(bookings).toUtf8() + " bookings";
    const QDate today = QDate::currentDate();
    // The bookings span days 0 to 3652 from here, 3653 days with today as the last.
    const QDate first = today.addDays(-3652);

    const double t0 = monotonicMs();
    // Patients P1 to P50000 get sex 1 or 2 by parity. Booking i falls on day d=i*3653/count; at
    // 1,000,000, booking 273 is the last on day 0 and 274 the first on day 1. Its num is i minus
    // the day's first index plus 1: (1*1000000+3652)/3653=274, so booking 274 gets num 1. Days
    // before today get status 1, today 0, and body parts cycle through gen_codes 001 to 008 of the
    // station's modality.
    bool filled = sql.FDConn.execute(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<:count) "
                       "INSERT INTO patient_infor (id,name,sex,deleted) SELECT 'P'||i,'患者'||i,1+i%2,0 FROM n"),
        QVariantMap{{QStringLiteral("count"), patients}});
    // Day d of the ten years holds bookings i with i*3653/count = d, numbered from 1 within it.
    filled = filled &&
             sql.FDConn.execute(
                 QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<:count-1) "
                     "INSERT INTO patient_app (id,patient_id,req_date,exp_date,num,status,ws_id,parts_id,phys_id,"
                     "create_u_id,create_date) "
                     "SELECT 'A'||i,'P'||(1+abs(random())%:patients),date(:first,'+'||(i*3653/:count)||' days'),"
                     "date(:first,'+'||(i*3653/:count)||' days'),"
                     "i-((i*3653/:count)*:count+3652)/3653+1,"
                     "CASE WHEN i*3653/:count<3652 THEN 1 ELSE 0 END,:ws,"
                     "(SELECT id FROM body_parts WHERE modality=:modality AND gen_code=printf('%03d',1+i%8)),:user,:user,"
                     "datetime('now','localtime') FROM n"),
                 QVariantMap{{QStringLiteral("count"), bookings},
                             {QStringLiteral("patients"), patients},
                             {QStringLiteral("first"), first.toString(QStringLiteral("yyyy-MM-dd"))},
                             {QStringLiteral("ws"), ctrl.WSID},
                             {QStringLiteral("modality"), ctrl.WSTYPEID},
                             {QStringLiteral("user"), ctrl.UserID}});
    // The && means the bookings insert runs only if the patients went in, and a failure of either
    // ends here.
    if (!filled) {
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(sql.FDConn.lastError()));
        return 5;
    }
    // ANALYZE stores table statistics that SQLite's query planner uses for the queries timed
    // below.
    sql.FDConn.execute(QStringLiteral("ANALYZE"));
    bench::info(QByteArray("filling " + size).constData(), (monotonicMs() - t0) / 1000.0, "s");

    // The month shown: six weeks from the week before its first day.
    const QDate month(today.year(), today.month(), 1);
    QMap<QDate, int> days;
    // The window runs from 7 days before the month's first day to 42 days after it, the six weeks
    // the calendar shows.
    const double eventsMs = bench::medianOf(9, [&] { days = sql.LoadPatientsApptEvent(month.addDays(-7), month.addDays(42)); });
    if (days.isEmpty()) {
        std::fprintf(stderr, "no day of this month holds a booking\n");
        return 6;
    }
    bench::info("days with circles on this month's page", days.size(), "days", 0);
    // The plan is printed for the same window, with both bounds passed as yyyy-MM-dd text.
    printPlan(sql, "the month's circles",
              QStringLiteral("select req_date,count(req_date) hint from patient_app where req_date between :from and :to "
                             "group by req_date"),
              {{QStringLiteral("from"), month.addDays(-7).toString(QStringLiteral("yyyy-MM-dd"))},
               {QStringLiteral("to"), month.addDays(42).toString(QStringLiteral("yyyy-MM-dd"))}});
    bench::figure(QByteArray("calendar circles of the month shown, " + size).constData(), eventsMs, "ms", "<", 100);
    // Grouping the whole table is timed only three times and reported as information, with no
    // threshold.
    const double wholeMs = bench::medianOf(3, [&] {
        sql.ExeFDQry(sql.FDQrytmpA, QStringLiteral("select req_date,count(req_date) hint from patient_app group by req_date"),
                     true);
    });
    bench::info(QByteArray("every day of the table grouped at once (not used), " + size).constData(), wholeMs, "ms");

    int listed = 0;
    // A day 100 days back lies inside the filled range, so it holds bookings: about 274 at full
    // size and about 55 at the quick size.
    const QString day = today.addDays(-100).toString(QStringLiteral("yyyy-MM-dd"));
    const double listMs = bench::medianOf(21, [&] { listed = sql.LoadPatientsAppt(day).toInt(); });
    bench::info("bookings on the task list's day", listed, "rows", 0);
    // The plan is taken from the task list query's own SQL, with only req_date bound.
    printPlan(sql, "the task list", sql.FDQryPatientAppt.sql(), {{QStringLiteral("req_date"), day}});
    bench::figure(QByteArray("a day's task list, " + size).constData(), listMs, "ms", "<", 20);

    TDMList lists(sql);
    DMList = &lists;
    // Each run builds, shows and paints the window once, then destroys it at the end of the
    // lambda, so teardown counts in the time too.
    const double openMs = bench::medianOf(5, [&] {
        TfrmPatientAppt w(ctrl, sql, lists);
        w.show();
        QApplication::processEvents();
    });
    bench::info(QByteArray("calendar window opened on today, painted, " + size).constData(), openMs, "ms");

    int booked = 0;
    const double bookMs = bench::medianOf(21, [&] {
        // A non-empty return counts as one booking made; all 21 bookings are for P1 on today.
        if (!sql.SavePatientAppt(QStringLiteral("P1"), today.toString(QStringLiteral("yyyy-MM-dd")),
                                 today.toString(QStringLiteral("yyyy-MM-dd")), ctrl.WSID,
                                 QStringLiteral("5B44AB2B-E146-5FEE-9D3B-C21C6D0C0F59"), ctrl.UserID)
                 .isEmpty())
            ++booked;
    });
    // Every one of the 21 bookings must succeed, or the timing would include failed attempts.
    if (booked != 21) {
        std::fprintf(stderr, "a booking failed\n");
        return 7;
    }
    bench::info(QByteArray("booking one patient, one durable transaction, " + size).constData(), bookMs, "ms");
    // The global list pointer is cleared before lists goes out of scope.
    DMList = nullptr;
    return 0;
}
