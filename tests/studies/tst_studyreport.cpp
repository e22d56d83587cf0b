// The study report window driven through its controls, with scripted dialogs, against a real
// encrypted database. With LUMORA_SHOT_DIR set, pictures of the window in Chinese and English.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatient_query.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dbnavigator.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "studies/ustudywindows.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using platform::data::Dataset;

namespace {

struct ReportDb : ListsDb {
    ReportDb()
    {
        if (!ok)
            return;
        db.ctrl->Admin = true;
        db.ctrl->UDisName = QStringLiteral("系统管理员");
        db.ctrl->HospitalName = QStringLiteral("市第一医院");
        db.ctrl->HospitalEName = QStringLiteral("First City Hospital");
    }
    QString lastMessage() const { return db.dialogs.messages().value(db.dialogs.messages().size() - 1); }
    int count(const QString &sqlText, const QVariantList &params = {}) { return scalar(sqlText, params).toInt(); }
};

// The tool buttons that are enabled, by name.
QStringList enabledTools(QWidget *w)
{
    QStringList names;
    for (const char *n : {"btnFirst", "btnPrior", "btnNext", "btnLast", "btnLocate", "btnNew", "btnCopy", "btnSave",
                          "btnDel", "btnReDel", "btnPreview", "btnPrint", "btnApptPerfrm", "btnAppoint", "btnPI",
                          "btnPS", "btnVI", "btnClose"})
        if (child<QAbstractButton>(w, n)->isEnabled())
            names << QString::fromLatin1(n);
    return names;
}

} // namespace

class TestStudyReport : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void init() { StudyReportPlugins() = TStudyReportPlugins(); }

    // An empty database: only New and Close; New prepares a new patient's study, typing and Save
    // store patient, visit, study and series; the window then browses it.
    void newPatientSaved()
    {
        ReportDb d;
        QVERIFY(d.ok);
        TDMSQL &sql = d.sql();
        TfrmStudyReport w(*d.db.ctrl, sql, *d.lists);
        QVERIFY2(w.UnboundControls().isEmpty(), qPrintable(w.UnboundControls().join(QLatin1Char(' '))));
        QCOMPARE(w.State(), TfrmStudyReport::TState::Empty);
        QCOMPARE(enabledTools(&w), (QStringList{"btnNew", "btnCopy", "btnClose"}));
        click(&w, "btnCopy"); // nothing shown: nothing happens
        QVERIFY(d.db.dialogs.calls.isEmpty());

        click(&w, "btnNew");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QCOMPARE(sql.FDQryPatient.state(), Dataset::Insert);
        QCOMPARE(sql.FDQryStudy.state(), Dataset::Insert);
        QCOMPARE(sql.FDQrySeries.state(), Dataset::Insert);
        for (const char *n : {"btnSave", "btnPI", "btnPS", "btnVI"})
            QVERIFY2(child<QWidget>(&w, n)->isEnabled(), n);
        click(&w, "btnNew"); // the new patient is being written
        QCOMPARE(d.lastMessage(), d.lang().Msg_quit_edit_status);

        type(&w, "DBEdtEhName", QStringLiteral("张'三"));
        child<platform::widgets::DBLookupCombo>(&w, "DBLCbbEhSex")->applyTypedText(QStringLiteral("1"));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(40);
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        const QString pid = sql.FDQryPatient.asString(QStringLiteral("id"));
        QCOMPARE(d.count(QStringLiteral("select count(*) from patient_infor where id=? and name=?"), {pid, QStringLiteral("张'三")}), 1);
        QCOMPARE(d.count(QStringLiteral("select count(*) from study_infor s join visit_infor v on v.id=s.visit_id "
                                        "join series_infor se on se.study_id=s.id where s.patient_id=? and v.age=40"),
                         {pid}),
                 1);
        QCOMPARE(w.StatusText(5), sql.FDQryStudy.asString(QStringLiteral("study_num")));
        QCOMPARE(w.StatusText(3), QStringLiteral("1"));
        QVERIFY(child<QWidget>(&w, "btnDel")->isEnabled());
        QVERIFY(!child<QWidget>(&w, "btnReDel")->isEnabled());
    }
};

QTEST_MAIN(TestStudyReport)
#include "tst_studyreport.moc"
