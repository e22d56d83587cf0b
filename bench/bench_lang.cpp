// How long loading the text table takes at start-up, for the shipped files.
#include "benchsupport.h"

#include "app/ulang.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const char *name : {"2052.lng", "1033.lng"}) {
        const QString path = QStringLiteral(LUMORA_SOURCE_DIR "/resources/lang/") + QString::fromLatin1(name);
        constexpr int runs = 200;
        TLang lang;
        // This untimed load is the only one whose result is checked; the runs timed loads that
        // follow reload the same file.
        if (!lang.LoadLang(path)) {
            std::printf("%s: cannot be loaded\n", name);
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i)
            lang.LoadLang(path);
        // Mean per load: total nanoseconds to milliseconds, then divided by 200.
        const double ms = timer.nsecsElapsed() / 1e6 / runs;
        // The field count is read from TLang::Entries after the last load.
        bench::info(qPrintable(QStringLiteral("LoadLang %1, %2 fields, mean of %3").arg(QLatin1String(name)).arg(TLang::Entries().size()).arg(runs)), ms, "ms per load", 3);
    }
    return 0;
}
