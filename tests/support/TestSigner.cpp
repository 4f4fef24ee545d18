// Test keys and signatures through libsodium.
#include "support/TestSigner.h"

#include <sodium.h>

#include <stdexcept>

namespace gridmoor::testing {

// Makes a fresh Ed25519 key pair for each object and signs messages with its secret half.
TestSigner::TestSigner()
    : publicKeyBytes(crypto_sign_PUBLICKEYBYTES, '\0'),
      secretKeyBytes(crypto_sign_SECRETKEYBYTES, '\0') {
    // A repeated start returns 1, not an error, so several signers can exist in one process.
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKeyBytes.data()),
                        reinterpret_cast<unsigned char*>(secretKeyBytes.data()));
}

QByteArray TestSigner::sign(const QByteArray& message) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    // No length is asked for (nullptr), since a detached signature always fills crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKeyBytes.data()));
    return signature;
}

}  // namespace gridmoor::testing
