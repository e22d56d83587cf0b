// The diagnosis dictionary at size, on a database built from the shipped scripts with 100,000
// library entries (over the body parts of every workstation type) and 100,000 common words:
//   a keyword search of the library and of the words;
//   opening the diagnosis picker on a study with 50 diagnoses (shown, painted);
//   Generate on a study with 200 diagnoses.

#include "benchstation.h"
#include "templates/udiag_dic_sel.h"

#include <QRandomGenerator>

#include <cstdio>

namespace {

// Help codes as pinyin initials look: six to ten lower-case letters.
QString letters(QRandomGenerator &rnd)
{
    QString s;
    // bounded(5) gives 0 to 4, so the length is 6 to 10.
    const int n = 6 + int(rnd.bounded(5));
    for (int i = 0; i < n; ++i)
        s += QChar(u'a' + int(rnd.bounded(26)));
    return s;
}

bool fill(TDMSQL &sql, int entries, int words)
{
    // The fixed seed makes the help codes the same on every run.
    QRandomGenerator rnd(16);
    // The body part ids are read once, and entry i goes to part i % parts.size(), spreading
    // entries round-robin.
    const QStringList parts = [&sql] {
        QStringList ids;
        sql.ExeFDQry(sql.FDQrytmpA, QStringLiteral("select id from body_parts"), true);
        for (int r = 0; r < sql.FDQrytmpA.rowCount(); ++r)
            ids << sql.FDQrytmpA.valueAt(r, 0).toString();
        return ids;
    }();
    // Without body parts, nothing is inserted. Library entries and words go into one transaction
    // that is committed at the end.
    if (parts.isEmpty() || !sql.FDConn.beginTransaction())
        return false;
    for (int i = 0; i < entries; ++i) {
        if (!sql.FDConn.execute(QStringLiteral("insert into diag_lib (id,parts_id,code,help_code,content,stoped,freq) "
                                               "values (?,?,?,?,?,0,0)"),
                                {TDMCTRL::GenGUID(), parts[i % parts.size()], QString::number(100000 + i),
                                 letters(rnd) + QString::number(i), QStringLiteral("诊断条目%1：黏膜充血水肿伴糜烂").arg(i)}))
            return false;
    }
    // There are twenty classes, BC0 to BC19, and word i goes to class BC(i % 20).
    for (int c = 0; c < 20; ++c)
        sql.FDConn.execute(QStringLiteral("insert into diag_class (id,code,name) values (?,?,?)"),
                           {QStringLiteral("BC%1").arg(c), QString::number(900 + c), QStringLiteral("分类%1").arg(c)});
    for (int i = 0; i < words; ++i) {
        if (!sql.FDConn.execute(QStringLiteral("insert into diag_word (id,class_id,code,help_code,content,freq) "
                                               "values (?,?,?,?,?,0)"),
                                {TDMCTRL::GenGUID(), QStringLiteral("BC%1").arg(i % 20), QString::number(100000 + i),
                                 letters(rnd) + QString::number(i), QStringLiteral("常用词%1，建议复查").arg(i)}))
            return false;
    }
    return sql.FDConn.commit();
}

// A study of its own with n diagnoses of the library, loaded as the study window loads it.
void loadStudy(TDMSQL &sql, int n)
{
    // The ids come from n, so studies of 50 and of 200 get rows of their own.
    const QString sid = QStringLiteral("S%1").arg(n), pid = QStringLiteral("P%1").arg(n);
    sql.FDConn.execute(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values (?,'患者','1',0)"), {pid});
    sql.FDConn.execute(QStringLiteral("insert into visit_infor (id,patient_id,age) values (?,?,40)"), {QStringLiteral("V%1").arg(n), pid});
    sql.FDConn.execute(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,deleted) values (?,?,?,?,0)"),
                       {sid, pid, QStringLiteral("V%1").arg(n), sid});
    // The first n library entries by rowid are linked, with ids such as "S50-1" and diag_num equal
    // to the rowid.
    sql.FDConn.execute(QStringLiteral("insert into study_diag (id,study_id,diag_id,diag_num) "
                                      "select ?||'-'||rowid,?,id,rowid from diag_lib order by rowid limit ?"),
                       {sid, sid, n});
    QString num;
    // The study is loaded first, then its diagnoses, as the study window does.
    sql.InitStudyReport(num, sid, pid);
    sql.LoadStudyDiag();
}

} // namespace

int main(int argc, char **argv)
{
    bench::Station station(argc, argv);
    if (!station.ok())
        return station.exitCode;
    TDMCTRL &ctrl = station.ctrl;
    TDMSQL &sql = station.sql();
    const int size = 100000;
    if (!fill(sql, size, size)) {
        std::fprintf(stderr, "filling failed: %s\n", qPrintable(sql.FDConn.lastError()));
        return 4;
    }
    sql.LoadBodyParts(ctrl.WSTYPEID);

    int found = 0;
    // The second argument is 0 for the searches on letters and 1 for the search on "99999" below.
    // The found count is printed next to each timing.
    const double libMs = bench::medianOf(21, [&] { found = sql.QueryDiagDic(QStringLiteral("qzx"), 0); });
    std::printf("library search found %d of 100,000 entries\n", found);
    bench::figure("keyword search of 100,000 library entries", libMs, "ms", "<", 50);
    const double wordMs = bench::medianOf(21, [&] { found = sql.QueryDiagComnDic(QStringLiteral("qzx"), 0); });
    std::printf("word search found %d of 100,000 words\n", found);
    bench::figure("keyword search of 100,000 common words", wordMs, "ms", "<", 50);
    const double codeMs = bench::medianOf(21, [&] { found = sql.QueryDiagDic(QStringLiteral("99999"), 1); });
    bench::figure("keyword search of 100,000 library codes", codeMs, "ms", "<", 50);

    loadStudy(sql, 50);
    // Each run builds, shows and paints a new picker on the study loaded above. The picker is
    // destroyed when the lambda ends.
    const double openMs = bench::medianOf(5, [&] {
        TfrmDiagDicSelect picker(ctrl, sql, ctrl.WSTYPEID);
        picker.show();
        QApplication::processEvents();
    });
    bench::figure("diagnosis picker opened on a study with 50 diagnoses", openMs, "ms", "<", 200);

    loadStudy(sql, 200);
    // One common word is added before Generate, so the composed text holds words as well as the
    // 200 diagnoses.
    sql.AddStudyDiagWord(QStringLiteral("建议复查"));
    QString composed;
    const double genMs = bench::medianOf(21, [&] {
        // The composed text is stored in the study row inside the timed part, so the figure
        // includes that write.
        composed = sql.ComposeStudyDiag();
        sql.FDQryStudy.setValue(QStringLiteral("study_diag"), composed);
    });
    // The line count is the number of "\r\n" separators plus one.
    std::printf("generated %lld lines\n", static_cast<long long>(composed.count(QStringLiteral("\r\n")) + 1));
    bench::figure("Generate with 200 diagnoses", genMs, "ms", "<", 10);
    return 0;
}
