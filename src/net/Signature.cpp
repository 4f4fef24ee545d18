// Ed25519 verification through libsodium.
#include "net/Signature.h"

#include <sodium.h>

namespace gridmoor::net {

// Turns base64 text into bytes of an exact length, and checks Ed25519 signatures against a public
// key, answering malformed input with none or false.
std::optional<QByteArray> decodeBase64(const QString& text, int bytes) {
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // Exact, not a minimum: 32 wanted bytes are 44 characters with padding, and text decoding to
    // 31 or 33 is refused.
    if (!decoded || decoded.decoded.size() != bytes) return std::nullopt;
    return decoded.decoded;
}

bool verify(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey) {
    // Runs once, on the first call. sodium_init gives 1 when the library was already set up, so
    // only a negative result counts as failure, and that answer stays for every later call.
    static const bool ready = sodium_init() >= 0;
    // libsodium gets bare pointers and reads 64 and 32 bytes from them, so the lengths must be
    // checked first.
    if (!ready || signature.size() != signatureBytes || publicKey.size() != publicKeyBytes)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.data())) ==
           0;
}

}  // namespace gridmoor::net
