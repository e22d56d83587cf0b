// The windows of sending to the archive, driven as a user does: the node page of the settings
// window with Echo, and a study sent from the study report window until the queue window shows
// it sent. With LUMORA_SHOT_DIR set, pictures of the node page and the queue in both languages.

#include "app/udmctrl.h"
#include "app/ulang.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dicom/udicom.h"
#include "dicom/udicom_windows.h"
#include "reports/udmprint.h"
#include "studies/ustudy_search.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "support/clinic.h"
#include "support/dicompeers.h"
#include "support/screenfit.h"
#include "support/uitest.h"
#include "users/usys_setting.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr int kWait = 120000; // a peer on a loaded machine; not a measure of speed

struct WindowDb : ListsDb {
    std::unique_ptr<TDMPrint> print;
    std::unique_ptr<TDicomService> service;
    explicit WindowDb(const QString &language = QString())
    {
        if (!ok)
            return;
        if (!language.isEmpty())
            ok = db.ctrl->SwitchLanguage(language);
        db.ctrl->Admin = true;
        db.ctrl->WSID = QStringLiteral("WS-A");
        print = std::make_unique<TDMPrint>(sql(), *db.ctrl);
        DMPrint = print.get();
        service = std::make_unique<TDicomService>(*db.ctrl, sql(), print.get());
        service->SetRetryBase(200);
        DicomService = service.get();
        RegisterDicomWindows();
    }
    ~WindowDb()
    {
        DicomService = nullptr;
        service.reset();
        if (DMPrint == print.get())
            DMPrint = nullptr;
        StudyReportPlugins() = TStudyReportPlugins();
    }
    // A study of today and a node on the peer that takes it; the study's id.
    QString studyAndNode(const StoreScp &peer)
    {
        ClinicData c{sql()};
        const QString study = c.study(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        TDicomNode node{QString(), QStringLiteral("PACS"), peer.aeTitle(), QStringLiteral("127.0.0.1"), peer.port(), false};
        if (!exec(QStringLiteral("update study_infor set phys_id=?,create_u_id=? where id=?"),
                  {seed::AdminId, seed::AdminId, study}) ||
            !service->SaveNode(node))
            return {};
        return study;
    }
};

// The node page of a settings window.
TfraDicomNodes *openNodePage(TfrmSysSetting &w)
{
    w.show();
    click(&w, "btnDicomNodes");
    return qobject_cast<TfraDicomNodes *>(w.currentPage());
}

void enterNode(QWidget *page, const QString &name, const QString &ae, quint16 port, bool autoSend)
{
    click(page, "btnNodeNew");
    type(page, "edtNodeName", name);
    type(page, "edtNodeAET", ae);
    type(page, "edtNodeHost", QStringLiteral("127.0.0.1"));
    child<QSpinBox>(page, "spnNodePort")->setValue(port);
    child<QCheckBox>(page, "chkAutoSend")->setChecked(autoSend);
    click(page, "btnNodeSave");
}

} // namespace

