// Worklist queries and performed procedure steps against real peers on the loopback address:
// DCMTK's wlmscpfs and Orthanc's worklist plugin answering from the same worklist files, and a
// small performed-step receiver written on DCMTK's network classes (tests/support/mppspeer).

#include "platform/dicom/dicomobject.h"
#include "platform/dicom/worklist.h"
#include "support/dicompeers.h"
#include "support/mppspeer.h"

#include <QStringEncoder>
#include <QtTest>

using namespace platform::dicom;

namespace {

// Used as the calling AE title of every association and as the station of the entries that should
// match.
const QString kStation = QStringLiteral("LUMORA_ES1");

// Qt's GB18030 encoder produces the bytes for entry b, whose file declares that character set.
QByteArray gb18030(const QString &s) { return QStringEncoder("GB18030").encode(s); }

// Today's two entries for this station (one in UTF-8, one in GB18030), one of today for another
// station, one of tomorrow for this station and one of today for another modality.
QList<WorklistFileEntry> fixtureEntries()
{
    // Dates are written as yyyyMMdd and computed at run time, so "today" in the files matches the
    // date in the queries.
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray station = kStation.toLatin1();
    // Entry a is the base. Every other entry copies it and changes only what sets it apart.
    WorklistFileEntry a;
    a.patientName = QStringLiteral("欧阳^东方").toUtf8();
    a.patientId = "RIS-1001";
    a.birthDate = "19800115";
    a.sex = "M";
    a.accessionNumber = "ACC1001";
    a.referringPhysician = QStringLiteral("李^明").toUtf8();
    a.requestingService = QStringLiteral("消化内科").toUtf8();
    a.requestedProcedureId = "RP1001";
    a.requestedProcedureDescription = QStringLiteral("胃镜检查").toUtf8();
    a.studyInstanceUid = "1.2.826.0.1.3680043.8.498.1001";
    a.stationAeTitle = station;
    a.modality = "ES";
    a.date = today;
    a.time = "093000";
    a.spsId = "SPS1001";
    a.spsDescription = "Gastroscopy";
    // Entry b declares GB18030 and carries its names and descriptions as GB18030 bytes. The
    // patient, accession, study, step ids and time also differ from a.
    WorklistFileEntry b = a;
    b.characterSet = "GB18030";
    b.patientName = gb18030(QStringLiteral("王^小明"));
    b.requestingService = gb18030(QStringLiteral("体检中心"));
    b.requestedProcedureDescription = gb18030(QStringLiteral("肠镜检查"));
    b.referringPhysician = gb18030(QStringLiteral("张^三"));
    b.patientId = "RIS-1002";
    b.accessionNumber = "ACC1002";
    b.sex = "F";
    b.studyInstanceUid = "1.2.826.0.1.3680043.8.498.1002";
    b.spsId = "SPS1002";
    b.time = "101500";
    // Entries other, later and ct each differ from a in one matching key (the station, the date,
    // or the station with the modality). Each also has its own patient and accession ids, so the
    // returned ids show which filter let an entry through.
    WorklistFileEntry other = a;
    other.stationAeTitle = "OTHER_ES";
    other.patientId = "RIS-2001";
    other.accessionNumber = "ACC2001";
    WorklistFileEntry later = a;
    later.date = tomorrow;
    later.patientId = "RIS-3001";
    later.accessionNumber = "ACC3001";
    WorklistFileEntry ct = a;
    ct.stationAeTitle = "CT_ROOM";
    ct.modality = "CT";
    ct.patientId = "RIS-4001";
    ct.accessionNumber = "ACC4001";
    // The list order decides the file names: a is entry1.wl through ct as entry5.wl.
    return {a, b, other, later, ct};
}

} // namespace

class TestWorklist : public QObject
{
    Q_OBJECT
    QTemporaryDir m_files;
    // Started in initTestCase, and its folder() receives the fixture files it answers from.
    WorklistScp m_wlm;

    // Writes the entries as entry1.wl, entry2.wl and so on. It stops at the first write that fails
    // and logs that write's error text.
    bool writeFixture(const QString &folder)
    {
        int i = 0;
        for (const WorklistFileEntry &e : fixtureEntries()) {
            QString error;
            if (!WriteWorklistFile(QStringLiteral("%1/entry%2.wl").arg(folder).arg(++i), e, &error)) {
                qWarning() << error;
                return false;
            }
        }
        return true;
    }

    static Node node(const QString &ae, quint16 port)
    {
        Node n;
        n.callingAeTitle = kStation;
        n.calledAeTitle = ae;
        n.host = QStringLiteral("127.0.0.1");
        n.port = port;
        n.timeoutSeconds = 10;
        return n;
    }

