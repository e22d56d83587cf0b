/*
 * Queries a modality worklist with C-FIND and reports modality performed procedure steps with
 * N-CREATE and N-SET, each call over an association of its own opened through
 * detail::openAssociation. findWorklist builds a key dataset of empty return keys plus station,
 * modality and date matching in the scheduled step item. It then turns each pending response into
 * a WorklistEntry, decoding text in that response's own character set through decodeText and
 * personName. sendStep builds either the full creation dataset or the completion dataset, sends it
 * through Scu::request and reads the answer's status. Every path ends by releasing or aborting the
 * association, and no state outlives a call.
 */
#include "platform/dicom/worklist.h"

#include "platform/dicom/association_p.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/oflog/oflog.h>

#include <QStringDecoder>

#include <memory>
#include <mutex>

namespace platform::dicom {

namespace {

using detail::connectError;
using detail::latin1;

// The scu with the DIMSE calls the performed procedure step needs (DcmSCU has no N-CREATE or
// N-SET of its own).
class Scu : public DcmSCU
{
public:
    // The connection settings come from the node before any association is opened.
    explicit Scu(const Node &node) { detail::configure(*this, node); }

    // Sends the request and waits for its response; the response's status, or the failure.
    OFCondition request(T_ASC_PresentationContextID pc, T_DIMSE_Message &rq, DcmDataset *data, Uint16 &status)
    {
        // Status is only written for an N-CREATE or N-SET response; for any other command it is
        // left as the caller set it and DIMSE_BADCOMMANDTYPE is returned.
        OFCondition c = sendDIMSEMessage(pc, &rq, data);
        if (c.bad())
            return c;
        T_DIMSE_Message rsp;
        DcmDataset *detail = nullptr;
        T_ASC_PresentationContextID rspPc = 0;
        c = receiveDIMSECommand(&rspPc, &rsp, &detail);
        // The status detail dataset is not used, so it is deleted before the condition is checked,
        // on both paths.
        delete detail;
        if (c.bad())
            return c;
        // A response may carry the attributes back: read and drop them.
        T_DIMSE_DataSetType type = DIMSE_DATASET_NULL;
        if (rsp.CommandField == DIMSE_N_CREATE_RSP) {
            status = rsp.msg.NCreateRSP.DimseStatus;
            type = rsp.msg.NCreateRSP.DataSetType;
        } else if (rsp.CommandField == DIMSE_N_SET_RSP) {
            status = rsp.msg.NSetRSP.DimseStatus;
            type = rsp.msg.NSetRSP.DataSetType;
        } else {
            return DIMSE_BADCOMMANDTYPE;
        }
        // The condition of this read becomes the result, so a failure here is reported even though
        // status has already been filled in.
        if (type != DIMSE_DATASET_NULL) {
            DcmDataset *back = nullptr;
            c = receiveDIMSEDataset(&rspPc, &back);
            delete back;
        }
        return c;
    }
    // One request per association here; the ids only have to differ within it.
    Uint16 messageId() { return ++m_messageId; }

private:
    // Starts at zero, so the first request carries id 1.
    Uint16 m_messageId = 0;
};

// The raw bytes of a value (no conversion), empty when absent.
QByteArray raw(DcmItem *item, const DcmTagKey &key)
{
    // A null item, an absent element or one without a string value all give an empty array;
    // otherwise the value is trimmed of surrounding whitespace.
    DcmElement *e = nullptr;
    if (!item || item->findAndGetElement(key, e).bad() || !e)
        return {};
    char *s = nullptr;
    if (e->getString(s).bad() || !s)
        return {};
    return QByteArray(s, qstrlen(s)).trimmed();
}

// Decodes in the character set the response named, not a fixed one.
QString text(DcmItem *item, const DcmTagKey &key, const QString &charset)
{
    return decodeText(raw(item, key), charset);
}

// For values whose VR allows only plain characters (codes, dates, times, UIDs), where no character
// set decoding is needed.
QString ascii(DcmItem *item, const DcmTagKey &key) { return QString::fromLatin1(raw(item, key)); }

// Only the first eight characters are read, so a range value yields its start date; anything
// shorter or malformed gives an invalid QDate.
QDate date(const QString &s) { return QDate::fromString(s.left(8), QStringLiteral("yyyyMMdd")); }

// The fraction after '.' is dropped, and then six, four or two digits are accepted: "143005.123"
// gives 14:30:05, "1430" gives 14:30, and five digits give an invalid time.
QTime time(const QString &s)
{
    const QString digits = s.section(QLatin1Char('.'), 0, 0);
    for (const char *f : {"HHmmss", "HHmm", "HH"})
        if (digits.size() == int(qstrlen(f))) {
            const QTime t = QTime::fromString(digits, QLatin1String(f));
            if (t.isValid())
                return t;
        }
    return {};
}

// An invalid date gives an empty string, which as a matching key matches any date.
QString dicomDate(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(); }

// The value is written as UTF-8 and DCMTK's status is ignored; the datasets built with it name
// ISO_IR 192.
void put(DcmItem &item, const DcmTagKey &key, const QString &value)
{
    item.putAndInsertString(key, value.toUtf8().constData());
}

} // namespace

// For "ISO 2022 IR 6\ISO 2022 IR 58" the last term contains "IR 58" and a GB18030 decoder is used.
// An empty set, or a decoder Qt cannot provide, falls through to UTF-8.
QString decodeText(const QByteArray &bytes, const QString &characterSet)
{
    // The last term names the set of the extensions; a single one is the set of everything.
    const QString cs = characterSet.section(QLatin1Char('\\'), -1).trimmed().toUpper();
    if (cs == QLatin1String("ISO_IR 192"))
        return QString::fromUtf8(bytes);
    if (cs == QLatin1String("GB18030") || cs == QLatin1String("GBK") || cs.contains(QLatin1String("IR 58"))) {
        QStringDecoder decoder(cs == QLatin1String("GBK") ? "GBK" : "GB18030");
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    if (cs == QLatin1String("ISO_IR 100") || cs == QLatin1String("ISO 2022 IR 100"))
        return QString::fromLatin1(bytes);
    // ASCII; anything else that arrives is most likely UTF-8.
    return QString::fromUtf8(bytes);
}

// The first '='-separated group that has a non-empty component wins, so "^^=X^Y" gives "X Y".
// Components keep their DICOM order and are trimmed, and empty ones are dropped.
QString personName(const QString &dicomName)
{
    const QStringList groups = dicomName.split(QLatin1Char('='));
    for (const QString &group : groups) {
        QStringList parts = group.split(QLatin1Char('^'));
        for (QString &p : parts)
            p = p.trimmed();
        parts.removeAll(QString());
        if (parts.isEmpty())
            continue;
        // Ideographic names are written without spaces; alphabetic ones with.
        bool cjk = false;
        // One Han character anywhere in the group is enough to join without spaces.
        for (const QChar ch : group)
            cjk = cjk || ch.script() == QChar::Script_Han;
        return parts.join(cjk ? QString() : QStringLiteral(" "));
    }
    return {};
}

WorklistResult findWorklist(const Node &node, const WorklistQuery &query)
{
    WorklistResult r;
    Scu scu(node);
    const T_ASC_PresentationContextID pc =
        detail::openAssociation(scu, node, UID_FINDModalityWorklistInformationModel,
                                QStringLiteral("the node does not offer a modality worklist"), &r.connected, &r.error);
    // openAssociation has already filled in connected and error when it returns zero.
    if (!pc)
        return r;
    // Empty elements are return keys that the worklist fills in each answer.
    DcmDataset keys;
    for (const DcmTagKey &k : {DCM_SpecificCharacterSet, DCM_AccessionNumber, DCM_ReferringPhysicianName, DCM_PatientName,
                               DCM_PatientID, DCM_PatientBirthDate, DCM_PatientSex, DCM_StudyInstanceUID,
                               DCM_RequestedProcedureDescription, DCM_RequestedProcedureID, DCM_RequestingService})
        keys.insertEmptyElement(k);
    DcmItem *sps = nullptr;
    keys.findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, sps);
    // An empty station or modality matches any value.
    sps->putAndInsertString(DCM_ScheduledStationAETitle, latin1(query.stationAeTitle).c_str());
    sps->putAndInsertString(DCM_Modality, latin1(query.modality).c_str());
    QString dates;
    // With one end missing the other is used alone; equal ends give one date, otherwise "from-to".
    // With neither end, the key stays empty and matches every date.
    if (query.from.isValid() || query.to.isValid()) {
        const QDate from = query.from.isValid() ? query.from : query.to;
        const QDate to = query.to.isValid() ? query.to : query.from;
        dates = from == to ? dicomDate(from) : dicomDate(from) + QLatin1Char('-') + dicomDate(to);
    }
    sps->putAndInsertString(DCM_ScheduledProcedureStepStartDate, latin1(dates).c_str());
    for (const DcmTagKey &k : {DCM_ScheduledProcedureStepStartTime, DCM_ScheduledProcedureStepDescription,
                               DCM_ScheduledProcedureStepID})
        sps->insertEmptyElement(k);

    OFList<QRResponse *> responses;
    OFCondition c = scu.sendFINDRequest(pc, &keys, &responses);
    // Success marks the list complete. A pending answer with data becomes an entry, and any other
    // status records an error but keeps reading. Every response is deleted after it is read.
    for (QRResponse *rsp : responses) {
        if (rsp->m_status == STATUS_Success)
            r.complete = true;
        else if (DICOM_PENDING_STATUS(rsp->m_status) && rsp->m_dataset) {
            DcmDataset *d = rsp->m_dataset;
            // Read per response, since each answer may name its own character set.
            const QString cs = ascii(d, DCM_SpecificCharacterSet);
            WorklistEntry e;
            e.patientName = personName(text(d, DCM_PatientName, cs));
            e.patientId = text(d, DCM_PatientID, cs);
            e.sex = ascii(d, DCM_PatientSex).toUpper();
            e.birthDate = date(ascii(d, DCM_PatientBirthDate));
            e.accessionNumber = text(d, DCM_AccessionNumber, cs);
            e.referringPhysician = personName(text(d, DCM_ReferringPhysicianName, cs));
            e.studyInstanceUid = ascii(d, DCM_StudyInstanceUID);
            e.requestedProcedureDescription = text(d, DCM_RequestedProcedureDescription, cs);
            e.requestedProcedureId = text(d, DCM_RequestedProcedureID, cs);
            e.requestingService = text(d, DCM_RequestingService, cs);
            DcmItem *step = nullptr;
            // Only the first scheduled step item of each answer is read.
            if (d->findAndGetSequenceItem(DCM_ScheduledProcedureStepSequence, step, 0).good() && step) {
                e.stationAeTitle = ascii(step, DCM_ScheduledStationAETitle);
                e.modality = ascii(step, DCM_Modality);
                e.scheduledDate = date(ascii(step, DCM_ScheduledProcedureStepStartDate));
                e.scheduledTime = time(ascii(step, DCM_ScheduledProcedureStepStartTime));
                e.spsDescription = text(step, DCM_ScheduledProcedureStepDescription, cs);
                e.spsId = text(step, DCM_ScheduledProcedureStepID, cs);
            }
            r.entries << e;
        } else if (!DICOM_PENDING_STATUS(rsp->m_status)) {
            r.error = QStringLiteral("the worklist answered 0x%1").arg(rsp->m_status, 4, 16, QLatin1Char('0'));
        }
        delete rsp;
    }
    // A lost association overrides any earlier error and marks the list incomplete. The entries
    // gathered so far stay in the result.
    if (c.bad()) {
        r.error = QStringLiteral("association lost: ") + QString::fromLocal8Bit(c.text());
        r.complete = false;
        scu.abortAssociation();
        return r;
    }
    // Without a success answer the list is treated as cut short, even when no failure status
    // arrived.
    if (!r.complete && r.error.isEmpty())
        r.error = QStringLiteral("the worklist gave no final answer");
    scu.releaseAssociation();
    return r;
}

// ---- Modality Performed Procedure Step

namespace {

// With create, sends an N-CREATE carrying the patient, scheduled step and start attributes.
// Otherwise it sends an N-SET with the end time and the performed series, both addressed by
// step.sopInstanceUid.
MppsResult sendStep(const Node &node, const PerformedStep &step, bool create)
{
    MppsResult r;
    Scu scu(node);
    const T_ASC_PresentationContextID pc =
        detail::openAssociation(scu, node, UID_ModalityPerformedProcedureStepSOPClass,
                                QStringLiteral("the node does not accept performed procedure steps"), &r.connected, &r.error);
    if (!pc)
        return r;
    DcmDataset d;
    // Named because put writes every value as UTF-8.
    put(d, DCM_SpecificCharacterSet, QStringLiteral("ISO_IR 192"));
    put(d, DCM_PerformedProcedureStepStatus, step.status);
    if (create) {
        DcmItem *ssa = nullptr;
        d.findOrCreateSequenceItem(DCM_ScheduledStepAttributesSequence, ssa);
        put(*ssa, DCM_StudyInstanceUID, step.studyInstanceUid);
        put(*ssa, DCM_AccessionNumber, step.accessionNumber);
        put(*ssa, DCM_RequestedProcedureID, step.requestedProcedureId);
        put(*ssa, DCM_RequestedProcedureDescription, step.requestedProcedureDescription);
        put(*ssa, DCM_ScheduledProcedureStepID, step.spsId);
        put(*ssa, DCM_ScheduledProcedureStepDescription, step.spsDescription);
        ssa->insertEmptyElement(DCM_ReferencedStudySequence);
        ssa->insertEmptyElement(DCM_ScheduledProtocolCodeSequence);
        put(d, DCM_PatientName, step.patientName);
        put(d, DCM_PatientID, step.patientId);
        put(d, DCM_PatientBirthDate, dicomDate(step.birthDate));
        put(d, DCM_PatientSex, step.sex);
        d.insertEmptyElement(DCM_ReferencedPatientSequence);
        put(d, DCM_PerformedProcedureStepID, step.performedStepId);
        put(d, DCM_PerformedStationAETitle, step.stationAeTitle);
        // Empty values keep these attributes present but empty (type 2).
        put(d, DCM_PerformedStationName, QString());
        put(d, DCM_PerformedLocation, QString());
        // An invalid start gives empty strings here.
        put(d, DCM_PerformedProcedureStepStartDate, step.started.toString(QStringLiteral("yyyyMMdd")));
        put(d, DCM_PerformedProcedureStepStartTime, step.started.toString(QStringLiteral("HHmmss")));
        put(d, DCM_PerformedProcedureStepEndDate, QString());
        put(d, DCM_PerformedProcedureStepEndTime, QString());
        put(d, DCM_PerformedProcedureStepDescription, step.description);
        put(d, DCM_PerformedProcedureTypeDescription, QString());
        d.insertEmptyElement(DCM_ProcedureCodeSequence);
        put(d, DCM_Modality, step.modality);
        put(d, DCM_StudyID, QString());
        d.insertEmptyElement(DCM_PerformedProtocolCodeSequence);
        d.insertEmptyElement(DCM_PerformedSeriesSequence);
    } else {
        put(d, DCM_PerformedProcedureStepEndDate, step.ended.toString(QStringLiteral("yyyyMMdd")));
        put(d, DCM_PerformedProcedureStepEndTime, step.ended.toString(QStringLiteral("HHmmss")));
        // Inserted first so the sequence exists, empty, when no series was performed.
        d.insertEmptyElement(DCM_PerformedSeriesSequence);
        long i = 0;
        for (const PerformedSeries &s : step.series) {
            DcmItem *item = nullptr;
            // Each series is created as the next item of the sequence, counting from zero.
            if (d.findOrCreateSequenceItem(DCM_PerformedSeriesSequence, item, i++).bad() || !item)
                continue;
            put(*item, DCM_PerformingPhysicianName, QString());
            // Falls back to "-" so the protocol name is never empty.
            put(*item, DCM_ProtocolName, s.description.isEmpty() ? QStringLiteral("-") : s.description);
            put(*item, DCM_OperatorsName, QString());
            put(*item, DCM_SeriesInstanceUID, s.seriesInstanceUid);
            put(*item, DCM_SeriesDescription, s.description);
            put(*item, DCM_RetrieveAETitle, QString());
            item->insertEmptyElement(DCM_ReferencedNonImageCompositeSOPInstanceSequence);
            item->insertEmptyElement(DCM_ReferencedImageSequence);
            for (int k = 0; k < s.sopInstanceUids.size(); ++k) {
                DcmItem *ref = nullptr;
                if (item->findOrCreateSequenceItem(DCM_ReferencedImageSequence, ref, k).good() && ref) {
                    // value(k) gives an empty class UID when sopClassUids is shorter than
                    // sopInstanceUids.
                    put(*ref, DCM_ReferencedSOPClassUID, s.sopClassUids.value(k));
                    put(*ref, DCM_ReferencedSOPInstanceUID, s.sopInstanceUids[k]);
                }
            }
        }
    }
    T_DIMSE_Message rq;
    // Zeroing clears every field and option flag, so only what is set below is sent.
    memset(&rq, 0, sizeof rq);
    // Copied with strlcpy, which cuts a longer UID to the field's size.
    const QByteArray uid = step.sopInstanceUid.toLatin1();
    if (create) {
        rq.CommandField = DIMSE_N_CREATE_RQ;
        T_DIMSE_N_CreateRQ &m = rq.msg.NCreateRQ;
        m.MessageID = scu.messageId();
        OFStandard::strlcpy(m.AffectedSOPClassUID, UID_ModalityPerformedProcedureStepSOPClass, sizeof m.AffectedSOPClassUID);
        OFStandard::strlcpy(m.AffectedSOPInstanceUID, uid.constData(), sizeof m.AffectedSOPInstanceUID);
        m.DataSetType = DIMSE_DATASET_PRESENT;
        // Flags that the instance UID chosen by the caller is included in the request.
        m.opts = O_NCREATE_AFFECTEDSOPINSTANCEUID;
    } else {
        rq.CommandField = DIMSE_N_SET_RQ;
        T_DIMSE_N_SetRQ &m = rq.msg.NSetRQ;
        m.MessageID = scu.messageId();
        OFStandard::strlcpy(m.RequestedSOPClassUID, UID_ModalityPerformedProcedureStepSOPClass, sizeof m.RequestedSOPClassUID);
        OFStandard::strlcpy(m.RequestedSOPInstanceUID, uid.constData(), sizeof m.RequestedSOPInstanceUID);
        m.DataSetType = DIMSE_DATASET_PRESENT;
    }
    Uint16 status = 0;
    const OFCondition c = scu.request(pc, rq, &d, status);
    if (c.bad()) {
        r.error = QStringLiteral("association lost: ") + QString::fromLocal8Bit(c.text());
        scu.abortAssociation();
        return r;
    }
    r.status = status;
    // Success (0x0000) or any warning (0xBxxx) counts as accepted; 0x0110, for one, yields "the
    // node answered 0x0110".
    r.ok = status == STATUS_Success || (status & 0xF000) == 0xB000;
    if (!r.ok)
        r.error = QStringLiteral("the node answered 0x%1").arg(status, 4, 16, QLatin1Char('0'));
    scu.releaseAssociation();
    return r;
}

} // namespace

// Starts a performed step on the node under step.sopInstanceUid.
MppsResult createPerformedStep(const Node &node, const PerformedStep &step) { return sendStep(node, step, true); }

// Updates the step created earlier under the same step.sopInstanceUid.
MppsResult setPerformedStep(const Node &node, const PerformedStep &step) { return sendStep(node, step, false); }

} // namespace platform::dicom
