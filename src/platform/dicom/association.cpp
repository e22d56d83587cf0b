/*
 * Shared DCMTK setup for the module's service-user calls. It converts Qt strings to DCMTK strings,
 * applies a node's titles, address and timeouts to a DcmSCU, formats connection failures, and
 * opens an association that proposes a single SOP class. configure must run on an scu before
 * openAssociation, which itself calls initNetwork and negotiateAssociation.
 */
#include "platform/dicom/association_p.h"

#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/oflog/oflog.h>

#include <mutex>

namespace platform::dicom::detail {

OFString latin1(const QString &s) { return OFString(s.toLatin1().constData()); }

void configure(DcmSCU &scu, const Node &node)
{
    static std::once_flag quiet;
    // DCMTK's log level is process-wide. call_once sets it the first time any scu is configured,
    // whichever thread gets there first.
    std::call_once(quiet, [] { OFLog::configure(OFLogger::ERROR_LOG_LEVEL); });
    scu.setAETitle(latin1(node.callingAeTitle));
    scu.setPeerAETitle(latin1(node.calledAeTitle));
    scu.setPeerHostName(latin1(node.host));
    scu.setPeerPort(node.port);
    scu.setConnectionTimeout(node.timeoutSeconds);
    scu.setACSETimeout(Uint32(node.timeoutSeconds));
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    scu.setDIMSETimeout(Uint32(node.timeoutSeconds));
    scu.setMaxReceivePDULength(ASC_DEFAULTMAXPDU);
}

QString connectError(const Node &node, const OFCondition &c)
{
    return QStringLiteral("%1@%2:%3: %4").arg(node.calledAeTitle, node.host).arg(node.port).arg(QString::fromLocal8Bit(c.text()));
}

T_ASC_PresentationContextID openAssociation(DcmSCU &scu, const Node &node, const char *sopClass, const QString &refused,
                                            bool *connected, QString *error)
{
    *connected = false;
    OFList<OFString> ts;
    ts.push_back(UID_LittleEndianExplicitTransferSyntax);
    ts.push_back(UID_LittleEndianImplicitTransferSyntax);
    scu.addPresentationContext(sopClass, ts);
    // Negotiation is tried only when the network was set up. Either failure leaves *connected
    // false.
    OFCondition c = scu.initNetwork();
    if (c.good())
        c = scu.negotiateAssociation();
    if (c.bad()) {
        *error = connectError(node, c);
        return 0;
    }
    *connected = true;
    // An empty transfer syntax matches an accepted context for the class whichever of the two
    // proposed syntaxes the peer chose.
    const T_ASC_PresentationContextID pc = scu.findAnyPresentationContextID(sopClass, "");
    if (!pc) {
        *error = refused;
        scu.releaseAssociation();
    }
    return pc;
}

} // namespace platform::dicom::detail
