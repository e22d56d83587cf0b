// DICOM objects written and read back, and sent to a real storescp on the loopback address.

#include "platform/dicom/dicomnet.h"
#include "platform/dicom/dicomobject.h"
#include "support/dicompeers.h"

#include <QBuffer>
#include <QtTest>

using namespace platform::dicom;

namespace {

// Tags as (group, element) pairs, used to set attributes and to read them back.
constexpr Tag PatientName{0x0010, 0x0010}, PatientID{0x0010, 0x0020}, CharacterSet{0x0008, 0x0005},
    SopClass{0x0008, 0x0016}, SopInstance{0x0008, 0x0018}, StudyUid{0x0020, 0x000D}, SeriesUid{0x0020, 0x000E},
    Photometric{0x0028, 0x0004}, Modality{0x0008, 0x0060};
// SOP class UIDs for the picture objects and for the document object. The read-back test compares
// c's class with kPdfClass.
const QString kSecondaryCapture = QStringLiteral("1.2.840.10008.5.1.4.1.1.7");
const QString kPdfClass = QStringLiteral("1.2.840.10008.5.1.4.1.1.104.1");

// A picture with detail in every channel, so that a decoder that swaps or drops one shows.
QImage testPicture(int w, int h)
{
    // Each channel has its own slope in x and y and wraps at 256, so no two channels carry the
    // same pattern. For example, pixel (40, 10) is red 24, green 50 and blue 150.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
    return img;
}

QByteArray jpegOf(const QImage &img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // These files are read by jpegHeaderFacts, which expects them to be baseline.
    img.save(&buffer, "JPEG", 90);
    return bytes;
}

// Sets the attributes every written object carries. The instance, study and series UIDs are fresh
// under the 2.25 root, so each call gives a distinct object.
Object baseObject(const QString &sopClass, const QString &name)
{
    Object o;
    o.set(CharacterSet, QStringLiteral("ISO_IR 192"));
    o.set(SopClass, sopClass);
    o.set(SopInstance, newUid(QStringLiteral("2.25")));
    o.set(StudyUid, newUid(QStringLiteral("2.25")));
    o.set(SeriesUid, newUid(QStringLiteral("2.25")));
    o.set(PatientName, name);
    o.set(PatientID, QStringLiteral("P-1"));
    o.set(Modality, QStringLiteral("OT"));
    return o;
}

} // namespace

class TestDicom : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // The three kinds of object a study becomes, written into the test folder.
    QStringList writeThree(QByteArray *jpeg, QImage *lossless, QByteArray *pdf)
    {
        *jpeg = jpegOf(testPicture(321, 201)); // odd sizes: odd-length fragments and rows
        *lossless = testPicture(97, 53);
        *pdf = QByteArrayLiteral("%PDF-1.4\n% a small document of odd length\n%%EOF\n1");
        QStringList files;
        Object a = baseObject(kSecondaryCapture, QStringLiteral("张三^伟"));
        QString error;
        // Failures are only logged: QVERIFY returns from the function it is in, so it can only be
        // used in functions that return void.
        if (!a.setJpegFrame(*jpeg, &error))
            qWarning() << error;
        Object b = baseObject(kSecondaryCapture, QStringLiteral("张三^伟"));
        b.setPixels(*lossless);
        Object c = baseObject(kPdfClass, QStringLiteral("张三^伟"));
        c.setPdf(*pdf);
        int i = 0;
        // Files are named obj0 to obj2 in the order a, b, c, which the tests depend on when they
        // index files.
        for (Object *o : {&a, &b, &c}) {
            files << m_dir.filePath(QStringLiteral("obj%1.dcm").arg(i++));
            if (!o->write(files.last(), &error))
                qWarning() << error;
        }
        return files;
    }

