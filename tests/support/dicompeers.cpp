/*
 * Starts real DICOM tools as child processes on loopback ports and waits until they accept
 * connections. Each peer picks a free port, launches its program from a temporary directory it
 * owns, and start succeeds only once WaitForPort sees that port answer. stop, also run by the
 * destructor, asks the process to end and kills it after a grace period. Worklist files are
 * written as a text dump and converted by dump2dcm, and Orthanc is read back through HTTP GETs on
 * its REST port.
 */
#include "support/dicompeers.h"

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

quint16 FreeLoopbackPort()
{
    // Binding to port 0 lets the system choose an unused port; the listener closes on return, so
    // only the number is handed on, and 0 means listening failed.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool WaitForPort(quint16 port, const QProcess &process)
{
    // Readiness, not speed: a peer gets up to a minute on a loaded machine.
    for (int i = 0; i < 600; ++i) {
        // A peer that has already exited will never listen, so the loop gives up at once instead
        // of running out its 600 tries.
        if (process.state() == QProcess::NotRunning)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100)) {
            socket.disconnectFromHost();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

bool PortListening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(100))
        return false;
    socket.disconnectFromHost();
    return true;
}

bool WriteWorklistFile(const QString &path, const WorklistFileEntry &e, QString *error)
{
    // Builds one line in the text form dump2dcm reads: tag, value representation and the value in
    // brackets, e.g. (0010,0020) LO [123].
    const auto line = [](const char *tag, const char *vr, const QByteArray &value) {
        return QByteArray(tag) + ' ' + vr + " [" + value + "]\n";
    };
    // The scheduled step attributes sit inside a sequence of one item holding six elements, closed
    // by the item and sequence delimiters.
    QByteArray dump = line("(0008,0005)", "CS", e.characterSet) + line("(0008,0050)", "SH", e.accessionNumber) +
                      line("(0008,0090)", "PN", e.referringPhysician) + line("(0010,0010)", "PN", e.patientName) +
                      line("(0010,0020)", "LO", e.patientId) + line("(0010,0030)", "DA", e.birthDate) +
                      line("(0010,0040)", "CS", e.sex) + line("(0020,000d)", "UI", e.studyInstanceUid) +
                      line("(0032,1033)", "LO", e.requestingService) +
                      line("(0032,1060)", "LO", e.requestedProcedureDescription) +
                      line("(0040,1001)", "SH", e.requestedProcedureId) +
                      "(0040,0100) SQ (Sequence with explicit length #=1)\n"
                      "(fffe,e000) na (Item with explicit length #=6)\n" +
                      line("(0008,0060)", "CS", e.modality) + line("(0040,0001)", "AE", e.stationAeTitle) +
                      line("(0040,0002)", "DA", e.date) + line("(0040,0003)", "TM", e.time) +
                      line("(0040,0007)", "LO", e.spsDescription) + line("(0040,0009)", "SH", e.spsId) +
                      "(fffe,e00d) na (ItemDelimitationItem)\n(fffe,e0dd) na (SequenceDelimitationItem)\n";
    QFile f(path + QStringLiteral(".dump"));
    if (!f.open(QIODevice::WriteOnly) || f.write(dump) != dump.size()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("dump2dcm"), {QStringLiteral("-q"), f.fileName(), path});
    // dump2dcm gets a minute; a timeout or a non-zero exit counts as failure, and its merged
    // output becomes the error text.
    const bool ok = p.waitForFinished(60000) && p.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(p.readAll());
    f.remove();
    return ok;
}

WorklistScp::WorklistScp(const QString &aeTitle) : m_ae(aeTitle) {}

WorklistScp::~WorklistScp() { stop(); }

QString WorklistScp::folder() const { return m_dir.path() + QLatin1Char('/') + m_ae; }

bool WorklistScp::start()
{
    // wlmscpfs serves each AE title from a subfolder of the directory it is given and expects a
    // lockfile in that subfolder, so both are made before the server starts.
    QDir().mkpath(folder());
    QFile lock(folder() + QStringLiteral("/lockfile"));
    if (!lock.open(QIODevice::WriteOnly))
        return false;
    lock.close();
    m_port = FreeLoopbackPort();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("wlmscpfs"),
                    {QStringLiteral("-dfp"), m_dir.path(), QStringLiteral("-dfr"), QStringLiteral("-csk"), QString::number(m_port)});
    return m_process.waitForStarted() && WaitForPort(m_port, m_process);
}

