/*
 * Turns a password into the stored text "$pbkdf2-sha256$<rounds>$<salt>$<hash>" and checks a typed
 * password against such a text. make draws a random salt and derives with the fixed round count;
 * matches parses the stored text, derives again with that text's own salt and rounds, and compares
 * in constant time. isHashed uses the same parse to tell the hashed form from anything else.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Rounds accepted from a stored text: below is no hash of ours, above would stall a login.
constexpr int kMinRounds = 1'000;
constexpr int kMaxRounds = 10'000'000;
// Written without padding; parse decodes with these same options plus abort-on-error, so a text
// with stray characters is refused rather than partly decoded.
constexpr auto kBase64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

// Returns an empty array when OpenSSL reports failure; make then answers an empty string, and
// matches fails at its size check.
QByteArray derive(const QString &password, const QByteArray &salt, int rounds)
{
    const QByteArray pass = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pass.constData(), static_cast<int>(pass.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          rounds, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        return {};
    return out;
}

struct Parsed
{
    int rounds = 0;
    QByteArray salt;
    QByteArray hash;
};

// A stored text begins with '$', so splitting gives five parts with an empty first one:
// "$pbkdf2-sha256$600000$<salt>$<hash>" gives "", scheme, "600000", salt, hash. Any other count,
// scheme or out-of-range rounds is refused, as is a salt under 8 bytes or a hash not exactly 32
// bytes.
bool parse(const QString &stored, Parsed &p)
{
    // "", scheme, rounds, salt, hash
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 5 || !parts.at(0).isEmpty() || parts.at(1) != kScheme)
        return false;
    bool ok = false;
    p.rounds = parts.at(2).toInt(&ok);
    if (!ok || p.rounds < kMinRounds || p.rounds > kMaxRounds)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts.at(4).toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.size() < 8 || hash.decoded.size() != kHashBytes)
        return false;
    p.salt = salt.decoded;
    p.hash = hash.decoded;
    return true;
}
} // namespace

QString PasswordHash::make(const QString &password)
{
    QByteArray salt(kSaltBytes, '\0');
    // The 16 salt bytes are filled as four 32-bit words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const QByteArray hash = derive(password, salt, rounds);
    if (hash.isEmpty())
        return {};
    return QStringLiteral("$%1$%2$%3$%4")
        .arg(kScheme)
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64(kBase64)), QString::fromLatin1(hash.toBase64(kBase64)));
}

bool PasswordHash::isHashed(const QString &stored)
{
    Parsed p;
    return parse(stored, p);
}

bool PasswordHash::matches(const QString &password, const QString &stored)
{
    Parsed p;
    if (!parse(stored, p))
        return false;
    const QByteArray typed = derive(password, p.salt, p.rounds);
    // The size is checked first because derive may return empty; CRYPTO_memcmp takes the same time
    // wherever the bytes differ.
    return typed.size() == p.hash.size() && CRYPTO_memcmp(typed.constData(), p.hash.constData(), typed.size()) == 0;
}
