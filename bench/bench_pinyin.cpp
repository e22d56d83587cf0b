// Pinyin initials: time of GetPYCode and the plain conversion on 1 MB of mixed Chinese and Latin
// text, and on many short names (the common case while typing in pick lists).
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/PYIndexUnit.h"
#include "benchsupport.h"

namespace {

template <typename F>
double medianMs(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    // A sentence of report text mixing ideographs, Latin, digits and punctuation; repeated
    // until its UTF-8 form reaches 1 MB.
    const QString sentence = QStringLiteral(
        "患者张三，男，45岁。CT检查示：右肺上叶见一1.5cm×2.0cm结节影，边界清楚；"
        "MRI T2WI呈高信号。诊断意见：右肺结节，建议随访（3个月）。Dr. Wang 审核 OK. ");
    QString text;
    while (text.toUtf8().size() < 1000 * 1000)
        text += sentence;
    const qsizetype utf8 = text.toUtf8().size();

    qsizetype sink = 0;
    const int runs = 11;
    const double code = medianMs(runs, [&] { sink += GetPYCode(text).size(); });
    const double plain = medianMs(runs, [&] { sink += PYPlainConvert(text).size(); });

    const QString names[] = {QStringLiteral("张三"), QStringLiteral("李四光"), QStringLiteral("CT检查"),
                             QStringLiteral("欧阳明月"), QStringLiteral("胸部正位片")};
    const int calls = 100000;
    const double shortMs = medianMs(runs, [&] {
        for (int i = 0; i < calls; ++i)
            sink += GetPYCode(names[i % 5]).size();
    });

    std::printf("text: %lld characters, %lld bytes UTF-8, median of %d runs\n",
                static_cast<long long>(text.size()), static_cast<long long>(utf8), runs);
    bench::figure("GetPYCode on 1 MB of mixed text (median)", code, "ms", "<", 50, 2);
    bench::info("PYPlainConvert on 1 MB (median)", plain, "ms", 2);
    bench::info("GetPYCode on a short name", shortMs * 1000.0 / calls, "us per call", 3);
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
