// The hospital's worklist in the study report window, driven as a user does: the day's entries
// beside the station's bookings, a worklist that cannot be reached, and an entry performed,
// captured, saved and sent to Orthanc, which files the pictures under the worklist's order. With
// LUMORA_SHOT_DIR set, pictures of the task list and the settings page in both languages.

#include "app/udmctrl.h"
#include "app/ulang.h"
#include "appointments/uapptwindows.h"
#include "capture/ucap_panel.h"
#include "capture/ucapwindows.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dicom/udicom.h"
#include "dicom/udicom_windows.h"
#include "dicom/uworklist.h"
#include "platform/capture/videocapture.h"
#include "platform/widgets/dbgrid.h"
#include "reports/udmprint.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "support/clinic.h"
#include "support/dicompeers.h"
#include "support/mppspeer.h"
#include "support/screenfit.h"
#include "support/uitest.h"
#include "users/usys_setting.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QStringEncoder>
#include <QtTest>

using platform::capture::VideoCapture;

namespace {

constexpr int kWait = 120000; // a peer on a loaded machine; not a measure of speed
const QString kStation = QStringLiteral("LUMORA_ES1");
// The workstation type 消化内镜: its pictures go as endoscopic images (modality ES).
const QString kEndoscopy = QStringLiteral("F708652A-4DB0-4709-BF14-25F2B57E28A7");

WorklistFileEntry entry(const QString &patientId, const QString &name, const QByteArray &accession, const QDate &day,
                        const QByteArray &time, const QByteArray &station = kStation.toLatin1())
{
    WorklistFileEntry e;
    e.patientName = name.toUtf8();
    e.patientId = patientId.toLatin1();
    e.birthDate = "19800115";
    e.sex = "M";
    e.accessionNumber = accession;
    e.referringPhysician = QStringLiteral("李^明").toUtf8();
    e.requestingService = QStringLiteral("消化内科").toUtf8();
    e.requestedProcedureId = "RP-" + accession;
    e.requestedProcedureDescription = QStringLiteral("胃镜检查").toUtf8();
    e.studyInstanceUid = "1.2.826.0.1.3680043.8.498." + accession.mid(3);
    e.stationAeTitle = station;
    e.modality = "ES";
    e.date = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    e.time = time;
    e.spsId = "SPS-" + accession;
    e.spsDescription = "Gastroscopy";
    return e;
}

// Today's two entries for this station (the second written in GB18030), one for another station
// and one of tomorrow.
bool writeDay(const QString &folder)
{
    const QDate today = QDate::currentDate();
    WorklistFileEntry gb = entry(QStringLiteral("RIS-1002"), QString(), "ACC1002", today, "101500");
    gb.characterSet = "GB18030";
    gb.patientName = QStringEncoder("GB18030").encode(QStringLiteral("王^小明"));
    gb.requestedProcedureDescription = QStringEncoder("GB18030").encode(QStringLiteral("肠镜检查"));
    gb.requestingService = QStringEncoder("GB18030").encode(QStringLiteral("体检中心"));
    gb.referringPhysician = QStringEncoder("GB18030").encode(QStringLiteral("张^三"));
    gb.sex = "F";
    const QList<WorklistFileEntry> all{
        entry(QStringLiteral("RIS-1001"), QStringLiteral("欧阳^东方"), "ACC1001", today, "093000"), gb,
        entry(QStringLiteral("RIS-2001"), QStringLiteral("赵^六"), "ACC2001", today, "090000", "OTHER_ES"),
        entry(QStringLiteral("RIS-3001"), QStringLiteral("钱^七"), "ACC3001", today.addDays(1), "090000")};
    for (int i = 0; i < all.size(); ++i) {
        QString error;
        if (!WriteWorklistFile(QStringLiteral("%1/day%2.wl").arg(folder).arg(i), all[i], &error)) {
            qWarning() << error;
            return false;
        }
    }
    return true;
}

struct WorklistDb : ListsDb {
    std::unique_ptr<TDMPrint> print;
    std::unique_ptr<TDicomService> service;
    explicit WorklistDb(const QString &language = QString())
    {
        if (!ok)
            return;
        if (!language.isEmpty())
            ok = db.ctrl->SwitchLanguage(language);
        db.ctrl->Admin = true;
        db.ctrl->WSID = QStringLiteral("WS-A");
        db.ctrl->WSTYPEID = kEndoscopy;
        print = std::make_unique<TDMPrint>(sql(), *db.ctrl);
        DMPrint = print.get();
        service = std::make_unique<TDicomService>(*db.ctrl, sql(), print.get());
        service->SetRetryBase(200);
        ok = ok && service->SetStationAETitle(kStation);
        DicomService = service.get();
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterAppointmentWindows();
        RegisterDicomWindows();
    }
    ~WorklistDb()
    {
        DicomService = nullptr;
        service.reset();
        if (DMPrint == print.get())
            DMPrint = nullptr;
        StudyReportPlugins() = TStudyReportPlugins();
    }
    TWorklistService &worklist() { return service->Worklist(); }
    bool useWorklist(const QString &ae, quint16 port)
    {
        TWorklistSettings s;
        s.aeTitle = ae;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        return worklist().SaveSettings(s);
    }
    // A booking of today for a stored patient, so that both sources show.
    bool bookToday()
    {
        ClinicData c{sql()};
        c.study(QStringLiteral("2026-01-05 09:00:00"));
        return exec(QStringLiteral("insert into patient_app (id,patient_id,parts_id,req_date,num,status) values "
                                   "('A1','P1',(select id from body_parts order by gen_code limit 1),?,1,0)"),
                    {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))});
    }
};

