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

// Checks a typed password against a stored hash of either form. Nothing stored, and the old form
// of the empty password, never verify. Every check costs one slow derivation whatever is stored,
// so the answer's time does not tell whether an account (or a password) exists.
PasswordCheck VerifyPassword(const QString &password, const QString &stored);

// True when the stored hash holds no password: nothing at all, or the old form of the empty
// password that upgraded databases carry. Such an account waits for its first password.
bool IsNoPassword(const QString &stored);

// How many slow derivations ran in this process (tests see the cost of a check without timing it).
quint64 SlowHashCount();
