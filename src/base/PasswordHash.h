#pragma once
#include <QString>

// Passwords are kept as a salted, slow standard hash: PBKDF2-HMAC-SHA256 over the UTF-8
// password with a random 16-byte salt, in the text form
//   $pbkdf2-sha256$<rounds>$<salt>$<hash>      (salt and hash in base64 without padding)
// so that the rounds can grow later while stored hashes stay readable.
namespace PasswordHash {
// Rounds of a new hash: a login takes about a sixth of a second, a guess as long.
constexpr int rounds = 600'000;
// The longest stored text of a hash (the width of Users.PASS).
constexpr int maxLength = 128;

// A fresh hash of a password with a new random salt.
QString make(const QString &password);
// Whether a stored text is in the hashed form (else it is the older checksum form).
bool isHashed(const QString &stored);
// Whether the password gives the stored hash; false for any text not in the hashed form.
bool matches(const QString &password, const QString &stored);
}
