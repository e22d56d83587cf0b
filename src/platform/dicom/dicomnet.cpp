/*
 * Implements echo and store as a DICOM service user. store first reads each file's meta header and
 * proposes one presentation context per distinct class and transfer syntax. It then negotiates one
 * association and sends the files in order, recording for each whether it was stored, the peer's
 * status, or a local reason. The association is released after a clean run and aborted after
 * cancellation or a lost request. echo relies on openAssociation for the verification class and
 * sends one C-ECHO.
 */
#include "platform/dicom/dicomnet.h"

#include "platform/dicom/association_p.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/oflog/oflog.h>

#include <QFile>
#include <QMap>
#include <QPair>

#include <mutex>

namespace platform::dicom {

using detail::configure;
using detail::connectError;
using detail::latin1;

namespace {

bool storedStatus(quint16 status)
{
    // A success or one of these three warnings counts as stored. Any other status, including other
    // warnings, does not.
    return status == STATUS_Success || status == STATUS_STORE_Warning_CoercionOfDataElements ||
           status == STATUS_STORE_Warning_DataSetDoesNotMatchSOPClass ||
           status == STATUS_STORE_Warning_ElementsDiscarded;
}

struct FileFacts {
    QString sopClass, sopInstance, transferSyntax, error;
};

FileFacts readFacts(const QString &path)
{
    FileFacts f;
    DcmFileFormat file;
    // ERM_metaOnly stops after the meta header. That is enough for the class, instance and
    // transfer syntax without reading the data set.
    const OFCondition c = file.loadFile(OFFilename(QFile::encodeName(path).constData()), EXS_Unknown,
                                        EGL_noChange, DCM_MaxReadLength, ERM_metaOnly);
    if (c.bad()) {
        f.error = QString::fromLocal8Bit(c.text());
        return f;
    }
    OFString v;
    file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID, v);
    f.sopClass = QString::fromLatin1(v.c_str());
    file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, v);
    f.sopInstance = QString::fromLatin1(v.c_str());
    file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, v);
    f.transferSyntax = QString::fromLatin1(v.c_str());
    // A file whose meta header lacks a class or transfer syntax cannot be matched to a context. It
    // gets an error here and is never sent.
    if (f.sopClass.isEmpty() || f.transferSyntax.isEmpty())
        f.error = QStringLiteral("the file has no meta header");
    return f;
}

const QString kExplicit = QString::fromLatin1(UID_LittleEndianExplicitTransferSyntax);
const QString kImplicit = QString::fromLatin1(UID_LittleEndianImplicitTransferSyntax);

} // namespace

bool StoreResult::allStored() const
{
    if (!connected || !error.isEmpty())
        return false;
    for (const StoreOutcome &o : objects)
        if (!o.stored)
            return false;
    return true;
}

QString statusText(quint16 status)
{
    QString meaning;
    // The masked tests come first, so codes that share the named constant's high byte, or high
    // nibble, get one meaning. The exact codes are compared only after them, and a code not caught
    // by any of these but in the 0xB000 range reads as a warning.
    if (status == STATUS_Success)
        meaning = QStringLiteral("success");
    else if ((status & 0xFF00) == STATUS_STORE_Refused_OutOfResources)
        meaning = QStringLiteral("refused: out of resources");
    else if ((status & 0xFF00) == STATUS_STORE_Error_DataSetDoesNotMatchSOPClass)
        meaning = QStringLiteral("error: data set does not match SOP class");
    else if ((status & 0xF000) == STATUS_STORE_Error_CannotUnderstand)
        meaning = QStringLiteral("error: cannot understand");
    else if (status == STATUS_STORE_Refused_SOPClassNotSupported)
        meaning = QStringLiteral("refused: SOP class not supported");
    else if (status == STATUS_STORE_Refused_NotAuthorized)
        meaning = QStringLiteral("refused: not authorized");
    else if ((status & 0xF000) == 0xB000)
        meaning = QStringLiteral("warning");
    else
        meaning = QStringLiteral("failure");
    // The status is padded to four hex digits. toUpper turns the prefix into "0X", which replace
    // restores to "0x".
    return QStringLiteral("0x%1 (%2)").arg(status, 4, 16, QLatin1Char('0')).arg(meaning).toUpper().replace(
        QStringLiteral("0X"), QStringLiteral("0x"));
}

