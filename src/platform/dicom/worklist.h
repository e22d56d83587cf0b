#pragma once
// Asking a Modality Worklist provider for scheduled procedure steps (C-FIND) and reporting a
// performed procedure step (N-CREATE, N-SET). Blocking, as the rest of this module: call from a
// worker thread.

#include "platform/dicom/dicomnet.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QList>
#include <QString>
#include <QTime>

#include <atomic>

namespace platform::dicom {

// What to ask for; an empty or invalid field matches anything.
struct WorklistQuery {
    QString stationAeTitle; // Scheduled Station AE Title
    QString modality;
    QDate from, to;         // Scheduled Procedure Step Start Date, a range when they differ
};

// One scheduled procedure step as the provider answered it; texts decoded from the answer's
// character set.
struct WorklistEntry {
    QString patientName, patientId, sex; // sex as coded (M, F, O)
    QDate birthDate;
    QString accessionNumber, requestedProcedureId, requestedProcedureDescription;
    QString studyInstanceUid, referringPhysician, requestingService;
    QString spsId, spsDescription, stationAeTitle, modality;
    QDate scheduledDate;
    QTime scheduledTime;
};

struct WorklistResult {
    bool connected = false; // an association was established
    bool complete = false;  // the provider said it had answered everything
    QString error;
    QList<WorklistEntry> entries;
};

WorklistResult findWorklist(const Node &node, const WorklistQuery &query);

// A person's name as DICOM writes it ("Family^Given") shown as the program shows names: the
// components of the first group that is not empty (ideographic for a Chinese name written both
// ways when there is no alphabetic one), joined without the carets.
QString personName(const QString &dicomName);

// Decodes a value's bytes as the Specific Character Set names them (ISO_IR 192, GB18030, GBK,
// ISO_IR 100 ...); plain ASCII when it names none.
QString decodeText(const QByteArray &bytes, const QString &characterSet);

// ---- Modality Performed Procedure Step

struct PerformedSeries {
    QString seriesInstanceUid, description;
    QStringList sopClassUids, sopInstanceUids; // one per object
};

struct PerformedStep {
    QString sopInstanceUid; // of the step; made once and kept by the caller
    QString status;         // "IN PROGRESS", "COMPLETED" or "DISCONTINUED"
    QString patientName, patientId, sex;
    QDate birthDate;
    QString accessionNumber, requestedProcedureId, requestedProcedureDescription, spsId, spsDescription;
    QString studyInstanceUid, stationAeTitle, modality, performedStepId, description;
    QDateTime started, ended;
    QList<PerformedSeries> series;
};

struct MppsResult {
    bool connected = false;
    bool ok = false;
    quint16 status = 0;
    QString error;
};

// N-CREATE of the step "IN PROGRESS" with its scheduled step's attributes.
MppsResult createPerformedStep(const Node &node, const PerformedStep &step);
// N-SET of the step's final state ("COMPLETED" or "DISCONTINUED"), its end and its series.
MppsResult setPerformedStep(const Node &node, const PerformedStep &step);

} // namespace platform::dicom
