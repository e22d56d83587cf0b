#pragma once
// Talking to a DICOM node as a service user: verification (C-ECHO) and storage (C-STORE) of
// Part-10 files over one association. Blocking: call from a worker thread, never from the
// interface thread. Every function is safe to call from any thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace platform::dicom {

struct Node {
    QString callingAeTitle; // ours
    QString calledAeTitle;  // the peer's
    QString host;
    quint16 port = 104;
    int timeoutSeconds = 15; // connecting, association and each answer
};

// The outcome of one association-level step: empty error when it worked.
struct EchoResult {
    bool ok = false;
    QString error;
};
EchoResult echo(const Node &node);

// What the node answered for one file.
struct StoreOutcome {
    QString file;
    QString sopInstanceUid;
    bool stored = false;     // success or a warning status
    quint16 status = 0;      // the peer's status; 0 when no answer came
    bool answered = false;   // a C-STORE response arrived
    QString error;           // why it was not stored: the peer's status or the local reason
};

struct StoreResult {
    bool connected = false;  // an association was established
    QString error;           // why nothing (more) could be sent: no connection, association lost
    QList<StoreOutcome> objects; // one per file given, in order
    bool allStored() const;
};

// Sends the files over one association; each object's answer is checked. cancel (may be null)
// stops before the next object; the objects not tried keep stored = false.
StoreResult store(const Node &node, const QStringList &files, const std::atomic_bool *cancel = nullptr);

// The peer's status as text, e.g. "0xA700 (refused: out of resources)".
QString statusText(quint16 status);

} // namespace platform::dicom