    // Exactly the two entries of today for this station, every field read, both character sets.
    static void checkTodaysEntries(const WorklistResult &r)
    {
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QVERIFY(r.connected && r.complete);
        QStringList ids;
        for (const WorklistEntry &e : r.entries)
            ids << e.patientId;
        // The ids are sorted so the comparison does not depend on the order in which the answers
        // arrived.
        ids.sort();
        QCOMPARE(ids, (QStringList{QStringLiteral("RIS-1001"), QStringLiteral("RIS-1002")}));
        for (const WorklistEntry &e : r.entries) {
            const bool first = e.patientId == QLatin1String("RIS-1001");
            // Names are compared as personName renders them, with the carets gone: 欧阳^东方 becomes
            // 欧阳东方. Entry b's GB18030 bytes must decode to the same text as a's UTF-8.
            QCOMPARE(e.patientName, first ? QStringLiteral("欧阳东方") : QStringLiteral("王小明"));
            QCOMPARE(e.requestedProcedureDescription, first ? QStringLiteral("胃镜检查") : QStringLiteral("肠镜检查"));
            QCOMPARE(e.requestingService, first ? QStringLiteral("消化内科") : QStringLiteral("体检中心"));
            QCOMPARE(e.referringPhysician, first ? QStringLiteral("李明") : QStringLiteral("张三"));
            QCOMPARE(e.sex, first ? QStringLiteral("M") : QStringLiteral("F"));
            QCOMPARE(e.accessionNumber, first ? QStringLiteral("ACC1001") : QStringLiteral("ACC1002"));
            QCOMPARE(e.studyInstanceUid, first ? QStringLiteral("1.2.826.0.1.3680043.8.498.1001")
                                               : QStringLiteral("1.2.826.0.1.3680043.8.498.1002"));
            // Entry b copied requestedProcedureId from a, so both entries read RP1001.
            QCOMPARE(e.requestedProcedureId, QStringLiteral("RP1001"));
            QCOMPARE(e.spsId, first ? QStringLiteral("SPS1001") : QStringLiteral("SPS1002"));
            QCOMPARE(e.birthDate, QDate(1980, 1, 15));
            QCOMPARE(e.scheduledDate, QDate::currentDate());
            // The times 093000 and 101500 in the files read as 9:30 and 10:15.
            QCOMPARE(e.scheduledTime, first ? QTime(9, 30) : QTime(10, 15));
            QCOMPARE(e.stationAeTitle, kStation);
            QCOMPARE(e.modality, QStringLiteral("ES"));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY(m_wlm.start());
        // The same fixture goes into the worklist peer's folder and into m_files, which Orthanc
        // reads later.
        QVERIFY(writeFixture(m_wlm.folder()));
        QVERIFY(writeFixture(m_files.path()));
    }

    void personNames_data()
    {
        QTest::addColumn<QString>("dicom");
        QTest::addColumn<QString>("shown");
        // The rows fix personName's rendering. Components are joined with spaces and empty
        // components are dropped, so "Smith^John^^Dr" gives "Smith John Dr". When both groups are
        // present, the alphabetic group is shown. When only the ideographic group is present, that
        // group is shown. An empty name stays empty.
        QTest::newRow("ideographic") << QStringLiteral("王^小明") << QStringLiteral("王小明");
        QTest::newRow("alphabetic") << QStringLiteral("Smith^John^^Dr") << QStringLiteral("Smith John Dr");
        QTest::newRow("both groups") << QStringLiteral("Wang^Xiaoming=王^小明") << QStringLiteral("Wang Xiaoming");
        QTest::newRow("ideographic only") << QStringLiteral("=王^小明") << QStringLiteral("王小明");
        QTest::newRow("empty") << QString() << QString();
    }
    void personNames()
    {
        QFETCH(QString, dicom);
        QFETCH(QString, shown);
        QCOMPARE(personName(dicom), shown);
    }

    void decodesCharacterSets()
    {
        const QString name = QStringLiteral("欧阳东方");
        // The character-set value chooses the decoding. Under ISO_IR 100 the byte 0xfc becomes ü,
        // and with no character set, plain ASCII passes through as it is.
        QCOMPARE(decodeText(name.toUtf8(), QStringLiteral("ISO_IR 192")), name);
        QCOMPARE(decodeText(gb18030(name), QStringLiteral("GB18030")), name);
        QCOMPARE(decodeText(QByteArray("M\xfcller"), QStringLiteral("ISO_IR 100")), QStringLiteral("Müller"));
        QCOMPARE(decodeText(QByteArray("Plain"), QString()), QStringLiteral("Plain"));
    }

    void findsThisStationsEntriesForToday()
    {
        WorklistQuery q;
        q.stationAeTitle = kStation;
        q.modality = QStringLiteral("ES");
        q.from = q.to = QDate::currentDate();
        // Station ES1, modality ES and a single day, so only entries a and b match.
        checkTodaysEntries(findWorklist(node(m_wlm.aeTitle(), m_wlm.port()), q));
    }

    void anyStationAndADateRange()
    {
        // Any station of the modality over two days: every ES entry.
        WorklistQuery q;
        // With no station filter, other (another station) and later (tomorrow) also match. Entry
        // ct is still excluded because its modality is CT.
        q.modality = QStringLiteral("ES");
        q.from = QDate::currentDate();
        q.to = QDate::currentDate().addDays(1);
        const WorklistResult r = findWorklist(node(m_wlm.aeTitle(), m_wlm.port()), q);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QStringList ids;
        for (const WorklistEntry &e : r.entries)
            ids << e.patientId;
        ids.sort();
        QCOMPARE(ids, (QStringList{QStringLiteral("RIS-1001"), QStringLiteral("RIS-1002"), QStringLiteral("RIS-2001"),
                                   QStringLiteral("RIS-3001")}));
    }

    void orthancAnswersTheSame()
    {
        OrthancPeer orthanc;
        // Orthanc reads the copy in m_files and is held to exactly the same entries and decoded
        // fields as the worklist peer.
        orthanc.setWorklistFolder(m_files.path());
        QVERIFY(orthanc.start());
        WorklistQuery q;
        q.stationAeTitle = kStation;
        q.modality = QStringLiteral("ES");
        q.from = q.to = QDate::currentDate();
        checkTodaysEntries(findWorklist(node(orthanc.aeTitle(), orthanc.dicomPort()), q));
    }

    void nodeDown()
    {
        // The port comes from FreeLoopbackPort. The 3-second timeout keeps the failed connection
        // short, and the error must name the called AE and the host as AE@host.
        Node n = node(QStringLiteral("NOBODY"), FreeLoopbackPort());
        n.timeoutSeconds = 3;
        // An empty query is enough, because the failure comes from connecting, not from matching.
        const WorklistResult r = findWorklist(n, {});
        QVERIFY(!r.connected);
        QVERIFY(!r.complete);
        QVERIFY(r.entries.isEmpty());
        QVERIFY(r.error.contains(QStringLiteral("NOBODY@127.0.0.1")));
    }

    void performedStepInProgressThenCompleted()
    {
        MppsPeer peer;
        QVERIFY(peer.start());
        const Node n = node(peer.aeTitle(), peer.port());
        PerformedStep step;
        // This one UID identifies the step in both the create and the later set. The peer sees it
        // in both messages.
        step.sopInstanceUid = newUid(QStringLiteral("2.25"));
        step.status = QStringLiteral("IN PROGRESS");
        step.patientName = QStringLiteral("欧阳^东方");
        step.patientId = QStringLiteral("RIS-1001");
        step.accessionNumber = QStringLiteral("ACC1001");
        step.studyInstanceUid = QStringLiteral("1.2.826.0.1.3680043.8.498.1001");
        step.spsId = QStringLiteral("SPS1001");
        step.modality = QStringLiteral("ES");
        step.stationAeTitle = kStation;
        step.performedStepId = QStringLiteral("PPS1");
        step.started = QDateTime::currentDateTime();
        // The step is first created with status IN PROGRESS. The set below then sends COMPLETED,
        // the end time and the series for that same step.
        MppsResult r = createPerformedStep(n, step);
        QVERIFY2(r.ok, qPrintable(r.error));
        step.status = QStringLiteral("COMPLETED");
        step.ended = QDateTime::currentDateTime();
        PerformedSeries s;
        s.seriesInstanceUid = newUid(QStringLiteral("2.25"));
        s.description = QStringLiteral("胃");
        // Adds three objects to one series. The peer reports 1 series and 3 objects from the set
        // message.
        for (int i = 0; i < 3; ++i) {
            s.sopClassUids << QStringLiteral("1.2.840.10008.5.1.4.1.1.77.1.1");
            s.sopInstanceUids << newUid(QStringLiteral("2.25"));
        }
        step.series << s;
        r = setPerformedStep(n, step);
        QVERIFY2(r.ok, qPrintable(r.error));
        // waitFor(2) returns once two messages have arrived. The create is expected first and the
        // set second.
        QVERIFY(peer.waitFor(2));
        const QList<MppsMessage> got = peer.received();
        QVERIFY(got[0].create && !got[1].create);
        QCOMPARE(got[0].status, QStringLiteral("IN PROGRESS"));
        QCOMPARE(got[0].accessionNumber, QStringLiteral("ACC1001"));
        QCOMPARE(got[0].studyInstanceUid, step.studyInstanceUid);
        QCOMPARE(got[0].patientId, QStringLiteral("RIS-1001"));
        QCOMPARE(got[0].callingAeTitle, kStation);
        QCOMPARE(got[1].status, QStringLiteral("COMPLETED"));
        QCOMPARE(got[1].sopInstanceUid, step.sopInstanceUid);
        QCOMPARE(got[0].sopInstanceUid, step.sopInstanceUid);
        QCOMPARE(got[1].series, 1);
        QCOMPARE(got[1].objects, 3);
    }
};

// Runs without a GUI application, because these tests use only the network and files.
QTEST_GUILESS_MAIN(TestWorklist)
#include "tst_worklist.moc"
