/*
 * Makes and checks password hashes kept as one line of text: scheme, iteration count, salt and
 * key, joined by "$". HashPassword derives a key with a fresh salt; PasswordMatches decodes the
 * stored text, derives again with the stored salt and count, and compares the keys. Both use
 * derive, so a change there makes hashes already stored stop matching.
 */
#include "platform/password_hash.h"

#include "platform/text.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <optional>

namespace platform {
namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
// Used for new hashes only: decode takes a salt of any length but zero, so older hashes outlive a
// change here. The key length below is checked exactly.
constexpr qsizetype kSaltBytes = 16;
constexpr quint64 kKeyBytes = 32;

struct Hash {
    int iterations;
    QByteArray salt;
    QByteArray key;
};

std::optional<Hash> decode(std::string_view encoded)
{
    const std::vector<std::string> parts = split(encoded, '$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return std::nullopt;
    const std::optional<long long> iterations = parseInteger(parts[1]);
    // The abort option makes a stray character fail the decoding; by default Qt would skip it.
    const auto salt = QByteArray::fromBase64Encoding(QByteArray::fromStdString(parts[2]),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(QByteArray::fromStdString(parts[3]),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    // The upper limit keeps the count within int for the cast below and bounds the time one check
    // can take. The exact key length lets PasswordMatches index both keys with one counter.
    if (!iterations || *iterations < 1 || *iterations > 100000000 || !salt || !key || salt.decoded.isEmpty() ||
        key.decoded.size() != static_cast<qsizetype>(kKeyBytes))
        return std::nullopt;
    return Hash{static_cast<int>(*iterations), salt.decoded, key.decoded};
}

QByteArray derive(std::string_view password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                              QByteArray(password.data(), static_cast<qsizetype>(password.size())),
                                              salt, iterations, kKeyBytes);
}

}  // namespace

std::string HashPassword(std::string_view password, int iterations)
{
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = derive(password, salt, iterations);
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + salt.toBase64().toStdString() + "$" +
           key.toBase64().toStdString();
}

bool PasswordMatches(std::string_view encodedHash, std::string_view password)
{
    const std::optional<Hash> hash = decode(encodedHash);
    if (!hash)
        return false;
    const QByteArray key = derive(password, hash->salt, hash->iterations);
    // Every byte is compared whatever the first difference, so the time says nothing.
    unsigned difference = 0;
    for (qsizetype i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(key[i] ^ hash->key[i]);
    return difference == 0;
}

bool IsPasswordHash(std::string_view encodedHash)
{
    return decode(encodedHash).has_value();
}

}  // namespace platform
