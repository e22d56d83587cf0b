// The patient register on a database of 1,000,000 patients (100,000 at the quick size),
// registered evenly over ten years up to today:
//   the register opened on the current month's list, painted;
//   the patient search by a fragment from the middle of a name (served by a scan of the narrow
//   name index, then only the rows it names are joined);
//   storing a new patient, one durable transaction.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/ustartup.h"
#include "benchstation.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatient_infor.h"
#include "platform/widgets/dialogservice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using bench::monotonicMs;

const QString kSurnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤");
const QString kGiven = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鹏辉建国志文海波宇浩然欣怡梓涵子轩雨泽晨阳思远嘉怡佳琪俊杰天佑博文浩宇梦瑶雅婷诗涵晓东立新春梅秋菊冬雪振华卫东");

} // namespace

int main(int argc, char **argv)
{
    bench::Station station(argc, argv);
    if (!station.ok())
        return station.exitCode;
    TDMCTRL &ctrl = station.ctrl;
    TDMSQL &sql = station.sql();
    const int patients = bench::pick(100000, 1000000);
    const QByteArray size = QLocale(QLocale::English).toString(patients).toUtf8() + " patients";
    {
        TDMList lists(sql);
        DMList = &lists;
        ctrl.UserID = QStringLiteral("79C9968F-F0BB-49F9-9733-66917BE28EE3");

        // Ten years of registrations up to today, with the columns a real record fills; made by
        // the database itself, one statement.
        const double t0 = monotonicMs();
        const QString fill = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<:count) "
            "INSERT INTO patient_infor (id,name,sex,birth,phone_numer,id_type_id,id_number,ins_type,nation,contry_id,"
            "st_address,create_date,create_u_id,deleted) "
            "SELECT upper(hex(randomblob(4))||'-'||hex(randomblob(2))||'-4'||substr(hex(randomblob(2)),2)||'-'||"
            "hex(randomblob(2))||'-'||hex(randomblob(6))),"
            "substr(:sur,abs(random())%:nsur+1,1)||substr(:given,abs(random())%:ngiven+1,1)||"
            "CASE WHEN random()%2=0 THEN substr(:given,abs(random())%:ngiven+1,1) ELSE '' END,"
            "1+abs(random())%2,date('1930-01-01','+'||(abs(random())%32000)||' days'),"
            "'138'||substr('0000000'||abs(random())%100000000,-8),'01',"
            "'1101051990'||substr('0000000'||abs(random())%100000000,-8),'01','01','156',"
            "'幸福路'||(abs(random())%1000)||'号',"
            "datetime(:end,'-'||((:count-i)*:span/:count)||' seconds'),:user,0 FROM n");
        const QVariantMap values{{QStringLiteral("count"), patients},
                                 {QStringLiteral("sur"), kSurnames},
                                 {QStringLiteral("nsur"), int(kSurnames.size())},
                                 {QStringLiteral("given"), kGiven},
                                 {QStringLiteral("ngiven"), int(kGiven.size())},
                                 {QStringLiteral("end"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                                 {QStringLiteral("span"), qint64(3652) * 24 * 3600},
                                 {QStringLiteral("user"), ctrl.UserID}};
        if (!sql.FDConn.execute(fill, values)) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(sql.FDConn.lastError()));
            return 5;
        }
        bench::info(QByteArray("filling " + size).constData(), (monotonicMs() - t0) / 1000.0, "s");

        int monthRows = 0;
        const double openMs = bench::medianOf(5, [&] {
            TfrmPatientInfor w(ctrl, sql, lists);
            w.show();
            QApplication::processEvents();
            monthRows = sql.FDQryPatient.rowCount();
        });
        if (monthRows == 0) {
            std::fprintf(stderr, "the month list is empty\n");
            return 7;
        }
        bench::info("patients registered this month", monthRows, "rows", 0);
        bench::figure(QByteArray("register opened on this month's list, " + size).constData(), openMs, "ms", "<",
                      200);

        // Two characters of a given name: they stand in the middle or at the end of names.
        int found = 0;
        const double fragmentMs = bench::medianOf(9, [&] { found = sql.QueryPatient(QStringLiteral("华玉"), {}, {}, {}, {}).toInt(); });
        bench::info("patients found by the fragment", found, "rows", 0);
        bench::figure(QByteArray("patient search by a fragment in the middle of a name, " + size).constData(),
                      fragmentMs, "ms", "<", 300);
        const double oneCharMs = bench::medianOf(5, [&] { found = sql.QueryPatient(QStringLiteral("玉"), {}, {}, {}, {}).toInt(); });
        bench::info(QByteArray("patient search by one character (" + QByteArray::number(found) + " rows)").constData(),
                    oneCharMs, "ms");

        // A new patient typed and stored: one transaction that reaches the disk.
        lists.LoadPatientCbb();
        sql.LoadPatientInfo(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        int stored = 0;
        const double saveMs = bench::medianOf(21, [&] {
            sql.FDQryPatient.append();
            sql.FDQryPatient.setValue(QStringLiteral("name"), QStringLiteral("新患者"));
            sql.FDQryPatient.setValue(QStringLiteral("sex"), QStringLiteral("1"));
            sql.FDQryPatient.setValue(QStringLiteral("phone_numer"), QStringLiteral("13900000000"));
            sql.FDQryPatient.setValue(QStringLiteral("st_address"), QStringLiteral("长安街1号"));
            if (sql.FDQryPatient.post())
                ++stored;
        });
        if (stored != 21) {
            std::fprintf(stderr, "a patient was not stored: %s\n", qPrintable(sql.FDQryPatient.lastError()));
            return 8;
        }
        bench::figure(QByteArray("storing a new patient, one durable transaction, " + size).constData(), saveMs,
                      "ms", "<", 20);
        DMList = nullptr;
    }
    return 0;
}