// The task list's rows as "source:name".
QStringList taskRows(TfrmStudyReport &w)
{
    auto *grid = child<platform::widgets::DBGrid>(&w, "DBGEhPA");
    QStringList rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        rows << grid->model()->index(r, grid->columnOf(QStringLiteral("src"))).data().toString() + QLatin1Char(':') +
                    grid->model()->index(r, grid->columnOf(QStringLiteral("name"))).data().toString();
    return rows;
}

// The capture column on GStreamer's test source, small frames.
void useTestSource(TDMCTRL &ctrl)
{
    ctrl.VideoTestSource = true;
    VideoCapture::setTestSourceEnabled(true);
    ctrl.VideoSource = quint8(VideoCapture::videoInputs().size() - 1);
    ctrl.VideoWidth = 320;
    ctrl.VideoHeight = 240;
    RegisterCaptureWindows();
}

// Connects the window's capture column and takes count pictures; false when they were not stored.
bool capture(TfrmStudyReport &w, int count)
{
    auto *panel = qobject_cast<TfraCapPanel *>(w.CapturePanel());
    if (!panel)
        return false;
    if (!panel->capture()->isRunning())
        click(panel, "sBBtnConn");
    if (!panel->capture()->isRunning())
        return false;
    const quint64 frames = panel->capture()->framesArrived() + 2;
    if (!QTest::qWaitFor([&] { return panel->capture()->framesArrived() >= frames; }, 20000))
        return false;
    for (int i = 0; i < count; ++i)
        click(panel, "sBBtnCap");
    return QTest::qWaitFor([&] { return panel->pendingCaptures() == 0; }, 20000);
}

// Double-clicks the task list's row of name.
bool performRow(TfrmStudyReport &w, const QString &name)
{
    auto &appt = w.Sql().FDQryPatientAppt;
    if (!appt.locate(QStringLiteral("name"), name))
        return false;
    auto *grid = child<platform::widgets::DBGrid>(&w, "DBGEhPA");
    const QModelIndex cell = grid->model()->index(appt.currentRow(), grid->columnOf(QStringLiteral("name")));
    const QPoint at = grid->visualRect(cell).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    return true;
}

} // namespace

