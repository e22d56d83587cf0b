#pragma once
// What the module's clients share to reach a node: the scu set up for it, one association for one
// service, and the text of a connection that failed. Internal to the module.

#include "platform/dicom/dicomnet.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/scu.h>

#include <QString>

namespace platform::dicom::detail {

OFString latin1(const QString &s);
// The node's titles, address and time limits; DCMTK's own progress lines stay out of the output.
void configure(DcmSCU &scu, const Node &node);
QString connectError(const Node &node, const OFCondition &c);
// Proposes sopClass (explicit, then implicit little endian), connects and negotiates. The
// accepted context; 0 with *error when the node cannot be reached (*connected false) or takes
// no such context (*connected true, the association released, *error = refused).
T_ASC_PresentationContextID openAssociation(DcmSCU &scu, const Node &node, const char *sopClass, const QString &refused,
                                            bool *connected, QString *error);

} // namespace platform::dicom::detail
