// The study report window on a database of 1,000,000 studies of 200,000 patients (200,000 of
// 40,000 at the quick size), each study with its visit and one series, a health status per
// patient:
//   opening the window until the sheet has the focus, the last study loaded and painted;
//   each navigation step as its button takes it (find, then load the study with its patient,
//   health status, visit and series);
//   Save of a new patient with health status, visit, study and series, durable.

#include "benchstation.h"
#include "db/udmlstsrc.h"
#include "platform/widgets/dbcontrols.h"
#include "studies/ustudyreport.h"

#include <QAbstractButton>
#include <QLocale>
#include <QSpinBox>

#include <cstdio>
#include <vector>

using bench::monotonicMs;

int main(int argc, char **argv)
{
    bench::Station station(argc, argv);
    if (!station.ok())
        return station.exitCode;
    TDMCTRL &ctrl = station.ctrl;
    TDMSQL &sql = station.sql();
    ctrl.UserID = QStringLiteral("79C9968F-F0BB-49F9-9733-66917BE28EE3");
    ctrl.Admin = true;
    const int studies = bench::pick(200000, 1000000);
    const int patients = studies / 5;
    const QByteArray size = QLocale(QLocale::English).toString(studies).toUtf8() + " studies";
    const double t0 = monotonicMs();
    if (!bench::fillStudies(sql, studies, patients))
        return 4;
    bench::info(QByteArray("filling " + size).constData(), (monotonicMs() - t0) / 1000.0, "s");

    TDMList lists(sql);
    DMList = &lists;
    {
        QString shown;
        const double openMs = bench::medianOf(5, [&] {
            TfrmStudyReport w(ctrl, sql, lists);
            w.show();
            QApplication::processEvents();
            shown = w.StatusText(5);
            w.reject();
        });
        if (shown.isEmpty()) {
            std::fprintf(stderr, "no study shown at opening\n");
            return 5;
        }
        bench::figure(QByteArray("study report window opened on the last study, " + size).constData(), openMs, "ms",
                      "<", 500);
    }

    TfrmStudyReport w(ctrl, sql, lists);
    w.show();
    QApplication::processEvents();
    // Steps back from the last study, then forward again: each loads a study with everything beside it.
    const QString last = w.StatusText(5);
    const double priorMs = bench::medianOf(51, [&] {
        w.btnPriorClick();
        QApplication::processEvents();
    });
    const double nextMs = bench::medianOf(51, [&] {
        w.btnNextClick();
        QApplication::processEvents();
    });
    if (w.StatusText(5) != last) {
        std::fprintf(stderr, "navigation did not come back to the last study\n");
        return 6;
    }
    bench::figure(QByteArray("navigation step back (find and load), " + size).constData(), priorMs, "ms", "<", 30, 2);
    bench::figure(QByteArray("navigation step forward (find and load), " + size).constData(), nextMs, "ms", "<", 30, 2);

    // New, the patient typed, Save: patient, health status, visit, study and series stored.
    auto *age = w.findChild<QSpinBox *>(QStringLiteral("DBAdvSEdtAge"));
    int saved = 0;
    std::vector<double> saves;
    for (int i = 0; i < 21; ++i) {
        w.btnNewClick();
        // A name of its own each time: a stored one would offer the patient picker.
        sql.FDQryPatient.setValue(QStringLiteral("name"), QStringLiteral("新患者%1").arg(i));
        sql.FDQryPatient.setValue(QStringLiteral("sex"), QStringLiteral("1"));
        age->setValue(33);
        const double t = monotonicMs();
        w.btnSaveClick();
        saves.push_back(monotonicMs() - t);
        if (w.State() == TfrmStudyReport::TState::Browsing)
            ++saved;
    }
    if (saved != 21) {
        std::fprintf(stderr, "a new study was not stored: %s\n", qPrintable(station.dialogs.messages().join(QLatin1Char('|'))));
        return 7;
    }
    const double saveMs = bench::median(saves);
    bench::figure(QByteArray("Save of a new patient, status, visit, study and series, durable, " + size).constData(),
                  saveMs, "ms", "<", 50, 2);
    // What keeping the search pieces of the name and the study number adds to it.
    const std::vector<bench::Declared> triggers = bench::dropPieceTriggers(sql);
    std::vector<double> bare;
    for (int i = 0; i < 21; ++i) {
        w.btnNewClick();
        sql.FDQryPatient.setValue(QStringLiteral("name"), QStringLiteral("另一新患者%1").arg(i));
        sql.FDQryPatient.setValue(QStringLiteral("sex"), QStringLiteral("1"));
        age->setValue(33);
        const double t = monotonicMs();
        w.btnSaveClick();
        bare.push_back(monotonicMs() - t);
    }
    bench::restoreTriggers(sql, triggers);
    bench::info(qPrintable(QStringLiteral("  the same Save without keeping the search pieces (%1 triggers set aside)")
                               .arg(triggers.size())),
                bench::median(bare), "ms", 2);
    DMList = nullptr;
    return 0;
}
