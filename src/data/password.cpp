/*
 * Draws, hashes and checks passwords through libsodium, which newPassword, hashPassword and
 * verifyPassword each start through init before using it. The form of a stored value decides how
 * it is verified: a hash goes to libsodium, other text is compared through two keyed digests.
 */
#include "data/password.h"

#include <sodium.h>

#include <QByteArray>
#include <QRegularExpression>

#include "data/error.h"

namespace data {

namespace {

void init() {
    // sodium_init returns 1 when it has already run, so calling this before each use is harmless;
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw Error("cannot use the password functions: libsodium failed to start");
}

// A keyed BLAKE2b digest, so two texts compare in constant time whatever their lengths.
void digest(const QString& text, const unsigned char* key, unsigned char out[32]) {
    crypto_generichash(out, 32, reinterpret_cast<const unsigned char*>(text.constData()),
                       static_cast<unsigned long long>(text.size()) * sizeof(QChar), key,
                       crypto_generichash_KEYBYTES);
}

}  // namespace

QString newPassword(int length) {
    init();
    static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    // The - 1 leaves out the terminating NUL, so 56 characters remain, drawn without modulo bias:
    // about 5.8 bits each, 46 for eight.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)]);
    return out;
}

QString hashPassword(const QString& password, HashCost cost) {
    init();
    QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const bool chosen = cost == HashCost::Chosen;
    int rc = crypto_pwhash_str_alg(
        out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
        chosen ? crypto_pwhash_OPSLIMIT_INTERACTIVE : 3,
        chosen ? crypto_pwhash_MEMLIMIT_INTERACTIVE : std::size_t{4} << 20,
        crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before rc is looked at, so the failing path clears the UTF-8 copy too.
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (rc != 0) throw Error("cannot hash the password: not enough memory");
    return QString::fromLatin1(out);
}

bool isHashedPassword(const QString& stored) {
    static const QRegularExpression form(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=[1-9][0-9]{0,9},t=[1-9][0-9]{0,9},p=[1-9][0-9]{0,2}"
                       "\\$[A-Za-z0-9+/]{11,64}\\$[A-Za-z0-9+/]{16,86}$"));
    return stored.size() < static_cast<qsizetype>(crypto_pwhash_STRBYTES) &&
           form.match(stored).hasMatch();
}

bool verifyPassword(const QString& stored, const QString& entered) {
    init();
    if (isHashedPassword(stored)) {
        // Nothing is lost in Latin-1, since the pattern has admitted ASCII only.
        QByteArray hash = stored.toLatin1();
        QByteArray bytes = entered.toUtf8();
        bool ok = crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                           static_cast<unsigned long long>(bytes.size())) == 0;
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
        return ok;
    }
    // Static, so one random key is drawn on the first plain-text check and serves both digests
    // until the process ends.
    static unsigned char key[crypto_generichash_KEYBYTES];
    static const bool keyed = (randombytes_buf(key, sizeof key), true);
    (void)keyed;
    unsigned char a[32], b[32];
    digest(stored, key, a);
    digest(entered, key, b);
    // Equal digests mean equal texts but for a 2^-256 chance; the exact comparison after them
    // settles even that, and runs only when the answer is already known to be yes.
    return crypto_verify_32(a, b) == 0 && stored == entered;
}

}  // namespace data
