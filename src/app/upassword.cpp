/*
 * Hashes and verifies account passwords in two stored forms: the unsalted upper-case MD5 hex, and
 * "pbkdf2-sha256$iterations$salt$key". HashPassword draws a 16-byte system-random salt and derives
 * a 32-byte key at kIterations. VerifyPassword lets checkStored recognise the form, check it and
 * decide whether to rehash. When checkStored ran no full-cost derivation, VerifyPassword runs one
 * against a dummy salt. derive bumps a process-wide atomic counter on each call, and SlowHashCount
 * reads that counter.
 */
#include "app/upassword.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <atomic>

namespace {

// Also the upgrade line. A stored hash with fewer iterations still verifies, but it asks for a
// rehash and does not count as derived, so a dummy full-cost derivation follows it too.
constexpr int kIterations = 120000;
constexpr int kKeyLength = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Each differing bit is ORed into diff and the loop always runs to the end, so the time taken
    // does not depend on where the first mismatch lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::atomic<quint64> slowHashes{0};

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    ++slowHashes;
    // The same PBKDF2-HMAC-SHA256 as QPasswordDigestor gives, several times quicker: the login
    // waits for it before the main window.
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(kKeyLength, Qt::Uninitialized);
    // On a non-positive count or an OpenSSL failure, the uninitialised buffer is dropped and Qt's
    // PBKDF2 computes the key instead.
    if (iterations <= 0 ||
        PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kKeyLength,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, utf8, salt, iterations, kKeyLength);
    return key;
}

} // namespace

QString LegacyPasswordMD5(const QString &password)
{
    QByteArray bytes;
    bytes.reserve(password.size());
    // Each non-ASCII code unit becomes the same byte, so "é" and "ü" give one and the same hash.
    for (const QChar c : password)
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    // Upper case, so the legacy pattern in checkStored recognises it.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()).toUpper();
}

QString HashPassword(const QString &password)
{
    QByteArray salt(16, Qt::Uninitialized);
    // 16 / 4 = 4 words of 32 bits fill all 16 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QByteArray key = derive(password, salt, kIterations);
    // For example "pbkdf2-sha256$120000$" followed by 24 base64 characters of salt, then "$" and
    // 44 of key.
    return kScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool IsNoPassword(const QString &stored)
{
    static const QString emptyMD5 = LegacyPasswordMD5(QString());
    return stored.isEmpty() || stored.compare(emptyMD5, Qt::CaseInsensitive) == 0;
}

quint64 SlowHashCount() { return slowHashes; }

namespace {

PasswordCheck checkStored(const QString &password, const QString &stored, bool *derived)
{
    PasswordCheck result;
    if (IsNoPassword(stored))
        return result;
    static const QRegularExpression legacy(QStringLiteral("^[0-9A-F]{32}$"));
    if (legacy.match(stored).hasMatch()) {
        // The lengths match, because both are 32 hex characters. Every verified legacy password is
        // then marked for rehashing.
        result.ok = constantTimeEquals(LegacyPasswordMD5(password).toLatin1(), stored.toLatin1());
        result.rehash = result.ok;
        return result;
    }
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return result;
    bool numberOk = false;
    const int iterations = parts[1].toInt(&numberOk);
    // Counts outside 1..10,000,000 fail before any derivation runs.
    if (!numberOk || iterations < 1 || iterations > 10000000)
        return result;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != kKeyLength)
        return result;
    *derived = iterations >= kIterations;
    result.ok = constantTimeEquals(derive(password, salt, iterations), expected);
    result.rehash = result.ok && iterations < kIterations;
    return result;
}

} // namespace

PasswordCheck VerifyPassword(const QString &password, const QString &stored)
{
    bool derived = false;
    const PasswordCheck result = checkStored(password, stored, &derived);
    // An unknown name, an account without a password or an old-form hash would answer at once:
    // derive against a dummy salt at the full cost so that they answer as slowly as the rest.
    if (!derived)
        derive(password, QByteArrayLiteral("lumora-no-account"), kIterations);
    return result;
}
