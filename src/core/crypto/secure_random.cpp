/*
 * Fills a new buffer from OpenSSL's generator; a zero count returns empty without calling it, and
 * a failure throws instead of returning unfilled bytes.
 */
#include "core/crypto/secure_random.h"

#include "core/crypto/crypto_error.h"

#include <openssl/rand.h>

#include <stdexcept>

QByteArray secureRandomBytes(int count) {
    if (count < 0) throw std::invalid_argument("negative random byte count");
    QByteArray out(count, Qt::Uninitialized);
    if (count == 0) return out;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw CryptoError("secure random generator failed");
    return out;
}