EchoResult echo(const Node &node)
{
    EchoResult r;
    DcmSCU scu;
    configure(scu, node);
    bool connected = false;
    const T_ASC_PresentationContextID pc = detail::openAssociation(
        scu, node, UID_VerificationSOPClass, QStringLiteral("the node does not accept verification"), &connected, &r.error);
    // A zero context means openAssociation has already filled r.error. If the peer accepted the
    // association but no context, it has also released it.
    if (!pc)
        return r;
    const OFCondition c = scu.sendECHORequest(pc);
    if (c.bad())
        r.error = connectError(node, c);
    else
        r.ok = true;
    scu.releaseAssociation();
    return r;
}

StoreResult store(const Node &node, const QStringList &files, const std::atomic_bool *cancel)
{
    StoreResult r;
    QList<FileFacts> facts;
    // One presentation context per class and transfer syntax; uncompressed objects may also
    // travel implicit, encapsulated ones only as they are.
    QList<QPair<QString, QString>> contexts;
    for (const QString &path : files) {
        FileFacts f = readFacts(path);
        StoreOutcome o;
        o.file = path;
        o.sopInstanceUid = f.sopInstance;
        o.error = f.error;
        r.objects << o;
        // Duplicate pairs are dropped, so ten files of one class and syntax share a single
        // context. Files that failed to read add none.
        if (f.error.isEmpty() && !contexts.contains(qMakePair(f.sopClass, f.transferSyntax)))
            contexts << qMakePair(f.sopClass, f.transferSyntax);
        facts << f;
    }
    // When every file failed to read, no association is opened, and each object keeps its own
    // error.
    if (contexts.isEmpty()) {
        r.error = QStringLiteral("nothing to send");
        return r;
    }
    DcmSCU scu;
    configure(scu, node);
    for (const auto &[sopClass, ts] : contexts) {
        OFList<OFString> list;
        list.push_back(latin1(ts));
        // An explicit little endian file is also offered as implicit little endian, so the node
        // may accept either for it.
        if (ts == kExplicit)
            list.push_back(latin1(kImplicit));
        scu.addPresentationContext(latin1(sopClass), list);
    }
    OFCondition c = scu.initNetwork();
    if (c.good())
        c = scu.negotiateAssociation();
    if (c.bad()) {
        r.error = connectError(node, c);
        return r;
    }
    r.connected = true;
    for (int i = 0; i < files.size(); ++i) {
        StoreOutcome &o = r.objects[i];
        const FileFacts &f = facts[i];
        // A file that failed to read keeps the error from readFacts and is passed over without
        // ending the run.
        if (!f.error.isEmpty())
            continue;
        // Cancellation is checked before each object, so an object already being sent is not
        // interrupted. The rest keep stored false with no error of their own.
        if (cancel && cancel->load()) {
            r.error = QStringLiteral("cancelled");
            break;
        }
        T_ASC_PresentationContextID pc = scu.findPresentationContextID(latin1(f.sopClass), latin1(f.transferSyntax));
        // Lookup tries the file's own syntax first and, for explicit files only, the implicit
        // context the node accepted instead.
        if (!pc && f.transferSyntax == kExplicit)
            pc = scu.findPresentationContextID(latin1(f.sopClass), latin1(kImplicit));
        if (!pc) {
            o.error = QStringLiteral("the node accepts no %1 objects in transfer syntax %2").arg(f.sopClass, f.transferSyntax);
            continue;
        }
        Uint16 status = 0;
        c = scu.sendSTORERequest(pc, OFFilename(QFile::encodeName(o.file).constData()),
                                 nullptr, status);
        // A failed request ends the run: later files stay unsent, and the association is aborted
        // below instead of released.
        if (c.bad()) {
            o.error = QString::fromLocal8Bit(c.text());
            r.error = QStringLiteral("association lost: ") + o.error;
            break;
        }
        o.answered = true;
        o.status = status;
        o.stored = storedStatus(status);
        if (!o.stored)
            o.error = statusText(status);
    }
    // A clean run, including one where objects were refused by status, ends with a normal release.
    // Cancellation and a lost request both set r.error and abort.
    if (r.error.isEmpty())
        scu.releaseAssociation();
    else
        scu.abortAssociation();
    return r;
}

} // namespace platform::dicom
