#include "support/dicompeers.h"

#include <QDir>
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
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool WaitForPort(quint16 port, const QProcess &process)
{
    // Readiness, not speed: a peer gets up to a minute on a loaded machine.
    for (int i = 0; i < 600; ++i) {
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

StoreScp::StoreScp(const QString &aeTitle, const QStringList &extra) : m_ae(aeTitle), m_extra(extra) {}

StoreScp::~StoreScp() { stop(); }

bool StoreScp::start()
{
    QDir().mkpath(folder());
    m_port = FreeLoopbackPort();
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
    for (const QString &name : QDir(folder()).entryList(QDir::Files, QDir::Name))
        out << QDir(folder()).filePath(name);
    return out;
}

OrthancPeer::~OrthancPeer() { stop(); }

bool OrthancPeer::start()
{
    m_dicomPort = FreeLoopbackPort();
    m_httpPort = FreeLoopbackPort();
    while (m_httpPort == m_dicomPort)
        m_httpPort = FreeLoopbackPort();
    const QString root = m_dir.path();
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
        {QStringLiteral("Plugins"), QJsonArray()},
        {QStringLiteral("StorageCompression"), false},
    };
    const QString path = root + QStringLiteral("/orthanc.json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(config).toJson());
    f.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("Orthanc"), {path});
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
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path)));
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

QJsonDocument OrthancPeer::get(const QString &path) const { return QJsonDocument::fromJson(getBytes(path)); }