class TestDicomWindows : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void nodePageStoresNodesAndEchoes()
    {
        WindowDb d;
        QVERIFY(d.ok);
        StoreScp peer;
        QVERIFY(peer.start());
        TfrmSysSetting w(*d.db.ctrl, d.sql());
        TfraDicomNodes *page = openNodePage(w);
        QVERIFY(page);
        type(page, "edtStationAET", QStringLiteral("ENDO7"));
        enterNode(page, QStringLiteral("影像归档"), peer.aeTitle(), peer.port(), true);
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from dicom_node where name='影像归档' and auto_send=1 and port=?"),
                          {peer.port()}).toInt(), 1);
        QCOMPARE(d.db.ctrl->ReadIniString(QStringLiteral("DICOM"), QStringLiteral("AETitle"), QString()), QStringLiteral("ENDO7"));
        QCOMPARE(child<QTableWidget>(page, "grdDicomNodes")->rowCount(), 1);

        click(page, "btnNodeEcho");
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(page, "lblEcho")->text(), d.lang().Lbl_dicomechook, kWait);
        // The same node while its peer is down.
        peer.stop();
        click(page, "btnNodeEcho");
        QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>(page, "lblEcho")->text().startsWith(d.lang().Lbl_dicomechofail), kWait);

        // A title with a backslash is refused, naming the field that is wrong.
        enterNode(page, QStringLiteral("坏节点"), QStringLiteral("A\\B"), 104, false);
        QCOMPARE(d.scalar(QStringLiteral("select count(*) from dicom_node")).toInt(), 1);
        QVERIFY(d.db.dialogs.messages().last().contains(d.lang().Lbl_dicomaet));
    }

    // From the study window's Send menu to the queue window, which shows the study sent; a save
    // with a node that sends automatically queues the study by itself.
    void studySentFromTheStudyWindow()
    {
        WindowDb d;
        QVERIFY(d.ok);
        StoreScp peer;
        QVERIFY(peer.start());
        const QString study = d.studyAndNode(peer);
        QVERIFY(!study.isEmpty());

        TfrmStudyReport w(*d.db.ctrl, d.sql(), *d.lists);
        QVERIFY(showActive(&w));
        auto *send = child<QToolButton>(&w, "btnDicomSend");
        auto *menu = child<QMenu>(&w, "mnuDicomSend");
        QVERIFY(send->isVisible());
        emit menu->aboutToShow();
        child<QAction>(menu, "actSendNode0")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(d.scalar(QStringLiteral("select state from dicom_queue where study_id=?"), {study}).toString(),
                                  QStringLiteral("sent"), kWait);
        QCOMPARE(peer.received().size(), 1); // the report: the study has no pictures

        emit menu->aboutToShow();
        QVERIFY(send->toolTip().startsWith(d.lang().Lbl_dicomsent));
        onNextModal([&](QWidget *q) {
            auto *grid = child<QTableWidget>(q, "grdDicomQueue");
            QCOMPARE(grid->rowCount(), 1);
            QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("N1"));
            QCOMPARE(grid->item(0, 2)->text(), d.lang().Lbl_dicomsent);
            saveShot(q, QStringLiteral("dicom_queue_zh"));
            click(q, "btnClose");
        });
        child<QAction>(menu, "actSendQueue")->trigger();
    }

    // The search window sends the study of the row found, and its menu then shows it sent.
    void studySentFromTheSearchWindow_data() { pictures_data(); }
    void studySentFromTheSearchWindow()
    {
        QFETCH(QString, language);
        WindowDb d(language);
        QVERIFY(d.ok);
        StoreScp peer;
        QVERIFY(peer.start());
        const QString study = d.studyAndNode(peer);
        QVERIFY(!study.isEmpty());
        QVERIFY(d.exec(QStringLiteral("update patient_infor set name=? where id='P1'"), {QStringLiteral("赵\"云'")}));

        TfrmStudySearch w(*d.db.ctrl, d.sql(), *d.lists);
        QVERIFY(showActive(&w));
        auto *send = child<QPushButton>(&w, "btnDicomSend");
        QVERIFY(send->isVisible());
        QVERIFY(!send->isEnabled()); // nothing found yet
        child<QCheckBox>(&w, "chkName")->setChecked(true);
        child<QLineEdit>(&w, "edtName")->setText(QStringLiteral("云'"));
        click(&w, "btnQuery");
        QCOMPARE(d.sql().FDQryStudySearch.rowCount(), 1);
        QVERIFY(send->isEnabled());
        auto *menu = child<QMenu>(&w, "mnuDicomSend");
        emit menu->aboutToShow();
        QCOMPARE(child<QAction>(menu, "actSendState")->text(), d.lang().Lbl_dicomnotsent);
        child<QAction>(menu, "actSendNode0")->trigger();
        QVERIFY(d.db.dialogs.messages().last().contains(QStringLiteral("PACS")));
        QTRY_COMPARE_WITH_TIMEOUT(d.scalar(QStringLiteral("select state from dicom_queue where study_id=?"), {study}).toString(),
                                  QStringLiteral("sent"), kWait);
        QCOMPARE(peer.received().size(), 1);
        emit menu->aboutToShow();
        QVERIFY(child<QAction>(menu, "actSendState")->text().startsWith(d.lang().Lbl_dicomsent));
        saveShot(&w, QStringLiteral("dicom_search_send_") + (language.isEmpty() ? QStringLiteral("zh") : QStringLiteral("en")));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("zh") << QString();
        QTest::newRow("en") << QStringLiteral("1033.lng");
    }
    // The node page and a queue with a sent and a failed study, in both languages.
    void pictures()
    {
        QFETCH(QString, language);
        WindowDb d(language);
        QVERIFY(d.ok);
        const QString tag = language.isEmpty() ? QStringLiteral("zh") : QStringLiteral("en");
        TDicomNode node{QString(), QStringLiteral("PACS"), QStringLiteral("ARCHIVE"), QStringLiteral("10.0.0.5"), 104, true};
        QVERIFY(d.service->SaveNode(node));
        ClinicData c{d.sql()};
        const QString a = c.study(QStringLiteral("2024-12-13 09:30:00")), b = c.study(QStringLiteral("2024-12-13 10:00:00"));
        QVERIFY(d.exec(QStringLiteral("insert into dicom_queue (id,study_id,node_id,state,attempts,last_error,queued_date) "
                                      "values ('Q1',?,?,'sent',1,null,'2024-12-13 09:40:00.000'),"
                                      "('Q2',?,?,'failed',1,'0001.dcm: 0xA700 (refused: out of resources)',"
                                      "'2024-12-13 10:05:00.000')"),
                       {a, node.id, b, node.id}));
        TfrmSysSetting w(*d.db.ctrl, d.sql());
        QVERIFY(openNodePage(w));
        saveShot(&w, QStringLiteral("dicom_nodes_") + tag);
        TfrmDicomQueue q(*d.db.ctrl, *d.service);
        q.show();
        auto *grid = child<QTableWidget>(&q, "grdDicomQueue");
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(0, 2)->text(), d.lang().Lbl_dicomfailed);
        QVERIFY(grid->item(0, 5)->text().contains(QStringLiteral("0xA700")));
        saveShot(&q, QStringLiteral("dicom_queue_") + tag);
        // Cancel on the failed row, then Retry: the row is queued again.
        grid->selectRow(0);
        click(&q, "btnQueueCancel");
        QCOMPARE(d.scalar(QStringLiteral("select state from dicom_queue where id='Q2'")).toString(), QStringLiteral("cancelled"));
        QCOMPARE(grid->item(0, 2)->text(), d.lang().Lbl_dicomcancelled);
        d.service->SetRetryBase(3600000);
        click(&q, "btnQueueRetry");
        QVERIFY(QStringList({QStringLiteral("queued"), QStringLiteral("sending"), QStringLiteral("failed")})
                    .contains(d.scalar(QStringLiteral("select state from dicom_queue where id='Q2'")).toString()));
    }
};

QTEST_MAIN(TestDicomWindows)
#include "tst_dicomwindows.moc"
