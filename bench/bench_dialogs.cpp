// Start-up costs of the shell's pictures: loading both icon lists, creating the progress window,
// and drawing the contact picture. Prints milliseconds per run.

#include "benchsupport.h"

#include "app/uicons.h"
#include "app/ulang.h"
#include "app/uprogress.h"
#include "app/uqrcode.h"
#include "platform/widgets/qrcode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmapCache>
#include <cstdio>
#include <functional>

static void measure(const char *what, int runs, const std::function<void()> &work)
{
    work(); // first run apart: it pays for resource registration and plugin loading
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < runs; ++i)
        work();
    bench::info(what, double(t.nsecsElapsed()) / 1e6 / runs, "ms per run", 3);
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TLang lang;
    lang.Win_progress_cap = QStringLiteral("请稍候");

    measure("LoadIconList16 + LoadIconList32", 50, [] {
        QPixmapCache::clear();
        const auto a = LoadIconList16();
        const auto b = LoadIconList32();
        if (a.size() + b.size() != 75)
            std::abort();
    });
    measure("TfrmProgress create + show + close", 50, [&] {
        TfrmProgress frm(lang);
        frm.ShowProgress(0, 0, 3, 0);
        frm.ProgressStepIt();
        frm.CloseProgress();
    });
    measure("renderQrCode 100-char address, 360 px", 200, [] {
        if (platform::renderQrCode(QString(100, QLatin1Char('a')), 360).isNull())
            std::abort();
    });
    measure("TfrmQRCode::ContactPicture", 100, [&] {
        if (TfrmQRCode::ContactPicture(QStringLiteral("https://example.org/contact"), lang).isNull())
            std::abort();
    });
    return 0;
}
