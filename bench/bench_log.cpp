// Logging cost: 100,000 Info lines against writing the same bytes with one write() per line,
// and 8 threads logging at once.

#include "benchsupport.h"

#include "app/ulogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::median;

// Wall time of fn in seconds on the steady clock, so changes to the system clock do not skew it.
double seconds(auto &&fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main()
{
    constexpr int lines = 100000;
    const int runs = bench::pick(3, 7);
    std::vector<double> logged;
    for (int r = 0; r < runs; ++r) {
        // Each run gets a fresh folder and logger, so no run appends to the previous run's file.
        QTemporaryDir dir;
        TLog log;
        log.SetLogDir(dir.path());
        // The messages are built before timing, so only the Info calls are measured.
        std::vector<QString> messages;
        messages.reserve(lines);
        for (int i = 0; i < lines; ++i)
            messages.push_back(QStringLiteral("Run script: schema.sql (42 statements) line number ") + QString::number(i));
        logged.push_back(seconds([&] {
            for (const QString &m : messages)
                log.Info(m);
        }));
    }
    std::vector<double> raw1;
    for (int r = 0; r < runs; ++r) {
        QTemporaryDir dir;
        std::vector<QByteArray> content;
        content.reserve(lines);
        for (int i = 0; i < lines; ++i)
            content.push_back(QByteArray("2026-12-13 08:00:00.000 [INFO ] [T12345] Run script: schema.sql (42 "
                                         "statements) line number ") +
                              QByteArray::number(i) + "\r\n");
        // O_APPEND and one unbuffered write() per line make this one system call per line.
        const int fd = ::open(QFile::encodeName(dir.path() + QStringLiteral("/raw.log")).constData(),
                              O_WRONLY | O_CREAT | O_APPEND, 0644);
        raw1.push_back(seconds([&] {
            for (const QByteArray &line : content)
                if (::write(fd, line.constData(), line.size()) < 0)
                    break;
        }));
        ::close(fd);
    }
    const double l = median(logged), w = median(raw1);
    std::printf("log: %d Info lines, median of %d: %.1f ms\n", lines, runs, l * 1000);
    std::printf("raw: one write() per line of the same bytes, median of %d: %.1f ms\n", runs, w * 1000);
    // Ratio of the two medians: 150 ms logged against 100 ms raw gives 1.5.
    bench::figure("100,000 Info lines, log vs one write() per line", l / w, "ratio", "<=", 2.0, 2);

    // 8 threads at once.
    {
        QTemporaryDir dir;
        TLog log;
        log.SetLogDir(dir.path());
        std::vector<QThread *> threads;
        const double t = seconds([&] {
            for (int t = 0; t < 8; ++t) {
                // Each thread logs lines / 8 = 12,500 lines. It captures log by reference and its
                // own index t by value.
                threads.push_back(QThread::create([&log, t] {
                    for (int i = 0; i < lines / 8; ++i)
                        log.InfoFmt(QStringLiteral("thread %d line %d"), {t, i});
                }));
                threads.back()->start();
            }
            for (QThread *th : threads)
                th->wait();
        });
        // Deleted only after every thread has been waited for inside the timed lambda.
        for (QThread *th : threads)
            delete th;
        QFile f(log.CurrentFileName());
        f.open(QIODevice::ReadOnly);
        // Counts CRLF endings only in the file that CurrentFileName names.
        const int count = f.readAll().count("\r\n");
        std::printf("8 threads: %d lines written of %d, %.1f ms\n", count, lines / 8 * 8, t * 1000);
        // Lines lost: 100,000 expected minus the lines counted.
        bench::figure("8 threads logging at once, lines lost", lines / 8 * 8 - count, "lines", "<=", 0, 0);
    }
    return 0;
}
