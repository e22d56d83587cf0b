/*
 * Runs an MPPS receiver inside the test process on DCMTK's DcmSCP. start sets up the listener and
 * runs listen on a std::thread of its own. The nested Scp decodes each N-CREATE and N-SET into an
 * MppsMessage, stores it in the peer under a mutex and answers success. Tests read the stored
 * messages from their own thread with received or waitFor. stop sets a flag that the listen loop
 * checks, then joins the thread.
 */
#include "support/mppspeer.h"
#include "support/dicompeers.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scp.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <cstring>

class MppsPeer::Scp : public DcmSCP
{
public:
    explicit Scp(MppsPeer &peer) : m_peer(peer) {}
    std::atomic_bool stopping{false};

protected:
    // DcmSCP asks these between associations and after each connection timeout; with the
    // one-second timeout set in start, the loop notices stopping within about a second.
    OFBool stopAfterConnectionTimeout() override { return stopping.load(); }
    OFBool stopAfterCurrentAssociation() override { return stopping.load(); }

    OFCondition handleIncomingCommand(T_DIMSE_Message *msg, const DcmPresentationContextInfo &info) override
    {
        // Other commands, such as C-ECHO on the verification context, are left to the base class.
        if (msg->CommandField != DIMSE_N_CREATE_RQ && msg->CommandField != DIMSE_N_SET_RQ)
            return DcmSCP::handleIncomingCommand(msg, info);
        const bool create = msg->CommandField == DIMSE_N_CREATE_RQ;
        T_ASC_PresentationContextID pc = info.presentationContextID;
        DcmDataset *data = nullptr;
        // The request's dataset follows the command and has to be read before answering.
        OFCondition c = receiveDIMSEDataset(&pc, &data);
        if (c.bad())
            return c;
        MppsMessage m;
        m.create = create;
        m.callingAeTitle = QString::fromLatin1(getPeerAETitle().c_str());
        // N-CREATE carries the new instance's UID as the affected one; N-SET names the instance it
        // changes as the requested one.
        m.sopInstanceUid = QString::fromLatin1(create ? msg->msg.NCreateRQ.AffectedSOPInstanceUID
                                                      : msg->msg.NSetRQ.RequestedSOPInstanceUID);
        OFString v;
        data->findAndGetOFString(DCM_PerformedProcedureStepStatus, v);
        m.status = QString::fromLatin1(v.c_str());
        data->findAndGetOFString(DCM_PatientID, v);
        m.patientId = QString::fromUtf8(v.c_str());
        DcmItem *ssa = nullptr;
        // Accession number and study UID are taken from the first item of the scheduled step
        // sequence only.
        if (data->findAndGetSequenceItem(DCM_ScheduledStepAttributesSequence, ssa, 0).good() && ssa) {
            ssa->findAndGetOFString(DCM_AccessionNumber, v);
            m.accessionNumber = QString::fromUtf8(v.c_str());
            ssa->findAndGetOFString(DCM_StudyInstanceUID, v);
            m.studyInstanceUid = QString::fromLatin1(v.c_str());
        }
        DcmSequenceOfItems *series = nullptr;
        if (data->findAndGetSequence(DCM_PerformedSeriesSequence, series).good() && series) {
            // series counts the performed series and objects sums their referenced images, e.g.
            // two series with 3 and 2 images give series 2 and objects 5.
            m.series = int(series->card());
            for (unsigned long i = 0; i < series->card(); ++i) {
                DcmSequenceOfItems *images = nullptr;
                if (series->getItem(i)->findAndGetSequence(DCM_ReferencedImageSequence, images).good() && images)
                    m.objects += int(images->card());
            }
        }
        delete data;
        // The message is stored before the response goes out.
        m_peer.add(m);

        T_DIMSE_Message rsp;
        // Zeroing leaves every optional field and flag off; opts then turns on just the two UIDs
        // that are filled in.
        std::memset(&rsp, 0, sizeof rsp);
        if (create) {
            rsp.CommandField = DIMSE_N_CREATE_RSP;
            T_DIMSE_N_CreateRSP &r = rsp.msg.NCreateRSP;
            r.MessageIDBeingRespondedTo = msg->msg.NCreateRQ.MessageID;
            OFStandard::strlcpy(r.AffectedSOPClassUID, msg->msg.NCreateRQ.AffectedSOPClassUID, sizeof r.AffectedSOPClassUID);
            OFStandard::strlcpy(r.AffectedSOPInstanceUID, msg->msg.NCreateRQ.AffectedSOPInstanceUID,
                                sizeof r.AffectedSOPInstanceUID);
            r.DimseStatus = STATUS_Success;
            r.DataSetType = DIMSE_DATASET_NULL;
            r.opts = O_NCREATE_AFFECTEDSOPCLASSUID | O_NCREATE_AFFECTEDSOPINSTANCEUID;
        } else {
            rsp.CommandField = DIMSE_N_SET_RSP;
            T_DIMSE_N_SetRSP &r = rsp.msg.NSetRSP;
            r.MessageIDBeingRespondedTo = msg->msg.NSetRQ.MessageID;
            OFStandard::strlcpy(r.AffectedSOPClassUID, msg->msg.NSetRQ.RequestedSOPClassUID, sizeof r.AffectedSOPClassUID);
            OFStandard::strlcpy(r.AffectedSOPInstanceUID, msg->msg.NSetRQ.RequestedSOPInstanceUID,
                                sizeof r.AffectedSOPInstanceUID);
            r.DimseStatus = STATUS_Success;
            r.DataSetType = DIMSE_DATASET_NULL;
            r.opts = O_NSET_AFFECTEDSOPCLASSUID | O_NSET_AFFECTEDSOPINSTANCEUID;
        }
        return sendDIMSEMessage(pc, &rsp, nullptr);
    }

private:
    MppsPeer &m_peer;
};