private slots:
    void jpegHeaderFacts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("components");
        QTest::addColumn<bool>("subsampled");
        // The colour row expects chroma subsampling from Qt's JPEG writer. Grey has a single
        // component and nothing to subsample.
        QTest::newRow("colour") << jpegOf(testPicture(64, 32)) << true << 64 << 3 << true;
        QTest::newRow("grey") << jpegOf(testPicture(16, 8).convertToFormat(QImage::Format_Grayscale8)) << true << 16 << 1
                              << false;
        QTest::newRow("not a jpeg") << QByteArrayLiteral("\x89PNG....") << false << 0 << 0 << false;
        // Thirty bytes stop short of the frame header, so the reader must report an error.
        QTest::newRow("cut before the frame") << jpegOf(testPicture(64, 32)).left(30) << false << 0 << 0 << false;
    }
    void jpegHeaderFacts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, found);
        const JpegFrame f = readJpegFrame(bytes);
        // An empty error string is how readJpegFrame signals success.
        QCOMPARE(f.error.isEmpty(), found);
        if (!found)
            return;
        QFETCH(int, width);
        QFETCH(int, components);
        QFETCH(bool, subsampled);
        QCOMPARE(f.width, width);
        QCOMPARE(f.components, components);
        QCOMPARE(f.subsampled, subsampled);
        QVERIFY(f.baseline);
    }

    void objectsReadBackAsWritten()
    {
        QByteArray jpeg, pdf;
        QImage lossless;
        const QStringList files = writeThree(&jpeg, &lossless, &pdf);

        Object a, b, c;
        QVERIFY(a.read(files[0]));
        QCOMPARE(a.fileTransferSyntax(), QString::fromLatin1(kJpegBaseline));
        // The stored fragment must be the exact bytes that were given, which is what lets the
        // transfer syntax be JPEG baseline without re-encoding.
        QCOMPARE(a.encapsulatedBytes(), jpeg); // not re-encoded
        QCOMPARE(a.value(Photometric), QStringLiteral("YBR_FULL_422"));
        QCOMPARE(a.value(PatientName), QStringLiteral("张三^伟"));
        QString error;
        const QImage decoded = a.decodedImage(&error);
        QVERIFY2(!decoded.isNull(), qPrintable(error));
        QCOMPARE(decoded.size(), QSize(321, 201));
        // The JPEG's own decoding, pixel for pixel within the rounding of two IDCTs.
        const QImage reference = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
        int worst = 0;
        // Only every 7th row and every 5th column are sampled. A tolerance of 3 levels a channel
        // allows for two decoders that round differently.
        for (int y = 0; y < decoded.height(); y += 7)
            for (int x = 0; x < decoded.width(); x += 5) {
                const QRgb p = decoded.pixel(x, y), q = reference.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
            }
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));

        QVERIFY(b.read(files[1]));
        QCOMPARE(b.fileTransferSyntax(), QString::fromLatin1(kExplicitLittleEndian));
        QCOMPARE(b.value(Photometric), QStringLiteral("RGB"));
        // b is stored uncompressed as RGB, so its decoded image must equal the source exactly.
        QCOMPARE(b.decodedImage(), lossless); // lossless: equal

        QVERIFY(c.read(files[2]));
        QCOMPARE(c.value(SopClass), kPdfClass);
        QVERIFY(c.documentBytes().startsWith(pdf));
        // DICOM values have even length, so the odd-length document may come back one padding byte
        // longer.
        QVERIFY(c.documentBytes().size() - pdf.size() <= 1);
        QCOMPARE(c.value(CharacterSet), QStringLiteral("ISO_IR 192"));
    }

    void uidsAreUniqueAndValid()
    {
        QSet<QString> seen;
        // All 200 UIDs made in one run must differ, fit in 64 characters and have no leading zero
        // in their last component.
        for (int i = 0; i < 200; ++i) {
            const QString uid = newUid(QStringLiteral("2.25"));
            QVERIFY(uid.size() <= 64);
            QVERIFY(QRegularExpression(QStringLiteral("^2\\.25\\.(0|[1-9][0-9]*)$")).match(uid).hasMatch());
            seen.insert(uid);
        }
        QCOMPARE(seen.size(), 200);
    }

    void refusesWhatItCannotCarry()
    {
        Object o;
        QString error;
        QVERIFY(!o.setJpegFrame(QByteArrayLiteral("not a picture"), &error));
        QVERIFY(!error.isEmpty());
        // A progressive JPEG is not baseline: it would have to be re-encoded.
        QImage img = testPicture(32, 32);
        QByteArray progressive;
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        // Writing progressive scans makes this JPEG non-baseline, and the refusal message must say
        // "baseline".
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(img));
        QVERIFY(!o.setJpegFrame(progressive, &error));
        QVERIFY2(error.contains(QStringLiteral("baseline")), qPrintable(error));
    }

    void sendsToStoreScpAndChecksEveryAnswer()
    {
        QByteArray jpeg, pdf;
        QImage lossless;
        const QStringList files = writeThree(&jpeg, &lossless, &pdf);
        StoreScp peer;
        QVERIFY(peer.start());
        Node node{QStringLiteral("LUMORA"), peer.aeTitle(), QStringLiteral("127.0.0.1"), peer.port(), 10};
        // echo proves that the association works before anything is stored.
        QVERIFY(echo(node).ok);

        const StoreResult r = store(node, files);
        QVERIFY2(r.allStored(), qPrintable(r.error));
        // Each object gets its own answer, and status 0 means it was stored.
        QCOMPARE(r.objects.size(), 3);
        for (const StoreOutcome &o : r.objects) {
            QVERIFY(o.answered);
            QCOMPARE(o.status, quint16(0));
        }
        // What arrived is what was written: the JPEG's bytes and the exact pixels.
        QTRY_COMPARE(peer.received().size(), 3);
        QHash<QString, QString> byUid;
        // Received files are matched to the sent objects by SOP instance UID, not by name or
        // order.
        for (const QString &f : peer.received()) {
            Object o;
            QVERIFY(o.read(f));
            byUid.insert(o.value(SopInstance), f);
        }
        Object a, b;
        QVERIFY(a.read(byUid.value(r.objects[0].sopInstanceUid)));
        QCOMPARE(a.encapsulatedBytes(), jpeg);
        QCOMPARE(a.value(PatientName), QStringLiteral("张三^伟"));
        QVERIFY(b.read(byUid.value(r.objects[1].sopInstanceUid)));
        QCOMPARE(b.decodedImage(), lossless);

        // The wrong called title is refused at the association.
        Node wrong = node;
        wrong.calledAeTitle = QStringLiteral("NOBODY");
        // A second peer with its own title and an extra argument. The node keeps the same address
        // but calls a title this peer does not have.
        StoreScp strict(QStringLiteral("STRICT"), {QStringLiteral("--refuse")});
        QVERIFY(strict.start());
        wrong.port = strict.port();
        const StoreResult refused = store(wrong, files);
        // Being turned away at association leaves connected false with a non-empty error, and echo
        // fails the same way.
        QVERIFY(!refused.connected);
        QVERIFY(!refused.error.isEmpty());
        QVERIFY(!echo(wrong).ok);
    }

    void deadNodeFailsWithReason()
    {
        Node node{QStringLiteral("LUMORA"), QStringLiteral("NOBODY"), QStringLiteral("127.0.0.1"), FreeLoopbackPort(), 5};
        const EchoResult e = echo(node);
        QVERIFY(!e.ok);
        // The echo error must include the port number that could not be reached.
        QVERIFY2(e.error.contains(QString::number(node.port)), qPrintable(e.error));
        QByteArray jpeg, pdf;
        QImage lossless;
        const StoreResult r = store(node, writeThree(&jpeg, &lossless, &pdf));
        QVERIFY(!r.connected);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(!r.allStored());
    }
};

QTEST_MAIN(TestDicom)
#include "tst_dicom.moc"
