#pragma once
// Password hashes of user accounts. Accounts of older databases hold the unsalted 32-hex MD5
// form; they still verify, and every password set or verified is stored again as a salted,
// slow PBKDF2 hash.

#include <QString>

// The old form: MD5 of the characters taken as single bytes (non-ASCII code units become "?"),
// 32 upper-case hexadecimal digits.
QString LegacyPasswordMD5(const QString &password);

// A new salted hash of the password's UTF-8 bytes: "pbkdf2-sha256$<iterations>$<salt>$<hash>".
QString HashPassword(const QString &password);

struct PasswordCheck {
    bool ok = false;
    bool rehash = false; // verified against a weaker stored form: store HashPassword() instead
};

// Checks a typed password against a stored hash of either form; an empty stored hash never verifies.
PasswordCheck VerifyPassword(const QString &password, const QString &stored);