void WorklistScp::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate asks the process to end; after ten seconds kill ends it, and the last wait uses
    // Qt's default timeout.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

StoreScp::StoreScp(const QString &aeTitle, const QStringList &extra) : m_ae(aeTitle), m_extra(extra) {}

StoreScp::~StoreScp() { stop(); }

bool StoreScp::start()
{
    QDir().mkpath(folder());
    m_port = FreeLoopbackPort();
    // +xa accepts all supported transfer syntaxes and -od puts received files into folder; the
    // extra options go before the port, which stays the last argument.
    QStringList args{QStringLiteral("-aet"), m_ae, QStringLiteral("+xa"), QStringLiteral("-od"), folder()};
    args << m_extra << QString::number(m_port);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("storescp"), args);
    return m_process.waitForStarted() && WaitForPort(m_port, m_process);
}

void StoreScp::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QStringList StoreScp::received() const
{
    QStringList out;
    // The folder is read again on every call and names are sorted, so the order is alphabetic, not
    // the order of arrival.
    for (const QString &name : QDir(folder()).entryList(QDir::Files, QDir::Name))
        out << QDir(folder()).filePath(name);
    return out;
}

OrthancPeer::~OrthancPeer() { stop(); }

bool OrthancPeer::start()
{
    m_dicomPort = FreeLoopbackPort();
    m_httpPort = FreeLoopbackPort();
    // Each probe releases its listener, so the second can return the same number as the first;
    // drawing again keeps the DICOM and HTTP ports apart.
    while (m_httpPort == m_dicomPort)
        m_httpPort = FreeLoopbackPort();
    const QString root = m_dir.path();
    // Orthanc reads all its settings from this JSON file: storage and index stay in the temporary
    // directory, there is no remote access and no authentication, the called AE title is checked,
    // and the worklist plugin is loaded only when a worklist folder was set.
    QJsonObject config{
        {QStringLiteral("Name"), QStringLiteral("test archive")},
        {QStringLiteral("StorageDirectory"), root + QStringLiteral("/storage")},
        {QStringLiteral("IndexDirectory"), root + QStringLiteral("/index")},
        {QStringLiteral("DicomAet"), aeTitle()},
        {QStringLiteral("DicomPort"), int(m_dicomPort)},
        {QStringLiteral("HttpPort"), int(m_httpPort)},
        {QStringLiteral("RemoteAccessAllowed"), false},
        {QStringLiteral("AuthenticationEnabled"), false},
        {QStringLiteral("DicomCheckCalledAet"), true},
        {QStringLiteral("Plugins"), m_worklists.isEmpty() ? QJsonArray()
                                                           : QJsonArray{QStringLiteral(
                                                                 "/usr/share/orthanc/plugins/libModalityWorklists.so")}},
        {QStringLiteral("Worklists"), QJsonObject{{QStringLiteral("Enable"), !m_worklists.isEmpty()},
                                                  {QStringLiteral("Database"), m_worklists}}},
        {QStringLiteral("DicomAlwaysAllowFind"), true},
        {QStringLiteral("DicomAlwaysAllowFindWorklist"), true},
        {QStringLiteral("StorageCompression"), false},
    };
    // Worklist answers keep the Chinese of their files.
    if (!m_worklists.isEmpty())
        config.insert(QStringLiteral("DefaultEncoding"), QStringLiteral("Utf8"));
    const QString path = root + QStringLiteral("/orthanc.json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(config).toJson());
    f.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("Orthanc"), {path});
    // Both ports must answer: the HTTP one serves get, the DICOM one takes associations.
    return m_process.waitForStarted() && WaitForPort(m_httpPort, m_process) && WaitForPort(m_dicomPort, m_process);
}

void OrthancPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(20000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QByteArray OrthancPeer::getBytes(const QString &path) const
{
    QNetworkAccessManager manager;
    // path is appended to the host and port as given, so it should begin with a slash.
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path)));
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A local event loop blocks here until the reply finishes, while still delivering the network
    // events the reply needs.
    loop.exec();
    // Any network or HTTP error gives an empty array, which get turns into a null document.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

QJsonDocument OrthancPeer::get(const QString &path) const { return QJsonDocument::fromJson(getBytes(path)); }