class TestWorklistWindows : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void taskList_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("zh") << QString();
        QTest::newRow("en") << QStringLiteral("1033.lng");
    }
    // The day's entries for this station show beside the booking, marked as the worklist's; a
    // worklist that goes down leaves them and the booking, and the line under the list says so.
    void taskList()
    {
        QFETCH(QString, language);
        WorklistDb d(language);
        QVERIFY(d.ok);
        WorklistScp wlm;
        QVERIFY(wlm.start());
        QVERIFY(writeDay(wlm.folder()));
        QVERIFY(d.useWorklist(wlm.aeTitle(), wlm.port()));
        QVERIFY(d.bookToday());
        QString error;
        QVERIFY2(d.worklist().RefreshNow(&error), qPrintable(error));

        TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
        QVERIFY(showActive(&w));
        const TLang &lang = d.lang();
        const QString station = lang.Grdlst_wl_station + QLatin1Char(':'), worklist = lang.Grdlst_wl_worklist + QLatin1Char(':');
        QCOMPARE(taskRows(w), (QStringList{station + QStringLiteral("患者'1"), worklist + QStringLiteral("欧阳东方"),
                                           worklist + QStringLiteral("王小明")}));
        QCOMPARE(w.StatusText(1), QStringLiteral("3"));
        auto *line = child<QLabel>(&w, "sLblWorklistState");
        QVERIFY(line->isVisible());
        QVERIFY(line->text().startsWith(QString(lang.Lbl_wl_state).section(QLatin1Char('%'), 0, 0)));
        QVERIFY(line->text().contains(QStringLiteral("2")));
        auto *grid = child<platform::widgets::DBGrid>(&w, "DBGEhPA");
        QVERIFY(d.sql().FDQryPatientAppt.locate(QStringLiteral("name"), QStringLiteral("王小明")));
        const int row = d.sql().FDQryPatientAppt.currentRow();
        const auto cell = [&](const char *field) {
            return grid->model()->index(row, grid->columnOf(QLatin1String(field))).data().toString();
        };
        QCOMPARE(cell("pat_ident"), QStringLiteral("RIS-1002"));
        QCOMPARE(cell("accession_num"), QStringLiteral("ACC1002"));
        QCOMPARE(cell("part"), QStringLiteral("肠镜检查"));
        QCOMPARE(cell("sched_time"), QStringLiteral("10:15"));
        QCOMPARE(cell("ref_phys"), QStringLiteral("张三"));
        QCOMPARE(cell("req_service"), QStringLiteral("体检中心"));
        QCOMPARE(cell("birth"), QStringLiteral("1980-01-15"));
        QCOMPARE(cell("status"), lang.Grdlst_unprocess);
        const QString tag = language.isEmpty() ? QStringLiteral("zh") : QStringLiteral("en");
        saveShot(&w, QStringLiteral("worklist_tasklist_") + tag);

        wlm.stop();
        QSignalSpy answered(&d.worklist(), &TWorklistService::refreshed);
        click(&w, "sBBtnPAQ");
        QVERIFY(answered.wait(kWait));
        QCOMPARE(answered.first().at(0).toBool(), false);
        QTRY_VERIFY(line->text().startsWith(QString(lang.Msg_wl_unreachable).section(QLatin1Char('%'), 0, 0)));
        QCOMPARE(taskRows(w).size(), 3);
        QVERIFY(d.db.log().contains(QStringLiteral("Worklist not fetched")));
        saveShot(&w, QStringLiteral("worklist_unreachable_") + tag);

        // The settings page with the worklist beside the archive nodes.
        TfrmSysSetting s(*d.db.ctrl, d.sql());
        s.show();
        click(&s, "btnDicomNodes");
        QCOMPARE(child<QLineEdit>(s.currentPage(), "edtWorklistAET")->text(), wlm.aeTitle());
        QCOMPARE(child<QLabel>(s.currentPage(), "lblWorklistModality")->text(), QStringLiteral("ES"));
        saveShot(&s, QStringLiteral("worklist_settings_") + tag);
    }

    // The settings page stores the node and what is asked for; a wrong title is refused.
    void settingsPage()
    {
        WorklistDb d;
        QVERIFY(d.ok);
        TfrmSysSetting s(*d.db.ctrl, d.sql());
        s.show();
        click(&s, "btnDicomNodes");
        QWidget *page = s.currentPage();
        type(page, "edtWorklistAET", QStringLiteral("RIS"));
        type(page, "edtWorklistHost", QStringLiteral("10.1.2.3"));
        child<QSpinBox>(page, "spnWorklistPort")->setValue(4242);
        child<QSpinBox>(page, "spnWorklistDaysAfter")->setValue(2);
        child<QSpinBox>(page, "spnWorklistRefresh")->setValue(5);
        click(page, "btnWorklistSave");
        const TWorklistSettings got = d.worklist().Settings();
        QCOMPARE(got.aeTitle, QStringLiteral("RIS"));
        QCOMPARE(got.host, QStringLiteral("10.1.2.3"));
        QCOMPARE(got.port, 4242);
        QCOMPARE(got.daysAfter, 2);
        QCOMPARE(got.refreshMinutes, 5);
        const platform::dicom::WorklistQuery q = d.worklist().Query(got, QDate(2026, 12, 14));
        QCOMPARE(q.stationAeTitle, kStation);
        QCOMPARE(q.modality, QStringLiteral("ES"));
        QCOMPARE(q.from, QDate(2026, 12, 14));
        QCOMPARE(q.to, QDate(2026, 12, 16));
        type(page, "edtWorklistAET", QStringLiteral("A\\B"));
        click(page, "btnWorklistSave");
        QVERIFY(d.db.dialogs.messages().last().contains(d.lang().Lbl_dicomaet));
        QCOMPARE(d.worklist().Settings().aeTitle, QStringLiteral("RIS"));
    }

    // An entry performed from the task list: a new patient filled from it, two pictures captured,
    // Save; the study carries the worklist's order and Orthanc files the pictures under its UID
    // and accession number. The next day the same patient ID finds the stored patient, and a
    // stored patient that differs is shown for confirmation.
    void performCaptureSaveSend()
    {
        WorklistDb d;
        QVERIFY(d.ok);
        QTemporaryDir files;
        QVERIFY(writeDay(files.path()));
        OrthancPeer orthanc;
        orthanc.setWorklistFolder(files.path());
        QVERIFY(orthanc.start());
        QVERIFY(d.useWorklist(orthanc.aeTitle(), orthanc.dicomPort()));
        TDicomNode archive{QString(), QStringLiteral("PACS"), orthanc.aeTitle(), QStringLiteral("127.0.0.1"),
                           orthanc.dicomPort(), true};
        QVERIFY(d.service->SaveNode(archive));
        QString error;
        QVERIFY2(d.worklist().RefreshNow(&error), qPrintable(error));

        TDMCTRL &ctrl = *d.db.ctrl;
        useTestSource(ctrl);
        TfrmStudyReport w(ctrl, d.sql(), *d.lists);
        QVERIFY(showActive(&w));
        d.db.dialogs.confirmAnswers = {true};
        QVERIFY(performRow(w, QStringLiteral("欧阳东方")));
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QCOMPARE(d.sql().WorklistEntryID.isEmpty(), false);
        QCOMPARE(d.sql().FDQryPatient.asString(QStringLiteral("name")), QStringLiteral("欧阳东方"));
        QCOMPARE(d.sql().FDQryPatient.asString(QStringLiteral("sex")), QStringLiteral("1"));
        QCOMPARE(d.sql().FDQryPatient.asDate(QStringLiteral("birth")), QDate(1980, 1, 15));
        QCOMPARE(d.sql().FDQryVisit.asString(QStringLiteral("phys_name")), QStringLiteral("李明"));
        QVERIFY(child<QLabel>(&w, "sLblApptPerformed")->isVisible());

        QVERIFY(capture(w, 2));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(46);
        click(&w, "btnSave");
        QCOMPARE(w.State(), TfrmStudyReport::TState::Browsing);
        QVERIFY(d.sql().WorklistEntryID.isEmpty());
        const QString studyId = w.StudyID(), pid = w.PatientID();
        QCOMPARE(d.scalar(QStringLiteral("select accession_num||'|'||sps_id||'|'||req_proc_id||'|'||pat_ident||'|'||patient_id "
                                         "from study_order where study_id=?"),
                          {studyId}).toString(),
                 QStringLiteral("ACC1001|SPS-ACC1001|RP-ACC1001|RIS-1001|") + pid);
        QCOMPARE(d.service->Uid(studyId, QStringLiteral("study")), QStringLiteral("1.2.826.0.1.3680043.8.498.1001"));
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from audit_log where action='worklist' and study_id=?"), {studyId})
                     .toInt(),
                 1);
        // The task list shows the entry performed.
        QVERIFY(d.sql().FDQryPatientAppt.locate(QStringLiteral("name"), QStringLiteral("欧阳东方")));
        QCOMPARE(d.sql().FDQryPatientAppt.asInt(QStringLiteral("status")), 1);

        // Saved with a node that sends automatically: Orthanc files the study under the order.
        QTRY_COMPARE_WITH_TIMEOUT(
            d.scalar(QStringLiteral("select state from dicom_queue where study_id=?"), {studyId}).toString(),
            QStringLiteral("sent"), kWait);
        const QJsonArray studies = orthanc.get(QStringLiteral("/studies?expand")).array();
        QCOMPARE(studies.size(), 1);
        const QJsonObject study = studies.first().toObject();
        const QJsonObject tags = study.value(QStringLiteral("MainDicomTags")).toObject();
        QCOMPARE(tags.value(QStringLiteral("StudyInstanceUID")).toString(), QStringLiteral("1.2.826.0.1.3680043.8.498.1001"));
        QCOMPARE(tags.value(QStringLiteral("AccessionNumber")).toString(), QStringLiteral("ACC1001"));
        QCOMPARE(study.value(QStringLiteral("PatientMainDicomTags")).toObject().value(QStringLiteral("PatientID")).toString(),
                 QStringLiteral("RIS-1001"));
        const QJsonArray instances =
            orthanc.get(QStringLiteral("/studies/%1/instances").arg(study.value(QStringLiteral("ID")).toString())).array();
        int pictures = 0;
        for (const QJsonValue &i : instances)
            if (i.toObject().value(QStringLiteral("MainDicomTags")).toObject().value(QStringLiteral("NumberOfFrames")).isUndefined() &&
                orthanc.get(QStringLiteral("/instances/%1/tags?simplify").arg(i.toObject().value(QStringLiteral("ID")).toString()))
                        .object()
                        .value(QStringLiteral("Modality"))
                        .toString() == QLatin1String("ES"))
                ++pictures;
        QCOMPARE(pictures, 2);

        // The next day: a new order for the same patient ID finds the stored patient.
        QDir(files.path()).removeRecursively();
        QDir().mkpath(files.path());
        WorklistFileEntry next = entry(QStringLiteral("RIS-1001"), QStringLiteral("欧阳^东方"), "ACC1101",
                                       QDate::currentDate(), "140000");
        QVERIFY(WriteWorklistFile(files.filePath(QStringLiteral("next.wl")), next));
        WorklistFileEntry changed = entry(QStringLiteral("RIS-1001"), QStringLiteral("欧阳^东"), "ACC1102",
                                          QDate::currentDate(), "150000");
        QVERIFY(WriteWorklistFile(files.filePath(QStringLiteral("changed.wl")), changed));
        QVERIFY2(d.worklist().RefreshNow(&error), qPrintable(error));
        click(&w, "sBBtnPAQ");
        const int calls = int(d.db.dialogs.calls.size());
        d.db.dialogs.confirmAnswers = {true};
        QVERIFY(performRow(w, QStringLiteral("欧阳东方")));
        QCOMPARE(d.db.dialogs.calls.size(), calls + 1); // only the question whether to perform it
        QCOMPARE(w.PatientID(), pid);
        // A stored patient with that ID whose name differs: both are shown; No gives a new patient.
        d.db.dialogs.saveAnswers = {platform::DialogService::SaveChoice::Discard};
        d.db.dialogs.confirmAnswers = {true, false};
        QVERIFY(performRow(w, QStringLiteral("欧阳东")));
        QString asked; // the question that shows both, before the study being written is left
        for (const auto &call : d.db.dialogs.calls)
            if (call.kind == QLatin1String("confirm") && call.text.contains(QStringLiteral("RIS-1001")))
                asked = call.text;
        QVERIFY2(asked.contains(QStringLiteral("RIS-1001")) && asked.contains(QStringLiteral("欧阳东方")) &&
                     asked.contains(QStringLiteral("欧阳东,")),
                 qPrintable(asked));
        QCOMPARE(w.State(), TfrmStudyReport::TState::Composing);
        QVERIFY(w.PatientID() != pid);
        QCOMPARE(d.sql().FDQryPatient.asString(QStringLiteral("name")), QStringLiteral("欧阳东"));
        d.db.dialogs.saveAnswers = {platform::DialogService::SaveChoice::Discard};
        w.reject();
        QVERIFY(d.sql().WorklistEntryID.isEmpty());
    }

    // The performed procedure step of a study from the worklist, through the sending queue to a
    // receiver of its own (DCMTK has none; tests/support/mppspeer): IN PROGRESS when first saved
    // with pictures, COMPLETED from the Send menu with its series and pictures; each recorded in
    // the audit trail, the queue showing the step's row sent.
    void performedStepThroughTheQueue()
    {
        WorklistDb d;
        QVERIFY(d.ok);
        WorklistScp wlm;
        QVERIFY(wlm.start());
        QVERIFY(writeDay(wlm.folder()));
        MppsPeer peer;
        QVERIFY(peer.start());
        TWorklistSettings s;
        s.aeTitle = wlm.aeTitle();
        s.host = QStringLiteral("127.0.0.1");
        s.port = wlm.port();
        s.mpps = true;
        s.mppsAeTitle = peer.aeTitle();
        s.mppsPort = peer.port();
        QVERIFY(d.worklist().SaveSettings(s));
        QString error;
        QVERIFY2(d.worklist().RefreshNow(&error), qPrintable(error));
        useTestSource(*d.db.ctrl);
        TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
        QVERIFY(showActive(&w));
        d.db.dialogs.confirmAnswers = {true};
        QVERIFY(performRow(w, QStringLiteral("王小明")));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(46);
        // Saved without pictures: nothing to report yet.
        click(&w, "btnSave");
        const QString studyId = w.StudyID();
        QCOMPARE(d.service->StepState(studyId), QString());
        QVERIFY(capture(w, 3));
        click(&w, "btnSave");
        QCOMPARE(d.service->StepState(studyId), QStringLiteral("IN PROGRESS"));
        QVERIFY(peer.waitFor(1));
        QTRY_COMPARE_WITH_TIMEOUT(
            d.scalar(QStringLiteral("select mpps_sent from study_order where study_id=?"), {studyId}).toString(),
            QStringLiteral("IN PROGRESS"), kWait);
        auto *menu = child<QMenu>(&w, "mnuDicomSend");
        emit menu->aboutToShow();
        child<QAction>(menu, "actMppsCompleted")->trigger();
        QVERIFY(peer.waitFor(2));
        QTRY_COMPARE_WITH_TIMEOUT(
            d.scalar(QStringLiteral("select state from dicom_queue where study_id=? and node_id='mpps'"), {studyId}).toString(),
            QStringLiteral("sent"), kWait);
        const QList<MppsMessage> got = peer.received();
        QCOMPARE(got.size(), 2);
        QVERIFY(got[0].create && !got[1].create);
        QCOMPARE(got[0].status, QStringLiteral("IN PROGRESS"));
        QCOMPARE(got[0].accessionNumber, QStringLiteral("ACC1002"));
        QCOMPARE(got[0].studyInstanceUid, QStringLiteral("1.2.826.0.1.3680043.8.498.1002"));
        QCOMPARE(got[0].patientId, QStringLiteral("RIS-1002"));
        QCOMPARE(got[0].callingAeTitle, kStation);
        QCOMPARE(got[1].status, QStringLiteral("COMPLETED"));
        QCOMPARE(got[1].sopInstanceUid, got[0].sopInstanceUid);
        QCOMPARE(got[1].series, 1);
        QCOMPARE(got[1].objects, 3);
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from audit_log where action='mpps' and study_id=?"), {studyId}).toInt(), 2);
        // Completed is final: the menu offers no step any more and a later save reports nothing.
        emit menu->aboutToShow();
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("actMppsCompleted")));
        QVERIFY(!d.service->ReportStep(studyId, QStringLiteral("DISCONTINUED")));
        // The study's send state is the archive's, not the step's.
        QCOMPARE(d.service->StudyState(studyId).nodeId, QString());

        // The other entry performed, saved with a picture, then deleted: reported DISCONTINUED.
        d.db.dialogs.confirmAnswers = {true};
        QVERIFY(performRow(w, QStringLiteral("欧阳东方")));
        child<QSpinBox>(&w, "DBAdvSEdtAge")->setValue(46);
        QVERIFY(capture(w, 1));
        click(&w, "btnSave");
        const QString abandoned = w.StudyID();
        QVERIFY(peer.waitFor(3));
        QTRY_COMPARE_WITH_TIMEOUT(
            d.scalar(QStringLiteral("select mpps_sent from study_order where study_id=?"), {abandoned}).toString(),
            QStringLiteral("IN PROGRESS"), kWait);
        d.db.dialogs.confirmAnswers = {true};
        click(&w, "btnDel");
        QVERIFY(peer.waitFor(4));
        QCOMPARE(peer.received().at(3).status, QStringLiteral("DISCONTINUED"));
        QCOMPARE(peer.received().at(3).accessionNumber, QString()); // an N-SET carries only what changes
        QCOMPARE(peer.received().at(3).sopInstanceUid, peer.received().at(2).sopInstanceUid);
    }
};

QTEST_MAIN(TestWorklistWindows)
#include "tst_worklistwindows.moc"
