#pragma once
// A small performed-procedure-step receiver for tests, written on DCMTK's network classes (the
// DCMTK tools have none): it listens on a free loopback port in a thread of its own, answers
// N-CREATE and N-SET with success and keeps what it received.

#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <thread>

struct MppsMessage {
    bool create = false; // N-CREATE, else N-SET
    QString sopInstanceUid, status, accessionNumber, studyInstanceUid, patientId, callingAeTitle;
    int series = 0, objects = 0;
};

class MppsPeer
{
public:
    explicit MppsPeer(const QString &aeTitle = QStringLiteral("MPPSSCP"));
    ~MppsPeer();
    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QString aeTitle() const { return m_ae; }
    QList<MppsMessage> received() const;
    // Waits (processing events) until count messages arrived; false when they did not in a minute.
    bool waitFor(int count) const;

    class Scp;

private:
    void add(const MppsMessage &m);
    QString m_ae;
    quint16 m_port = 0;
    std::unique_ptr<Scp> m_scp;
    std::thread m_thread;
    mutable QMutex m_mutex;
    QList<MppsMessage> m_received;
};