MppsPeer::MppsPeer(const QString &aeTitle) : m_ae(aeTitle) {}

MppsPeer::~MppsPeer() { stop(); }

bool MppsPeer::start()
{
    m_port = FreeLoopbackPort();
    m_scp = std::make_unique<Scp>(*this);
    m_scp->setPort(m_port);
    m_scp->setAETitle(m_ae.toLatin1().constData());
    m_scp->setConnectionBlockingMode(DUL_NOBLOCK);
    m_scp->setConnectionTimeout(1);
    m_scp->setHostLookupEnabled(OFFalse);
    OFList<OFString> ts;
    ts.push_back(UID_LittleEndianExplicitTransferSyntax);
    ts.push_back(UID_LittleEndianImplicitTransferSyntax);
    m_scp->addPresentationContext(UID_ModalityPerformedProcedureStepSOPClass, ts);
    m_scp->addPresentationContext(UID_VerificationSOPClass, ts);
    // The thread holds a raw pointer, so m_scp must outlive it; stop joins the thread before it
    // resets the pointer.
    m_thread = std::thread([scp = m_scp.get()] { scp->listen(); });
    // Listening once a connection is accepted.
    for (int i = 0; i < 600; ++i) {
        if (PortListening(m_port))
            return true;
        QThread::msleep(100);
    }
    return false;
}

void MppsPeer::stop()
{
    // Nothing to do before start or after an earlier stop.
    if (!m_scp)
        return;
    m_scp->stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    m_scp.reset();
}

void MppsPeer::add(const MppsMessage &m)
{
    QMutexLocker lock(&m_mutex);
    m_received << m;
}

QList<MppsMessage> MppsPeer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

bool MppsPeer::waitFor(int count) const
{
    QDeadlineTimer deadline(60000);
    // Events are processed so that code under test driven by this thread's event loop can send its
    // messages while the test waits.
    while (received().size() < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}
