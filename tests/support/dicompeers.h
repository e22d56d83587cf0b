#pragma once
// Real DICOM peers for tests, on the loopback address with free ports, each in a folder of its
// own and stopped with the test: DCMTK's storescp (writing what it receives into a folder) and
// Orthanc (checked through its REST interface).

#include <QByteArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A TCP port on 127.0.0.1 that nothing listens on now.
quint16 FreeLoopbackPort();
// Waits until something accepts connections on the port (or the process ended); false if not.
bool WaitForPort(quint16 port, const QProcess &process);
// Something accepts connections on the port now.
bool PortListening(quint16 port);

class StoreScp
{
public:
    // aeTitle: the title it answers to; extra: more storescp options.
    explicit StoreScp(const QString &aeTitle = QStringLiteral("STORESCP"), const QStringList &extra = {});
    ~StoreScp();
    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QString aeTitle() const { return m_ae; }
    QString folder() const { return m_dir.path() + QStringLiteral("/in"); }
    // The files received so far, by name.
    QStringList received() const;

private:
    QString m_ae;
    QStringList m_extra;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// One scheduled procedure step of a worklist file, as the hospital's system would write it. Texts
// are given as bytes in the entry's character set.
struct WorklistFileEntry {
    QByteArray characterSet = "ISO_IR 192";
    QByteArray patientName, patientId, birthDate, sex, accessionNumber, referringPhysician, requestingService;
    QByteArray requestedProcedureId, requestedProcedureDescription, studyInstanceUid;
    QByteArray stationAeTitle, modality, date, time, spsId, spsDescription;
};
// Writes the entry as a worklist file (through DCMTK's dump2dcm); false with *error.
bool WriteWorklistFile(const QString &path, const WorklistFileEntry &entry, QString *error = nullptr);

// DCMTK's wlmscpfs answering from a folder of worklist files.
class WorklistScp
{
public:
    explicit WorklistScp(const QString &aeTitle = QStringLiteral("WLSCP"));
    ~WorklistScp();
    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QString aeTitle() const { return m_ae; }
    // Where its .wl files go.
    QString folder() const;

private:
    QString m_ae;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

class OrthancPeer
{
public:
    OrthancPeer() = default;
    ~OrthancPeer();
    // Before start: Orthanc also answers worklist queries from the .wl files in folder.
    void setWorklistFolder(const QString &folder) { m_worklists = folder; }
    bool start();
    void stop();
    quint16 dicomPort() const { return m_dicomPort; }
    QString aeTitle() const { return QStringLiteral("ORTHANC"); }
    // GET on the REST interface; null document when it failed.
    QJsonDocument get(const QString &path) const;
    QByteArray getBytes(const QString &path) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_worklists;
    quint16 m_dicomPort = 0, m_httpPort = 0;
};
